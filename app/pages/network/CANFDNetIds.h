/*
 * Numbers only: the dialog templates, the controls on them, the text ids and the WiFi length
 * limits used by page 51 and its interface tabs. The page and the tests find controls by these
 * values, so a changed number must match the template and the language texts it refers to. Control
 * numbers are unique within one template but not across the whole header, so a lookup has to go
 * through the tab that owns the control.
 */
#pragma once
// Page 51, the network interfaces of the CAN FD models, and its interface
// tabs (templates 2037, 2067, 2068): their ids, shared with their tests.
constexpr int IDD_CANFD_NET_PAGE = 51;
constexpr int IDD_CANFD_NET_TEMPLATE = 2032;
constexpr int IDC_NET_TABS = 1358;          // in place of the group box "网络配置"
constexpr int IDC_NET_DNS_GROUP = 9201;     // "DNS"
constexpr int IDC_NET_DNS0_LABEL = 1444;
constexpr int IDC_NET_DNS1_LABEL = 1445;
constexpr int IDC_NET_DNS0 = 1361;
constexpr int IDC_NET_DNS1 = 1362;

// One interface's addresses (general Ethernet, automotive Ethernet, WiFi address).
constexpr int IDD_NIC_INFO = 2037;
constexpr int IDC_NIC_MAC_LABEL = 9202;
constexpr int IDC_NIC_MAC = 1363;
constexpr int IDC_NIC_MODIFY_MAC = 1484;
constexpr int IDC_NIC_DHCP_LABEL = 9203;
constexpr int IDC_NIC_DHCP_ON = 1352;
constexpr int IDC_NIC_DHCP_OFF = 1353;
constexpr int IDC_NIC_ADDR_GROUP = 1559;
constexpr int IDC_NIC_IP_LABEL = 1446;
constexpr int IDC_NIC_MASK_LABEL = 1447;
constexpr int IDC_NIC_GATEWAY_LABEL = 1448;
constexpr int IDC_NIC_IP = 1204;
constexpr int IDC_NIC_MASK = 1205;
constexpr int IDC_NIC_GATEWAY = 1206;
constexpr int IDC_NIC_AUTO_GROUP = 1359;
constexpr int IDC_NIC_MASTER = 1350;
constexpr int IDC_NIC_SLAVE = 1351;
constexpr int IDC_NIC_BRIDGE_LABEL = 1625;
constexpr int IDC_NIC_BRIDGE_ON = 1354;
constexpr int IDC_NIC_BRIDGE_OFF = 1355;

// The WiFi module.
constexpr int IDD_NIC_WIFI = 2067;
constexpr int IDC_WIFI_ENABLE = 1192;
constexpr int IDC_WIFI_MODE_LABEL = 1287;
constexpr int IDC_WIFI_AP = 1208;
constexpr int IDC_WIFI_STATION = 1209;
constexpr int IDC_WIFI_BAND_LABEL = 1288;
constexpr int IDC_WIFI_24G = 1243;
constexpr int IDC_WIFI_5G = 1244;
constexpr int IDC_WIFI_SSID_LABEL = 1558;
constexpr int IDC_WIFI_SSID = 21006;
constexpr int IDC_WIFI_SECURITY_LABEL = 1290;
constexpr int IDC_WIFI_SECURITY = 21026;
constexpr int IDC_WIFI_PASSWORD_LABEL = 1291;
constexpr int IDC_WIFI_PASSWORD = 21005;
constexpr int IDC_WIFI_SHOW = 1210;
constexpr int IDC_WIFI_CHANNEL_LABEL = 1292;
constexpr int IDC_WIFI_CHANNEL = 21027;
constexpr int IDC_WIFI_PROTOCOL_LABEL = 1293;
constexpr int IDC_WIFI_PROTOCOL = 21028;

// The mobile network switch.
constexpr int IDD_NIC_MOBILE = 2068;
// The same number as IDC_WIFI_ENABLE. The two switches sit on different templates (2067 and 2068),
// so they don't clash as long as each is looked up on its own tab.
constexpr int IDC_MOBILE_ENABLE = 1192;

// Texts.
constexpr unsigned IDS_NET_TAB_GENERAL = 994;
constexpr unsigned IDS_NET_TAB_AUTOMOTIVE = 991;
constexpr unsigned IDS_NET_TAB_WIFI_CFG = 1295;
constexpr unsigned IDS_NET_TAB_WIFI_ADDR = 1294;
constexpr unsigned IDS_NET_TAB_MOBILE = 1296;
constexpr unsigned IDS_NET_MAC_NOTES = 1084;
constexpr unsigned IDS_NET_FIRST_OCTET = 1153;

// 32 is also the longest network name the WiFi standard allows.
constexpr int kWifiSsidMaxChars = 32;
constexpr int kWifiKeyMaxChars = 16;
// WPA passphrases start at 8 characters, so a shorter key can't be used on a protected network.
constexpr int kWifiKeyMinChars = 8;
