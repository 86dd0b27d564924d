#pragma once
// Small building blocks of the codec: the log writer, number texts, the clock
// that every time-out runs on, and the self-resetting event the sender waits on.
#include "platform/Sync.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextPages.h"

namespace kq {

// Writes "<file>:<line>[<level>] " and the message to the log destination when
// the level reaches the threshold. Outside text is an argument, never the format.
void LogWrite(const char* sourcePath, int line, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define KQ_LOG(level, ...) ::kq::LogWrite(__FILE__, __LINE__, (level), __VA_ARGS__)

// enable: log to the file at `path` (appending; the library's own log when the
// path is empty or cannot be opened) and drop level-0 lines. !enable: a file the
// caller chose is closed and logging stops; the library's own log stays on.
void SetLogFile(bool enable, const char* path);
// The library's own log, "sigcodec.log" in the data folder: the destination
// until SetLogFile names another. Nothing is ever written to standard output.
std::string LibraryLogPath();

// "%lf" and "%I64u" texts, independent of the process locale.
std::string FormatLf(double value);
std::string FormatU64(std::uint64_t value);

// strtoul with base 0 on a 32-bit unsigned long: 0x hexadecimal, leading 0
// octal, else decimal; stops at the first other character; saturates.
std::uint32_t ParseUnsignedAuto(std::string_view text);
// Decimal floating prefix after optional white space and sign; false without a number.
bool ScanDouble(std::string_view text, double* out, size_t* used = nullptr);
// Decimal prefix of an unsigned 64-bit number ("%I64u" scan); false without digits.
bool ScanU64(std::string_view text, std::uint64_t* out);

// Length of a fixed-size text field that may be full without a terminator.
inline std::string_view FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return std::string_view(field, n);
}
// Copies the text and its terminator into a field of `size` bytes, never more:
// a text of `size` or more characters fills the field without a terminator.
void CopyField(char* field, size_t size, std::string_view text);
// The same, zero-filling the rest of the field.
void CopyFieldZeroFill(char* field, size_t size, std::string_view text);
// CopyField for a text of a DBC file that reads as `reading` says (a comment, a unit, a value
// text): a text longer than the field keeps its whole characters within it, none cut in two.
void CopyText(char* field, size_t size, std::string_view text, const plat::PageChoice& reading);

// Double to integer without undefined behaviour: truncation toward zero,
// NaN gives 0, values beyond the type saturate.
std::int64_t TruncToInt64(double v);
std::uint64_t TruncToUInt64(double v);

// Every time-out of the codec runs on this clock: a monotonic one in the
// product, a hand-driven one in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t NowMs() = 0;  // wraps; only differences count
    // Waits until the event is set (true) or `ms` have passed (false).
    virtual bool WaitFor(plat::Event& event, std::uint32_t ms) = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};
Clock& SteadyClock();

// The event a waiter is released by; it resets itself when it releases one.
class ConditionVariable : public plat::Event {
public:
    ConditionVariable() : plat::Event(false, false) {}
};

}  // namespace kq
