/*
 * Brings frames from the caller's layout to `VCI_CanFrame`, decodes them and reports the results,
 * directly or on a background thread. `Analyse` decodes at once and then feeds a single frame to
 * `listener_`; `AsyncAnalyse` copies it to a queue that the analysis thread empties, feeding
 * `jobListener_` instead. Completed multi-frame transfers come back through `OnMultiTransDone`,
 * which picks the callback by whether a job is running. In the other direction messages are
 * encoded and handed out, sent as one frame or queued on the exchange. A set maps handles to the
 * controls it owns.
 */
#include "dbc/sigcodec/DBCControl.h"

#include "dbc/sigcodec/FrameForms.h"
#include "dbc/sigcodec/J1939.h"

#include <algorithm>
#include <cstring>

namespace sigcodec {
namespace {

constexpr std::uint32_t kMaxFdFramesPerEncode = 100;  // classic frames joined for a CAN FD encode
constexpr std::uint32_t kAnalysisPollMs = 10;

// A CAN FD payload of more than eight bytes as numbered 7-byte packets.
void AppendPackets(const SIGCODEC_CanFdFrame& fd, std::vector<VCI_CanFrame>& out) {
    const std::uint32_t len = FdLength(fd);
    // 12 bytes give 2 packets carrying 7 and 5 bytes; the rest of the second stays zero, and
    // `DataLen` is 8 for both.
    const std::uint32_t n = (len + 6) / 7;
    VCI_CanFrame base = ToVci(fd);
    base.DataLen = 8;
    for (std::uint32_t i = 0; i < n; ++i) {
        VCI_CanFrame f = base;
        std::memset(f.Data, 0, sizeof f.Data);
        f.Data[0] = static_cast<std::uint8_t>(i + 1);
        const std::uint32_t from = 7 * i;
        std::memcpy(f.Data + 1, fd.data + from, std::min<std::uint32_t>(7, len - from));
        out.push_back(f);
    }
}

}  // namespace

// `single` tells the caller whether `out` holds an ordinary frame, which may be one piece of a
// longer transfer, or the numbered packets of one long CAN FD payload. It stays true on failure,
// so the result has to be checked first.
bool ToClassicFrames(const void* frame, std::uint8_t kind, bool vciFrames, std::vector<VCI_CanFrame>& out,
                     bool* single) {
    out.clear();
    *single = true;
    if (!frame) return false;
    if (vciFrames) {
        if (kind != SIGCODEC_KIND_CAN) return false;
        out.push_back(*static_cast<const VCI_CanFrame*>(frame));
        return true;
    }
    if (kind == SIGCODEC_KIND_CAN) {
        out.push_back(ToVci(*static_cast<const SIGCODEC_CanFrame*>(frame)));
        return true;
    }
    if (kind == SIGCODEC_KIND_CANFD) {
        const auto& fd = *static_cast<const SIGCODEC_CanFdFrame*>(frame);
        if (fd.length <= 8) {
            out.push_back(ToVci(fd));
            return true;
        }
        *single = false;
        AppendPackets(fd, out);
        return true;
    }
    return false;
}

// A full queue gives up its oldest job so that the newest gets in; true means one was lost.
bool AnalysisQueue::Push(AnalysisJob job) {
    std::lock_guard lock(lock_);
    bool dropped = false;
    if (jobs_.size() >= limit_) {
        jobs_.pop_front();
        dropped = true;
    }
    jobs_.push_back(std::move(job));
    return dropped;
}

bool AnalysisQueue::Take(AnalysisJob& out) {
    std::lock_guard lock(lock_);
    if (jobs_.empty()) return false;
    out = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

void AnalysisQueue::Clear() {
    std::lock_guard lock(lock_);
    jobs_.clear();
}

size_t AnalysisQueue::Size() const {
    std::lock_guard lock(lock_);
    return jobs_.size();
}

CDBCControl::CDBCControl(bool noSendThread, bool async, kq::Clock& clock)
    : clock_(clock),
      exchange_(analyser_, noSendThread, clock),
      listener_(clock),
      jobListener_(clock),
      async_(async) {
    // Started in the body, when the members the thread uses have been constructed.
    if (async_) analysisThread_.Start(&CDBCControl::AnalysisThreadEntry, this);
}

// The order matters: `stop_` first, so the loop ends after its current job, and the join last, so
// the thread is gone before the members it uses are destroyed. A job already taken still runs to
// its end, callback included.
CDBCControl::~CDBCControl() {
    stop_ = true;
    exchange_.Stop();
    queue_.Clear();
    if (analysisThread_.Started()) analysisThread_.Join();
}

bool CDBCControl::Analyse(const void* frame, std::uint8_t kind, SIGCODEC_Message* out) {
    std::vector<VCI_CanFrame> frames;
    bool single = true;
    if (!out || !ToClassicFrames(frame, kind, FrameTypeIsVci(), frames, &single)) return false;
    if (!single) return analyser_.Decode(out, frames.data(), static_cast<std::uint32_t>(frames.size()), true);
    const bool ok = analyser_.Decode(out, frames.data(), 1, false);
    // Fed even when the decode failed, since a piece of a longer transfer may match no message by
    // itself. The return value speaks for this frame alone.
    listener_.Feed(frames[0]);
    return ok;
}

bool CDBCControl::Decode(SIGCODEC_Message* out, const void* frames, std::uint32_t count, std::uint8_t kind) {
    if (!out || !frames || count == 0) return false;
    std::vector<VCI_CanFrame> classic;
    if (FrameTypeIsVci()) {
        const auto* v = static_cast<const VCI_CanFrame*>(frames);
        classic.assign(v, v + count);
    } else if (kind == SIGCODEC_KIND_CAN) {
        const auto* c = static_cast<const SIGCODEC_CanFrame*>(frames);
        classic.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) classic.push_back(ToVci(c[i]));
    } else if (kind == SIGCODEC_KIND_CANFD) {
        const auto* fd = static_cast<const SIGCODEC_CanFdFrame*>(frames);
        if (count == 1 && fd[0].length <= 8) {
            classic.push_back(ToVci(fd[0]));
        } else {
            // Numbers run on from one CAN FD frame to the next, while each frame is cut afresh. A
            // 12-byte frame gives pieces of 7 and 5 bytes with `DataLen` 8 and 6, the number byte
            // included.
            std::uint32_t piece = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t len = FdLength(fd[i]);
                for (std::uint32_t from = 0; from < len; from += 7) {
                    // Packet numbers are one byte; more pieces cannot be numbered.
                    if (++piece > 255) return false;
                    VCI_CanFrame f = ToVci(fd[i]);
                    std::memset(f.Data, 0, sizeof f.Data);
                    const std::uint32_t n = std::min<std::uint32_t>(7, len - from);
                    f.DataLen = static_cast<std::uint8_t>(n + 1);
                    f.Data[0] = static_cast<std::uint8_t>(piece);
                    std::memcpy(f.Data + 1, fd[i].data + from, n);
                    classic.push_back(f);
                }
            }
            if (classic.empty()) return false;
        }
    } else {
        return false;
    }
    return analyser_.Decode(out, classic.data(), static_cast<std::uint32_t>(classic.size()), true);
}

