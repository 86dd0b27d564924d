#pragma once
// One codec handle: analyser, J1939 sender and listeners, the optional
// asynchronous analysis, and the dispatch of completed multi-packet transfers.
// CDBCControlSet is the process-wide handle table.
#include "dbc/sigcodec/Analyser.h"
#include "dbc/sigcodec/Exchange.h"
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/KqThread.h"
#include "dbc/sigcodec/MultiFrmListener.h"
#include "dbc/sigcodec/SigCodec.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sigcodec {

// A frame record given to the frame functions, as the classic frames the
// coder decodes. `single` tells a plain frame from the numbered packets of a
// long CAN FD payload. False for kinds the frame type does not allow.
bool ToClassicFrames(const void* frame, std::uint8_t kind, bool vciFrames, std::vector<VCI_CanFrame>& out,
                     bool* single);

struct AnalysisJob {
    std::vector<std::uint8_t> frame;  // owned copy of the caller's record
    std::uint8_t kind = 0;
    bool vciFrames = false;  // frame type when queued
    std::uint32_t value1 = 0, value2 = 0;
};

// Bounded queue of analysis jobs; when full the oldest job gives way.
class AnalysisQueue {
public:
    static constexpr size_t kLimit = 100000;
    explicit AnalysisQueue(size_t limit = kLimit) : limit_(limit) {}
    // True when the oldest job was dropped to make room.
    bool Push(AnalysisJob job);
    // Takes the front job out, so that a producer dropping old jobs never
    // touches the one being analysed.
    bool Take(AnalysisJob& out);
    void Clear();
    size_t Size() const;

private:
    mutable std::mutex lock_;
    std::deque<AnalysisJob> jobs_;
    const size_t limit_;
};

class CDBCControl : public IOnMultiTransDoneListener {
public:
    CDBCControl(bool noSendThread, bool async, kq::Clock& clock = kq::SteadyClock());
    ~CDBCControl() override;
    CDBCControl(const CDBCControl&) = delete;
    CDBCControl& operator=(const CDBCControl&) = delete;

    CAnalyser& Analyser() { return analyser_; }
    CExchange& Exchange() { return exchange_; }

    bool Analyse(const void* frame, std::uint8_t kind, SIGCODEC_Message* out);
    bool Decode(SIGCODEC_Message* out, const void* frames, std::uint32_t count, std::uint8_t kind);
    bool Encode(void* frames, std::uint32_t* count, const SIGCODEC_Message* message, std::uint8_t kind);
    std::uint8_t Send(const SIGCODEC_Message* message, std::uint8_t kind, SIGCODEC_CanFdSenderFunc fdSender,
                      void* fdContext);
    void OnReceive(const void* frame, std::uint8_t kind);
    bool AsyncAnalyse(const void* frame, std::uint8_t kind, std::uint32_t value1, std::uint32_t value2);
    void SetAsyncAnalyseCallback(SIGCODEC_AnalyseFunc callback, void* context);
    void SetOnMultiTransDone(SIGCODEC_MultiTransDoneFunc callback, void* context);

    void OnMultiTransDone(std::uint32_t id, const std::vector<VCI_CanFrame>& frames, const std::uint8_t* data,
                          std::uint32_t length, std::uint32_t direction) override;

    size_t QueuedJobs() const { return queue_.Size(); }

private:
    static int AnalysisThreadEntry(void* self);
    void AnalysisLoop();
    void RunJob(const AnalysisJob& job);

    kq::Clock& clock_;
    CAnalyser analyser_;
    CExchange exchange_;
    CMultiFrmListener listener_;
    CMultiFrmListener jobListener_;

    std::mutex callbackLock_;
    SIGCODEC_MultiTransDoneFunc transDone_ = nullptr;
    void* transDoneContext_ = nullptr;
    SIGCODEC_AnalyseFunc analyseDone_ = nullptr;
    void* analyseContext_ = nullptr;

    const bool async_;
    AnalysisQueue queue_;
    kq::Thread analysisThread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> inJob_{false};
    std::uint32_t jobValue1_ = 0, jobValue2_ = 0;
};

class CDBCControlSet {
public:
    virtual ~CDBCControlSet();
    static CDBCControlSet& Instance();

    SIGCODEC_Handle Add(std::unique_ptr<CDBCControl> control);
    CDBCControl* Find(SIGCODEC_Handle handle) const;
    void Release(SIGCODEC_Handle handle);

    void SetCanFdSender(SIGCODEC_Handle handle, SIGCODEC_CanFdSenderFunc sender, void* context);
    bool CanFdSender(SIGCODEC_Handle handle, SIGCODEC_CanFdSenderFunc* sender, void** context) const;

private:
    std::map<SIGCODEC_Handle, std::unique_ptr<CDBCControl>> controls_;
    SIGCODEC_Handle next_ = 1;
    struct FdSender {
        void* context;
        SIGCODEC_CanFdSenderFunc sender;
    };
    std::map<SIGCODEC_Handle, FdSender> fdSenders_;
};

}  // namespace sigcodec
