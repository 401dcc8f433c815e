/*
 * Turns the element tree, a single adapter, the FPIN counters and a path state into JSON, either
 * as CBOR values or, for the whole tree, as text handed to a report stream in pieces. Both forms
 * of the tree walk depth first from the root and take an item's fields from ItemFieldsJson, which
 * picks a builder by the element's kind, so a field added to a builder appears in both. What was
 * not read becomes null, either through the small helpers at the top or by a validity flag tested
 * before a set of values is used. The tree is only read, and no state is kept between calls.
 */
#include "model/treejson.h"

#include "kavoapi.h"
#include "model/jsonreport.h"

#include <QCborArray>

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// A kind without a case here reads "unknown", so a new kind needs a case both here and in
// ElementFields.
const char* KindName(std::int32_t kind)
{
    switch (kind) {
    case kindRoot: return "root";
    case kindFabric: return "fabric";
    case kindHost: return "host";
    case kindAdapter: return "adapter";
    case kindTarget: return "target";
    case kindLun: return "lun";
    default: return "unknown";
    }
}

// Text the library or a device left empty is null: nothing was said.
QCborValue TextOrNull(const QString& text)
{
    // isEmpty holds for a null QString as well as for "", so both give null.
    return text.isEmpty() ? QCborValue(nullptr) : QCborValue(text);
}

// All ones marks a number the library could not read: null, not 4294967295.
QCborValue NumberOrNull(std::uint32_t value)
{
    // qint64 holds the whole unsigned 32-bit range: 0x80000000 comes out as 2147483648, not as a
    // negative number.
    return CValueFormatter::IsAvailable(value) ? QCborValue(static_cast<qint64>(value)) : QCborValue(nullptr);
}

// An unsupported counter is all ones.
QCborValue CounterOrNull(std::uint64_t counter)
{
    // The other values go through JsonUnsigned because a plain cast to qint64 would turn a counter
    // of 2^63 or more negative.
    return counter == ~std::uint64_t{0} ? QCborValue(nullptr) : JsonUnsigned(counter);
}

// The callers take a true result to mean that there is no such address and write null in its
// place.
bool IsZero(const WWN& wwn)
{
    return std::all_of(std::begin(wwn.wwn), std::end(wwn.wwn), [](std::uint8_t byte) { return byte == 0; });
}

// A number of the mapping, null where the entry has none.
QCborValue KnownOrNull(bool known, std::uint32_t value)
{
    // The flag alone decides: unlike in NumberOrNull, a known value of all ones is written as
    // 4294967295, and a known 0 stays 0.
    return known ? QCborValue(static_cast<qint64>(value)) : QCborValue(nullptr);
}

// A row of a table that is searched from the front, so the rows need no sorting, and of two rows
// with the same code the first would win. The name is read as Latin-1.
struct NamedCode
{
    std::uint32_t code;
    const char* name;
};

// The HBA API's port types and states under stable names.
constexpr NamedCode kPortTypeNames[] = {
    {KAVO_PORT_TYPE_UNKNOWN, "unknown"}, {KAVO_PORT_TYPE_OTHER, "other"}, {KAVO_PORT_TYPE_NOT_PRESENT, "not-present"},
    {KAVO_PORT_TYPE_NPORT, "nport"},     {KAVO_PORT_TYPE_NLPORT, "nlport"}, {KAVO_PORT_TYPE_FLPORT, "flport"},
    {KAVO_PORT_TYPE_FPORT, "fport"},     {KAVO_PORT_TYPE_EPORT, "eport"},   {KAVO_PORT_TYPE_GPORT, "gport"},
    {KAVO_PORT_TYPE_LPORT, "lport"},     {KAVO_PORT_TYPE_PTP, "ptp"},
};
// A state without a row still goes out with its code and text; only its name falls back to
// "unknown".
constexpr NamedCode kPortStateNames[] = {
    {KAVO_PORT_STATE_UNKNOWN, "unknown"},         {KAVO_PORT_STATE_OPERATIONAL, "online"},
    {KAVO_PORT_STATE_USER_OFFLINE, "offline"},    {KAVO_PORT_STATE_BYPASSED, "bypassed"},
    {KAVO_PORT_STATE_DIAGNOSTICS, "diagnostics"}, {KAVO_PORT_STATE_LINK_DOWN, "link-down"},
    {KAVO_PORT_STATE_ERROR, "error"},             {KAVO_PORT_STATE_LOOPBACK, "loopback"},
};

