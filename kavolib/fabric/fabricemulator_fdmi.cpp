/*
 * Answers the FDMI queries about one fabric from its model. answerFdmi picks the answer by command
 * code: GRHL lists the registered HBAs, GRPL and GHAT go through aboutHba to look one up by its
 * identifier, and GPAT looks up a port by its name. The attribute blocks are built afresh for each
 * request from the topology's adapter data, and nothing is kept between requests. Zones and the
 * asking port play no part.
 */
#include "fabric/fcgs/fdmi.h"
#include "fabric/fcgs/fdmicodes.h"
#include "fabricemulator.h"
#include "fabricemulator_services.h"

#include <bit>

namespace kavo::fabric {

namespace {

namespace fdmi = fcgs::fdmi;

WWN wwnOf(const WwnBytes& bytes)
{
    return std::bit_cast<WWN>(bytes);
}

// FDMI holds no empty text: a driver registers only what it knows.
void addTextIfAny(fdmi::AttributeBlock& block, std::uint16_t type, const QString& text)
{
    if (!text.isEmpty())
        block.addText(type, text.toUtf8());
}

// The HBA's attributes as its driver registers them, from its first adapter; the node symbolic
// name is the one the name server has for the node.
fdmi::AttributeBlock hbaAttributes(const Fabric& fabric, const FabricHba& hba, const AdapterSpec& a)
{
    fdmi::AttributeBlock block;
    block.addWwn(fdmi::kHbaNodeName, wwnOf(hba.hbaId));
    addTextIfAny(block, fdmi::kHbaManufacturer, a.attr202);
    addTextIfAny(block, fdmi::kHbaSerialNumber, a.serialNumber);
    addTextIfAny(block, fdmi::kHbaModel, a.model);
    addTextIfAny(block, fdmi::kHbaModelDescription, a.description);
    addTextIfAny(block, fdmi::kHbaHardwareVersion, a.hardwareVersion);
    addTextIfAny(block, fdmi::kHbaDriverVersion, a.driverVersion);
    addTextIfAny(block, fdmi::kHbaOptionRomVersion, a.optionRomVersion);
    addTextIfAny(block, fdmi::kHbaFirmwareVersion, a.firmwareVersion);
    const auto nodeName = fabric.nodeSymbolicNames.find(hba.hbaId);
    // The model keeps an entry for every node logged in, with an empty name where no adapter gave
    // one, so finding the entry is not enough: the text must be checked too.
    if (nodeName != fabric.nodeSymbolicNames.end() && !nodeName->second.isEmpty())
        block.addText(fdmi::kHbaNodeSymbolicName, nodeName->second);
    block.addU32(fdmi::kHbaNumberOfPorts, a.numberOfPorts);
    return block;
}

// Needs an adapter's port, since it reads port.adapter and port.host, which are null for a target.
// attributesOfPort keeps to that by taking ports from registeredPorts, where the model enters
// adapters only.
fdmi::AttributeBlock portAttributes(const Fabric& fabric, const FabricPort& port)
{
    const AdapterSpec& a = *port.adapter;
    fdmi::AttributeBlock block;
    block.addBytes(fdmi::kPortFc4Types, a.fc4Types);
    block.addU32(fdmi::kPortSupportedSpeed, fdmi::fdmiSpeedMask(a.supportedSpeed));
    block.addU32(fdmi::kPortCurrentSpeed, fdmi::fdmiCurrentSpeed(a.speed));
    block.addU32(fdmi::kPortMaxFrameSize, a.maxFrameSize);
    addTextIfAny(block, fdmi::kPortOsDeviceName, a.osDeviceName);
    addTextIfAny(block, fdmi::kPortHostName, port.host->name);
    block.addWwn(fdmi::kPortNodeName, wwnOf(a.nodeWwn));
    block.addWwn(fdmi::kPortPortName, wwnOf(a.portWwn));
    addTextIfAny(block, fdmi::kPortSymbolicName, a.portSymbolicName);
    block.addU32(fdmi::kPortType, fdmi::fdmiPortType(a.portType));
    block.addU32(fdmi::kPortSupportedClasses, fdmi::fdmiClasses(a.supportedCos));
    block.addWwn(fdmi::kPortFabricName, wwnOf(fabric.name));
    block.addBytes(fdmi::kPortActiveFc4Types, a.otherFc4Types);
    block.addU32(fdmi::kPortState, fdmi::fdmiPortState(a.portState));
    // Depends on whether the topology gives a count, not on its value: a count of 0 is still sent.
    if (a.discoveredPorts)
        block.addU32(fdmi::kPortDiscoveredPorts, *a.discoveredPorts);
    // The id the model assigned, which can differ from the adapter's fcId: two ports that both
    // claim 010200h keep neither, and get the lowest free ids from 010000h up.
    block.addU32(fdmi::kPortIdentifier, port.portId);
    return block;
}

ServiceAnswer unableToPerform(std::uint8_t explanation)
{
    return ServiceAnswer::reject(fcgs::kRejectUnableToPerform, explanation);
}

ServiceAnswer registeredHbas(const Fabric& fabric)
{
    std::vector<WWN> ids;
    ids.reserve(fabric.hbas.size());
    for (const FabricHba& hba : fabric.hbas)
        ids.push_back(wwnOf(hba.hbaId));
    return ServiceAnswer::accept(fdmi::encodeGrhl(ids));
}

std::vector<WWN> portNames(const Fabric& fabric, const FabricHba& hba)
{
    std::vector<WWN> names;
    names.reserve(hba.ports.size());
    // Fabric::ports is sorted by port id, but the HBA's index list stays in file order: two
    // adapters alone on a fabric, listed with ids 010300h and 010100h, have indexes 1 and 0 and
    // are named in that order.
    for (const std::size_t index : hba.ports)
        names.push_back(wwnOf(fabric.ports[index].portWwn));
    return names;
}

// GRPL and GHAT: one HBA named by its identifier.
template <typename Answer>
ServiceAnswer aboutHba(const Fabric& fabric, const fcgs::CtRequestView& request, Answer answer)
{
    const std::optional<WWN> id = fdmi::parseWwnRequest(request.payload);
    if (!id)
        return ServiceAnswer::reject(fcgs::kRejectInvalidIuSize, 0);
    const auto it = fabric.hbaById.find(std::bit_cast<WwnBytes>(*id));
    if (it == fabric.hbaById.end())
        return unableToPerform(fdmiExplanation::kHbaNotRegistered);
    return answer(fabric.hbas[it->second]);
}

ServiceAnswer attributesOfPort(const Fabric& fabric, const fcgs::CtRequestView& request)
{
    const std::optional<WWN> name = fdmi::parseWwnRequest(request.payload);
    if (!name)
        return ServiceAnswer::reject(fcgs::kRejectInvalidIuSize, 0);
    // Looks only among ports registered with FDMI: a target, or an adapter of an unmanaged host,
    // is logged in to the fabric and still gets the not-registered reject.
    const auto it = fabric.registeredPorts.find(std::bit_cast<WwnBytes>(*name));
    if (it == fabric.registeredPorts.end())
        return unableToPerform(fdmiExplanation::kPortNotRegistered);
    return ServiceAnswer::accept(fdmi::encodeGpat(portAttributes(fabric, fabric.ports[it->second])));
}

}  // namespace

ServiceAnswer answerFdmi(const Fabric& fabric, const fcgs::CtRequestView& request)
{
    switch (request.command) {
    case fdmi::kGrhl:
        return registeredHbas(fabric);
    case fdmi::kGrpl:
        return aboutHba(fabric, request, [&fabric](const FabricHba& hba) {
            return ServiceAnswer::accept(fdmi::encodeGrpl(portNames(fabric, hba)));
        });
    case fdmi::kGhat:
        return aboutHba(fabric, request, [&fabric](const FabricHba& hba) {
            // front() relies on no HBA being without ports: registerHbas creates an HBA for an
            // adapter and adds that adapter's port in the same pass.
            const AdapterSpec& first = *fabric.ports[hba.ports.front()].adapter;
            return ServiceAnswer::accept(
                fdmi::encodeGhat({std::bit_cast<WWN>(hba.hbaId), portNames(fabric, hba), hbaAttributes(fabric, hba, first)}));
        });
    case fdmi::kGpat:
        return attributesOfPort(fabric, request);
    default:
        return ServiceAnswer::reject(fcgs::kRejectNotSupported, 0);
    }
}

}  // namespace kavo::fabric
