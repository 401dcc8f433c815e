// FDMI's codes for a port's type, classes of service, speeds and state, turned into the codes of
// the library's port attribute list and back (the emulator registers what a topology says).
// A code with no counterpart becomes the other side's "unknown" rather than a near value.
#pragma once

#include <cstdint>

namespace kavo::fcgs::fdmi {

// FC-GS port types (00h unidentified, 01h N_Port, 02h NL_Port, 03h F/NL_Port, 7Fh Nx_Port,
// 81h F_Port, 82h FL_Port, 84h E_Port, 85h B_Port) and the library's (model/valueformatter's
// table: 1 unknown, 2 other, 3 not present, 5 N_Port on a fabric, 6 NL_Port, 7 FL_Port,
// 8 F_Port, 9 E_Port, 10 G_Port, 20 L_Port, 21 point to point).
// Nx_Port (7Fh, "N_Port or NL_Port", what some drivers register), F/NL_Port and B_Port read as
// unknown. The library's private-loop port and point-to-point port become FDMI's NL_Port and
// N_Port.
std::uint32_t libraryPortType(std::uint32_t fdmiPortType);
std::uint32_t fdmiPortType(std::uint32_t libraryPortType);

// Classes of service: FC-GS bits (Class F 01h, Class 1 02h, Class 2 04h, Class 3 08h, ...) and
// the library's mask (Class 1 = 1, Class 2 = 2, Class 3 = 4).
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

// Port state: FDMI's values and the library's codes (1 unknown, 2 online, 3 offline,
// 4 bypassed, 5 diagnostics, 6 link down, 7 error, 8 loopback).
std::uint32_t libraryPortState(std::uint32_t fdmiState);
std::uint32_t fdmiPortState(std::uint32_t libraryState);

}  // namespace kavo::fcgs::fdmi
