/*
 * Stands in front of the C library's pread, pread64, fopen and fopen64, so that a test can make
 * reads of one chosen file fail, count its reads or opens, or charge its reads to a simulated
 * clock. The testkit objects switch these on in their constructors and off in their destructors,
 * through one shared state. A pread asks Allowed how much may be read, calls the real function for
 * that much and hands the result to Slow; an fopen calls the real function first and counts
 * afterwards. Files are matched by device and inode, not by path.
 */
#include "testkit/readfault/ReadFault.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

// Four independent watches, each with its own switch and its own file, so only one object of each
// kind can be in force at a time. The counters are atomic because Refused changes the read
// counters without holding the mutex.
struct Refusal {
    std::mutex mutex;
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t from = 0;
    bool whole = false;
    std::atomic<std::uint64_t> refused{0};
    // The file whose reads are counted.
    bool counting = false;
    dev_t countedDevice = 0;
    ino_t countedInode = 0;
    std::atomic<std::uint64_t> calls{0}, bytes{0};
    // The file whose opens are counted.
    bool opening = false;
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
    std::atomic<std::uint64_t> opens{0};
    // The file read slowly, its rate, the clock its reads moved, and what
    // is called once the clock passes `at`.
    bool slow = false;
    dev_t slowDevice = 0;
    ino_t slowInode = 0;
    double rate = 0, seconds = 0, at = -1;
    std::function<void()> then;
};

Refusal& State() {
    static Refusal refusal;
    return refusal;
}

using PreadFn = ssize_t (*)(int, void*, size_t, off_t);

// RTLD_NEXT finds the definition that follows this one in the search order; a plain lookup could
// return the replacement itself and recurse without end.
PreadFn Next(const char* name) {
    static std::mutex once;
    std::lock_guard lock(once);
    void* next = dlsym(RTLD_NEXT, name);
    if (!next) std::abort();
    return reinterpret_cast<PreadFn>(next);
}

// How many of `count` bytes at `offset` of `fd` may be read: all, or those
// before the refused byte (-1: none, the read fails).
// `counted`: whether the read is of the file whose reads are counted.
ssize_t Allowed(int fd, size_t count, off_t offset, bool* counted) {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    *counted = false;
    // With neither watch on, the read passes without an fstat. A negative offset is left for the
    // real function to judge.
    if ((!state.armed && !state.counting) || offset < 0) return static_cast<ssize_t>(count);
    struct stat st {};
    if (fstat(fd, &st) != 0) return static_cast<ssize_t>(count);
    *counted = state.counting && st.st_dev == state.countedDevice && st.st_ino == state.countedInode;
    if (!state.armed || st.st_dev != state.device || st.st_ino != state.inode) return static_cast<ssize_t>(count);
    const auto at = static_cast<std::uint64_t>(offset);
    // With `from` at 100, a read of 50 bytes at 80 is cut to 20, and one at 100 fails. With
    // `whole` set, the read at 80 fails too, since 130 is past 100.
    if (at >= state.from || (state.whole && at + count > state.from)) return -1;
    return static_cast<ssize_t>(std::min<std::uint64_t>(count, state.from - at));
}

// A read of `got` bytes of `fd` moves the slow card's clock, when it is
// that file's; what was to be called once the clock passes its time is called.
void Slow(int fd, ssize_t got) {
    Refusal& state = State();
    std::function<void()> then;
    {
        std::lock_guard lock(state.mutex);
        if (!state.slow || got <= 0) return;
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_dev != state.slowDevice || st.st_ino != state.slowInode) return;
        // No real time passes: 1000 bytes at a rate of 500 add 2 seconds to the clock.
        state.seconds += static_cast<double>(got) / state.rate;
        if (state.at >= 0 && state.seconds >= state.at) {
            // A negative time means nothing is waiting, so the callback runs once only.
            state.at = -1;
            then = std::move(state.then);
        }
    }
    // Called after the mutex is released, so the callback may itself read files or create and
    // destroy the testkit objects, which take the same mutex.
    if (then) then();
}

