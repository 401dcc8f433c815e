// The data behind each item of the element tree: the discovery as a whole, a fabric, a host,
// an adapter port, a SCSI target or a logical unit. Plain data: other code reads and writes the
// fields directly.
#pragma once

#include "kavotypes.h"
#include "model/fpincounters.h"
#include "model/treeitem.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class CAdapterElement;
class CAdapterImageUpdater;
class CFirmwareDownloadThread;
class CGeneralPage;
class CDetailsPage;
class CPortAttributesPage;
class CPortStatisticsPage;
class CFirmwarePage;

enum ElementKind : std::int32_t {
    kindRoot = 1,
    kindFabric = 2,
    kindHost = 3,
    kindAdapter = 4,
    kindTarget = 5,
    kindLun = 6,
};

// The text, or an equal one stored lately on this thread, so that both share one copy. Elements
// of a large SAN repeat most of their texts (models, versions, driver names, LUN numbers); texts
// stored through this take their memory once. Only equal texts are shared (exact comparison).
QString ShareRecentText(QString text);

class CElement
{
public:
    explicit CElement(HTREEITEM hItem) : m_hItem(hItem) {}
    virtual ~CElement();
    CElement(const CElement&) = delete;
    CElement& operator=(const CElement&) = delete;

    // Adapters only: above 0 the port needs attention (greyed image, red text). It changes
    // through CAdapterElement::SetAttention alone, which keeps the item's image in step.
    std::int32_t Attention() const { return m_nAttention; }

    std::int32_t m_nKind = 0;               // set by the tree's insert operation
    CAdapterElement* m_pAdapter = nullptr;  // the adapter element itself for adapters
    HTREEITEM m_hItem;
    // The text of the element's tree item, as its insertion gave it. Set by the tree, through
    // ShareRecentText: equal texts of neighbouring items (LUN numbers, targets seen through the
    // adapters of one host) take their memory once.
    QString m_strItemText;

protected:
    std::int32_t m_nAttention = 0;
};

class CRootElement : public CElement
{
public:
    using CElement::CElement;

    // Insertions since the tree was last reset.
    std::int32_t m_nFabrics = 0;
    std::int32_t m_nHosts = 0;
    std::int32_t m_nAdapters = 0;
    std::int32_t m_nTargets = 0;  // new targets only: one seen through two adapters counts once
};

class CFabricElement : public CElement
{
public:
    using CElement::CElement;

    QString m_strName;  // the fabric WWN's text, as the fabric page shows it
    WWN m_wwnFabric{};  // the fabric's name; all zeros groups the adapters without fabric attachment
};

class CHostElement : public CElement
{
public:
    using CElement::CElement;

    QString m_strName;
    QString m_strDescription;
    QString m_strFirmwareLocation;
    QString m_strDriverLocation;
};

// One adapter port, keyed by its port WWN, with its three attribute sets.
class CAdapterElement : public CElement
{
public:
    static constexpr std::size_t kStatCount = 21;  // counters 0x401 to 0x415
    static constexpr std::size_t kMaxFirmwarePathLength = 255;

    // Sizes of the buffers the three reads give the library, and the HBA list's entry limit.
    static constexpr std::uint32_t kHbaBufferSize = 3000;
    static constexpr std::uint32_t kPortBufferSize = 1000;
    static constexpr std::uint32_t kStatsBufferSize = 300;
    static constexpr std::uint32_t kMaxHbaEntries = 21;
    static constexpr int kHbaRetryPauseMs = 100;

    explicit CAdapterElement(HTREEITEM hItem);
    ~CAdapterElement() override;

    // Re-read one attribute set from the management library into the fields below; each returns
    // the library's status, or 4 for a list with an unacceptable count. While a firmware download
    // runs they return 0 at once and change nothing.
    std::int32_t RefreshHbaAttributes(WWN wwn);
    std::int32_t RefreshPortAttributes(WWN wwn);
    std::int32_t RefreshPortStatistics(WWN wwn);
    // The fabric notification counters, beside the port statistics: read where those are shown.
    // While a firmware download runs it returns 0 at once and changes nothing.
    std::int32_t RefreshFpinStatistics(WWN wwn);

    // The second half of each read: store one attribute set from a tagged list the library wrote.
    // Each returns 0, or 4 (and leaves the set invalid) for a list with an unacceptable count.
    std::int32_t StoreHbaAttributes(std::span<const std::uint8_t> buffer);
    std::int32_t StorePortAttributes(std::span<const std::uint8_t> buffer);
    std::int32_t StorePortStatistics(std::span<const std::uint8_t> buffer);

    // Copies the three attribute sets with their validity flags, the attention flag, the grouping
    // flag and the host name: what a first read fills, done off the GUI thread on a scratch element.
    // The attention is set last, through SetAttention.
    void CopyAttributeSetsFrom(const CAdapterElement& source);

    // The one way the attention flag changes: stores it, then has the image updater (the tree
    // that holds the adapter) update the adapter's image from it and repaint.
    void SetAttention(std::int32_t attention);

    // Told whenever the attention flag is set; set by the tree on insertion.
    CAdapterImageUpdater* m_pImageUpdater = nullptr;

