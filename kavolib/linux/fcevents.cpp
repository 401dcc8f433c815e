/*
 * Turns raw netlink datagrams into queued FC events. A datagram is walked message by message, and
 * each SCSI transport message has its header fields and lengths checked before its fields are
 * copied out. FcEventFeed then adds the adapter's port name, read from sysfs, and pushes the
 * events in arrival order. Dropped messages reach the queue only as a count; the particular
 * FcMessageProblem stays with parseFcEvent's caller.
 */
#include "fcevents.h"

#include "sysfsformats.h"

#include <algorithm>
#include <cstring>

namespace kavo::linux_fc {

namespace {

// Copies instead of casting, since the offset may not be aligned for T. It checks no bounds:
// callers must first make sure that offset + sizeof(T) bytes are there.
template <typename T>
T readAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

constexpr std::size_t align4(std::size_t length)
{
    // Rounds up to a multiple of 4: 57 gives 60, 60 stays 60.
    return (length + 3) & ~std::size_t{3};
}

// The netlink header's own types: NLMSG_NOOP, NLMSG_ERROR, NLMSG_DONE, NLMSG_OVERRUN.
constexpr bool isControlMessage(std::uint16_t type)
{
    return type >= 1 && type <= 4;
}

}  // namespace

FcMessageParse parseFcEvent(std::span<const std::uint8_t> payload)
{
    // Must come first: the reads at fixed offsets below all end within these 40 bytes.
    if (payload.size() < kFcNlEventSize)
        return {std::nullopt, FcMessageProblem::Short};
    if (readAt<std::uint8_t>(payload, 0) != kScsiNlVersion)
        return {std::nullopt, FcMessageProblem::BadVersion};
    if (readAt<std::uint8_t>(payload, 1) != kScsiNlTransportFc)
        return {std::nullopt, FcMessageProblem::NotFc};
    if (readAt<std::uint16_t>(payload, 2) != kScsiNlMagic)
        return {std::nullopt, FcMessageProblem::BadMagic};
    if (readAt<std::uint16_t>(payload, 4) != kFcNlAsyncEvent)
        return {std::nullopt, FcMessageProblem::NotAsyncEvent};
    const std::size_t messageLength = readAt<std::uint16_t>(payload, 6);
    if (messageLength < kFcNlEventSize || messageLength > payload.size())
        return {std::nullopt, FcMessageProblem::BadLength};
    const std::size_t dataLength = readAt<std::uint16_t>(payload, 26);
    // Data starts at 36, inside the 40-byte struct, so 4 bytes of data fit a message length of 40,
    // while 8 need at least 44.
    if (kFcNlEventDataOffset + dataLength > messageLength)
        return {std::nullopt, FcMessageProblem::DataBeyondMessage};

    // Zeroed so that data shorter than the fields leaves the remaining bytes 0.
    KavoFcEvent event{};
    event.seconds = readAt<std::uint64_t>(payload, 8);
    event.vendorId = readAt<std::uint64_t>(payload, 16);
    event.hostNumber = readAt<std::uint16_t>(payload, 24);
    // Keeps the length the message states, even where the copy into event.data is cut to that
    // field's size.
    event.dataLength = static_cast<std::uint32_t>(dataLength);
    event.eventNumber = readAt<std::uint32_t>(payload, 28);
    event.eventCode = readAt<std::uint32_t>(payload, 32);
    // The plain events carry one 32-bit datum; shorter data is read as far as it goes.
    std::memcpy(&event.eventData, payload.data() + kFcNlEventDataOffset, std::min<std::size_t>(dataLength, 4));
    std::memcpy(event.data, payload.data() + kFcNlEventDataOffset, std::min<std::size_t>(dataLength, sizeof event.data));
    return {event, FcMessageProblem::None};
}

DatagramParse parseNetlinkDatagram(std::span<const std::uint8_t> datagram)
{
    DatagramParse parse;
    std::size_t offset = 0;
    while (offset < datagram.size()) {
        const std::span<const std::uint8_t> rest = datagram.subspan(offset);
        if (rest.size() < kNetlinkHeaderSize) {
            ++parse.malformed;
            break;
        }
        // Counts the header too, so a bare 40-byte event gives 56.
        const std::size_t length = readAt<std::uint32_t>(rest, 0);
        // Nothing after a header whose length does not hold can be trusted to start a message.
        if (length < kNetlinkHeaderSize || length > rest.size()) {
            ++parse.malformed;
            break;
        }
        const auto type = readAt<std::uint16_t>(rest, 4);
        if (type == kScsiTransportMessage) {
            // Padding is left out of the payload. A bad event does not end the walk, because the
            // netlink length still locates the next message.
            FcMessageParse message = parseFcEvent(rest.subspan(kNetlinkHeaderSize, length - kNetlinkHeaderSize));
            if (message.event)
                parse.events.push_back(*message.event);
            else
                ++parse.malformed;
        } else if (!isControlMessage(type)) {
            ++parse.malformed;
        }
        // The last message may come without its padding: with length 57 and 57 bytes left, the
        // step is 57, not 60.
        offset += std::min(align4(length), rest.size());
    }
    return parse;
}

FcEventFeed::FcEventFeed(std::shared_ptr<const SysfsIo> sysfs, SysfsLayout layout, std::shared_ptr<FcEventQueue> queue)
    : m_sysfs(std::move(sysfs)), m_layout(std::move(layout)), m_queue(std::move(queue))
{
}

// Sets the WWN before the push, as the parser leaves it zero.
void FcEventFeed::feed(std::span<const std::uint8_t> datagram)
{
    DatagramParse parse = parseNetlinkDatagram(datagram);
    if (parse.malformed > 0)
        m_queue->countMalformed(parse.malformed);
    for (KavoFcEvent& event : parse.events) {
        event.portWwn = portOf(event.hostNumber);
        m_queue->push(event);
    }
}

WWN FcEventFeed::portOf(std::uint32_t hostNumber) const
{
    // Read afresh each time: a host that went and came back has a new number.
    const SysfsText text = m_sysfs->read(m_layout.fcHost(QStringLiteral("host%1").arg(hostNumber)) +
                                         QStringLiteral("/port_name"));
    if (!text.ok())
        return WWN{};
    // Unparsable text also gives zeros, so the event is still queued, without its adapter's name.
    return parseWwn(text.text).value_or(WWN{});
}

}  // namespace kavo::linux_fc
