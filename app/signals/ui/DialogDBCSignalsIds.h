#pragma once
// Template 2060, the DBC signal page of one CAN channel: its ids, and the
// word each tree item carries, shared with its tests.
#include "platform/WinTypes.h"

#include <cstdint>

constexpr int IDD_DBC_SIGNALS = 2060;

constexpr int IDC_DBC_TREE = 1499;
constexpr int IDC_DBC_EXPAND_ALL = 1501;      // "全展开"
constexpr int IDC_DBC_PROTOCOL = 1502;
constexpr int IDC_DBC_SOURCE = 1503;          // shows the source only
constexpr int IDC_DBC_BROWSE = 1525;          // "浏览"
constexpr int IDC_DBC_DESCRIPTION = 1526;
constexpr int IDC_DBC_PATH = 21014;           // read-only
constexpr int IDC_DBC_PATH_LABEL = 21045;     // "DBC文件："
constexpr int IDC_DBC_PROTOCOL_LABEL = 21046; // "DBC协议："
constexpr int IDC_DBC_SOURCE_LABEL = 21047;   // "DBC文件来源："

constexpr UINT IDS_DBC_PROTOCOL_J1939 = 640;
constexpr UINT IDS_DBC_PROTOCOL_PLAIN = 639;
constexpr UINT IDS_DBC_BROWSE = 742;
constexpr UINT IDS_DBC_CHOOSE_FILE_HINT = 1219;
constexpr UINT IDS_DBC_SOURCE_NONE = 1220;
constexpr UINT IDS_DBC_SOURCE_PC = 1221;
constexpr UINT IDS_DBC_SOURCE_DEVICE = 1222;
constexpr UINT IDS_DBC_PATH_LABEL = 1261;
constexpr UINT IDS_DBC_PROTOCOL_LABEL = 1262;
constexpr UINT IDS_DBC_SOURCE_LABEL = 1263;
constexpr UINT IDS_DBC_EXPAND_ALL = 1264;
// A file that cannot be used (not loadable, or a path the legacy code page cannot hold).
constexpr UINT IDS_DBC_FILE_FAILED = 641;

// Tree item word: bit 30 marks a signal; bits 10-29 the message's index in
// the entry, bits 0-9 the signal's index in its message.
constexpr std::uint32_t kDbcItemSignalBit = 1u << 30;
constexpr int kDbcItemMessageShift = 10;
constexpr std::uint32_t kDbcItemMessageMask = 0xFFFFFu;
constexpr std::uint32_t kDbcItemSignalMask = 0x3FFu;

constexpr std::uint32_t DbcMessageItem(std::uint32_t message) {
    return (message & kDbcItemMessageMask) << kDbcItemMessageShift;
}
constexpr std::uint32_t DbcSignalItem(std::uint32_t message, std::uint32_t signal) {
    return kDbcItemSignalBit | DbcMessageItem(message) | (signal & kDbcItemSignalMask);
}
constexpr bool DbcItemIsSignal(std::uint32_t word) { return (word & kDbcItemSignalBit) != 0; }
constexpr std::uint32_t DbcItemMessage(std::uint32_t word) {
    return (word >> kDbcItemMessageShift) & kDbcItemMessageMask;
}
constexpr std::uint32_t DbcItemSignal(std::uint32_t word) { return word & kDbcItemSignalMask; }
