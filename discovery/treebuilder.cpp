#include "discovery/treebuilder.h"

#include "discovery/discoverycontext.h"
#include "discovery/targetdiscovery.h"
#include "model/attributelist.h"
#include "platform/clock.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <algorithm>
#include <cstring>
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

struct ServerAttributes
{
    QString name;
    QString firmwareLocation;
    QString driverLocation;
};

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
    const AttributeList list = ParseAttributeList(buffer);
    if (status != KAVO_OK || list.count == 0) {
        const QString unavailable = StringTable::Load(ids::IDS_UNAVAILABLE);
        return {unavailable, unavailable, unavailable};
    }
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

// Records whether a read asked for the adapter's image to be updated.
struct ImageUpdateRecorder : CAdapterImageUpdater
{
    bool asked = false;
    void UpdateAdapterImage(CAdapterElement*) override { asked = true; }
};

// One record's progress through the tree builder.
struct RecordWork
{
    AdapterRecord record{};
    HTREEITEM firstVisible = nullptr;
    HTREEITEM groupItem = nullptr;
    bool groupAdded = false;
};

const GroupEntry* FindGroup(const CDiscoveryContext& context, const QString& key)
{
    const auto it = std::ranges::find(context.m_groupList, key, &GroupEntry::szName);
    return it == context.m_groupList.end() ? nullptr : &*it;
}

// Finds or creates the record's group item; false when the tree refused it.
bool PlaceGroup(CDiscoveryContext& context, RecordWork& work)
{
    const bool byHost = context.m_bSortByHost;
    if (byHost) {
        context.m_strGroupName = HostNameOf(work.record);
    } else {
        context.m_fabricWwn = work.record.fabricWwn;
        context.m_strGroupName = context.m_formatter.FormatWwn(context.m_fabricWwn);
    }
    context.m_adapterWwn = work.record.adapterWwn;
    context.m_strAdapterModel = AdapterModel(work.record.typeCode);
    if (const GroupEntry* group = FindGroup(context, context.m_strGroupName)) {
        work.groupItem = group->hItem;
        return true;
    }

    CElement* element = nullptr;
    const QString key = context.m_strGroupName;
    const bool isLocalHost = byHost && key == context.m_strLocalHostName;
    const QString text = byHost || key != context.m_formatter.FormatWwn(WWN{}) ? key : QString::fromLatin1(kNoFabricText);
    context.OnTree([&](CElementTree& tree) {
        work.groupItem = byHost ? tree.InsertHost(text, isLocalHost, context.m_nExpandDepth)
                                : tree.InsertFabric(text, context.m_nExpandDepth);
        element = tree.ItemElement(work.groupItem);
    });
    if (!work.groupItem || !element)
        return false;
    if (byHost)
        FillHostElement(context, context.m_adapterWwn, static_cast<CHostElement*>(element));
    else
        FillFabricElement(context, context.m_fabricWwn, static_cast<CFabricElement*>(element));
    context.m_groupList.push_back({work.groupItem, key});
    work.groupAdded = true;
    return true;
}

// Inserts the adapter item and fills its element from the three attribute reads.
HTREEITEM PlaceAdapter(CDiscoveryContext& context, const RecordWork& work)
{
    const QString text = QStringLiteral("%1 - %2").arg(context.m_strAdapterModel,
                                                       context.m_formatter.FormatWwn(context.m_adapterWwn));
    HTREEITEM item = nullptr;
    CElement* element = nullptr;
    context.OnTree([&](CElementTree& tree) {
        item = tree.InsertAdapter(work.groupItem, text, context.m_nExpandDepth);
        element = tree.ItemElement(item);
    });
    if (!item || !element)
        return nullptr;

    // The reads fill a scratch element here; the GUI thread copies it into the tree's element.
    CAdapterElement scratch(nullptr);
    ImageUpdateRecorder recorder;
    scratch.m_pImageUpdater = &recorder;
    scratch.m_bGroupByHost = context.m_bSortByHost;
    scratch.m_strHostName = context.m_strGroupName;
    scratch.RefreshHbaAttributes(context.m_adapterWwn);
    scratch.RefreshPortAttributes(context.m_adapterWwn);
    scratch.RefreshPortStatistics(context.m_adapterWwn);
    auto* adapter = static_cast<CAdapterElement*>(element);
    context.OnTree([&](CElementTree& tree) {
        adapter->CopyAttributeSetsFrom(scratch);
        if (recorder.asked)
            tree.UpdateAdapterImage(adapter);
    });
    return item;
}

