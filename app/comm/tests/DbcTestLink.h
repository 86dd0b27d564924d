#pragma once
// A scripted TERVIXFD link for the DBC file transfers: it records every
// exchange and answers from a small device model (one file per channel).
#include "foundation/Md5.h"
#include "app/comm/DeviceDbcMgr.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dbctest {

struct Exchange {
    std::wstring mac;
    int cmd, sub;
    std::string payload;
    std::thread::id thread;  // the thread that asked
};

class ScriptedDbcLink : public IDbcFileLink {
public:
    // The device's answers to a fetch; nullopt: the exchange fails.
    std::optional<std::string> infoAnswer;   // answer to (9, 0) with IsGet 1
    std::optional<std::string> fileAnswer;   // answer to (9, 1)
    bool sendOk = true;
    // Runs on the caller's thread before each exchange.
    std::function<void(const Exchange&)> before;

    std::vector<Exchange> Exchanges() const {
        std::lock_guard l(m_);
        return exchanges_;
    }
    // Answers a fetch with this file, its digest in the given case.
    void Holds(const std::string& bytes, bool upperMd5 = false) {
        std::string md5 = Md5BufferHex(bytes.data(), static_cast<int>(bytes.size()));
        if (upperMd5)
            for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        infoAnswer = "{\"Chn\":1,\"Size\":" + std::to_string(bytes.size()) + ",\"MD5\":\"" + md5 + "\"}";
        fileAnswer = bytes;
    }

    bool SendRequest(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                     const std::vector<std::uint8_t>& payload) override {
        Note(mac, cmd, sub, payload);
        return sendOk;
    }
    bool RequestWithResponse(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                             const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& answer) override {
        Note(mac, cmd, sub, payload);
        const std::optional<std::string>& a = sub == 0 ? infoAnswer : fileAnswer;
        answer.clear();
        if (!a) return false;
        answer.assign(a->begin(), a->end());
        return !answer.empty();
    }

private:
    void Note(const std::wstring& mac, int cmd, int sub, const std::vector<std::uint8_t>& payload) {
        Exchange e{mac, cmd, sub, std::string(payload.begin(), payload.end()), std::this_thread::get_id()};
        if (before) before(e);
        std::lock_guard l(m_);
        exchanges_.push_back(std::move(e));
    }
    mutable std::mutex m_;
    std::vector<Exchange> exchanges_;
};

// A codec library that cannot make a codec: every file fails to load.
class NoCodec : public ISigCodecApi {
public:
    SIGCODEC_Handle Init(std::uint8_t, std::uint8_t) override { return kSigCodecNoHandle; }
    void Release(SIGCODEC_Handle) override {}
    bool LoadFile(SIGCODEC_Handle, const SIGCODEC_FileInfo&) override { return false; }
    void SetProtocol(SIGCODEC_Handle, SIGCODEC_Protocol) override {}
    SIGCODEC_Protocol GetProtocol(SIGCODEC_Handle) override { return 1; }
    bool GetFirstMessage(SIGCODEC_Handle, SIGCODEC_Message*) override { return false; }
    bool GetNextMessage(SIGCODEC_Handle, SIGCODEC_Message*) override { return false; }
    std::uint32_t GetValDescPairCount(SIGCODEC_Handle, std::uint32_t, const char*) override { return 0; }
    bool GetValDescPair(SIGCODEC_Handle, std::uint32_t, const char*, DbcValDescPair*, std::uint32_t) override {
        return false;
    }
};

}  // namespace dbctest
