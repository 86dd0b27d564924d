#pragma once
// Helpers shared by the codec tests: DBC fixtures on disk, handles that
// release themselves, message records on the heap, and the log file.
#include "dbc/sigcodec/SigCodec.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace sigtest {

// A wait for something another thread of the library does (bounded against a hang only).
template <typename Pred>
bool Eventually(Pred pred) {
    return testkit::WaitUntil(pred);
}

inline std::unique_ptr<SIGCODEC_Message> NewMessage() {
    auto m = std::make_unique<SIGCODEC_Message>();
    std::memset(m.get(), 0, sizeof(SIGCODEC_Message));
    return m;
}

class Handle {
public:
    explicit Handle(std::uint8_t noSendThread = 1, std::uint8_t async = 0) : h_(SIGCODEC_Init(noSendThread, async)) {}
    ~Handle() { SIGCODEC_Release(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator SIGCODEC_Handle() const { return h_; }

private:
    SIGCODEC_Handle h_;
};

inline bool Load(SIGCODEC_Handle h, const std::string& path, bool merge = false) {
    SIGCODEC_FileInfo info{};
    std::strncpy(info.path, path.c_str(), sizeof info.path - 1);
    info.merge = merge ? 1 : 0;
    return SIGCODEC_LoadFile(h, &info) == 1;
}

// Writes the DBC text into the folder and loads it into the handle.
inline bool LoadText(SIGCODEC_Handle h, const testkit::TempDir& dir, const std::string& text,
                     const std::string& name = "net.dbc", bool merge = false) {
    const std::string path = dir.file(name);
    testkit::WriteFile(path, text);
    return Load(h, path, merge);
}

inline const SIGCODEC_Signal* FindSignal(const SIGCODEC_Message& m, std::string_view name) {
    for (std::uint32_t i = 0; i < m.signalCount && i < 256; ++i)
        if (std::string_view(m.signalList[i].name, strnlen(m.signalList[i].name, sizeof m.signalList[i].name)) == name)
            return &m.signalList[i];
    return nullptr;
}

inline double Physical(const SIGCODEC_Signal& s) {
    std::uint64_t raw = s.rawValue;
    return SIGCODEC_CalcActualValue(&s, &raw);
}

inline SIGCODEC_CanFrame Frame(std::uint32_t id, bool extended, std::initializer_list<std::uint8_t> data) {
    SIGCODEC_CanFrame f{};
    f.id = id | (extended ? SIGCODEC_ID_EXTENDED : 0u);
    f.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

// Routes the library's log lines into a file for the test's life.
class LogCapture {
public:
    LogCapture() : path_(dir_.file("codec.log")) { SIGCODEC_SetLogFile(1, path_.c_str()); }
    ~LogCapture() { SIGCODEC_SetLogFile(0, nullptr); SIGCODEC_SetLogFile(1, ""); }
    std::string Text() const { return testkit::ReadFile(path_); }

private:
    testkit::TempDir dir_;
    std::string path_;
};

}  // namespace sigtest
