#pragma once
// A card that refuses to read (and a counter of reads): while a RefusedReads lives, every read of the
// file at `path` that reaches byte `from` gets the bytes before it and then
// fails with EIO, as a flaky card reader or a pulled card does; with `whole`,
// such a read fails whole, giving nothing (as a reader whose request spans a
// bad sector does). Only reads through pread are refused (the record readers
// read so); the probe of a file's first bytes through stdio is not.
#include <cstdint>
#include <functional>
#include <string>

namespace testkit {

class RefusedReads {
public:
    RefusedReads(const std::string& path, std::uint64_t from, bool whole = false);
    ~RefusedReads();
    RefusedReads(const RefusedReads&) = delete;
    RefusedReads& operator=(const RefusedReads&) = delete;
    // Reads refused since this began.
    std::uint64_t Refused() const;
};

// The reads of one file counted: while a CountedReads lives, every pread of
// the file at `path` (by any handle) adds one call and the bytes it gave.
class CountedReads {
public:
    explicit CountedReads(const std::string& path);
    ~CountedReads();
    CountedReads(const CountedReads&) = delete;
    CountedReads& operator=(const CountedReads&) = delete;
    std::uint64_t Calls() const;
    std::uint64_t Bytes() const;
};

// The opens of one file counted: while a CountedOpens lives, every fopen
// of the file at `path` (by any name) adds one.
class CountedOpens {
public:
    explicit CountedOpens(const std::string& path);
    ~CountedOpens();
    CountedOpens(const CountedOpens&) = delete;
    CountedOpens& operator=(const CountedOpens&) = delete;
    std::uint64_t Count() const;
};

// A slow card reader: while a SlowReads lives, every pread of the file at
// `path` takes the time its bytes take at `bytesPerSecond` on a clock the
// test owns (nothing waits: the clock only counts). `at` (seconds on that
// clock) and `then`: called once, on the reading thread, by the read during
// which the clock passes `at`, before that read returns (a user who presses
// Stop while the card reads).
class SlowReads {
public:
    SlowReads(const std::string& path, double bytesPerSecond, double at = -1, std::function<void()> then = {});
    ~SlowReads();
    SlowReads(const SlowReads&) = delete;
    SlowReads& operator=(const SlowReads&) = delete;
    // Seconds the reads took so far.
    double Seconds() const;
};

}  // namespace testkit
