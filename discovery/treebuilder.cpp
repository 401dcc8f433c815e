#include "discovery/treebuilder.h"

#include "discovery/discoverycontext.h"
#include "discovery/targetdiscovery.h"
#include "model/attributelist.h"
#include "platform/clock.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// The server attribute list is small; a size the library asks for beyond this is not believed.
constexpr std::uint32_t kMaxServerAttributesSize = 64 * 1024;

QString HostNameOf(const AdapterRecord& record)
{
    const std::size_t length = strnlen(record.szHostName, sizeof record.szHostName);
    return QString::fromUtf8(record.szHostName, static_cast<qsizetype>(length));
}

QString AdapterModel(std::uint32_t typeCode)
{
    char model[16] = {};
    Kavo_GetAdapterType(typeCode, model);
    return QString::fromUtf8(model, static_cast<qsizetype>(strnlen(model, sizeof model)));
}

}  // namespace

std::optional<ServerAttributes> ServerAttributesFromList(std::span<const std::uint8_t> buffer)
{
    const AttributeList list = ParseAttributeList(buffer);
    if (list.count == 0)
        return std::nullopt;
    ServerAttributes attributes;
    for (const AttributeEntry& entry : list.entries) {
        switch (entry.tag) {
        case KAVO_SERVER_NAME:
            attributes.name = ReadText(entry.value);
            break;
        case KAVO_SERVER_FIRMWARE_LOCATION:
            attributes.firmwareLocation = ReadText(entry.value);
            break;
        case KAVO_SERVER_DRIVER_LOCATION:
            attributes.driverLocation = ReadText(entry.value);
            break;
        default:
            break;
        }
    }
    return attributes;
}

ServerAttributes ReadServerAttributes(WWN adapterWwn)
{
    std::uint32_t size = kServerAttributesBufferSize;
    std::vector<std::uint8_t> buffer(size, 0);
    KAVO_STATUS status = Kavo_GetServerAttributes(adapterWwn, buffer.data(), &size);
    if (status != KAVO_OK) {
        platform::sleepMs(kServerAttributesRetryPauseMs);
        buffer.assign(std::min(size, kMaxServerAttributesSize), 0);
        size = static_cast<std::uint32_t>(buffer.size());
        status = Kavo_GetServerAttributes(adapterWwn, buffer.data(), &size);
    }
    std::optional<ServerAttributes> attributes;
    if (status == KAVO_OK)
        attributes = ServerAttributesFromList(buffer);
    if (!attributes) {
        const QString unavailable = StringTable::Load(ids::IDS_UNAVAILABLE);
        return {unavailable, unavailable, unavailable};
    }
    return *attributes;
}