// A code missing from the table gets the same name as the library's own unknown value, so only
// `code` tells the two apart.
QCborMap Enumeration(std::span<const NamedCode> names, std::uint32_t code, const QString& text)
{
    const auto named = std::find_if(names.begin(), names.end(), [code](const NamedCode& n) { return n.code == code; });
    return {{QStringLiteral("code"), static_cast<qint64>(code)},
            {QStringLiteral("name"), QLatin1String(named != names.end() ? named->name : "unknown")},
            {QStringLiteral("text"), text}};
}

// Serves both the supported speeds and the current one, so `gbit` is a list even for a single
// speed. If the code yields no speeds the list is empty, while `code` and `text` are still
// written.
QCborMap SpeedJson(std::uint32_t code, const CValueFormatter& f)
{
    QCborArray gigabits;
    for (const int speed : CValueFormatter::PortSpeedGigabits(code))
        gigabits.append(speed);
    return {{QStringLiteral("code"), static_cast<qint64>(code)},
            {QStringLiteral("gbit"), gigabits},
            {QStringLiteral("text"), f.FormatPortSpeed(code)}};
}

// Classes 1 to 3 by bits 0 to 2; a mask with other bits is one the program does not read.
QCborMap ClassesOfServiceJson(std::uint32_t mask, const CValueFormatter& f)
{
    QCborValue classes;
    // Mask 5 has bits 0 and 2 set and gives [1, 3]; mask 0 gives an empty list. From 8 up no list
    // is built, not even from the low three bits, but the mask and its text still go out.
    if (mask <= 7) {
        QCborArray numbers;
        for (int bit = 0; bit < 3; ++bit) {
            if (mask & (1u << bit))
                numbers.append(bit + 1);
        }
        classes = numbers;
    }
    return {{QStringLiteral("mask"), static_cast<qint64>(mask)},
            {QStringLiteral("classes"), classes},
            {QStringLiteral("text"), f.FormatCos(mask)}};
}

// The FC-4 type map as FC-GS lays it out: eight big-endian 32-bit words, type T at bit T mod 32
// of word T / 32. A map no list carried is null, not an empty list.
QCborValue Fc4TypesJson(const std::array<std::uint8_t, 32>& map, bool reported)
{
    if (!reported)
        return QCborValue(nullptr);
    QCborArray types;
    for (int type = 0; type < 256; ++type) {
        // Big-endian words put the lowest types in a word's last byte. Type 8 is in word 0: 0 * 4
        // + 3 - 1 = byte 2, bit 0. Type 40 is in word 1: 4 + 3 - 1 = byte 6, bit 0. The index
        // stays within the 32 bytes: type 224 gives 28 + 3 - 0 = 31.
        const std::size_t byte = static_cast<std::size_t>((type / 32) * 4 + 3 - (type % 32) / 8);
        if (map[byte] & (1u << (type % 8)))
            types.append(type);
    }
    return types;
}

// The IEEE address is the first six bytes the library gave; all zeros is no address, what a
// backend gives when the adapter does not tell it.
QCborValue IeeeAddressJson(const std::array<std::uint8_t, 8>& address)
{
    // Bytes 6 and 7 stay zero from this initialisation, so IsZero judges just the six copied
    // bytes, whatever the last two of the input hold.
    WWN wwn{};
    std::copy(address.begin(), address.begin() + 6, wwn.wwn);
    // Six bytes of two digits each with five colons between them are 6 * 2 + 5 = 17 characters;
    // the rest is the padding.
    return IsZero(wwn) ? QCborValue(nullptr) : QCborValue(JsonWwn(wwn).left(17));
}

