// Name server payloads. GID_FT's accept is a list of 4-byte entries (control byte, 24-bit port
// id) whose last entry has bit 7 of its control byte set; GFF_ID's accept is the 128-byte FC-4
// Features object, 4 bits per FC-4 type.
#include "nameserver.h"

#include "wirebytes.h"

namespace kavo::fcgs::ns {

namespace {

constexpr std::size_t kGidFtEntrySize = 4;
constexpr std::uint8_t kLastEntry = 0x80;
constexpr std::size_t kNameSize = 8;
constexpr std::size_t kFc4FeaturesSize = 128;
constexpr std::size_t kMaxSymbolicName = 255;

// The features of type T sit in word T / 8 at bits 4 * (T % 8) of that big-endian word: for FCP
// (08h) the low nibble of the word's last byte, byte 7.
constexpr std::size_t kFcpFeaturesByte = (kFc4TypeFcp / 8) * 4 + 3 - (kFc4TypeFcp % 8) / 2;
constexpr unsigned kFcpFeaturesShift = (kFc4TypeFcp % 2) * 4;
static_assert(kFcpFeaturesByte == 7 && kFcpFeaturesShift == 0);
constexpr std::uint8_t kFeatureTarget = 0x1;
constexpr std::uint8_t kFeatureInitiator = 0x2;

std::vector<std::uint8_t> portIdEntry(std::uint8_t control, std::uint32_t portId)
{
    std::vector<std::uint8_t> entry;
    entry.reserve(4);
    entry.push_back(control);
    wire::appendBe24(entry, portId & 0xFFFFFF);
    return entry;
}

}  // namespace

std::vector<std::uint8_t> gidFtRequest(std::uint8_t fc4Type)
{
    // Reserved, domain scope, area scope: zero asks the whole fabric.
    return {0, 0, 0, fc4Type};
}

std::vector<std::uint8_t> portIdRequest(std::uint32_t portId)
{
    return portIdEntry(0, portId);
}

std::vector<std::uint8_t> nodeNameRequest(const WWN& nodeName)
{
    return encodeName(nodeName);
}

std::optional<PortIdList> parseGidFt(std::span<const std::uint8_t> payload)
{
    PortIdList list;
    for (std::size_t at = 0; at + kGidFtEntrySize <= payload.size(); at += kGidFtEntrySize) {
        if (list.ids.size() == wire::kMaxEntries)
            return std::nullopt;
        list.ids.push_back(wire::be24(payload, at + 1));
        if (payload[at] & kLastEntry) {
            list.complete = true;
            return list;  // what follows the last entry is the buffer's slack, not entries
        }
    }
    // Without the last flag the answer was cut short (the server held back the rest); a piece
    // of an entry or no entry at all is not an answer.
    if (list.ids.empty() || payload.size() % kGidFtEntrySize != 0)
        return std::nullopt;
    return list;
}

std::optional<WWN> parseName(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kNameSize)
        return std::nullopt;
    return wire::wwnAt(payload, 0);
}

std::optional<FcpFeatures> parseGffId(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kFc4FeaturesSize)
        return std::nullopt;
    const auto bits = static_cast<std::uint8_t>(payload[kFcpFeaturesByte] >> kFcpFeaturesShift);
    return FcpFeatures{(bits & kFeatureTarget) != 0, (bits & kFeatureInitiator) != 0};
}

std::optional<std::uint32_t> parseGcsId(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    return wire::be32(payload, 0);
}

std::optional<QByteArray> parseSymbolicName(std::span<const std::uint8_t> payload)
{
    if (payload.empty() || payload.size() - 1 < payload[0])
        return std::nullopt;
    QByteArray name(reinterpret_cast<const char*>(payload.data() + 1), payload[0]);
    // Some registrants count a terminating NUL in the length; the name ends there.
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return name;
}

std::optional<std::uint8_t> parseGidFtRequest(std::span<const std::uint8_t> payload)
{
    // Only the whole fabric is answered: a request scoped to a domain or area is refused
    // rather than answered too widely.
    if (payload.size() < 4 || payload[1] != 0 || payload[2] != 0)
        return std::nullopt;
    return payload[3];
}

std::optional<std::uint32_t> parsePortIdRequest(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    return wire::be24(payload, 1);
}

std::optional<WWN> parseNodeNameRequest(std::span<const std::uint8_t> payload)
{
    return parseName(payload);
}

std::vector<std::uint8_t> encodeGidFt(std::span<const std::uint32_t> ids)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(ids.size() * kGidFtEntrySize);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint8_t control = i + 1 == ids.size() ? kLastEntry : 0;
        const std::vector<std::uint8_t> entry = portIdEntry(control, ids[i]);
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    return payload;
}

std::vector<std::uint8_t> encodeName(const WWN& name)
{
    std::vector<std::uint8_t> payload;
    wire::appendWwn(payload, name);
    return payload;
}

std::vector<std::uint8_t> encodeGffId(const FcpFeatures& features)
{
    std::vector<std::uint8_t> payload(kFc4FeaturesSize, 0);
    const std::uint8_t bits = (features.target ? kFeatureTarget : 0) | (features.initiator ? kFeatureInitiator : 0);
    payload[kFcpFeaturesByte] = static_cast<std::uint8_t>(bits << kFcpFeaturesShift);
    return payload;
}

std::vector<std::uint8_t> encodeGcsId(std::uint32_t classes)
{
    std::vector<std::uint8_t> payload;
    wire::appendBe32(payload, classes);
    return payload;
}

std::vector<std::uint8_t> encodeSymbolicName(const QByteArray& name)
{
    const QByteArray cut = name.left(static_cast<qsizetype>(kMaxSymbolicName));
    std::vector<std::uint8_t> payload;
    payload.reserve(static_cast<std::size_t>(cut.size()) + 4);
    payload.push_back(static_cast<std::uint8_t>(cut.size()));
    payload.insert(payload.end(), cut.begin(), cut.end());
    wire::padToWord(payload);
    return payload;
}

}  // namespace kavo::fcgs::ns
