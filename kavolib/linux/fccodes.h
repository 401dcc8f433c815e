// The FC transport's texts (port_type, port_state, speed, supported_speeds, supported_classes)
// turned into the codes of the library's port attribute list (kavoapi.h). Pure table look-ups.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kavo::linux_fc {

// None for a text the transport does not print.
std::optional<std::uint32_t> portTypeCode(const QString& text);
std::optional<std::uint32_t> portStateCode(const QString& text);
// The current speed: one name ("8 Gbit", a rate of kavospeeds.h), "unknown" (0) or "Not Negotiated" (5).
std::optional<std::uint32_t> speedCode(const QString& text);
// supported_speeds: names joined by ", ", or "unknown" (0). "Not Negotiated" adds nothing.
std::optional<std::uint32_t> supportedSpeedMask(const QString& text);
// supported_classes: "Class 1, Class 3", or "unspecified" (0). The mask holds classes 1 (1),
// 2 (2) and 3 (4); classes 4 and 6 have no bit there and are dropped.
std::optional<std::uint32_t> classMask(const QString& text);

}  // namespace kavo::linux_fc
