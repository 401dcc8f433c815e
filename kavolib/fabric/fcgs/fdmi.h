// The Fabric Device Management Interface of the fabric's Management Server (GS type FAh,
// subtype 10h), read side only: the registered HBAs (GRHL), an HBA's registered ports (GRPL),
// an HBA's attributes (GHAT) and a port's attributes (GPAT). Payloads after the CT_IU preamble;
// the parsers refuse a payload that is short or inconsistent (none) rather than guess.
#pragma once

#include "kavotypes.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavo::fcgs::fdmi {

enum Command : std::uint16_t {
    kGrhl = 0x0100,
    kGhat = 0x0101,
    kGrpl = 0x0102,
    kGpat = 0x0110,
};

// HBA attribute types.
enum HbaAttribute : std::uint16_t {
    kHbaNodeName = 0x0001,
    kHbaManufacturer = 0x0002,
    kHbaSerialNumber = 0x0003,
    kHbaModel = 0x0004,
    kHbaModelDescription = 0x0005,
    kHbaHardwareVersion = 0x0006,
    kHbaDriverVersion = 0x0007,
    kHbaOptionRomVersion = 0x0008,
    kHbaFirmwareVersion = 0x0009,
    kHbaOsNameAndVersion = 0x000A,
    kHbaMaxCtPayload = 0x000B,
    kHbaNodeSymbolicName = 0x000C,
    kHbaVendorSpecificInfo = 0x000D,
    kHbaNumberOfPorts = 0x000E,
    kHbaFabricName = 0x000F,
    kHbaBiosVersion = 0x0010,
    kHbaBiosState = 0x0011,
    kHbaVendorIdentifier = 0x00E0,
};

// Port attribute types.
enum PortAttribute : std::uint16_t {
    kPortFc4Types = 0x0001,
    kPortSupportedSpeed = 0x0002,
    kPortCurrentSpeed = 0x0003,
    kPortMaxFrameSize = 0x0004,
    kPortOsDeviceName = 0x0005,
    kPortHostName = 0x0006,
    kPortNodeName = 0x0007,
    kPortPortName = 0x0008,
    kPortSymbolicName = 0x0009,
    kPortType = 0x000A,
    kPortSupportedClasses = 0x000B,
    kPortFabricName = 0x000C,
    kPortActiveFc4Types = 0x000D,
    kPortState = 0x0101,
    kPortDiscoveredPorts = 0x0102,
    kPortIdentifier = 0x0103,
};

// One attribute entry: its type and its value as it stood on the wire, padding included.
struct Attribute
{
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;
};

// An attribute block: a count, then the entries. The typed readers answer none when the entry is
// absent or its value is not of the form its type has (a text without its NUL, a number of
// another width), so a bad entry reads as absent, never as a wrong value.
struct AttributeBlock
{
    std::vector<Attribute> entries;

    const Attribute* find(std::uint16_t type) const;
    // The bytes before the first NUL; none without a NUL.
    std::optional<QByteArray> text(std::uint16_t type) const;
    std::optional<std::uint32_t> u32(std::uint16_t type) const;
    std::optional<WWN> wwn(std::uint16_t type) const;
    std::optional<std::array<std::uint8_t, 32>> fc4Types(std::uint16_t type) const;

    // Builders, for the emulator and the tests: a text gets its NUL and is padded to 4 bytes;
    // texts are cut to 255 bytes and byte values to 256 (FC-GS's longest values), and byte
    // values are padded to 4 bytes.
    void addText(std::uint16_t type, const QByteArray& text);
    void addU32(std::uint16_t type, std::uint32_t value);
    void addWwn(std::uint16_t type, const WWN& value);
    void addBytes(std::uint16_t type, std::span<const std::uint8_t> value);
};

// Requests.
inline std::vector<std::uint8_t> grhlRequest() { return {}; }
std::vector<std::uint8_t> hbaIdentifierRequest(const WWN& hbaId);  // GHAT, GRPL
std::vector<std::uint8_t> portNameRequest(const WWN& portName);    // GPAT

// Answers. A count larger than the bytes hold, or than 65,536, refuses the whole answer before
// anything is allocated for it; so does an attribute entry whose length is under 4, not a
// multiple of 4, or past the end.
std::optional<std::vector<WWN>> parseGrhl(std::span<const std::uint8_t> payload);
std::optional<std::vector<WWN>> parseGrpl(std::span<const std::uint8_t> payload);
struct HbaAttributes
{
    WWN hbaId{};
    std::vector<WWN> ports;  // the registered port list
    AttributeBlock attributes;
};
// GHAT's accept is read in both layouts fabrics are known to send: the HBA Identifier, the
// Registered Port List and the HBA Attribute Block (as RHBA's request carries them), or the port
// list and the attribute block alone. Payloads whose first 8 bytes are the identifier asked about
// are the first; any other starts with the port count. The answer's hbaId is the one asked about.
enum class GhatLayout { WithIdentifier, WithoutIdentifier };
GhatLayout ghatLayoutOf(std::span<const std::uint8_t> payload, const WWN& asked);
std::optional<HbaAttributes> parseGhat(std::span<const std::uint8_t> payload, const WWN& asked);
std::optional<AttributeBlock> parseGpat(std::span<const std::uint8_t> payload);
// consumed: the bytes the block took, count included; what follows is not read.
std::optional<AttributeBlock> parseAttributeBlock(std::span<const std::uint8_t> bytes, std::size_t& consumed);

// The server side, for the emulator and the tests.
std::optional<WWN> parseWwnRequest(std::span<const std::uint8_t> payload);  // GHAT, GRPL, GPAT
std::vector<std::uint8_t> encodeGrhl(std::span<const WWN> hbaIds);
std::vector<std::uint8_t> encodeGrpl(std::span<const WWN> portNames);
std::vector<std::uint8_t> encodeGhat(const HbaAttributes& hba, GhatLayout layout = GhatLayout::WithIdentifier);
std::vector<std::uint8_t> encodeGpat(const AttributeBlock& attributes);
std::vector<std::uint8_t> encodeAttributeBlock(const AttributeBlock& attributes);

}  // namespace kavo::fcgs::fdmi
