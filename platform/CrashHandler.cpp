/*
 * Turns a fatal signal into a small text dump and then lets the signal end the process.
 * Installation copies the directory and prefix into fixed buffers, stores the UTC offset and makes
 * a first backtrace call. The handler only reads those globals, builds the file name on its stack
 * with bounded append helpers, writes the dump and raises the signal again. Installation must
 * therefore fill the globals before it registers the handler.
 */
#include "CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace plat {
namespace {

// Everything the handler needs is prepared at install time: it may only call
// async-signal-safe functions.
char g_dir[1024];
char g_prefix[128];
long g_utcOffset = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void AppendStr(char* buf, size_t cap, size_t* len, const char* s) {
    while (*s && *len + 1 < cap) buf[(*len)++] = *s++;
    buf[*len] = '\0';
}

// Digits come out lowest first into tmp and are copied back in reverse; padding zeros go in before
// the sign, so 7 with width 2 gives "07".
void AppendNum(char* buf, size_t cap, size_t* len, long v, int width) {
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && n < 20);
    while (n < width) tmp[n++] = '0';
    if (neg) tmp[n++] = '-';
    while (n > 0 && *len + 1 < cap) buf[(*len)++] = tmp[--n];
    buf[*len] = '\0';
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long z, int* y, int* m, int* d) {
    // Counts days from 1 March of year 0, so that a leap day falls at the end of its year. Day 0
    // becomes 719468: era 4, yoe 369, doy 306, mp 10, which gives 1 January 1970.
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yy = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yy + (*m <= 2));
}

void Handler(int sig) {
    long t = static_cast<long>(time(nullptr)) + g_utcOffset;
    long days = t / 86400, rem = t % 86400;
    // Division truncates toward zero, so t = -1 gives rem -1, corrected here to 86399 on day -1.
    if (rem < 0) { rem += 86400; --days; }
    int y, mo, d;
    CivilFromDays(days, &y, &mo, &d);
    char path[1400];
    size_t len = 0;
    path[0] = '\0';
    AppendStr(path, sizeof(path), &len, g_dir);
    AppendStr(path, sizeof(path), &len, "/");
    AppendStr(path, sizeof(path), &len, g_prefix);
    AppendNum(path, sizeof(path), &len, y, 4);
    AppendNum(path, sizeof(path), &len, mo, 2);
    AppendNum(path, sizeof(path), &len, d, 2);
    AppendNum(path, sizeof(path), &len, rem / 3600, 2);
    AppendNum(path, sizeof(path), &len, (rem % 3600) / 60, 2);
    AppendNum(path, sizeof(path), &len, rem % 60, 2);
    AppendStr(path, sizeof(path), &len, ".dmp");
    // With O_EXCL a name already taken makes open fail; the dump is skipped, but the signal is
    // still raised below.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[64];
        size_t n = 0;
        line[0] = '\0';
        AppendStr(line, sizeof(line), &n, "signal ");
        AppendNum(line, sizeof(line), &n, sig, 1);
        AppendStr(line, sizeof(line), &n, "\n");
        ssize_t w = write(fd, line, n);
        (void)w;
        void* frames[64];
        int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one stays pending and takes the
    // default action once Handler returns.
    raise(sig);
}

}  // namespace

// Pads the fields as Handler does by hand, so a change to the name format must be made in both.
std::string CrashFileName(const std::string& dir, const std::string& prefix, int year, int month, int day,
                          int hour, int minute, int second) {
    char name[64];
    std::snprintf(name, sizeof(name), "%04d%02d%02d%02d%02d%02d.dmp", year, month, day, hour, minute, second);
    return dir + "/" + prefix + name;
}

bool InstallCrashHandler(const std::string& dir, const std::string& prefix) {
    // The >= leaves room for the terminating NUL; on failure no global is changed and no handler
    // is registered.
    if (dir.size() >= sizeof(g_dir) || prefix.size() >= sizeof(g_prefix)) return false;
    std::strcpy(g_dir, dir.c_str());
    std::strcpy(g_prefix, prefix.c_str());
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;
    // backtrace() loads libgcc on first use; do it now, not inside the handler.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction sa {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int s : kSignals) sigaction(s, &sa, nullptr);
    return true;
}

}  // namespace plat
