#include "fabric/fcgs/fdmicodes.h"
#include "fabric/fcgs/nameserver.h"
#include "fabricemulator.h"
#include "fabricemulator_services.h"

#include <algorithm>
#include <bit>

namespace kavo::fabric {

namespace {

namespace ns = fcgs::ns;

ServiceAnswer unableToPerform(std::uint8_t explanation)
{
    return ServiceAnswer::reject(fcgs::kRejectUnableToPerform, explanation);
}

// A payload that does not parse is one of the wrong size for its command.
ServiceAnswer badSize()
{
    return ServiceAnswer::reject(fcgs::kRejectInvalidIuSize, 0);
}

// The ports the asking port's zones let it see.
ServiceAnswer portIds(const Fabric& fabric, const FabricPort& asker, const fcgs::CtRequestView& request)
{
    const std::optional<std::uint8_t> type = ns::parseGidFtRequest(request.payload);
    if (!type)
        return badSize();
    std::vector<std::uint32_t> ids;
    ids.reserve(fabric.ports.size());
    for (const FabricPort& port : fabric.ports) {
        if (fabric.sees(asker, port))
            ids.push_back(port.portId);
    }
    // Only FCP ports log in here; an empty list is a reject, never an empty accept.
    if (*type != ns::kFc4TypeFcp || ids.empty())
        return unableToPerform(nsExplanation::kFc4TypesNotRegistered);
    return ServiceAnswer::accept(ns::encodeGidFt(ids));
}

// GPN_ID, GNN_ID, GCS_ID, GFF_ID and GSPN_ID: one port named by its id.
template <typename Answer>
ServiceAnswer aboutPort(const Fabric& fabric, const FabricPort& asker, const fcgs::CtRequestView& request,
                        Answer answer)
{
    const std::optional<std::uint32_t> id = ns::parsePortIdRequest(request.payload);
    if (!id)
        return badSize();
    // A port the asker may not see is, to it, not logged in.
    const FabricPort* port = fabric.portById(*id);
    if (!port || !fabric.sees(asker, *port))
        return unableToPerform(nsExplanation::kPortIdNotRegistered);
    return answer(*port);
}

ServiceAnswer symbolicPortName(const FabricPort& port)
{
    const QByteArray name = port.adapter ? port.adapter->portSymbolicName.toUtf8() : QByteArray();
    if (name.isEmpty())
        return unableToPerform(nsExplanation::kSymbolicPortNameNotRegistered);
    return ServiceAnswer::accept(ns::encodeSymbolicName(name));
}

// A node is known to the asker through a port of it that the asker may see.
bool seesNode(const Fabric& fabric, const FabricPort& asker, const WwnBytes& node)
{
    return !fabric.zoned || std::any_of(fabric.ports.begin(), fabric.ports.end(), [&](const FabricPort& port) {
               return port.nodeWwn == node && fabric.sees(asker, port);
           });
}

ServiceAnswer symbolicNodeName(const Fabric& fabric, const FabricPort& asker, const fcgs::CtRequestView& request)
{
    const std::optional<WWN> node = ns::parseNodeNameRequest(request.payload);
    if (!node)
        return badSize();
    if (!seesNode(fabric, asker, std::bit_cast<WwnBytes>(*node)))
        return unableToPerform(nsExplanation::kNodeNameNotRegistered);
    const auto it = fabric.nodeSymbolicNames.find(std::bit_cast<WwnBytes>(*node));
    if (it == fabric.nodeSymbolicNames.end())
        return unableToPerform(nsExplanation::kNodeNameNotRegistered);
    if (it->second.isEmpty())
        return unableToPerform(nsExplanation::kSymbolicNodeNameNotRegistered);
    return ServiceAnswer::accept(ns::encodeSymbolicName(it->second));
}

}  // namespace

ServiceAnswer answerNameServer(const Fabric& fabric, const FabricPort& asker, const fcgs::CtRequestView& request)
{
    switch (request.command) {
    case ns::kGidFt:
        return portIds(fabric, asker, request);
    case ns::kGpnId:
        return aboutPort(fabric, asker, request, [](const FabricPort& port) {
            return ServiceAnswer::accept(ns::encodeName(std::bit_cast<WWN>(port.portWwn)));
        });
    case ns::kGnnId:
        return aboutPort(fabric, asker, request, [](const FabricPort& port) {
            return ServiceAnswer::accept(ns::encodeName(std::bit_cast<WWN>(port.nodeWwn)));
        });
    case ns::kGcsId:
        return aboutPort(fabric, asker, request, [](const FabricPort& port) {
            // A target's classes are not in the topology, nor are an adapter's that names none.
            if (port.adapter == nullptr || port.adapter->supportedCos == 0)
                return unableToPerform(nsExplanation::kClassOfServiceNotRegistered);
            return ServiceAnswer::accept(ns::encodeGcsId(fcgs::fdmi::fdmiClasses(port.adapter->supportedCos)));
        });
    case ns::kGffId:
        return aboutPort(fabric, asker, request, [](const FabricPort& port) {
            return ServiceAnswer::accept(ns::encodeGffId({port.target != nullptr, port.adapter != nullptr}));
        });
    case ns::kGspnId:
        return aboutPort(fabric, asker, request, symbolicPortName);
    case ns::kGsnnNn:
        return symbolicNodeName(fabric, asker, request);
    default:
        return ServiceAnswer::reject(fcgs::kRejectNotSupported, 0);
    }
}

}  // namespace kavo::fabric
