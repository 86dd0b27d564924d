#pragma once
// Page 43, the CAN FD device information, and the VIN request dialog
// (template 204): their ids, shared with their tests.
constexpr int IDD_CANFD_DEVICE_INFO_PAGE = 43;
constexpr int IDD_CANFD_DEVICE_INFO_TEMPLATE = 2029;

constexpr int IDC_DI_INFO_GROUP = 1479;     // "设备信息"
constexpr int IDC_DI_NAME_LABEL = 1185;
constexpr int IDC_DI_NAME = 21002;
constexpr int IDC_DI_HW_LABEL = 1411;
constexpr int IDC_DI_HW = 21003;
constexpr int IDC_DI_MODEL_LABEL = 1412;
constexpr int IDC_DI_MODEL = 21008;
constexpr int IDC_DI_FW_LABEL = 1413;
constexpr int IDC_DI_FW = 21004;
constexpr int IDC_DI_SN_LABEL = 9401;
constexpr int IDC_DI_SN = 21006;
constexpr int IDC_DI_KERNEL_LABEL = 1415;
constexpr int IDC_DI_KERNEL = 21009;
constexpr int IDC_DI_CLOUD_SN_LABEL = 1416;
constexpr int IDC_DI_CLOUD_SN = 21011;
constexpr int IDC_DI_ROOTFS_LABEL = 1417;
constexpr int IDC_DI_ROOTFS = 21013;
constexpr int IDC_DI_UBOOT_LABEL = 1418;
constexpr int IDC_DI_UBOOT = 21010;
constexpr int IDC_DI_FPGA_LABEL = 1419;
constexpr int IDC_DI_FPGA = 21012;
constexpr int IDC_DI_BUZZER = 1010;
constexpr int IDC_DI_VIN_GROUP = 1481;      // "VIN配置"
constexpr int IDC_DI_VIN_LABEL = 1186;
constexpr int IDC_DI_VIN = 21005;
constexpr int IDC_DI_VIN_HINT = 1190;
constexpr int IDC_DI_MODE_LABEL = 1189;
constexpr int IDC_DI_FIXED = 1575;
constexpr int IDC_DI_DOCAN = 1576;
constexpr int IDC_DI_DOIP = 1774;
constexpr int IDC_DI_TARGETS = 1620;
constexpr int IDC_DI_DOIP_IP_LABEL = 9402;
constexpr int IDC_DI_DOIP_IP = 1775;
constexpr int IDC_DI_DOIP_SOURCE_LABEL = 9403;
constexpr int IDC_DI_DOIP_SOURCE = 1756;
constexpr int IDC_DI_DOIP_TARGET_LABEL = 9404;
constexpr int IDC_DI_DOIP_TARGET = 21015;
// Beneath the facts: the device did not answer (empty otherwise).
constexpr int IDC_DI_NO_ANSWER = 9405;

constexpr int kMaxVinTargets = 32;
constexpr int kDeviceNameMaxChars = 31;
constexpr int kVinChars = 17;
constexpr unsigned IDS_DI_NOT_SUPPORTED = 677;  // "设备不支持"
// The device did not answer: nothing of it shown; what it said before shown.
constexpr unsigned IDS_DI_NO_ANSWER = 5397;
constexpr unsigned IDS_DI_NO_ANSWER_KEPT = 5398;
constexpr unsigned IDS_DI_YES = 1600;
constexpr unsigned IDS_DI_NO = 1601;

// The VIN request dialog.
constexpr int IDD_VIN_TARGET_DLG = 204;
constexpr int IDC_VIN_GROUP = 1481;
constexpr int IDC_VIN_ENABLE = 1619;
constexpr int IDC_VIN_CHANNEL_LABEL = 9501;
constexpr int IDC_VIN_CHANNEL = 1574;
constexpr int IDC_VIN_REQUEST_LABEL = 9502;
constexpr int IDC_VIN_REQUEST = 1568;
constexpr int IDC_VIN_REQUEST_HINT = 1570;
constexpr int IDC_VIN_RESPONSE_LABEL = 9503;
constexpr int IDC_VIN_RESPONSE = 21039;
constexpr int IDC_VIN_RESPONSE_HINT = 1571;
// The hints' text for a standard frame ("范围0~0x7FF"); the template's names the extended range.
constexpr UINT IDS_VIN_STANDARD_HINT = 4772;
constexpr int IDC_VIN_DID_LABEL = 9504;
constexpr int IDC_VIN_DID = 1572;
constexpr int IDC_VIN_FD_LABEL = 1579;
constexpr int IDC_VIN_FD = 1580;
constexpr int IDC_VIN_EXT = 1576;
// Item 1 of the frame-type list: the dialog's own "拓展帧" (a text of template 204).
constexpr UINT IDS_VIN_EXTENDED_FRAME = 20409505;
