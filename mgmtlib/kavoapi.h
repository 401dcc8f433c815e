/* KavoApi: the management library through which the program reaches every adapter, remote host
 * and SCSI device. This header is all the program knows of it. Integers are little-endian;
 * texts are NUL-terminated UTF-8; paths are local file names in UTF-8. */
#ifndef KAVOAPI_H
#define KAVOAPI_H

#include "kavotypes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KAVO_API __attribute__((visibility("default")))
#else
#define KAVO_API
#endif

/* A call's result: 0 for success, otherwise one of the codes below. */
typedef int32_t KAVO_STATUS;

enum {
    KAVO_OK = 0,
    KAVO_ERR_NOT_SUPPORTED = 2,
    KAVO_ERR_ARGUMENT = 4,
    KAVO_ERR_ILLEGAL_WWN = 5,
    KAVO_ERR_ILLEGAL_INDEX = 6,
    KAVO_ERR_MORE_DATA = 7,              /* the caller's buffer is too small */
    KAVO_ERR_BAD_DATA = 188,
    KAVO_ERR_DOWNLOAD_IN_PROGRESS = 189,
    KAVO_ERR_NOT_MANAGED_PORT = 190,     /* the adapter's host is not managed by this library */
    KAVO_ERR_INSUFFICIENT_BUFFER = 191,  /* the caller's buffer is too small */
    KAVO_ERR_NO_LOCAL_HBA = 192,
    KAVO_ERR_BUFFER_ALLOCATION = 193,
    KAVO_ERR_IMAGE_INCOMPATIBLE = 194,
    KAVO_ERR_BAD_CHECKSUM = 195,
    KAVO_ERR_IMAGE_TOO_LONG = 196,
    KAVO_ERR_IMAGE_TOO_SHORT = 197,
    KAVO_ERR_INVALID_BASE_ADDRESS = 198,
    KAVO_ERR_READING_FILE = 199,
    KAVO_ERR_OPENING_FILE = 200,
    KAVO_ERR_AUTHENTICATION = 206,
    KAVO_ERR_SEND_SOFTWARE = 207,
    KAVO_ERR_LINK_UNAVAILABLE = 248,     /* also: the library is not initialised */
    KAVO_ERR_IO_TIMEOUT = 254,
    KAVO_ERR_IO_OVERFLOW = 255
};

/* One adapter as the enumeration calls describe it. */
typedef struct AdapterRecord {
    WWN adapterWwn;          /* 0x00: identifies the adapter in every later call */
    uint8_t reserved08[8];   /* 0x08 */
    WWN fabricWwn;           /* 0x10: all zeros when the port has no fabric attachment */
    uint32_t typeCode;       /* 0x18: for Kavo_GetAdapterType */
    char szHostName[48];     /* 0x1c: the adapter's host, NUL-terminated (at most 47 characters) */
} AdapterRecord;

/* In/out block of the enumeration calls. */
typedef struct AdapterQuery {
    uint32_t hAdapter;          /* out of Kavo_GetLocalAdapterInfo; for Kavo_CloseAdapter */
    uint32_t nLocalIndex;       /* in: 0-based local adapter index */
    uint32_t nLocalCount;       /* in: Kavo_GetNumberOfLocalAdapters() as just returned */
    uint32_t nDiscoveredIndex;  /* in: 0-based discovered adapter index; for the local call 0, or
                                   KAVO_LOCAL_ONLY to ask the fabric nothing (nDiscoveredCount 0) */
    uint32_t nDiscoveredCount;  /* out of Kavo_GetLocalAdapterInfo */
} AdapterQuery;

/* nDiscoveredIndex of a local call that reads the local adapter only: neither the name server nor
 * FDMI is asked, and no discovered adapter is reported. */
#define KAVO_LOCAL_ONLY 0xFFFFFFFFu

/* Tagged attribute lists (HBA, port, statistics and server attributes): a 32-bit entry count,
 * then the entries back to back, each a 16-bit tag, a 16-bit value length and the value. A
 * 32-bit number the library does not have reads all ones, as a 64-bit counter the adapter does
 * not keep reads all ones. */
