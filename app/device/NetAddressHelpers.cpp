/*
 * Converts IPv4, MAC, time and version texts to numbers and some of them back, lists the
 * computer's IPv4 adapters, and looks up rows of the device-type code table. The lenient readers
 * share one cursor pattern: ScanDec, ScanHexByte and Expect move a position past what they accept,
 * and the caller stops at the first piece that fails, keeping what it has read so far.
 * ParseMacTextStrict works by fixed positions instead and accepts all or nothing. The version
 * converters split or filter the text first and then pack the parts into a 16-bit word. The
 * replaceable adapter source is the one piece of state changed between calls, and a lock guards
 * it.
 */
#include "app/device/NetAddressHelpers.h"

#include "foundation/Utility.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniDocument.h"
#include "platform/NumText.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

namespace {

// Guards g_source, which may be replaced while another thread is listing adapters.
std::mutex g_sourceLock;
AdapterSource g_source;

// Builds the list from getifaddrs, which reports one entry per address, so an interface turns up
// several times: once per IPv4 address and once for its link-layer address. An empty list stands
// for both a failed query and no usable adapter.
std::vector<NetAdapterInfo> SystemAdapters() {
    std::vector<NetAdapterInfo> list;
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) return list;
    // Merges entries by interface name, adding a record the first time a name is seen. The
    // returned reference is good only until the next call, since push_back may move the records.
    auto find = [&list](const char* name) -> NetAdapterInfo& {
        const std::wstring wname = AnsiToWide(name ? name : "");
        for (auto& a : list)
            if (a.Name == wname) return a;
        NetAdapterInfo info;
        info.Name = wname;
        info.Description = wname;
        info.IfIndex = name ? if_nametoindex(name) : 0;
        list.push_back(std::move(info));
        return list.back();
    };
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        // An interface can be listed without an address; reading sa_family would then dereference
        // null.
        if (!it->ifa_addr) continue;
        if (it->ifa_addr->sa_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
            NetAdapterInfo& a = find(it->ifa_name);
            a.Addresses.push_back(AnsiToWide(text));
            // Later addresses of the same adapter go only into Addresses, so Ip stays the first
            // one reported.
            if (a.Ip.empty()) a.Ip = a.Addresses.front();
        } else if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            NetAdapterInfo& a = find(it->ifa_name);
            a.Mac.clear();
            // sll_halen can exceed the 8 bytes that sll_addr holds, hence the second bound.
            for (int i = 0; i < ll->sll_halen && i < 8; ++i)
                a.Mac += plat::WFormat(L"%.2X", static_cast<unsigned>(ll->sll_addr[i]));
        }
    }
    // The names and addresses have been copied into strings by now, so nothing in the list points
    // into the freed chain.
    freeifaddrs(head);
    // Adapters without an IPv4 address cannot carry the protocols.
    std::erase_if(list, [](const NetAdapterInfo& a) { return a.Addresses.empty(); });
    return list;
}

