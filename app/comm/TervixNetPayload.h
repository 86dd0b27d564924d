#pragma once
// Payloads of the TERVIX network protocol: INI text in the legacy code page.
// The request document is written by the setters and serialized into the
// request; the answer document is parsed from the device's answer and read by
// the getters. Sections: [NetSearch], [NetInfo], [DevRTParam].
#include "app/comm/NetPacket.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/IniDocument.h"

#include <string>

class TervixNetPayload {
public:
    // Parse the answer; true when it holds the section (and key) the answer needs.
    bool ParseNetSearch(const std::uint8_t* data, size_t size);  // [NetSearch] DevType
    bool ParseNetInfo(const std::uint8_t* data, size_t size);    // [NetInfo] DevType
    bool ParseDevRTParam(const std::uint8_t* data, size_t size); // [DevRTParam]

    // Answer values: text, the leading decimal number, a flag (number > 0), and
    // the settings form of Base64 decoded. A missing key reads as its default.
    std::wstring GetText(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"") const;
    int GetInt(const wchar_t* section, const wchar_t* key, const wchar_t* def) const;
    bool GetFlag(const wchar_t* section, const wchar_t* key) const;
    std::wstring GetBase64(const wchar_t* section, const wchar_t* key) const;
    bool HasKey(const wchar_t* section, const wchar_t* key) const;

    // Request values.
    void SetText(const wchar_t* section, const wchar_t* key, const std::wstring& value);
    void SetInt(const wchar_t* section, const wchar_t* key, int value);
    void SetBase64(const wchar_t* section, const wchar_t* key, const std::wstring& value);

    // The request document as legacy code-page text, without a terminator.
    std::string SerializeRequest() const;

    // The [NetInfo] settings in and out of a record (SSID, WiFi password and
    // time server travel in the settings form of Base64).
    void WriteNetInfo(const NetInfoRecord& info);
    void ReadNetInfo(NetInfoRecord& info) const;

    // The four status bytes of a [DevRTParam] answer: recording, storage,
    // storage-clean and cloud-connection state, a missing key read as 0. True
    // when the answer held the storage-clean state: without it, byte 2 is no
    // word of the device's.
    bool ReadStatusBytes(std::uint8_t out[4]) const;

private:
    bool ParseAnswer(const std::uint8_t* data, size_t size);

    IniDocument m_answer;
    IniDocument m_request;
};