enum {
    KAVO_LIST_HEADER_SIZE = 4,
    KAVO_ENTRY_HEADER_SIZE = 4
};
#define KAVO_VALUE_NOT_AVAILABLE 0xFFFFFFFFu

enum {
    KAVO_SERVER_NAME = 0x101,
    KAVO_SERVER_FIRMWARE_LOCATION = 0x102,
    KAVO_SERVER_DRIVER_LOCATION = 0x103,

    KAVO_HBA_HOST_NAME = 0x201,
    KAVO_HBA_ATTR_202 = 0x202,
    KAVO_HBA_SERIAL_NUMBER = 0x203,
    KAVO_HBA_MODEL = 0x204,
    KAVO_HBA_DESCRIPTION = 0x205,
    KAVO_HBA_NODE_WWN = 0x206,
    KAVO_HBA_NODE_SYMBOLIC_NAME = 0x207,
    KAVO_HBA_HARDWARE_VERSION = 0x208,
    KAVO_HBA_OPTION_ROM_VERSION = 0x209,
    KAVO_HBA_FIRMWARE_VERSION = 0x20A,
    KAVO_HBA_ATTR_20B = 0x20B,
    KAVO_HBA_NUMBER_OF_PORTS = 0x20C,
    KAVO_HBA_DRIVER_NAME = 0x20D,
    KAVO_HBA_DEVICE_ID = 0x20E,
    KAVO_HBA_ATTR_20F = 0x20F,
    KAVO_HBA_OPERATIONAL_FW_NAME = 0x210,
    KAVO_HBA_SLI1_FW_NAME = 0x211,
    KAVO_HBA_SLI2_FW_NAME = 0x212,
    KAVO_HBA_IEEE_ADDRESS = 0x213,
    KAVO_HBA_BOOT_BIOS = 0x214,
    KAVO_HBA_DRIVER_VERSION = 0x215,

    KAVO_PORT_NODE_WWN = 0x301,
    KAVO_PORT_PORT_WWN = 0x302,
    KAVO_PORT_SYMBOLIC_NAME = 0x303,
    KAVO_PORT_FC_ID = 0x304,
    KAVO_PORT_TYPE = 0x305,
    KAVO_PORT_STATE = 0x306,
    KAVO_PORT_SUPPORTED_COS = 0x307,
    KAVO_PORT_OTHER_FC4_TYPES = 0x308,
    KAVO_PORT_FC4_TYPES = 0x309,
    KAVO_PORT_SUPPORTED_SPEED = 0x30A,
    KAVO_PORT_SPEED = 0x30B,
    KAVO_PORT_MAX_FRAME_SIZE = 0x30C,
    KAVO_PORT_OS_DEVICE_NAME = 0x30D,
    KAVO_PORT_DISCOVERED_PORTS = 0x30E,
    KAVO_PORT_FABRIC_NAME = 0x30F,
    KAVO_PORT_PCI_ADDRESS = 0x310, /* text: the port's PCI function, "0000:05:00.0"; absent when unknown */
    KAVO_PORT_DEV_LOSS_TMO = 0x311, /* u32: seconds a lost remote port is waited for; absent when unknown */

    KAVO_STAT_FIRST = 0x401, /* counters 0x401 to 0x415, each a 64-bit value */
    KAVO_STAT_LAST = 0x415,
    /* Beyond the 21: FCP exchanges the driver aborted (64-bit); absent when the adapter keeps none. */
    KAVO_STAT_FCP_PACKET_ABORTS = 0x416
};

/* The codes of the port list's values: the SNIA HBA API's port types (0x305) and port states
 * (0x306), the FC transport's speed bits (0x30A a mask of them, 0x30B one of them; 10 Gbit/s is
 * 0x4, below 4 Gbit/s's 0x8) with 5 for a link whose speed was not negotiated, and the classes of
 * service (0x307). kavospeeds.h gives each speed bit its rate. */
