#include "discovery/targetdiscovery.h"

#include "discovery/discoverycontext.h"
#include "discovery/scsiresponses.h"
#include "model/element.h"
#include "model/uint128text.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// Caps on what a library answer may make us allocate; real adapters stay far below them.
constexpr std::uint32_t kMaxMappingEntries = 16384;
constexpr std::uint32_t kMaxReportLunsSize = 8 + 8 * 65536;

void WriteU32At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The mapping: one call with room for one entry, a second with room for all when it has more.
std::vector<std::uint8_t> ReadMapping(WWN adapterWwn, bool& ok)
{
    std::vector<std::uint8_t> buffer(KAVO_FCP_MAPPING_SIZE(1), 0);
    WriteU32At(buffer, 0, 1);
    auto* mapping = reinterpret_cast<KavoFcpTargetMapping*>(buffer.data());
    KAVO_STATUS status = Kavo_GetFcpTargetMapping(adapterWwn, adapterWwn, mapping);
    ok = false;
    if (status != KAVO_OK && status != KAVO_ERR_MORE_DATA && status != KAVO_ERR_INSUFFICIENT_BUFFER)
        return {};
    const std::uint32_t count = MappingCount(buffer);
    if (count > 1) {
        const std::uint32_t room = std::min(count, kMaxMappingEntries);
        buffer.assign(KAVO_FCP_MAPPING_SIZE(room), 0);
        WriteU32At(buffer, 0, room);
        mapping = reinterpret_cast<KavoFcpTargetMapping*>(buffer.data());
        status = Kavo_GetFcpTargetMapping(adapterWwn, adapterWwn, mapping);
    }
    ok = status == KAVO_OK;
    return buffer;
}

std::array<std::uint8_t, 8> LunBytes(std::uint64_t fcpLun)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(fcpLun >> (8 * i));
    return bytes;
}

// A target the adapter reaches without any visible logical unit comes as an entry of its own.
bool HasLun(const KavoFcpScsiEntry& entry)
{
    return entry.FcpLun != KAVO_FCP_LUN_NONE;
}

QString ScsiNumberText(CTextMemo& texts, std::uint32_t number)
{
    return texts.Number(static_cast<std::int32_t>(number));
}

// One of the mapping's SCSI numbers, unknown (its text left empty) where the entry has none.
void ScsiNumber(CTextMemo& texts, std::uint32_t number, QString& text, std::uint32_t& value, bool& known)
{
    known = number != KAVO_SCSI_NUMBER_NONE;
    value = known ? number : 0;
    text = known ? ScsiNumberText(texts, number) : QString();
}

void InquiryFields(WWN adapterWwn, const KavoFcpScsiEntry& entry, TargetFields& fields)
{
    std::vector<std::uint8_t> response(kScsiResponseSize, 0);
    std::uint8_t sense[kSenseSize] = {};
    const KAVO_STATUS status = Kavo_ScsiInquiry(adapterWwn, adapterWwn, entry.PortWWN, entry.FcpLun, response.data(),
                                                kScsiResponseSize, sense, kSenseSize);
    if (status != KAVO_OK) {
        fields.vendorId = fields.productId = fields.revision = StringTable::Load(ids::IDS_UNAVAILABLE);
        return;
    }
    InquiryIds inquiry = ParseInquiry(response);
    fields.inquiryRead = true;
    fields.vendorId = std::move(inquiry.vendorId);
    fields.productId = std::move(inquiry.productId);
    fields.revision = std::move(inquiry.revision);
}

void CapacityFields(CTextMemo& texts, WWN adapterWwn, const KavoFcpScsiEntry& entry, TargetFields& fields)
{
    std::vector<std::uint8_t> response(kScsiResponseSize, 0);
    std::uint8_t sense[kSenseSize] = {};
    const KAVO_STATUS status = Kavo_ScsiReadCapacity(adapterWwn, adapterWwn, entry.PortWWN, entry.FcpLun,
                                                     response.data(), kScsiResponseSize, sense, kSenseSize);
    const std::optional<Capacity> capacity = status == KAVO_OK ? ParseReadCapacity(response) : std::nullopt;
    if (!capacity) {
        fields.capacity = fields.blockLength = StringTable::Load(ids::IDS_UNAVAILABLE);
        return;
    }
    fields.blockLength = texts.Number(static_cast<std::int32_t>(capacity->blockLength));
    fields.capacityRead = true;
    fields.capacityBlocks = capacity->blocks;
    fields.capacityBlockLength = capacity->blockLength;
    fields.capacity = texts.Capacity(capacity->blocks, capacity->blockLength);
}

