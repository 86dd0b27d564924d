/*
 * Simulates a USB device in memory, so that host code can run against it through the link
 * interface. A host write is handled at once on the caller's thread: data records are
 * acknowledged, and a command is run against the store. Answers go into one queue per pipe, where
 * reads wait for them on the condition variable. The device's mutex guards the queues, faults,
 * store and recorded traffic. Both commands and answers travel as a header followed, if there is a
 * payload, by a second transfer. Unplugging kills the existing links, and a new one must be opened
 * after plugging in again.
 */
#include "testkit/usbsim/UsbDeviceSim.h"

#include "usbvci/DeviceCipher.h"

#include <algorithm>
#include <cstring>

using Clock = std::chrono::steady_clock;

namespace usbsim {

namespace {

// One host connection. Even pipes carry writes and odd pipes carry reads: with a pipe count of 4,
// pipes 0 and 2 can be written, 1 and 3 read. It shares ownership of the device, which therefore
// lives as long as a link to it does.
class CSimLink : public IUsbLink {
public:
    CSimLink(std::shared_ptr<CUsbDeviceSim> device, int pipeCount, unsigned generation)
        : device_(std::move(device)), pipeCount_(pipeCount), generation_(generation) {}

    // Never waits for the device, so the timeout goes unused and the stop event is looked at just
    // once, before the write.
    TransferResult Write(int pipe, const BYTE* data, std::size_t length, const plat::Event* stop,
                         DWORD) override {
        if (pipe < 0 || pipe >= pipeCount_ || (pipe % 2) != 0 || cancelled_.load()) return TRANSFER_FAILED;
        if (stop && stop->IsSet()) return TRANSFER_STOPPED;
        return device_->HostWrite(generation_, pipe, data, length);
    }

    TransferResult Read(int pipe, BYTE* buffer, std::size_t size, std::size_t* moved, const plat::Event* stop,
                        DWORD timeoutMs) override {
        *moved = 0;
        if (pipe < 0 || pipe >= pipeCount_ || (pipe % 2) != 1 || cancelled_.load()) return TRANSFER_FAILED;
        // The cancel flag goes along by reference, so a read already waiting sees a later
        // CancelAll.
        return device_->HostRead(generation_, pipe, buffer, size, moved, stop, timeoutMs, cancelled_);
    }

