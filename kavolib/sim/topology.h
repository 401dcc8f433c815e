// The simulated SAN as loaded from a topology file: hosts with their adapters, SCSI targets and
// injected faults. Plain data; the loader fills it, the simulated backend serves it.
#pragma once

#include "kavoapi.h"

#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavo {

using WwnBytes = std::array<std::uint8_t, 8>;

inline constexpr std::size_t kStatisticCount = 21;  // counters 0x401 to 0x415

// A port statistics counter: start + ratePerSecond x seconds since the library started or the
// adapter was last reset. An unsupported counter reads as all ones.
struct CounterSpec
{
    std::uint64_t start = 0;
    double ratePerSecond = 0;
    bool unsupported = false;
};

// An adapter's counters 0x401 to 0x415. Adapters of one SAN mostly count alike, so equal sets
// share one copy (the loader makes them share); writing through operator[] gives this adapter
// its own copy first. All zeros unless set.
class CounterSpecs
{
public:
    CounterSpecs() : m_data(zeros()) {}
    explicit CounterSpecs(const std::array<CounterSpec, kStatisticCount>& counters) : m_data(new Data)
    {
        m_data->counters = counters;
    }

    const CounterSpec& operator[](std::size_t index) const { return m_data->counters[index]; }
    CounterSpec& operator[](std::size_t index) { return m_data->counters[index]; }
    const CounterSpec* begin() const { return m_data->counters.data(); }
    const CounterSpec* end() const { return begin() + kStatisticCount; }
    static constexpr std::size_t size() { return kStatisticCount; }
    // Whether both share one copy (not whether the values are equal).
    bool sharesWith(const CounterSpecs& other) const { return m_data.constData() == other.m_data.constData(); }

private:
    struct Data : QSharedData
    {
        std::array<CounterSpec, kStatisticCount> counters{};
    };
    // One all-zero set for every adapter that never sets its own.
    static const QSharedDataPointer<Data>& zeros()
    {
        static const QSharedDataPointer<Data> shared(new Data);
        return shared;
    }
    QSharedDataPointer<Data> m_data;
};

// The fabric notification counters of a port (tags 0x501 to 0x516), each a counter like the
// statistics' (its start, its rate per second since the library started); a counter not listed
// is not kept. Null on a port that keeps none, which most ports of a SAN are.
struct FpinSpec
{
    std::map<std::uint16_t, CounterSpec> counters;  // by tag
};
using FpinSpecs = std::shared_ptr<const FpinSpec>;

// One target reached through an adapter; one mapping entry per LUN listed here.
struct MappingSpec
{
    WwnBytes target{};             // a target's port WWN (must name a target of the file)
    std::uint32_t scsiBus = 0;
    std::uint32_t scsiTarget = 0;
    QString osDeviceName;          // at most 255 bytes in UTF-8
    std::vector<std::uint16_t> luns;  // FCP LUN numbers mapped (each a LUN the target has)
    // The path to the target: its state when the library starts, the remote port's counters
    // (taken from the target's first mapping of the adapter).
    std::uint32_t pathState = KAVO_PATH_STATE_ONLINE;
    FpinSpecs fpin = nullptr;
};

struct AdapterSpec
{
    WwnBytes portWwn{};
    WwnBytes nodeWwn{};
    std::optional<WwnBytes> fabricWwn;  // none: no fabric attachment
    std::uint32_t typeCode = 0;          // a key of Topology::adapterTypes

    // HBA attributes (tags 0x201 to 0x215; the host name 0x201 is the host's name).
    QString attr202;
    QString serialNumber;
    QString model;
    QString description;
    QString nodeSymbolicName;
    QString hardwareVersion;
    QString optionRomVersion;
    QString firmwareVersion;      // changed by a successful firmware download
    std::uint32_t attr20B = 0;
    std::uint32_t numberOfPorts = 1;
    QString driverName;
    std::uint32_t deviceId = 0;
    QString operationalFwName;
    QString sli1FwName;
    QString sli2FwName;
    std::array<std::uint8_t, 8> ieeeAddress{};  // the first six bytes are the IEEE address
    bool bootBios = false;
    QString driverVersion;

