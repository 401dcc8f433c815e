// FDMI's codes for a port's type, classes of service, speeds and state, turned into the codes of
// the library's port attribute list and back (the emulator registers what a topology says).
// A code with no counterpart becomes the other side's "unknown" rather than a near value.
#pragma once

#include <cstdint>

namespace kavo::fcgs::fdmi {

// FC-GS port types (00h unidentified, 01h N_Port, 02h NL_Port, 03h F/NL_Port, 7Fh Nx_Port,
// 81h F_Port, 82h FL_Port, 84h E_Port, 85h B_Port) and the library's (KAVO_PORT_TYPE_*).
// Nx_Port (7Fh, "N_Port or NL_Port", what some drivers register), F/NL_Port and B_Port read as
// unknown. The library's private-loop port and point-to-point port become FDMI's NL_Port and
// N_Port.
std::uint32_t libraryPortType(std::uint32_t fdmiPortType);
std::uint32_t fdmiPortType(std::uint32_t libraryPortType);

// Classes of service: FC-GS bits (Class F 01h, Class 1 02h, Class 2 04h, Class 3 08h, ...) and
// the library's mask (KAVO_COS_CLASS_*).
std::uint32_t libraryClassMask(std::uint32_t fdmiClasses);
std::uint32_t fdmiClasses(std::uint32_t libraryMask);

// Speeds: FDMI's speed bits and the library's (the FC transport's bits); a bit without a
// counterpart is dropped. FDMI's Ethernet rates (FCoE) become the transport's bit of the same
// rate. The current speed "not established" (FDMI 8000h) is the library's 5; a current speed of
// several bits, or of one without a counterpart, is 0 (unknown).
std::uint32_t librarySpeedMask(std::uint32_t fdmiSpeeds);
std::uint32_t fdmiSpeedMask(std::uint32_t librarySpeeds);
std::uint32_t libraryCurrentSpeed(std::uint32_t fdmiSpeed);
std::uint32_t fdmiCurrentSpeed(std::uint32_t librarySpeed);

// Port state: FDMI's values, which are the HBA API's as the library's (KAVO_PORT_STATE_*, 1 to 8)
// are; FDMI's 9 (degraded) has no counterpart.
std::uint32_t libraryPortState(std::uint32_t fdmiState);
std::uint32_t fdmiPortState(std::uint32_t libraryState);

}  // namespace kavo::fcgs::fdmi
