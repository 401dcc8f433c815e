// Target and LUN discovery for one adapter: the adapter's FCP target mapping, then INQUIRY,
// READ CAPACITY and REPORT LUNS for each target port it reaches.
#pragma once

#include "model/treeitem.h"

#include <QString>

#include <cstdint>

class CDiscoveryContext;

inline constexpr std::uint32_t kScsiResponseSize = 255;
inline constexpr std::uint32_t kSenseSize = 64;
inline constexpr std::uint32_t kReportLunsFirstSize = 16;

void DiscoverTargets(CDiscoveryContext& context, HTREEITEM adapterItem);

// "n Mbytes" or "n,nnn Mbytes": block count x block length in mebibytes, rounded to nearest.
QString FormatCapacity(std::uint64_t blocks, std::uint32_t blockLength);
// "LUN %3d"
QString FormatLunItemText(int lun);
