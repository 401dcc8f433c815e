// The library served from the Linux host's own FC adapters: every fc_host is a local adapter,
// read from sysfs (the FC transport, the driver's scsi_host attributes, the SCSI midlayer), and
// SCSI commands go to the LUNs' sg or bsg nodes. The adapters discovered through a local one are
// those its fabric's FDMI and name server know of: their records and attribute lists come from
// the fabric, FDMI once per fabric per pass, the name server per port (it answers by zone);
// nothing else of them can be reached from here (2).
// Thread-safe: it keeps no copy of sysfs's state; each call reads what it needs, and only which
// port entry carries which WWN is remembered, checked again on every use.
#pragma once

#include "backend.h"
#include "fceventsocket.h"
#include "fabric/cttransport.h"
#include "fabric/fabricsnapshots.h"
#include "localports.h"
#include "remoteports.h"
#include "scsitransport.h"
#include "sysfsio.h"
#include "sysfslayout.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kavo::linux_fc {

struct LinuxBackendConfig
{
    QString sysfsRoot = QStringLiteral("/sys");
    QString deviceDir = QStringLiteral("/dev");
    QString hostName;                         // the local host's name, as the lists give it
    std::shared_ptr<const SysfsIo> sysfs;     // null: the real files
    std::shared_ptr<ScsiTransport> scsi;      // null: SG_IO
    std::shared_ptr<fabric::CtTransport> fabric;    // null: the FC transport's bsg nodes
    std::function<void(const QByteArray&)> notice;  // a line for the user; null: standard error
};

class LinuxBackend : public Backend
{
public:
    explicit LinuxBackend(LinuxBackendConfig config);

    std::uint32_t numberOfLocalAdapters() override;
    KAVO_STATUS localAdapterInfo(AdapterQuery& query, AdapterRecord& record) override;
    KAVO_STATUS discoveredAdapterInfo(const AdapterQuery& query, AdapterRecord& record) override;
    KAVO_STATUS closeAdapter(std::uint32_t handle) override;
    KAVO_STATUS adapterType(std::uint32_t typeCode, char (&model)[16]) override;

