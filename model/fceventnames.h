// What the program calls each FC event: a label for JSON and metrics ("link_down"), a text for
// people ("Link down"), and an FPIN's kind read from its first descriptor.
#pragma once

#include "kavoapi.h"

#include <QString>

#include <cstdint>

// "link_down", ...; a code the kernel may add later reads "event_0x1234".
QString FcEventLabel(std::uint32_t code);
// "Link down", ...; an unknown code reads "FC event 0x1234".
QString FcEventText(std::uint32_t code);
// The first descriptor's kind of an FPIN or FPIN acknowledgement ("link_integrity", "delivery",
// "peer_congestion", "congestion", or "descriptor_0x…"); empty for other events and for an FPIN
// too short to name one.
QString FpinKindLabel(const KavoFcEvent& event);
// The label with the FPIN's kind: "fpin" becomes "fpin_congestion".
QString FcEventKindLabel(const KavoFcEvent& event);
// The event names an adapter (the library knew the host number's port).
bool FcEventHasPort(const KavoFcEvent& event);
// Whether the event says the link went down or the port offline, or came (back) up.
bool IsLinkDownEvent(std::uint32_t code);
bool IsLinkUpEvent(std::uint32_t code);
