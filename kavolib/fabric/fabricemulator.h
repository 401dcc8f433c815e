// The fabrics of a topology file answering CT requests as a real fabric's services would: the
// directory (name) server at FFFFFCh and the FDMI management server at FFFFFAh. It stands in for
// the bsg nodes where no fabric is at hand (tests, checks, benchmarks, KAVO_FABRIC_TOPOLOGY).
// A local port is matched to the topology's adapter with its port WWN and talks to that adapter's
// fabric; the name server answers it by the topology's zones. Knobs make a service reject, stay
// silent, be busy or slow, and counters say how many requests each command got. Safe to call from
// many threads at once.
#pragma once

#include "cttransport.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "sim/topology.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kavo::fabric {

class FabricModel;

// Explanations of an FS_RJT "unable to perform command request" that the emulator gives.
namespace nsExplanation {
inline constexpr std::uint8_t kPortIdNotRegistered = 0x01;
inline constexpr std::uint8_t kNodeNameNotRegistered = 0x03;
inline constexpr std::uint8_t kClassOfServiceNotRegistered = 0x04;
inline constexpr std::uint8_t kFc4TypesNotRegistered = 0x07;
inline constexpr std::uint8_t kSymbolicPortNameNotRegistered = 0x08;
inline constexpr std::uint8_t kSymbolicNodeNameNotRegistered = 0x09;
}  // namespace nsExplanation
namespace fdmiExplanation {
inline constexpr std::uint8_t kHbaNotRegistered = 0x11;  // "HBA attributes not registered"
inline constexpr std::uint8_t kPortNotRegistered = 0x21;
}  // namespace fdmiExplanation

// How one service behaves.
struct ServiceBehaviour
{
    enum class Mode {
        Answer,    // from the topology
        Reject,    // an FS_RJT with rejectReason and rejectExplanation to every request
        NoAnswer,  // Outcome::Timeout after FabricEmulatorOptions::noAnswerWait
        Busy,      // Outcome::Busy at once, as after a P_BSY
    };
    Mode mode = Mode::Answer;
    std::uint8_t rejectReason = fcgs::kRejectUnableToPerform;
    std::uint8_t rejectExplanation = 0;
};

struct FabricEmulatorOptions
{
    ServiceBehaviour nameServer;
    ServiceBehaviour fdmi;
    // A silent service ends the exchange after this long, or after the caller's timeout when
    // that is shorter: tests stay fast.
    std::chrono::milliseconds noAnswerWait{50};
    // Before every answer, as a fabric's round trip; a latency beyond the caller's timeout ends
    // in Outcome::Timeout once the timeout has passed.
    std::chrono::milliseconds latency{0};
    // How GHAT's accept is laid out: with the HBA Identifier before the port list, or without.
    fcgs::fdmi::GhatLayout ghatLayout = fcgs::fdmi::GhatLayout::WithIdentifier;
};

class FabricEmulator : public CtTransport
{
public:
    explicit FabricEmulator(std::shared_ptr<const Topology> topology, FabricEmulatorOptions options = {});
    explicit FabricEmulator(Topology topology, FabricEmulatorOptions options = {});
    ~FabricEmulator() override;

    CtExchange exchange(const LocalPortId& port, std::uint32_t wellKnownAddress,
                        std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                        std::chrono::milliseconds timeout) override;

    void setOptions(const FabricEmulatorOptions& options);
    FabricEmulatorOptions options() const;

    // Requests handed to the emulator, by well-known address and CT command code, whatever the
    // answer (a frame too short to carry a command is not counted).
    std::uint64_t requestsReceived(std::uint32_t wellKnownAddress, std::uint16_t command) const;
    std::uint64_t requestsReceived() const;
    void resetCounters();

    // How many distinct fabrics the topology has.
    std::size_t fabricCount() const;

private:
    void count(std::uint32_t wellKnownAddress, std::span<const std::uint8_t> request);

    std::unique_ptr<const FabricModel> m_model;

    mutable std::mutex m_mutex;  // guards the options and the counters, never held while waiting
    FabricEmulatorOptions m_options;
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::uint64_t> m_counts;
};

}  // namespace kavo::fabric