std::vector<LunFields> ReportLuns(CTextMemo& texts, WWN adapterWwn, const WWN& targetPortWwn)
{
    std::vector<std::uint8_t> response(kReportLunsFirstSize, 0);
    std::uint8_t sense[kSenseSize] = {};
    std::uint32_t size = kReportLunsFirstSize;
    KAVO_STATUS status = Kavo_ScsiReportLUNs(adapterWwn, adapterWwn, targetPortWwn, response.data(), size, sense,
                                             kSenseSize);
    if (status != KAVO_OK)
        return {};
    const std::uint64_t wanted = std::uint64_t{ReportLunsListLength(response).value_or(0)} + KAVO_REPORTLUNS_HEADER_SIZE;
    if (wanted > kReportLunsFirstSize) {
        size = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, kMaxReportLunsSize));
        response.assign(size, 0);
        status = Kavo_ScsiReportLUNs(adapterWwn, adapterWwn, targetPortWwn, response.data(), size, sense,
                                     kSenseSize);
        if (status != KAVO_OK)
            return {};
    }
    std::vector<LunFields> luns;
    for (const Bytes8& entry : ReportLunsEntries(response))
        luns.push_back(ReportedLunFields(texts, entry));
    return luns;
}

// The targets of a large SAN repeat most of their texts; those not made through the memo (the
// inquiry's and the device's) keep the copy of an equal one, so the tree holds each once.
void ShareTexts(CTextMemo& texts, TargetFields& fields)
{
    for (QString* text : {&fields.osDeviceName, &fields.vendorId, &fields.productId, &fields.revision})
        *text = texts.Shared(*text);
}

// The path's state, 0 when the library cannot tell it.
std::uint32_t PathState(const WWN& adapterWwn, const WWN& targetPortWwn)
{
    std::uint32_t state = 0;
    return Kavo_GetTargetPathState(adapterWwn, adapterWwn, targetPortWwn, &state) == KAVO_OK ? state : 0;
}

// Reads one mapping entry's target unless this adapter already reached its port in the pass.
bool ReadTarget(CDiscoveryContext& context, const KavoFcpScsiEntry& entry, TargetRead& target)
{
    const WWN adapterWwn = context.m_adapterWwn;
    if (context.m_targetPathList.HasPath(entry.PortWWN, adapterWwn))
        return false;  // another LUN of a target this adapter already has
    context.m_targetPathList.Add({entry.PortWWN, adapterWwn});

    CTextMemo& texts = context.m_texts;
    target.fields = MappingFields(texts, entry);
    target.itemText = target.fields.portWwn;
    if (HasLun(entry)) {
        InquiryFields(adapterWwn, entry, target.fields);
        CapacityFields(texts, adapterWwn, entry, target.fields);
    } else {
        // INQUIRY and READ CAPACITY address a logical unit, and there is none to address.
        const QString unavailable = StringTable::Load(ids::IDS_UNAVAILABLE);
        target.fields.vendorId = target.fields.productId = target.fields.revision = unavailable;
        target.fields.capacity = target.fields.blockLength = unavailable;
    }
    target.luns = ReportLuns(texts, adapterWwn, entry.PortWWN);
    target.fields.pathState = PathState(adapterWwn, entry.PortWWN);
    ShareTexts(texts, target.fields);
    return true;
}

void InsertLuns(CElementTree& tree, HTREEITEM targetItem, const std::vector<LunFields>& luns, int expandDepth)
{
    for (const LunFields& lun : luns) {
        const HTREEITEM lunItem = tree.InsertLun(targetItem, lun.itemText, expandDepth);
        if (auto* lunElement = static_cast<CLunElement*>(tree.ItemElement(lunItem)))
            FillLun(*lunElement, lun);
    }
}

}  // namespace

TargetFields MappingFields(const CValueFormatter& formatter, const KavoFcpScsiEntry& entry)
{
    CTextMemo texts(formatter);
    return MappingFields(texts, entry);
}

TargetFields MappingFields(CTextMemo& texts, const KavoFcpScsiEntry& entry)
{
    TargetFields fields;
    fields.fcIdValue = entry.FcId;
    fields.fcId = texts.FcId(entry.FcId);
    fields.fcpLunKnown = HasLun(entry);
    fields.fcpLunValue = fields.fcpLunKnown ? entry.FcpLun : 0;
    fields.fcpLun = fields.fcpLunKnown ? texts.Lun(LunBytes(entry.FcpLun)) : QString();
    fields.nodeWwnValue = entry.NodeWWN;
    fields.nodeWwn = texts.Wwn(entry.NodeWWN);
    fields.osDeviceName = QString::fromUtf8(entry.OSDeviceName,
                                            static_cast<qsizetype>(strnlen(entry.OSDeviceName, sizeof entry.OSDeviceName)));
    fields.portWwnValue = entry.PortWWN;
    fields.portWwn = texts.Wwn(entry.PortWWN);
    fields.scsiBusValue = entry.ScsiBusNumber;
    fields.scsiBus = ScsiNumberText(texts, entry.ScsiBusNumber);
    ScsiNumber(texts, entry.ScsiOSLun, fields.scsiOsLun, fields.scsiOsLunValue, fields.scsiOsLunKnown);
    ScsiNumber(texts, entry.ScsiTargetNumber, fields.scsiTarget, fields.scsiTargetValue, fields.scsiTargetKnown);
    return fields;
}

