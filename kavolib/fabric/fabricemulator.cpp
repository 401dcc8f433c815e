/*
 * Plays the services of emulated fabrics in process: a CT request frame goes in, and a response
 * frame or a bare outcome comes out. exchange counts the request, copies the options, waits out
 * the latency, finds the asking port in the model and the service by its address, then has
 * answerFrame build the accept or reject that deliver copies out. The model is const once built
 * and is read without a lock; the options and counters change at run time and share one mutex,
 * which is released before any wait.
 */
#include "fabricemulator.h"

#include "fabricemulator_model.h"
#include "fabricemulator_services.h"
#include "kavobytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

namespace kavo::fabric {

namespace {

constexpr std::size_t kCommandOffset = 8;  // the command code's place in the CT_IU preamble

struct Service
{
    std::uint8_t gsType = 0;
    std::uint8_t gsSubtype = 0;
    ServiceBehaviour behaviour;
    ServiceAnswer (*answer)(const Fabric&, const FabricPort& asker, const fcgs::CtRequestView&) = nullptr;
};

// The service at a well-known address; none for an address where the emulated fabric has none.
std::optional<Service> serviceAt(std::uint32_t wellKnownAddress, const FabricEmulatorOptions& options)
{
    if (wellKnownAddress == fcgs::kDirectoryServerId)
        return Service{fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer, options.nameServer, answerNameServer};
    if (wellKnownAddress == fcgs::kManagementServerId)
        return Service{fcgs::kGsTypeManagement, fcgs::kGsSubtypeFdmi, options.fdmi,
                       [](const Fabric& fabric, const FabricPort&, const fcgs::CtRequestView& request) {
                           return answerFdmi(fabric, request);  // fabric-wide: who asks does not matter
                       }};
    return std::nullopt;
}

// A reject needs the request's preamble only; a CT_IU of another revision still has one.
fcgs::CtRequestView preambleOf(std::span<const std::uint8_t> frame)
{
    // Reads at fixed offsets without a length check: exchange refuses frames shorter than
    // kCtPreambleSize before they get here.
    fcgs::CtRequestView view;
    view.gsType = frame[4];
    view.gsSubtype = frame[5];
    view.command = loadBe<std::uint16_t>(&frame[8]);
    return view;
}

// FDMI's answers are built with GHAT's identifier; a fabric of the other layout leaves it out.
void layOut(ServiceAnswer& answer, const fcgs::CtRequestView& request, const FabricEmulatorOptions& options)
{
    constexpr std::size_t kHbaIdSize = 8;
    // Cuts the first eight bytes from a GHAT accept, so a 60-byte payload goes out as 52 bytes.
    // Rejects and other commands pass unchanged, and the size check keeps erase within the
    // payload.
    if (answer.accepted && request.gsType == fcgs::kGsTypeManagement && request.command == fcgs::fdmi::kGhat &&
        options.ghatLayout == fcgs::fdmi::GhatLayout::WithoutIdentifier && answer.payload.size() >= kHbaIdSize)
        answer.payload.erase(answer.payload.begin(), answer.payload.begin() + kHbaIdSize);
}

std::vector<std::uint8_t> answerFrame(const Fabric& fabric, const FabricPort& asker, const Service& service,
                                      std::span<const std::uint8_t> request, const FabricEmulatorOptions& options)
{
    const std::optional<fcgs::CtRequestView> view = fcgs::parseCtRequest(request);
    if (!view)
        return fcgs::encodeCtReject(preambleOf(request), fcgs::kRejectInvalidVersion, 0);
    // The address chose the service, but the preamble must name the same one: a directory request
    // sent to the FDMI address is rejected here, before the Reject mode is looked at.
    if (view->gsType != service.gsType || view->gsSubtype != service.gsSubtype)
        return fcgs::encodeCtReject(*view, fcgs::kRejectNotSupported, 0);
    if (service.behaviour.mode == ServiceBehaviour::Mode::Reject)
        return fcgs::encodeCtReject(*view, service.behaviour.rejectReason, service.behaviour.rejectExplanation);
    ServiceAnswer answer = service.answer(fabric, asker, *view);
    layOut(answer, *view, options);
    if (!answer.accepted)
        return fcgs::encodeCtReject(*view, answer.reason, answer.explanation);
    // The codec cuts an accept longer than the client's Maximum Size and counts the residual.
    return fcgs::encodeCtAccept(*view, answer.payload);
}

CtExchange deliver(std::span<const std::uint8_t> frame, std::span<std::uint8_t> response)
{
    // The shorter of the two sizes counts: a 100-byte frame for a 64-byte buffer delivers its
    // first 64 bytes and reports 64. With length zero memcpy is skipped, as an empty span may hold
    // a null pointer.
    const std::size_t length = std::min(frame.size(), response.size());
    if (length != 0)
        std::memcpy(response.data(), frame.data(), length);
    return {CtExchange::Outcome::Answered, length};
}

CtExchange timedOut()
{
    return {CtExchange::Outcome::Timeout, 0};
}

}  // namespace

FabricEmulator::FabricEmulator(std::shared_ptr<const Topology> topology, FabricEmulatorOptions options)
    : m_model(std::make_unique<const FabricModel>(std::move(topology))), m_options(options)
{
}

FabricEmulator::FabricEmulator(Topology topology, FabricEmulatorOptions options)
    : FabricEmulator(std::make_shared<const Topology>(std::move(topology)), options)
{
}

// Defined here and not in the header, where FabricModel is only declared: destroying the
// unique_ptr needs the complete type.
FabricEmulator::~FabricEmulator() = default;

CtExchange FabricEmulator::exchange(const LocalPortId& port, std::uint32_t wellKnownAddress,
                                    std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                    std::chrono::milliseconds timeout)
{
    // Counted before anything can end the exchange, so requests that time out, find the service
    // busy or come from an unknown port are in the counters too.
    count(wellKnownAddress, request);
    // One copy serves the whole exchange: a setOptions call during the sleep takes effect only for
    // later exchanges.
    const FabricEmulatorOptions options = this->options();
    if (options.latency > std::chrono::milliseconds::zero()) {
        // A latency of 80 ms with a 50 ms timeout sleeps 50 ms and times out; a latency equal to
        // the timeout is slept in full and the exchange still goes on.
        std::this_thread::sleep_for(std::min(options.latency, timeout));
        if (options.latency > timeout)
            return timedOut();
    }
    // A port the topology does not know, or one without a fabric, has logged in to no fabric.
    const Fabric* fabric = m_model->fabricOfAdapter(std::bit_cast<WwnBytes>(port.portWwn));
    const FabricPort* asker = m_model->adapterPort(std::bit_cast<WwnBytes>(port.portWwn));
    if (!fabric || !asker)
        return {CtExchange::Outcome::Failed, 0};
    const std::optional<Service> service = serviceAt(wellKnownAddress, options);
    if (!service || request.size() < fcgs::kCtPreambleSize)
        return {CtExchange::Outcome::Rejected, 0};  // the fabric refuses the frame itself
    switch (service->behaviour.mode) {
    case ServiceBehaviour::Mode::NoAnswer:
        std::this_thread::sleep_for(std::min(options.noAnswerWait, timeout));
        return timedOut();
    case ServiceBehaviour::Mode::Busy:
        return {CtExchange::Outcome::Busy, 0};
    // Both modes send a frame back, and answerFrame tells them apart: even in Reject mode, a
    // request that does not parse or names another service gets its own reject code first.
    case ServiceBehaviour::Mode::Answer:
    case ServiceBehaviour::Mode::Reject:
        break;
    }
    return deliver(answerFrame(*fabric, *asker, *service, request, options), response);
}

void FabricEmulator::setOptions(const FabricEmulatorOptions& options)
{
    std::lock_guard lock(m_mutex);
    m_options = options;
}

FabricEmulatorOptions FabricEmulator::options() const
{
    std::lock_guard lock(m_mutex);
    return m_options;
}

void FabricEmulator::count(std::uint32_t wellKnownAddress, std::span<const std::uint8_t> request)
{
    if (request.size() < kCommandOffset + 2)
        return;
    const auto command = loadBe<std::uint16_t>(&request[kCommandOffset]);
    std::lock_guard lock(m_mutex);
    ++m_counts[{wellKnownAddress, command}];
}

std::uint64_t FabricEmulator::requestsReceived(std::uint32_t wellKnownAddress, std::uint16_t command) const
{
    std::lock_guard lock(m_mutex);
    // Uses find because operator[] would insert an entry for a command not yet seen, which a const
    // method cannot do.
    const auto it = m_counts.find({wellKnownAddress, command});
    return it == m_counts.end() ? 0 : it->second;
}

std::uint64_t FabricEmulator::requestsReceived() const
{
    std::lock_guard lock(m_mutex);
    std::uint64_t total = 0;
    for (const auto& [key, n] : m_counts)
        total += n;
    return total;
}

void FabricEmulator::resetCounters()
{
    std::lock_guard lock(m_mutex);
    m_counts.clear();
}

std::size_t FabricEmulator::fabricCount() const
{
    return m_model->fabricCount();
}

}  // namespace kavo::fabric
