#include "app/eventfollower.h"

#include "model/element.h"
#include "model/fceventnames.h"
#include "model/treereport.h"
#include "model/valueformatter.h"
#include "pages/generalpage.h"
#include "pages/portattributespage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>

CEventFollower::CEventFollower(CElementTree* tree, std::function<void(const QString&)> message,
                               std::function<bool()> holding, QObject* parent)
    : QObject(parent), m_pTree(tree), m_message(std::move(message)), m_holding(std::move(holding))
{
    m_holdRetry.setSingleShot(true);
    m_holdRetry.setInterval(kHoldRetryMs);
    connect(&m_holdRetry, &QTimer::timeout, this, &CEventFollower::ApplyPending);
}

CEventFollower::~CEventFollower()
{
    m_bDetached = true;
    m_reader.reset();  // joins the reader's thread before the backlog goes
}

void CEventFollower::Start()
{
    if (m_reader)
        return;
    m_reader = std::make_unique<CFcEventReader>([this](std::span<const KavoFcEvent> events) { Receive(events); },
                                                [this](KAVO_STATUS, const QString& problem) { SourceEnded(problem); });
    m_reader->Start();
}

void CEventFollower::Detach()
{
    m_bDetached = true;
    m_pTree = nullptr;
}

void CEventFollower::Receive(std::span<const KavoFcEvent> events)
{
    if (m_bDetached)
        return;
    const std::vector<WWN> cameUp = m_backlog.Add(events);
    ScheduleApply();
    ReadPortLists(cameUp);
}

// A link that came up: its port attributes as the library now gives them, read here, off the GUI
// thread, as the port attribute read would (the GUI thread stores them).
void CEventFollower::ReadPortLists(const std::vector<WWN>& ports)
{
    for (const WWN& port : ports) {
        if (m_bDetached)
            return;
        std::vector<std::uint8_t> list(CAdapterElement::kPortBufferSize);
        auto size = static_cast<std::uint32_t>(list.size());
        if (Kavo_GetPortAttributes(port, port, list.data(), &size) != KAVO_OK || size > list.size())
            continue;  // the page's own refresh reads it again later
        list.resize(size);
        m_backlog.AddPortList(port, std::move(list));
        ScheduleApply();
    }
}

// Said once, when the source says why (a SAN that posts no events needs no word).
void CEventFollower::SourceEnded(const QString& problem)
{
    if (m_bDetached || problem.isEmpty())
        return;
    QMetaObject::invokeMethod(this, [this, problem] {
        if (!m_bDetached && m_message)
            m_message(problem);
    }, Qt::QueuedConnection);
}