    // HBA attribute set.
    bool m_bHbaValid = false;
    QString m_strHostName;
    QString m_strAttr202;
    QString m_strSerialNumber;
    QString m_strModel;
    QString m_strDescription;
    WWN m_wwnNode{};
    QString m_strNodeSymbolicName;
    QString m_strHardwareVersion;
    QString m_strOptionRomVersion;
    QString m_strFirmwareVersion;
    std::uint32_t m_nAttr20B = 0;
    std::uint32_t m_nPorts = 0;
    QString m_strDriverName;
    std::uint32_t m_nDeviceId = 0;
    QString m_strOperationalFwName;
    QString m_strSli1FwName;
    QString m_strSli2FwName;
    std::array<std::uint8_t, 8> m_abIeeeAddress{};
    std::uint32_t m_bBootBiosEnabled = 0;
    // Some list carried 0x214: only then does the flag above say anything. Many drivers do not
    // tell whether the boot BIOS is enabled, and the program must not claim it either way.
    bool m_bBootBiosReported = false;
    QString m_strDriverVersion;

    // Port attribute set.
    bool m_bPortValid = false;
    WWN m_wwnPort{};
    QString m_strPortSymbolicName;
    std::uint32_t m_nPortFcId = 0;
    std::uint32_t m_nPortType = 0;
    std::uint32_t m_nPortState = 0;
    std::uint32_t m_nSupportedCos = 0;
    std::array<std::uint8_t, 32> m_abOtherFc4Types{};
    std::array<std::uint8_t, 32> m_abFc4Types{};
    // Some list carried the map: an empty map the adapter gave reads apart from one never read.
    bool m_bOtherFc4TypesReported = false;
    bool m_bFc4TypesReported = false;
    bool m_bSupportedCosReported = false;  // likewise: no class of service is no "."
    std::uint32_t m_nSupportedSpeed = 0;
    std::uint32_t m_nSpeed = 0;
    std::uint32_t m_nMaxFrameSize = 0;
    QString m_strOsDeviceName;
    std::uint32_t m_nDiscoveredPorts = 0;
    WWN m_wwnFabric{};
    QString m_strPciAddress;  // shown by velmora-cli only
    std::uint32_t m_nDevLossTmo = 0xFFFFFFFFu;  // seconds; all ones: not told; the exporter's only

    // Port statistics set.
    bool m_bStatsValid = false;
    std::array<std::uint64_t, kStatCount> m_anStats{};
    std::uint64_t m_nFcpPacketAborts = ~std::uint64_t{0};  // all ones: not kept; the exporter's only

    // Fabric notification (FPIN) set: invalid until read, then each counter kept or not.
    CFpinCounters m_fpin;

    // Discovery, firmware download and page links.
    // The port WWN discovery found the adapter by, which its item text shows and its reads are
    // addressed by; set on insertion, so it is there when the port attributes cannot be read.
    WWN m_wwnFoundBy{};
    bool m_bGroupByHost = false;
    // Clock readings are 64-bit so that a download's progress stays right however long the
    // program has been running.
    std::int64_t m_nDownloadStart = 0;
    std::int64_t m_nDownloadEstimate = 0;
    QString m_szFirmwarePath;
    bool m_bFirmwareReady = false;
    bool m_bDownloading = false;
    std::unique_ptr<CFirmwareDownloadThread> m_pDownloadThread;  // the last download job, owned
    // The adapter's pages while they exist, set by the frame that builds them. Not owned: the
    // page container deletes the pages, and each link reads null from then on, whoever deleted it.
    QPointer<CGeneralPage> m_pGeneralPage;
    QPointer<CDetailsPage> m_pDetailsPage;
    QPointer<CPortAttributesPage> m_pPortAttributesPage;
    QPointer<CPortStatisticsPage> m_pPortStatisticsPage;
    QPointer<CFirmwarePage> m_pFirmwarePage;
};

class CTargetElement : public CElement
{
public:
    using CElement::CElement;

    QString m_strVendorId;
    QString m_strProductId;
    QString m_strRevision;
    QString m_strFcId;
    QString m_strFcpLun;
    QString m_strNodeWwn;
    QString m_strOsDeviceName;
    QString m_strPortWwn;
    QString m_strScsiBus;
    QString m_strScsiOsLun;
    QString m_strScsiTarget;
    QString m_strCapacity;
    QString m_strBlockLength;
    // The values behind the texts, as the mapping entry, INQUIRY and READ CAPACITY gave them:
    // what needs a WWN or a number reads these, never the texts. A value whose flag is unset was
    // not told and stays 0; its text is empty (a target reached without a logical unit has no
    // FCP LUN and no OS LUN, one the OS did not number no SCSI target) or "Unavailable".
    WWN m_wwnPort{};
    WWN m_wwnNode{};
    std::uint64_t m_nFcpLun = 0;  // as the library's SCSI commands take it
    std::uint64_t m_nBlocks = 0;
    std::uint32_t m_nBlockLength = 0;
    std::uint32_t m_nFcId = 0;
    std::uint32_t m_nScsiBus = 0;
    std::uint32_t m_nScsiTarget = 0;
    std::uint32_t m_nScsiOsLun = 0;
    std::uint32_t m_nPathState = 0;  // KAVO_PATH_STATE_*, as discovery read it; 0: not read
    // The flags last: no padding between.
    bool m_bFcpLunKnown = false;
    bool m_bScsiTargetKnown = false;
    bool m_bScsiOsLunKnown = false;
    bool m_bInquiryRead = false;   // vendor, product and revision
    bool m_bCapacityRead = false;  // blocks and block length
};

class CLunElement : public CElement
{
public:
    using CElement::CElement;

    QString m_strLun;
    QString m_strHierLun;
    // The values behind the texts, as REPORT LUNS gave them.
    std::uint64_t m_nFcpLun = 0;  // the 8-byte LUN as the library's SCSI commands take it
    std::int16_t m_nLun = 0;      // the LUN number
};

// A new element of the kind, for an item; null for a kind that has none.
std::unique_ptr<CElement> NewElementOfKind(ElementKind kind, HTREEITEM item);
