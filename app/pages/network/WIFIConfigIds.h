#pragma once
// Page 40, the WiFi page of the USB WiFi logger: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_WIFI_CONFIG_PAGE = 40;
constexpr int IDD_WIFI_CONFIG_TEMPLATE = 2027;

constexpr int IDC_WIFI_ENABLE = 1192;
constexpr int IDC_WIFI_AP = 1208;
constexpr int IDC_WIFI_STATION = 1209;
constexpr int IDC_WIFI_BAND_24G = 1243;
constexpr int IDC_WIFI_BAND_5G = 1244;
constexpr int IDC_WIFI_SSID = 21006;
constexpr int IDC_WIFI_SECURITY = 21026;
constexpr int IDC_WIFI_KEY = 21005;
constexpr int IDC_WIFI_SHOW_KEY = 1210;
constexpr int IDC_WIFI_CHANNEL = 21027;
constexpr int IDC_WIFI_DHCP = 1211;
constexpr int IDC_WIFI_STATIC = 1212;
constexpr int IDC_WIFI_IP = 1213;
constexpr int IDC_WIFI_MASK = 1214;
constexpr int IDC_WIFI_GATEWAY = 1215;
constexpr int IDC_WIFI_DNS = 1216;
constexpr int IDC_WIFI_IFACE = 21028;
// Labels.
constexpr int IDC_WIFI_MODE_LABEL = 1287;
constexpr int IDC_WIFI_BAND_LABEL = 1288;
constexpr int IDC_WIFI_SSID_LABEL = 1289;
constexpr int IDC_WIFI_SECURITY_LABEL = 1290;
constexpr int IDC_WIFI_KEY_LABEL = 1291;
constexpr int IDC_WIFI_CHANNEL_LABEL = 1292;
constexpr int IDC_WIFI_IP_LABEL = 1293;
constexpr int IDC_WIFI_MASK_LABEL = 1294;
constexpr int IDC_WIFI_GATEWAY_LABEL = 1295;
constexpr int IDC_WIFI_DNS_LABEL = 1296;
constexpr int IDC_WIFI_IFACE_LABEL = 1286;

// Default interfaces the page offers.
constexpr DWORD kWifiIfaceLte = 2;
constexpr DWORD kWifiIfaceWifi = 3;
