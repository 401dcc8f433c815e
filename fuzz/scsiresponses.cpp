// The answers target discovery reads: the same bytes as an FCP target mapping, an INQUIRY, a READ
// CAPACITY and a REPORT LUNS response, each parsed and turned into the texts the tree shows.
#include "discovery/scsiresponses.h"
#include "discovery/targetdiscovery.h"
#include "model/valueformatter.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const CValueFormatter formatter;

    for (const KavoFcpScsiEntry& entry : MappingEntries(bytes)) {
        (void)formatter.FormatWwn(entry.PortWWN);
        (void)QString::fromUtf8(entry.OSDeviceName, static_cast<qsizetype>(strnlen(entry.OSDeviceName, sizeof entry.OSDeviceName)));
    }

    const InquiryIds inquiry = ParseInquiry(bytes);
    if (inquiry.vendorId.size() > 8 || inquiry.productId.size() > 16 || inquiry.revision.size() > 4)
        std::abort();

    if (const auto capacity = ParseReadCapacity(bytes))
        (void)FormatCapacity(capacity->blocks, capacity->blockLength);

    const std::vector<Bytes8> luns = ReportLunsEntries(bytes);
    if (!luns.empty() && KAVO_REPORTLUNS_HEADER_SIZE + luns.size() * KAVO_REPORTLUNS_ENTRY_SIZE > size)
        std::abort();
    for (const Bytes8& lun : luns) {
        (void)FormatLunItemText(ReportedLunNumber(lun));
        (void)formatter.FormatLun(lun);
    }
    return 0;
}
