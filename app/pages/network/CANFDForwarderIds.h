/*
 * Ties the forwarding list page and its rule dialog to their templates, controls and texts by
 * number. Control ids have to be unique only within one page or dialog: 21002 and 21003 are the
 * port fields here, while the device information page uses the same numbers for its name and
 * hardware fields.
 */
#pragma once
// Page 47, the forwarding rules of the CAN FD models, and the rule dialog
// (template 188): their ids, shared with their tests.
constexpr int IDD_CANFD_FORWARDER_PAGE = 47;
constexpr int IDD_CANFD_FORWARDER_TEMPLATE = 2033;
// The list on the page itself; the IDC_ ids below belong to the rule dialog.
constexpr int IDC_FWD_LIST = 1346;

constexpr int IDD_CANFD_FORWARDER_DLG = 188;  // "转发配置"
constexpr int IDC_FWD_PROTOCOL = 1564;
constexpr int IDC_FWD_ENABLE = 1379;
constexpr int IDC_FWD_TCP_SERVER = 1366;
constexpr int IDC_FWD_TCP_CLIENT = 1367;
constexpr int IDC_FWD_UDP = 1368;
constexpr int IDC_FWD_NIC = 1369;
// The port ids do not follow the order of the fields: local is 21003, remote is 21002.
constexpr int IDC_FWD_LOCAL_PORT = 21003;
constexpr int IDC_FWD_REMOTE_IP = 1378;
constexpr int IDC_FWD_REMOTE_PORT = 21002;
constexpr int IDC_FWD_TIMEOUT = 1376;
constexpr int IDC_FWD_TIMEOUT_HINT = 1429;
constexpr int IDC_FWD_CHANNELS = 1370;
constexpr int IDC_FWD_PICK_CHANNELS = 1371;
constexpr int IDC_FWD_ERR_CHANNELS = 1372;
constexpr int IDC_FWD_PICK_ERR_CHANNELS = 1373;
constexpr int IDC_FWD_CHANNELS_LABEL = 1251;
constexpr int IDC_FWD_ERR_LABEL = 1252;
constexpr int IDC_FWD_BUFFER = 1374;
constexpr int IDC_FWD_MULTICAST = 1389;
constexpr int IDC_FWD_MULTICAST_ADDR = 1380;
constexpr int IDC_FWD_COMPRESS = 1482;
constexpr int IDC_FWD_COMPRESS_SIZE = 1258;
constexpr int IDC_FWD_COMPRESS_SIZE_LABEL = 1257;
constexpr int IDC_FWD_COMPRESS_SIZE_HINT = 1458;
constexpr int IDC_FWD_COMPRESS_TIMEOUT = 1260;
constexpr int IDC_FWD_COMPRESS_TIMEOUT_LABEL = 1199;
constexpr int IDC_FWD_COMPRESS_TIMEOUT_HINT = 1459;
// Labels and hints with template texts only.
constexpr int IDC_FWD_PROTOCOL_LABEL = 9101;
// These ids run without a gap from 9101 to 9111.
constexpr int IDC_FWD_MODE_LABEL = 9102;
constexpr int IDC_FWD_NIC_LABEL = 9103;
constexpr int IDC_FWD_LOCAL_PORT_LABEL = 9104;
constexpr int IDC_FWD_LOCAL_PORT_HINT = 9105;
constexpr int IDC_FWD_REMOTE_IP_LABEL = 9106;
constexpr int IDC_FWD_REMOTE_PORT_LABEL = 9107;
constexpr int IDC_FWD_REMOTE_PORT_HINT = 9108;
constexpr int IDC_FWD_TIMEOUT_LABEL = 9109;
constexpr int IDC_FWD_BUFFER_LABEL = 9110;
constexpr int IDC_FWD_MULTICAST_LABEL = 9111;

// Column titles of the rule list.
constexpr unsigned IDS_FWD_COL_INDEX = 516;
// The order and widths of the titles come from kCANFDForwarderColumns, which has to match the cell
// order of ForwarderRowTexts.
constexpr unsigned IDS_FWD_COL_MODE = 923;
constexpr unsigned IDS_FWD_COL_NIC = 1081;
constexpr unsigned IDS_FWD_COL_LOCAL_PORT = 924;
constexpr unsigned IDS_FWD_COL_REMOTE_IP = 925;
constexpr unsigned IDS_FWD_COL_REMOTE_PORT = 926;
// Messages of the rule dialog and the page.
constexpr unsigned IDS_FWD_NO_TARGET = 1038;
constexpr unsigned IDS_FWD_BAD_MULTICAST = 1039;
constexpr unsigned IDS_FWD_RESERVED_MULTICAST = 1083;
// Handed to the list editor as its message for a full list, together with the limit
// kMaxForwarders.
constexpr unsigned IDS_FWD_FULL = 769;