// Entry i names m_anStats[i], so the order here must follow that array. The names are the keys of
// the JSON, and renaming one changes the output's format.
const char* const kStatisticNames[] = {
    "secondsSinceLastReset", "exCountOrig", "exCountResp", "txSequences", "rxSequences", "txFrames",
    "rxFrames", "txWords", "rxWords", "txKbCount", "rxKbCount", "lipCount", "nosCount", "errorFrames",
    "dumpedFrames", "linkFailures", "lossOfSync", "lossOfSignal", "primSeqProtErrs", "invalidTxWords",
    "invalidCrcs",
};
// Catches a missing or surplus name, but not two names that have changed places.
static_assert(std::size(kStatisticNames) == CAdapterElement::kStatCount);

// The flag covers the set as a whole: without it `hba` is null, not a map of nulls. In a set that
// was read, each empty text or unavailable number is null by itself. `bootBiosEnabled` has three
// outcomes, so false means that the adapter reported it as off, not that nothing was reported.
QCborValue HbaJson(const CAdapterElement& a)
{
    if (!a.m_bHbaValid)
        return QCborValue(nullptr);
    return QCborMap{
        {QStringLiteral("hostName"), TextOrNull(a.m_strHostName)},
        {QStringLiteral("serialNumber"), TextOrNull(a.m_strSerialNumber)},
        {QStringLiteral("model"), TextOrNull(a.m_strModel)},
        {QStringLiteral("description"), TextOrNull(a.m_strDescription)},
        {QStringLiteral("nodeWwn"), JsonWwn(a.m_wwnNode)},
        {QStringLiteral("nodeSymbolicName"), TextOrNull(a.m_strNodeSymbolicName)},
        {QStringLiteral("hardwareVersion"), TextOrNull(a.m_strHardwareVersion)},
        {QStringLiteral("optionRomVersion"), TextOrNull(a.m_strOptionRomVersion)},
        {QStringLiteral("firmwareVersion"), TextOrNull(a.m_strFirmwareVersion)},
        {QStringLiteral("ports"), NumberOrNull(a.m_nPorts)},
        {QStringLiteral("driverName"), TextOrNull(a.m_strDriverName)},
        {QStringLiteral("driverVersion"), TextOrNull(a.m_strDriverVersion)},
        {QStringLiteral("deviceId"), NumberOrNull(a.m_nDeviceId)},
        {QStringLiteral("operationalFirmwareName"), TextOrNull(a.m_strOperationalFwName)},
        {QStringLiteral("sli1FirmwareName"), TextOrNull(a.m_strSli1FwName)},
        {QStringLiteral("sli2FirmwareName"), TextOrNull(a.m_strSli2FwName)},
        {QStringLiteral("ieeeAddress"), IeeeAddressJson(a.m_abIeeeAddress)},
        {QStringLiteral("bootBiosEnabled"), a.m_bBootBiosReported ? QCborValue(a.m_bBootBiosEnabled != 0) : QCborValue(nullptr)},
    };
}

// Depends on its own flag, so the port can be present while `hba` is null, and the other way
// round. The classes of service and the FC-4 maps have further flags, because zero is an answer
// there: a reported mask of 0 gives an empty list of classes, an unreported one null.
QCborValue PortJson(const CAdapterElement& a, const CValueFormatter& f)
{
    if (!a.m_bPortValid)
        return QCborValue(nullptr);
    return QCborMap{
        {QStringLiteral("portWwn"), JsonWwn(a.m_wwnPort)},
        {QStringLiteral("symbolicName"), TextOrNull(a.m_strPortSymbolicName)},
        {QStringLiteral("fcId"), NumberOrNull(a.m_nPortFcId)},
        {QStringLiteral("type"), Enumeration(kPortTypeNames, a.m_nPortType, f.FormatPortType(a.m_nPortType))},
        {QStringLiteral("state"), Enumeration(kPortStateNames, a.m_nPortState, f.FormatPortState(a.m_nPortState))},
        {QStringLiteral("supportedClassesOfService"),
         a.m_bSupportedCosReported ? QCborValue(ClassesOfServiceJson(a.m_nSupportedCos, f)) : QCborValue(nullptr)},
        {QStringLiteral("supportedFc4Types"), Fc4TypesJson(a.m_abFc4Types, a.m_bFc4TypesReported)},
        {QStringLiteral("activeFc4Types"), Fc4TypesJson(a.m_abOtherFc4Types, a.m_bOtherFc4TypesReported)},
        {QStringLiteral("supportedSpeed"), SpeedJson(a.m_nSupportedSpeed, f)},
        {QStringLiteral("speed"), SpeedJson(a.m_nSpeed, f)},
        {QStringLiteral("maxFrameSize"), NumberOrNull(a.m_nMaxFrameSize)},
        {QStringLiteral("osDeviceName"), TextOrNull(a.m_strOsDeviceName)},
        {QStringLiteral("discoveredPorts"), NumberOrNull(a.m_nDiscoveredPorts)},
        {QStringLiteral("pciAddress"), TextOrNull(a.m_strPciAddress)},
        // All zeros: the port is not attached to a fabric.
        {QStringLiteral("fabricWwn"), IsZero(a.m_wwnFabric) ? QCborValue(nullptr) : QCborValue(JsonWwn(a.m_wwnFabric))},
    };
}