ssize_t Refused(int fd, void* buffer, size_t count, off_t offset, PreadFn next) {
    bool counted = false;
    const ssize_t allowed = Allowed(fd, count, offset, &counted);
    // Counted before the refusal is looked at, so a refused read adds a call but no bytes.
    if (counted) ++State().calls;
    if (allowed < 0) {
        ++State().refused;
        // The caller sees what a failing disk would give: -1 with EIO.
        errno = EIO;
        return -1;
    }
    const ssize_t got = next(fd, buffer, static_cast<size_t>(allowed), offset);
    if (counted && got > 0) State().bytes += static_cast<std::uint64_t>(got);
    Slow(fd, got);
    return got;
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    // Looked up on the first call and kept for later ones.
    static const PreadFn next = Next("pread");
    return Refused(fd, buffer, count, offset, next);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    static const PreadFn next = Next("pread64");
    return Refused(fd, buffer, count, offset, next);
}

namespace {

using FopenFn = std::FILE* (*)(const char*, const char*);

FopenFn NextOpen(const char* name) {
    void* next = dlsym(RTLD_NEXT, name);
    if (!next) std::abort();
    return reinterpret_cast<FopenFn>(next);
}

// Checks the file through its open descriptor, so a failed open, which gives null, is not counted.
std::FILE* Opened(std::FILE* file) {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    struct stat st {};
    if (file && state.opening && fstat(fileno(file), &st) == 0 && st.st_dev == state.openedDevice &&
        st.st_ino == state.openedInode)
        ++state.opens;
    return file;
}

// The device and inode of the file a test names (one it wrote).
void Identify(const std::string& path, dev_t* device, ino_t* inode) {
    // Follows symbolic links, so reads through a link and through the real path match alike.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) std::abort();  // a test names a file it wrote
    *device = st.st_dev;
    *inode = st.st_ino;
}

}  // namespace

extern "C" std::FILE* fopen(const char* path, const char* mode) {
    static const FopenFn next = NextOpen("fopen");
    return Opened(next(path, mode));
}

extern "C" std::FILE* fopen64(const char* path, const char* mode) {
    static const FopenFn next = NextOpen("fopen64");
    return Opened(next(path, mode));
}

namespace testkit {

// The file must already exist, and its identity is taken here: another file put at the same path
// later is not refused. The count of refusals starts again from zero.
RefusedReads::RefusedReads(const std::string& path, std::uint64_t from, bool whole) {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    Identify(path, &state.device, &state.inode);
    state.from = from;
    state.whole = whole;
    state.refused = 0;
    state.armed = true;
}

RefusedReads::~RefusedReads() {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    // Only the switch is cleared; the numbers stay until the next object of this kind sets them.
    state.armed = false;
}

std::uint64_t RefusedReads::Refused() const { return State().refused.load(); }

CountedReads::CountedReads(const std::string& path) {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    // A separate identity from the refused file's, so a test may refuse one file and count
    // another, or do both to the same one.
    Identify(path, &state.countedDevice, &state.countedInode);
    state.calls = 0;
    state.bytes = 0;
    state.counting = true;
}

CountedReads::~CountedReads() {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    state.counting = false;
}

std::uint64_t CountedReads::Calls() const { return State().calls.load(); }

std::uint64_t CountedReads::Bytes() const { return State().bytes.load(); }

CountedOpens::CountedOpens(const std::string& path) {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    Identify(path, &state.openedDevice, &state.openedInode);
    state.opens = 0;
    state.opening = true;
}

CountedOpens::~CountedOpens() {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    state.opening = false;
}

std::uint64_t CountedOpens::Count() const { return State().opens.load(); }

}  // namespace testkit

namespace testkit {

// The rate must be above zero because Slow divides by it. A negative `at` means `then` is not
// called; with 0 it is called at the first read that returns bytes.
SlowReads::SlowReads(const std::string& path, double bytesPerSecond, double at, std::function<void()> then) {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    if (bytesPerSecond <= 0) std::abort();
    Identify(path, &state.slowDevice, &state.slowInode);
    state.rate = bytesPerSecond;
    state.seconds = 0;
    state.at = at;
    state.then = std::move(then);
    state.slow = true;
}

SlowReads::~SlowReads() {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    state.slow = false;
    // Drops a callback that was not reached, and with it whatever it captured.
    state.then = {};
}

// The clock is a plain double, so it is read under the mutex, unlike the atomic counters.
double SlowReads::Seconds() const {
    Refusal& state = State();
    std::lock_guard lock(state.mutex);
    return state.seconds;
}

}  // namespace testkit
