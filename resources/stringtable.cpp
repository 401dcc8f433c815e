#include "resources/stringtable.h"

#include "resources/stringids.h"

#include <algorithm>
#include <array>
#include <utility>

namespace StringTable {
namespace {

struct Entry
{
    unsigned id;
    const char* text;
};

// Sorted by id.
constexpr Entry kEntries[] = {
    {ids::IDS_PROGRAM_TITLE, "Velmora Utility"},
    {ids::ID_SORT_BY_HOST, "Sort elements by host name\nHost sort"},
    {ids::ID_SORT_BY_FABRIC, "Sort elements by fabric ID\nFabric sort"},
    {ids::ID_LOCAL_ONLY, "Discover Local HBAs Only\nLocal HBAs Only"},
    {ids::ID_REDISCOVER, "Re-execute discovery\nRediscover"},
    {ids::ID_RESET_ADAPTER, "Reset the selected adapter\nReset"},
    {ids::IDS_APP_NAME, "Velmora"},
    {ids::IDS_READY, "Ready"},
    {ids::ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ids::ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ids::ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ids::IDS_UNKNOWN, "Unknown"},
    {ids::IDS_PORTTYPE_OTHER, "Other"},
    {ids::IDS_PORTTYPE_NOT_PRESENT, "Not Present"},
    {ids::IDS_PORTTYPE_FABRIC, "Fabric"},
    {ids::IDS_PORTTYPE_PUBLIC_LOOP, "Public loop"},
    {ids::IDS_PORTTYPE_FABRIC_PORT, "Fabric port"},
    {ids::IDS_PORTTYPE_FABRIC_EXPANSION_PORT, "Fabric expansion port"},
    {ids::IDS_PORTTYPE_GENERIC_FABRIC_PORT, "Generic fabric port"},
    {ids::IDS_PORTTYPE_PRIVATE_LOOP, "Private loop"},
    {ids::IDS_PORTTYPE_POINT_TO_POINT, "Point-to-point"},
    {ids::IDS_SPEED_NOT_REPORTED, "Not being reported"},
    {ids::IDS_SPEED_1G, "1 GBit/sec."},
    {ids::IDS_SPEED_2G, "2 GBit/sec."},
    {ids::IDS_SPEED_10G, "10 GBit/sec."},
    {ids::IDS_SPEED_NOT_ESTABLISHED, "Speed not established"},
    {ids::IDS_STATE_OPERATIONAL, "Operational"},
    {ids::IDS_STATE_USER_OFFLINE, "User offline"},
    {ids::IDS_STATE_BYPASSED, "Bypassed"},
    {ids::IDS_STATE_DIAGNOSTICS, "In diagnostic mode"},
    {ids::IDS_STATE_LINK_DOWN, "Link down"},
    {ids::IDS_STATE_PORT_ERROR, "Port error"},
    {ids::IDS_STATE_LOOPBACK, "Loopback"},
    {ids::IDS_NOT_SUPPORTED, "Not supported"},
    {ids::IDS_CLASS_1, "Class 1"},
    {ids::IDS_CLASS_2, "Class 2"},
    {ids::IDS_CLASS_3, "Class 3"},
    {ids::IDS_UNAVAILABLE, "Unavailable"},
    {ids::IDS_ARGUMENT_ERROR, "Argument error"},
    {ids::IDS_ILLEGAL_WWN, "Illegal WWN"},
    {ids::IDS_ILLEGAL_INDEX, "Illegal index"},
    {ids::IDS_BUFFER_TOO_SMALL, "Buffer too small for amount of data"},
    {ids::IDS_ERROR_OPENING_RESOURCE, "Error opening resource file"},
    {ids::IDS_ERROR_READING_RESOURCE, "Error reading resource file"},
    {ids::IDS_INVALID_BASE_ADDRESS, "Invalid firmware image base address"},
    {ids::IDS_IMAGE_TOO_SHORT, "Firmware image too short"},
    {ids::IDS_IMAGE_TOO_LONG, "Firmware image too long"},
    {ids::IDS_BAD_CHECKSUM, "Bad resource file checksum"},
    {ids::IDS_IMAGE_INCOMPATIBLE, "Firmware image incompatible with selected adapter"},
    {ids::IDS_IO_BUFFER_OVERFLOW, "IO buffer overflow"},
    {ids::IDS_IO_TIMED_OUT, "IO operation timed out"},
    {ids::IDS_LINK_UNAVAILABLE, "Link unavailable"},
    {ids::IDS_BUFFER_ALLOCATION, "Buffer allocation error"},
    {ids::IDS_NO_LOCAL_HBA, "No local HBA"},
    {ids::IDS_INSUFFICIENT_BUFFER, "Insufficient buffer size"},
    {ids::IDS_NOT_OSTREL_PORT, "Not an Ostrel port"},
    {ids::IDS_HELP_NOT_FOUND, "Help files cannot be located."},
    {ids::IDS_DOWNLOAD_IN_PROGRESS, "Download in progress"},
    {ids::IDS_BAD_DATA, "Bad data"},
    {ids::IDS_SEND_SOFTWARE_ERROR, "Send software resource error"},
    {ids::IDS_AUTHENTICATION_FAILURE, "Authentication failure"},
    {ids::IDS_SYSINFO_NOT_AVAILABLE, "SysInfo not available for this host"},
    {ids::IDS_DOWNLOAD_BLOCKS_DISCOVERY,
     "A firmware download is in progress. Discovery can run again once the download has finished."},
    {ids::IDS_DOWNLOAD_BLOCKS_RESET,
     "A firmware download to this adapter is in progress. The adapter can be reset once the download has finished."},
    {ids::IDS_DOWNLOAD_BLOCKS_EXIT,
     "A firmware download is in progress. Stopping it could leave the adapter without working firmware.\n\n"
     "Velmora Utility can be closed once the download has finished."},
    {ids::IDS_HELP_NOT_OPENED,
     "The help could not be opened: no program to show it could be started (xdg-open, of the package "
     "xdg-utils, opens it in the desktop's web browser).\n\nThe help is at:\n%1"},
};

constexpr bool isSortedById()
{
    return std::ranges::is_sorted(kEntries, {}, &Entry::id)
        && std::ranges::adjacent_find(kEntries, {}, &Entry::id) == std::end(kEntries);
}
static_assert(isSortedById(), "string table entries must be sorted by id, each id once");

}  // namespace

std::optional<QString> Find(unsigned id)
{
    const auto it = std::ranges::lower_bound(kEntries, id, {}, &Entry::id);
    if (it == std::end(kEntries) || it->id != id)
        return std::nullopt;
    return QString::fromUtf8(it->text);
}

QString Load(unsigned id)
{
    return Find(id).value_or(QString());
}

}  // namespace StringTable