// A "%d" field: blanks, optional sign, decimal digits (at most maxWidth
// characters after the blanks when maxWidth > 0). False when no digit reads.
bool ScanDec(const std::wstring& s, size_t& pos, int& value, int maxWidth = 0) {
    while (pos < s.size() && std::iswspace(s[pos])) ++pos;
    size_t p = pos;
    // The width counts the sign as well: with maxWidth 2, "-12" reads as -1 and leaves the "2".
    const size_t limit = maxWidth > 0 ? pos + static_cast<size_t>(maxWidth) : s.size();
    bool neg = false;
    if (p < s.size() && p < limit && (s[p] == L'-' || s[p] == L'+')) neg = s[p++] == L'-';
    long long v = 0;
    const size_t first = p;
    while (p < s.size() && p < limit && s[p] >= L'0' && s[p] <= L'9') {
        // Saturates at the largest int, so a long run of digits cannot overflow and both v and -v
        // fit the cast below.
        v = std::min<long long>(v * 10 + (s[p] - L'0'), 0x7FFFFFFFLL);
        ++p;
    }
    // On failure value keeps what the caller put there, which is how ParseIpv4Text gets its
    // defaults; pos has still moved past the blanks.
    if (p == first) return false;
    value = static_cast<int>(neg ? -v : v);
    pos = p;
    return true;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// A "%02X" field: blanks, then one or two hex digits.
bool ScanHexByte(const std::wstring& s, size_t& pos, BYTE& out) {
    while (pos < s.size() && std::iswspace(s[pos])) ++pos;
    int v = 0, n = 0;
    // Stops after two digits: "ABC" gives 0xAB and leaves "C" for the caller, whose separator test
    // then fails. A single digit counts too, so "A:" gives 0x0A.
    while (n < 2 && pos < s.size() && HexDigit(s[pos]) >= 0) {
        v = v * 16 + HexDigit(s[pos++]);
        ++n;
    }
    if (n == 0) return false;
    out = static_cast<BYTE>(v);
    return true;
}

// Steps over c only when it is the very next character. Blanks are not skipped here, so a blank
// after a number ends the reading, while one after a separator is skipped by the scanners.
bool Expect(const std::wstring& s, size_t& pos, wchar_t c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Trims 'v'/'V' from both ends and splits at '.', empty parts skipped.
std::vector<std::string> VersionParts(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == 'v' || text[b] == 'V')) ++b;
    while (e > b && (text[e - 1] == 'v' || text[e - 1] == 'V')) --e;
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = b; i < e; ++i) {
        if (text[i] == '.') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The first two characters as a number, kept within 0..99 so that each decimal digit fits one
// nibble: "123" gives 12.
int TwoDigits(const std::string& part) {
    return std::clamp(plat::ParseIntPrefix(std::string_view(part).substr(0, 2)), 0, 99);
}

}  // namespace

void SetAdapterSource(AdapterSource source) {
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

bool GetLocalAdapters(std::vector<NetAdapterInfo>& out) {
    AdapterSource source;
    {
        // Only the copy is made under the lock. The source runs after it is released, so a slow
        // listing blocks nobody and a source may itself call SetAdapterSource.
        std::lock_guard lock(g_sourceLock);
        source = g_source;
    }
    std::vector<NetAdapterInfo> list = source ? source() : SystemAdapters();
    if (list.empty()) return false;
    out = std::move(list);
    return true;
}

std::wstring GetLocalHostIp() {
    char host[256] = {};
    // One byte less than the buffer, so the text stays zero-terminated even when the name is cut.
    if (gethostname(host, sizeof host - 1) != 0) return L"0.0.0.0";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return L"0.0.0.0";
    char text[INET_ADDRSTRLEN] = {};
    // The cast holds because the hints ask for AF_INET results only.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    return AnsiToWide(text);
}

std::pair<bool, size_t> IsOwnAddress(const std::vector<NetAdapterInfo>& adapters, const std::wstring& ip) {
    for (size_t i = 0; i < adapters.size(); ++i)
        if (std::find(adapters[i].Addresses.begin(), adapters[i].Addresses.end(), ip) != adapters[i].Addresses.end())
            return {true, i};
    return {false, adapters.size()};
}

// A result of 1 says only that the text has three dots, not that all four numbers were read.
// "10..5.6" stops at the second number and gives 10.168.0.1.
int ParseIpv4Text(const std::wstring& text, BYTE out[4]) {
    if (std::count(text.begin(), text.end(), L'.') != 3) return 0;
    int v[4] = {192, 168, 0, 1};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !Expect(text, pos, L'.')) break;
        if (!ScanDec(text, pos, v[i])) break;
    }
    // Only the low byte is kept, so 300 becomes 44.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v[i] & 0xFF);
    return 1;
}

int ParseIpv4TextA(const std::string& text, BYTE out[4]) { return ParseIpv4Text(AnsiToWide(text), out); }

