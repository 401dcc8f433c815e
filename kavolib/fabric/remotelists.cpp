#include "remotelists.h"

#include "common/attributelistwriter.h"
#include "common/identitytexts.h"
#include "common/utf8text.h"
#include "common/wwnnumbers.h"
#include "fabric/fcgs/fdmicodes.h"
#include "kavobytes.h"

#include <QList>
#include <QStringList>

#include <span>

namespace kavo::fabric {

namespace fdmi = fcgs::fdmi;

namespace {

constexpr std::size_t kHostNameBytes = 47;  // the record's field, its NUL excluded

const fdmi::AttributeBlock kNoAttributes;

std::span<const std::uint8_t> bytesOf(const WWN& wwn)
{
    return {wwn.wwn, sizeof wwn.wwn};
}

QString wwnText(const WWN& wwn)
{
    QStringList bytes;
    for (const std::uint8_t byte : wwn.wwn)
        bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(QLatin1Char('.'));
}

// FDMI's texts are meant to be ASCII; a byte that is not UTF-8 shows as a replacement character.
std::optional<QString> meaningful(const std::optional<QByteArray>& text)
{
    if (!text)
        return std::nullopt;
    QString decoded = QString::fromUtf8(*text);
    return isMeaningfulText(decoded) ? std::optional<QString>(std::move(decoded)) : std::nullopt;
}

void addText(AttributeListWriter& list, std::uint16_t tag, const std::optional<QString>& text)
{
    if (text)
        list.addText(tag, *text);
}

void addWwn(AttributeListWriter& list, std::uint16_t tag, const std::optional<WWN>& wwn)
{
    if (wwn)
        list.addBytes(tag, bytesOf(*wwn));
}

void addU32(AttributeListWriter& list, std::uint16_t tag, const std::optional<std::uint32_t>& value)
{
    if (value)
        list.addU32(tag, *value);
}

// A number the pages show as such: all ones when the fabric does not give it.
void addU32OrNotAvailable(AttributeListWriter& list, std::uint16_t tag, const std::optional<std::uint32_t>& value)
{
    list.addU32(tag, value.value_or(KAVO_VALUE_NOT_AVAILABLE));
}

void addFcId(AttributeListWriter& list, const std::optional<std::uint32_t>& portId)
{
    std::uint8_t fcId[8] = {};  // the 24-bit id as a u32, then 4 zero bytes, as for a local port
    storeLe(fcId, portId.value_or(KAVO_VALUE_NOT_AVAILABLE));
    list.addBytes(KAVO_PORT_FC_ID, fcId);
}

template <typename Convert>
std::optional<std::uint32_t> converted(const std::optional<std::uint32_t>& value, Convert convert)
{
    return value ? std::optional<std::uint32_t>(convert(*value)) : std::nullopt;
}

std::optional<std::uint32_t> nameServerId(const FabricDirectory& directory, const WWN& port)
{
    const auto it = directory.nameServerIds.find(wwnToU64(port));
    return it == directory.nameServerIds.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
}

// FDMI's state where the port registered one; else online when the name server lists it, as it
// lists only ports logged in to the fabric.
std::optional<std::uint32_t> portState(const fdmi::AttributeBlock& attributes, const FabricDirectory& directory,
                                       const WWN& port)
{
    if (const std::optional<std::uint32_t> registered = attributes.u32(fdmi::kPortState))
        return fdmi::libraryPortState(*registered);
    if (nameServerId(directory, port))
        return KAVO_PORT_STATE_OPERATIONAL;
    return std::nullopt;
}

std::vector<std::uint8_t> serverList(const QString& hostName)
{
    AttributeListWriter list;
    list.addText(KAVO_SERVER_NAME, hostName);
    return list.bytes();
}

struct FdmiPort
{
    const RegisteredPort& port;
    const fdmi::AttributeBlock& hba;
    const fdmi::AttributeBlock& attributes;
    std::optional<WWN> nodeWwn;
    QString hostName;
};

std::vector<std::uint8_t> fdmiHbaList(const FdmiPort& p)
{
    const fdmi::AttributeBlock& h = p.hba;
    AttributeListWriter list;
    list.addText(KAVO_HBA_HOST_NAME, p.hostName);
    addText(list, KAVO_HBA_ATTR_202, meaningful(h.text(fdmi::kHbaManufacturer)));
    addText(list, KAVO_HBA_SERIAL_NUMBER, meaningful(h.text(fdmi::kHbaSerialNumber)));
    addText(list, KAVO_HBA_MODEL, meaningful(h.text(fdmi::kHbaModel)));
    addText(list, KAVO_HBA_DESCRIPTION, meaningful(h.text(fdmi::kHbaModelDescription)));
    addWwn(list, KAVO_HBA_NODE_WWN, p.nodeWwn);
    addText(list, KAVO_HBA_NODE_SYMBOLIC_NAME, meaningful(h.text(fdmi::kHbaNodeSymbolicName)));
    addText(list, KAVO_HBA_HARDWARE_VERSION, meaningful(h.text(fdmi::kHbaHardwareVersion)));
    addText(list, KAVO_HBA_OPTION_ROM_VERSION, meaningful(h.text(fdmi::kHbaOptionRomVersion)));
    addText(list, KAVO_HBA_FIRMWARE_VERSION, meaningful(h.text(fdmi::kHbaFirmwareVersion)));
    addU32OrNotAvailable(list, KAVO_HBA_NUMBER_OF_PORTS, h.u32(fdmi::kHbaNumberOfPorts));
    // FDMI has no driver name and no PCI device id.
    list.addU32(KAVO_HBA_DEVICE_ID, KAVO_VALUE_NOT_AVAILABLE);
    addText(list, KAVO_HBA_DRIVER_VERSION, meaningful(h.text(fdmi::kHbaDriverVersion)));
    return list.bytes();
}

std::vector<std::uint8_t> fdmiPortList(const FdmiPort& p, const FabricDirectory& directory, const WWN& fabric)
{
    const fdmi::AttributeBlock& a = p.attributes;
    AttributeListWriter list;
    addWwn(list, KAVO_PORT_NODE_WWN, p.nodeWwn);
    list.addBytes(KAVO_PORT_PORT_WWN, bytesOf(p.port.portWwn));
    addText(list, KAVO_PORT_SYMBOLIC_NAME, meaningful(a.text(fdmi::kPortSymbolicName)));
    const std::optional<std::uint32_t> portId = a.u32(fdmi::kPortIdentifier);
    addFcId(list, portId ? std::optional<std::uint32_t>(*portId & 0xFFFFFF) : nameServerId(directory, p.port.portWwn));
    addU32(list, KAVO_PORT_TYPE, converted(a.u32(fdmi::kPortType), fdmi::libraryPortType));
    addU32(list, KAVO_PORT_STATE, portState(a, directory, p.port.portWwn));
    addU32(list, KAVO_PORT_SUPPORTED_COS, converted(a.u32(fdmi::kPortSupportedClasses), fdmi::libraryClassMask));
    if (const auto active = a.fc4Types(fdmi::kPortActiveFc4Types))
        list.addBytes(KAVO_PORT_OTHER_FC4_TYPES, *active);
    if (const auto supported = a.fc4Types(fdmi::kPortFc4Types))
        list.addBytes(KAVO_PORT_FC4_TYPES, *supported);
    addU32(list, KAVO_PORT_SUPPORTED_SPEED, converted(a.u32(fdmi::kPortSupportedSpeed), fdmi::librarySpeedMask));
    addU32(list, KAVO_PORT_SPEED, converted(a.u32(fdmi::kPortCurrentSpeed), fdmi::libraryCurrentSpeed));
    addU32OrNotAvailable(list, KAVO_PORT_MAX_FRAME_SIZE, a.u32(fdmi::kPortMaxFrameSize));
    addText(list, KAVO_PORT_OS_DEVICE_NAME, meaningful(a.text(fdmi::kPortOsDeviceName)));
    addU32OrNotAvailable(list, KAVO_PORT_DISCOVERED_PORTS, a.u32(fdmi::kPortDiscoveredPorts));
    list.addBytes(KAVO_PORT_FABRIC_NAME, bytesOf(a.wwn(fdmi::kPortFabricName).value_or(fabric)));
    return list.bytes();
}

RemoteAdapter fdmiAdapter(const RegisteredPort& port, const FabricDirectory& directory, const WWN& fabric)
{
    const RegisteredHba& hba = directory.hbas[port.hba];
    const fdmi::AttributeBlock& hbaAttributes = hba.attributes ? *hba.attributes : kNoAttributes;
    const fdmi::AttributeBlock& attributes = port.attributes ? *port.attributes : kNoAttributes;
    std::optional<WWN> nodeWwn = attributes.wwn(fdmi::kPortNodeName);
    if (!nodeWwn)
        nodeWwn = hbaAttributes.wwn(fdmi::kHbaNodeName);
    std::vector<QByteArray> symbolicNames;
    for (const auto& name : {attributes.text(fdmi::kPortSymbolicName), hbaAttributes.text(fdmi::kHbaNodeSymbolicName)}) {
        if (name)
            symbolicNames.push_back(*name);
    }
    const FdmiPort p{port, hbaAttributes, attributes, nodeWwn,
                     remoteHostName(attributes.text(fdmi::kPortHostName), symbolicNames, nodeWwn, port.portWwn)};
    RemoteAdapter adapter;
    adapter.portWwn = port.portWwn;
    adapter.nodeWwn = nodeWwn;
    adapter.fabricWwn = fabric;
    adapter.model = meaningful(hbaAttributes.text(fdmi::kHbaModel));
    for (const QByteArray& name : symbolicNames) {
        if (!adapter.model)
            adapter.model = modelFromSymbolicName(QString::fromUtf8(name));
    }
    adapter.hostName = p.hostName;
    adapter.serverList = serverList(p.hostName);
    adapter.hbaList = fdmiHbaList(p);
    adapter.portList = fdmiPortList(p, directory, fabric);
    return adapter;
}

// What the name server says of an initiator: its names and id, the rest is not available.
RemoteAdapter nameServerAdapter(const NameServerInitiator& initiator, const WWN& fabric)
{
    std::vector<QByteArray> symbolicNames;
    for (const auto& name : {initiator.portSymbolicName, initiator.nodeSymbolicName}) {
        if (name)
            symbolicNames.push_back(*name);
    }
    RemoteAdapter adapter;
    adapter.portWwn = initiator.portWwn;
    adapter.nodeWwn = initiator.nodeWwn;
    adapter.fabricWwn = fabric;
    for (const QByteArray& name : symbolicNames) {
        if (!adapter.model)
            adapter.model = modelFromSymbolicName(QString::fromUtf8(name));
    }
    adapter.hostName = remoteHostName(std::nullopt, symbolicNames, initiator.nodeWwn, initiator.portWwn);
    adapter.serverList = serverList(adapter.hostName);

    AttributeListWriter hba;
    hba.addText(KAVO_HBA_HOST_NAME, adapter.hostName);
    addText(hba, KAVO_HBA_MODEL, adapter.model);
    addWwn(hba, KAVO_HBA_NODE_WWN, initiator.nodeWwn);
    addText(hba, KAVO_HBA_NODE_SYMBOLIC_NAME, meaningful(initiator.nodeSymbolicName));
    hba.addU32(KAVO_HBA_NUMBER_OF_PORTS, KAVO_VALUE_NOT_AVAILABLE);
    hba.addU32(KAVO_HBA_DEVICE_ID, KAVO_VALUE_NOT_AVAILABLE);
    adapter.hbaList = hba.bytes();

    AttributeListWriter port;
    addWwn(port, KAVO_PORT_NODE_WWN, initiator.nodeWwn);
    port.addBytes(KAVO_PORT_PORT_WWN, bytesOf(initiator.portWwn));
    addText(port, KAVO_PORT_SYMBOLIC_NAME, meaningful(initiator.portSymbolicName));
    addFcId(port, initiator.portId);
    // The name server lists only ports that are logged in to the fabric.
    port.addU32(KAVO_PORT_STATE, KAVO_PORT_STATE_OPERATIONAL);
    addU32(port, KAVO_PORT_SUPPORTED_COS, converted(initiator.classes, fdmi::libraryClassMask));
    port.addU32(KAVO_PORT_MAX_FRAME_SIZE, KAVO_VALUE_NOT_AVAILABLE);
    port.addU32(KAVO_PORT_DISCOVERED_PORTS, KAVO_VALUE_NOT_AVAILABLE);
    port.addBytes(KAVO_PORT_FABRIC_NAME, bytesOf(fabric));
    adapter.portList = port.bytes();
    return adapter;
}

}  // namespace

std::optional<QByteArray> hostNameField(const QByteArray& symbolicName)
{
    const QList<QByteArray> words = symbolicName.simplified().split(' ');
    for (const QByteArray& word : words) {
        if (word.startsWith("HN:") && word.size() > 3)
            return word.mid(3);
    }
    return std::nullopt;
}

QString remoteHostName(const std::optional<QByteArray>& fdmiHostName, const std::vector<QByteArray>& symbolicNames,
                       const std::optional<WWN>& nodeWwn, const WWN& portWwn)
{
    std::optional<QString> name = meaningful(fdmiHostName);
    for (const QByteArray& symbolic : symbolicNames) {
        if (!name)
            name = meaningful(hostNameField(symbolic));
    }
    if (!name)
        name = wwnText(nodeWwn.value_or(portWwn));
    return QString::fromUtf8(utf8Prefix(*name, kHostNameBytes));
}

std::vector<RemoteAdapter> remoteAdapters(const FabricDirectory& directory, const WWN& fabric)
{
    std::vector<RemoteAdapter> adapters;
    adapters.reserve(directory.ports.size() + directory.nameServerOnly.size());
    for (const RegisteredPort& port : directory.ports)
        adapters.push_back(fdmiAdapter(port, directory, fabric));
    for (const NameServerInitiator& initiator : directory.nameServerOnly)
        adapters.push_back(nameServerAdapter(initiator, fabric));
    return adapters;
}

}  // namespace kavo::fabric
