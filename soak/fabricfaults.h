// The emulated fabric of a soak run, made unreliable: each request, by a seeded draw, is answered
// as the topology's fabric would, or rejected, left unanswered until it times out, answered busy,
// or answered bent (a byte changed, the frame cut short or to a few bytes that are no CT_IU, a
// length claimed past the room). Safe to call from many threads at once.
#pragma once

#include "fabric/cttransport.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>

class FabricFaults : public kavo::fabric::CtTransport
{
public:
    enum class Fault { None, Reject, Timeout, Busy, FlipByte, CutShort, NotACtIu, ClaimPastRoom, Count };

    // rate: the chance that a request meets a fault, shared evenly by the kinds of fault.
    FabricFaults(std::shared_ptr<kavo::fabric::CtTransport> fabric, double rate, std::uint64_t seed);

    kavo::fabric::CtExchange exchange(const kavo::fabric::LocalPortId& port, std::uint32_t wellKnownAddress,
                                      std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                      std::chrono::milliseconds timeout) override;

    // Requests by what was done to them.
    std::array<std::uint64_t, static_cast<std::size_t>(Fault::Count)> counts() const;
    static const char* name(Fault fault);

private:
    struct Draw
    {
        Fault fault = Fault::None;
        std::uint64_t where = 0;  // a byte or a length, as the fault needs
        std::uint8_t value = 0;
    };
    Draw draw();

    const std::shared_ptr<kavo::fabric::CtTransport> m_fabric;
    const double m_rate;
    mutable std::mutex m_mutex;  // guards the generator and the counts
    std::mt19937_64 m_random;
    std::array<std::uint64_t, static_cast<std::size_t>(Fault::Count)> m_counts{};
};
