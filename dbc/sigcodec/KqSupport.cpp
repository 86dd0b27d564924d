/*
 * Supplies the codec's log writer, number texts and scans, bounded field copies, saturating
 * conversions and the monotonic clock. The number and field functions keep no state. The log
 * destination and threshold are shared by the whole process and are touched only under one lock,
 * which a line holds from the threshold test until it is written.
 */
#include "dbc/sigcodec/KqSupport.h"

#include "platform/LogSink.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace kq {
namespace {

// The destination is swapped only by SetLogFile; the lock keeps a line from
// being written to a stream that is being closed. Diagnostics never go to the
// standard output, which belongs to the program that loaded the library: by
// default they go to the library's own log file.
std::mutex g_logLock;
FILE* g_logDest = nullptr;  // a file the caller chose
bool g_useLibraryLog = true;
int g_logThreshold = 0;

// Limits the message body only; the head with file, line and level comes on top of it.
constexpr size_t kMaxLogText = 8195;
constexpr long long kLibraryLogLimit = 50000000;

plat::CappedLogFile& LibraryLog() {
    // Constructed by the first line that goes to the library's log; LogWrite, the one caller,
    // already holds g_logLock.
    static plat::CappedLogFile log(LibraryLogPath(), "a+", kLibraryLogLimit);
    return log;
}

}  // namespace

std::string LibraryLogPath() { return plat::GetDataDir() + "sigcodec.log"; }

void LogWrite(const char* sourcePath, int line, int level, const char* format, ...) {
    std::lock_guard lock(g_logLock);
    // Dropped lines leave before any formatting is done. After SetLogFile has raised the threshold
    // to 1, level 0 lines end here too.
    if ((!g_logDest && !g_useLibraryLog) || level < g_logThreshold) return;
    const char* file = sourcePath;
    // __FILE__ may carry a directory with either kind of separator; "dbc/sigcodec/KqThread.cpp" is
    // logged as "KqThread.cpp".
    if (const char* s = std::strrchr(sourcePath, '/')) file = s + 1;
    else if (const char* b = std::strrchr(sourcePath, '\\')) file = b + 1;
    va_list args;
    va_start(args, format);
    std::string text = plat::FormatV(format, args);
    va_end(args);
    if (text.size() > kMaxLogText) text.resize(kMaxLogText);
    std::string head = plat::Format("%s:%d[%d] ", file, line, level);
    if (g_logDest) {
        std::fwrite(head.data(), 1, head.size(), g_logDest);
        std::fwrite(text.data(), 1, text.size(), g_logDest);
        // Flushed line by line, so that the last lines before a crash are not lost in the stream's
        // buffer.
        std::fflush(g_logDest);
    } else {
        LibraryLog().Append({head, text});
    }
}

void SetLogFile(bool enable, const char* path) {
    std::lock_guard lock(g_logLock);
    if (enable) {
        // The old stream is closed before the new one is opened, so naming the same path again
        // simply continues that file in append mode.
        if (g_logDest) std::fclose(g_logDest);
        g_logDest = nullptr;
        if (path && *path) g_logDest = std::fopen(path, "a+");
        g_useLibraryLog = g_logDest == nullptr;
        // Nothing sets the threshold back to 0, so level 0 lines stay off once logging has been
        // enabled.
        g_logThreshold = 1;
    } else if (g_logDest) {
        std::fclose(g_logDest);
        g_logDest = nullptr;
        g_useLibraryLog = false;
    }
}

std::string FormatLf(double value) {
    // "%f" and to_chars(fixed, 6) agree, "inf" and "nan" included.
    char buf[400];
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, which the buffer holds.
    auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return plat::Format("%lf", value);
    return std::string(buf, r.ptr);
}

std::string FormatU64(std::uint64_t value) {
    char buf[24];
    // A 64-bit number has at most 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    auto r = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, r.ptr);
}

std::uint32_t ParseUnsignedAuto(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' || t[i] == '\v' || t[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    unsigned base = 10;
    if (i < t.size() && t[i] == '0') {
        base = 8;
        // The prefix counts only when a hexadecimal digit follows. "0x1F" gives 31, while "0xg" is
        // read in octal: the zero is taken and the scan stops at the x.
        if (i + 2 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(t[i + 2]))) {
            base = 16;
            i += 2;
        }
    }
    std::uint64_t v = 0;
    bool over = false;
    for (; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        unsigned d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        if (d >= base) break;
        v = v * base + d;
        // Clamping after each digit keeps v * base + d far inside 64 bits, however many digits
        // follow; the flag remembers that the value was too large.
        if (v > 0xFFFFFFFFull) over = true, v = 0xFFFFFFFFull;
    }
    // Overflow wins over the sign: "-4294967296" gives 0xFFFFFFFF. A value that fits is negated
    // modulo 2^32, so "-2" gives 0xFFFFFFFE.
    if (over) return 0xFFFFFFFFu;
    std::uint32_t r = static_cast<std::uint32_t>(v);
    return neg ? static_cast<std::uint32_t>(0u - r) : r;
}