// `count` holds the room in frames on entry and the frames written on return. The result is that
// of the encoder and says nothing about frames cut for lack of room.
bool CDBCControl::Encode(void* frames, std::uint32_t* count, const SIGCODEC_Message* message, std::uint8_t kind) {
    if (!frames || !count) return false;
    const bool vci = FrameTypeIsVci();
    if (!vci && kind != SIGCODEC_KIND_CAN && kind != SIGCODEC_KIND_CANFD) return false;
    std::vector<VCI_CanFrame> classic;
    const bool ok = analyser_.Encode(message, classic);
    const std::uint32_t capacity = *count;
    if (vci || kind == SIGCODEC_KIND_CAN) {
        const std::uint32_t n = std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(classic.size()));
        for (std::uint32_t i = 0; i < n; ++i) {
            if (vci) static_cast<VCI_CanFrame*>(frames)[i] = classic[i];
            else static_cast<SIGCODEC_CanFrame*>(frames)[i] = FromVci(classic[i]);
        }
        *count = n;
        return ok;
    }
    if (classic.size() > kMaxFdFramesPerEncode) classic.resize(kMaxFdFramesPerEncode);
    std::vector<std::uint8_t> joined;
    if (classic.size() == 1) {
        // A lone frame has no packet number, so its data counts from byte 0; the branch below
        // skips that byte.
        joined.assign(classic[0].Data, classic[0].Data + std::min<std::uint32_t>(classic[0].DataLen, 8));
    } else {
        for (const VCI_CanFrame& f : classic) {
            const std::uint32_t len = std::min<std::uint32_t>(f.DataLen, 8);
            if (len > 1) joined.insert(joined.end(), f.Data + 1, f.Data + len);
        }
    }
    auto* out = static_cast<SIGCODEC_CanFdFrame*>(frames);
    std::uint32_t written = 0;
    // 148 joined bytes become CAN FD frames of 64, 64 and 20. The body can rely on `classic[0]`,
    // as `joined` would be empty without it.
    for (size_t from = 0; from < joined.size() && written < capacity; from += 64) {
        SIGCODEC_CanFdFrame fd{};
        fd.id = IdWordOf(classic[0]);
        const size_t n = std::min<size_t>(64, joined.size() - from);
        fd.length = static_cast<std::uint8_t>(n);
        std::memcpy(fd.data, joined.data() + from, n);
        out[written++] = fd;
    }
    *count = written;
    return ok;
}

