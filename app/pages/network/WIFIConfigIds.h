/*
 * Gives the WiFi page the numbers by which it creates, labels and looks up its controls, and the
 * interface values it keeps as combo item data.
 */
#pragma once
// Page 40, the WiFi page of the USB WiFi logger: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_WIFI_CONFIG_PAGE = 40;
constexpr int IDD_WIFI_CONFIG_TEMPLATE = 2027;

constexpr int IDC_WLAN_ENABLE = 1192;
constexpr int IDC_WLAN_AP = 1208;
constexpr int IDC_WLAN_STATION = 1209;
constexpr int IDC_WLAN_BAND_24G = 1243;
constexpr int IDC_WLAN_BAND_5G = 1244;
constexpr int IDC_WLAN_SSID = 21006;
// The time period dialog uses 21026 and 21027 too, so these numbers identify a control only within
// its own page or dialog.
constexpr int IDC_WLAN_SECURITY = 21026;
constexpr int IDC_WLAN_KEY = 21005;
constexpr int IDC_WLAN_SHOW_KEY = 1210;
constexpr int IDC_WLAN_CHANNEL = 21027;
constexpr int IDC_WLAN_DHCP = 1211;
constexpr int IDC_WLAN_STATIC = 1212;
constexpr int IDC_WLAN_IP = 1213;
constexpr int IDC_WLAN_MASK = 1214;
constexpr int IDC_WLAN_GATEWAY = 1215;
constexpr int IDC_WLAN_DNS = 1216;
constexpr int IDC_WLAN_IFACE = 21028;
// Labels.
constexpr int IDC_WLAN_MODE_LABEL = 1287;
constexpr int IDC_WLAN_BAND_LABEL = 1288;
constexpr int IDC_WLAN_SSID_LABEL = 1289;
constexpr int IDC_WLAN_SECURITY_LABEL = 1290;
constexpr int IDC_WLAN_KEY_LABEL = 1291;
constexpr int IDC_WLAN_CHANNEL_LABEL = 1292;
constexpr int IDC_WLAN_IP_LABEL = 1293;
constexpr int IDC_WLAN_MASK_LABEL = 1294;
constexpr int IDC_WLAN_GATEWAY_LABEL = 1295;
constexpr int IDC_WLAN_DNS_LABEL = 1296;
constexpr int IDC_WLAN_IFACE_LABEL = 1286;

// Default interfaces the page offers.
constexpr DWORD kWifiIfaceLte = 2;
// Compared with WifiCfg::Iface after a load, so it must equal the stored number, unlike the ids
// above.
constexpr DWORD kWifiIfaceWifi = 3;
