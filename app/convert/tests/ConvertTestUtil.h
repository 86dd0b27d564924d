#pragma once
// Helpers of the conversion tests: a pinned time zone, a scripted codec library,
// record files built from a few frames, and the real export library behind a
// door where a stop is to land.
#include "app/comm/SigCodecModule.h"
#include "recfiles/framexport/FrameXport.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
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
// loads succeed unless the path is listed as failing, each file loaded adds
// one message named after its path unless it is listed as holding none, and
// every call is noted.
class ScriptedCodec : public ISigCodecApi {
public:
    struct Load {
        SIGCODEC_Handle handle;
        std::string path;  // legacy bytes as handed over
        bool merge;
    };
    std::vector<std::string> failing;     // paths (legacy bytes) whose load fails
    std::vector<std::string> noMessages;  // paths whose file holds no message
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
        if (!info.merge) messages[h].clear();
        if (std::find(noMessages.begin(), noMessages.end(), path) == noMessages.end()) messages[h].push_back(path);
        return true;
    }
    void SetProtocol(SIGCODEC_Handle h, SIGCODEC_Protocol p) override { protocols[h] = p; }
    SIGCODEC_Protocol GetProtocol(SIGCODEC_Handle h) override { return protocols.count(h) ? protocols[h] : 0; }
    bool GetFirstMessage(SIGCODEC_Handle h, SIGCODEC_Message* out) override {
        next_[h] = 0;
        return GetNextMessage(h, out);
    }
    bool GetNextMessage(SIGCODEC_Handle h, SIGCODEC_Message* out) override {
        const std::vector<std::string>& names = messages[h];
        if (next_[h] >= names.size()) return false;
        *out = SIGCODEC_Message{};
        std::strncpy(out->name, names[next_[h]++].c_str(), sizeof out->name - 1);
        return true;
    }
    std::uint32_t GetValDescPairCount(SIGCODEC_Handle, std::uint32_t, const char*) override { return 0; }
    bool GetValDescPair(SIGCODEC_Handle, std::uint32_t, const char*, DbcValDescPair*, std::uint32_t) override {
        return false;
    }
    std::map<SIGCODEC_Handle, std::vector<std::string>> messages;  // names of the messages loaded

private:
    std::map<SIGCODEC_Handle, std::size_t> next_;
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

// A door a fake's thread waits at until the test opens it (bounded, so a
// broken runner fails the test instead of hanging it).
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, testkit::kHangBound, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// The real library behind a door: Init, Start or the first report of 30 per
// cent or more waits until Stop has passed through, so a stop lands where the
// test means it to however busy the machine is.
class GatedXport : public IFrameXport, private IFrameXport::IOnTransDataListener {
public:
    enum class At { Init, Start, Progress30 };
    GatedXport(IFrameXport* real, At at) : real_(real), at_(at) {}

    bool Init(const FrameXportParams* p) override {
        if (at_ == At::Init) gate_.Wait();
        return real_->Init(p);
    }
    std::int32_t Start() override {
        if (at_ == At::Start) gate_.Wait();
        return real_->Start();
    }
    void Stop() override {
        real_->Stop();
        gate_.Open();
    }
    void Release() override { real_->Release(); }
    bool IsRunning() override { return real_->IsRunning(); }
    void Reserved(void* p) override { real_->Reserved(p); }
    void SetListener(IFrameXport::IOnTransDataListener* l) override {
        listener_ = l;
        real_->SetListener(l ? this : nullptr);
    }
    void ScanFiles(const std::wstring& folder, std::vector<SourceFileInfo>** out, std::int32_t kind) override {
        real_->ScanFiles(folder, out, kind);
    }
    void ReloadSettings(std::int32_t unused) override { real_->ReloadSettings(unused); }
    void GetIssues(std::vector<std::wstring>* out) override { real_->GetIssues(out); }

private:
    void OnProgress(double percent) override {
        listener_->OnProgress(percent);
        if (at_ == At::Progress30 && percent >= 30.0 && !held_) {
            held_ = true;
            gate_.Wait();  // the receiver stops the run when it sees 30
        }
    }
    void OnMessage(const wchar_t* text) override { listener_->OnMessage(text); }

    IFrameXport* real_;
    At at_;
    Gate gate_;
    IFrameXport::IOnTransDataListener* listener_ = nullptr;
    bool held_ = false;
};

}  // namespace convtest
