/*
 * Translates between the advanced panel's control values and the settings snapshot, and narrows
 * those values to what an output type permits. A type change first takes maxRows from a table,
 * then clamps the frame count and drops choices the type does not offer. A typed frame count is
 * clamped separately, which leaves a flag that reading clears. The trigger identifier stays
 * hexadecimal text here and becomes a number in the snapshot.
 */
#include "app/convert/AdvancedSettingModel.h"

#include "foundation/LangResource.h"
#include "app/convert/ConvertText.h"
#include "platform/NumText.h"

namespace {

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> MaxRowsForType(int type) {
    switch (type) {
    case 0: case 1: case 6: case 8: case 9: case 11: return 2000000;
    case 2: case 3: case 7: return 1000000;
    case 4: case 5: return 10000000;
    case 10: return 20000000;
    default: return std::nullopt;
    }
}

AdvancedSettingInfo CAdvancedSettingModel::GetSettingInfo() const {
    AdvancedSettingInfo info;
    info.splitMode = splitMode;
    // The control value and the snapshot flag run opposite ways: choice 0 gives relativeTime 1,
    // and any other choice gives 0.
    info.relativeTime = timeStampChoice == 0 ? 1 : 0;
    info.frameCount = frameCount;
    info.sizeKB = sizeKB;
    info.triggerMode = triggerKind;
    info.triggerId = ParseTriggerId(triggerIdText);
    info.triggerText = triggerText;
    info.extractAroundTrigger = extract != 0 ? 1 : 0;
    info.extractMinutes = minutes;
    info.failAbort = abort ? 1 : 0;
    return info;
}

void CAdvancedSettingModel::ApplySettingInfo(const AdvancedSettingInfo& info) {
    abort = info.failAbort == 1;
    splitMode = info.splitMode;
    timeStampChoice = info.relativeTime ? 0 : 1;
    frameCount = info.frameCount;
    sizeKB = info.sizeKB;
    triggerKind = info.triggerMode;
    // Written as bare hexadecimal, so ParseTriggerId reads the same number back: 256 becomes
    // "100".
    triggerIdText = plat::WFormat(L"%X", info.triggerId);
    triggerText = info.triggerText;
}

std::optional<CAdvancedSettingModel::TypeControls> CAdvancedSettingModel::ApplyTypeLimits(int type) {
    const std::optional<std::int32_t> rows = MaxRowsForType(type);
    if (!rows) return std::nullopt;
    // Must precede OnOutputTypeChanged, whose clamp and labels both read maxRows.
    maxRows = *rows;
    return OnOutputTypeChanged(type);
}

CAdvancedSettingModel::TypeControls CAdvancedSettingModel::OnOutputTypeChanged(int type) {
    // Lowers the count without a message or the correction flag: 2,000,000 becomes 1,000,000 on a
    // switch to type 2.
    if (frameCount > maxRows) frameCount = maxRows;
    TypeControls c;
    switch (type) {
    case 0: case 1: case 6: case 11:
        c.frameLabel = FormatCountText(LoadLangString(528), maxRows);
        c.sizeAllowed = true;
        break;
    case 10:
        c.frameLabel = FormatCountText(LoadLangString(112), maxRows);
        c.sizeAllowed = false;
        break;
    default:
        c.frameLabel = FormatCountText(LoadLangString(527), maxRows);
        c.sizeAllowed = false;
        break;
    }
    // Only a split by size falls back to frame count; mode 2 is kept.
    if (!c.sizeAllowed && splitMode == 1) splitMode = 0;
    c.timeStampChoice = type == 2 || type == 3 || type == 4 || type == 7 || type == 10;
    if (type == 5) timeStampChoice = 0;  // ASC is always relative
    c.triggerChoice = type == 4 || type == 7;
    if (!c.triggerChoice) triggerKind = 0;
    return c;
}

std::wstring CAdvancedSettingModel::ValidateFrameCount() {
    std::wstring message;
    if (frameCount > maxRows) {
        message = LoadLangString(529);
        frameCount = maxRows;
        correction_ = true;
    }
    if (frameCount < kMinFrameCount) {
        message = FormatCountText(LoadLangString(530), kMinFrameCount);
        frameCount = kMinFrameCount;
        correction_ = true;
    }
    return message;
}

bool CAdvancedSettingModel::TakeCorrection() {
    const bool was = correction_;
    correction_ = false;
    return was;
}

bool CAdvancedSettingModel::IsValidTriggerIdText(std::wstring_view text) {
    // Eight digits fit 32 bits, so the parse below cannot saturate. Empty text passes as
    // identifier 0, while a "0x" prefix fails on its x.
    if (text.size() > 8) return false;
    for (wchar_t c : text)
        if (HexDigit(c) < 0) return false;
    // The largest identifier accepted is 1FFFFFFF, which fills 29 bits.
    return ParseTriggerId(text) < 0x20000000u;
}

bool CAdvancedSettingModel::IsValidTriggerText(std::wstring_view text) { return text.size() <= kMaxTriggerTextChars; }

std::uint32_t CAdvancedSettingModel::ParseTriggerId(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (text.substr(i, 2) == L"0x" || text.substr(i, 2) == L"0X") i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) break;
        // The limit is checked after each digit, so value is at most 0xFFFFFFFF before the
        // multiplication and the 64-bit result cannot overflow.
        value = value * 16 + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;  // as the C reader saturates
    }
    return static_cast<std::uint32_t>(value);
}