enum {
    KAVO_PORT_TYPE_UNKNOWN = 1,
    KAVO_PORT_TYPE_OTHER = 2,
    KAVO_PORT_TYPE_NOT_PRESENT = 3,
    KAVO_PORT_TYPE_NPORT = 5,  /* attached to a fabric */
    KAVO_PORT_TYPE_NLPORT = 6, /* public loop */
    KAVO_PORT_TYPE_FLPORT = 7,
    KAVO_PORT_TYPE_FPORT = 8,
    KAVO_PORT_TYPE_EPORT = 9,
    KAVO_PORT_TYPE_GPORT = 10,
    KAVO_PORT_TYPE_LPORT = 20, /* private loop */
    KAVO_PORT_TYPE_PTP = 21    /* point to point */
};

enum {
    KAVO_PORT_STATE_UNKNOWN = 1,
    KAVO_PORT_STATE_OPERATIONAL = 2,
    KAVO_PORT_STATE_USER_OFFLINE = 3,
    KAVO_PORT_STATE_BYPASSED = 4,
    KAVO_PORT_STATE_DIAGNOSTICS = 5,
    KAVO_PORT_STATE_LINK_DOWN = 6,
    KAVO_PORT_STATE_ERROR = 7,
    KAVO_PORT_STATE_LOOPBACK = 8
};

enum {
    KAVO_SPEED_NOT_REPORTED = 0,
    KAVO_SPEED_1G = 0x1,
    KAVO_SPEED_2G = 0x2,
    KAVO_SPEED_10G = 0x4,
    KAVO_SPEED_NOT_ESTABLISHED = 5,
    KAVO_SPEED_4G = 0x8,
    KAVO_SPEED_8G = 0x10,
    KAVO_SPEED_16G = 0x20,
    KAVO_SPEED_32G = 0x40,
    KAVO_SPEED_20G = 0x80,
    KAVO_SPEED_40G = 0x100,
    KAVO_SPEED_50G = 0x200,
    KAVO_SPEED_100G = 0x400,
    KAVO_SPEED_25G = 0x800,
    KAVO_SPEED_64G = 0x1000,
    KAVO_SPEED_128G = 0x2000,
    KAVO_SPEED_256G = 0x4000,
    KAVO_SPEED_ALL_BITS = 0x7FFF
};

enum { KAVO_COS_CLASS_1 = 0x1, KAVO_COS_CLASS_2 = 0x2, KAVO_COS_CLASS_3 = 0x4, KAVO_COS_ALL_CLASSES = 0x7 };

/* One (target, LUN) mapping of an adapter: the SNIA HBA API's HBA_FCPSCSIENTRY layout. A target
 * the adapter reaches but of which no logical unit is visible (zoned, not yet mapped) has one
 * entry of its own: its FcId, NodeWWN and PortWWN, ScsiBusNumber, and ScsiTargetNumber (or
 * KAVO_SCSI_NUMBER_NONE), an empty OSDeviceName, ScsiOSLun KAVO_SCSI_NUMBER_NONE and FcpLun
 * KAVO_FCP_LUN_NONE: eight FFh bytes, which address no logical unit. */
typedef struct KavoFcpScsiEntry {
    char OSDeviceName[256];
    uint32_t ScsiBusNumber;
    uint32_t ScsiTargetNumber;
    uint32_t ScsiOSLun;
    uint32_t reserved268;
    uint32_t FcId;
    WWN NodeWWN;
    WWN PortWWN;
    uint32_t reserved292;
    uint64_t FcpLun; /* the 8-byte SCSI LUN, byte 0 of the SCSI form as the lowest byte */
} KavoFcpScsiEntry;

/* The FCP target mapping: NumberOfEntries is the room on the way in and the real count on the
 * way out; the library fills at most the room and answers KAVO_ERR_MORE_DATA when it is short. */
typedef struct KavoFcpTargetMapping {
    uint32_t NumberOfEntries;
    uint32_t reserved4;
    KavoFcpScsiEntry entry[1];
} KavoFcpTargetMapping;

#define KAVO_FCP_MAPPING_SIZE(n) (8u + 304u * (n))
#define KAVO_FCP_LUN_NONE UINT64_C(0xFFFFFFFFFFFFFFFF)
#define KAVO_SCSI_NUMBER_NONE 0xFFFFFFFFu