// Chooses the route by size and kind: a CAN FD message of 1 to 64 bytes goes out through
// `fdSender` in one frame, a classic one of up to 8 bytes goes as one frame, and longer ones are
// queued on the exchange, so `SIGCODEC_SEND_QUEUED` does not mean delivered.
std::uint8_t CDBCControl::Send(const SIGCODEC_Message* m, std::uint8_t kind, SIGCODEC_CanFdSenderFunc fdSender,
                               void* fdContext) {
    if (!m) return SIGCODEC_SEND_FAILED;
    const bool vci = FrameTypeIsVci();
    if (vci && kind == SIGCODEC_KIND_CANFD) return SIGCODEC_SEND_FAILED;
    if (m->size <= 64 && kind == SIGCODEC_KIND_CANFD) {
        // The encode runs with room for (size + 6) / 7 frames: none for an empty message.
        std::vector<VCI_CanFrame> classic;
        if ((m->size + 6) / 7 == 0 || !analyser_.Encode(m, classic) || classic.empty()) return SIGCODEC_SEND_FAILED;
        SIGCODEC_CanFdFrame fd{};
        fd.id = (m->id & SIGCODEC_ID_MASK) | (m->extended ? std::uint32_t(SIGCODEC_ID_EXTENDED) : 0u);
        fd.length = static_cast<std::uint8_t>(m->size);
        if (classic.size() == 1) {
            std::memcpy(fd.data, classic[0].Data, 8);
        } else {
            std::uint32_t filled = 0;
            for (const VCI_CanFrame& f : classic) {
                // Payload bytes in this packet without its number byte. 64 bytes arrive as nine
                // packets of 7 and one of 1; a piece shorter than 7 marks the last.
                const std::uint32_t piece = std::min<std::uint32_t>(f.DataLen, 8) > 1 ? std::min<std::uint32_t>(f.DataLen, 8) - 1 : 0;
                const std::uint32_t n = std::min<std::uint32_t>(piece, 64 - filled);
                std::memcpy(fd.data + filled, f.Data + 1, n);
                filled += n;
                if (filled >= 64 || piece < 7) break;
            }
        }
        if (!fdSender) return SIGCODEC_SEND_FAILED;
        return fdSender(fdContext, &fd) ? SIGCODEC_SEND_OK : SIGCODEC_SEND_FAILED;
    }
    // Sizes above 64 pass this test with whatever kind and are queued below.
    if (m->size <= 64 && kind != SIGCODEC_KIND_CAN) return SIGCODEC_SEND_FAILED;
    if (m->size > 8) {
        if (!exchange_.HasSendThread()) return SIGCODEC_SEND_NO_TRANSPORT;
        exchange_.ResetFinished();
        exchange_.Queue(*m);
        return SIGCODEC_SEND_QUEUED;
    }
    std::vector<VCI_CanFrame> classic;
    analyser_.Encode(m, classic);
    if (classic.empty()) return SIGCODEC_SEND_FAILED;
    VCI_CanFrame first = classic[0];
    // The identifier comes from the message record rather than the encoder, with bit 31 cleared;
    // `ExternFlag` stays as encoded.
    first.ID = m->id & 0x7FFFFFFFu;
    return exchange_.SendFrame(first) ? SIGCODEC_SEND_OK : SIGCODEC_SEND_FAILED;
}

