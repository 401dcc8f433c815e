#include "discovery/targetdiscovery.h"

#include "discovery/discoverycontext.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A 64-bit block count times the block length may not fit 64 bits.
__extension__ using Uint128 = unsigned __int128;

// Caps on what a library answer may make us allocate; real adapters stay far below them.
constexpr std::uint32_t kMaxMappingEntries = 16384;
constexpr std::uint32_t kMaxReportLunsSize = 8 + 8 * 65536;

std::uint32_t ReadU32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | bytes[offset + i];
    return value;
}

std::uint64_t ReadU64At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return ReadU32At(bytes, offset) | (std::uint64_t{ReadU32At(bytes, offset + 4)} << 32);
}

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
    const std::uint32_t count = ReadU32At(buffer, 0);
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

KavoFcpScsiEntry EntryAt(const std::vector<std::uint8_t>& buffer, std::size_t index)
{
    KavoFcpScsiEntry entry;
    std::memcpy(&entry, buffer.data() + KAVO_FCP_MAPPING_SIZE(index), sizeof entry);
    return entry;
}

std::array<std::uint8_t, 8> LunBytes(std::uint64_t fcpLun)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(fcpLun >> (8 * i));
    return bytes;
}

TargetTexts MappingTexts(const CValueFormatter& formatter, const KavoFcpScsiEntry& entry)
{
    TargetTexts texts;
    texts.fcId = QString::asprintf("%02X", entry.FcId);
    texts.fcpLun = formatter.FormatLun(LunBytes(entry.FcpLun));
    texts.nodeWwn = formatter.FormatWwn(entry.NodeWWN);
    texts.osDeviceName = QString::fromUtf8(entry.OSDeviceName,
                                           static_cast<qsizetype>(strnlen(entry.OSDeviceName, sizeof entry.OSDeviceName)));
    texts.portWwn = formatter.FormatWwn(entry.PortWWN);
    texts.scsiBus = QString::number(static_cast<std::int32_t>(entry.ScsiBusNumber));
    texts.scsiOsLun = QString::number(static_cast<std::int32_t>(entry.ScsiOSLun));
    texts.scsiTarget = QString::number(static_cast<std::int32_t>(entry.ScsiTargetNumber));
    return texts;
}

void InquiryTexts(WWN adapterWwn, const KavoFcpScsiEntry& entry, TargetTexts& texts)
{
    std::vector<std::uint8_t> response(kScsiResponseSize, 0);
    std::uint8_t sense[kSenseSize] = {};
    const KAVO_STATUS status = Kavo_ScsiInquiry(adapterWwn, adapterWwn, entry.PortWWN, entry.FcpLun, response.data(),
                                                kScsiResponseSize, sense, kSenseSize);
    if (status != KAVO_OK) {
        texts.vendorId = texts.productId = texts.revision = StringTable::Load(ids::IDS_UNAVAILABLE);
        return;
    }
    const auto field = [&response](std::size_t offset, qsizetype length) {
        return QString::fromLatin1(reinterpret_cast<const char*>(response.data() + offset), length);
    };
    texts.vendorId = field(KAVO_INQUIRY_VENDOR_OFFSET, 8);
    texts.productId = field(KAVO_INQUIRY_PRODUCT_OFFSET, 16);
    texts.revision = field(KAVO_INQUIRY_REVISION_OFFSET, 4);
}

void CapacityTexts(WWN adapterWwn, const KavoFcpScsiEntry& entry, TargetTexts& texts)
{
    std::vector<std::uint8_t> response(kScsiResponseSize, 0);
    std::uint8_t sense[kSenseSize] = {};
    const KAVO_STATUS status = Kavo_ScsiReadCapacity(adapterWwn, adapterWwn, entry.PortWWN, entry.FcpLun,
                                                     response.data(), kScsiResponseSize, sense, kSenseSize);
    if (status != KAVO_OK) {
        texts.capacity = texts.blockLength = StringTable::Load(ids::IDS_UNAVAILABLE);
        return;
    }
    std::uint64_t blocks = ReadU32At(response, KAVO_READCAP_BLOCKS_OFFSET);
    // All ones: the count does not fit 32 bits; the full count follows at byte 8.
    if (blocks == 0xFFFFFFFFu)
        blocks = ReadU64At(response, KAVO_READCAP_BLOCKS64_OFFSET);
    const std::uint32_t blockLength = ReadU32At(response, KAVO_READCAP_BLOCK_LENGTH_OFFSET);
    texts.blockLength = QString::number(static_cast<std::int32_t>(blockLength));
    texts.capacity = FormatCapacity(blocks, blockLength);
}