/* SCSI responses. INQUIRY: standard INQUIRY data (vendor at 8, product at 16, revision at 32).
 * READ CAPACITY: block count (32-bit, 0xFFFFFFFF when it does not fit) at 0, block length at 4,
 * and the 64-bit block count at 8. REPORT LUNS: list length in bytes at 0, entries of 8 bytes
 * from 8 on; each entry holds the LUN in SCSI form at bytes 0-1 and the LUN number as a signed
 * 16-bit value at bytes 2-3. */
enum {
    KAVO_INQUIRY_VENDOR_OFFSET = 8,
    KAVO_INQUIRY_PRODUCT_OFFSET = 16,
    KAVO_INQUIRY_REVISION_OFFSET = 32,
    KAVO_INQUIRY_SIZE = 36,
    KAVO_READCAP_BLOCKS_OFFSET = 0,
    KAVO_READCAP_BLOCK_LENGTH_OFFSET = 4,
    KAVO_READCAP_BLOCKS64_OFFSET = 8,
    KAVO_READCAP_SIZE = 16,
    KAVO_REPORTLUNS_HEADER_SIZE = 8,
    KAVO_REPORTLUNS_ENTRY_SIZE = 8,
    KAVO_REPORTLUNS_NUMBER_OFFSET = 2
};

/* Library start and stop. Calls made before Kavo_InitLib or after Kavo_ExitLib fail with
 * KAVO_ERR_LINK_UNAVAILABLE (a count of 0). */
KAVO_API KAVO_STATUS Kavo_InitLib(void);
KAVO_API KAVO_STATUS Kavo_ExitLib(void);

/* What the library serves, so that nobody takes a simulated SAN for their own. name: the
 * topology file's path (KAVO_SAN_TOPOLOGY_FILE) or the local host's name (the other kinds);
 * noLocalAdapters: why this host's own adapters are not served (the demo SAN was chosen for want
 * of them) or why there are none (KAVO_SAN_LOCAL_ADAPTERS), empty otherwise. Both NUL-terminated,
 * cut at a whole character if longer. */
enum {
    KAVO_SAN_DEMO = 1,            /* the built-in demo SAN */
    KAVO_SAN_TOPOLOGY_FILE = 2,   /* a simulated SAN loaded from a topology file */
    KAVO_SAN_LOCAL_ADAPTERS = 3,  /* this host's own Fibre Channel adapters */
    KAVO_SAN_NAME_SIZE = 4096,
    KAVO_SAN_NOTE_SIZE = 1024
};
typedef struct KavoSanSource {
    uint32_t kind;
    char name[KAVO_SAN_NAME_SIZE];
    char noLocalAdapters[KAVO_SAN_NOTE_SIZE];
} KavoSanSource;
KAVO_API KAVO_STATUS Kavo_GetSanSource(KavoSanSource* source);

/* Why the last Kavo_InitLib did not answer KAVO_OK (a topology file refused, a fabric file that
 * gives no fabric), as one line, NUL-terminated into `size` bytes and cut at a whole character;
 * empty after a start that went well. KAVO_ERR_ARGUMENT without room for the terminator. */
KAVO_API KAVO_STATUS Kavo_GetStartProblem(char* text, uint32_t size);

/* Enumeration. */
KAVO_API uint32_t Kavo_GetNumberOfLocalAdapters(void);
KAVO_API KAVO_STATUS Kavo_GetLocalAdapterInfo(AdapterQuery* query, AdapterRecord* record);
KAVO_API KAVO_STATUS Kavo_GetDiscoveredAdapterInfo(const AdapterQuery* query, AdapterRecord* record);
KAVO_API KAVO_STATUS Kavo_CloseAdapter(uint32_t hAdapter);
/* Writes the model text, NUL included, into 16 bytes. */
KAVO_API KAVO_STATUS Kavo_GetAdapterType(uint32_t typeCode, char model[16]);

/* Attribute lists. size: in, the buffer's capacity; out, the bytes written, or the bytes needed
 * when the answer is KAVO_ERR_MORE_DATA. */