    // Port attributes (tags 0x301 to 0x30F; 0x301 is nodeWwn, 0x302 portWwn, 0x30F fabricWwn).
    QString portSymbolicName;
    std::uint32_t fcId = 0;
    std::uint32_t portType = KAVO_PORT_TYPE_NPORT;
    std::uint32_t portState = KAVO_PORT_STATE_OPERATIONAL;
    std::uint32_t supportedCos = 0;
    std::array<std::uint8_t, 32> fc4Types{};
    std::array<std::uint8_t, 32> otherFc4Types{};
    std::uint32_t supportedSpeed = 0;
    std::uint32_t speed = 0;
    std::uint32_t maxFrameSize = 2048;
    QString osDeviceName;
    std::optional<std::uint32_t> discoveredPorts;  // none: the number of adapters it discovers
    QString pciAddress;                            // 0x310; empty: not sent

    CounterSpecs statistics;
    FpinSpecs fpin = nullptr;  // with the congestion signals
    std::vector<MappingSpec> mappings;
};

struct HostSpec
{
    QString name;              // at most 47 bytes in UTF-8; unique
    bool managed = true;       // unmanaged hosts' adapters answer 190 when discovered remotely
    QString firmwareLocation;  // server attribute 0x102
    QString driverLocation;    // server attribute 0x103
    std::vector<AdapterSpec> adapters;
};

struct LunSpec
{
    std::uint16_t lun = 0;        // 0 to 16383
    std::uint64_t blocks = 0;
    std::uint32_t blockLength = 512;
};

struct TargetSpec
{
    WwnBytes portWwn{};
    WwnBytes nodeWwn{};
    std::uint32_t fcId = 0;
    QString vendor;    // at most 8 characters
    QString product;   // at most 16 characters
    QString revision;  // at most 4 characters
    std::vector<LunSpec> luns;
};

// An injected fault: calls of `op` (the function name without "Kavo_") that match `wwn` (the
// adapter, or for SCSI calls the target port; none: every call) wait delayMs, or hang until the
// library exits, and then answer `status` (0: proceed normally after the delay). A matching call
// takes the fault with chance `probability` (1: always); with a count, only the first `count`
// calls that take it are affected.
struct FaultSpec
{
    QString op;
    std::optional<WwnBytes> wwn;
    std::int32_t status = 0;
    std::optional<int> count;
    int delayMs = 0;
    bool hang = false;
    double probability = 1.0;  // 0 < probability <= 1
};

// A zone of the fabrics' zoning: the ports (adapters or targets, by port WWN) that may see each
// other through the name server. It applies on each fabric to its members logged in there.
struct ZoneSpec
{
    QString name;                   // unique among the zones
    std::vector<WwnBytes> members;  // at least one, each once
};

// An FC event the simulated SAN posts afterMs after the library started, from the local adapter
// of that host number; a host number with no local adapter posts with a port WWN of zeros. data:
// the event's 32-bit datum; payload: what an FPIN carries (its ELS payload), empty for others.
struct EventSpec
{
    std::int64_t afterMs = 0;
    std::uint32_t hostNumber = 0;
    std::uint32_t code = 0;  // KAVO_FC_EVENT_...
    std::uint32_t data = 0;
    std::vector<std::uint8_t> payload;
};

// Seeds the draws of faults with a probability below 1, so that a run repeats.
inline constexpr std::uint64_t kDefaultFaultSeed = 1;

struct Topology
{
    QString localHost;  // the host this program runs on (the loader fills the default)
    int localLatencyMs = 0;
    int remoteLatencyMs = 0;
    std::uint32_t firmwareBytesPerSecond = 16000;
    int resetLinkDownMs = 3000;
    std::map<std::uint32_t, QString> adapterTypes;  // model texts of at most 15 characters
    std::vector<HostSpec> hosts;                    // in file order
    std::vector<TargetSpec> targets;
    std::vector<FaultSpec> faults;
    std::uint64_t faultSeed = kDefaultFaultSeed;
    std::vector<ZoneSpec> zones;  // none: no zoning, every port sees its whole fabric
    std::vector<EventSpec> events;  // ordered by afterMs (a flap as its link downs and ups)
};

}  // namespace kavo
