#pragma once
// A DBC text written to a scratch file and loaded into a fresh handle, with the load's
// error reports collected.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dbc/sigbase/SigBase.h"
#include "testkit/TestUtil.h"

struct LoadReport {
    int line;
    int kind;
    int element;
    std::string name;   // "<null>" when the report carries no name
    bool operator==(const LoadReport&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LoadReport& r) {
    return os << "{line " << r.line << ", kind " << r.kind << ", element " << r.element << ", " << r.name << "}";
}

class DbcFixture {
public:
    explicit DbcFixture(const std::string& text, bool nameOrder = true) {
        path_ = dir_.file("db.dbc");
        testkit::WriteFile(path_, text);
        SIGBASE_Init(&handle);
        SIGBASE_SetSignalOrder(handle, nameOrder ? 1 : 0);
        loadStatus = SIGBASE_Load(handle, path_.c_str(), &DbcFixture::Collect, this);
    }
    ~DbcFixture() { SIGBASE_Uninit(handle); }
    DbcFixture(const DbcFixture&) = delete;
    DbcFixture& operator=(const DbcFixture&) = delete;

    // Loads another text into the same handle.
    SIGBASE_Status Reload(const std::string& text) {
        testkit::WriteFile(path_, text);
        reports.clear();
        return loadStatus = SIGBASE_Load(handle, path_.c_str(), &DbcFixture::Collect, this);
    }

    const SIGBASE_Message* Message(uint32_t id) const {
        const SIGBASE_Message* m = nullptr;
        return SIGBASE_GetMessageById(handle, id, &m) == SIGBASE_OK ? m : nullptr;
    }
    const SIGBASE_Signal* Signal(uint32_t id, const char* name) const {
        const SIGBASE_Signal* s = nullptr;
        return SIGBASE_GetSignalByMessageId(handle, id, name, &s) == SIGBASE_OK ? s : nullptr;
    }
    static std::vector<std::string> SignalNames(const SIGBASE_Message* m) {
        std::vector<std::string> out;
        for (const SIGBASE_Signal* const* s = m->signals; *s; ++s) out.push_back((*s)->name);
        return out;
    }
    const std::string& path() const { return path_; }

    SIGBASE_Handle handle = 0;
    SIGBASE_Status loadStatus = 0xFF;
    std::vector<LoadReport> reports;
    std::vector<std::string> reportPaths;

private:
    static void Collect(const _SIGBASEFileError* e, void* context) {
        auto* self = static_cast<DbcFixture*>(context);
        self->reports.push_back({e->line, e->kind, e->element, e->name ? e->name : "<null>"});
        self->reportPaths.push_back(e->path ? e->path : "");
    }

    testkit::TempDir dir_{testkit::MemoryTempBase()};  // many small loads: no disk behind them
    std::string path_;
};

// The frame of one message: identifier without flags, the extended byte and the data.
struct TestFrame {
    explicit TestFrame(uint32_t fileId, std::vector<uint8_t> bytes) : data(std::move(bytes)) {
        frame.id = fileId & 0x1FFFFFFFu;
        frame.extended = (fileId >> 31) ? 1 : 0;
        frame.dataLength = static_cast<uint32_t>(data.size());
        frame.data = data.data();
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;
    std::vector<uint8_t> data;
    SIGBASE_Frame frame{};
};
