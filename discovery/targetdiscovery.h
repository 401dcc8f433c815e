// Target and LUN discovery for one adapter: the adapter's FCP target mapping, then INQUIRY,
// READ CAPACITY and REPORT LUNS for each target port it reaches. The reads run on the tree
// builder's thread and their results are inserted into the tree on the GUI thread in one go.
#pragma once

#include "model/elementtree.h"

#include <QString>

#include <cstdint>
#include <vector>

class CDiscoveryContext;

inline constexpr std::uint32_t kScsiResponseSize = 255;
inline constexpr std::uint32_t kSenseSize = 64;
inline constexpr std::uint32_t kReportLunsFirstSize = 16;

struct TargetTexts
{
    QString fcId, fcpLun, nodeWwn, osDeviceName, portWwn, scsiBus, scsiOsLun, scsiTarget;
    QString vendorId, productId, revision, capacity, blockLength;
    // What the texts cannot give back exactly: whether INQUIRY and READ CAPACITY answered, and the
    // capacity as read.
    bool inquiryRead = false;
    bool capacityRead = false;
    std::uint64_t capacityBlocks = 0;
    std::uint32_t capacityBlockLength = 0;
};

struct LunTexts
{
    QString itemText, lun, hierLun;
    std::uint64_t fcpLun = 0;  // as the library's SCSI commands take it
};

// One target port the adapter reaches for the first time in this pass, as read.
struct TargetRead
{
    QString itemText;
    bool isNew = false;  // no other adapter reached it in this pass
    TargetTexts texts;
    std::vector<LunTexts> luns;
};

// Reads the mapping of the adapter in the context's m_adapterWwn and every target port it
// reaches that this adapter has not reached yet in the pass, noting each such path. Stops
// early once the window is going.
std::vector<TargetRead> ReadTargets(CDiscoveryContext& context);
// GUI thread: inserts and fills the target and LUN items read for one adapter item. An item
// the tree refuses is skipped.
void InsertTargets(CElementTree& tree, HTREEITEM adapterItem, const std::vector<TargetRead>& targets,
                   int expandDepth);

// "n Mbytes" or "n,nnn Mbytes": block count x block length in mebibytes, rounded to nearest.
QString FormatCapacity(std::uint64_t blocks, std::uint32_t blockLength);
// "LUN %3d"
QString FormatLunItemText(int lun);
