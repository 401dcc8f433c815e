#include "fccodes.h"

#include "kavoapi.h"
#include "kavospeeds.h"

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
    {"Unknown", KAVO_PORT_TYPE_UNKNOWN},
    {"Other", KAVO_PORT_TYPE_OTHER},
    {"Not Present", KAVO_PORT_TYPE_NOT_PRESENT},
    {"NPort (fabric via point-to-point)", KAVO_PORT_TYPE_NPORT},
    {"NLPort (fabric via loop)", KAVO_PORT_TYPE_NLPORT},
    {"LPort (private loop)", KAVO_PORT_TYPE_LPORT},
    {"Point-To-Point (direct nport connection)", KAVO_PORT_TYPE_PTP},
    {"NPIV VPORT", KAVO_PORT_TYPE_NPORT},
};

// The transport's fc_port_state_names. Blocked is the transport holding I/O while the link is
// away; Marginal is a port that still passes traffic over a degraded link; Not Present and
// Deleted have no state of their own in the list.
constexpr TextCode kPortStates[] = {
    {"Unknown", KAVO_PORT_STATE_UNKNOWN},
    {"Not Present", KAVO_PORT_STATE_UNKNOWN},
    {"Online", KAVO_PORT_STATE_OPERATIONAL},
    {"Offline", KAVO_PORT_STATE_USER_OFFLINE},
    {"Blocked", KAVO_PORT_STATE_LINK_DOWN},
    {"Bypassed", KAVO_PORT_STATE_BYPASSED},
    {"Diagnostics", KAVO_PORT_STATE_DIAGNOSTICS},
    {"Linkdown", KAVO_PORT_STATE_LINK_DOWN},
    {"Error", KAVO_PORT_STATE_ERROR},
    {"Loopback", KAVO_PORT_STATE_LOOPBACK},
    {"Deleted", KAVO_PORT_STATE_UNKNOWN},
    {"Marginal", KAVO_PORT_STATE_OPERATIONAL},
};

constexpr TextCode kClasses[] = {
    {"Class 1", KAVO_COS_CLASS_1},
    {"Class 2", KAVO_COS_CLASS_2},
    {"Class 3", KAVO_COS_CLASS_3},
    {"Class 4", 0},
    {"Class 6", 0},
    {"Class F", 0},
};

std::optional<std::uint32_t> lookup(std::span<const TextCode> table, const QString& text)
{
    for (const TextCode& entry : table) {
        if (text == QLatin1String(entry.text))
            return entry.code;
    }
    return std::nullopt;
}

// The transport's fc_port_speed_names: each rate of the list's speed bits as "<rate> Gbit".
std::optional<std::uint32_t> speedBit(const QString& name)
{
    if (!name.endsWith(QLatin1String(" Gbit")))
        return std::nullopt;
    const QStringView digits = QStringView(name).chopped(5);
    for (const SpeedRate& rate : kSpeedRates) {
        if (digits == QString::number(rate.gigabits))
            return rate.bit;
    }
    return std::nullopt;
}

bool isUnknownText(const QString& text)
{
    return text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0;
}

// A list of names joined by ", ", each known to `code`, their codes or'ed.
template <typename Code>
std::optional<std::uint32_t> combinedMask(const QString& text, Code code)
{
    std::uint32_t mask = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto bits = code(part.trimmed());
        if (!bits)
            return std::nullopt;
        mask |= *bits;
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
        return KAVO_SPEED_NOT_REPORTED;
    if (text == QLatin1String("Not Negotiated"))
        return KAVO_SPEED_NOT_ESTABLISHED;
    return speedBit(text);
}

std::optional<std::uint32_t> supportedSpeedMask(const QString& text)
{
    if (isUnknownText(text))
        return KAVO_SPEED_NOT_REPORTED;
    QString names = text;
    names.remove(QLatin1String("Not Negotiated"));
    return combinedMask(names, speedBit);
}

std::optional<std::uint32_t> classMask(const QString& text)
{
    if (text.compare(QLatin1String("unspecified"), Qt::CaseInsensitive) == 0)
        return 0;
    return combinedMask(text, [](const QString& name) { return lookup(kClasses, name); });
}

}  // namespace kavo::linux_fc
