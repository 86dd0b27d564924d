/*
 * Builds the vendor/product list of a device family from a compiled-in table followed by the pairs
 * found in an ini file of the data directory. The settings text is cut into items at its
 * separators, each item is split at its colon, and both halves must pass one strict hexadecimal
 * parser. Nothing is kept here between calls, so every call asks for the settings again.
 */
#include "usbvci/UsbDeviceIds.h"

#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <algorithm>

namespace {

// The ids the maker's loggers and mini loggers enumerate with.
constexpr UsbDeviceId kLoggerIds[] = {{0x3474, 0x0101}};
constexpr UsbDeviceId kMiniIds[] = {{0x3474, 0x0102}};

// Takes one to four hex digits of either case, without sign, prefix or blanks. On failure *out
// keeps its old value.
bool ParseHex16(std::wstring_view text, WORD* out) {
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (wchar_t c : text) {
        int digit;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        else return false;
        // "3474" grows as 0x3, 0x34, 0x347, 0x3474; with four digits at most, the cast to WORD
        // loses nothing.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *out = static_cast<WORD>(value);
    return true;
}

}  // namespace

std::vector<UsbDeviceId> ParseUsbDeviceIds(std::wstring_view text) {
    std::vector<UsbDeviceId> ids;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of(L",; \t", pos);
        // Two separators in a row, as in "a:b, c:d", give an empty item, which has no colon and is
        // dropped below.
        const std::wstring_view item = text.substr(pos, end == std::wstring_view::npos ? end : end - pos);
        pos = end == std::wstring_view::npos ? text.size() : end + 1;
        const std::size_t colon = item.find(L':');
        UsbDeviceId id;
        // Only the first colon splits, so "1:2:3" leaves "2:3" as the product, which fails to
        // parse.
        if (colon != std::wstring_view::npos && ParseHex16(item.substr(0, colon), &id.vendor) &&
            ParseHex16(item.substr(colon + 1), &id.product))
            ids.push_back(id);
    }
    return ids;
}

std::vector<UsbDeviceId> GetUsbDeviceIds(UsbFamily family) {
    std::vector<UsbDeviceId> ids;
    if (family == UsbFamily::Logger) ids.assign(std::begin(kLoggerIds), std::end(kLoggerIds));
    else ids.assign(std::begin(kMiniIds), std::end(kMiniIds));
    const auto extra = plat::ReadProfileString(plat::GetDataDir() + "logstudio.ini", L"Usb",
                                               family == UsbFamily::Logger ? L"LoggerIds" : L"MiniIds");
    if (extra) {
        // The search runs over the growing list, so an id repeated within the settings is dropped
        // too.
        for (const UsbDeviceId& id : ParseUsbDeviceIds(*extra))
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}