std::vector<LunTexts> ReportLuns(const CValueFormatter& formatter, WWN adapterWwn, const WWN& targetPortWwn)
{
    std::vector<std::uint8_t> response(kReportLunsFirstSize, 0);
    std::uint8_t sense[kSenseSize] = {};
    std::uint32_t size = kReportLunsFirstSize;
    KAVO_STATUS status = Kavo_ScsiReportLUNs(adapterWwn, adapterWwn, targetPortWwn, response.data(), size, sense,
                                             kSenseSize);
    if (status != KAVO_OK)
        return {};
    const std::uint64_t wanted = std::uint64_t{ReadU32At(response, 0)} + KAVO_REPORTLUNS_HEADER_SIZE;
    if (wanted > kReportLunsFirstSize) {
        size = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, kMaxReportLunsSize));
        response.assign(size, 0);
        status = Kavo_ScsiReportLUNs(adapterWwn, adapterWwn, targetPortWwn, response.data(), size, sense,
                                     kSenseSize);
        if (status != KAVO_OK)
            return {};
    }
    const std::uint64_t length = ReadU32At(response, 0);
    const std::uint64_t count = size >= length + KAVO_REPORTLUNS_HEADER_SIZE ? length / KAVO_REPORTLUNS_ENTRY_SIZE : 0;
    std::vector<LunTexts> luns;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t offset = KAVO_REPORTLUNS_HEADER_SIZE + i * KAVO_REPORTLUNS_ENTRY_SIZE;
        std::array<std::uint8_t, 8> bytes{};
        std::copy_n(response.begin() + static_cast<std::ptrdiff_t>(offset), 8, bytes.begin());
        const auto number = static_cast<std::int16_t>(bytes[KAVO_REPORTLUNS_NUMBER_OFFSET]
                                                      | (bytes[KAVO_REPORTLUNS_NUMBER_OFFSET + 1] << 8));
        luns.push_back({FormatLunItemText(number), QString::number(number), formatter.FormatLun(bytes)});
    }
    return luns;
}

void FillTarget(CTargetElement& target, const TargetTexts& texts)
{
    target.m_strVendorId = texts.vendorId;
    target.m_strProductId = texts.productId;
    target.m_strRevision = texts.revision;
    target.m_strFcId = texts.fcId;
    target.m_strFcpLun = texts.fcpLun;
    target.m_strNodeWwn = texts.nodeWwn;
    target.m_strOsDeviceName = texts.osDeviceName;
    target.m_strPortWwn = texts.portWwn;
    target.m_strScsiBus = texts.scsiBus;
    target.m_strScsiOsLun = texts.scsiOsLun;
    target.m_strScsiTarget = texts.scsiTarget;
    target.m_strCapacity = texts.capacity;
    target.m_strBlockLength = texts.blockLength;
}

// Reads one mapping entry's target unless this adapter already reached its port in the pass.
bool ReadTarget(CDiscoveryContext& context, const KavoFcpScsiEntry& entry, TargetRead& target)
{
    const WWN adapterWwn = context.m_adapterWwn;
    if (context.m_targetPathList.HasPath(entry.PortWWN, adapterWwn))
        return false;  // another LUN of a target this adapter already has
    target.isNew = !context.m_targetPathList.HasTarget(entry.PortWWN);
    context.m_targetPathList.Add({entry.PortWWN, adapterWwn});

    const CValueFormatter& formatter = context.m_formatter;
    target.itemText = formatter.FormatWwn(entry.PortWWN);
    target.texts = MappingTexts(formatter, entry);
    InquiryTexts(adapterWwn, entry, target.texts);
    CapacityTexts(adapterWwn, entry, target.texts);
    target.luns = ReportLuns(formatter, adapterWwn, entry.PortWWN);
    return true;
}

void InsertLuns(CElementTree& tree, HTREEITEM targetItem, const std::vector<LunTexts>& luns, int expandDepth)
{
    for (const LunTexts& lun : luns) {
        const HTREEITEM lunItem = tree.InsertLun(targetItem, lun.itemText, expandDepth);
        if (auto* lunElement = static_cast<CLunElement*>(tree.ItemElement(lunItem))) {
            lunElement->m_strHierLun = lun.hierLun;
            lunElement->m_strLun = lun.lun;
        }
    }
}

}  // namespace

QString FormatCapacity(std::uint64_t blocks, std::uint32_t blockLength)
{
    const Uint128 bytes = static_cast<Uint128>(blocks) * blockLength;
    const auto megabytes = static_cast<std::uint64_t>((bytes + 524288u) >> 20);
    if (megabytes < 1000)
        return QStringLiteral("%1 Mbytes").arg(megabytes);
    return QStringLiteral("%1,%2 Mbytes").arg(megabytes / 1000).arg(megabytes % 1000, 3, 10, QLatin1Char('0'));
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
    const std::size_t room = (buffer.size() - KAVO_FCP_MAPPING_SIZE(0)) / sizeof(KavoFcpScsiEntry);
    const std::size_t count = std::min<std::size_t>(ReadU32At(buffer, 0), room);
    std::vector<TargetRead> targets;
    for (std::size_t i = 0; i < count && !context.IsClosing(); ++i) {
        TargetRead target;
        if (ReadTarget(context, EntryAt(buffer, i), target))
            targets.push_back(std::move(target));
    }
    return targets;
}

void InsertTargets(CElementTree& tree, HTREEITEM adapterItem, const std::vector<TargetRead>& targets,
                   int expandDepth)
{
    if (!adapterItem)
        return;
    for (const TargetRead& target : targets) {
        const HTREEITEM targetItem = tree.InsertTarget(adapterItem, target.itemText, target.isNew, expandDepth);
        auto* element = static_cast<CTargetElement*>(tree.ItemElement(targetItem));
        if (!element)
            continue;
        FillTarget(*element, target.texts);
        InsertLuns(tree, targetItem, target.luns, expandDepth);
    }
}