void CDBCControl::OnReceive(const void* frame, std::uint8_t kind) {
    if (!frame) return;
    VCI_CanFrame f;
    if (FrameTypeIsVci()) {
        if (kind == SIGCODEC_KIND_CANFD) return;
        f = *static_cast<const VCI_CanFrame*>(frame);
    } else if (kind == SIGCODEC_KIND_CAN) {
        f = ToVci(*static_cast<const SIGCODEC_CanFrame*>(frame));
    } else if (kind == SIGCODEC_KIND_CANFD) {
        f = ToVci(*static_cast<const SIGCODEC_CanFdFrame*>(frame));
    } else {
        return;
    }
    // Only transport control frames go on to the exchange; other frames are neither decoded nor
    // kept here.
    if (PgnMaskedId(f.ID) == kTpCm) exchange_.OnControlFrame(f);
}

bool CDBCControl::AsyncAnalyse(const void* frame, std::uint8_t kind, std::uint32_t value1, std::uint32_t value2) {
    if (!async_ || !frame) return false;
    AnalysisJob job;
    // The frame layout is recorded now, so a later change of the setting does not alter how a
    // waiting job is read.
    job.vciFrames = FrameTypeIsVci();
    size_t size = 0;
    if (job.vciFrames) size = kind == SIGCODEC_KIND_CAN ? sizeof(VCI_CanFrame) : 0;
    else if (kind == SIGCODEC_KIND_CAN) size = sizeof(SIGCODEC_CanFrame);
    else if (kind == SIGCODEC_KIND_CANFD) size = sizeof(SIGCODEC_CanFdFrame);
    if (size == 0) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(frame);
    // Copied, because the caller's frame may be gone when the thread gets to the job.
    job.frame.assign(bytes, bytes + size);
    job.kind = kind;
    job.value1 = value1;
    job.value2 = value2;
    queue_.Push(std::move(job));
    return true;
}

void CDBCControl::SetAsyncAnalyseCallback(SIGCODEC_AnalyseFunc callback, void* context) {
    {
        // Function and context change under one lock, so the analysis thread cannot pair a new
        // function with an old context.
        std::lock_guard lock(callbackLock_);
        analyseDone_ = callback;
        analyseContext_ = context;
    }
    jobListener_.SetListener(this);
}

void CDBCControl::SetOnMultiTransDone(SIGCODEC_MultiTransDoneFunc callback, void* context) {
    {
        std::lock_guard lock(callbackLock_);
        transDone_ = callback;
        transDoneContext_ = context;
    }
    exchange_.SetListener(this);
    listener_.SetListener(this);
}