std::wstring FormatIpv4(const BYTE ip[4]) { return plat::WFormat(L"%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]); }
std::string FormatIpv4A(const BYTE ip[4]) { return plat::Format("%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]); }

std::uint32_t Ipv4TextToU32(const std::wstring& text) {
    BYTE b[4];
    if (!ParseIpv4Text(text, b)) return 0;
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

bool ParseMacText(const std::wstring& text, BYTE mac[6]) {
    // Cleared first because the loop may stop early: "AA:BB" leaves the last four bytes 0 and
    // still returns true.
    std::fill(mac, mac + 6, 0);
    size_t pos = 0;
    int read = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && !Expect(text, pos, L':')) break;
        if (!ScanHexByte(text, pos, mac[i])) break;
        ++read;
    }
    return read > 0;
}

bool ParseMacTextStrict(const std::wstring& text, BYTE mac[6]) {
    // Six pairs and five colons make exactly 17 characters, which also keeps the fixed indexes
    // below in range.
    if (text.size() != 17) return false;
    BYTE tmp[6];
    for (int i = 0; i < 6; ++i) {
        const int hi = HexDigit(text[i * 3]), lo = HexDigit(text[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[i * 3 + 2] != L':')) return false;
        tmp[i] = static_cast<BYTE>(hi * 16 + lo);
    }
    // Copied only once every pair has passed, so a refused text leaves the caller's bytes as they
    // were.
    std::copy(tmp, tmp + 6, mac);
    return true;
}

std::wstring AddressTextOr(const std::wstring& text, const std::wstring& currentMac) {
    BYTE mac[6];
    return ParseMacTextStrict(text, mac) ? MacBytesToText(mac) : currentMac;
}

std::wstring FormatMacText(const std::wstring& text) {
    size_t b = 0, e = text.size();
    auto strip = [](wchar_t c) { return c == L' ' || c == L':'; };
    while (b < e && strip(text[b])) ++b;
    while (e > b && strip(text[e - 1])) --e;
    const std::wstring bare = text.substr(b, e - b);
    std::wstring out;
    // Takes pairs at positions 0, 2, up to 10, so separators inside the text are not removed and
    // characters past the twelfth are dropped. Letter case is kept.
    for (size_t i = 0; i < 12; i += 2) {
        if (i > 0) out += L':';
        out += WStringSubstr(bare, i, 2);
    }
    return out;
}

std::wstring MacBytesToText(const BYTE mac[6]) {
    return plat::WFormat(L"%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

std::wstring FormatIsoTime(const SYSTEMTIME& st) {
    return plat::WFormat(L"%4d-%02d-%02dT%02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                         st.wSecond, st.wMilliseconds);
}

bool ParseIsoTime(const std::wstring& text, SYSTEMTIME* st) {
    if (!st) return false;
    std::uint16_t* fields[7] = {&st->wYear,   &st->wMonth,  &st->wDay,         &st->wHour,
                                &st->wMinute, &st->wSecond, &st->wMilliseconds};
    // The widths and separators run parallel to fields; the first separator is never tested, as
    // the year has none before it.
    const int widths[7] = {4, 2, 2, 2, 2, 2, 3};
    const wchar_t seps[7] = {0, L'-', L'-', L'T', L':', L':', L'.'};
    size_t pos = 0;
    int read = 0;
    for (int i = 0; i < 7; ++i) {
        if (i > 0 && !Expect(text, pos, seps[i])) break;
        int v = 0;
        // Fields not reached keep their old values: "2024-05" sets year and month, returns true
        // and leaves the rest, so a caller wanting zeros must clear st first.
        if (!ScanDec(text, pos, v, widths[i])) break;
        *fields[i] = static_cast<std::uint16_t>(v);
        ++read;
    }
    return read > 0;
}

std::wstring GetCloudGroupBySerial(const std::wstring& serial) {
    int code = 0;
    // A short serial or a character that is not hex ends the code early, leaving one digit or 0,
    // and the table is still searched with that. "001A" gives 0x1A.
    for (size_t i = 2; i < 4 && i < serial.size(); ++i) {
        const int d = HexDigit(serial[i]);
        if (d < 0) break;
        code = code * 16 + d;
    }
    for (const auto& row : GetDevTypeCodeTable()) {
        // A row with an empty model name ends the table; rows after it are not looked at.
        if (row.ModelName[0] == '\0') break;
        if (row.Code == code) return AnsiToWide(row.CloudGroup);
    }
    return L"can-common";
}

int GetModelByCloudModelName(const std::string& name) {
    for (const auto& row : GetDevTypeCodeTable()) {
        if (row.ModelName[0] == '\0') break;
        if (name == row.ModelName) return row.Index;
    }
    return -1;
}

std::uint16_t VersionTextToBcd(const std::string& text) {
    const auto parts = VersionParts(text);
    const int major = parts.empty() ? 0 : TwoDigits(parts[0]);
    const int minor = parts.size() < 2 ? 0 : TwoDigits(parts[1]);
    // One decimal digit per nibble: "V12.5" gives 0x1205, the minor 5 being read as 05.
    return static_cast<std::uint16_t>((major / 10) << 12 | (major % 10) << 8 | (minor / 10) << 4 | (minor % 10));
}

std::uint16_t GetVersionTextPart3(const std::string& text) {
    const auto parts = VersionParts(text);
    if (parts.size() < 3) return 0;
    return static_cast<std::uint16_t>(plat::ParseIntPrefix(parts[2]));
}

std::uint16_t VersionTextToWord(const std::string& text) {
    std::string kept;
    // Drops everything but digits and dots, so prefixes and suffixes do not matter, unlike
    // VersionParts, which trims only 'v' at the ends.
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') kept += c;
    const size_t d1 = kept.find('.');
    const size_t d2 = d1 == std::string::npos ? std::string::npos : kept.find('.', d1 + 1);
    std::string a = kept.substr(0, d1), b = "00", c = "00";
    if (d1 != std::string::npos) b = kept.substr(d1 + 1, d2 == std::string::npos ? std::string::npos : d2 - d1 - 1);
    if (d2 != std::string::npos) c = kept.substr(d2 + 1);
    const int va = plat::ParseIntPrefix(a), vb = plat::ParseIntPrefix(b), vc = plat::ParseIntPrefix(c);
    // Bit 15 marks the three-part form that FormatVersionWord shows as "a.b.c". "V2.1.18" gives
    // 0xA112; a missing part counts as 0, so "2.1" gives 0xA100. The fields hold 0..7, 0..15 and
    // 0..255, and higher bits are cut off.
    return static_cast<std::uint16_t>(0x8000 | (va & 7) << 12 | (vb & 15) << 8 | (vc & 255));
}

int StatusInfoToBytes(const CANFDDeviceStatus& info, DevStatusBytes* out) {
    if (!out) return 0;
    // Clears the whole array first, so byte 2 and those after byte 5, which are not set below,
    // read as 0.
    std::fill(std::begin(out->Bytes), std::end(out->Bytes), BYTE{0});
    out->Bytes[0] = static_cast<BYTE>(info.RecordState);
    // The record numbers its storage states differently from the status bytes, so they are mapped
    // one by one; 255 marks a state outside 0..3.
    switch (info.StorageState) {
    case 0: out->Bytes[1] = 2; break;
    case 1: out->Bytes[1] = 1; break;
    case 2: out->Bytes[1] = 3; break;
    case 3: out->Bytes[1] = 0; break;
    default: out->Bytes[1] = 255; break;
    }
    out->Bytes[3] = info.Connected ? 1 : 0;
    out->Bytes[4] = static_cast<BYTE>(info.GpsState);
    out->Bytes[5] = static_cast<BYTE>(info.NumSat);
    // The document tells no storage-clean state.
    out->CleanStateKnown = false;
    return 1;
}
