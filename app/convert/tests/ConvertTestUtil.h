#pragma once
// Helpers of the conversion tests: a pinned time zone, a scripted codec library
// and record files built from a few frames.
#include "app/comm/SigCodecModule.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace convtest {

namespace rg = testkit::recgen;

inline void PinTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

inline std::wstring W(const std::string& utf8) { return plat::Utf8ToWide(utf8); }

// A codec library that answers from a script: every Init makes a new handle,
// loads succeed unless the path is listed as failing, and every call is noted.
class ScriptedCodec : public ISigCodecApi {
public:
    struct Load {
        SIGCODEC_Handle handle;
        std::string path;  // legacy bytes as handed over
        bool merge;
    };
    std::vector<std::string> failing;  // paths (legacy bytes) whose load fails
    std::vector<Load> loads;
    std::vector<SIGCODEC_Handle> released;
    std::map<SIGCODEC_Handle, SIGCODEC_Protocol> protocols;
    SIGCODEC_Handle next = 1;

    SIGCODEC_Handle Init(std::uint8_t, std::uint8_t) override { return next++; }
    void Release(SIGCODEC_Handle h) override { released.push_back(h); }
    bool LoadFile(SIGCODEC_Handle h, const SIGCODEC_FileInfo& info) override {
        const std::string path(info.path, strnlen(info.path, sizeof info.path));
        loads.push_back({h, path, info.merge != 0});
        for (const std::string& f : failing)
            if (f == path) return false;
        return true;
    }
    void SetProtocol(SIGCODEC_Handle h, SIGCODEC_Protocol p) override { protocols[h] = p; }
    SIGCODEC_Protocol GetProtocol(SIGCODEC_Handle h) override { return protocols.count(h) ? protocols[h] : 0; }
    bool GetFirstMessage(SIGCODEC_Handle, SIGCODEC_Message*) override { return false; }
    bool GetNextMessage(SIGCODEC_Handle, SIGCODEC_Message*) override { return false; }
    std::uint32_t GetValDescPairCount(SIGCODEC_Handle, std::uint32_t, const char*) override { return 0; }
    bool GetValDescPair(SIGCODEC_Handle, std::uint32_t, const char*, DbcValDescPair*, std::uint32_t) override {
        return false;
    }
};

// A version-3 record file of the frames (times in microseconds since 1970, UTC).
inline void WriteV3(const std::string& path, const std::vector<rg::V3Frame>& frames) {
    rg::V3File file;
    file.tmStart = static_cast<std::uint32_t>(frames.front().time / 1000000);
    file.tmFirst = static_cast<std::uint32_t>(frames.front().time / 1000000);
    file.tmEnd = static_cast<std::uint32_t>(frames.back().time / 1000000);
    rg::V3Block block;
    block.frames = frames;
    file.blocks = {block};
    ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(file)));
}

inline rg::V3Frame Frame(std::uint64_t micros, std::uint32_t id, std::vector<std::uint8_t> data) {
    rg::V3Frame f;
    f.time = micros;
    f.id = id;
    f.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.data.begin());
    return f;
}

}  // namespace convtest
