#pragma once
// The file side of the diagnostic logs: one file shared by many threads, each
// line written whole under a lock, and the file emptied once it grew past its
// size limit (so a log left on for weeks cannot fill the disk).
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// "[YYYY-MM-DD hh:mm:ss.mmm] " of the local time.
std::string LogTimeStamp();

class CappedLogFile {
public:
    // Opens path with the fopen mode given ("r+" keeps logging off when the
    // file is missing, "a+" creates it). Tells the debugger output on failure.
    CappedLogFile(std::string path, const char* mode, long long sizeLimit);
    ~CappedLogFile();
    CappedLogFile(const CappedLogFile&) = delete;
    CappedLogFile& operator=(const CappedLogFile&) = delete;

    // Writes the pieces one after the other as data (never as a format) and
    // flushes. 0 when no file is open, else the result of the flush.
    int Append(std::initializer_list<std::string_view> pieces);
    // Each line after the stamp, as Append({stamp, line}) of each would
    // write them, with one flush for all.
    int AppendLines(std::string_view stamp, const std::vector<std::string>& lines);
    // A module's trace entries "<module>: DBG: <function><<line>>: <text>" of
    // the texts (each cut to entrySize bytes), every one told to the debugger
    // output, then written with one stamp and one flush.
    int AppendTrace(const char* module, const char* function, unsigned line, const std::vector<std::string>& texts,
                    std::size_t entrySize);
    bool IsOpen();
    const std::string& path() const { return path_; }

private:
    // Caller holds mutex_.
    bool CheckSizeLocked();

    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool appends_ = false;  // opened for appending: every write goes to the end by itself
    std::string path_;
    long long sizeLimit_;
};

}  // namespace plat