// Re-sorts the groups when one was added (otherwise the order stands), keeps the view, and
// turns redrawing back on.
void FinishRecord(CDiscoveryContext& context, const RecordWork& work)
{
    const QString localHost = context.m_strLocalHostName;
    const bool userSelected = context.m_bUserSelected;
    context.OnTree([&](CElementTree& tree) {
        if (work.groupAdded) {
            // Each item's text is looked up once per sort, not once per comparison.
            std::unordered_map<const CElement*, QString> texts;
            const auto textOf = [&](const CElement* element) -> const QString& {
                auto [it, added] = texts.try_emplace(element);
                if (added)
                    it->second = tree.ItemText(element->m_hItem);
                return it->second;
            };
            tree.SortChildren(tree.RootItem(), [&](const CElement* first, const CElement* second) {
                return CompareGroupItems(textOf(first), textOf(second), localHost);
            });
        }
        const HTREEITEM top = userSelected ? tree.CaretItem() : work.firstVisible;
        if (top)
            tree.ScrollToTop(top);
        tree.SetRedraw(true);
    });
}

void ProcessNextRecord(CDiscoveryContext& context)
{
    RecordWork work;
    context.OnTree([&work](CElementTree& tree) {
        work.firstVisible = tree.FirstVisibleItem();
        tree.SetRedraw(false);
    });
    context.m_bTreeBuilderBusy = true;
    if (!context.m_adapterQueue.TakeNext(work.record)) {
        context.m_bTreeBuilderBusy = false;
        context.OnTree([](CElementTree& tree) { tree.SetRedraw(true); });
        return;
    }
    if (PlaceGroup(context, work)) {
        if (const HTREEITEM adapterItem = PlaceAdapter(context, work))
            DiscoverTargets(context, adapterItem);
    }
    FinishRecord(context, work);
    context.m_bTreeBuilderBusy = false;
}

}  // namespace

int CompareGroupItems(const QString& text1, const QString& text2, const QString& localHostName)
{
    const QString t1 = text1.toLower();
    const QString t2 = text2.toLower();
    const QString local = localHostName.toLower();
    const bool firstIsLocal = t1 == local;
    const bool secondIsLocal = t2 == local;
    // Two items that both match the local name compare by text, so the order stays consistent.
    if (firstIsLocal != secondIsLocal)
        return firstIsLocal ? -1 : 1;
    const QByteArray b1 = t1.toUtf8();
    const QByteArray b2 = t2.toUtf8();
    const int order = std::memcmp(b1.constData(), b2.constData(), static_cast<std::size_t>(std::min(b1.size(), b2.size())));
    if (order != 0)
        return order < 0 ? -1 : 1;
    return b1.size() == b2.size() ? 0 : (b1.size() < b2.size() ? -1 : 1);
}

void FillHostElement(CDiscoveryContext& context, WWN adapterWwn, CHostElement* host)
{
    const ServerAttributes attributes = ReadServerAttributes(adapterWwn);
    context.OnTree([&](CElementTree&) {
        host->m_strName = attributes.name;
        host->m_strFirmwareLocation = attributes.firmwareLocation;
        host->m_strDriverLocation = attributes.driverLocation;
    });
}

void FillFabricElement(CDiscoveryContext& context, WWN fabricWwn, CFabricElement* fabric)
{
    const QString name = context.m_formatter.FormatWwn(fabricWwn);
    context.OnTree([&](CElementTree&) { fabric->m_strName = name; });
}

void TreeBuilderThreadProc(CDiscoveryContext* context)
{
    const auto wake = context->m_hTreeBuilderWake;
    platform::Waitable* const events[] = {wake.get(), &context->m_adapterQueue.RecordAddedEvent()};
    for (;;) {
        platform::waitAny(events, platform::kInfinite);
        if (context->m_bStopTreeBuilder)
            return;
        if (!context->m_adapterQueue.IsDrained())
            ProcessNextRecord(*context);
        context->m_hTreeBuilderIdle.set();
    }
}