    KAVO_STATUS serverAttributes(const WWN& adapter, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS hbaAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS portAttributes(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS portStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;

    KAVO_STATUS fcpTargetMapping(const WWN& adapter, const WWN& port, KavoFcpTargetMapping& mapping) override;
    KAVO_STATUS scsiInquiry(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                            std::span<std::uint8_t> response, std::span<std::uint8_t> sense) override;
    KAVO_STATUS scsiReadCapacity(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                                 std::span<std::uint8_t> response, std::span<std::uint8_t> sense) override;
    KAVO_STATUS scsiReportLuns(const WWN& adapter, const WWN& port, const WWN& target,
                               std::span<std::uint8_t> response, std::span<std::uint8_t> sense) override;

    KAVO_STATUS resetHba(const WWN& adapter, const WWN& port) override;
    KAVO_STATUS importFile(const char* path) override;
    KAVO_STATUS verifyFirmware(const WWN& port, const char* path) override;
    KAVO_STATUS sendFile(const WWN& port, const char* path, const char* path2) override;
    KAVO_STATUS downloadFirmware(const WWN& adapter, const WWN& port, const char* path) override;

    KAVO_STATUS fpinStatistics(const WWN& adapter, const WWN& port, void* buffer, std::uint32_t& size) override;
    KAVO_STATUS remotePortFpinStatistics(const WWN& adapter, const WWN& port, const WWN& remotePort, void* buffer,
                                         std::uint32_t& size) override;
    KAVO_STATUS targetPathState(const WWN& adapter, const WWN& port, const WWN& target, std::uint32_t& state) override;
    KAVO_STATUS setTargetPathState(const WWN& adapter, const WWN& port, const WWN& target,
                                   std::uint32_t state) override;

    // Nothing waits here but SG_IO (SCSI commands, the fabric's CT requests), which its own
    // timeout ends, and ports waiting for the query set of their fabric, which its budget ends.
    // The event source's readers are woken too.
    void releaseWaiters() override { m_events.release(); }

    KAVO_STATUS readEvents(std::span<KavoFcEvent> events, std::uint32_t& count, std::uint32_t timeoutMs) override
    {
        return m_events.read(events, count, timeoutMs);
    }
    KAVO_STATUS eventSourceState(KavoEventSourceState& state) override
    {
        state = m_events.state();
        return KAVO_OK;
    }

private:
    struct Resolved
    {
        std::optional<fabric::LocalPortId> port;  // set when the status is KAVO_OK
        KAVO_STATUS status = KAVO_OK;
        std::shared_ptr<const fabric::RemoteAdapter> remote;  // set for an adapter the fabric described (2)
    };

    struct TargetRoute
    {
        KAVO_STATUS status = KAVO_OK;
        std::vector<TargetLun> luns;  // the target's logical units, by LUN
    };

    // A local port (0), an adapter of another host the fabric described (2: only its lists are
    // here), or nothing known (5).
    Resolved resolve(const WWN& adapter) const;
    // As resolve, and both WWNs must name the same port (else 5).
    Resolved resolvePair(const WWN& adapter, const WWN& port) const;

    // The adapters the port's fabric shows it: FDMI asked once per fabric per pass, the name
    // server once per port.
    std::shared_ptr<const fabric::FabricSnapshot> discoverThrough(const fabric::LocalPortId& port, const WWN& fabric);
    // A query set from the port; none when `first` (the snapshot of the pass's first port on the
    // fabric) stands for it too.
    std::optional<fabric::FabricSnapshot> askFabric(const fabric::LocalPortId& port, const WWN& fabric,
                                                    const fabric::FabricSnapshot* first) const;
    void fillRemoteRecord(const fabric::RemoteAdapter& remote, AdapterRecord& record);

    void fillRecord(const fabric::LocalPortId& port, AdapterRecord& record);
    std::uint32_t typeCodeFor(const std::optional<QString>& model);
    std::uint32_t newHandle();

    struct RemoteRoute
    {
        KAVO_STATUS status = KAVO_OK;
        std::optional<RemotePort> port;  // set when the status is KAVO_OK
    };
    // The remote port of a local port with that port name (only a target's when `targetsOnly`).
    RemoteRoute routeToRemotePort(const WWN& adapter, const WWN& port, const WWN& remote, bool targetsOnly) const;

    TargetRoute routeToTarget(const WWN& adapter, const WWN& port, const WWN& target) const;
    std::optional<DeviceNode> nodeOf(const TargetLun& lun) const;
    QString osDeviceName(const TargetLun& lun) const;
    // Every entry of the port's mapping; the device names only in the first `named` entries,
    // which are all the caller has room for.
    std::vector<KavoFcpScsiEntry> mappingEntries(const fabric::LocalPortId& port, std::size_t named) const;
    // Sends one command to the device; on a CHECK CONDITION the sense data goes to the caller.
    KAVO_STATUS send(const TargetLun& lun, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                     std::size_t& received, std::span<std::uint8_t> sense);
    // Says once per library run that the SCSI nodes need more rights than the process has, naming
    // `node` and what gives them.
    void tellThatDevicesNeedRights(const DeviceNode& node);
    // REPORT LUNS through one logical unit, asking again once when the list is longer than the room.
    KAVO_STATUS askForLuns(const TargetLun& lun, std::vector<std::uint64_t>& luns, std::span<std::uint8_t> sense);

    const SysfsLayout m_layout;
    const QString m_deviceDir;
    const QString m_hostName;
    const std::shared_ptr<const SysfsIo> m_sysfs;
    const std::shared_ptr<ScsiTransport> m_scsi;
    const std::shared_ptr<fabric::CtTransport> m_fabric;
    fabric::FabricSnapshots m_snapshots;
    LocalPortIndex m_localPorts;    // the same for the local ports
    RemotePortIndex m_remotePorts;  // port names only: what a command reaches is read afresh
    const std::function<void(const QByteArray&)> m_notice;
    std::once_flag m_toldDevicesNeedRights;

    std::mutex m_mutex;  // guards the handles and the type codes
    std::set<std::uint32_t> m_handles;
    std::uint32_t m_nextHandle = 1;
    std::map<QByteArray, std::uint32_t> m_typeCodes;  // model text (≤15 bytes) -> code, from 1

    LinuxEventSource m_events{m_sysfs, m_layout};  // last: its thread ends first
};

}  // namespace kavo::linux_fc
