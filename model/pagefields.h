// The texts the property pages show, by control id, as pure functions of the element: the pages
// bind them to their controls and velmora-cli prints them.
#pragma once

#include "model/element.h"
#include "model/valueformatter.h"

#include <QString>

#include <vector>

struct PageField
{
    int controlId = 0;
    QString label;
    QString text;
    bool hidden = false;
};

using PageFields = std::vector<PageField>;

// The HBA attribute set may be shown: it is valid and no firmware download runs.
bool HbaAttributesShown(const CAdapterElement& adapter);

// Valid while the HBA set is valid and no download runs; otherwise every text is "Unavailable".
PageFields GeneralPageFields(const CAdapterElement& adapter, const CValueFormatter& formatter);
PageFields DetailsPageFields(const CAdapterElement& adapter, const CValueFormatter& formatter);
// Box 1028 is labelled "Fabric Name:" or "Host Name:" by the grouping the adapter was found in.
PageFields PortAttributesPageFields(const CAdapterElement& adapter, const CValueFormatter& formatter);
// Valid while the statistics set is valid and no download runs; unsupported counters are blank.
PageFields PortStatisticsPageFields(const CAdapterElement& adapter);
// The fabric notification counters of the Port Statistics page, after the port statistics, each
// labelled within its group ("Notifications:" of "Congestion"): blank where the port keeps none,
// "Unavailable" while they are not read or a download runs.
PageFields FpinPageFields(const CAdapterElement& adapter);
// What the Port Statistics page binds: the port statistics, then the notification counters.
PageFields PortStatisticsPageAllFields(const CAdapterElement& adapter);
// The four current-firmware texts of the Firmware page.
PageFields FirmwarePageFields(const CAdapterElement& adapter);

// The discovery counts; the count that the grouping does not tell ("Number of Fabrics:" when
// grouped by host, "Number of Hosts:" when grouped by fabric) reads "Unavailable".
PageFields SummaryPageFields(const CRootElement& root, bool groupByHost);
// The element's texts as discovery left them.
PageFields HostPageFields(const CHostElement& host);
PageFields FabricPageFields(const CFabricElement& fabric);
PageFields TargetPageFields(const CTargetElement& target);
PageFields LunPageFields(const CLunElement& lun);

// The first six bytes of the IEEE address, as "00-11-22-33-44-55"; empty when those are all zeros (none read).
QString IeeeAddressText(const std::array<std::uint8_t, 8>& address, const CValueFormatter& formatter);
