/*
 * Holds the two INI documents of one exchange: the setters fill m_request, which is serialized for
 * sending, and the Parse methods load m_answer, which the getters read. The two never mix, so one
 * object can serve both directions. Text is wide inside the documents and code-page bytes on the
 * wire.
 */
#include "app/comm/TervixNetPayload.h"

#include "foundation/Base64.h"
#include "foundation/Utility.h"
#include "app/config/IniNetSections.h"
#include "platform/NumText.h"

namespace {
constexpr const wchar_t* kNetInfo = L"NetInfo";
}

// Missing or empty input still replaces the answer with an empty document, so the getters cannot
// return values from an earlier answer.
bool TervixNetPayload::ParseAnswer(const std::uint8_t* data, size_t size) {
    if (!data || size == 0) {
        m_answer.Parse(L"");
        return false;
    }
    m_answer.Parse(AnsiToWide(std::string(reinterpret_cast<const char*>(data), size)));
    return true;
}

bool TervixNetPayload::ParseNetSearch(const std::uint8_t* data, size_t size) {
    return ParseAnswer(data, size) && HasKey(L"NetSearch", L"DevType");
}

bool TervixNetPayload::ParseNetInfo(const std::uint8_t* data, size_t size) {
    return ParseAnswer(data, size) && HasKey(kNetInfo, L"DevType");
}

// The section alone is enough here; a key the device leaves out reads as its default.
bool TervixNetPayload::ParseDevRTParam(const std::uint8_t* data, size_t size) {
    return ParseAnswer(data, size) && m_answer.Sections().count(L"DevRTParam") != 0;
}

bool TervixNetPayload::HasKey(const wchar_t* section, const wchar_t* key) const {
    const auto s = m_answer.Sections().find(section);
    return s != m_answer.Sections().end() && s->second.count(key) != 0;
}

std::wstring TervixNetPayload::GetText(const wchar_t* section, const wchar_t* key, const wchar_t* def) const {
    return m_answer.GetValue(section, key, def);
}

// The default is text and passes through the same number parsing as a real value, so it must be
// written as digits, such as L"0".
int TervixNetPayload::GetInt(const wchar_t* section, const wchar_t* key, const wchar_t* def) const {
    return plat::ParseIntPrefix(GetText(section, key, def));
}

// Only a positive number is on: "1" and "2" give true, "0" and "-1" give false.
bool TervixNetPayload::GetFlag(const wchar_t* section, const wchar_t* key) const {
    return GetInt(section, key, L"") > 0;
}

std::wstring TervixNetPayload::GetBase64(const wchar_t* section, const wchar_t* key) const {
    return DecodeBase64Text(GetText(section, key));
}

void TervixNetPayload::SetText(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
    m_request.SetValue(section, key, value);
}

void TervixNetPayload::SetInt(const wchar_t* section, const wchar_t* key, int value) {
    m_request.SetValue(section, key, plat::WFormat(L"%d", value));
}

void TervixNetPayload::SetBase64(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
    m_request.SetValue(section, key, EncodeBase64Text(value));
}

std::string TervixNetPayload::SerializeRequest() const { return WideToAnsi(m_request.Serialize()); }

// The whole record is written first and the two device-form keys after it, so that their values
// are the ones that stay. LteEnable is reduced to 0 or 1 whatever non-zero number the record
// holds.
void TervixNetPayload::WriteNetInfo(const NetInfoRecord& info) {
    IniWrite(m_request, NetInfoDesc(), info);
    // The device form differs from the file form in two keys: the WiFi mode
    // travels as its number and the mobile switch as a flag.
    SetInt(kNetInfo, L"WIFIMode", info.WifiMode);
    SetInt(kNetInfo, L"LTEEnable", info.LteEnable ? 1 : 0);
}

void TervixNetPayload::ReadNetInfo(NetInfoRecord& info) const { IniRead(m_answer, NetInfoDesc(), info); }

// Call it after ParseDevRTParam. The order of the keys fixes the order of the bytes, and each
// number is cut to its low eight bits, so 256 would read as 0.
bool TervixNetPayload::ReadStatusBytes(std::uint8_t out[4]) const {
    const wchar_t* keys[4] = {L"RecordState", L"StorageState", L"StorageCleanState", L"CloudConnectState"};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(GetInt(L"DevRTParam", keys[i], L"0"));
    return HasKey(L"DevRTParam", L"StorageCleanState");
}
