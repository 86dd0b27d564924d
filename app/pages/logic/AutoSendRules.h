#pragma once
// The send list of the classic USB loggers: what a new entry offers, when two
// entries are the same, the list's row texts, and the clamps of the send
// time-out and of the item dialog's fields (identifier, period, count).
#include "app/config/IniChannelSections.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kAutoSendTimeMax = 5000;
constexpr int kAutoSendPeriodMin = 10;
constexpr int kAutoSendPeriodMax = 3600000;
constexpr std::uint32_t kStdIdMax = 0x7FF;
constexpr std::uint32_t kExtIdMax = 0x1FFFFFFF;
constexpr std::uint8_t kAutoSendFlagExt = 0x40;
constexpr std::uint8_t kAutoSendFlagRemote = 0x20;

// The entry "添加" offers: ID 0, eight zero bytes, period 1000, count -1 on an
// empty list; a copy of the last entry otherwise.
AutoSendMsg NewAutoSendMsg(const std::vector<AutoSendMsg>& list);
// Every field counts, the variable text included.
bool SameAutoSendMsg(const AutoSendMsg& a, const AutoSendMsg& b);

// The cells after the row number: channel, ID, format, type, period, count,
// collision check time, data.
std::array<std::wstring, 8> AutoSendRowTexts(const AutoSendMsg& msg);
// A count as the list and the dialog show it: "-1" for ever, else unsigned.
std::wstring SendCountText(std::int32_t cnt);

// Field rules. Each takes the field's text and whether the focus is leaving
// and returns the text the field should hold (the same text when nothing
// changes). While typing an empty field stays empty so that a new number can
// be typed; leaving puts the rule's value in.
// Send time-out: decimal, at most 5000; a negative number counts as above.
std::wstring SendTimeFieldText(const std::wstring& text, bool leaving);
// Identifier: hexadecimal, at most 0x7FF or 0x1FFFFFFF by the frame format.
std::wstring SendIdFieldText(const std::wstring& text, bool extended, bool leaving);
// Period: at most 3600000 (a negative number counts as above); leaving also
// raises a value of 10 or less to 10.
std::wstring SendPeriodFieldText(const std::wstring& text, bool leaving);
// Count: an empty text and a lone "-" stay; else a 64-bit number, at most
// 4294967295; leaving turns any negative number into -1.
std::wstring SendCountFieldText(const std::wstring& text, bool leaving);

// What the item dialog shows and returns, apart from its widgets.
struct AutoSendItemFields {
    int chn = 0;
    bool extended = false;
    bool remote = false;
    std::wstring idText;
    std::vector<BYTE> data;  // at most 8 bytes
    std::wstring periodText;
    std::wstring countText;
    bool useVariables = false;
    std::wstring variableText;
    bool collisionCheck = false;
    std::wstring timeoutText;
};
AutoSendItemFields AutoSendMsgToFields(const AutoSendMsg& msg);
// OK: the leaving rules of count, period and ID, then the record. The
// channel index is taken as it is; the caller offers only valid ones.
AutoSendMsg AutoSendMsgFromFields(AutoSendItemFields& fields);
