// What a fabric answers to remote discovery: a small fabric's true answers, each bent by the
// input (a byte changed, the frame cut short, a length claimed past the room, no answer, a
// reject, a failure, a few bytes that are no CT_IU, GHAT's accept without its identifier), read
// by the whole query set and turned into remote adapters' lists.
#include "fabric/fabricdirectory.h"
#include "fabric/fabricemulator.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "fabric/remotelists.h"
#include "sim/simulatedsan.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace {

using namespace kavo;
using namespace kavo::fabric;

WwnBytes Wwn(std::uint8_t host, std::uint8_t port, std::uint8_t kind = 0x10)
{
    return {kind, 0x00, 0x00, 0x00, 0xC9, 0x00, host, port};
}

AdapterSpec Adapter(std::uint8_t host, std::uint8_t port, const WwnBytes& fabric)
{
    AdapterSpec adapter;
    adapter.portWwn = Wwn(host, port);
    adapter.nodeWwn = Wwn(host, 0, 0x20);
    adapter.fabricWwn = fabric;
    adapter.fcId = 0x010000u | (static_cast<std::uint32_t>(host) << 8) | port;
    adapter.model = QStringLiteral("KV-12002");
    adapter.serialNumber = QStringLiteral("FC3141");
    adapter.firmwareVersion = QStringLiteral("2.02a1");
    adapter.nodeSymbolicName = QStringLiteral("Kavo KV-12002 FV2.02A1 DV14.2.0.5 HN:h%1 OS:Linux").arg(host);
    adapter.portSymbolicName = adapter.nodeSymbolicName;
    adapter.fc4Types[2] = 0x01;
    return adapter;
}

// The local host, two managed hosts with two ports each, an unmanaged one, and a target.
Topology SmallFabric()
{
    const WwnBytes fabric{0x10, 0x00, 0x00, 0x05, 0x1E, 0x5A, 0x00, 0x01};
    Topology topology;
    topology.localHost = QStringLiteral("local");
    for (std::uint8_t host = 1; host <= 4; ++host) {
        HostSpec spec;
        spec.name = QStringLiteral("h%1").arg(host);
        spec.managed = host != 4;
        for (std::uint8_t port = 1; port <= (host == 1 || host == 4 ? 1 : 2); ++port)
            spec.adapters.push_back(Adapter(host, port, fabric));
        topology.hosts.push_back(spec);
    }
    TargetSpec target;
    target.portWwn = Wwn(9, 1, 0x50);
    target.nodeWwn = Wwn(9, 0, 0x50);
    target.fcId = 0x010901;
    topology.targets.push_back(target);
    MappingSpec mapping;
    mapping.target = target.portWwn;
    mapping.luns = {0};
    topology.hosts[0].adapters[0].mappings.push_back(mapping);
    return topology;
}

// Each exchange takes four bytes of the input: what to do to the true answer, where, and with
// what. An input used up leaves the rest of the answers true.
class BendingTransport : public CtTransport
{
public:
    BendingTransport(FabricEmulator& fabric, std::span<const std::uint8_t> input) : m_fabric(fabric), m_input(input) {}

    CtExchange exchange(const LocalPortId& port, std::uint32_t address, std::span<const std::uint8_t> request,
                        std::span<std::uint8_t> response, std::chrono::milliseconds timeout) override
    {
        CtExchange answer = m_fabric.exchange(port, address, request, response, timeout);
        if (m_input.size() < 4)
            return answer;
        const std::uint8_t what = m_input[0];
        const std::size_t where = (std::size_t{m_input[1]} << 8) | m_input[2];
        const std::uint8_t value = m_input[3];
        m_input = m_input.subspan(4);
        switch (what % 10) {
        case 1:
            if (where < answer.responseLength)
                response[where] ^= value;
            break;
        case 2:
            if (where < answer.responseLength)
                response[where] = value;
            break;
        case 3:
            answer.responseLength = std::min(answer.responseLength, where);
            break;
        case 4:
            answer.responseLength = where;  // may claim more than the room
            break;
        case 5:
            return {CtExchange::Outcome::Timeout, 0};
        case 6:
            return {CtExchange::Outcome::Rejected, 0};
        case 7:
            return {CtExchange::Outcome::Failed, 0};
        case 8:
            // An answer too short to be a CT_IU, as a driver may hand one up.
            answer.responseLength = std::min<std::size_t>(value % 16, response.size());
            std::fill_n(response.begin(), answer.responseLength, static_cast<std::uint8_t>(where));
            break;
        case 9:
            withoutGhatIdentifier(request, response, answer);
            break;
        default:
            break;
        }
        // A "logical busy" reject would make the query set pause before asking again: real, but
        // it only slows the run down.
        if (answer.responseLength > 13 && response.size() > 13 && response[13] == 0x05)
            response[13] = 0x09;
        return answer;
    }

private:
    // The other layout of GHAT's accept: the port list right after the preamble.
    static void withoutGhatIdentifier(std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                      CtExchange& answer)
    {
        constexpr std::size_t kPreamble = 16, kHbaId = 8;
        const auto view = kavo::fcgs::parseCtRequest(request);
        if (!view || view->command != kavo::fcgs::fdmi::kGhat || answer.responseLength < kPreamble + kHbaId
            || answer.responseLength > response.size())
            return;
        std::copy(response.begin() + kPreamble + kHbaId, response.begin() + answer.responseLength,
                  response.begin() + kPreamble);
        answer.responseLength -= kHbaId;
    }

    FabricEmulator& m_fabric;
    std::span<const std::uint8_t> m_input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Topology topology = SmallFabric();
    static FabricEmulator fabric(topology);
    static const WWN fabricWwn = toWwn(topology.hosts[0].adapters[0].fabricWwn.value());
    BendingTransport transport(fabric, {data, size});
    const LocalPortId via{QStringLiteral("host1"), 1, toWwn(Wwn(1, 1))};
    // One request at a time: each input bends the same answers, run after run.
    const FabricDirectory directory = queryFabric(transport, via, {via.portWwn}, kFabricQuerySetBudget, 1);
    for (const RemoteAdapter& adapter : remoteAdapters(directory, fabricWwn)) {
        if (adapter.hostName.toUtf8().size() > 47 || adapter.hbaList.size() < 4 || adapter.portList.size() < 4)
            std::abort();
    }
    return 0;
}
