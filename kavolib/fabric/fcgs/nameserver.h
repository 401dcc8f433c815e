// Requests to the fabric's Directory Server (name server, GS type FCh, subtype 02h) and their
// answers, as payloads after the CT_IU preamble: the port identifiers of an FC-4 type (GID_FT),
// then per port its port name (GPN_ID), node name (GNN_ID), FC-4 features (GFF_ID) and
// symbolic names (GSPN_ID, GSNN_NN). Every parser refuses a payload that is short or
// inconsistent (none) rather than guess.
#pragma once

#include "kavotypes.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavo::fcgs::ns {

enum Command : std::uint16_t {
    kGpnId = 0x0112,
    kGnnId = 0x0113,
    kGcsId = 0x0114,
    kGspnId = 0x0118,
    kGffId = 0x011F,
    kGsnnNn = 0x0139,
    kGidFt = 0x0171,
};

inline constexpr std::uint8_t kFc4TypeFcp = 0x08;

// Requests.
std::vector<std::uint8_t> gidFtRequest(std::uint8_t fc4Type);
// GPN_ID, GNN_ID, GCS_ID, GFF_ID and GSPN_ID name one port by its 24-bit identifier.
std::vector<std::uint8_t> portIdRequest(std::uint32_t portId);
std::vector<std::uint8_t> nodeNameRequest(const WWN& nodeName);  // GSNN_NN

// Answers.
struct PortIdList
{
    std::vector<std::uint32_t> ids;
    bool complete = false;  // the last entry carried the "last" flag
};
// Reads entries up to the one flagged last; bytes after it are the buffer's slack. Without the
// flag the answer was cut short (complete false). None for no entry, a piece of an entry, or
// more than 65,536 entries.
std::optional<PortIdList> parseGidFt(std::span<const std::uint8_t> payload);
std::optional<WWN> parseName(std::span<const std::uint8_t> payload);  // GPN_ID, GNN_ID

struct FcpFeatures
{
    bool target = false;
    bool initiator = false;
};
// The FCP (type 08h) nibble of the FC-4 Features.
std::optional<FcpFeatures> parseGffId(std::span<const std::uint8_t> payload);
// GCS_ID: the port's Class of Service word as it logged in (bit 0 class F, bit n class n).
std::optional<std::uint32_t> parseGcsId(std::span<const std::uint8_t> payload);
// GSPN_ID, GSNN_NN: a length byte, then that many bytes of text (at most 255). The text ends at
// a NUL within the length (some registrants count one); none when the length passes the bytes.
std::optional<QByteArray> parseSymbolicName(std::span<const std::uint8_t> payload);

// The server side, for the emulator and the tests.
// The FC-4 type; none for a request scoped to one domain or area, which is not answered.
std::optional<std::uint8_t> parseGidFtRequest(std::span<const std::uint8_t> payload);
std::optional<std::uint32_t> parsePortIdRequest(std::span<const std::uint8_t> payload);
std::optional<WWN> parseNodeNameRequest(std::span<const std::uint8_t> payload);
// The "last" flag goes on the last id; an empty list is not an accept (the server rejects), and
// encodes as an empty payload.
std::vector<std::uint8_t> encodeGidFt(std::span<const std::uint32_t> ids);
std::vector<std::uint8_t> encodeName(const WWN& name);
std::vector<std::uint8_t> encodeGffId(const FcpFeatures& features);
std::vector<std::uint8_t> encodeGcsId(std::uint32_t classes);
std::vector<std::uint8_t> encodeSymbolicName(const QByteArray& name);  // cut to 255 bytes, padded to a word

}  // namespace kavo::fcgs::ns
