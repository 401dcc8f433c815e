#include "fccodes.h"

#include <QStringList>

#include <span>

namespace kavo::linux_fc {

namespace {

struct TextCode
{
    const char* text;
    std::uint32_t code;
};

// The transport's fc_port_type_names. An NPIV virtual port is an N_Port logged in to a fabric.
constexpr TextCode kPortTypes[] = {
    {"Unknown", kPortTypeUnknown},
    {"Other", kPortTypeOther},
    {"Not Present", kPortTypeNotPresent},
    {"NPort (fabric via point-to-point)", kPortTypeNPort},
    {"NLPort (fabric via loop)", kPortTypeNLPort},
    {"LPort (private loop)", kPortTypeLPort},
    {"Point-To-Point (direct nport connection)", kPortTypePtp},
    {"NPIV VPORT", kPortTypeNPort},
};

// The transport's fc_port_state_names. Blocked is the transport holding I/O while the link is
// away; Marginal is a port that still passes traffic over a degraded link; Not Present and
// Deleted have no state of their own in the list.
constexpr TextCode kPortStates[] = {
    {"Unknown", kPortStateUnknown},
    {"Not Present", kPortStateUnknown},
    {"Online", kPortStateOnline},
    {"Offline", kPortStateOffline},
    {"Blocked", kPortStateLinkDown},
    {"Bypassed", kPortStateBypassed},
    {"Diagnostics", kPortStateDiagnostics},
    {"Linkdown", kPortStateLinkDown},
    {"Error", kPortStateError},
    {"Loopback", kPortStateLoopback},
    {"Deleted", kPortStateUnknown},
    {"Marginal", kPortStateOnline},
};

// The transport's fc_port_speed_names.
constexpr TextCode kSpeeds[] = {
    {"1 Gbit", kSpeed1G},     {"2 Gbit", kSpeed2G},     {"4 Gbit", kSpeed4G},
    {"10 Gbit", kSpeed10G},   {"8 Gbit", kSpeed8G},     {"16 Gbit", kSpeed16G},
    {"32 Gbit", kSpeed32G},   {"20 Gbit", kSpeed20G},   {"40 Gbit", kSpeed40G},
    {"50 Gbit", kSpeed50G},   {"100 Gbit", kSpeed100G}, {"25 Gbit", kSpeed25G},
    {"64 Gbit", kSpeed64G},   {"128 Gbit", kSpeed128G}, {"256 Gbit", kSpeed256G},
};

constexpr TextCode kClasses[] = {
    {"Class 1", 0x1}, {"Class 2", 0x2}, {"Class 3", 0x4}, {"Class 4", 0}, {"Class 6", 0}, {"Class F", 0},
};

std::optional<std::uint32_t> lookup(std::span<const TextCode> table, const QString& text)
{
    for (const TextCode& entry : table) {
        if (text == QLatin1String(entry.text))
            return entry.code;
    }
    return std::nullopt;
}

bool isUnknownText(const QString& text)
{
    return text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0;
}

// A list of names joined by ", ", each found in the table, their codes or'ed.
std::optional<std::uint32_t> combinedMask(std::span<const TextCode> table, const QString& text)
{
    std::uint32_t mask = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto code = lookup(table, part.trimmed());
        if (!code)
            return std::nullopt;
        mask |= *code;
    }
    return mask;
}

}  // namespace

std::optional<std::uint32_t> portTypeCode(const QString& text)
{
    return lookup(kPortTypes, text);
}

std::optional<std::uint32_t> portStateCode(const QString& text)
{
    return lookup(kPortStates, text);
}

std::optional<std::uint32_t> speedCode(const QString& text)
{
    if (isUnknownText(text))
        return kSpeedUnknown;
    if (text == QLatin1String("Not Negotiated"))
        return kSpeedNotEstablished;
    return lookup(kSpeeds, text);
}

std::optional<std::uint32_t> supportedSpeedMask(const QString& text)
{
    if (isUnknownText(text))
        return kSpeedUnknown;
    QString names = text;
    names.remove(QLatin1String("Not Negotiated"));
    return combinedMask(kSpeeds, names);
}

std::optional<std::uint32_t> classMask(const QString& text)
{
    if (text.compare(QLatin1String("unspecified"), Qt::CaseInsensitive) == 0)
        return 0;
    return combinedMask(kClasses, text);
}

}  // namespace kavo::linux_fc
