// The FC transport's texts (port_type, port_state, speed, supported_speeds, supported_classes)
// turned into the codes of the library's port attribute list. Pure table look-ups.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kavo::linux_fc {

// Port type codes of the port list (0x305).
enum PortTypeCode : std::uint32_t {
    kPortTypeUnknown = 1,
    kPortTypeOther = 2,
    kPortTypeNotPresent = 3,
    kPortTypeNPort = 5,    // fabric attached
    kPortTypeNLPort = 6,   // public loop
    kPortTypeLPort = 20,   // private loop
    kPortTypePtp = 21,     // point to point
};

// Port state codes of the port list (0x306).
enum PortStateCode : std::uint32_t {
    kPortStateUnknown = 1,
    kPortStateOnline = 2,
    kPortStateOffline = 3,
    kPortStateBypassed = 4,
    kPortStateDiagnostics = 5,
    kPortStateLinkDown = 6,
    kPortStateError = 7,
    kPortStateLoopback = 8,
};

// Speed bits of the port list (0x30A, 0x30B): the FC transport's own bit values, which give
// 1, 2 and 10 Gbit/s the codes 1, 2 and 4 the program names; a link whose speed was not
// negotiated is the program's code 5.
enum SpeedCode : std::uint32_t {
    kSpeedUnknown = 0,
    kSpeed1G = 0x1,
    kSpeed2G = 0x2,
    kSpeed10G = 0x4,
    kSpeed4G = 0x8,
    kSpeed8G = 0x10,
    kSpeed16G = 0x20,
    kSpeed32G = 0x40,
    kSpeed20G = 0x80,
    kSpeed40G = 0x100,
    kSpeed50G = 0x200,
    kSpeed100G = 0x400,
    kSpeed25G = 0x800,
    kSpeed64G = 0x1000,
    kSpeed128G = 0x2000,
    kSpeed256G = 0x4000,
    kSpeedNotEstablished = 5,
};

// None for a text the transport does not print.
std::optional<std::uint32_t> portTypeCode(const QString& text);
std::optional<std::uint32_t> portStateCode(const QString& text);
// The current speed: one name, "unknown" (0) or "Not Negotiated" (5).
std::optional<std::uint32_t> speedCode(const QString& text);
// supported_speeds: names joined by ", ", or "unknown" (0). "Not Negotiated" adds nothing.
std::optional<std::uint32_t> supportedSpeedMask(const QString& text);
// supported_classes: "Class 1, Class 3", or "unspecified" (0). The mask holds classes 1 (1),
// 2 (2) and 3 (4); classes 4 and 6 have no bit there and are dropped.
std::optional<std::uint32_t> classMask(const QString& text);

}  // namespace kavo::linux_fc