LunFields ReportedLunFields(const CValueFormatter& formatter, const Bytes8& entry)
{
    CTextMemo texts(formatter);
    return ReportedLunFields(texts, entry);
}

LunFields ReportedLunFields(CTextMemo& texts, const Bytes8& entry)
{
    const std::int16_t number = ReportedLunNumber(entry);
    return {texts.LunItem(number), texts.Number(number), texts.Lun(entry), ReportedFcpLun(entry), number};
}

void FillTarget(CTargetElement& target, const TargetFields& fields)
{
    target.m_strVendorId = fields.vendorId;
    target.m_strProductId = fields.productId;
    target.m_strRevision = fields.revision;
    target.m_strFcId = fields.fcId;
    target.m_strFcpLun = fields.fcpLun;
    target.m_strNodeWwn = fields.nodeWwn;
    target.m_strOsDeviceName = fields.osDeviceName;
    target.m_strPortWwn = fields.portWwn;
    target.m_strScsiBus = fields.scsiBus;
    target.m_strScsiOsLun = fields.scsiOsLun;
    target.m_strScsiTarget = fields.scsiTarget;
    target.m_strCapacity = fields.capacity;
    target.m_strBlockLength = fields.blockLength;
    target.m_wwnPort = fields.portWwnValue;
    target.m_wwnNode = fields.nodeWwnValue;
    target.m_nFcpLun = fields.fcpLunValue;
    target.m_nBlocks = fields.capacityBlocks;
    target.m_nBlockLength = fields.capacityBlockLength;
    target.m_nFcId = fields.fcIdValue;
    target.m_nScsiBus = fields.scsiBusValue;
    target.m_nScsiTarget = fields.scsiTargetValue;
    target.m_nScsiOsLun = fields.scsiOsLunValue;
    target.m_bFcpLunKnown = fields.fcpLunKnown;
    target.m_bScsiTargetKnown = fields.scsiTargetKnown;
    target.m_bScsiOsLunKnown = fields.scsiOsLunKnown;
    target.m_bInquiryRead = fields.inquiryRead;
    target.m_bCapacityRead = fields.capacityRead;
    target.m_nPathState = fields.pathState;
}

void FillLun(CLunElement& lun, const LunFields& fields)
{
    lun.m_strHierLun = fields.hierLun;
    lun.m_strLun = fields.lun;
    lun.m_nFcpLun = fields.fcpLun;
    lun.m_nLun = fields.number;
}

QString FormatCapacity(std::uint64_t blocks, std::uint32_t blockLength)
{
    // Below 2^96 bytes, so neither the sum nor the mebibytes overflow; the mebibytes may exceed 64 bits.
    const Uint128 bytes = static_cast<Uint128>(blocks) * blockLength;
    const Uint128 megabytes = (bytes + 524288u) >> 20;
    if (megabytes < 1000)
        return QStringLiteral("%1 Mbytes").arg(static_cast<std::uint32_t>(megabytes));
    return QStringLiteral("%1,%2 Mbytes")
        .arg(QString::fromLatin1(DecimalText(megabytes / 1000)))
        .arg(static_cast<std::uint32_t>(megabytes % 1000), 3, 10, QLatin1Char('0'));
}

QString FormatLunItemText(int lun)
{
    return QString::asprintf("LUN %3d", lun);
}

std::vector<TargetRead> ReadTargets(CDiscoveryContext& context)
{
    bool ok = false;
    const std::vector<std::uint8_t> buffer = ReadMapping(context.m_adapterWwn, ok);
    if (!ok)
        return {};
    std::vector<TargetRead> targets;
    for (const KavoFcpScsiEntry& entry : MappingEntries(buffer)) {
        if (context.IsClosing())
            break;
        TargetRead target;
        if (ReadTarget(context, entry, target))
            targets.push_back(std::move(target));
    }
    return targets;
}

void InsertTargets(CElementTree& tree, HTREEITEM adapterItem, const std::vector<TargetRead>& targets,
                   int expandDepth, CTargetSet& reached)
{
    if (!adapterItem)
        return;
    for (const TargetRead& target : targets) {
        const bool isNew = reached.Add(target.fields.portWwnValue);
        const HTREEITEM targetItem = tree.InsertTarget(adapterItem, target.itemText, isNew, expandDepth);
        auto* element = static_cast<CTargetElement*>(tree.ItemElement(targetItem));
        if (!element)
            continue;
        FillTarget(*element, target.fields);
        InsertLuns(tree, targetItem, target.luns, expandDepth);
    }
}
