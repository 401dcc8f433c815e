// Target and LUN discovery for one adapter: the adapter's FCP target mapping, then INQUIRY,
// READ CAPACITY and REPORT LUNS for each target port it reaches. The reads run on the tree
// builder's thread and their results are inserted into the tree on the GUI thread in one go.
#pragma once

#include "discovery/passlists.h"
#include "discovery/scsiresponses.h"
#include "discovery/textmemo.h"
#include "model/element.h"
#include "model/elementtree.h"
#include "model/valueformatter.h"

#include <QString>

#include <cstdint>
#include <vector>

class CDiscoveryContext;

inline constexpr std::uint32_t kScsiResponseSize = 255;
inline constexpr std::uint32_t kSenseSize = 64;
inline constexpr std::uint32_t kReportLunsFirstSize = 16;

// A target element's fields as read: the texts its page shows and the values behind them.
struct TargetFields
{
    QString fcId, fcpLun, nodeWwn, osDeviceName, portWwn, scsiBus, scsiOsLun, scsiTarget;
    QString vendorId, productId, revision, capacity, blockLength;
    WWN portWwnValue{}, nodeWwnValue{};
    std::uint64_t fcpLunValue = 0;
    std::uint32_t fcIdValue = 0, scsiBusValue = 0, scsiTargetValue = 0, scsiOsLunValue = 0;
    bool fcpLunKnown = false, scsiTargetKnown = false, scsiOsLunKnown = false;
    bool inquiryRead = false;
    bool capacityRead = false;
    std::uint32_t pathState = 0;  // the remote port's state through this adapter; 0: not read
    std::uint64_t capacityBlocks = 0;
    std::uint32_t capacityBlockLength = 0;
};

// A LUN element's fields as read, and its item's text.
struct LunFields
{
    QString itemText, lun, hierLun;
    std::uint64_t fcpLun = 0;  // as the library's SCSI commands take it
    std::int16_t number = 0;
};

// One target port the adapter reaches for the first time in this pass, as read.
struct TargetRead
{
    QString itemText;
    TargetFields fields;
    std::vector<LunFields> luns;
};

// Reads the mapping of the adapter in the context's m_adapterWwn and every target port it
// reaches that this adapter has not reached yet in the pass, noting each such path. Stops
// early once the window is going.
std::vector<TargetRead> ReadTargets(CDiscoveryContext& context);
// GUI thread: inserts and fills the target and LUN items read for one adapter item. An item
// the tree refuses is skipped. A target counts as new when no adapter inserted before reached its
// port; `reached` notes the ports of this adapter's targets, refused ones included. Nothing for
// no adapter item.
void InsertTargets(CElementTree& tree, HTREEITEM adapterItem, const std::vector<TargetRead>& targets,
                   int expandDepth, CTargetSet& reached);

// The fields a mapping entry gives: FC ID, FCP LUN, WWNs, OS device name and SCSI numbers. An
// entry without a logical unit leaves the FCP LUN and OS LUN unknown, one without a SCSI target
// number that number.
TargetFields MappingFields(const CValueFormatter& formatter, const KavoFcpScsiEntry& entry);
TargetFields MappingFields(CTextMemo& texts, const KavoFcpScsiEntry& entry);
// The fields of the LUN one REPORT LUNS entry names.
LunFields ReportedLunFields(const CValueFormatter& formatter, const Bytes8& entry);
LunFields ReportedLunFields(CTextMemo& texts, const Bytes8& entry);
// A target element's texts and values from what was read.
void FillTarget(CTargetElement& target, const TargetFields& fields);
// A LUN element's texts and values from what was read.
void FillLun(CLunElement& lun, const LunFields& fields);

// "n Mbytes" or "n,nnn Mbytes": block count x block length in mebibytes, rounded to nearest.
QString FormatCapacity(std::uint64_t blocks, std::uint32_t blockLength);
// "LUN %3d"
QString FormatLunItemText(int lun);
