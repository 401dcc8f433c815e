#include "exporter/luncapacities.h"

#include "discovery/scsiresponses.h"
#include "discovery/targetdiscovery.h"
#include "exporter/localadapters.h"
#include "kavoapi.h"
#include "model/jsonreport.h"

#include <QSet>

#include <array>
#include <optional>

namespace {

std::optional<std::uint64_t> ReadCapacityBytes(const WWN& adapter, const WWN& target, std::uint64_t fcpLun)
{
    std::array<std::uint8_t, kScsiResponseSize> response{};
    std::array<std::uint8_t, kSenseSize> sense{};
    if (Kavo_ScsiReadCapacity(adapter, adapter, target, fcpLun, response.data(), kScsiResponseSize, sense.data(),
                              kSenseSize)
        != KAVO_OK)
        return std::nullopt;
    const std::optional<Capacity> capacity = ParseReadCapacity(response);
    if (!capacity)
        return std::nullopt;
    // A count and length from a device: the product is kept only when it fits.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(capacity->blocks, std::uint64_t{capacity->blockLength}, &bytes))
        return std::nullopt;
    return bytes;
}

// The LUNs of one target item through one adapter.
void ReadTarget(const CElementTree& tree, HTREEITEM targetItem, const WWN& adapter, const CValueFormatter& formatter,
                QSet<QString>& done, std::vector<LunCapacity>& out)
{
    const WWN targetWwn = static_cast<const CTargetElement*>(tree.ItemElement(targetItem))->m_wwnPort;
    const QString targetText = JsonWwn(targetWwn);
    for (HTREEITEM item = tree.FirstChildItem(targetItem); item; item = tree.NextSiblingItem(item)) {
        const CElement* element = tree.ItemElement(item);
        if (!element || element->m_nKind != kindLun)
            continue;
        const std::uint64_t fcpLun = static_cast<const CLunElement*>(element)->m_nFcpLun;
        const QString lun = FcpLunLabel(fcpLun, formatter);
        const QString key = targetText + QLatin1Char('/') + lun;
        if (done.contains(key))
            continue;
        if (const std::optional<std::uint64_t> bytes = ReadCapacityBytes(adapter, targetWwn, fcpLun)) {
            done.insert(key);
            out.push_back({targetText, lun, *bytes});
        }
    }
}

}  // namespace

QString FcpLunLabel(std::uint64_t fcpLun, const CValueFormatter& formatter)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(fcpLun >> (8 * i));
    return formatter.FormatLun(bytes).remove(QLatin1Char(' '));
}

std::vector<LunCapacity> ReadLunCapacities(const CElementTree& tree, const QString& localHostName,
                                           const CValueFormatter& formatter)
{
    std::vector<LunCapacity> out;
    QSet<QString> done;
    ForEachLocalAdapter(tree, localHostName, [&](HTREEITEM item, const CAdapterElement& adapter) {
        // The WWN the library knows the adapter by, as discovery asked it.
        const WWN adapterWwn = adapter.m_wwnFoundBy;
        ForEachTargetItem(tree, item, [&](HTREEITEM target, const CTargetElement&) {
            ReadTarget(tree, target, adapterWwn, formatter, done, out);
        });
    });
    return out;
}
