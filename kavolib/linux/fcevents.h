// The FC transport's events as the kernel posts them on its netlink socket (NETLINK_SCSITRANSPORT,
// the FC events group): netlink messages of type SCSI_TRANSPORT_MSG, each carrying one
// struct fc_nl_event (<scsi/scsi_netlink_fc.h>) in the host's byte order. Every length in them is
// checked against the bytes received; a message that does not hold is dropped and counted.
#pragma once

#include "common/fceventqueue.h"
#include "sysfsio.h"
#include "sysfslayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kavo::linux_fc {

// The layouts of <linux/netlink.h> and <scsi/scsi_netlink*.h>, as this reader relies on them.
inline constexpr std::size_t kNetlinkHeaderSize = 16;       // struct nlmsghdr
inline constexpr std::uint16_t kScsiTransportMessage = 0x11;  // NLMSG_MIN_TYPE + 1
inline constexpr std::uint8_t kScsiNlVersion = 1;
inline constexpr std::uint8_t kScsiNlTransportFc = 1;
inline constexpr std::uint16_t kScsiNlMagic = 0xA1B2;
inline constexpr std::uint16_t kFcNlAsyncEvent = 0x0100;
inline constexpr std::size_t kFcNlEventSize = 40;       // sizeof(struct fc_nl_event), 8-aligned
inline constexpr std::size_t kFcNlEventDataOffset = 36;  // event_data, where a longer payload starts

enum class FcMessageProblem {
    None,
    Short,           // fewer bytes than a struct fc_nl_event
    BadVersion,      // scsi_nl_hdr.version is not SCSI_NL_VERSION
    NotFc,           // another transport's message
    BadMagic,
    NotAsyncEvent,   // an FC message of another type
    BadLength,       // msglen below the event's size or beyond the bytes received
    DataBeyondMessage,  // event_datalen reaches past msglen
};

struct FcMessageParse
{
    std::optional<KavoFcEvent> event;  // the port WWN still zero: the reader fills it
    FcMessageProblem problem = FcMessageProblem::None;
};

// One netlink message's payload: a struct fc_nl_event and its data.
FcMessageParse parseFcEvent(std::span<const std::uint8_t> payload);

struct DatagramParse
{
    std::vector<KavoFcEvent> events;
    std::uint32_t malformed = 0;  // messages dropped, a torn netlink header counting as one
};

// What one recv() of the socket gave: netlink messages, one after the other, 4-aligned.
DatagramParse parseNetlinkDatagram(std::span<const std::uint8_t> datagram);

// Decodes datagrams into the queue, naming each event's adapter by the port_name of its
// /sys/class/fc_host/hostN. The socket's thread feeds it; tests feed it bytes of their own.
class FcEventFeed
{
public:
    FcEventFeed(std::shared_ptr<const SysfsIo> sysfs, SysfsLayout layout, std::shared_ptr<FcEventQueue> queue);

    void feed(std::span<const std::uint8_t> datagram);

private:
    // All zeros when the host number names no fc_host with a readable port name.
    WWN portOf(std::uint32_t hostNumber) const;

    const std::shared_ptr<const SysfsIo> m_sysfs;
    const SysfsLayout m_layout;
    const std::shared_ptr<FcEventQueue> m_queue;
};

}  // namespace kavo::linux_fc