bool ScanDouble(std::string_view t, double* out, size_t* used) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' || t[i] == '\v' || t[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    // from_chars accepts a minus of its own, so "--5" would otherwise be read as a number.
    if (i < t.size() && t[i] == '-') return false;  // no second sign
    // Most numbers of a DBC file are short decimals ("0.5", "-40"): read as an
    // integer over a power of ten, both exact, the one rounding of the division
    // gives the nearest double, as the general reader does.
    {
        // 10^22 is the last power of ten that a double holds exactly, hence the end of the table
        // and the limit on fraction.
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        size_t j = i;
        std::uint64_t m = 0;
        int digits = 0, fraction = 0;
        for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j, ++digits) m = m * 10 + static_cast<unsigned>(t[j] - '0');
        if (j < t.size() && t[j] == '.') {
            for (++j; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j, ++digits, ++fraction)
                m = m * 10 + static_cast<unsigned>(t[j] - '0');
        }
        const bool exponent = j < t.size() && (t[j] == 'e' || t[j] == 'E');
        // Nineteen digits cannot overflow m, and up to 2^53 it converts to double exactly. "0.5"
        // gives m = 5 and fraction = 1, so 5 / 10. Longer numbers may have wrapped m, but they
        // fail the digit test and are read again by from_chars, as are those with an exponent.
        if (digits > 0 && digits <= 19 && !exponent && m <= (std::uint64_t{1} << 53) && fraction <= 22) {
            const double v = static_cast<double>(m) / kPow10[fraction];
            *out = neg ? -v : v;
            if (used) *used = j;
            return true;
        }
    }
    double v = 0;
    auto r = std::from_chars(t.data() + i, t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    // from_chars leaves v unset here, so the value is chosen by hand and the digits are walked
    // again to find where the number ends.
    if (r.ec == std::errc::result_out_of_range) {
        // Same end as a successful parse; the value is out of the double's range.
        v = std::numeric_limits<double>::infinity();
        const char* p = t.data() + i;
        const char* e = t.data() + t.size();
        while (p < e && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) ++p;
        if (p < e && (*p == 'e' || *p == 'E')) {
            // A tiny value underflows to zero rather than overflowing.
            const char* q = p + 1;
            // The sign of the exponent decides: "1e-400" ends as 0, "1e400" stays infinity.
            if (q < e && (*q == '-')) v = 0.0;
            if (q < e && (*q == '+' || *q == '-')) ++q;
            while (q < e && std::isdigit(static_cast<unsigned char>(*q))) ++q;
            p = q;
        }
        r.ptr = p;
    }
    *out = neg ? -v : v;
    if (used) *used = static_cast<size_t>(r.ptr - t.data());
    return true;
}

bool ScanU64(std::string_view t, std::uint64_t* out) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    // from_chars takes no plus sign itself. A minus is left in place, finds no digits for an
    // unsigned type and makes the scan fail.
    if (i < t.size() && t[i] == '+') ++i;
    std::uint64_t v = 0;
    auto r = std::from_chars(t.data() + i, t.data() + t.size(), v);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<std::uint64_t>::max();
    *out = v;
    return true;
}

void CopyField(char* field, size_t size, std::string_view text) {
    size_t n = text.size() < size ? text.size() : size;
    std::memcpy(field, text.data(), n);
    if (n < size) field[n] = '\0';
}

void CopyText(char* field, size_t size, std::string_view text, const plat::PageChoice& reading) {
    CopyField(field, size, text.substr(0, plat::WholeCharactersWithin(text, size, reading)));
}

void CopyFieldZeroFill(char* field, size_t size, std::string_view text) {
    size_t n = text.size() < size ? text.size() : size;
    std::memcpy(field, text.data(), n);
    if (n < size) std::memset(field + n, 0, size - n);
}

std::int64_t TruncToInt64(double v) {
    if (std::isnan(v)) return 0;
    // The bound is 2^63, which a double holds exactly, unlike the largest int64. Casting a value
    // at or beyond it would be undefined, so it is caught first.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::uint64_t TruncToUInt64(double v) {
    // Zero and everything negative give 0, so -3.7 does not wrap to a huge number.
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

namespace {

class SteadyClockImpl final : public Clock {
public:
    std::uint32_t NowMs() override {
        using namespace std::chrono;
        // The cut to 32 bits wraps after about 49.7 days. Unsigned subtraction still gives the
        // right span: from 0xFFFFFFF0 to 0x10 is 32 ms.
        return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    bool WaitFor(plat::Event& event, std::uint32_t ms) override {
        return event.Wait(std::chrono::milliseconds(ms));
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

Clock& SteadyClock() {
    static SteadyClockImpl clock;
    return clock;
}

}  // namespace kq
