#include "model/treereport.h"

#include "model/pagefields.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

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

void ForEachChild(const CElementTree& tree, HTREEITEM parent, const std::function<void(HTREEITEM)>& visit)
{
    for (HTREEITEM child = tree.FirstChildItem(parent); child; child = tree.NextSiblingItem(child))
        visit(child);
}

void AppendText(const CElementTree& tree, HTREEITEM item, int depth, QString& out)
{
    out += QString(depth * 2, QLatin1Char(' ')) + EscapedForTerminal(tree.ItemText(item)) + QLatin1Char('\n');
    ForEachChild(tree, item, [&](HTREEITEM child) { AppendText(tree, child, depth + 1, out); });
}

// 64-bit counters travel as decimal text (JSON numbers lose digits above 2^53); an unsupported
// counter is null.
QJsonValue CounterValue(std::uint64_t counter)
{
    return counter == ~std::uint64_t{0} ? QJsonValue() : QJsonValue(QString::number(counter));
}

QString HexBytes(std::span<const std::uint8_t> bytes)
{
    QString text;
    for (const std::uint8_t byte : bytes)
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

// The %d text of a 32-bit block length, as the Target page shows it, gives back the word exactly;
// JSON readers get the word, so a length of 2^31 or more is not negative there.
QString UnsignedBlockLengthText(const QString& text)
{
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    return isNumber && value < 0 ? QString::number(static_cast<std::uint32_t>(value)) : text;
}

// All ones marks a number the library could not read: null, not 4294967295.
QJsonValue NumberOrNull(std::uint32_t value)
{
    return CValueFormatter::IsAvailable(value) ? QJsonValue(static_cast<qint64>(value)) : QJsonValue();
}

const char* const kStatisticNames[] = {
    "secondsSinceLastReset", "exCountOrig", "exCountResp", "txSequences", "rxSequences", "txFrames",
    "rxFrames", "txWords", "rxWords", "txKbCount", "rxKbCount", "lipCount", "nosCount", "errorFrames",
    "dumpedFrames", "linkFailures", "lossOfSync", "lossOfSignal", "primSeqProtErrs", "invalidTxWords",
    "invalidCrcs",
};
static_assert(std::size(kStatisticNames) == CAdapterElement::kStatCount);

QJsonObject AdapterFields(const CAdapterElement& a, const CValueFormatter& f)
{
    QJsonObject statistics;
    for (std::size_t i = 0; i < CAdapterElement::kStatCount; ++i)
        statistics.insert(QLatin1String(kStatisticNames[i]), CounterValue(a.m_anStats[i]));
    return {
        {QStringLiteral("attention"), a.m_nAttention},
        {QStringLiteral("groupedByHost"), a.m_bGroupByHost},
        {QStringLiteral("hbaAttributesValid"), a.m_bHbaValid},
        {QStringLiteral("hostName"), a.m_strHostName},
        {QStringLiteral("serialNumber"), a.m_strSerialNumber},
        {QStringLiteral("model"), a.m_strModel},
        {QStringLiteral("description"), a.m_strDescription},
        {QStringLiteral("nodeWwn"), f.FormatWwn(a.m_wwnNode)},
        {QStringLiteral("nodeSymbolicName"), a.m_strNodeSymbolicName},
        {QStringLiteral("hardwareVersion"), a.m_strHardwareVersion},
        {QStringLiteral("optionRomVersion"), a.m_strOptionRomVersion},
        {QStringLiteral("firmwareVersion"), a.m_strFirmwareVersion},
        {QStringLiteral("ports"), NumberOrNull(a.m_nPorts)},
        {QStringLiteral("driverName"), a.m_strDriverName},
        {QStringLiteral("driverVersion"), a.m_strDriverVersion},
        {QStringLiteral("deviceId"), NumberOrNull(a.m_nDeviceId)},
        {QStringLiteral("operationalFirmwareName"), a.m_strOperationalFwName},
        {QStringLiteral("sli1FirmwareName"), a.m_strSli1FwName},
        {QStringLiteral("sli2FirmwareName"), a.m_strSli2FwName},
        {QStringLiteral("ieeeAddress"), IeeeAddressText(a.m_abIeeeAddress, f)},
        {QStringLiteral("bootBiosEnabled"), a.m_bBootBiosReported ? QJsonValue(a.m_bBootBiosEnabled != 0) : QJsonValue()},
        {QStringLiteral("portAttributesValid"), a.m_bPortValid},
        {QStringLiteral("portWwn"), f.FormatWwn(a.m_wwnPort)},
        {QStringLiteral("portSymbolicName"), a.m_strPortSymbolicName},
        {QStringLiteral("portFcId"), CValueFormatter::IsAvailable(a.m_nPortFcId) ? QJsonValue(f.FormatFcId(a.m_nPortFcId)) : QJsonValue()},
        {QStringLiteral("portType"), f.FormatPortType(a.m_nPortType)},
        {QStringLiteral("portState"), f.FormatPortState(a.m_nPortState)},
        {QStringLiteral("supportedClassesOfService"), f.FormatCos(a.m_nSupportedCos)},
        {QStringLiteral("supportedFc4Types"), HexBytes(a.m_abFc4Types)},
        {QStringLiteral("supportedSpeed"), f.FormatPortSpeed(a.m_nSupportedSpeed)},
        {QStringLiteral("speed"), f.FormatPortSpeed(a.m_nSpeed)},
        {QStringLiteral("maxFrameSize"), NumberOrNull(a.m_nMaxFrameSize)},
        {QStringLiteral("osDeviceName"), a.m_strOsDeviceName},
        {QStringLiteral("discoveredPorts"), NumberOrNull(a.m_nDiscoveredPorts)},
        {QStringLiteral("fabricWwn"), f.FormatWwn(a.m_wwnFabric)},
        {QStringLiteral("statisticsValid"), a.m_bStatsValid},
        {QStringLiteral("statistics"), statistics},
    };
}

QJsonObject ItemAsJson(const CElementTree& tree, HTREEITEM item, const CValueFormatter& formatter)
{
    QJsonObject object;
    if (const CElement* element = tree.ItemElement(item))
        object = ElementAsJson(*element, formatter);
    object.insert(QStringLiteral("text"), tree.ItemText(item));
    QJsonArray children;
    ForEachChild(tree, item, [&](HTREEITEM child) { children.append(ItemAsJson(tree, child, formatter)); });
    object.insert(QStringLiteral("children"), children);
    return object;
}

QString PageKey(const QString& label)
{
    QString key = label.trimmed();
    if (key.endsWith(QLatin1Char(':')))
        key.chop(1);
    return key;
}

struct Page
{
    const char* caption;
    PageFields fields;
    int multiLineControlId = 0;
};

// Controls (C0, DEL, C1), format characters such as the bidi overrides and zero-width marks, and
// the line and paragraph separators can move the cursor, reorder or hide what follows, or start a
// line of their own.
bool MovesOrHidesText(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString EscapeSequence(char32_t codePoint)
{
    switch (codePoint) {
    case U'\t': return QStringLiteral("\\t");
    case U'\n': return QStringLiteral("\\n");
    case U'\r': return QStringLiteral("\\r");
    default: break;
    }
    if (codePoint < 0x80)
        return QStringLiteral("\\x%1").arg(static_cast<uint>(codePoint), 2, 16, QLatin1Char('0'));
    if (codePoint <= 0xFFFF)
        return QStringLiteral("\\u%1").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(static_cast<uint>(codePoint), 8, 16, QLatin1Char('0'));
}

// A backslash before one of these would read as the start of an escape sequence.
bool StartsLikeEscape(char32_t next)
{
    switch (next) {
    case U'\\': case U't': case U'n': case U'r': case U'x': case U'u': case U'U':
        return true;
    default:
        return MovesOrHidesText(next);
    }
}

// Box 1022 of the Port Attributes page, the FC-4 map, is the one field drawn over several lines;
// anywhere else a line break came from the library and is shown escaped.
constexpr int kFc4MapControlId = 1022;

QString FieldValueText(const PageField& field, int multiLineControlId)
{
    if (field.controlId != multiLineControlId)
        return EscapedForTerminal(field.text);
    QStringList lines = field.text.split(QStringLiteral("\r\n"));
    for (QString& line : lines)
        line = EscapedForTerminal(line);
    return lines.join(QLatin1Char('\n') + QString(30, QLatin1Char(' ')));
}

std::vector<Page> AdapterPages(const CAdapterElement& a, const CValueFormatter& f)
{
    return {
        {"General", GeneralPageFields(a, f)},
        {"Details", DetailsPageFields(a, f)},
        {"Port Attributes", PortAttributesPageFields(a, f), kFc4MapControlId},
        {"Port Statistics", PortStatisticsPageFields(a)},
        {"Firmware", FirmwarePageFields(a)},
    };
}

}  // namespace

QString TreeAsText(const CElementTree& tree)
{
    QString out;
    if (const HTREEITEM root = tree.RootItem())
        AppendText(tree, root, 0, out);
    return out;
}

QJsonObject TreeAsJson(const CElementTree& tree, const CValueFormatter& formatter)
{
    const HTREEITEM root = tree.RootItem();
    return root ? ItemAsJson(tree, root, formatter) : QJsonObject();
}

QJsonObject ElementAsJson(const CElement& element, const CValueFormatter& formatter)
{
    QJsonObject object;
    switch (element.m_nKind) {
    case kindRoot: {
        const auto& root = static_cast<const CRootElement&>(element);
        object = {{QStringLiteral("fabrics"), root.m_nFabrics},
                  {QStringLiteral("hosts"), root.m_nHosts},
                  {QStringLiteral("adapters"), root.m_nAdapters},
                  {QStringLiteral("targets"), root.m_nTargets}};
        break;
    }
    case kindFabric:
        object = {{QStringLiteral("name"), static_cast<const CFabricElement&>(element).m_strName}};
        break;
    case kindHost: {
        const auto& host = static_cast<const CHostElement&>(element);
        object = {{QStringLiteral("name"), host.m_strName},
                  {QStringLiteral("description"), host.m_strDescription},
                  {QStringLiteral("firmwareLocation"), host.m_strFirmwareLocation},
                  {QStringLiteral("driverLocation"), host.m_strDriverLocation}};
        break;
    }
    case kindAdapter:
        object = AdapterFields(static_cast<const CAdapterElement&>(element), formatter);
        break;
    case kindTarget: {
        const auto& t = static_cast<const CTargetElement&>(element);
        object = {{QStringLiteral("vendorId"), t.m_strVendorId},       {QStringLiteral("productId"), t.m_strProductId},
                  {QStringLiteral("revision"), t.m_strRevision},       {QStringLiteral("fcId"), t.m_strFcId},
                  {QStringLiteral("fcpLun"), t.m_strFcpLun},           {QStringLiteral("nodeWwn"), t.m_strNodeWwn},
                  {QStringLiteral("osDeviceName"), t.m_strOsDeviceName}, {QStringLiteral("portWwn"), t.m_strPortWwn},
                  {QStringLiteral("scsiBus"), t.m_strScsiBus},         {QStringLiteral("scsiOsLun"), t.m_strScsiOsLun},
                  {QStringLiteral("scsiTarget"), t.m_strScsiTarget},   {QStringLiteral("capacity"), t.m_strCapacity},
                  {QStringLiteral("blockLength"), UnsignedBlockLengthText(t.m_strBlockLength)}};
        break;
    }
    case kindLun: {
        const auto& lun = static_cast<const CLunElement&>(element);
        object = {{QStringLiteral("lun"), lun.m_strLun}, {QStringLiteral("hierarchicalLun"), lun.m_strHierLun}};
        break;
    }
    default:
        break;
    }
    object.insert(QStringLiteral("kind"), QLatin1String(KindName(element.m_nKind)));
    return object;
}

QString AdapterAsText(const CAdapterElement& adapter, const CValueFormatter& formatter)
{
    QString out;
    for (const Page& page : AdapterPages(adapter, formatter)) {
        out += QLatin1String(page.caption) + QLatin1Char('\n');
        for (const PageField& field : page.fields) {
            if (field.hidden)
                continue;
            out += QStringLiteral("  %1 %2\n").arg(field.label.trimmed(), -27).arg(FieldValueText(field, page.multiLineControlId));
        }
    }
    return out;
}

QJsonObject AdapterPagesAsJson(const CAdapterElement& adapter, const CValueFormatter& formatter)
{
    QJsonObject pages;
    for (const Page& page : AdapterPages(adapter, formatter)) {
        QJsonObject fields;
        for (const PageField& field : page.fields) {
            if (!field.hidden)
                fields.insert(PageKey(field.label), field.text);
        }
        pages.insert(QLatin1String(page.caption), fields);
    }
    return pages;
}

QString EscapedForTerminal(const QString& text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch == QLatin1Char('\\') || ch.isSurrogate() || MovesOrHidesText(ch.unicode());
    });
    if (plain)
        return text;
    const QList<uint> codePoints = text.toUcs4();
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t codePoint = codePoints[i];
        if (MovesOrHidesText(codePoint))
            out += EscapeSequence(codePoint);
        else if (codePoint == U'\\' && i + 1 < codePoints.size() && StartsLikeEscape(codePoints[i + 1]))
            out += QStringLiteral("\\\\");
        else
            out += QChar::fromUcs4(codePoint);
    }
    return out;
}

HTREEITEM FindAdapterItem(const CElementTree& tree, const WWN& portWwn)
{
    // The item's text ends with the WWN discovery found the adapter by; the element's own port WWN
    // is there only once its port attributes could be read.
    const QString itemTextEnd = QStringLiteral(" - ") + CValueFormatter().FormatWwn(portWwn);
    const HTREEITEM root = tree.RootItem();
    for (HTREEITEM group = root ? tree.FirstChildItem(root) : nullptr; group; group = tree.NextSiblingItem(group)) {
        for (HTREEITEM item = tree.FirstChildItem(group); item; item = tree.NextSiblingItem(item)) {
            const CElement* element = tree.ItemElement(item);
            if (!element || element->m_nKind != kindAdapter)
                continue;
            const auto* adapter = static_cast<const CAdapterElement*>(element);
            if (tree.ItemText(item).endsWith(itemTextEnd)
                || (adapter->m_bPortValid && std::memcmp(adapter->m_wwnPort.wwn, portWwn.wwn, 8) == 0))
                return item;
        }
    }
    return nullptr;
}
