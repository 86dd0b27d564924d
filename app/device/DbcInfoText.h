#pragma once
// Descriptions of a DBC message and of a chosen DBC signal, as the DBC file
// manager and the DBC-signal trigger dialog show them: one "label : value"
// line per item, each ending in "\r\n", labels in the current language.
#include "app/device/DeviceDbcFiles.h"

#include <cstring>
#include <string>

// The codec's fixed text fields hold the file's bytes and are terminated
// only when shorter than the field: read them with their length.
template <size_t N>
std::string DbcFieldBytes(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}
// The reading of a record made without its file: the legacy page.
inline constexpr plat::PageChoice kDbcLegacyReading{.taken = plat::TextPage::Legacy};
// A field as the file's texts read (DbcChannelEntry::Reading), by default in the legacy page.
std::wstring DbcFieldText(const char* field, size_t size, const plat::PageChoice& reading = kDbcLegacyReading);
template <size_t N>
std::wstring DbcFieldText(const char (&field)[N], const plat::PageChoice& reading = kDbcLegacyReading) {
    return DbcFieldText(field, N, reading);
}

// The message's comment read as `reading` says.
std::wstring FormatDbcMessageInfo(const SIGCODEC_Message& message, const plat::PageChoice& reading = kDbcLegacyReading);
// A failed step of a DBC file transfer: "通道 n" and the reason.
std::wstring DbcTransferFailureText(const DbcTransferFailure& failure);
std::wstring FormatDbcSignalInfo(const DbcSelectedSignal& selected);
