#include "fabricfaults.h"

#include <algorithm>
#include <thread>

using kavo::fabric::CtExchange;

namespace {

// A silent service costs the query set its whole time-out; a soak needs many passes, so a
// request left unanswered gives up after this long, as the emulator's own silent mode does.
constexpr std::chrono::milliseconds kLongestSilence{300};
// A few bytes that are no CT_IU: what a driver returns when it answers with its own status.
constexpr std::size_t kNotACtIuBytes = 7;
constexpr std::size_t kPreambleBytes = 16;

}  // namespace

FabricFaults::FabricFaults(std::shared_ptr<kavo::fabric::CtTransport> fabric, double rate, std::uint64_t seed)
    : m_fabric(std::move(fabric)), m_rate(rate), m_random(seed)
{
}

const char* FabricFaults::name(Fault fault)
{
    switch (fault) {
    case Fault::None: return "none";
    case Fault::Reject: return "reject";
    case Fault::Timeout: return "timeout";
    case Fault::Busy: return "busy";
    case Fault::FlipByte: return "flip_byte";
    case Fault::CutShort: return "cut_short";
    case Fault::NotACtIu: return "not_a_ct_iu";
    case Fault::ClaimPastRoom: return "claim_past_room";
    case Fault::Count: break;
    }
    return "?";
}

FabricFaults::Draw FabricFaults::draw()
{
    std::lock_guard lock(m_mutex);
    Draw d;
    if (std::uniform_real_distribution<double>(0, 1)(m_random) < m_rate) {
        const int kinds = static_cast<int>(Fault::Count) - 1;
        d.fault = static_cast<Fault>(1 + std::uniform_int_distribution<int>(0, kinds - 1)(m_random));
    }
    d.where = m_random();
    d.value = static_cast<std::uint8_t>(1 + m_random() % 255);
    ++m_counts[static_cast<std::size_t>(d.fault)];
    return d;
}

CtExchange FabricFaults::exchange(const kavo::fabric::LocalPortId& port, std::uint32_t wellKnownAddress,
                                  std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                  std::chrono::milliseconds timeout)
{
    const Draw d = draw();
    switch (d.fault) {
    case Fault::Reject:
        return {CtExchange::Outcome::Rejected, 0};
    case Fault::Timeout:
        std::this_thread::sleep_for(std::min(timeout, kLongestSilence));
        return {CtExchange::Outcome::Timeout, 0};
    case Fault::Busy:
        return {CtExchange::Outcome::Busy, 0};
    default:
        break;
    }
    CtExchange answer = m_fabric->exchange(port, wellKnownAddress, request, response, timeout);
    if (answer.outcome != CtExchange::Outcome::Answered || answer.responseLength == 0)
        return answer;
    switch (d.fault) {
    case Fault::FlipByte:
        response[d.where % answer.responseLength] ^= d.value;
        break;
    case Fault::CutShort:
        answer.responseLength = kPreambleBytes + d.where % std::max<std::size_t>(1, answer.responseLength - kPreambleBytes);
        answer.responseLength = std::min(answer.responseLength, response.size());
        break;
    case Fault::NotACtIu:
        answer.responseLength = std::min(kNotACtIuBytes, answer.responseLength);
        break;
    case Fault::ClaimPastRoom:
        answer.responseLength = response.size() + 1 + d.where % 4096;
        break;
    default:
        break;
    }
    return answer;
}

std::array<std::uint64_t, static_cast<std::size_t>(FabricFaults::Fault::Count)> FabricFaults::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}