QCborValue StatisticsJson(const CAdapterElement& a)
{
    if (!a.m_bStatsValid)
        return QCborValue(nullptr);
    QCborMap statistics;
    // Each counter is judged by itself, so one that is unsupported becomes null while its
    // neighbours keep their values.
    for (std::size_t i = 0; i < CAdapterElement::kStatCount; ++i)
        statistics.insert(QLatin1String(kStatisticNames[i]), CounterOrNull(a.m_anStats[i]));
    return statistics;
}

QCborValue CapacityJson(const CTargetElement& t)
{
    if (!t.m_bCapacityRead)
        return QCborValue(nullptr);
    // JsonProduct gets both factors, because multiplying them here could wrap round for a large
    // block count. The text is the element's own and is not worked out from these numbers.
    return QCborMap{{QStringLiteral("blocks"), JsonUnsigned(t.m_nBlocks)},
                    {QStringLiteral("blockLength"), static_cast<qint64>(t.m_nBlockLength)},
                    {QStringLiteral("bytes"), JsonProduct(t.m_nBlocks, t.m_nBlockLength)},
                    {QStringLiteral("text"), t.m_strCapacity}};
}

QCborMap TargetJson(const CTargetElement& t)
{
    // The three inquiry texts count only once an inquiry was read. An empty text from a successful
    // inquiry is null too, so the two cases look alike in the JSON.
    const auto inquiry = [&t](const QString& text) { return t.m_bInquiryRead ? TextOrNull(text) : QCborValue(nullptr); };
    return {{QStringLiteral("portWwn"), JsonWwn(t.m_wwnPort)},
            {QStringLiteral("nodeWwn"), JsonWwn(t.m_wwnNode)},
            {QStringLiteral("fcId"), static_cast<qint64>(t.m_nFcId)},
            // As the target page shows it.
            {QStringLiteral("fcpLun"), t.m_bFcpLunKnown ? QCborValue(t.m_strFcpLun) : QCborValue(nullptr)},
            {QStringLiteral("osDeviceName"), TextOrNull(t.m_strOsDeviceName)},
            {QStringLiteral("scsiBus"), static_cast<qint64>(t.m_nScsiBus)},
            {QStringLiteral("scsiTarget"), KnownOrNull(t.m_bScsiTargetKnown, t.m_nScsiTarget)},
            {QStringLiteral("scsiOsLun"), KnownOrNull(t.m_bScsiOsLunKnown, t.m_nScsiOsLun)},
            {QStringLiteral("vendorId"), inquiry(t.m_strVendorId)},
            {QStringLiteral("productId"), inquiry(t.m_strProductId)},
            {QStringLiteral("revision"), inquiry(t.m_strRevision)},
            {QStringLiteral("capacity"), CapacityJson(t)}};
}

// The caller must pass the grouping the tree was really built with. The root element is not asked,
// and the wrong flag would write null for the count that matters.
QCborMap RootJson(const CRootElement& root, bool groupedByHost)
{
    // The grouping inserts only one kind of group: the other count says nothing.
    return {{QStringLiteral("groupedBy"), groupedByHost ? QStringLiteral("host") : QStringLiteral("fabric")},
            {QStringLiteral("fabrics"), groupedByHost ? QCborValue(nullptr) : QCborValue(root.m_nFabrics)},
            {QStringLiteral("hosts"), groupedByHost ? QCborValue(root.m_nHosts) : QCborValue(nullptr)},
            {QStringLiteral("adapters"), root.m_nAdapters},
            {QStringLiteral("targets"), root.m_nTargets}};
}