namespace {

// The three attribute reads of one adapter, made into a scratch element off the GUI thread; the
// GUI thread copies them into the tree's element, whose image follows the attention copied.
struct AdapterRead
{
    CAdapterElement scratch{nullptr};
};

// One record's way through the tree builder: what the builder's thread found and read for it,
// and what the GUI thread then puts into the tree. Once handed to the GUI thread it is the GUI
// thread's alone.
struct RecordWork
{
    AdapterRecord record{};
    bool byHost = true;
    QString groupKey;
    QString groupText;                   // the text of the group's item
    WWN fabricWwn{};
    QString adapterText;
    QString localHostName;               // for the groups' order
    std::optional<ServerAttributes> serverAttributes;  // read for the first record of a host
    std::optional<AdapterRead> adapterRead;
    std::vector<TargetRead> targets;
    bool nothingQueued = false;          // the builder had no further record when it handed this one over
    // Set on the GUI thread: the group's item (null when the tree refused it, and the record is
    // dropped), the group's element when this record created it, and the adapter's item and
    // element (null when the tree refused it).
    HTREEITEM groupItem = nullptr;
    CElement* newGroup = nullptr;
    HTREEITEM adapterItem = nullptr;
    CAdapterElement* adapter = nullptr;
};

QString AdapterItemText(const CDiscoveryContext& context)
{
    return QStringLiteral("%1 - %2").arg(context.m_strAdapterModel, context.m_formatter.FormatWwn(context.m_adapterWwn));
}

// The record's group key, model and item texts; the server attributes of a host the pass has not
// met yet, read through this first adapter of it.
void PrepareRecord(CDiscoveryContext& context, RecordWork& work)
{
    work.byHost = context.m_bSortByHost;
    if (work.byHost) {
        context.m_strGroupName = HostNameOf(work.record);
    } else {
        context.m_fabricWwn = work.record.fabricWwn;
        context.m_strGroupName = context.m_texts.Wwn(context.m_fabricWwn);
    }
    context.m_adapterWwn = work.record.adapterWwn;
    context.m_strAdapterModel = AdapterModel(work.record.typeCode);
    work.groupKey = context.m_strGroupName;
    const bool unattached = !work.byHost && work.groupKey == context.m_texts.Wwn(WWN{});
    work.groupText = unattached ? QString::fromLatin1(kNoFabricText) : work.groupKey;
    work.fabricWwn = context.m_fabricWwn;
    work.adapterText = AdapterItemText(context);
    work.localHostName = context.m_strLocalHostName;
    if (!context.m_groupsMet.contains(work.groupKey)) {
        context.m_groupsMet.insert(work.groupKey);
        if (work.byHost)
            work.serverAttributes = ReadServerAttributes(context.m_adapterWwn);
    }
}

// GUI thread: a new host or fabric item for the record, with its element, and its entry in the
// pass's group list; a fabric's element is filled at once, a host's from the server attributes
// read for it, or, for a record that tries again a group the tree refused before, from those
// the builder is asked to read through this record's adapter.
void InsertGroupItem(CElementTree& tree, CDiscoveryContext& context, RecordWork& work)
{
    const HTREEITEM item = work.byHost
                               ? tree.InsertHost(work.groupText, work.groupKey == work.localHostName, context.m_nExpandDepth)
                               : tree.InsertFabric(work.groupText, context.m_nExpandDepth);
    CElement* element = tree.ItemElement(item);
    if (!element)
        return;
    work.groupItem = item;
    work.newGroup = element;
    context.m_groupList.Add({item, work.groupKey});
    if (!work.byHost)
        FillFabricElement(context.m_formatter, work.fabricWwn, static_cast<CFabricElement*>(element));
    else if (work.serverAttributes)
        FillHostElement(static_cast<CHostElement*>(element), *work.serverAttributes);
    else
        context.RequestHostRead({work.groupKey, work.record.adapterWwn});
}

void ReadAdapterAttributes(const CDiscoveryContext& context, AdapterRead& read)
{
    read.scratch.m_bGroupByHost = context.m_bSortByHost;
    read.scratch.m_strHostName = context.m_strGroupName;
    read.scratch.RefreshHbaAttributes(context.m_adapterWwn);
    read.scratch.RefreshPortAttributes(context.m_adapterWwn);
    read.scratch.RefreshPortStatistics(context.m_adapterWwn);
}

// Keys for CompareGroupItems, made once per item per sort rather than once per comparison.
struct GroupSortKey
{
    bool isLocal = false;
    QByteArray text;  // lower case, UTF-8
};

GroupSortKey MakeGroupSortKey(const QString& text, const QString& lowerLocalHostName)
{
    const QString lower = text.toLower();
    return {lower == lowerLocalHostName, lower.toUtf8()};
}

int CompareGroupSortKeys(const GroupSortKey& first, const GroupSortKey& second)
{
    // Two items that both match the local name compare by text, so the order stays consistent.
    if (first.isLocal != second.isLocal)
        return first.isLocal ? -1 : 1;
    const int order = std::memcmp(first.text.constData(), second.text.constData(),
                                  static_cast<std::size_t>(std::min(first.text.size(), second.text.size())));
    if (order != 0)
        return order < 0 ? -1 : 1;
    return first.text.size() == second.text.size() ? 0 : (first.text.size() < second.text.size() ? -1 : 1);
}

// Keeps the root's children in CompareGroupItems order after a group was added. They were in
// order before, so when the new item already sits between its neighbours nothing can move. The
// tree may do this only when the item enters the view, so the order owns its keys.
void SortGroups(CElementTree& tree, HTREEITEM newGroup, const QString& localHostName)
{
    struct Keys
    {
        QString lowerLocal;
        std::unordered_map<const CElement*, GroupSortKey> byElement;
    };
    auto keys = std::make_shared<Keys>();
    keys->lowerLocal = localHostName.toLower();
    CElementTree* const owner = &tree;
    const auto keyOf = [keys, owner](const CElement* element) -> const GroupSortKey& {
        auto [it, added] = keys->byElement.try_emplace(element);
        if (added)
            it->second = MakeGroupSortKey(owner->ItemText(element->m_hItem), keys->lowerLocal);
        return it->second;
    };
    tree.KeepInOrder(newGroup, [keyOf](const CElement* first, const CElement* second) {
        return CompareGroupSortKeys(keyOf(first), keyOf(second));
    });
}

// The record's reads: its attributes, targets and LUNs. They run while the GUI thread inserts
// the record's items: should the tree refuse the group or the adapter, they are dropped unused.
void ReadRecord(CDiscoveryContext& context, RecordWork& work)
{
    if (context.IsClosing())
        return;
    ReadAdapterAttributes(context, work.adapterRead.emplace());
    work.targets = ReadTargets(context);
}

// GUI thread: the record's group item, made when the pass has none yet, and the adapter item
// under it. The item is there while its reads run, as the count of adapters found so far tells.
void InsertAdapter(CElementTree& tree, CDiscoveryContext& context, RecordWork& work)
{
    context.m_viewHold.Begin(tree);
    if (const GroupEntry* group = context.m_groupList.Find(work.groupKey))
        work.groupItem = group->hItem;
    else
        InsertGroupItem(tree, context, work);
    if (!work.groupItem)
        return;  // the tree refused the group: the record is dropped here
    work.adapterItem = tree.InsertAdapter(work.groupItem, work.adapterText, context.m_nExpandDepth);
    work.adapter = static_cast<CAdapterElement*>(tree.ItemElement(work.adapterItem));
    if (work.adapter)
        work.adapter->m_wwnFoundBy = work.record.adapterWwn;
}

// GUI thread: what ends a record: the adapter's attributes, its targets and LUNs, the groups'
// order when one was added, and the view (put back at once or a little later, see CViewHold).
void FinishRecord(CElementTree& tree, CDiscoveryContext& context, RecordWork& work)
{
    context.m_viewHold.Begin(tree);
    if (work.adapter) {
        if (work.adapterRead)
            work.adapter->CopyAttributeSetsFrom(work.adapterRead->scratch);
        InsertTargets(tree, work.adapterItem, work.targets, context.m_nExpandDepth, context.m_reachedTargets);
    }
    if (work.newGroup)
        SortGroups(tree, work.groupItem, work.localHostName);
    context.m_viewHold.End(tree, work.nothingQueued);
}

// Hands the end of one record and the start of the next (either may be missing) to the GUI
// thread in one post.
void Post(CDiscoveryContext& context, std::shared_ptr<RecordWork> finished, std::shared_ptr<RecordWork> started)
{
    context.PostToTree([&context, finished = std::move(finished), started = std::move(started)](CElementTree& tree) {
        if (finished)
            FinishRecord(tree, context, *finished);
        if (started)
            InsertAdapter(tree, context, *started);
    });
}

// The next record of the pass, made ready for placing; none when the queue is drained or the
// builder is to stop.
std::shared_ptr<RecordWork> TakeRecord(CDiscoveryContext& context)
{
    if (context.m_bStopTreeBuilder)
        return nullptr;
    auto work = std::make_shared<RecordWork>();
    if (!context.m_adapterQueue.TakeNext(work->record))
        return nullptr;
    PrepareRecord(context, *work);
    return work;
}

// A host's server attributes that the GUI thread asked for (InsertGroupItem), read here and
// handed over to fill its element.
void ReadRequestedHosts(CDiscoveryContext& context)
{
    for (HostRead& request : context.TakeHostReads()) {
        auto attributes = std::make_shared<ServerAttributes>(ReadServerAttributes(request.adapterWwn));
        context.PostToTree([&context, key = std::move(request.groupKey), attributes](CElementTree& tree) {
            const GroupEntry* group = context.m_groupList.Find(key);
            if (auto* host = dynamic_cast<CHostElement*>(group ? tree.ItemElement(group->hItem) : nullptr))
                FillHostElement(host, *attributes);
        });
    }
}

// Builds the records waiting in the queue, one after another, and reads the hosts asked for. A
// record's items, and then everything read for it, are handed to the GUI thread without waiting:
// they pile up there while the GUI thread is busy, and it takes them in order, as many at a time
// as its time slice allows.
void ProcessWaitingRecords(CDiscoveryContext& context)
{
    context.m_bTreeBuilderBusy = true;
    // The host the SAN calls local, whatever this machine is called: named by the pass's first
    // local record, which comes before any record that can be taken.
    context.m_strLocalHostName = context.m_adapterQueue.LocalHostName();
    ReadRequestedHosts(context);
    std::shared_ptr<RecordWork> current = TakeRecord(context);
    if (current)
        Post(context, nullptr, current);
    while (current) {
        ReadRecord(context, *current);
        ReadRequestedHosts(context);
        std::shared_ptr<RecordWork> next = TakeRecord(context);
        current->nothingQueued = !next && context.m_adapterQueue.IsDrained();
        Post(context, std::move(current), next);
        current = std::move(next);
    }
    context.m_bTreeBuilderBusy = false;
}

}  // namespace

