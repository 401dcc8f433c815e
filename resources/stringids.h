// Ids of the program's texts in the string table.
#pragma once

namespace ids {

inline constexpr unsigned IDS_PROGRAM_TITLE = 128;  // "Velmora Utility"
inline constexpr unsigned IDS_APP_NAME = 57344;
inline constexpr unsigned IDS_READY = 57345;

// Command prompts: "status text\ntool tip".
inline constexpr unsigned ID_SORT_BY_HOST = 32772;
inline constexpr unsigned ID_SORT_BY_FABRIC = 32773;
inline constexpr unsigned ID_LOCAL_ONLY = 32774;
inline constexpr unsigned ID_REDISCOVER = 32775;
inline constexpr unsigned ID_RESET_ADAPTER = 32776;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

inline constexpr unsigned IDS_UNKNOWN = 61204;
inline constexpr unsigned IDS_PORTTYPE_OTHER = 61205;
inline constexpr unsigned IDS_PORTTYPE_NOT_PRESENT = 61206;
inline constexpr unsigned IDS_PORTTYPE_FABRIC = 61207;
inline constexpr unsigned IDS_PORTTYPE_PUBLIC_LOOP = 61208;
inline constexpr unsigned IDS_PORTTYPE_FABRIC_PORT = 61209;
inline constexpr unsigned IDS_PORTTYPE_FABRIC_EXPANSION_PORT = 61210;
inline constexpr unsigned IDS_PORTTYPE_GENERIC_FABRIC_PORT = 61212;
inline constexpr unsigned IDS_PORTTYPE_PRIVATE_LOOP = 61213;
inline constexpr unsigned IDS_PORTTYPE_POINT_TO_POINT = 61214;
inline constexpr unsigned IDS_SPEED_NOT_REPORTED = 61215;
inline constexpr unsigned IDS_SPEED_1G = 61216;
inline constexpr unsigned IDS_SPEED_2G = 61217;
inline constexpr unsigned IDS_SPEED_10G = 61218;
inline constexpr unsigned IDS_SPEED_NOT_ESTABLISHED = 61219;
inline constexpr unsigned IDS_STATE_OPERATIONAL = 61220;
inline constexpr unsigned IDS_STATE_USER_OFFLINE = 61221;
inline constexpr unsigned IDS_STATE_BYPASSED = 61222;
inline constexpr unsigned IDS_STATE_DIAGNOSTICS = 61223;
inline constexpr unsigned IDS_STATE_LINK_DOWN = 61224;
inline constexpr unsigned IDS_STATE_PORT_ERROR = 61225;
inline constexpr unsigned IDS_STATE_LOOPBACK = 61226;
inline constexpr unsigned IDS_NOT_SUPPORTED = 61227;
inline constexpr unsigned IDS_CLASS_1 = 61228;
inline constexpr unsigned IDS_CLASS_2 = 61229;
inline constexpr unsigned IDS_CLASS_3 = 61230;
inline constexpr unsigned IDS_UNAVAILABLE = 61231;
inline constexpr unsigned IDS_ARGUMENT_ERROR = 61232;
inline constexpr unsigned IDS_ILLEGAL_WWN = 61233;
inline constexpr unsigned IDS_ILLEGAL_INDEX = 61234;
inline constexpr unsigned IDS_BUFFER_TOO_SMALL = 61235;
inline constexpr unsigned IDS_ERROR_OPENING_RESOURCE = 61236;
inline constexpr unsigned IDS_ERROR_READING_RESOURCE = 61237;
inline constexpr unsigned IDS_INVALID_BASE_ADDRESS = 61238;
inline constexpr unsigned IDS_IMAGE_TOO_SHORT = 61239;
inline constexpr unsigned IDS_IMAGE_TOO_LONG = 61240;
inline constexpr unsigned IDS_BAD_CHECKSUM = 61241;
inline constexpr unsigned IDS_IMAGE_INCOMPATIBLE = 61242;
inline constexpr unsigned IDS_IO_BUFFER_OVERFLOW = 61243;
inline constexpr unsigned IDS_IO_TIMED_OUT = 61244;
inline constexpr unsigned IDS_LINK_UNAVAILABLE = 61245;
inline constexpr unsigned IDS_BUFFER_ALLOCATION = 61246;
inline constexpr unsigned IDS_NO_LOCAL_HBA = 61247;
inline constexpr unsigned IDS_INSUFFICIENT_BUFFER = 61248;
inline constexpr unsigned IDS_NOT_OSTREL_PORT = 61249;
inline constexpr unsigned IDS_HELP_NOT_FOUND = 61250;
inline constexpr unsigned IDS_DOWNLOAD_IN_PROGRESS = 61251;
inline constexpr unsigned IDS_BAD_DATA = 61252;
inline constexpr unsigned IDS_SEND_SOFTWARE_ERROR = 61253;
inline constexpr unsigned IDS_AUTHENTICATION_FAILURE = 61254;
inline constexpr unsigned IDS_SYSINFO_NOT_AVAILABLE = 61255;
// A running firmware download refuses what would remove or reset its adapter.
inline constexpr unsigned IDS_DOWNLOAD_BLOCKS_DISCOVERY = 61256;
inline constexpr unsigned IDS_DOWNLOAD_BLOCKS_RESET = 61257;
inline constexpr unsigned IDS_DOWNLOAD_BLOCKS_EXIT = 61258;
// The help is installed but nothing could open it (no xdg-open, say): where it is. %1: the file.
inline constexpr unsigned IDS_HELP_NOT_OPENED = 61259;

}  // namespace ids