QCborMap FabricJson(const CFabricElement& fabric)
{
    // All zeros groups the adapters without fabric attachment.
    return {{QStringLiteral("wwn"), IsZero(fabric.m_wwnFabric) ? QCborValue(nullptr) : QCborValue(JsonWwn(fabric.m_wwnFabric))}};
}

QCborMap HostJson(const CHostElement& host)
{
    return {{QStringLiteral("name"), TextOrNull(host.m_strName)},
            {QStringLiteral("description"), TextOrNull(host.m_strDescription)},
            {QStringLiteral("firmwareLocation"), TextOrNull(host.m_strFirmwareLocation)},
            {QStringLiteral("driverLocation"), TextOrNull(host.m_strDriverLocation)}};
}

QCborMap LunJson(const CLunElement& lun)
{
    // LUN 0 is a valid number and is written as such; only the hierarchical form can be null.
    return {{QStringLiteral("lun"), static_cast<int>(lun.m_nLun)},
            {QStringLiteral("hierarchicalLun"), TextOrNull(lun.m_strHierLun)}};
}

QCborMap ElementFields(const CElement& element, bool groupedByHost, const CValueFormatter& formatter)
{
    // The casts are unchecked: m_nKind must match the element's real class. For another kind the
    // map is empty, which leaves the item with its kind, text and children.
    switch (element.m_nKind) {
    case kindRoot: return RootJson(static_cast<const CRootElement&>(element), groupedByHost);
    case kindFabric: return FabricJson(static_cast<const CFabricElement&>(element));
    case kindHost: return HostJson(static_cast<const CHostElement&>(element));
    case kindAdapter: return AdapterAsJson(static_cast<const CAdapterElement&>(element), formatter);
    case kindTarget: return TargetJson(static_cast<const CTargetElement&>(element));
    case kindLun: return LunJson(static_cast<const CLunElement&>(element));
    default: return {};
    }
}

// The item's object without its children, which come last.
QCborMap ItemFieldsJson(const CElementTree& tree, HTREEITEM item, bool groupedByHost, const CValueFormatter& formatter)
{
    // An item may have no element. It still gets a kind and a text, so its children keep their
    // place in the output.
    const CElement* element = tree.ItemElement(item);
    QCborMap object{{QStringLiteral("kind"), QLatin1String(KindName(element ? element->m_nKind : 0))},
                    {QStringLiteral("text"), tree.ItemText(item)}};
    if (element) {
        const QCborMap fields = ElementFields(*element, groupedByHost, formatter);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // AdapterAsJson brings a `kind` of its own, since it is also used outside the tree.
            // Skipping it leaves the one set from KindName above in force.
            if (it.key() != QCborValue(QStringLiteral("kind")))
                object.insert(it.key(), it.value());
        }
    }
    return object;
}

// ItemAsJson's text at `depth`, one item at a time: only one item's object is built at once.
void WriteItemJson(CReportStream& out, const CElementTree& tree, HTREEITEM item, int depth, bool groupedByHost,
                   const CValueFormatter& formatter)
{
    // This map lives on through the recursion below, so there is one for each level down to the
    // current item, not one for each item of the tree.
    const QCborMap fields = ItemFieldsJson(tree, item, groupedByHost, formatter);
    // The reference is kept across the PieceDone calls and the recursion, so Text() must go on
    // naming the same buffer throughout the write.
    QByteArray& text = out.Text();
    text += '{';
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        AppendJsonKey(it == fields.cbegin(), it.key().toString(), depth, text);
        AppendJsonValue(it.value(), depth + 1, text);
    }
    // The first argument says whether this key opens the object. ItemFieldsJson puts in at least
    // `kind` and `text`, so `children` follows other keys here.
    AppendJsonKey(fields.isEmpty(), QStringLiteral("children"), depth, text);
    HTREEITEM child = tree.FirstChildItem(item);
    if (!child) {
        text += "[]";
    } else {
        text += '[';
        for (bool first = true; child; child = tree.NextSiblingItem(child), first = false) {
            if (!first)
                text += ',';
            // An object's keys stand one level below it and the elements of its array two. For an
            // item at depth 0 the children open at 2, the closing bracket stands at 1, and
            // grandchildren open at 4.
            AppendJsonIndent(depth + 2, text);
            // Ends a piece before each child, so the parent's text need not wait in the buffer
            // until the whole subtree is written.
            out.PieceDone();
            WriteItemJson(out, tree, child, depth + 2, groupedByHost, formatter);
        }
        AppendJsonIndent(depth + 1, text);
        text += ']';
    }
    AppendJsonIndent(depth, text);
    text += '}';
    out.PieceDone();
}

}  // namespace

