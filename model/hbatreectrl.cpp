#include "model/hbatreectrl.h"

#include "model/hbatreedelegate.h"
#include "model/hbatreeitem.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSignalBlocker>

#include <utility>
#include <vector>

namespace {

// The image list in order: the index field each image sets, and its resource id.
const std::pair<int CHBATreeCtrl::*, int> kImages[] = {
    {&CHBATreeCtrl::m_nImgRoot, 200},    {&CHBATreeCtrl::m_nImgFabric, 201},
    {&CHBATreeCtrl::m_nImgLocalHost, 202}, {&CHBATreeCtrl::m_nImgRemoteHost, 203},
    {&CHBATreeCtrl::m_nImgAdapter, 205}, {&CHBATreeCtrl::m_nImgAdapterAttention, 206},
    {&CHBATreeCtrl::m_nImgTarget, 207},  {&CHBATreeCtrl::m_nImgLun, 215},
};

// Counts the user input events being handled, so that expansions they cause can be told from
// the program's own.
class UserInputScope
{
public:
    explicit UserInputScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~UserInputScope() { --m_depth; }
    UserInputScope(const UserInputScope&) = delete;
    UserInputScope& operator=(const UserInputScope&) = delete;

private:
    int& m_depth;
};

}  // namespace

CHBATreeCtrl::CHBATreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    m_releaseTimer.setInterval(0);
    connect(&m_releaseTimer, &QTimer::timeout, this, &CHBATreeCtrl::ReleaseSlice);

    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setDragDropMode(NoDragDrop);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    // Every row has the same font and icon size; saying so spares the view asking each row for
    // its height whenever it lays out a big tree.
    setUniformRowHeights(true);
    setItemDelegate(new CHBATreeDelegate(this));

    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { emit selectionChanging(previous, current); });
    connect(this, &QTreeWidget::itemExpanded, this, &CHBATreeCtrl::OnItemExpandedOrCollapsed);
    connect(this, &QTreeWidget::itemCollapsed, this, &CHBATreeCtrl::OnItemExpandedOrCollapsed);
    // The scroll bar tells an action of the user's before the value it brings.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_bScrollBarActionPending = true; });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this] {
        if (std::exchange(m_bScrollBarActionPending, false))
            NoteUserScroll();
    });
}

CHBATreeCtrl::~CHBATreeCtrl()
{
    // Whoever listens may be partly destroyed already, as a frame deleting its children is.
    const QSignalBlocker quiet(this);
    DropHeldItems();
    ClearTree();
    ReleaseAllDetached();
}

bool CHBATreeCtrl::ResetTree(const QString& rootText)
{
    // Items still held out of the view belong to the tree being cleared.
    DropHeldItems();
    ClearTree();
    BuildImageList();
    auto* root = new CHBATreeItem;
    root->setText(0, rootText);
    SetItemImage(root, m_nImgRoot);
    root->setData(0, kElementRole, QVariant::fromValue<quintptr>(kindRoot));
    addTopLevelItem(root);
    AttachNewElement(root, kindRoot);
    SelectItem(root);
    return true;
}

void CHBATreeCtrl::ClearImageList()
{
    m_imageList.clear();
    for (const auto& [index, id] : kImages)
        this->*index = -1;
}

void CHBATreeCtrl::BuildImageList()
{
    if (m_loadedImages.isEmpty()) {
        for (const auto& [index, id] : kImages)
            m_loadedImages.append(QIcon(QStringLiteral(":/icons/%1.svg").arg(id)));
    }
    m_imageList = m_loadedImages;
    for (std::size_t i = 0; i < std::size(kImages); ++i)
        this->*kImages[i].first = int(i);
}

void CHBATreeCtrl::SetItemImage(HTREEITEM item, int image)
{
    if (image < 0 || image >= m_imageList.size()) {
        item->setIcon(0, QIcon());
        item->setData(0, kImageIdRole, QVariant());
        return;
    }
    item->setIcon(0, m_imageList.at(image));
    item->setData(0, kImageIdRole, kImages[image].second);
}

int CHBATreeCtrl::ItemImageId(HTREEITEM item) const
{
    return item ? item->data(0, kImageIdRole).toInt() : 0;
}

void CHBATreeCtrl::UpdateAdapterImage(CAdapterElement* adapter)
{
    if (!adapter || !OwnsItem(adapter->m_hItem) || ItemElement(adapter->m_hItem) != adapter)
        return;
    SetItemImage(adapter->m_hItem, adapter->Attention() <= 0 ? m_nImgAdapter : m_nImgAdapterAttention);
    RedrawTree();
}

int CHBATreeCtrl::WidthShowingAdapterText() const
{
    // The longest model the library gives (15 characters and the NUL in its 16 bytes) and a WWN,
    // both of the widest hex digit.
    static const QString kWidestAdapterText =
        QString(15, QLatin1Char('D')) + QStringLiteral(" - DD.DD.DD.DD.DD.DD.DD.DD");
    return WidthShowingAdapterItem(kWidestAdapterText);
}

int CHBATreeCtrl::NarrowestUsableWidth() const
{
    // An adapter item's icon and the first few characters of its model.
    static const QString kFewCharacters = QString(6, QLatin1Char('D'));
    return WidthShowingAdapterItem(kFewCharacters);
}

int CHBATreeCtrl::WidthShowingAdapterItem(const QString& text) const
{
    constexpr int kAdapterLevel = 3;  // the root's own decoration, the group, the adapter
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = text;
    const QSize item = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    return kAdapterLevel * indentation() + item.width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

void CHBATreeCtrl::RedrawTree()
{
    viewport()->update();
}

bool CHBATreeCtrl::event(QEvent* event)
{
    // Tab moves between the panes of the frame, not among the tree's items or its siblings.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            key->accept();
            emit switchFocusRequested();
            return true;
        }
    }
    return QTreeWidget::event(event);
}

void CHBATreeCtrl::keyPressEvent(QKeyEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeWidget::keyPressEvent(event);
    NoteUserScroll();
}

void CHBATreeCtrl::wheelEvent(QWheelEvent* event)
{
    QTreeWidget::wheelEvent(event);
    NoteUserScroll();
}

void CHBATreeCtrl::NoteUserScroll()
{
    // Only while a pass holds the view: otherwise the next hold notes the view as it finds it.
    // Straight from the view: the items held out of it must not enter it here.
    if (m_bHoldNewItems)
        m_hUserScrollTop = itemAt(0, 0);
}

HTREEITEM CHBATreeCtrl::TakeUserScrollTop()
{
    return std::exchange(m_hUserScrollTop, nullptr);
}

void CHBATreeCtrl::mousePressEvent(QMouseEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeWidget::mousePressEvent(event);
}

void CHBATreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeWidget::mouseReleaseEvent(event);
}

void CHBATreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CHBATreeCtrl::OnItemExpandedOrCollapsed(QTreeWidgetItem* item)
{
    if (m_nUserInput > 0 && m_bSelectOnExpand)
        SelectItem(item);
}
