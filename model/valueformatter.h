// Turns every value the program shows (names, ids, codes, masks, library statuses) into its text.
#pragma once

#include "kavotypes.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

class CValueFormatter
{
public:
    virtual ~CValueFormatter() = default;

    // Message of the status's low byte followed by " (n)", n being that byte.
    QString FormatStatus(std::int32_t status) const;
    // "%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X", byte 0 first.
    QString FormatWwn(const WWN& wwn) const;
    // Upper-case hexadecimal without leading zeros.
    QString FormatFcId(std::uint32_t fcId) const;
    // Four little-endian 16-bit words as "%04X %04X %04X %04X".
    QString FormatLun(std::span<const std::uint8_t, 8> lun) const;
    QString FormatPortType(std::uint32_t code) const;
    QString FormatPortState(std::uint32_t code) const;
    QString FormatPortSpeed(std::uint32_t code) const;
    // The speeds a port speed code names, in Gbit/s, ascending; empty for "not reported", "not
    // established" and codes of no known speed.
    static std::vector<int> PortSpeedGigabits(std::uint32_t code);
    // Class-of-service names joined by ", " and ended by ".".
    QString FormatCos(std::uint32_t mask) const;
    // Four lines of eight "XX " groups, separated by "\r\n".
    QString FormatFc4Types(std::span<const std::uint8_t, 32> map) const;

    // False for the library's mark of a 32-bit number it does not have: all bits set, as for a
    // counter the adapter does not keep. Such a number is shown as an empty text, never as if read.
    static bool IsAvailable(std::uint32_t value);
    // Decimal, or empty when not available.
    QString FormatCount(std::uint32_t value) const;
    // At least four upper-case hexadecimal digits, or empty when not available.
    QString FormatDeviceId(std::uint32_t deviceId) const;
};