int CompareGroupItems(const QString& text1, const QString& text2, const QString& localHostName)
{
    const QString lowerLocal = localHostName.toLower();
    return CompareGroupSortKeys(MakeGroupSortKey(text1, lowerLocal), MakeGroupSortKey(text2, lowerLocal));
}

void FillHostElement(CHostElement* host, const ServerAttributes& attributes)
{
    host->m_strName = attributes.name;
    host->m_strFirmwareLocation = attributes.firmwareLocation;
    host->m_strDriverLocation = attributes.driverLocation;
}

void FillFabricElement(const CValueFormatter& formatter, WWN fabricWwn, CFabricElement* fabric)
{
    fabric->m_strName = formatter.FormatWwn(fabricWwn);
    fabric->m_wwnFabric = fabricWwn;
}

void TreeBuilderThreadProc(CDiscoveryContext* context)
{
    const auto wake = context->m_hTreeBuilderWake;
    platform::Waitable* const events[] = {wake.get(), &context->m_adapterQueue.RecordAddedEvent()};
    for (;;) {
        platform::waitAny(events, platform::kInfinite);
        if (context->m_bStopTreeBuilder)
            return;
        if (context->HasWork()) {
            ProcessWaitingRecords(*context);
            // Records that came after the last look at the queue: the next wake-up is at once
            // rather than when the master or the queue next signals.
            if (context->HasWork())
                wake->set();
        }
        context->m_hTreeBuilderIdle.set();
    }
}
