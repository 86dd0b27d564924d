#pragma once
// A card that refuses to read: while a RefusedReads lives, every read of the
// file at `path` that reaches byte `from` gets the bytes before it and then
// fails with EIO, as a flaky card reader or a pulled card does; with `whole`,
// such a read fails whole, giving nothing (as a reader whose request spans a
// bad sector does). Only reads through pread are refused (the record readers
// read so); the probe of a file's first bytes through stdio is not.
#include <cstdint>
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

}  // namespace testkit
