/*
 * Converts numbers, times, sizes, versions, paths and JSON items into the forms the rest of the
 * program shows or compares. No helper keeps state of its own, so calls need no particular order.
 * Several build on each other: CompareVersion parses both texts through SplitByDelims before it
 * compares the number lists, and JSON strings take the same legacy-to-wide route as other 8-bit
 * text. Null pointers are answered with a fallback such as an empty text, 0, -1 or FALSE, and the
 * folder walks start and advance with error codes.
 */
#include "foundation/Utility.h"

#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <cjson/cJSON.h>

#include <QString>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// cJSON keeps its reference and constant-name flags in the bits above the type.
constexpr int kJsonTypeMask = 0xFF;

// A plain suffix test: an `ext` without its dot, such as "log", also matches "catalog". Case is
// folded by Qt's rules, not only for ASCII.
bool EndsWithNoCase(const std::wstring& name, const std::wstring& ext) {
    return QString::fromStdWString(name).endsWith(QString::fromStdWString(ext), Qt::CaseInsensitive);
}

}  // namespace

// Program folder --------------------------------------------------------------

std::wstring GetExeDirectory() { return PathFromNative(plat::GetDataDir()); }

std::wstring GetExeDir() { return GetExeDirectory(); }

bool GetExeDirW(std::wstring& out) {
    std::wstring dir = GetExeDirectory();
    // On failure `out` keeps its old content.
    if (dir.empty()) return false;
    out = dir;
    return true;
}