    // The flag is set before the wake-up so that a woken reader finds it set. Nothing clears it
    // again: a cancelled link stays unusable.
    void CancelAll() override {
        cancelled_.store(true);
        device_->WakeReaders();
    }

private:
    std::shared_ptr<CUsbDeviceSim> device_;
    int pipeCount_;
    // The device's generation when this link was made; once the device has moved on, its reads and
    // writes fail.
    unsigned generation_;
    std::atomic<bool> cancelled_{false};
};

std::vector<BYTE> Le32Bytes(std::initializer_list<DWORD> values) {
    std::vector<BYTE> out(values.size() * 4);
    std::size_t i = 0;
    for (DWORD v : values) PutLe32(&out[4 * i++], v);
    return out;
}

// Bytes of a path field, which holds at most 75 characters as PutPath writes it, since the last
// byte stays zero.
constexpr std::size_t kPathSize = 76;
// Where the three 32-bit numbers of a chunk head begin. Bytes 76 to 87, between the path and them,
// are left zero by Encode and ignored by Decode.
constexpr std::size_t kChunkSizeAt = 88;
constexpr std::size_t kFileListHead = 12;
constexpr std::size_t kFirmwarePrefix = 16;

// Stops at the first zero or after 76 bytes, so a field without a terminator is still read within
// its bounds.
std::string PathAt(const BYTE* b) {
    std::size_t n = 0;
    while (n < kPathSize && b[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(b), n);
}

// Clears the whole field first, so no old bytes remain behind a short path. A path of 80
// characters loses its last 5.
void PutPath(BYTE* b, const std::string& path) {
    std::memset(b, 0, kPathSize);
    std::memcpy(b, path.data(), std::min(path.size(), kPathSize - 1));
}

}  // namespace

// Fills 20 bytes at b. All 8 data bytes are copied, whatever dataLen says.
void SimRecord::EncodeTo(BYTE* b) const {
    PutLe32(b, timeStamp);
    PutLe32(b + 4, idWord);
    PutLe16(b + 8, flags);
    b[10] = channel;
    b[11] = dataLen;
    std::memcpy(b + 12, data.data(), 8);
}

SimRecord SimRecord::Decode(const BYTE* b) {
    SimRecord r;
    r.timeStamp = GetLe32(b);
    r.idWord = GetLe32(b + 4);
    r.flags = GetLe16(b + 8);
    r.channel = b[10];
    r.dataLen = b[11];
    std::memcpy(r.data.data(), b + 12, 8);
    return r;
}

std::vector<BYTE> FileRecordBytes(const std::string& path, DWORD size) {
    std::vector<BYTE> b(kFileRecordSize, 0);
    PutPath(b.data(), path);
    PutLe32(&b[kPathSize], size);
    return b;
}

std::pair<std::string, DWORD> DecodeFileRecord(const BYTE* b) { return {PathAt(b), GetLe32(b + kPathSize)}; }

// The numbers go to offsets 88, 92 and 96, so the head needs at least 100 bytes.
std::vector<BYTE> SimChunkHead::Encode() const {
    std::vector<BYTE> b(kSize, 0);
    PutPath(b.data(), path);
    PutLe32(&b[kChunkSizeAt], fileSize);
    PutLe32(&b[kChunkSizeAt + 4], offset);
    PutLe32(&b[kChunkSizeAt + 8], length);
    return b;
}

SimChunkHead SimChunkHead::Decode(const BYTE* b) {
    SimChunkHead h;
    h.path = PathAt(b);
    h.fileSize = GetLe32(b + kChunkSizeAt);
    h.offset = GetLe32(b + kChunkSizeAt + 4);
    h.length = GetLe32(b + kChunkSizeAt + 8);
    return h;
}

// A fixed key, 0xA0 up to 0xAF, makes the kAuth exchange repeatable from run to run.
CUsbDeviceSim::CUsbDeviceSim(UsbFamily family) : family_(family) {
    for (int i = 0; i < 16; ++i) store_.key[i] = static_cast<BYTE>(0xA0 + i);
}

CUsbDeviceSim::~CUsbDeviceSim() = default;

// Replaces an earlier fault for the same code together with what was left of its counts. The code
// is that of the answer, so kDataAck makes data acknowledgements fail too.
void CUsbDeviceSim::SetFault(BYTE code, const SimFault& fault) {
    std::lock_guard lock(m_);
    faults_[code] = fault;
}

void CUsbDeviceSim::ClearFaults() {
    std::lock_guard lock(m_);
    faults_.clear();
}

// The function gets the batch index, counted from 0, and the real record count; returning no value
// keeps the real count. It runs with m_ held, so it must not call back into methods that take that
// lock.
void CUsbDeviceSim::SetAckCount(std::function<std::optional<BYTE>(std::size_t, BYTE)> override) {
    std::lock_guard lock(m_);
    ackOverride_ = std::move(override);
}

void CUsbDeviceSim::Unplug() {
    {
        std::lock_guard lock(m_);
        plugged_ = false;
        // A new generation keeps old links dead even if the device is plugged in again before they
        // notice. The queues and a half-received command go as well, so the next connection starts
        // without leftovers; store and faults stay.
        ++generation_;
        for (auto& q : toHost_) q.clear();
        pendingHeader_.reset();
    }
    cv_.notify_all();
}

void CUsbDeviceSim::Plug() {
    std::lock_guard lock(m_);
    plugged_ = true;
}

bool CUsbDeviceSim::IsPlugged() const {
    std::lock_guard lock(m_);
    return plugged_;
}

void CUsbDeviceSim::WakeReaders() { cv_.notify_all(); }

// Uses shared_from_this, so the device must already be owned by a shared_ptr. Returns null while
// unplugged.
std::shared_ptr<IUsbLink> CUsbDeviceSim::Connect(int pipeCount) {
    std::lock_guard lock(m_);
    if (!plugged_) return nullptr;
    return std::make_shared<CSimLink>(shared_from_this(), pipeCount, generation_);
}

// All records form one message, so a single read takes them together and its buffer must hold them
// all.
void CUsbDeviceSim::SendDataRecords(const std::vector<SimRecord>& records) {
    std::vector<BYTE> bytes(records.size() * SimRecord::kSize);
    for (std::size_t i = 0; i < records.size(); ++i) records[i].EncodeTo(&bytes[i * SimRecord::kSize]);
    {
        std::lock_guard lock(m_);
        toHost_[kDataIn].push_back({std::move(bytes), Clock::now()});
    }
    cv_.notify_all();
}

std::vector<SimCommand> CUsbDeviceSim::Commands() const {
    std::lock_guard lock(m_);
    return commands_;
}

std::vector<BYTE> CUsbDeviceSim::CommandCodes() const {
    std::lock_guard lock(m_);
    std::vector<BYTE> codes;
    for (const auto& c : commands_) codes.push_back(c.code);
    return codes;
}

std::vector<std::vector<BYTE>> CUsbDeviceSim::DataWrites() const {
    std::lock_guard lock(m_);
    return dataWrites_;
}

std::vector<std::pair<int, std::vector<BYTE>>> CUsbDeviceSim::RawWrites() const {
    std::lock_guard lock(m_);
    return rawWrites_;
}

void CUsbDeviceSim::ClearTraffic() {
    std::lock_guard lock(m_);
    commands_.clear();
    dataWrites_.clear();
    rawWrites_.clear();
    // Batch numbers passed to the acknowledgement override start from 0 again. Faults, store and
    // queued answers are untouched.
    dataBatches_ = 0;
}

// Counts transfers, not answers: an answer with a payload counts as two until it is read, and
// delayed ones are included.
std::size_t CUsbDeviceSim::PendingAnswers() const {
    std::lock_guard lock(m_);
    return toHost_[kCmdIn].size();
}

TransferResult CUsbDeviceSim::HostWrite(unsigned generation, int pipe, const BYTE* data, std::size_t length) {
    {
        std::unique_lock lock(m_);
        if (!plugged_ || generation != generation_) return TRANSFER_FAILED;
        // Recorded before it is interpreted, so writes that are dropped as no command show up here
        // too.
        rawWrites_.emplace_back(pipe, std::vector<BYTE>(data, data + length));
        if (pipe == kDataOut) {
            HandleData(data, length);
        } else if (pendingHeader_) {
            // After a header that announced a payload, the next command write is that payload,
            // even if it starts with 0x7E. The pending header is cleared first, so the write after
            // it is read as a header again.
            const SimHeader header = *pendingHeader_;
            pendingHeader_.reset();
            HandleCommand(header, std::vector<BYTE>(data, data + length));
        } else if (length == SimHeader::kSize && data[0] == 0x7E) {
            SimHeader header;
            header.code = data[1];
            header.status = data[2];
            header.length = GetLe32(data + 4);
            // Without a payload no second write follows, so the command has to run now; waiting
            // would swallow the next header as its payload.
            if (header.length == 0) HandleCommand(header, {});
            else pendingHeader_ = header;
        }
        // Anything else on the command pipe is not a command and is dropped.
    }
    cv_.notify_all();
    return TRANSFER_DONE;
}

// Loops until a message is due, the link fails, the stop event is set or the time runs out,
// checking everything again after each wake-up.
TransferResult CUsbDeviceSim::HostRead(unsigned generation, int pipe, BYTE* buffer, std::size_t size,
                                       std::size_t* moved, const plat::Event* stop, DWORD timeoutMs,
                                       const std::atomic<bool>& cancelled) {
    *moved = 0;
    const bool limited = timeoutMs != kNoTimeout;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::unique_lock lock(m_);
    for (;;) {
        // Checked before the queue, so a cancelled link or one from before an unplug gets no more
        // data, even if messages are waiting.
        if (!plugged_ || generation != generation_ || cancelled.load()) return TRANSFER_FAILED;
        if (stop && stop->IsSet()) return TRANSFER_STOPPED;
        const auto now = Clock::now();
        auto& queue = toHost_[pipe];
        // Looks only at the front message, so a delayed one also holds back those behind it and
        // the order is kept.
        if (!queue.empty() && queue.front().releaseAt <= now) {
            // Taken off the queue before its size is checked, so a message too large for the
            // buffer is lost and the next read gets the one after it.
            Message message = std::move(queue.front());
            queue.pop_front();
            // A transfer larger than the host's buffer is an overflow on a real bus.
            if (message.bytes.size() > size) return TRANSFER_FAILED;
            std::memcpy(buffer, message.bytes.data(), message.bytes.size());
            *moved = message.bytes.size();
            return TRANSFER_DONE;
        }
        // Comes after the queue check, so a read with a timeout of 0 still takes a message that is
        // already due.
        if (limited && now >= deadline) return TRANSFER_TIMEOUT;
        // Sleeps until the earliest event that matters. With a timeout of 100 ms, a message due in
        // 30 ms and a stop event, it wakes after 5 ms: setting the event does not notify cv_, so
        // it has to be polled. The hour is only a cap, after which the loop goes round again.
        auto wake = limited ? deadline : now + std::chrono::hours(1);
        if (!queue.empty()) wake = std::min(wake, queue.front().releaseAt);
        if (stop) wake = std::min(wake, now + std::chrono::milliseconds(5));
        cv_.wait_until(lock, wake);
    }
}

// Under m_.
void CUsbDeviceSim::Answer(BYTE code, std::vector<BYTE> payload, BYTE status) {
    // Builds the answer, applies the fault set for its code and queues the result. With after = 2
    // and times = 1, two answers go out normally, the third is changed, and the fault is then
    // removed; times = 0 keeps it until it is replaced or cleared.
    SimHeader header;
    header.code = code;
    header.status = status;
    std::optional<DWORD> announced;
    auto delay = std::chrono::milliseconds(0);
    const auto it = faults_.find(code);
    if (it != faults_.end() && it->second.after > 0) {
        --it->second.after;
    } else if (it != faults_.end()) {
        // A copy, because the next line may erase the entry. An answer that is then suppressed
        // still uses up one of the times.
        const SimFault fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
        if (fault.noAnswer) return;
        if (fault.badStartMark) header.mark = 0x7F;
        if (fault.status) header.status = fault.status;
        // The edit runs first, so the forced size cuts or zero-pads the edited payload.
        if (fault.edit) fault.edit(payload);
        if (fault.payloadSize) payload.resize(*fault.payloadSize);
        delay = std::chrono::milliseconds(fault.delayMs);
        announced = fault.announced;
    }
    // An announced length changes the header alone: with 10 payload bytes and 64 announced, the
    // header says 64 and 10 bytes follow.
    header.length = announced ? *announced : static_cast<DWORD>(payload.size());
    const auto at = Clock::now() + delay;
    std::vector<BYTE> bytes(SimHeader::kSize, 0);
    bytes[0] = header.mark;
    bytes[1] = header.code;
    bytes[2] = header.status;
    PutLe32(&bytes[4], header.length);
    // Header and payload are separate transfers with the same release time. An empty payload
    // queues nothing, so the host must not read again after a length of 0.
    toHost_[kCmdIn].push_back({std::move(bytes), at});
    if (!payload.empty()) toHost_[kCmdIn].push_back({std::move(payload), at});
}

// Gives 1 for accepted and 0 for refused; a refusal changes nothing in the store. Runs under m_,
// by way of HandleCommand.
BYTE CUsbDeviceSim::KeptPasswordAnswer(BYTE code, const std::vector<BYTE>& payload) {
    SimStore& s = store_;
    // A flagged password: one flag byte, 32 hex digits, a zero byte.
    const auto hexAt = [&](std::size_t offset) {
        // Takes the 32 digits after the flag byte, so 33 bytes from the offset are enough and the
        // closing zero is not required. Anything shorter counts as no password.
        return payload.size() >= offset + 33 ? std::string(payload.begin() + offset + 1, payload.begin() + offset + 33)
                                             : std::string();
    };
    const bool on = (s.passwordState & 0xFF00) != 0;
    const bool matches = on && !hexAt(0).empty() && hexAt(0) == s.passwordHex;
    switch (code) {
    case kPasswordEnable:
        // Switching on works only while no password is set, so an existing one cannot be
        // overwritten this way; switching off needs the current one.
        if (!payload.empty() && payload[0] && !on && !hexAt(0).empty()) {
            s.passwordHex = hexAt(0);
            s.passwordState |= 0x0100;
            return 1;
        }
        if (!payload.empty() && !payload[0] && matches) {
            s.passwordHex.clear();
            // Clears bits 8 to 15 only: 0x0103 becomes 0x0003.
            s.passwordState &= ~DWORD(0xFF00);
            return 1;
        }
        return 0;
    case kPasswordVerify:
        return matches ? 1 : 0;
    case kPasswordChange:
        // The new password follows the old one's 34 bytes (flag, 32 digits, zero), so the payload
        // needs at least 67 bytes.
        if (!matches || hexAt(34).empty()) return 0;
        s.passwordHex = hexAt(34);
        return 1;
    default: {  // the unlock text, zero-terminated
        const std::string text(payload.begin(), std::find(payload.begin(), payload.end(), BYTE(0)));
        if (!on || s.resetCode.empty() || text != s.resetCode) return 0;
        s.passwordHex.clear();
        s.passwordState &= ~DWORD(0xFF00);
        return 1;
    }
    }
}

void CUsbDeviceSim::HandleData(const BYTE* data, std::size_t length) {
    dataWrites_.emplace_back(data, data + length);
    // Only whole records count. The first record's channel stands for the batch, and a write too
    // short for one record is still acknowledged, with channel 0 and count 0.
    const std::size_t count = length / SimRecord::kSize;
    const BYTE channel = count ? data[10] : 0;
    BYTE accepted = static_cast<BYTE>(count);
    if (ackOverride_) {
        if (const auto claimed = ackOverride_(dataBatches_, accepted)) accepted = *claimed;
    }
    ++dataBatches_;
    Answer(kDataAck, {channel, accepted});
}

std::vector<BYTE> CUsbDeviceSim::LogPage(DWORD page) const {
    const DWORD total = static_cast<DWORD>(store_.log.size());
    // Multiplied in 64 bits so that a high page number does not wrap round to a valid offset. For
    // a log of 2500 bytes and pages of 1024, page 2 gives offset 2048 and 452 bytes; page 3 gives
    // just the head, with length 0.
    const UINT64 offset = UINT64(page) * store_.logPageSize;
    const DWORD length = offset >= total ? 0 : static_cast<DWORD>(std::min<UINT64>(store_.logPageSize, total - offset));
    std::vector<BYTE> answer = Le32Bytes({total, static_cast<DWORD>(offset), length, 0});
    if (length) answer.insert(answer.end(), store_.log.begin() + offset, store_.log.begin() + offset + length);
    return answer;
}

std::vector<BYTE> CUsbDeviceSim::FileListPage(const std::vector<BYTE>& request) const {
    const DWORD total = static_cast<DWORD>(store_.files.size());
    const DWORD start = request.size() >= kFileListHead ? GetLe32(&request[4]) : 0;
    const DWORD asked = request.size() >= kFileListHead ? GetLe32(&request[8]) : 0;
    // Compared against what is left, so start + asked cannot overflow. With 5 files, start 3 and
    // 10 asked, the answer holds 2 records and 5 as the next start. A request under 12 bytes gets
    // the total and no records.
    const DWORD count = start >= total ? 0 : std::min(asked, total - start);
    std::vector<BYTE> answer = Le32Bytes({total, start + count, count});
    for (DWORD i = 0; i < count; ++i) {
        // A listed size, when set, lets the list report a size other than that of the stored
        // bytes.
        const SimFile& file = store_.files[start + i];
        const auto record =
            FileRecordBytes(file.path, file.listedSize ? *file.listedSize : static_cast<DWORD>(file.bytes.size()));
        answer.insert(answer.end(), record.begin(), record.end());
    }
    return answer;
}

bool CUsbDeviceSim::FileChunk(const std::vector<BYTE>& request, std::vector<BYTE>* answer) const {
    if (request.size() != SimChunkHead::kSize) return false;
    SimChunkHead header = SimChunkHead::Decode(request.data());
    const std::string path = header.path;
    const auto file = std::find_if(store_.files.begin(), store_.files.end(),
                                   [&](const SimFile& f) { return f.path == path; });
    if (file == store_.files.end()) return false;
    const DWORD size = static_cast<DWORD>(file->bytes.size());
    // Both values are clamped to the file: for 1000 bytes, offset 900 and length 300, it sends 100
    // bytes. An offset past the end succeeds with length 0.
    const DWORD start = std::min(header.offset, size);
    const DWORD length = std::min(header.length, size - start);
    header.fileSize = size;
    // The answer carries the end of this chunk, 1000 in that case, which is where the next request
    // continues.
    header.offset = start + length;
    header.length = length;
    *answer = header.Encode();
    answer->insert(answer->end(), file->bytes.begin() + start, file->bytes.begin() + start + length);
    return true;
}

// Under m_.
void CUsbDeviceSim::HandleCommand(const SimHeader& header, std::vector<BYTE> payload) {
    // Recorded before anything is checked, so refused and unanswered commands are listed too.
    commands_.push_back({header.code, header.status, payload});
    SimStore& s = store_;
    const BYTE code = header.code;
    // A missing byte reads as 0, so short payloads need no checks of their own below.
    auto byteAt = [&](std::size_t i) -> BYTE { return i < payload.size() ? payload[i] : 0; };
    switch (code) {
    case kDeviceInfo: {
        // Stays silent altogether, so a host waiting for this answer runs into its timeout.
        if (!s.answersDeviceInfo) return;
        std::vector<BYTE> info(8);
        PutLe16(&info[0], s.info.hwVersion);
        PutLe16(&info[2], s.info.fwVersion);
        PutLe32(&info[4], s.info.serial);
        Answer(code, info);
        return;
    }
    case kSetClock:
        // Needs all six 16-bit values; a shorter payload leaves the clock as it was but is still
        // acknowledged.
        for (int i = 0; i < 6 && payload.size() >= 12; ++i) s.clock[i] = GetLe16(&payload[2 * i]);
        Answer(code, {});
        return;
    case kGetClock: {
        std::vector<BYTE> answer(12);
        for (int i = 0; i < 6; ++i) PutLe16(&answer[2 * i], s.clock[i]);
        Answer(code, answer);
        return;
    }
    case kCanTransfer:
        // Other channels than 0 and 1 are acknowledged without effect.
        if (byteAt(0) < 2) s.canTransfer[byteAt(0)] = byteAt(1);
        Answer(code, {});
        return;
    case kWriteConfig:
        s.config = payload;
        Answer(code, {});
        return;
    case kReadConfig:
        Answer(code, s.config);
        return;
    case kClearStorage:
        ++s.storageClears;
        Answer(code, {});
        return;
    case kRecord:
        s.recording = byteAt(0);
        Answer(code, {});
        return;
    case kStatus:
        Answer(code, s.status);
        return;
    case kFirmwareChunk: {
        // Four 32-bit numbers come before the data; exactly 16 bytes make a chunk without data.
        // Chunks are kept one by one in order of arrival, not joined.
        if (payload.size() < kFirmwarePrefix) {
            Answer(code, {}, 1);
            return;
        }
        FirmwareChunk chunk{GetLe32(&payload[0]), GetLe32(&payload[4]), GetLe32(&payload[8]), GetLe32(&payload[12]),
                            std::vector<BYTE>(payload.begin() + kFirmwarePrefix, payload.end())};
        s.firmware.push_back(std::move(chunk));
        Answer(code, {});
        return;
    }
    case kFirmwareState:
        Answer(code, {s.firmwareState});
        return;
    case kCommand14: {
        std::vector<BYTE> answer(4);
        PutLe32(answer.data(), s.command14);
        Answer(code, answer);
        return;
    }
    case kAuth: {
        if (payload.size() != 16) {
            Answer(code, {}, 1);
            return;
        }
        CipherBlock a;
        std::copy(payload.begin(), payload.end(), a.begin());
        // Decrypts the host's block, derives the expected reply from it and encrypts that with the
        // same key, so a host holding the key can check it.
        const CipherBlock response = TripleEncrypt(s.key.data(), HandshakeExpected(TripleDecrypt(s.key.data(), a)));
        Answer(code, std::vector<BYTE>(response.begin(), response.end()));
        return;
    }
    case kCloudSn:
        Answer(code, std::vector<BYTE>(s.cloudSn.begin(), s.cloudSn.end()));
        return;
    case kMobile:
        Answer(code, s.mobile);
        return;
    case kLogPage:
        Answer(code, LogPage(payload.size() >= 4 ? GetLe32(payload.data()) : 0));
        return;
    case kFileList:
        Answer(code, FileListPage(payload));
        return;
    case kFileChunk: {
        std::vector<BYTE> answer;
        if (FileChunk(payload, &answer)) Answer(code, std::move(answer));
        else Answer(code, {}, 1);
        return;
    }
    case kPasswordState: {
        std::vector<BYTE> answer(4);
        PutLe32(answer.data(), s.passwordState);
        Answer(code, answer);
        return;
    }
    case kPasswordEnable:
    case kPasswordVerify:
    case kResetCode:
    case kPasswordChange:
        // Either follows a real password through its changes or returns the preset byte, whatever
        // the payload.
        Answer(code, {s.keepsPassword ? KeptPasswordAnswer(code, payload) : s.passwordAccepted});
        return;
    case kResetData:
        Answer(code, s.resetData);
        return;
    case kMassStorage:
        s.massStorage = byteAt(0);
        Answer(code, {});
        return;
    case kLinSlave:
        s.linSlaveTables.push_back(payload);
        Answer(code, {});
        return;
    case kExchange256: {
        // Sends the payload back reversed: 01 02 03 becomes 03 02 01.
        std::vector<BYTE> answer(payload.rbegin(), payload.rend());
        Answer(code, answer);
        return;
    }
    case kWriteGbt:
        s.gbtDocument = payload;
        Answer(code, {});
        return;
    case kReadGbt:
        Answer(code, s.gbtDocument);
        return;
    default:
        // Commands 13, 21, 29, 30, 32 and anything unknown: a status answer.
        Answer(code, {}, code >= 1 && code <= kReadGbt ? 0 : 1);
        return;
    }
}

// Replaces a device already at that index. Links opened to the old one keep it alive and working.
void CSimUsbBackend::Attach(int index, std::shared_ptr<CUsbDeviceSim> device) {
    std::lock_guard lock(m_);
    devices_[index] = std::move(device);
}

void CSimUsbBackend::Detach(int index) {
    std::lock_guard lock(m_);
    devices_.erase(index);
}

// Unplugged devices are left out but stay attached, so they reappear once plugged in. The
// backend's lock is held while IsPlugged takes the device's, so device code must not call back
// into the backend under its own lock.
std::map<int, std::string> CSimUsbBackend::Enumerate(UsbFamily family) {
    std::lock_guard lock(m_);
    std::map<int, std::string> found;
    for (const auto& [index, device] : devices_)
        if (device->Family() == family && device->IsPlugged()) found[index] = "sim-" + std::to_string(index);
    return found;
}

std::shared_ptr<IUsbLink> CSimUsbBackend::Open(UsbFamily family, int index, int pipeCount) {
    std::shared_ptr<CUsbDeviceSim> device;
    {
        std::lock_guard lock(m_);
        const auto it = devices_.find(index);
        if (it == devices_.end() || it->second->Family() != family) return nullptr;
        // The copied pointer keeps the device alive if Detach runs before Connect, which is called
        // without the backend's lock. An unplugged device yields null there.
        device = it->second;
    }
    return device->Connect(pipeCount);
}

}  // namespace usbsim