void CDBCControl::OnMultiTransDone(std::uint32_t id, const std::vector<VCI_CanFrame>& frames, const std::uint8_t* data,
                                   std::uint32_t length, std::uint32_t direction) {
    if (frames.empty()) return;
    std::vector<VCI_CanFrame> copy(frames);
    // Each frame takes the transfer's identifier, the one to look the message up by, in place of
    // the one it came with.
    for (VCI_CanFrame& f : copy) f.ID = id;
    auto record = std::make_unique<SIGCODEC_Message>();
    std::memset(record.get(), 0, sizeof(SIGCODEC_Message));
    if (!analyser_.Decode(record.get(), copy.data(), static_cast<std::uint32_t>(copy.size()), false)) return;
    SIGCODEC_MultiTransDoneFunc transDone;
    SIGCODEC_AnalyseFunc analyseDone;
    void *transContext, *analyseContext;
    {
        // Copied out so that the callbacks below run without the lock held and may themselves set
        // new callbacks.
        std::lock_guard lock(callbackLock_);
        transDone = transDone_;
        transContext = transDoneContext_;
        analyseDone = analyseDone_;
        analyseContext = analyseContext_;
    }
    // `RunJob` sets `inJob_` around its feed, so a transfer completed there is reported with the
    // values of the job that brought its last frame.
    if (inJob_) {
        if (analyseDone) analyseDone(analyseContext, record.get(), jobValue1_, jobValue2_);
    } else if (transDone) {
        transDone(transContext, record.get(), data, length, direction);
    }
}

int CDBCControl::AnalysisThreadEntry(void* self) {
    static_cast<CDBCControl*>(self)->AnalysisLoop();
    return 0;
}

void CDBCControl::AnalysisLoop() {
    while (!stop_) {
        AnalysisJob job;
        if (!queue_.Take(job)) {
            clock_.SleepMs(kAnalysisPollMs);
            continue;
        }
        RunJob(job);
    }
}

void CDBCControl::RunJob(const AnalysisJob& job) {
    std::vector<VCI_CanFrame> frames;
    bool single = true;
    if (!ToClassicFrames(job.frame.data(), job.kind, job.vciFrames, frames, &single)) return;
    auto record = std::make_unique<SIGCODEC_Message>();
    std::memset(record.get(), 0, sizeof(SIGCODEC_Message));
    if (analyser_.Decode(record.get(), frames.data(), static_cast<std::uint32_t>(frames.size()), false)) {
        SIGCODEC_AnalyseFunc done;
        void* context;
        {
            std::lock_guard lock(callbackLock_);
            done = analyseDone_;
            context = analyseContext_;
        }
        if (done) done(context, record.get(), job.value1, job.value2);
    }
    // Packets of a long CAN FD frame are already whole, while a single frame may belong to a
    // transfer. The values and the flag are set before `Feed`, as `OnMultiTransDone` reads them
    // when a transfer completes inside that call.
    if (single) {
        jobValue1_ = job.value1;
        jobValue2_ = job.value2;
        inJob_ = true;
        jobListener_.Feed(frames[0]);
        inJob_ = false;
    }
}

CDBCControlSet::~CDBCControlSet() { controls_.clear(); }

CDBCControlSet& CDBCControlSet::Instance() {
    static CDBCControlSet set;
    return set;
}

// Handles count upward, so a released one is not handed to the next control.
SIGCODEC_Handle CDBCControlSet::Add(std::unique_ptr<CDBCControl> control) {
    const SIGCODEC_Handle h = next_++;
    controls_.emplace(h, std::move(control));
    return h;
}

CDBCControl* CDBCControlSet::Find(SIGCODEC_Handle handle) const {
    auto it = controls_.find(handle);
    return it == controls_.end() ? nullptr : it->second.get();
}

void CDBCControlSet::Release(SIGCODEC_Handle handle) {
    auto it = controls_.find(handle);
    if (it == controls_.end()) return;
    // Taken out of the map before it is destroyed, so a callback that still runs while the
    // destructor waits for its thread no longer finds the handle.
    std::unique_ptr<CDBCControl> control = std::move(it->second);
    controls_.erase(it);
    control.reset();
}

void CDBCControlSet::SetCanFdSender(SIGCODEC_Handle handle, SIGCODEC_CanFdSenderFunc sender, void* context) {
    // Kept by handle apart from the controls, so an entry outlasts `Release` and is replaced by a
    // later call.
    fdSenders_[handle] = {context, sender};
}

bool CDBCControlSet::CanFdSender(SIGCODEC_Handle handle, SIGCODEC_CanFdSenderFunc* sender, void** context) const {
    auto it = fdSenders_.find(handle);
    if (it == fdSenders_.end()) return false;
    *sender = it->second.sender;
    *context = it->second.context;
    return true;
}

}  // namespace sigcodec