// A tree without a root gives "{}", matching the empty map of TreeAsJson, so there is a valid JSON
// value wherever the caller has placed this.
void WriteTreeJson(CReportStream& out, int depth, const CElementTree& tree, bool groupedByHost,
                   const CValueFormatter& formatter)
{
    if (const HTREEITEM root = tree.RootItem())
        WriteItemJson(out, tree, root, depth, groupedByHost, formatter);
    else
        out.Text() += "{}";
}

// Builds the whole subtree in memory, which WriteItemJson avoids. Both lay out `children` on their
// own, so a change to that layout has to be made in both.
QCborMap ItemAsJson(const CElementTree& tree, HTREEITEM item, bool groupedByHost, const CValueFormatter& formatter)
{
    QCborMap object = ItemFieldsJson(tree, item, groupedByHost, formatter);
    QCborArray children;
    for (HTREEITEM child = tree.FirstChildItem(item); child; child = tree.NextSiblingItem(child))
        children.append(ItemAsJson(tree, child, groupedByHost, formatter));
    // Inserted after the fields to come last, and also for a leaf, whose list is empty rather than
    // missing.
    object.insert(QStringLiteral("children"), children);
    return object;
}

QCborMap TreeAsJson(const CElementTree& tree, bool groupedByHost, const CValueFormatter& formatter)
{
    const HTREEITEM root = tree.RootItem();
    return root ? ItemAsJson(tree, root, groupedByHost, formatter) : QCborMap();
}

// The three sets are independent, and each can be null without the others. `needsAttention` says
// only whether Attention() is above 0; the level itself is not written.
QCborMap AdapterAsJson(const CAdapterElement& adapter, const CValueFormatter& formatter)
{
    return {{QStringLiteral("kind"), QStringLiteral("adapter")},
            {QStringLiteral("needsAttention"), adapter.Attention() > 0},
            {QStringLiteral("hba"), HbaJson(adapter)},
            {QStringLiteral("port"), PortJson(adapter, formatter)},
            {QStringLiteral("statistics"), StatisticsJson(adapter)}};
}

QCborValue FpinAsJson(const CFpinCounters& counters, bool remotePort)
{
    if (!counters.IsValid())
        return QCborValue(nullptr);
    QCborMap json;
    const std::span<const FpinCounterInfo> table = FpinCounterTable();
    // A remote port's counters are the first kRemotePortFpinCount rows of the table. Cutting the
    // loop short works only while the rows it lacks stay at the end.
    const std::size_t count = remotePort ? kRemotePortFpinCount : table.size();
    // The same index selects the table row and the counter, so their orders must agree. A counter
    // that is kept and stands at 0 is written as 0, not null.
    for (std::size_t i = 0; i < count; ++i)
        json.insert(QLatin1String(table[i].jsonName), counters.IsKept(i) ? JsonUnsigned(counters.Value(i)) : QCborValue(nullptr));
    return json;
}

QCborValue PathStateAsJson(std::uint32_t state)
{
    // State 0 stands for "not read" here, so it never reaches the name lookup.
    if (state == 0)
        return QCborValue(nullptr);
    const char* name = PathStateName(state);
    return QCborMap{{QStringLiteral("code"), static_cast<qint64>(state)},
                    {QStringLiteral("name"), *name ? QCborValue(QLatin1String(name)) : QCborValue(QStringLiteral("unknown"))},
                    {QStringLiteral("text"), PathStateText(state)}};
}
