// Ids of the page templates (pages/*.ui, firmware/firmwarepage.ui) and of the controls in them,
// and of the About box's controls. A form gives each control the program addresses its id as
// objectName "ctl<id>". A control id belongs to one template: the same number is another control
// on another page, so each name says its page.
#pragma once

namespace ids {

inline constexpr int IDOK = 1;  // the platform's OK button

// Discovered Elements (the summary of a pass).
inline constexpr int IDD_SUMMARY = 132;
inline constexpr int IDC_SUMMARY_FABRICS = 1000;
inline constexpr int IDC_SUMMARY_ADAPTERS = 1001;
inline constexpr int IDC_SUMMARY_TARGETS = 1002;
inline constexpr int IDC_SUMMARY_HOSTS = 1003;

// Host Attributes.
inline constexpr int IDD_HOST = 133;
inline constexpr int IDC_HOST_GENERAL_GROUP = 1003;
inline constexpr int IDC_HOST_NAME = 1004;
inline constexpr int IDC_HOST_DESCRIPTION = 1005;  // hidden
inline constexpr int IDC_HOST_FIRMWARE_LOCATION = 1006;
inline constexpr int IDC_HOST_DRIVER_LOCATION = 1007;   // hidden
inline constexpr int IDC_HOST_MODIFY_LOCATIONS = 1008;  // hidden and disabled
inline constexpr int IDC_HOST_FILE_SECURITY = 1009;     // hidden

// General.
inline constexpr int IDD_GENERAL = 134;
inline constexpr int IDC_GENERAL_DESCRIPTION = 1005;
inline constexpr int IDC_GENERAL_MODEL = 1009;
inline constexpr int IDC_GENERAL_NODE_WWN = 1010;
inline constexpr int IDC_GENERAL_DRIVER_VERSION = 1011;
inline constexpr int IDC_GENERAL_FIRMWARE_VERSION = 1012;
inline constexpr int IDC_GENERAL_DRIVER_NAME = 1013;
inline constexpr int IDC_GENERAL_LINK_STATUS = 1014;
inline constexpr int IDC_GENERAL_OTHER_STATUS = 1015;  // hidden

// Details.
inline constexpr int IDD_DETAILS = 142;
inline constexpr int IDC_DETAILS_NODE_WWN = 1044;
inline constexpr int IDC_DETAILS_PORTS = 1045;
inline constexpr int IDC_DETAILS_DRIVER_NAME = 1046;
inline constexpr int IDC_DETAILS_DEVICE_ID = 1047;
inline constexpr int IDC_DETAILS_IEEE_ADDRESS = 1048;
inline constexpr int IDC_DETAILS_HARDWARE_VERSION = 1051;
inline constexpr int IDC_DETAILS_SERIAL_NUMBER = 1052;
inline constexpr int IDC_DETAILS_DRIVER_VERSION = 1053;
inline constexpr int IDC_DETAILS_OPTION_ROM_VERSION = 1055;
inline constexpr int IDC_DETAILS_DESCRIPTION = 1056;
inline constexpr int IDC_DETAILS_NODE_SYMBOLIC_NAME = 1058;
inline constexpr int IDC_DETAILS_BOOT_BIOS = 1079;

// Firmware.
inline constexpr int IDD_FIRMWARE = 143;
inline constexpr int IDC_FIRMWARE_FILE_NAME = 1015;
inline constexpr int IDC_FIRMWARE_SLI1_NAME = 1017;
inline constexpr int IDC_FIRMWARE_SLI2_NAME = 1018;
inline constexpr int IDC_FIRMWARE_VERSION = 1019;
inline constexpr int IDC_FIRMWARE_OPERATIONAL_NAME = 1020;
inline constexpr int IDC_FIRMWARE_DOWNLOAD = 1021;
inline constexpr int IDC_FIRMWARE_RENAME = 1022;  // hidden and disabled
inline constexpr int IDC_FIRMWARE_DELETE = 1023;  // hidden and disabled
inline constexpr int IDC_FIRMWARE_COPY = 1024;    // hidden and disabled
inline constexpr int IDC_FIRMWARE_BROWSE = 1072;
inline constexpr int IDC_FIRMWARE_PROGRESS = 1074;
inline constexpr int IDC_FIRMWARE_STATUS = 1075;

// Port Attributes.
inline constexpr int IDD_PORT_ATTRIBUTES = 144;
inline constexpr int IDC_PORT_SYMBOLIC_NAME = 1017;
inline constexpr int IDC_PORT_FC_ID = 1018;
inline constexpr int IDC_PORT_TYPE = 1019;
inline constexpr int IDC_PORT_STATE = 1020;
inline constexpr int IDC_PORT_SUPPORTED_COS = 1021;
inline constexpr int IDC_PORT_FC4_TYPES = 1022;
inline constexpr int IDC_PORT_SUPPORTED_SPEED = 1023;
inline constexpr int IDC_PORT_SPEED = 1024;
inline constexpr int IDC_PORT_MAX_FRAME_SIZE = 1025;
inline constexpr int IDC_PORT_OS_DEVICE_NAME = 1026;
inline constexpr int IDC_PORT_DISCOVERED_PORTS = 1027;
inline constexpr int IDC_PORT_GROUP_NAME = 1028;  // the fabric's or the host's name
inline constexpr int IDC_PORT_NODE_WWN = 1029;
inline constexpr int IDC_PORT_PORT_WWN = 1030;
inline constexpr int IDC_PORT_APPLY = 1031;             // hidden and disabled
inline constexpr int IDC_PORT_GROUP_NAME_LABEL = 1078;  // "Fabric Name:" or "Host Name:", set by the page

// Port Statistics.
inline constexpr int IDD_PORT_STATISTICS = 145;
inline constexpr int IDC_STATS_TX_FRAMES = 1015;
inline constexpr int IDC_STATS_TX_WORDS = 1016;
inline constexpr int IDC_STATS_TX_KB_COUNT = 1017;
inline constexpr int IDC_STATS_LIP_COUNT = 1018;
inline constexpr int IDC_STATS_TX_SEQUENCES = 1019;
inline constexpr int IDC_STATS_LINK_FAILURES = 1020;
inline constexpr int IDC_STATS_ERROR_FRAMES = 1021;
inline constexpr int IDC_STATS_LOSS_OF_SIGNAL = 1022;
inline constexpr int IDC_STATS_EX_COUNT_ORIG = 1023;
inline constexpr int IDC_STATS_INVALID_TX_WORDS = 1024;
inline constexpr int IDC_STATS_RX_FRAMES = 1025;
inline constexpr int IDC_STATS_RX_WORDS = 1026;
inline constexpr int IDC_STATS_RX_KB_COUNT = 1027;
inline constexpr int IDC_STATS_NOS_COUNT = 1028;
inline constexpr int IDC_STATS_RX_SEQUENCES = 1029;
inline constexpr int IDC_STATS_LOSS_OF_SYNC = 1030;
inline constexpr int IDC_STATS_DUMPED_FRAMES = 1031;
inline constexpr int IDC_STATS_PRIM_SEQ_PROT_ERRS = 1032;
inline constexpr int IDC_STATS_EX_COUNT_RESP = 1033;
inline constexpr int IDC_STATS_INVALID_CRCS = 1034;
inline constexpr int IDC_STATS_RESET = 1035;  // hidden and disabled
inline constexpr int IDC_STATS_SECONDS_SINCE_RESET = 1036;
// The fabric notification counters, one box each from here: the counter of tag 0x501 + n is
// control IDC_STATS_FPIN_FIRST + n.
inline constexpr int IDC_STATS_FPIN_FIRST = 1100;

// Target Attributes.
inline constexpr int IDD_TARGET = 146;
inline constexpr int IDC_TARGET_FC_ID = 1036;
inline constexpr int IDC_TARGET_SCSI_BUS = 1037;
inline constexpr int IDC_TARGET_SCSI_TARGET = 1038;
inline constexpr int IDC_TARGET_SCSI_OS_LUN = 1039;
inline constexpr int IDC_TARGET_NODE_WWN = 1040;
inline constexpr int IDC_TARGET_PORT_WWN = 1041;
inline constexpr int IDC_TARGET_FCP_LUN = 1042;
inline constexpr int IDC_TARGET_OS_DEVICE_NAME = 1043;
inline constexpr int IDC_TARGET_VENDOR_ID = 1087;
inline constexpr int IDC_TARGET_PRODUCT_ID = 1088;
inline constexpr int IDC_TARGET_REVISION = 1089;
inline constexpr int IDC_TARGET_CAPACITY = 1090;
inline constexpr int IDC_TARGET_BLOCK_LENGTH = 1091;
// The remote port's state as the target is seen through its adapter.
inline constexpr int IDC_TARGET_PATH_STATE = 1044;

// Fabric Attributes.
inline constexpr int IDD_FABRIC = 211;
inline constexpr int IDC_FABRIC_NAME = 1076;

// LUN Attributes.
inline constexpr int IDD_LUN = 214;
inline constexpr int IDC_LUN_NUMBER = 1088;
inline constexpr int IDC_LUN_HIERARCHICAL = 1089;

// The About box.
inline constexpr int IDC_ABOUT_VERSION = 1081;
inline constexpr int IDC_ABOUT_PRODUCT = 1083;
inline constexpr int IDC_ABOUT_COPYRIGHT = 1084;
inline constexpr int IDC_ABOUT_SYSTEM_INFO = 1085;
inline constexpr int IDC_ABOUT_TECH_SUPPORT = 1086;

}  // namespace ids