void CEventFollower::ScheduleApply()
{
    if (m_bApplyScheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(this, &CEventFollower::ApplyPending, Qt::QueuedConnection);
}

void CEventFollower::ApplyPending()
{
    m_bApplyScheduled = false;
    if (m_bDetached || !m_pTree)
        return;
    QElapsedTimer turn;
    turn.start();
    if (const std::optional<EventNews> news = m_backlog.TakeNews(); news && m_message)
        m_message(NewsText(*news, m_pTree));
    // A pass is building the tree: looking adapters up now would make it lay out the items it
    // holds back, once per event. The changes wait for its end.
    if (m_holding && m_holding()) {
        if (!m_backlog.Empty() && !m_holdRetry.isActive())
            m_holdRetry.start();
        return;
    }
    // A flood over a big tree: one walk of the tree, not one per adapter.
    std::optional<AdapterIndex> index;
    for (int applied = 0; turn.elapsed() < kApplyBudgetMs; ++applied) {
        const std::optional<AdapterEventChange> change = m_backlog.TakeChange();
        if (!change)
            break;
        if (applied == kIndexAfterChanges)
            index = IndexAdapters();
        Apply(*change, index ? &*index : nullptr);
    }
    if (!m_backlog.Empty())
        ScheduleApply();  // after the window's other work: this turn has had its time
    else
        emit caughtUp();
}

std::uint64_t CEventFollower::Key(const WWN& port)
{
    std::uint64_t key = 0;
    for (const std::uint8_t byte : port.wwn)
        key = (key << 8) | byte;
    return key;
}

// As FindAdapterItem finds them: by the WWN discovery found the adapter by, or by its port WWN.
CEventFollower::AdapterIndex CEventFollower::IndexAdapters() const
{
    AdapterIndex index;
    const HTREEITEM root = m_pTree->RootItem();
    for (HTREEITEM group = root ? m_pTree->FirstChildItem(root) : nullptr; group; group = m_pTree->NextSiblingItem(group)) {
        for (HTREEITEM item = m_pTree->FirstChildItem(group); item; item = m_pTree->NextSiblingItem(item)) {
            const CElement* element = m_pTree->ItemElement(item);
            if (!element || element->m_nKind != kindAdapter || !element->m_pAdapter)
                continue;
            index.emplace(Key(element->m_pAdapter->m_wwnFoundBy), item);
            if (element->m_pAdapter->m_bPortValid)
                index.emplace(Key(element->m_pAdapter->m_wwnPort), item);
        }
    }
    return index;
}

void CEventFollower::Apply(const AdapterEventChange& change, const AdapterIndex* index)
{
    HTREEITEM item = nullptr;
    if (index) {
        const auto found = index->find(Key(change.port));
        item = found == index->end() ? nullptr : found->second;
    } else {
        item = FindAdapterItem(*m_pTree, change.port);
    }
    CElement* element = m_pTree->ItemElement(item);
    if (!element || element->m_nKind != kindAdapter || !element->m_pAdapter)
        return;  // not in the tree (yet): the next pass reads it
    ApplyToAdapter(*element->m_pAdapter, change);
}

void CEventFollower::ApplyToAdapter(CAdapterElement& adapter, const AdapterEventChange& change)
{
    // A firmware download owns the adapter's attention and its reads until it ends.
    if (adapter.m_bDownloading)
        return;
    if (change.hasPortList) {
        adapter.StorePortAttributes(change.portList);
    } else if (change.linkEvent && IsLinkDownEvent(change.linkEvent->eventCode)) {
        adapter.m_nPortState = change.linkEvent->eventCode == KAVO_FC_EVENT_PORT_OFFLINE ? KAVO_PORT_STATE_USER_OFFLINE
                                                                                         : KAVO_PORT_STATE_LINK_DOWN;
        adapter.SetAttention(adapter.m_nPortState == KAVO_PORT_STATE_OPERATIONAL ? 0 : 1);
    } else {
        return;  // a link up whose port attributes could not be read: the state stays as last read
    }
    if (adapter.m_pPortAttributesPage)
        adapter.m_pPortAttributesPage->FillFields();
    if (adapter.m_pGeneralPage)
        adapter.m_pGeneralPage->FillFields();
}

QString CEventFollower::NewsText(const EventNews& news, const CElementTree* tree)
{
    const KavoFcEvent& event = news.latest;
    const CValueFormatter formatter;
    const QString when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(event.seconds)).toString(QStringLiteral("HH:mm:ss"));
    QString what = FcEventText(event.eventCode);
    if (const QString kind = FpinKindLabel(event); !kind.isEmpty())
        what += QStringLiteral(" (%1)").arg(kind);
    const bool known = FcEventHasPort(event) && tree && FindAdapterItem(*tree, event.portWwn);
    QString where;
    if (known)
        where = formatter.FormatWwn(event.portWwn);
    else if (FcEventHasPort(event))
        where = QStringLiteral("%1 (host%2, not in the tree)").arg(formatter.FormatWwn(event.portWwn)).arg(event.hostNumber);
    else
        where = QStringLiteral("host%1 (an adapter this program does not know)").arg(event.hostNumber);
    QString text = QStringLiteral("%1 on %2 at %3").arg(what, where, when);
    if (news.count > 1)
        text += QStringLiteral(" (and %1 more events)").arg(news.count - 1);
    // An RSCN offers the rediscovery and starts none: what changed is the user's to look at.
    if (event.eventCode == KAVO_FC_EVENT_RSCN)
        text += QStringLiteral(": the fabric has changed; Rediscover Adapters shows the change");
    else if (news.rscn)
        text += QStringLiteral("; an RSCN says the fabric has changed: Rediscover Adapters shows the change");
    return text;
}