std::string GetExeDirA() {
    std::string dir = plat::GetDataDir();
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

// Numbers and their texts -------------------------------------------------------

std::wstring IntToWStr(int value, bool hex) {
    // "%x" reads an unsigned, hence the cast: -1 gives "ffffffff". Small values are not padded,
    // unlike in UIntToWStr.
    return hex ? plat::WFormat(L"%x", static_cast<unsigned>(value)) : plat::WFormat(L"%d", value);
}

std::wstring UIntToWStr(unsigned value, bool hex) {
    // 255 gives "000000ff" in hex and "255" in decimal.
    return plat::WFormat(hex ? L"%08x" : L"%u", value);
}

std::wstring UInt64ToWStr(std::uint64_t value) {
    return plat::WFormat(L"%llu", static_cast<unsigned long long>(value));
}

std::wstring UShortToHexWStr(std::uint16_t value) {
    return plat::WFormat(L"%04x", static_cast<unsigned>(value));
}

int WStrToInt(const std::wstring& text) { return plat::ParseIntPrefix(std::wstring_view(text)); }

int CStrToInt(const std::wstring& text) { return plat::ParseIntPrefix(std::wstring_view(text)); }

std::string StrAppendInt(const char* prefix, int value) {
    std::string out = prefix ? prefix : "";
    // The longest int, "-2147483648", has 11 characters, so to_chars cannot run out of room. It
    // writes no terminator, so res.ptr marks the end.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof(buf), value);
    out.append(buf, res.ptr);
    return out;
}

// Text conversions ----------------------------------------------------------------

std::wstring AnsiToWide(const std::string& text, bool* lossless) {
    return plat::LegacyToWide(text, lossless);
}

std::string WideToAnsi(const std::wstring& text, bool* lossless) {
    return plat::WideToLegacy(text, lossless);
}

std::wstring AcpToWideString(const std::string& text) { return AnsiToWide(text); }

std::string WideToAcpString(const std::wstring& text) { return WideToAnsi(text); }

// Goes through wide text, so a character the legacy code page lacks is replaced there.
std::string Utf8ToAnsi(const std::string& text) { return plat::WideToLegacy(plat::Utf8ToWide(text)); }

void NormalizeNewlines(std::string& text) {
    // One '\r' anywhere leaves the whole text as it is, so a second call never doubles the line
    // ends. "a\nb" becomes "a\r\nb".
    if (text.find('\r') != std::string::npos || text.find('\n') == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    text.swap(out);
}

// JSON values -------------------------------------------------------------------

std::string JsonGetString(const cJSON* item) {
    // Without the mask, an item that also carries a flag bit would not compare equal to its plain
    // type.
    if (!item || (item->type & kJsonTypeMask) != cJSON_String || !item->valuestring) return {};
    return item->valuestring;
}

double JsonGetNumber(const cJSON* item) {
    // A missing or non-numeric item gives 0.0, which the caller cannot tell from a stored zero.
    if (!item || (item->type & kJsonTypeMask) != cJSON_Number) return 0.0;
    return item->valuedouble;
}

// The string's bytes are read as legacy code page text, not as UTF-8.
std::wstring JsonGetWString(const cJSON* item) { return AnsiToWide(JsonGetString(item)); }

// Texts of values ---------------------------------------------------------------

std::wstring SystemTimeToText(const SYSTEMTIME& st) {
    return plat::WFormat(L"%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                         st.wSecond);
}

std::wstring Time64ToText(std::int64_t value) {
    SYSTEMTIME st;
    Time64ToSystemTime(value, &st);  // all fields 0 when it cannot be converted
    // Zero-padded throughout, so a value that does not convert reads "0000-00-00 00:00:00";
    // SystemTimeToText pads the year with blanks.
    return plat::WFormat(L"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                         st.wSecond);
}

std::wstring SecondsToHms(int seconds) {
    // Hours do not wrap at a day: 90061 seconds give "25:01:01".
    return plat::WFormat(L"%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::wstring FormatByteSize(int bytes) { return FormatByteSize(static_cast<std::int64_t>(bytes)); }

std::wstring FormatByteSize(std::int64_t bytes) {
    constexpr std::int64_t kKB = 1024;
    constexpr std::int64_t kMB = kKB * 1024;
    constexpr std::int64_t kGB = kMB * 1024;
    // Negative sizes also end here, as plain bytes. The units step by 1024, so 1536 gives "1.500
    // KB".
    if (bytes < kKB) return plat::WFormat(L"%lld Bytes", static_cast<long long>(bytes));
    if (bytes < kMB) return plat::WFormat(L"%.3f KB", static_cast<double>(bytes) / kKB);
    if (bytes < kGB) return plat::WFormat(L"%.3f MB", static_cast<double>(bytes) / kMB);
    return plat::WFormat(L"%.3f GB", static_cast<double>(bytes) / kGB);
}

std::wstring BytesToHexText(const BYTE* data, int length) {
    std::wstring out;
    if (!data || length <= 0) return out;
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    // At most 64 bytes are shown, with no sign that more followed. The bytes 01 AB give "01 AB".
    int n = std::min(length, 64);
    for (int i = 0; i < n; ++i) {
        if (i) out.push_back(L' ');
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

std::wstring ChannelMaskToText(int count, UINT mask) {
    std::wstring out;
    // A 32-bit mask has no bits beyond 31, whatever the count says.
    int n = std::min(count, 32);
    // Bit i stands for channel i: count 4 with mask 0x5 gives "CAN0,CAN2". A count of zero or less
    // gives the empty text.
    for (int i = 0; i < n; ++i) {
        if (!((mask >> i) & 1u)) continue;
        if (!out.empty()) out.push_back(L',');
        out += plat::WFormat(L"CAN%d", i);
    }
    return out;
}

std::wstring SanitizeHostName(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
            c == L'.')
            out.push_back(c);
    }
    // Trimming comes after filtering because a dropped character may have hidden a dot or dash at
    // the edge: "_-my_host." is first "-myhost.", then "myhost".
    size_t first = out.find_first_not_of(L".-");
    if (first == std::wstring::npos) return {};
    size_t last = out.find_last_not_of(L".-");
    out = out.substr(first, last - first + 1);
    if (out.size() >= 64) out.resize(63);
    return out;
}

// Splitting, versions and addresses -----------------------------------------------

std::vector<std::wstring> SplitByDelims(const std::wstring& text, const std::wstring& delims) {
    std::vector<std::wstring> out;
    size_t pos = 0;
    while (pos < text.size()) {
        // Runs of delimiters count as one and no empty piece is produced: ",a,,b" split at ","
        // gives "a" and "b".
        size_t start = text.find_first_not_of(delims, pos);
        if (start == std::wstring::npos) break;
        size_t end = text.find_first_of(delims, start);
        if (end == std::wstring::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        pos = end;
    }
    return out;
}

void SplitByChar(const std::wstring& text, char separator, std::vector<std::wstring>& out) {
    out.clear();
    // Widening through unsigned char keeps a separator above 0x7F from turning into a negative
    // value where char is signed.
    const wchar_t sep = static_cast<wchar_t>(static_cast<unsigned char>(separator));
    size_t pos = 0;
    // Unlike SplitByDelims, this keeps empty pieces between separators, yet adds none after a
    // final one: "a,,b," gives "a", "" and "b".
    for (size_t hit; (hit = text.find(sep, pos)) != std::wstring::npos; pos = hit + 1)
        out.push_back(text.substr(pos, hit - pos));
    if (pos < text.size()) out.push_back(text.substr(pos));
}

std::vector<int> ParseVersionNumbers(const char* text) {
    std::vector<int> out;
    if (!text) return out;
    std::wstring kept;
    for (const char* p = text; *p; ++p) {
        // Everything but ASCII digits and dots is dropped before splitting, so "v2.66.11" gives 2,
        // 66, 11.
        if ((*p >= '0' && *p <= '9') || *p == '.') kept.push_back(static_cast<wchar_t>(*p));
    }
    for (const std::wstring& piece : SplitByDelims(kept, L"."))
        out.push_back(plat::ParseIntPrefix(std::wstring_view(piece)));
    return out;
}

int CompareVersionNumbers(const std::vector<int>& a, const std::vector<int>& b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    // Reached when all common numbers are equal. {1,2} equals {1,2,0} because the extra number is
    // 0, and is less than {1,2,1}.
    if (a.size() == b.size()) return 0;
    // Only the first extra number decides.
    if (a.size() > b.size()) {
        int extra = a[common];
        return extra == 0 ? 0 : (extra > 0 ? 1 : -1);
    }
    int extra = b[common];
    return extra == 0 ? 0 : (extra < 0 ? 1 : -1);
}

int CompareVersion(const char* a, const char* b) {
    return CompareVersionNumbers(ParseVersionNumbers(a), ParseVersionNumbers(b));
}

bool IsValidHostIp(std::uint32_t address) {
    std::uint32_t first = address >> 24;
    return first != 0 && first != 127 && first <= 223;
}

// Time values -------------------------------------------------------------------

std::int64_t SystemTimeToTime64(const SYSTEMTIME* st, BOOL utc) {
    if (!st) return -1;
    return utc ? plat::UtcToSeconds(*st) : plat::LocalToSeconds(*st);
}

BOOL Time64ToSystemTime(std::int64_t value, SYSTEMTIME* out) {
    if (!out) return FALSE;
    // Zeroes the fields first and leaves them zero when the value does not convert.
    return plat::SecondsToLocal(value, out) ? TRUE : FALSE;
}

// Files and folders ---------------------------------------------------------------

BOOL ListFilesByExt(std::vector<std::wstring>& out, const std::wstring& folder, const std::wstring& ext) {
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(PathToNative(folder), ec);
    if (ec) return FALSE;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // A failed step ends the walk but keeps the names found so far.
        if (ec) break;
        std::error_code typeEc;
        if (it->is_directory(typeEc)) continue;
        if (!EndsWithNoCase(PathFromNative(it->path().filename().string()), ext)) continue;
        out.push_back(PathFromNative(it->path().string()));
    }
    // FALSE means either that the folder could not be opened or that nothing matched.
    return out.empty() ? FALSE : TRUE;
}

void FindFilesByExtRecursive(const std::wstring& ext, const std::wstring& folder, std::set<std::wstring>& out) {
    std::error_code ec;
    // Symbolic links to folders are not followed, so a link cycle cannot trap the walk.
    fs::recursive_directory_iterator it(PathToNative(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        std::error_code typeEc;
        bool isDir = it->is_directory(typeEc);
        if (!name.empty() && name[0] == '.') {
            // Skipping a hidden folder's own entry is not enough: the iterator would still descend
            // into it on the next increment.
            if (isDir) it.disable_recursion_pending();
            continue;
        }
        if (isDir) continue;
        // Matches are added to what `out` already holds; it is not cleared, so several folders can
        // be collected into one set.
        if (EndsWithNoCase(PathFromNative(name), ext)) out.insert(PathFromNative(it->path().string()));
    }
}

BOOL CreateDirTree(const std::wstring& path) {
    if (path.empty()) return FALSE;
    std::wstring p = path;
    std::replace(p.begin(), p.end(), L'\\', L'/');
    // Every prefix that ends before a separator names a folder; the last part is a file name.
    std::vector<std::string> prefixes;
    for (size_t i = 0; i < p.size(); ++i) {
        // "a/b/c.txt" gives "a" and "a/b", parents first, which the creation loop needs. The i > 0
        // test skips the root's own slash, which would give an empty prefix.
        if (p[i] == L'/' && i > 0) prefixes.push_back(PathToNative(p.substr(0, i)));
    }
    std::error_code ec;
    // If the deepest folder exists, so do its parents. A bare file name has no prefixes and needs
    // no folder.
    if (prefixes.empty() || fs::exists(prefixes.back(), ec)) return TRUE;
    for (const std::string& dir : prefixes) {
        if (!fs::exists(dir, ec)) fs::create_directory(dir, ec);
    }
    return TRUE;
}

namespace {
// A range test instead of tolower keeps the result independent of the locale; one template serves
// both character widths.
template <class Str>
Str AsciiLowerT(Str text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<typename Str::value_type>(c - 'A' + 'a');
    return text;
}
}  // namespace

std::string AsciiLower(std::string text) { return AsciiLowerT(std::move(text)); }
std::wstring AsciiLower(std::wstring text) { return AsciiLowerT(std::move(text)); }

std::wstring SafeBaseName(const std::wstring& name) {
    // Both separators count on any platform: "a\b/c.log" gives "c.log", and a name ending in a
    // separator gives the empty text.
    const size_t slash = name.find_last_of(L"/\\");
    std::wstring base = slash == std::wstring::npos ? name : name.substr(slash + 1);
    if (base == L"." || base == L"..") base.clear();
    return base;
}
