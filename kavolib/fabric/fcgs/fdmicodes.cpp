// FDMI's port codes and the library's, as tables read both ways where a code has a counterpart.
#include "fdmicodes.h"

#include "kavoapi.h"

#include <span>

namespace kavo::fcgs::fdmi {

namespace {

struct CodePair
{
    std::uint32_t fdmi;
    std::uint32_t library;
};

constexpr std::uint32_t kFdmiPortTypeUnidentified = 0x00;
constexpr std::uint32_t kLibraryPortTypeUnknown = KAVO_PORT_TYPE_UNKNOWN;

// FC-GS's Nx_Port (7Fh, "N_Port or NL_Port") and B_Port (85h), like the library's G_Port and
// "other", have no counterpart on the other side and read as unknown there.
constexpr CodePair kPortTypes[] = {
    {0x01, KAVO_PORT_TYPE_NPORT},   // N_Port: the library's N_Port on a fabric
    {0x02, KAVO_PORT_TYPE_NLPORT},  // NL_Port: public loop
    {0x82, KAVO_PORT_TYPE_FLPORT},  // FL_Port
    {0x81, KAVO_PORT_TYPE_FPORT},   // F_Port
    {0x84, KAVO_PORT_TYPE_EPORT},   // E_Port
};
// Ports the library tells apart by their attachment but FDMI by their kind alone: a private loop
// port is an NL_Port, a point-to-point port an N_Port. One way only.
constexpr CodePair kPortTypesFromLibraryOnly[] = {
    {0x02, KAVO_PORT_TYPE_LPORT},  // L_Port (private loop)
    {0x01, KAVO_PORT_TYPE_PTP},    // point to point
};

// FDMI's speed bits (FC-GS-7) and the FC transport's: equal up to 40G FC, apart past it.
// The Ethernet speeds of an FCoE port become the transport's bit of the same rate.
constexpr CodePair kSpeeds[] = {
    {0x00000001, KAVO_SPEED_1G},
    {0x00000002, KAVO_SPEED_2G},
    {0x00000004, KAVO_SPEED_10G},
    {0x00000008, KAVO_SPEED_4G},
    {0x00000010, KAVO_SPEED_8G},
    {0x00000020, KAVO_SPEED_16G},
    {0x00000040, KAVO_SPEED_32G},
    {0x00000080, KAVO_SPEED_20G},
    {0x00000100, KAVO_SPEED_40G},
    {0x00000200, KAVO_SPEED_128G},
    {0x00000400, KAVO_SPEED_64G},
    {0x00000800, KAVO_SPEED_256G},
    {0x00080000, KAVO_SPEED_25G},   // 25 Gb Ethernet
    {0x00100000, KAVO_SPEED_50G},   // 50 Gb Ethernet
    {0x00040000, KAVO_SPEED_100G},  // 100 Gb Ethernet
};
// Ethernet rates the transport already has a bit for through the FC rate above: one way only.
constexpr CodePair kSpeedsFromFdmiOnly[] = {
    {0x00010000, KAVO_SPEED_10G},  // 10 Gb Ethernet
    {0x00020000, KAVO_SPEED_40G},  // 40 Gb Ethernet
};
constexpr std::uint32_t kFdmiSpeedNotEstablished = 0x8000;
constexpr std::uint32_t kLibrarySpeedNotEstablished = KAVO_SPEED_NOT_ESTABLISHED;

// FDMI's Supported Classes of Service: Class F 01h, Class 1 02h, Class 2 04h, Class 3 08h.
constexpr CodePair kClasses[] = {
    {0x02, KAVO_COS_CLASS_1},
    {0x04, KAVO_COS_CLASS_2},
    {0x08, KAVO_COS_CLASS_3},
};

// FDMI's port states are the HBA API's: 1 unknown, 2 online, 3 offline, 4 bypassed,
// 5 diagnostics, 6 link down, 7 error, 8 loopback (9 degraded has no counterpart).
constexpr std::uint32_t kPortStateUnknown = KAVO_PORT_STATE_UNKNOWN;
constexpr std::uint32_t kLastSharedPortState = KAVO_PORT_STATE_LOOPBACK;

std::uint32_t toLibrary(std::span<const CodePair> table, std::uint32_t fdmi, std::uint32_t otherwise)
{
    for (const CodePair& pair : table) {
        if (pair.fdmi == fdmi)
            return pair.library;
    }
    return otherwise;
}

std::uint32_t toFdmi(std::span<const CodePair> table, std::uint32_t library, std::uint32_t otherwise)
{
    for (const CodePair& pair : table) {
        if (pair.library == library)
            return pair.fdmi;
    }
    return otherwise;
}

std::uint32_t libraryBits(std::span<const CodePair> table, std::uint32_t fdmiBits)
{
    std::uint32_t bits = 0;
    for (const CodePair& pair : table) {
        if (fdmiBits & pair.fdmi)
            bits |= pair.library;
    }
    return bits;
}

std::uint32_t fdmiBits(std::span<const CodePair> table, std::uint32_t libraryBitsIn)
{
    std::uint32_t bits = 0;
    for (const CodePair& pair : table) {
        if (libraryBitsIn & pair.library)
            bits |= pair.fdmi;
    }
    return bits;
}

bool isSingleBit(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

std::uint32_t libraryPortType(std::uint32_t fdmiPortType)
{
    return toLibrary(kPortTypes, fdmiPortType, kLibraryPortTypeUnknown);
}

std::uint32_t fdmiPortType(std::uint32_t libraryPortType)
{
    const std::uint32_t shared = toFdmi(kPortTypes, libraryPortType, kFdmiPortTypeUnidentified);
    return shared != kFdmiPortTypeUnidentified
               ? shared
               : toFdmi(kPortTypesFromLibraryOnly, libraryPortType, kFdmiPortTypeUnidentified);
}

std::uint32_t libraryClassMask(std::uint32_t fdmiClasses)
{
    return libraryBits(kClasses, fdmiClasses);
}

std::uint32_t fdmiClasses(std::uint32_t libraryMask)
{
    return fdmiBits(kClasses, libraryMask);
}

std::uint32_t librarySpeedMask(std::uint32_t fdmiSpeeds)
{
    return libraryBits(kSpeeds, fdmiSpeeds) | libraryBits(kSpeedsFromFdmiOnly, fdmiSpeeds);
}

std::uint32_t fdmiSpeedMask(std::uint32_t librarySpeeds)
{
    return fdmiBits(kSpeeds, librarySpeeds);
}

std::uint32_t libraryCurrentSpeed(std::uint32_t fdmiSpeed)
{
    if (fdmiSpeed == kFdmiSpeedNotEstablished)
        return kLibrarySpeedNotEstablished;
    // One speed or none: several bits, or a bit without a counterpart, is no current speed.
    if (!isSingleBit(fdmiSpeed))
        return 0;
    return librarySpeedMask(fdmiSpeed);
}

std::uint32_t fdmiCurrentSpeed(std::uint32_t librarySpeed)
{
    if (librarySpeed == kLibrarySpeedNotEstablished)
        return kFdmiSpeedNotEstablished;
    if (!isSingleBit(librarySpeed))
        return 0;
    return fdmiSpeedMask(librarySpeed);
}

std::uint32_t libraryPortState(std::uint32_t fdmiState)
{
    return fdmiState >= kPortStateUnknown && fdmiState <= kLastSharedPortState ? fdmiState : kPortStateUnknown;
}

std::uint32_t fdmiPortState(std::uint32_t libraryState)
{
    return libraryPortState(libraryState);
}

}  // namespace kavo::fcgs::fdmi
