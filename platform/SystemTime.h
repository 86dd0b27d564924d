#pragma once
// A plain calendar record with the field widths devices and files use, and the
// conversions between UTC, local time and seconds since 1970.
#include <cstdint>

struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

namespace plat {

// A calendar record from its fields (day of week left 0).
inline SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    SYSTEMTIME st;
    st.wYear = static_cast<std::uint16_t>(year);
    st.wMonth = static_cast<std::uint16_t>(month);
    st.wDay = static_cast<std::uint16_t>(day);
    st.wHour = static_cast<std::uint16_t>(hour);
    st.wMinute = static_cast<std::uint16_t>(minute);
    st.wSecond = static_cast<std::uint16_t>(second);
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    return st;
}

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);  // UTC

// Seconds since 1970 (UTC) <-> calendar fields. The *Utc forms never touch the
// time zone; the *Local forms use the computer's current zone (TZ).
// Conversions fail (false, -1) for fields no calendar holds or years before 1970
// or after 3000.
bool SecondsToUtc(std::int64_t seconds, SYSTEMTIME* out);
bool SecondsToLocal(std::int64_t seconds, SYSTEMTIME* out);
std::int64_t UtcToSeconds(const SYSTEMTIME& st);    // -1 when not representable
std::int64_t LocalToSeconds(const SYSTEMTIME& st);  // local standard time; -1 when not representable

// UTC fields to local fields of the current zone, keeping the milliseconds.
bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local);

// Milliseconds from a monotonic clock (in place of the system tick count).
std::uint64_t TickCount64();
std::uint32_t TickCount();

}  // namespace plat
