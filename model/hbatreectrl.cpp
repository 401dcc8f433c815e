#include "model/hbatreectrl.h"

#include "model/hbatreedelegate.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <utility>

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

// The model behind the control: its elements come from the control, and what the tree does to
// the view (repaint, open an item, select the new root) the control does.
class CHBATreeCtrl::CControlModel : public CElementTreeModel
{
public:
    explicit CControlModel(CHBATreeCtrl& control) : m_control(control) {}

    void SelectItem(HTREEITEM item) override { m_control.SelectItem(item); }
    void RedrawTree() override { m_control.RedrawTree(); }

protected:
    std::unique_ptr<CElement> CreateElement(ElementKind kind, HTREEITEM item) const override
    {
        return m_control.CreateElement(kind, item);
    }
    CAdapterImageUpdater* ImageUpdater() override { return &m_control; }
    void ItemOpened(HTREEITEM item) override
    {
        if (m_control.model() == this)
            m_control.expand(IndexOf(item));
    }

private:
    CHBATreeCtrl& m_control;
};

CHBATreeCtrl::CHBATreeCtrl(QWidget* parent) : QTreeView(parent), m_model(std::make_unique<CControlModel>(*this))
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setDragDropMode(NoDragDrop);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    // Every row has the same font and icon size; saying so spares the view asking each row for
    // its height whenever it lays out a big tree.
    setUniformRowHeights(true);
    setItemDelegate(new CHBATreeDelegate(this));
    setModel(m_model.get());

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                emit selectionChanging(ItemOf(previous), ItemOf(current));
            });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { OnItemExpandedOrCollapsed(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { OnItemExpandedOrCollapsed(index, false); });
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
    // The view lets go of the model first: its elements go while this control is still whole.
    setModel(nullptr);
    m_model->ClearTree();
    m_model->ReleaseAllDetached();
}

bool CHBATreeCtrl::ResetTree(const QString& rootText)
{
    ClearTree();
    BuildImageList();
    return m_model->ResetTree(rootText);
}

void CHBATreeCtrl::ClearTree()
{
    m_hUserScrollTop = nullptr;
    // Whoever shows the selected element lets go of it before anything is released.
    if (selectionModel())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    m_model->ClearTree();
    ClearImageList();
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

QIcon CHBATreeCtrl::ImageIcon(int imageId) const
{
    for (std::size_t i = 0; i < std::size(kImages); ++i) {
        if (kImages[i].second == imageId)
            return this->*kImages[i].first >= 0 ? m_imageList.value(this->*kImages[i].first) : QIcon();
    }
    return {};
}

QIcon CHBATreeCtrl::ItemIcon(HTREEITEM item) const
{
    return ImageIcon(ItemImageId(item));
}

int CHBATreeCtrl::ItemImageId(HTREEITEM item) const
{
    return m_model->ItemImageId(item);
}

void CHBATreeCtrl::UpdateAdapterImage(CAdapterElement* adapter)
{
    // The model repaints through RedrawTree when the adapter is one of its own.
    m_model->UpdateAdapterImage(adapter);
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
    return QTreeView::event(event);
}

void CHBATreeCtrl::keyPressEvent(QKeyEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeView::keyPressEvent(event);
    NoteUserScroll();
}

void CHBATreeCtrl::wheelEvent(QWheelEvent* event)
{
    QTreeView::wheelEvent(event);
    NoteUserScroll();
}

void CHBATreeCtrl::NoteUserScroll()
{
    // Only while a pass holds the view: otherwise the next hold notes the view as it finds it.
    // Straight from the view: the items held out of it must not enter it here.
    if (m_bHoldingView)
        m_hUserScrollTop = ItemAt(QPoint(0, 0));
}

HTREEITEM CHBATreeCtrl::TakeUserScrollTop()
{
    return std::exchange(m_hUserScrollTop, nullptr);
}

void CHBATreeCtrl::mousePressEvent(QMouseEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeView::mousePressEvent(event);
}

void CHBATreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeView::mouseReleaseEvent(event);
}

void CHBATreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const UserInputScope scope(m_nUserInput);
    QTreeView::mouseDoubleClickEvent(event);
}

void CHBATreeCtrl::OnItemExpandedOrCollapsed(const QModelIndex& index, bool expanded)
{
    m_model->NoteExpanded(index, expanded);
    if (m_nUserInput > 0 && m_bSelectOnExpand)
        SelectItem(ItemOf(index));
}

std::unique_ptr<CElement> CHBATreeCtrl::CreateElement(ElementKind kind, HTREEITEM item) const
{
    return NewElementOfKind(kind, item);
}
