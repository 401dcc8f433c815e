// The CT_IU preamble: revision, IN_ID, GS type and subtype, options, command or response code,
// Maximum/Residual Size, then reason code, explanation and vendor unique of a reject.
#include "ctiu.h"

#include "wirebytes.h"

#include <algorithm>

namespace kavo::fcgs {

namespace {

// Byte offsets within the preamble.
constexpr std::size_t kRevisionAt = 0;
constexpr std::size_t kGsTypeAt = 4;
constexpr std::size_t kGsSubtypeAt = 5;
constexpr std::size_t kCommandAt = 8;
constexpr std::size_t kSizeAt = 10;
constexpr std::size_t kReasonAt = 13;
constexpr std::size_t kExplanationAt = 14;
constexpr std::size_t kVendorAt = 15;

struct Preamble
{
    std::uint8_t gsType = 0;
    std::uint8_t gsSubtype = 0;
    std::uint16_t code = 0;
    std::uint16_t size = 0;  // Maximum/Residual Size, in words
    std::uint8_t reason = 0;
    std::uint8_t explanation = 0;
};

// IN_ID and options stay zero: the requester's id is the fabric's to fill in, and this library
// asks for no partial-response or exchange options.
std::vector<std::uint8_t> encodePreamble(const Preamble& preamble, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(kCtPreambleSize + payload.size());
    frame.push_back(kCtRevision);
    wire::appendBe24(frame, 0);  // IN_ID
    frame.push_back(preamble.gsType);
    frame.push_back(preamble.gsSubtype);
    frame.push_back(0);  // options
    frame.push_back(0);  // reserved
    wire::appendBe16(frame, preamble.code);
    wire::appendBe16(frame, preamble.size);
    frame.push_back(0);  // reserved
    frame.push_back(preamble.reason);
    frame.push_back(preamble.explanation);
    frame.push_back(0);  // vendor unique
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

bool hasPreamble(std::span<const std::uint8_t> frame)
{
    return frame.size() >= kCtPreambleSize && frame[kRevisionAt] == kCtRevision;
}

std::size_t wordsOf(std::size_t bytes)
{
    return (bytes + 3) / 4;
}

}  // namespace

std::vector<std::uint8_t> encodeCtRequest(std::uint8_t gsType, std::uint8_t gsSubtype, std::uint16_t command,
                                          std::uint16_t maxResponseWords, std::span<const std::uint8_t> payload)
{
    return encodePreamble({gsType, gsSubtype, command, maxResponseWords, 0, 0}, payload);
}

CtReply parseCtReply(std::span<const std::uint8_t> frame, std::uint8_t gsType, std::uint8_t gsSubtype)
{
    CtReply reply;
    if (!hasPreamble(frame) || frame[kGsTypeAt] != gsType || frame[kGsSubtypeAt] != gsSubtype)
        return reply;
    switch (wire::be16(frame, kCommandAt)) {
    case kCtAccept:
        reply.kind = CtReply::Kind::Accept;
        reply.residualWords = wire::be16(frame, kSizeAt);
        reply.payload = frame.subspan(kCtPreambleSize);
        break;
    case kCtReject:
        reply.kind = CtReply::Kind::Reject;
        reply.reason = frame[kReasonAt];
        reply.explanation = frame[kExplanationAt];
        reply.vendorUnique = frame[kVendorAt];
        break;
    default:
        break;
    }
    return reply;
}

std::optional<CtRequestView> parseCtRequest(std::span<const std::uint8_t> frame)
{
    if (!hasPreamble(frame))
        return std::nullopt;
    CtRequestView request;
    request.gsType = frame[kGsTypeAt];
    request.gsSubtype = frame[kGsSubtypeAt];
    request.command = wire::be16(frame, kCommandAt);
    request.maxResponseWords = wire::be16(frame, kSizeAt);
    request.payload = frame.subspan(kCtPreambleSize);
    return request;
}

std::vector<std::uint8_t> encodeCtAccept(const CtRequestView& request, std::span<const std::uint8_t> payload,
                                         std::uint16_t residualWords)
{
    // What does not fit the size the requester asked for is held back and counted as residual,
    // so the requester sees a partial answer rather than a frame larger than its buffer.
    std::size_t residual = residualWords;
    if (request.maxResponseWords != 0 && wordsOf(payload.size()) > request.maxResponseWords) {
        residual += wordsOf(payload.size()) - request.maxResponseWords;
        payload = payload.first(std::size_t{request.maxResponseWords} * 4);
    }
    const auto residualField = static_cast<std::uint16_t>(std::min<std::size_t>(residual, 0xFFFF));
    return encodePreamble({request.gsType, request.gsSubtype, kCtAccept, residualField, 0, 0}, payload);
}

std::vector<std::uint8_t> encodeCtReject(const CtRequestView& request, std::uint8_t reason,
                                         std::uint8_t explanation)
{
    return encodePreamble({request.gsType, request.gsSubtype, kCtReject, 0, reason, explanation}, {});
}

}  // namespace kavo::fcgs