KAVO_API KAVO_STATUS Kavo_GetServerAttributes(WWN adapterWwn, void* buffer, uint32_t* size);
KAVO_API KAVO_STATUS Kavo_GetHBAAttributes(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size);
KAVO_API KAVO_STATUS Kavo_GetPortAttributes(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size);
KAVO_API KAVO_STATUS Kavo_GetPortStatistics(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size);

/* Targets and LUNs. */
KAVO_API KAVO_STATUS Kavo_GetFcpTargetMapping(WWN adapterWwn, WWN portWwn, KavoFcpTargetMapping* mapping);
KAVO_API KAVO_STATUS Kavo_ScsiInquiry(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint64_t fcpLun,
                                      void* response, uint32_t responseSize, void* sense, uint32_t senseSize);
KAVO_API KAVO_STATUS Kavo_ScsiReadCapacity(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint64_t fcpLun,
                                           void* response, uint32_t responseSize, void* sense,
                                           uint32_t senseSize);
KAVO_API KAVO_STATUS Kavo_ScsiReportLUNs(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, void* response,
                                         uint32_t responseSize, void* sense, uint32_t senseSize);

/* Maintenance. */
KAVO_API KAVO_STATUS Kavo_ResetHBA(WWN adapterWwn, WWN portWwn);
KAVO_API KAVO_STATUS Kavo_ImportHBAFile(const char* path);
KAVO_API KAVO_STATUS Kavo_VerifyFirmware(WWN portWwn, const char* path);
KAVO_API KAVO_STATUS Kavo_SendHBAFile(WWN portWwn, const char* path, const char* path2);
/* Blocks until the download has ended. */
KAVO_API KAVO_STATUS Kavo_DownloadFirmware(WWN adapterWwn, WWN portWwn, const char* path);

/* Fabric notifications and paths. The FPIN list (Kavo_GetFpinStatistics of an adapter port,
 * Kavo_GetRemotePortFpinStatistics of a remote port it sees) has the layout of the other tagged
 * lists; each entry is a 64-bit counter of the Fabric Performance Impact Notifications the port
 * received, by kind (congestion, link integrity, delivery) and cause, and, for an adapter port,
 * the congestion signals (warnings and alarms) its link partner sent. A counter the port does not
 * keep is left out of the list, so the list may be empty (a count of 0, KAVO_OK); a counter whose
 * source could not be read as a number is an entry of length 0: not kept either, but worth a
 * word to whoever asked. A remote port has no congestion signals (0x515, 0x516). */
enum {
    KAVO_FPIN_CN = 0x501,                /* congestion notifications */
    KAVO_FPIN_CN_CLEAR = 0x502,
    KAVO_FPIN_CN_LOST_CREDIT = 0x503,
    KAVO_FPIN_CN_CREDIT_STALL = 0x504,
    KAVO_FPIN_CN_OVERSUBSCRIPTION = 0x505,
    KAVO_FPIN_CN_DEVICE_SPECIFIC = 0x506,
    KAVO_FPIN_LI = 0x507,                /* link integrity notifications */
    KAVO_FPIN_LI_FAILURE_UNKNOWN = 0x508,
    KAVO_FPIN_LI_LINK_FAILURE = 0x509,
    KAVO_FPIN_LI_LOSS_OF_SYNC = 0x50A,
    KAVO_FPIN_LI_LOSS_OF_SIGNALS = 0x50B,
    KAVO_FPIN_LI_PRIM_SEQ_ERR = 0x50C,
    KAVO_FPIN_LI_INVALID_TX_WORD = 0x50D,
    KAVO_FPIN_LI_INVALID_CRC = 0x50E,
    KAVO_FPIN_LI_DEVICE_SPECIFIC = 0x50F,
    KAVO_FPIN_DN = 0x510,                /* delivery notifications */
    KAVO_FPIN_DN_UNKNOWN = 0x511,
    KAVO_FPIN_DN_TIMEOUT = 0x512,
    KAVO_FPIN_DN_UNABLE_TO_ROUTE = 0x513,
    KAVO_FPIN_DN_DEVICE_SPECIFIC = 0x514,
    KAVO_CN_SIGNAL_WARNING = 0x515,      /* congestion signals: adapter ports only */
    KAVO_CN_SIGNAL_ALARM = 0x516,
    KAVO_FPIN_FIRST = KAVO_FPIN_CN,
    KAVO_FPIN_LAST = KAVO_CN_SIGNAL_ALARM,
    KAVO_FPIN_LIST_SIZE = 4 + 22 * 12    /* every counter of both kinds of list */
};

