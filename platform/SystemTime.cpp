/*
 * Converts between calendar records, UTC or local, and seconds since 1970 through the C library's
 * std::tm. Going out, a seconds value is held to the kMinSeconds to kMaxSeconds range, broken down
 * by the library and copied by FromTm. Coming in, FieldsValid must accept the record before ToTm
 * hands it to timegm or mktime, which would otherwise roll 31 April over to 1 May.
 */
#include "SystemTime.h"

#include <chrono>
#include <ctime>

namespace plat {
namespace {

constexpr std::int64_t kMinSeconds = 0;                // 1970-01-01
constexpr std::int64_t kMaxSeconds = 32535215999LL;    // 3000-12-31 23:59:59

// A std::tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2. The
// result is true so that callers can return it directly.
bool FromTm(const std::tm& tm, std::uint16_t ms, SYSTEMTIME* out) {
    out->wYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    out->wMonth = static_cast<std::uint16_t>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    out->wDay = static_cast<std::uint16_t>(tm.tm_mday);
    out->wHour = static_cast<std::uint16_t>(tm.tm_hour);
    out->wMinute = static_cast<std::uint16_t>(tm.tm_min);
    out->wSecond = static_cast<std::uint16_t>(tm.tm_sec);
    out->wMilliseconds = ms;
    return true;
}

bool FieldsValid(const SYSTEMTIME& st) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st.wYear < 1970 || st.wYear > 3000 || st.wMonth < 1 || st.wMonth > 12) return false;
    // The month was checked above, which keeps this index within the table; February passes with
    // 29 here and is settled by the leap test.
    if (st.wDay < 1 || st.wDay > days[st.wMonth - 1]) return false;
    bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
    if (st.wMonth == 2 && st.wDay == 29 && !leap) return false;
    return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
}

std::tm ToTm(const SYSTEMTIME& st) {
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    return tm;
}

// One clock reading gives both parts, so they belong to the same second: 1700000000123 ms splits
// into 1700000000 s and 123 ms.
void Now(SYSTEMTIME* out, bool utc) {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (utc) gmtime_r(&secs, &tm);
    else localtime_r(&secs, &tm);
    FromTm(tm, static_cast<std::uint16_t>(ms % 1000), out);
}

}  // namespace

void GetLocalTime(SYSTEMTIME* out) { Now(out, false); }
void GetSystemTime(SYSTEMTIME* out) { Now(out, true); }

bool SecondsToUtc(std::int64_t seconds, SYSTEMTIME* out) {
    *out = SYSTEMTIME{};
    if (seconds < kMinSeconds || seconds > kMaxSeconds) return false;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return false;
    return FromTm(tm, 0, out);
}

bool SecondsToLocal(std::int64_t seconds, SYSTEMTIME* out) {
    *out = SYSTEMTIME{};
    if (seconds < kMinSeconds || seconds > kMaxSeconds) return false;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    return FromTm(tm, 0, out);
}

std::int64_t UtcToSeconds(const SYSTEMTIME& st) {
    if (!FieldsValid(st)) return -1;
    std::tm tm = ToTm(st);
    return static_cast<std::int64_t>(timegm(&tm));
}

// Summer fields from SecondsToLocal do not come back to the same instant: in a UTC+1 zone on
// summer time, 10:00 UTC shows as 12:00, which is read here as 11:00 UTC.
std::int64_t LocalToSeconds(const SYSTEMTIME& st) {
    if (!FieldsValid(st)) return -1;
    std::tm tm = ToTm(st);
    tm.tm_isdst = 0;  // standard time, daylight saving forced off
    std::time_t t = mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
}

bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local) {
    std::int64_t s = UtcToSeconds(utc);
    if (s < 0) return false;
    if (!SecondsToLocal(s, local)) return false;
    // Seconds carry no milliseconds, so they are copied over. The two records must be distinct,
    // since SecondsToLocal clears its output first.
    local->wMilliseconds = utc.wMilliseconds;
    return true;
}

std::uint64_t TickCount64() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Wraps after 2^32 ms, about 49.7 days; an unsigned difference stays right across one wrap (4 -
// 4294967290 gives 10).
std::uint32_t TickCount() { return static_cast<std::uint32_t>(TickCount64()); }

}  // namespace plat
