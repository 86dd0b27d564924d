#pragma once
// Ids of the network device set-up (template 175), shared with its tests.
namespace net_setup {
constexpr int kTemplate = 175;
// Identity (read-only) and their labels.
constexpr int IDC_TYPE = 21002;
constexpr int IDC_SERIAL = 21003;
constexpr int IDC_MAC = 21004;
constexpr int IDC_TYPE_LABEL = 1301;
constexpr int IDC_SERIAL_LABEL = 1302;
constexpr int IDC_MAC_LABEL = 1303;
// Wired interface.
constexpr int IDC_LAN_GROUP = 1304;
constexpr int IDC_LAN_DHCP = 1202;      // "自动获取IP"
constexpr int IDC_LAN_STATIC = 1203;    // "手工设置IP"
constexpr int IDC_LAN_IP = 1204;
constexpr int IDC_LAN_MASK = 1205;
constexpr int IDC_LAN_GATEWAY = 1206;
constexpr int IDC_LAN_DNS = 1207;
constexpr int IDC_IP_LABEL = 1305;
constexpr int IDC_MASK_LABEL = 1306;
constexpr int IDC_GATEWAY_LABEL = 1307;
constexpr int IDC_DNS_LABEL = 1308;
// WiFi.
constexpr int IDC_WIFI_GROUP = 1309;
constexpr int IDC_WIFI_ENABLE = 1192;   // "启用WIFI"
constexpr int IDC_AP = 1208;
constexpr int IDC_STATION = 1209;
constexpr int IDC_SSID = 21006;
constexpr int IDC_ENCRYPT = 21026;
constexpr int IDC_PASSWORD = 21005;
constexpr int IDC_SHOW = 1210;          // "显示"
constexpr int IDC_CHANNEL = 21027;
constexpr int IDC_BAND_24 = 1243;       // "2.4G"
constexpr int IDC_BAND_5 = 1244;        // "5G"
constexpr int IDC_WIFI_DHCP = 1211;
constexpr int IDC_WIFI_STATIC = 1212;
constexpr int IDC_WIFI_IP = 1213;
constexpr int IDC_WIFI_MASK = 1214;
constexpr int IDC_WIFI_GATEWAY = 1215;
constexpr int IDC_WIFI_DNS = 1216;
constexpr int IDC_MODE_LABEL = 1310;
constexpr int IDC_SSID_LABEL = 1311;
constexpr int IDC_ENCRYPT_LABEL = 1312;
constexpr int IDC_PASSWORD_LABEL = 1313;
constexpr int IDC_CHANNEL_LABEL = 1314;
constexpr int IDC_BAND_LABEL = 1315;
constexpr int IDC_WIFI_IP_LABEL = 1316;
constexpr int IDC_WIFI_MASK_LABEL = 1317;
constexpr int IDC_WIFI_GATEWAY_LABEL = 1318;
constexpr int IDC_WIFI_DNS_LABEL = 1319;
// Mobile, time, default interface.
constexpr int IDC_LTE = 1193;           // "启用LTE"
constexpr int IDC_NTP = 1224;           // "网络对时"
constexpr int IDC_NTP_SERVER = 21007;
constexpr int IDC_IFACE = 21028;
constexpr int IDC_IFACE_LABEL = 1320;   // "默认网卡:"
// Buttons; the cancel button ("关闭") is IDCANCEL, there is no OK button.
constexpr int IDC_WRITE = 1077;         // "设置到设备"
constexpr int IDC_READ = 1078;          // "获取设备信息"

constexpr int kMaxNtpServer = 63;

constexpr UINT IDS_READ_FAILED = 698;   // "获取设备信息失败！"
constexpr UINT IDS_WRITE_FAILED = 699;  // "设置设备信息失败！"
constexpr UINT IDS_WRITE_OK = 703;      // "设置设备信息成功！"
constexpr UINT IDS_MAY_STILL_TAKE_SETTINGS = 5387;  // of a write the user stopped waiting for
}  // namespace net_setup