/* The state of a path: a target port as one adapter port sees it (the FC transport's remote port
 * states). Only Online and Marginal can be set, each from the other. */
enum {
    KAVO_PATH_STATE_UNKNOWN = 1,
    KAVO_PATH_STATE_ONLINE = 2,
    KAVO_PATH_STATE_OFFLINE = 3,
    KAVO_PATH_STATE_BLOCKED = 4,
    KAVO_PATH_STATE_NOT_PRESENT = 5,
    KAVO_PATH_STATE_MARGINAL = 6,        /* online, but multipath should not prefer it */
    KAVO_PATH_STATE_DELETED = 7,
    KAVO_PATH_STATE_BYPASSED = 8,
    KAVO_PATH_STATE_DIAGNOSTICS = 9,
    KAVO_PATH_STATE_LINK_DOWN = 10,
    KAVO_PATH_STATE_ERROR = 11,
    KAVO_PATH_STATE_LOOPBACK = 12
};

KAVO_API KAVO_STATUS Kavo_GetFpinStatistics(WWN adapterWwn, WWN portWwn, void* buffer, uint32_t* size);
KAVO_API KAVO_STATUS Kavo_GetRemotePortFpinStatistics(WWN adapterWwn, WWN portWwn, WWN remotePortWwn, void* buffer,
                                                      uint32_t* size);
/* A target the adapter does not see: KAVO_ERR_ILLEGAL_WWN. A state this library cannot tell
 * (none given, or a text it does not know): KAVO_ERR_BAD_DATA. */
KAVO_API KAVO_STATUS Kavo_GetTargetPathState(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint32_t* state);
/* state: KAVO_PATH_STATE_MARGINAL or KAVO_PATH_STATE_ONLINE (others: KAVO_ERR_ARGUMENT). A change
 * the path's present state does not allow, or a path whose state cannot be set here:
 * KAVO_ERR_NOT_SUPPORTED; without the rights to set it: KAVO_ERR_AUTHENTICATION. */
KAVO_API KAVO_STATUS Kavo_SetTargetPathState(WWN adapterWwn, WWN portWwn, WWN targetPortWwn, uint32_t state);
/* FC events, as the adapters' FC transport posts them (link up and down, RSCN, FPIN...). Nothing
 * listens until the first Kavo_ReadEvents: programs that never ask open no event source. */
enum {
    KAVO_FC_EVENT_LIP = 0x1,
    KAVO_FC_EVENT_LINK_UP = 0x2,
    KAVO_FC_EVENT_LINK_DOWN = 0x3,
    KAVO_FC_EVENT_LIP_RESET = 0x4,
    KAVO_FC_EVENT_RSCN = 0x5,
    KAVO_FC_EVENT_ADAPTER_CHANGE = 0x103,
    KAVO_FC_EVENT_PORT_UNKNOWN = 0x200,
    KAVO_FC_EVENT_PORT_OFFLINE = 0x201,
    KAVO_FC_EVENT_PORT_ONLINE = 0x202,
    KAVO_FC_EVENT_PORT_FABRIC = 0x204,
    KAVO_FC_EVENT_LINK_UNKNOWN = 0x500,
    KAVO_FC_EVENT_LINK_FPIN = 0x501,
    KAVO_FC_EVENT_LINK_FPIN_ACK = 0x502,
    KAVO_FC_EVENT_VENDOR_UNIQUE = 0xFFFF,
    KAVO_FC_EVENT_DATA_SIZE = 64, /* bytes of an event's data kept in the record */
    KAVO_FC_EVENT_NOTE_SIZE = 256
};

