#pragma once
// Page 25, the network channel page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_NETWORK_CONFIG_PAGE = 25;
constexpr int IDD_NETWORK_CONFIG_TEMPLATE = 167;

constexpr int kNetChannels = 3;

// Per channel 0..2: enable box, protocol combo, local port, remote port, remote address.
constexpr int IDC_NET_ENABLE[kNetChannels] = {1142, 1146, 1151};
constexpr int IDC_NET_PROTOCOL[kNetChannels] = {21026, 21027, 21028};
constexpr int IDC_NET_LPORT[kNetChannels] = {21003, 21004, 21006};
constexpr int IDC_NET_RPORT[kNetChannels] = {21002, 21005, 21009};
constexpr int IDC_NET_RADDR[kNetChannels] = {21007, 21008, 21010};
// Labels "协议类型：", "本机端口：", "远程地址：", "远程端口：" per channel.
constexpr int IDC_NET_LABELS[kNetChannels][4] = {
    {1137, 1139, 1140, 1141}, {1138, 1143, 1144, 1145}, {1147, 1148, 1149, 1150}};

constexpr int IDC_NET_APN_GROUP = 1331;
constexpr int IDC_NET_APN_LABEL = 1152;
constexpr int IDC_NET_APN = 21011;
constexpr int IDC_NET_APN_CUSTOM = 1332;

constexpr UINT IDS_NET_TCP_CLIENT = 496;
constexpr UINT IDS_NET_TCP_SERVER = 497;
constexpr UINT IDS_NET_TRANSFER = 584;
constexpr UINT IDS_NET_PROTOCOL = 585;
constexpr UINT IDS_NET_LOCAL_PORT = 586;
constexpr UINT IDS_NET_REMOTE_ADDR = 587;
constexpr UINT IDS_NET_REMOTE_PORT = 588;
constexpr UINT IDS_NET_APN = 898;
constexpr UINT IDS_NET_APN_CUSTOM = 899;
