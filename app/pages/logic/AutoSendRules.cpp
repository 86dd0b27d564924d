/*
 * Builds, compares and formats the entries of a send list and normalises the texts of the fields
 * that edit them. The field functions take a text and return the text to show, with looser rules
 * while the user types than when the focus leaves. An entry goes to the item dialog through
 * AutoSendMsgToFields and comes back through AutoSendMsgFromFields, which applies the leaving
 * rules first and only then parses the texts, so the stored numbers match what the fields show.
 */
#include "app/pages/logic/AutoSendRules.h"

#include "app/device/DeviceUtility.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cstring>

namespace {

std::wstring Decimal(std::int64_t value) { return plat::WFormat(L"%lld", static_cast<long long>(value)); }

bool EmptyWhileTyping(const std::wstring& text, bool leaving) { return !leaving && text.empty(); }

}  // namespace

AutoSendMsg NewAutoSendMsg(const std::vector<AutoSendMsg>& list) {
    if (!list.empty()) return list.back();
    AutoSendMsg msg;
    msg.DataLen = 8;
    msg.Period = 1000;
    msg.Cnt = -1;
    return msg;
}

bool SameAutoSendMsg(const AutoSendMsg& a, const AutoSendMsg& b) {
    // The whole Data array is compared, so entries that differ only in bytes beyond DataLen count
    // as different.
    return a.ID == b.ID && a.Chn == b.Chn && a.Flag == b.Flag && a.DataLen == b.DataLen &&
           std::memcmp(a.Data, b.Data, sizeof(a.Data)) == 0 && a.Period == b.Period && a.Cnt == b.Cnt &&
           a.UseDataWithVar == b.UseDataWithVar && a.Timeout == b.Timeout && a.DataWithVar == b.DataWithVar;
}

std::wstring SendCountText(std::int32_t cnt) {
    // Other negative counts are unsigned counts above 2147483647 held in a signed field: -2 prints
    // as 4294967294.
    return cnt == -1 ? std::wstring(L"-1") : plat::WFormat(L"%u", static_cast<unsigned>(cnt));
}

std::array<std::wstring, 8> AutoSendRowTexts(const AutoSendMsg& msg) {
    const bool variables = msg.UseDataWithVar != 0 && !msg.DataWithVar.empty();
    return {
        plat::WFormat(L"%d", msg.Chn),
        plat::WFormat(L"0x%X", msg.ID),
        GetFrameFormatText((msg.Flag & kAutoSendFlagExt) != 0),
        GetFrameTypeText((msg.Flag & kAutoSendFlagRemote) != 0),
        plat::WFormat(L"%d", msg.Period),
        SendCountText(msg.Cnt),
        plat::WFormat(L"%d", msg.Timeout),
        variables ? msg.DataWithVar : BytesToHexText(msg.Data, std::min<int>(msg.DataLen, 8)),
    };
}

std::wstring SendTimeFieldText(const std::wstring& text, bool leaving) {
    if (EmptyWhileTyping(text, leaving)) return text;
    const std::int64_t value = plat::ParseInt64Prefix(text);
    return Decimal(value < 0 || value > kAutoSendTimeMax ? kAutoSendTimeMax : value);
}

std::wstring SendIdFieldText(const std::wstring& text, bool extended, bool leaving) {
    if (EmptyWhileTyping(text, leaving)) return text;
    const std::uint32_t value = std::min(ReadHex32(text), extended ? kExtIdMax : kStdIdMax);
    return plat::WFormat(L"%X", value);
}

std::wstring SendPeriodFieldText(const std::wstring& text, bool leaving) {
    if (EmptyWhileTyping(text, leaving)) return text;
    std::int64_t value = plat::ParseInt64Prefix(text);
    // This must run before the upper clamp: on leaving, -5 becomes 10 here, while during typing it
    // falls through and becomes 3600000. Small values are left alone during typing, so that a 5
    // can grow into 50.
    if (leaving && value <= kAutoSendPeriodMin) value = kAutoSendPeriodMin;
    if (value < 0 || value > kAutoSendPeriodMax) value = kAutoSendPeriodMax;
    return Decimal(value);
}

std::wstring SendCountFieldText(const std::wstring& text, bool leaving) {
    // These two texts stay even when the focus leaves; the lone "-" lets the user go on to type
    // -1.
    if (text.empty() || text == L"-") return text;
    std::int64_t value = plat::ParseInt64Prefix(text);
    if (value > 0xFFFFFFFFll) value = 0xFFFFFFFFll;
    if (leaving && value < 0) value = -1;
    return Decimal(value);
}

AutoSendItemFields AutoSendMsgToFields(const AutoSendMsg& msg) {
    AutoSendItemFields f;
    f.chn = msg.Chn;
    f.extended = (msg.Flag & kAutoSendFlagExt) != 0;
    f.remote = (msg.Flag & kAutoSendFlagRemote) != 0;
    f.idText = plat::WFormat(L"%X", msg.ID);
    // A stored length above 8 is cut to 8, as in the list's data cell.
    f.data.assign(msg.Data, msg.Data + std::min<int>(msg.DataLen, 8));
    f.periodText = plat::WFormat(L"%d", msg.Period);
    f.countText = SendCountText(msg.Cnt);
    f.collisionCheck = msg.Timeout != 0;
    f.timeoutText = f.collisionCheck ? plat::WFormat(L"%d", msg.Timeout) : std::wstring(L"0");
    f.variableText = msg.DataWithVar;
    f.useVariables = !msg.DataWithVar.empty() && msg.UseDataWithVar != 0;
    return f;
}

AutoSendMsg AutoSendMsgFromFields(AutoSendItemFields& f) {
    // The texts are written back into f, so the caller sees the clamped values too. The ID limit
    // depends on f.extended, which must be final by now.
    f.countText = SendCountFieldText(f.countText, true);
    f.periodText = SendPeriodFieldText(f.periodText, true);
    f.idText = SendIdFieldText(f.idText, f.extended, true);

    AutoSendMsg msg;
    msg.Flag = static_cast<std::uint8_t>((f.extended ? kAutoSendFlagExt : 0) | (f.remote ? kAutoSendFlagRemote : 0));
    msg.Chn = static_cast<std::uint8_t>(f.chn);
    msg.ID = ReadHex32(f.idText);
    msg.Cnt = static_cast<std::int32_t>(ReadUnsigned32Sat(f.countText));
    // Zero stands for a cleared box; a ticked box with a time of 0 therefore comes back unticked
    // from AutoSendMsgToFields.
    msg.Timeout = f.collisionCheck ? static_cast<std::int32_t>(ReadUnsigned32Sat(f.timeoutText)) : 0;
    msg.Period = CStrToInt(f.periodText);
    msg.DataLen = static_cast<std::uint8_t>(std::min<size_t>(f.data.size(), 8));
    std::copy_n(f.data.begin(), msg.DataLen, msg.Data);
    msg.DataWithVar = f.variableText;
    // The variable text is stored even when the flag is off, so switching variables off does not
    // lose it; an empty text forces the flag to 0.
    msg.UseDataWithVar = f.useVariables && !f.variableText.empty() ? 1 : 0;
    return msg;
}
