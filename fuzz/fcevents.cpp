// The FC transport's netlink datagrams (struct nlmsghdr, then struct fc_nl_event) as the event
// socket receives them: any bytes. Parsing must stay within them, take no more events than the
// bytes can hold, and keep each event's lengths to what its message said; the feed must queue
// exactly the events parsed.
#include "fuzzcheck.h"
#include "linux/fcevents.h"

#include <memory>

using namespace kavo;
using namespace kavo::linux_fc;

namespace {

// Host 3 has a port name; every other host number is unknown.
class OneHostSysfs : public SysfsIo
{
public:
    SysfsText read(const QString& path) const override
    {
        if (path == QStringLiteral("/sys/class/fc_host/host3/port_name"))
            return {SysfsText::State::Ok, QStringLiteral("0x21000024ff3c11a0")};
        return {SysfsText::State::Missing, {}};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> datagram(data, size);
    const DatagramParse parse = parseNetlinkDatagram(datagram);
    Promise(parse.events.size() <= size / (kNetlinkHeaderSize + kFcNlEventSize), "no more events than the bytes hold");
    Promise(parse.events.size() + parse.malformed <= size / kNetlinkHeaderSize + 1, "no more messages than headers fit");
    for (const KavoFcEvent& event : parse.events) {
        Promise(event.dataLength <= 0xFFFF, "event_datalen is 16 bits");
        Promise(kFcNlEventDataOffset + event.dataLength <= size, "the data lies within the datagram");
        Promise(event.hostNumber <= 0xFFFF, "host_no is 16 bits");
    }
    auto queue = std::make_shared<FcEventQueue>(FcEventQueue::kDefaultCapacity);
    FcEventFeed feed(std::make_shared<OneHostSysfs>(), SysfsLayout{QStringLiteral("/sys")}, queue);
    feed.feed(datagram);
    const KavoEventSourceState state = queue->state();
    Promise(state.received == parse.events.size(), "the feed queues every event parsed");
    Promise(state.malformed == parse.malformed, "the feed counts every message dropped");
    return 0;
}
