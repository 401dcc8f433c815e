// The CT_IU of FC Generic Services (FC-GS): the 16-byte preamble every name-server and
// management-server request and response begins with, then the command's payload. All fields
// are big-endian on the wire. Pure encoding and parsing; nothing here knows how a frame travels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavo::fcgs {

inline constexpr std::size_t kCtPreambleSize = 16;
inline constexpr std::uint8_t kCtRevision = 0x01;

// Well-known addresses of the fabric's services.
inline constexpr std::uint32_t kDirectoryServerId = 0xFFFFFC;
inline constexpr std::uint32_t kManagementServerId = 0xFFFFFA;

// GS type and subtype of the services this library asks.
inline constexpr std::uint8_t kGsTypeDirectory = 0xFC;
inline constexpr std::uint8_t kGsSubtypeNameServer = 0x02;
inline constexpr std::uint8_t kGsTypeManagement = 0xFA;
inline constexpr std::uint8_t kGsSubtypeFdmi = 0x10;

inline constexpr std::uint16_t kCtReject = 0x8001;  // FS_RJT
inline constexpr std::uint16_t kCtAccept = 0x8002;  // FS_ACC

// Reason codes of an FS_RJT that the library tells apart.
inline constexpr std::uint8_t kRejectInvalidCommand = 0x01;
inline constexpr std::uint8_t kRejectInvalidVersion = 0x02;
inline constexpr std::uint8_t kRejectLogicalError = 0x03;
inline constexpr std::uint8_t kRejectInvalidIuSize = 0x04;
inline constexpr std::uint8_t kRejectLogicalBusy = 0x05;
inline constexpr std::uint8_t kRejectProtocolError = 0x07;
inline constexpr std::uint8_t kRejectUnableToPerform = 0x09;
inline constexpr std::uint8_t kRejectNotSupported = 0x0B;

// A request as a client sends it. maxResponseWords goes into the Maximum/Residual Size field:
// the largest accept payload, in 4-byte words, the client can take (0: no limit).
std::vector<std::uint8_t> encodeCtRequest(std::uint8_t gsType, std::uint8_t gsSubtype, std::uint16_t command,
                                          std::uint16_t maxResponseWords, std::span<const std::uint8_t> payload);

// A response as the client reads it. The payload view points into the parsed frame.
struct CtReply
{
    enum class Kind {
        Accept,     // FS_ACC; payload holds the answer
        Reject,     // FS_RJT; reason, explanation and vendor say why
        Malformed,  // shorter than the preamble, another revision, another service, or another code
    };
    Kind kind = Kind::Malformed;
    std::uint8_t reason = 0;
    std::uint8_t explanation = 0;
    std::uint8_t vendorUnique = 0;
    // Of an accept: the words the server held back because they did not fit the maximum size
    // asked for. Nonzero means the payload is partial.
    std::uint16_t residualWords = 0;
    std::span<const std::uint8_t> payload;
};

// Checks the revision and that the response is of the service asked (gsType, gsSubtype).
CtReply parseCtReply(std::span<const std::uint8_t> frame, std::uint8_t gsType, std::uint8_t gsSubtype);

// The server side, for the fabric-services emulator and the tests.
struct CtRequestView
{
    std::uint8_t gsType = 0;
    std::uint8_t gsSubtype = 0;
    std::uint16_t command = 0;
    std::uint16_t maxResponseWords = 0;  // 0: no limit
    std::span<const std::uint8_t> payload;
};

// None when the frame is shorter than the preamble or of another revision.
std::optional<CtRequestView> parseCtRequest(std::span<const std::uint8_t> frame);
// An FS_ACC of the request's service. A payload longer than the request's maximum size is cut
// to it, and the words cut off are added to residualWords: the requester sees a partial answer.
std::vector<std::uint8_t> encodeCtAccept(const CtRequestView& request, std::span<const std::uint8_t> payload,
                                         std::uint16_t residualWords = 0);
// An FS_RJT of the request's service, without payload.
std::vector<std::uint8_t> encodeCtReject(const CtRequestView& request, std::uint8_t reason,
                                         std::uint8_t explanation);

}  // namespace kavo::fcgs