/* One event. seconds: when the kernel (or the simulated SAN) posted it, UNIX time; portWwn: the
 * adapter of hostNumber, all zeros when no adapter of that host number is known; eventData: the
 * 32-bit datum of the plain events; data: the first bytes of what the event carried (dataLength
 * bytes in all, an FPIN's ELS payload, a vendor's message). */
typedef struct KavoFcEvent {
    uint64_t seconds;
    uint64_t vendorId;
    uint32_t hostNumber;
    uint32_t eventCode;
    uint32_t eventNumber;
    uint32_t eventData;
    WWN portWwn;
    uint32_t dataLength;
    uint32_t reserved;
    uint8_t data[KAVO_FC_EVENT_DATA_SIZE];
} KavoFcEvent;

/* Takes up to `room` events, oldest first, into `events`; *count says how many. Waits up to
 * timeoutMs (0: not at all) for the first one. KAVO_ERR_NOT_SUPPORTED when the source cannot
 * listen (Kavo_GetEventSourceState says why); KAVO_ERR_LINK_UNAVAILABLE once the library exits. */
KAVO_API KAVO_STATUS Kavo_ReadEvents(KavoFcEvent* events, uint32_t room, uint32_t* count, uint32_t timeoutMs);

/* The source's counters since the library started: events taken in, messages dropped as
 * malformed, events dropped because the queue was full (a flood). live: 1 while it listens;
 * problem: why it does not, NUL-terminated, empty when it does. */
typedef struct KavoEventSourceState {
    uint32_t live;
    uint32_t reserved;
    uint64_t received;
    uint64_t malformed;
    uint64_t dropped;
    char problem[KAVO_FC_EVENT_NOTE_SIZE];
} KavoEventSourceState;
KAVO_API KAVO_STATUS Kavo_GetEventSourceState(KavoEventSourceState* state);

#ifdef __cplusplus
}

static_assert(sizeof(AdapterRecord) == 76);
static_assert(offsetof(AdapterRecord, adapterWwn) == 0x00);
static_assert(offsetof(AdapterRecord, reserved08) == 0x08);
static_assert(offsetof(AdapterRecord, fabricWwn) == 0x10);
static_assert(offsetof(AdapterRecord, typeCode) == 0x18);
static_assert(offsetof(AdapterRecord, szHostName) == 0x1c);

static_assert(sizeof(AdapterQuery) == 20);
static_assert(offsetof(AdapterQuery, hAdapter) == 0);
static_assert(offsetof(AdapterQuery, nLocalIndex) == 4);
static_assert(offsetof(AdapterQuery, nLocalCount) == 8);
static_assert(offsetof(AdapterQuery, nDiscoveredIndex) == 12);
static_assert(offsetof(AdapterQuery, nDiscoveredCount) == 16);

static_assert(sizeof(KavoFcpScsiEntry) == 304);
static_assert(offsetof(KavoFcpScsiEntry, OSDeviceName) == 0);
static_assert(offsetof(KavoFcpScsiEntry, ScsiBusNumber) == 256);
static_assert(offsetof(KavoFcpScsiEntry, ScsiTargetNumber) == 260);
static_assert(offsetof(KavoFcpScsiEntry, ScsiOSLun) == 264);
static_assert(offsetof(KavoFcpScsiEntry, FcId) == 272);
static_assert(offsetof(KavoFcpScsiEntry, NodeWWN) == 276);
static_assert(offsetof(KavoFcpScsiEntry, PortWWN) == 284);
static_assert(offsetof(KavoFcpScsiEntry, FcpLun) == 296);
static_assert(offsetof(KavoFcpTargetMapping, NumberOfEntries) == 0);
static_assert(offsetof(KavoFcpTargetMapping, entry) == 8);
static_assert(KAVO_FCP_MAPPING_SIZE(1) == 312);

static_assert(sizeof(KavoFcEvent) == 112);
static_assert(offsetof(KavoFcEvent, portWwn) == 32);
static_assert(offsetof(KavoFcEvent, data) == 48);
#endif

#endif /* KAVOAPI_H */
