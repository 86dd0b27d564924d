/*
 * Drives one USB CAN and LIN device, from opening it to downloading its firmware. A command goes
 * out as a header with an optional payload, and its answer comes back through a slot kept for its
 * code; a waiting thread that holds readLock_ reads the answer pipe and fills the slots of the
 * others too. Bus records take a separate path: senders write batches that the device
 * acknowledges, while a reader thread sorts incoming records into queues. Open must come first,
 * since it sets up the link and the firmware version that the command gates and paged transfers
 * check. Where locks nest, cmdLock_ is taken before logLock_, listLock_ and the slot locks.
 */
#include "usbvci/CanDevice.h"

#include "usbvci/DeviceCipher.h"

#include "foundation/Aes128.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using Clock = std::chrono::steady_clock;

// What differs between the device families is held as data: later code asks the profile for pipes,
// slots, gates and sizes, and passes the family itself only to the backend. The text is the stem
// of the lock name, so index 3 gives QVXTERVIX3 here and QVXTERVIXMINI3 below, and the two
// families do not block each other.
const VciProfile kLoggerProfile = {"QVXTERVIX", UsbFamily::Logger, 4, 35, true, true, 534, 790, 50000, 4, true};
const VciProfile kMiniProfile = {"QVXTERVIXMINI", UsbFamily::Mini, 2, 33, false, false, 256, 272, 30000, 6, false};

namespace {

// One counter per library for all its devices: every download takes the next number.
std::atomic<DWORD> g_transferSequence{0};

std::chrono::milliseconds Ms(DWORD ms) { return std::chrono::milliseconds(ms); }

// Size of a short first batch that leaves only full tens after it: 25 gives 24 % 10 + 1 = 5, then
// 10 and 10, while 20 gives 10. The count must not be 0, because the unsigned subtraction would
// wrap.
DWORD LowestBatch(DWORD count) { return ((count - 1) % 10) + 1; }

// How the calling thread's last call went, and with which device.
thread_local const CCanDevice* t_replyDevice = nullptr;
thread_local BYTE t_reply = VCI_REPLY_UNKNOWN;

}  // namespace

// Forgets the calling thread's earlier outcome, so that an operation that ends before it reaches
// the pipes leaves UNKNOWN instead of an old result.
void CCanDevice::BeginCall() {
    t_replyDevice = this;
    t_reply = VCI_REPLY_UNKNOWN;
}

// The outcome belongs to a thread and a device together: if the thread's latest call went to
// another device, this one reports UNKNOWN.
DWORD CCanDevice::LastReply() const { return t_replyDevice == this ? t_reply : DWORD{VCI_REPLY_UNKNOWN}; }

void CCanDevice::NoteReply(BYTE reply) const {
    t_replyDevice = this;
    t_reply = reply;
}

// Replaces the ANSWERED that WaitAnswer has noted when the exchange itself went well but the
// content is too short or contradicts itself. It returns FALSE so that callers can note and return
// in one statement.
BOOL CCanDevice::Unreadable() const {
    NoteReply(VCI_REPLY_UNREADABLE);
    return FALSE;
}

// The data-in pipe's reader: runs from open to close.
class CCanDevice::CRecvThread : public CSafeThread {
public:
    explicit CRecvThread(CCanDevice& device) : device_(device) {}
    // The stop has to happen in this destructor, because Run and SignalStop use members of this
    // class that are gone by the time the base destructor runs.
    ~CRecvThread() override { Stop(); }

protected:
    DWORD Run() override {
        device_.RecvLoop(stop_);
        return 0;
    }
    // The same event is handed to the pending pipe read, which has no timeout; setting it is what
    // ends a read on a silent bus. The reset lets the thread run again after a later Open.
    void SignalStop(BOOL stop) override {
        if (stop) stop_.Set();
        else stop_.Reset();
    }

private:
    CCanDevice& device_;
    plat::Event stop_{true, false};
};

// Runs one firmware download and ends by itself.
class CCanDevice::CFirmwareThread : public CSafeThread {
public:
    explicit CFirmwareThread(CCanDevice& device) : device_(device) {}
    ~CFirmwareThread() override { Stop(); }

protected:
    DWORD Run() override {
        device_.SendFirmware();
        return 0;
    }
    // Left empty on purpose of the contract above: SendFirmware checks no stop event, so a stop
    // request cannot cut a download short.
    void SignalStop(BOOL) override {}

private:
    CCanDevice& device_;
};

// Both threads are only created here and keep a reference to this object. The reader is started by
// Open, the download thread by StoreFirmware.
CCanDevice::CCanDevice(const VciProfile& profile, std::shared_ptr<IUsbBackend> backend)
    : profile_(profile),
      backend_(std::move(backend)),
      slots_(new AnswerSlot[profile.slotCount]),
      recvThread_(std::make_unique<CRecvThread>(*this)),
      fwThread_(std::make_unique<CFirmwareThread>(*this)) {}

CCanDevice::~CCanDevice() {
    // A download runs to its end; then nothing may use the pipes any more.
    fwThread_->Stop();
    recvThread_->Stop();
    CloseLink();
}

// ---------------------------------------------------------------------------
// Pipes

std::shared_ptr<IUsbLink> CCanDevice::Link() const {
    // Hands out a shared reference, so a transfer can run without linkLock_ while CloseLink takes
    // the member away.
    std::lock_guard lock(linkLock_);
    return link_;
}

bool CCanDevice::IsOpen() const { return Link() != nullptr; }

TransferResult CCanDevice::WritePipe(int pipe, const BYTE* data, std::size_t length, const plat::Event* stop,
                                     DWORD timeoutMs) {
    const auto link = Link();
    if (!link || pipe < 0 || pipe >= profile_.pipeCount) return TRANSFER_FAILED;
    return link->Write(pipe, data, length, stop, timeoutMs);
}

// The moved count is cleared before any check, so a caller reads 0 and not a leftover when the
// device is closed or the profile lacks the pipe.
TransferResult CCanDevice::ReadPipe(int pipe, BYTE* buffer, std::size_t size, std::size_t* moved,
                                    const plat::Event* stop, DWORD timeoutMs) {
    *moved = 0;
    const auto link = Link();
    if (!link || pipe < 0 || pipe >= profile_.pipeCount) return TRANSFER_FAILED;
    return link->Read(pipe, buffer, size, moved, stop, timeoutMs);
}

// Once the swap is done, Link returns null and new transfers fail at once. CancelAll runs outside
// linkLock_, so nobody has to wait for it to learn that the link is gone. A second call finds null
// and does nothing.
void CCanDevice::CloseLink() {
    std::shared_ptr<IUsbLink> link;
    {
        std::lock_guard lock(linkLock_);
        link.swap(link_);
    }
    // Transfers still in flight hold their own reference: the interface is
    // closed only after the last of them has come back.
    if (link) link->CancelAll();
}

// ---------------------------------------------------------------------------
// Command exchange

bool CCanDevice::GateAllows(BYTE code) const {
    // Codes without a gate pass even while the version is still 0. Open depends on this: it has to
    // ask for the device information before it knows any version.
    const WORD version = devInfo_.fwVersion;
    switch (code) {
    case usbwire::CMD_FILE_LIST:
    case usbwire::CMD_FILE_CHUNK:
        return version >= profile_.fileGate;
    case usbwire::CMD_LOG_PAGE:
        return version >= 535;
    case usbwire::CMD_CLOUD_SN:
    case usbwire::CMD_MOBILE:
        return version >= 768;
    case usbwire::CMD_PASSWORD_STATE:
    case usbwire::CMD_PASSWORD_ENABLE:
    case usbwire::CMD_PASSWORD_VERIFY:
    case usbwire::CMD_RESET_DATA:
    case usbwire::CMD_RESET_CODE:
    case usbwire::CMD_PASSWORD_CHANGE:
        // Strictly above, unlike the other gates: firmware whose version equals passwordAbove is
        // still refused.
        return version > profile_.passwordAbove;
    default:
        return true;
    }
}

// Codes count from 1, so code 1 uses slots_[0]. Code 0 and codes above slotCount give null. Arm,
// Disarm, WaitAnswer and CopySlot use the result unchecked and must therefore be given only codes
// that the profile has.
CCanDevice::AnswerSlot* CCanDevice::Slot(BYTE code) {
    if (code < 1 || code > profile_.slotCount) return nullptr;
    return &slots_[code - 1];
}

// Clears owed as well: an answer the previous link never delivered must not make the first answer
// of a new link be dropped. owedDiscards may keep its value, because WaitAnswer only compares it
// with its own earlier reading.
void CCanDevice::ResetSlots() {
    for (int i = 0; i < profile_.slotCount; ++i) {
        AnswerSlot& slot = slots_[i];
        std::lock_guard lock(slot.lock);
        slot.signal.Reset();
        slot.error = 0;
        slot.data.clear();
        slot.data.shrink_to_fit();
        slot.armed = false;
        slot.owed = false;
    }
}

// Marks the slot before the command goes out: only an answer that arrives while
// its exchange waits is taken in. The slot keeps the last answer of its code
// until a new one replaces it: the copy references take it from there (the
// configuration image, the GB/T 32960 document), also after a read that failed.
void CCanDevice::Arm(BYTE code) {
    AnswerSlot* slot = Slot(code);
    std::lock_guard lock(slot->lock);
    slot->signal.Reset();
    slot->error = 0;
    // owed stays as it is, since the late answer of an earlier exchange may still arrive before
    // the one now awaited and has to be dropped then.
    slot->armed = true;
}

// For a command that could not be written. No answer is expected, so owed is not set, unlike after
// a wait that ran out.
void CCanDevice::Disarm(BYTE code) {
    AnswerSlot* slot = Slot(code);
    std::lock_guard lock(slot->lock);
    slot->armed = false;
    slot->signal.Reset();
}

// The header is a transfer of its own and the payload follows in a second one. The status byte,
// which reports a refusal in an answer, can carry a small argument in a command.
bool CCanDevice::SendHeader(BYTE code, DWORD length, BYTE statusByte) {
    usbwire::UsbCmdHeader header;
    header.code = code;
    header.status = statusByte;
    header.length = length;
    const auto bytes = header.Encode();
    return WritePipe(usbwire::kPipeCmdOut, bytes.data(), bytes.size(), nullptr, timeouts_.write) == TRANSFER_DONE;
}

void CCanDevice::DispatchAnswer(const usbwire::UsbCmdHeader& header) {
    if (header.mark != usbwire::kStartMark) return;
    AnswerSlot* slot = Slot(header.code);
    if (!slot) return;  // not a code of this device: its payload, if any, is not read

    // The payload is read before anyone checks whether it is wanted. If it stayed in the pipe, the
    // next header read would get payload bytes instead of a header.
    std::vector<BYTE> payload;
    bool payloadRead = false;
    // With length 0 or a length above the limit nothing is read and payloadRead stays false, which
    // counts as an error further down unless the code is answered by status alone.
    if (header.length != 0 && header.length <= kMaxAnswerBytes) {
        payload.resize(header.length);
        std::size_t moved = 0;
        payloadRead = ReadPipe(usbwire::kPipeCmdIn, payload.data(), payload.size(), &moved, nullptr,
                               timeouts_.payload) == TRANSFER_DONE &&
                      moved == payload.size();
    }

    // Taken only after the read, which can block, so that other threads can reach the slot in the
    // meantime.
    std::lock_guard lock(slot->lock);
    if (slot->owed) {
        // The answer of an exchange that already gave up: it must not pass for
        // the answer of the next exchange of this code.
        slot->owed = false;
        ++slot->owedDiscards;
        return;
    }
    if (!slot->armed) return;
    // Only an answer that brought its data whole replaces the one kept: a
    // payload cut short must not pass for the device's image.
    if (payloadRead) slot->data = std::move(payload);
    // The status comes first. With status 0 a code answered by status alone succeeds without data;
    // other codes need their whole payload. For example, status 0 and length 12 with only 8 bytes
    // arrived gives error 1 and UNREADABLE, and the slot keeps its older data.
    if (header.status != 0) slot->error = 1;
    else if (usbwire::IsStatusOnlyAnswer(header.code)) slot->error = 0;
    else slot->error = payloadRead ? 0 : 1;
    slot->reply = header.status != 0 ? VCI_REPLY_REFUSED : slot->error ? VCI_REPLY_UNREADABLE : VCI_REPLY_ANSWERED;
    slot->signal.Set();
}

// Waits until the slot of this code is signalled. Whoever gets readLock_ reads one header and
// hands it to DispatchAnswer, whichever code it has; threads without the lock sleep on their own
// signal. So a command and a data batch can wait at the same time, and their answers may come in
// either order. The slot must have been armed before.
bool CCanDevice::WaitAnswer(BYTE code) {
    AnswerSlot* slot = Slot(code);
    unsigned discardsBefore;
    {
        std::lock_guard lock(slot->lock);
        // Shows later whether an overdue answer was dropped during this wait. If the count was 2
        // and is 3 at the end, the wait has met an answer, and a failure then leaves owed false,
        // so that the next answer is not thrown away too.
        discardsBefore = slot->owedDiscards;
    }
    const auto deadline = Clock::now() + Ms(timeouts_.header);
    bool got = false;
    bool otherReader = false;
    bool unreadable = false;
    while (!(got = slot->signal.IsSet())) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::unique_lock reader(readLock_, std::try_to_lock);
        if (!reader.owns_lock()) {
            // Another exchange reads the answer pipe and takes in every answer it meets.
            otherReader = true;
            // Short naps of at most 10 ms: when the other reader has its own answer and leaves,
            // this thread must notice and take over the pipe.
            slot->signal.Wait(std::min(remaining, Ms(10)));
            continue;
        }
        otherReader = false;
        // The other reader may have delivered this answer between the loop condition and the
        // locking. Reading now would wait for something that has already come.
        if (slot->signal.IsSet()) continue;
        BYTE bytes[usbwire::UsbCmdHeader::kSize];
        std::size_t moved = 0;
        // The cast drops fractions, so 0.4 ms left becomes 0; the read is then given 1 ms.
        const DWORD wait = static_cast<DWORD>(std::max<long long>(1, remaining.count()));
        // A failed or timed-out read ends the wait at once. otherReader is false here, so the
        // extra wait below is skipped as well.
        if (ReadPipe(usbwire::kPipeCmdIn, bytes, sizeof(bytes), &moved, nullptr, wait) != TRANSFER_DONE) break;
        const usbwire::UsbCmdHeader header = usbwire::UsbCmdHeader::Decode(bytes);
        if (moved == sizeof(bytes) && header.mark == usbwire::kStartMark && Slot(header.code)) DispatchAnswer(header);
        else unreadable = true;  // ignored; it may have been this exchange's answer
    }
    // Time ran out while another thread was reading, and it may be in the middle of this very
    // answer's payload. It gets a little longer to finish.
    if (!got && otherReader) got = slot->signal.Wait(Ms(timeouts_.slot));

    std::lock_guard lock(slot->lock);
    slot->armed = false;
    slot->signal.Reset();
    if (!got) {
        // The answer may still come; it is dropped then. Not when this wait has
        // already met an answer it could not use: that may have been its own.
        slot->owed = slot->owedDiscards == discardsBefore && !unreadable;
        NoteReply(unreadable ? VCI_REPLY_UNREADABLE : VCI_REPLY_NONE);
        return false;
    }
    NoteReply(slot->reply);
    return slot->error == 0;
}

// Runs one command from gate to answer. A closed gate, an unknown code or a closed device returns
// false without noting a reply, so LastReply then shows what was there before. Data batches do not
// take cmdLock_ and may run alongside.
bool CCanDevice::Exchange(BYTE code, const BYTE* payload, std::size_t length, std::vector<BYTE>* answer,
                          BYTE headerStatus) {
    if (!GateAllows(code) || !Slot(code)) return false;
    // Held until the answer is copied, so that no later command of the same code can replace it
    // first. The paged transfers and the firmware download already hold this lock when they call
    // here, so it has to be one that a thread can take repeatedly.
    std::lock_guard cmd(cmdLock_);
    if (!IsOpen()) return false;
    Arm(code);
    // A device that takes no command gives no answer either.
    if (!SendHeader(code, static_cast<DWORD>(length), headerStatus)) {
        Disarm(code);
        NoteReply(VCI_REPLY_NONE);
        return false;
    }
    if (length != 0) {
        // Whole configuration images and GB/T 32960 documents go out in a single write, which is
        // given a longer timeout than ordinary payloads.
        const DWORD timeout = (code == usbwire::CMD_WRITE_CONFIG || code == usbwire::CMD_WRITE_GBT32960)
                                  ? timeouts_.longWrite
                                  : timeouts_.write;
        if (WritePipe(usbwire::kPipeCmdOut, payload, length, nullptr, timeout) != TRANSFER_DONE) {
            Disarm(code);
            NoteReply(VCI_REPLY_NONE);
            return false;
        }
    }
    if (!WaitAnswer(code)) return false;
    if (answer) {
        AnswerSlot* slot = Slot(code);
        std::lock_guard lock(slot->lock);
        *answer = slot->data;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Open, close, board information

bool CCanDevice::QueryDevInfo(usbwire::UsbDevInfo* info) {
    std::vector<BYTE> answer;
    if (!Exchange(usbwire::CMD_DEVICE_INFO, nullptr, 0, &answer)) return false;
    // Decode gets only a pointer and cannot check the length itself. A longer answer is accepted
    // and its extra bytes are ignored.
    if (answer.size() < usbwire::UsbDevInfo::kSize) return Unreadable();
    *info = usbwire::UsbDevInfo::Decode(answer.data());
    return true;
}

usbwire::UsbDevInfo CCanDevice::DevInfo() const { return devInfo_; }

// Challenge and response: a fresh challenge goes out encrypted, and the device's answer, once
// decrypted, must equal the value HandshakeExpected derives from that challenge. It uses the
// normal command exchange, so the link must already be in place.
bool CCanDevice::Authenticate() {
    BYTE key[16];
    if (!GetDeviceCipherKey(key)) return false;
    CipherBlock challenge{};
    bool ok = MakeChallenge(&challenge);
    if (ok) {
        const CipherBlock sent = TripleEncrypt(key, challenge);
        std::vector<BYTE> answer;
        // The size has to be exactly 16, because the copy below writes the whole answer into one
        // cipher block.
        ok = Exchange(usbwire::CMD_AUTH, sent.data(), sent.size(), &answer) && (answer.size() == 16 || Unreadable());
        if (ok) {
            CipherBlock a;
            std::copy(answer.begin(), answer.end(), a.begin());
            ok = TripleDecrypt(key, a) == HandshakeExpected(challenge);
        }
    }
    std::memset(key, 0, sizeof(key));
    return ok;
}

// Takes the device lock, then the link, then starts the reader, and only then talks to the device.
// Indexes 0 to 7 are accepted. A failure after the lock was taken has to give it back, or the
// index would stay blocked.
BOOL CCanDevice::Open(DWORD index) {
    if (index > 7) return FALSE;
    // Opening an index that is open here fails like a second opener elsewhere.
    if (IsOpen() || lock_.IsHeld()) return FALSE;
    const auto lockResult = lock_.Acquire(plat::Format("%s%u", profile_.lockPrefix, index));
    // Only BUSY means that someone else has the device; with any other result of Acquire the
    // opening goes on.
    if (lockResult == CDeviceLock::BUSY) return FALSE;
    index_ = index;
    ResetSlots();

    auto link = backend_->Open(profile_.family, static_cast<int>(index), profile_.pipeCount);
    if (!link) {
        lock_.Release();
        return FALSE;
    }
    {
        std::lock_guard lock(linkLock_);
        link_ = std::move(link);
    }
    // Profiles without a data path have no reader thread running, so their queues stay empty.
    if (profile_.dataPath && recvThread_->GetState() == CSafeThread::STATE_IDLE) recvThread_->Start();
    ClearQueues();

    // Forgets the version of the device opened before, which would otherwise open gates for this
    // one if the query below fails.
    devInfo_ = {};
    usbwire::UsbDevInfo info;
    if (!QueryDevInfo(&info)) return TRUE;  // opens; every version gate then fails
    devInfo_ = info;
    // Version 518 opens without the handshake, version 519 must pass it if the profile asks for
    // one.
    if (!profile_.handshake || devInfo_.fwVersion < 519) return TRUE;
    if (Authenticate()) return TRUE;

    // Undoes the steps above. The reader goes first, as it would otherwise keep retrying on a link
    // that is gone.
    recvThread_->Stop();
    CloseLink();
    ResetSlots();
    lock_.Release();
    return FALSE;
}

// Tells the device to end its transfers, then takes everything down. The results of these commands
// are ignored so that an unplugged device can be closed as well. As they go through Exchange, they
// wait for a running firmware download or paged transfer to let go of cmdLock_.
BOOL CCanDevice::Close() {
    if (profile_.dataPath) {
        for (DWORD ch = 0; ch < 2; ++ch) {
            const BYTE payload[2] = {static_cast<BYTE>(ch), 0};
            Exchange(usbwire::CMD_CAN_TRANSFER, payload, sizeof(payload), nullptr);
        }
        for (int i = 0; i < 2; ++i) ControlLIN(0xAA);
    } else {
        // The mini devices take the loop index in the header's third byte.
        for (BYTE i = 0; i < 2; ++i) {
            const BYTE reset = 0xAA;
            Exchange(usbwire::CMD_LIN_CONTROL, &reset, 1, nullptr, i);
        }
    }
    recvThread_->Stop();
    {
        // Waits for an exchange in progress, whose slot must not be cleared while it is still
        // using it.
        std::lock_guard cmd(cmdLock_);
        CloseLink();
        ResetSlots();
    }
    {
        std::lock_guard lock(logLock_);
        log_.clear();
        logReceived_ = 0;
        // Without this, a log request after the next Open could find the event still set from the
        // old session.
        logComplete_.Reset();
    }
    ClearQueues();
    // Comes last, so that the next opener gets the index only after the link has been given up.
    lock_.Release();
    return TRUE;
}

// The record is zeroed even if the query fails, so the caller sees no old values. The driver
// version and the channel count are fixed here and do not come from the device.
BOOL CCanDevice::ReadBoardInfo(BoardInfoRecord* info) {
    if (!info) return FALSE;
    usbwire::UsbDevInfo dev;
    const bool ok = QueryDevInfo(&dev);
    std::memset(info, 0, sizeof(*info));
    if (!ok) return FALSE;
    info->hw_Version = dev.hwVersion;
    info->fw_Version = dev.fwVersion;
    info->dr_Version = 0x0100;
    info->can_Num = 2;
    // Padded with spaces, not zeros: 0x1A2B3C becomes two spaces and 1A2B3C. At most one byte less
    // than the field is copied, so the zero from the memset ends the text.
    const std::string serial = plat::Format("%8X", static_cast<unsigned>(dev.serial));
    std::memcpy(info->str_Serial_Num, serial.data(), std::min(serial.size(), sizeof(info->str_Serial_Num) - 1));
    return TRUE;
}

// Takes one entry from the channel's queue per call. When the queue is empty only ErrCode is set
// to 0 and the other fields keep what the caller had in them. Channel -1 touches no queue and
// returns an empty record.
BOOL CCanDevice::ReadErrInfo(int channel, VCI_ErrInfo* err) {
    if (!err) return FALSE;
    if (channel == -1) {
        std::memset(err, 0, sizeof(*err));
        return TRUE;
    }
    if (channel != 0 && channel != 1) return FALSE;
    VCI_ErrInfo item;
    if (errQueue_[channel].Pop(&item)) *err = item;
    else err->ErrCode = 0;
    return TRUE;
}

void CCanDevice::ClearQueues() {
    for (int ch = 0; ch < 2; ++ch) {
        canQueue_[ch].Clear();
        errQueue_[ch].Clear();
    }
    linQueue_.Clear();
}

// ---------------------------------------------------------------------------
// Reference codes

BOOL CCanDevice::AcceptedFlagCommand(BYTE code, const void* data, std::size_t length) {
    // A flag of 0 from the device returns FALSE just like a failed exchange, but LastReply still
    // says ANSWERED, which tells the two apart. The caller's buffer must hold the full length, as
    // it is not checked here.
    std::vector<BYTE> answer;
    if (!Exchange(code, static_cast<const BYTE*>(data), length, &answer)) return FALSE;
    if (answer.empty()) return Unreadable();
    return answer[0] != 0;
}

// A shorter answer leaves the rest of the field untouched, and one that is too long clears it,
// both with TRUE. With a field of 4 bytes, an answer of 3 fills three of them, while an answer of
// 5 leaves four zeros.
BOOL CCanDevice::CopyShortField(BYTE code, void* field, std::size_t fieldSize) {
    std::vector<BYTE> answer;
    if (!Exchange(code, nullptr, 0, &answer)) return FALSE;
    if (answer.size() <= fieldSize) std::memcpy(field, answer.data(), answer.size());
    else std::memset(field, 0, fieldSize);
    return TRUE;
}

// Sends nothing and copies what the last exchange of this code left in the slot. The block must
// have exactly that size, so the caller first asks for the size, which also fetches the data. If
// an answer of another size arrives in between, the copy is refused.
BOOL CCanDevice::CopySlot(BYTE code, VCI_Block* block) {
    AnswerSlot* slot = Slot(code);
    std::lock_guard lock(slot->lock);
    if (!block->Bytes || block->Length != slot->data.size() || slot->data.empty()) return FALSE;
    std::memcpy(block->Bytes, slot->data.data(), slot->data.size());
    // What is copied is the device's last answer of that code.
    NoteReply(VCI_REPLY_ANSWERED);
    return TRUE;
}

BOOL CCanDevice::SetReference(DWORD channel, DWORD code, void* data) {
    // Two views of the same pointer; the reference code decides which one is valid. Null is
    // checked case by case because some codes take no data.
    auto* value = static_cast<DWORD*>(data);
    auto* block = static_cast<VCI_Block*>(data);
    switch (code) {
    case VCI_SETREF_TIME: {
        if (!data) return FALSE;
        const auto* st = static_cast<const SYSTEMTIME*>(data);
        BYTE payload[12];
        const WORD fields[6] = {st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond};
        // Six little-endian words, so the year 2024 (0x07E8) goes out as E8 07. The weekday and
        // the milliseconds of SYSTEMTIME are not sent.
        for (int i = 0; i < 6; ++i) usbwire::PutLe16(payload + 2 * i, fields[i]);
        return Exchange(usbwire::CMD_SET_CLOCK, payload, sizeof(payload), nullptr);
    }
    case VCI_SETREF_CAN_TRANSFER: {
        if (!data) return FALSE;
        // Only the low bytes travel: a value of 256 would reach the device as 0.
        const BYTE payload[2] = {static_cast<BYTE>(channel), static_cast<BYTE>(*value)};
        return Exchange(usbwire::CMD_CAN_TRANSFER, payload, sizeof(payload), nullptr);
    }
    case VCI_SETREF_CONFIG:
    case VCI_SETREF_GBT32960: {
        if (!data || (code == VCI_SETREF_GBT32960 && !profile_.loggerReferences)) return FALSE;
        // A null pointer is accepted only together with length 0, where the range copied below is
        // empty.
        if (!block->Bytes && block->Length != 0) return FALSE;
        const auto* bytes = static_cast<const BYTE*>(block->Bytes);
        const std::vector<BYTE> copy(bytes, bytes + block->Length);
        return Exchange(code == VCI_SETREF_CONFIG ? usbwire::CMD_WRITE_CONFIG : usbwire::CMD_WRITE_GBT32960, copy);
    }
    case VCI_SETREF_RECORD:
    case VCI_SETREF_MASS_STORAGE: {
        if (!data) return FALSE;
        const BYTE payload = static_cast<BYTE>(*value);
        return Exchange(code == VCI_SETREF_RECORD ? usbwire::CMD_RECORD : usbwire::CMD_MASS_STORAGE, &payload, 1,
                        nullptr);
    }
    case VCI_SETREF_CLEAR_STORAGE:
        return Exchange(usbwire::CMD_CLEAR_STORAGE, nullptr, 0, nullptr);
    case VCI_SETREF_COMMAND13:
        return Exchange(usbwire::CMD_COMMAND13, nullptr, 0, nullptr);
    case VCI_SETREF_CLEAR_LOG:
        return Exchange(usbwire::CMD_CLEAR_LOG, nullptr, 0, nullptr);
    // Returns as soon as the download thread has started. The outcome has to be followed through
    // VCI_GETREF_FW_PROGRESS.
    case VCI_SETREF_FIRMWARE:
        if (!data || (!block->Bytes && block->Length != 0)) return FALSE;
        return StoreFirmware(static_cast<const BYTE*>(block->Bytes), block->Length);
    case VCI_SETREF_RESET_CODE:
        // The buffer must hold 129 bytes, the same size that VCI_GETREF_RESET_DATA hands out.
        return data && AcceptedFlagCommand(usbwire::CMD_RESET_CODE, data, 129);
    // The code is passed on unchanged, so the two names of each of these operations must have the
    // same value.
    case VCI_SETREF_AUTH:
    case VCI_SETREF_PASSWORD_STATE:
    case VCI_SETREF_PASSWORD_ENABLE:
    case VCI_SETREF_PASSWORD_VERIFY:
    case VCI_SETREF_PASSWORD_CHANGE:
    case VCI_SETREF_EXCHANGE256:
        // The same operation under both calls.
        return GetReference(channel, code, data);
    default:
        return FALSE;
    }
}

// The pointer comes without a size for most codes, so the caller must know what each needs: 32
// bytes for VCI_GETREF_AUTH, 129 for VCI_GETREF_RESET_DATA, 512 for VCI_GETREF_EXCHANGE256. Codes
// that use a block carry their length with them.
BOOL CCanDevice::GetReference(DWORD channel, DWORD code, void* data) {
    if (!data) return FALSE;
    auto* value = static_cast<DWORD*>(data);
    auto* block = static_cast<VCI_Block*>(data);
    auto* bytes = static_cast<BYTE*>(data);
    std::vector<BYTE> answer;
    switch (code) {
    case VCI_GETREF_TIME: {
        if (!Exchange(usbwire::CMD_GET_CLOCK, nullptr, 0, &answer)) return FALSE;
        // Six words of two bytes each. The weekday and the milliseconds keep the values the caller
        // had there.
        if (answer.size() < 12) return Unreadable();
        auto* st = static_cast<SYSTEMTIME*>(data);
        st->wYear = usbwire::GetLe16(&answer[0]);
        st->wMonth = usbwire::GetLe16(&answer[2]);
        st->wDay = usbwire::GetLe16(&answer[4]);
        st->wHour = usbwire::GetLe16(&answer[6]);
        st->wMinute = usbwire::GetLe16(&answer[8]);
        st->wSecond = usbwire::GetLe16(&answer[10]);
        return TRUE;
    }
    case VCI_GETREF_CONFIG:
        // Hands over the image that VCI_GETREF_CONFIG_SIZE has read; that call must come first.
        return CopySlot(usbwire::CMD_READ_CONFIG, block);
    case VCI_GETREF_CONFIG_SIZE:
        if (!Exchange(usbwire::CMD_READ_CONFIG, nullptr, 0, &answer)) return FALSE;
        *value = static_cast<DWORD>(answer.size());
        return TRUE;
    case VCI_GETREF_STATUS:
        if (!Exchange(usbwire::CMD_STATUS, nullptr, 0, &answer)) return FALSE;
        if (answer.size() < profile_.statusBytes) return Unreadable();
        std::memcpy(data, answer.data(), profile_.statusBytes);
        return TRUE;
    // Accepted without asking the device; the caller's data stays as it was.
    case 6:
    case 7:
        return TRUE;
    case VCI_GETREF_FW_STATE:
        if (!Exchange(usbwire::CMD_FIRMWARE_STATE, nullptr, 0, &answer)) return FALSE;
        if (answer.empty()) return Unreadable();
        *value = answer[0];
        return TRUE;
    case VCI_GETREF_FW_PROGRESS:
        return GetFirmwareProgress(value);
    case VCI_GETREF_COMMAND14:
        if (!Exchange(usbwire::CMD_COMMAND14, nullptr, 0, &answer)) return FALSE;
        if (answer.size() < 4) return Unreadable();
        *value = usbwire::GetLe32(answer.data());
        return TRUE;
    case VCI_GETREF_AUTH:
        // The first 16 bytes are sent and the answer is placed in the 16 bytes behind them.
        if (!Exchange(usbwire::CMD_AUTH, bytes, 16, &answer)) return FALSE;
        if (answer.size() != 16) return Unreadable();
        std::memcpy(bytes + 16, answer.data(), 16);
        return TRUE;
    case VCI_GETREF_CLOUD_SN:
        return profile_.loggerReferences && CopyShortField(usbwire::CMD_CLOUD_SN, data, 33);
    case VCI_GETREF_MOBILE:
        return profile_.loggerReferences && CopyShortField(usbwire::CMD_MOBILE, data, 4);
    case VCI_GETREF_LOG_SIZE:
        // ReadLog does the whole transfer within this call and sets the event before it returns
        // TRUE. The log then stays in log_ for VCI_GETREF_LOG.
        if (!profile_.loggerReferences || !ReadLog() || !logComplete_.Wait(Ms(timeouts_.logWait))) return FALSE;
        {
            std::lock_guard lock(logLock_);
            *value = static_cast<DWORD>(log_.size());
        }
        return TRUE;
    case VCI_GETREF_LOG: {
        // If a new read is under way on another thread, this waits for it to finish, since ReadLog
        // resets the event before it touches the log.
        if (!logComplete_.Wait(Ms(timeouts_.logWait))) return FALSE;
        std::lock_guard lock(logLock_);
        if (!block->Bytes || block->Length != log_.size()) return FALSE;
        std::memcpy(block->Bytes, log_.data(), log_.size());
        NoteReply(VCI_REPLY_ANSWERED);  // the log the device sent last
        return TRUE;
    }
    case VCI_GETREF_FILE_COUNT: {
        if (!ReadFileList()) return FALSE;
        std::lock_guard list(listLock_);
        *value = fileTotal_;
        return TRUE;
    }
    // Needs an earlier VCI_GETREF_FILE_COUNT, which fetches the list; nothing is sent here. The
    // block needs the file count times DevFileRecord::kSize bytes, and whatever lies beyond the
    // list is left alone.
    case VCI_GETREF_FILE_LIST: {
        if (!block->Bytes) return FALSE;
        std::lock_guard list(listLock_);
        if (block->Length < fileList_.size()) {
            // Part of a list is no list: the caller learns that its block is short.
            std::memset(block->Bytes, 0, block->Length);
            return FALSE;
        }
        std::memcpy(block->Bytes, fileList_.data(), fileList_.size());
        NoteReply(VCI_REPLY_ANSWERED);  // the list the device sent last
        return TRUE;
    }
    // The block serves both ways: it brings the record of the wanted file and receives the
    // content. It must hold a whole record even when the file is smaller. The record is decoded
    // into a local copy before its bytes are overwritten.
    case VCI_GETREF_FILE_READ: {
        if (!block->Bytes || block->Length < usbwire::DevFileRecord::kSize) return FALSE;
        const usbwire::DevFileRecord file = usbwire::DevFileRecord::Decode(static_cast<const BYTE*>(block->Bytes));
        return ReadFile(file, static_cast<BYTE*>(block->Bytes), block->Length);
    }
    case VCI_GETREF_PASSWORD_STATE:
        if (!Exchange(usbwire::CMD_PASSWORD_STATE, nullptr, 0, &answer)) return FALSE;
        if (answer.size() < 4) return Unreadable();
        *value = usbwire::GetLe32(answer.data());
        return TRUE;
    case VCI_GETREF_PASSWORD_ENABLE:
        return AcceptedFlagCommand(usbwire::CMD_PASSWORD_ENABLE, data, 34);
    case VCI_GETREF_PASSWORD_VERIFY:
        return AcceptedFlagCommand(usbwire::CMD_PASSWORD_VERIFY, data, 34);
    case VCI_GETREF_RESET_DATA:
        if (!Exchange(usbwire::CMD_RESET_DATA, nullptr, 0, &answer)) return FALSE;
        if (answer.size() < 129) return Unreadable();
        std::memcpy(data, answer.data(), 129);
        return TRUE;
    case VCI_GETREF_PASSWORD_CHANGE:
        return AcceptedFlagCommand(usbwire::CMD_PASSWORD_CHANGE, data, 68);
    case VCI_GETREF_EXCHANGE256:
        // Bytes 0 to 255 are the request and bytes 256 to 511 take the answer. A shorter answer
        // leaves the rest of the second half unchanged.
        if (!Exchange(usbwire::CMD_EXCHANGE256, bytes, 256, &answer)) return FALSE;
        std::memcpy(bytes + 256, answer.data(), std::min<std::size_t>(answer.size(), 256));
        return TRUE;
    case VCI_GETREF_GBT32960:
        if (!profile_.loggerReferences) return FALSE;
        // Meant to be called twice: first without a buffer to fetch the document and learn its
        // length, then with a buffer of exactly that length.
        if (block->Bytes) return CopySlot(usbwire::CMD_READ_GBT32960, block);
        if (!Exchange(usbwire::CMD_READ_GBT32960, nullptr, 0, &answer)) return FALSE;
        block->Length = static_cast<DWORD>(answer.size());
        return TRUE;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// CAN and LIN data path

DWORD CCanDevice::GetReceiveNum(DWORD channel) const {
    return channel < 2 ? static_cast<DWORD>(canQueue_[channel].Count()) : 0;
}

BOOL CCanDevice::ClearBuffer(DWORD channel) {
    if (channel >= 2) return FALSE;
    canQueue_[channel].Clear();
    return TRUE;
}

// Writes the records in batches of at most 10, each acknowledged by the device
// (code 10: channel, records accepted). Returns the records of the batches that
// were acknowledged in full.
DWORD CCanDevice::SendDataBatches(const std::vector<usbwire::UsbWireFrame>& records, DWORD channel, bool firstShort) {
    const DWORD count = static_cast<DWORD>(records.size());
    DWORD sent = 0;
    // The CAN path puts the odd batch first, the LIN path last: 25 records go as 5, 10, 10 or as
    // 10, 10, 5. If the third batch fails, the result is 15 or 20.
    DWORD batch = firstShort ? LowestBatch(count) : std::min<DWORD>(10, count);
    while (sent < count) {
        batch = std::min(batch, count - sent);
        std::vector<BYTE> bytes(batch * usbwire::UsbWireFrame::kSize);
        for (DWORD i = 0; i < batch; ++i) records[sent + i].EncodeTo(&bytes[i * usbwire::UsbWireFrame::kSize]);
        // Held for one batch and its acknowledgement, because there is just one slot for
        // acknowledgements. It is released between batches, so batches of two senders may
        // alternate.
        std::lock_guard out(dataOutLock_);
        if (!IsOpen()) break;
        Arm(usbwire::CMD_DATA_ACK);
        if (WritePipe(usbwire::kPipeDataOut, bytes.data(), bytes.size(), nullptr, timeouts_.dataWrite) !=
            TRANSFER_DONE) {
            Disarm(usbwire::CMD_DATA_ACK);
            break;
        }
        if (!WaitAnswer(usbwire::CMD_DATA_ACK)) break;
        std::vector<BYTE> ack;
        {
            AnswerSlot* slot = Slot(usbwire::CMD_DATA_ACK);
            std::lock_guard lock(slot->lock);
            ack = slot->data;
        }
        if (ack.size() < 2) break;
        if (ack[0] == channel && ack[1] != batch) break;
        sent += batch;
        batch = 10;
    }
    return sent;
}

// Returns how many frames were acknowledged, which may be fewer than count; 0 also stands for
// unusable arguments or a profile without a data path.
DWORD CCanDevice::Transmit(DWORD channel, const VCI_CanFrame* frames, DWORD count) {
    if (!profile_.dataPath || channel >= 2 || count == 0 || !frames) return 0;
    std::vector<usbwire::UsbWireFrame> records(count);
    for (DWORD i = 0; i < count; ++i) {
        const VCI_CanFrame& f = frames[i];
        usbwire::UsbWireFrame& r = records[i];
        r.timeStamp = f.TimeStamp;
        // The ID is not masked, and the top three bits of this word tell the kind of record. The
        // caller's ID must therefore stay within 29 bits.
        r.idWord = f.ID;
        r.flags = static_cast<WORD>((f.SendType & 0x0F) | ((f.RemoteFlag & 1) ? usbwire::kWireFlagRemote : 0) |
                                    ((f.ExternFlag & 1) ? usbwire::kWireFlagExtended : 0));
        r.channel = static_cast<BYTE>(channel);
        r.dataLen = f.DataLen;
        // Copies all eight data bytes whatever DataLen says; the length travels separately.
        std::memcpy(r.data.data(), f.Data, 8);
    }
    return SendDataBatches(records, channel, true);
}

// waitMs applies only to the first frame. After that the call takes what is already queued, up to
// maxCount, and returns without waiting for more.
DWORD CCanDevice::Receive(DWORD channel, VCI_CanFrame* frames, DWORD maxCount, DWORD waitMs) {
    if (!profile_.dataPath || channel >= 2 || !frames) return 0;
    RxQueue<VCI_CanFrame>& queue = canQueue_[channel];
    if (!queue.WaitNotEmpty(waitMs)) return 0;
    DWORD n = 0;
    while (n < maxCount && queue.Pop(&frames[n])) ++n;
    return n;
}

// Builds the record for both LIN uses, sending and slave messages. The kind bits are joined to the
// ID here and mark the record as LIN.
static usbwire::UsbWireFrame LinWireRecord(const VCI_LinFrame& f) {
    usbwire::UsbWireFrame r;
    r.timeStamp = f.TimeStamp;
    r.idWord = usbwire::kWireKindLin | f.ID;
    r.flags = f.Flags;
    r.channel = 0;
    r.dataLen = f.DataLen;
    std::memcpy(r.data.data(), f.Data, 8);
    return r;
}

DWORD CCanDevice::TransmitLIN(DWORD linIndex, const VCI_LinFrame* frames, DWORD count) {
    if (!profile_.dataPath || linIndex != 0 || count == 0 || !frames) return 0;
    std::vector<usbwire::UsbWireFrame> records;
    records.reserve(count);
    for (DWORD i = 0; i < count; ++i) records.push_back(LinWireRecord(frames[i]));
    return SendDataBatches(records, 0, false);
}

DWORD CCanDevice::ReceiveLIN(DWORD linIndex, VCI_LinFrame* frames, DWORD maxCount, DWORD waitMs) {
    if (linIndex != 0 || !frames) return 0;
    if (!linQueue_.WaitNotEmpty(waitMs)) return 0;
    DWORD n = 0;
    while (n < maxCount && linQueue_.Pop(&frames[n])) ++n;
    return n;
}

DWORD CCanDevice::GetLINReceiveNum(DWORD linIndex) const {
    return linIndex == 0 ? static_cast<DWORD>(linQueue_.Count()) : 0;
}

BOOL CCanDevice::InitLIN(DWORD linIndex, const VCI_LinInit* init) {
    if (linIndex != 0 || !init) return FALSE;
    // Only the low two bits of Mode are sent, so 5 goes out as 1.
    BYTE payload[4] = {init->Setting, static_cast<BYTE>(init->Mode & 0x03), 0, 0};
    usbwire::PutLe16(payload + 2, init->Value);
    return Exchange(usbwire::CMD_LIN_SETUP, payload, sizeof(payload), nullptr);
}

BOOL CCanDevice::ControlLIN(BYTE value) { return Exchange(usbwire::CMD_LIN_CONTROL, &value, 1, nullptr); }

// Sends the records as one command payload over the command pipe, not as data batches. Beyond 63
// the rest is left out without an error: of 70 frames the first 63 are sent.
BOOL CCanDevice::SetLINSlaveMsg(DWORD linIndex, const VCI_LinFrame* frames, DWORD count) {
    if (linIndex != 0 || count == 0 || !frames) return FALSE;
    const DWORD n = std::min<DWORD>(count, 63);
    std::vector<BYTE> payload(n * usbwire::UsbWireFrame::kSize);
    for (DWORD i = 0; i < n; ++i) LinWireRecord(frames[i]).EncodeTo(&payload[i * usbwire::UsbWireFrame::kSize]);
    return Exchange(usbwire::CMD_LIN_SLAVE, payload);
}

BOOL CCanDevice::ClearLINSlaveMsg(DWORD linIndex, const BYTE* ids, DWORD count) {
    if (linIndex != 0 || count == 0 || !ids) return FALSE;
    return Exchange(usbwire::CMD_LIN_SLAVE_CLEAR, ids, std::min<DWORD>(count, 63), nullptr);
}

// Translates an error record into the caller's form. The first byte chooses the group, and within
// 0xE1 the second byte is compared as a whole value, so a combination such as 0x03 matches
// nothing. Records that match nothing keep ErrCode 0, the same value that ReadErrInfo gives for an
// empty queue.
VCI_ErrInfo CCanDevice::ConvertErrorRecord(const usbwire::UsbWireFrame& r) {
    VCI_ErrInfo e{};
    if (r.dataLen == 0) return e;
    BYTE detail = 0;
    switch (r.data[0]) {
    case 0xE1:
        switch (r.data[1]) {
        case 0x01: e.ErrCode = 4; break;
        // The channel is placed in the low bits: channel 1 gives 0xC0 | 1 = 0xC1.
        case 0x02: e.ErrCode = 4; detail = static_cast<BYTE>(0xC0 | (r.channel & 0x1F)); break;
        case 0x04: e.ErrCode = 4; detail = 0xC8; break;
        case 0x08: e.ErrCode = 4; detail = 0x40; break;
        case 0x10: e.ErrCode = 4; detail = 0x80; break;
        case 0x20: e.ErrCode = 4; detail = 0xDC; break;
        case 0x40:
        case 0x80: e.ErrCode = 1; break;
        default: break;
        }
        break;
    case 0xE2: e.ErrCode = 2; break;
    case 0xE3: e.ErrCode = 4; detail = 0xD6; break;
    case 0xE4: e.ErrCode = 0x20; break;
    case 0xE5: e.ErrCode = 4; detail = 0xDC; break;
    default: break;
    }
    e.Detail[0] = detail;
    // Only records of exactly five bytes bring the two extra detail values; for others they stay
    // 0.
    if (r.dataLen == 5) {
        e.Detail[1] = r.data[3];
        e.Detail[2] = r.data[4];
    }
    return e;
}

void CCanDevice::ConvertWireRecords(const BYTE* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const usbwire::UsbWireFrame r = usbwire::UsbWireFrame::Decode(records + i * usbwire::UsbWireFrame::kSize);
        // Must come before the queues are indexed, as there are just two per kind.
        if (r.channel >= 2) continue;
        // The top three bits tell the kind: 0 is CAN and 2 is LIN. An idWord of 0x40000012 gives
        // kind 2 and LIN ID 0x12. Other kinds are dropped.
        const DWORD kind = r.idWord >> 29;
        if (kind == 0) {
            // Error records share kind 0 with CAN frames and have to be taken out here, or they
            // would appear as received frames.
            if (r.flags & usbwire::kWireFlagError) {
                errQueue_[r.channel].Push(ConvertErrorRecord(r));
                continue;
            }
            VCI_CanFrame f{};
            const bool extended = (r.flags & usbwire::kWireFlagExtended) != 0;
            // Keeps 29 bits for an extended ID and 11 for a standard one: 0x18FF50E5 stays whole
            // when extended and becomes 0x0E5 when standard.
            f.ID = r.idWord & (extended ? 0x1FFFFFFFu : 0x7FFu);
            f.TimeStamp = r.timeStamp;
            f.TimeFlag = 1;
            f.SendType = 255;
            f.RemoteFlag = (r.flags & usbwire::kWireFlagRemote) ? 1 : 0;
            f.ExternFlag = extended ? 1 : 0;
            f.DataLen = r.dataLen;
            std::memcpy(f.Data, r.data.data(), 8);
            canQueue_[r.channel].Push(f);
        } else if (kind == 2 && r.channel == 0) {
            VCI_LinFrame f{};
            f.ID = static_cast<BYTE>(r.idWord & 0xFF);
            f.DataLen = r.dataLen;
            f.Flags = r.flags;
            f.TimeStamp = r.timeStamp;
            std::memcpy(f.Data, r.data.data(), 8);
            linQueue_.Push(f);
        }
    }
}

// Body of the reader thread. It also survives a missing link: ReadPipe then fails at once, and the
// pause at the end keeps the loop from spinning until the link returns or a stop comes.
void CCanDevice::RecvLoop(plat::Event& stop) {
    BYTE buffer[64 * usbwire::UsbWireFrame::kSize];
    while (!stop.IsSet()) {
        std::size_t moved = 0;
        const TransferResult r = ReadPipe(usbwire::kPipeDataIn, buffer, sizeof(buffer), &moved, &stop, kNoTimeout);
        if (r == TRANSFER_STOPPED) break;
        if (r == TRANSFER_DONE) {
            // Whole records only: the division drops an incomplete one at the end of a transfer.
            ConvertWireRecords(buffer, moved / usbwire::UsbWireFrame::kSize);
            continue;
        }
        // Unplugged or closed: try again a little later, at once on a stop.
        stop.Wait(Ms(timeouts_.recvRetry));
    }
}

// ---------------------------------------------------------------------------
// Paged transfers

BOOL CCanDevice::ReadLog() {
    // Fetches the log page by page into log_. Pages are requested by number, but each answer names
    // the total size, its offset and its length. With a total of 2500 and pages of 1000, the
    // offsets are 0, 1000 and 2000, and the read ends when 2000 + 500 reaches the total.
    if (devInfo_.fwVersion < 535) return FALSE;
    {
        std::lock_guard lock(logLock_);
        // Reset before the first page, so that nobody copies a half-filled log. If the read fails
        // the event stays reset, and VCI_GETREF_LOG fails after its wait.
        logComplete_.Reset();
        logReceived_ = 0;
    }
    std::lock_guard cmd(cmdLock_);
    DWORD total0 = 0;
    for (DWORD page = 0;; ++page) {
        BYTE request[4];
        usbwire::PutLe32(request, page);
        std::vector<BYTE> answer;
        if (!Exchange(usbwire::CMD_LOG_PAGE, request, sizeof(request), &answer)) return FALSE;
        // A page that does not fit the log it belongs to is an answer that cannot be read.
        if (answer.size() <= usbwire::kLogPageHeaderSize) return Unreadable();
        const DWORD total = usbwire::GetLe32(&answer[0]);
        const DWORD offset = usbwire::GetLe32(&answer[4]);
        const DWORD length = usbwire::GetLe32(&answer[8]);
        // The sum is formed in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 and pass.
        // A length of 0 is refused because the loop would make no progress. Bytes beyond the
        // stated length are tolerated and not copied.
        if (length == 0 || answer.size() - usbwire::kLogPageHeaderSize < length || UINT64(offset) + length > total)
            return Unreadable();
        std::lock_guard lock(logLock_);
        if (page == 0) {
            // The total comes from the device, so it is limited before memory is reserved for it.
            if (total > kMaxLogBytes) return Unreadable();
            total0 = total;
            log_.assign(total, 0);
        } else if (total != total0) {
            return Unreadable();
        }
        // Pages must join without a gap or an overlap; page 0 therefore has to start at offset 0.
        if (offset != logReceived_) return Unreadable();
        std::memcpy(log_.data() + offset, &answer[usbwire::kLogPageHeaderSize], length);
        logReceived_ += length;
        if (offset + length == total) {
            logComplete_.Set();
            return TRUE;
        }
    }
}

BOOL CCanDevice::ReadFileList() {
    if (devInfo_.fwVersion < profile_.fileGate) return FALSE;
    std::lock_guard cmd(cmdLock_);
    auto request = [&](DWORD start, std::vector<BYTE>* answer) {
        BYTE payload[12];
        usbwire::PutLe32(payload, 0);
        usbwire::PutLe32(payload + 4, start);
        usbwire::PutLe32(payload + 8, usbwire::kFileListPageRecords);
        return Exchange(usbwire::CMD_FILE_LIST, payload, sizeof(payload), answer) &&
               (answer->size() >= usbwire::kFileListHeaderSize || Unreadable());
    };
    std::vector<BYTE> answer;
    // Kept through all pages, so that VCI_GETREF_FILE_LIST on another thread waits for the end of
    // the read and does not copy a list that is still growing.
    std::lock_guard list(listLock_);
    // Emptied first: when the first request fails, the list of an earlier read is not offered as
    // the current one.
    fileList_.clear();
    fileTotal_ = 0;
    if (!request(0, &answer)) return FALSE;
    const DWORD total = usbwire::GetLe32(&answer[0]);
    DWORD next = usbwire::GetLe32(&answer[4]);
    DWORD received = usbwire::GetLe32(&answer[8]);
    // The count must not exceed the total, and the answer must be exactly as long as its records
    // need, calculated in 64 bits so that a huge count cannot wrap.
    if (total > kMaxDeviceFiles || received > total ||
        answer.size() - usbwire::kFileListHeaderSize != UINT64(received) * usbwire::DevFileRecord::kSize)
        return Unreadable();
    fileTotal_ = total;
    fileList_.assign(answer.begin() + usbwire::kFileListHeaderSize, answer.end());
    while (next < total) {
        if (!request(next, &answer)) return FALSE;
        const DWORD pageTotal = usbwire::GetLe32(&answer[0]);
        const DWORD pageNext = usbwire::GetLe32(&answer[4]);
        const DWORD count = usbwire::GetLe32(&answer[8]);
        // An empty page would keep the loop running forever, and a changed total means that the
        // list is no longer the one that was begun.
        if (count == 0 || pageTotal != total || UINT64(received) + count > total) return Unreadable();
        received += count;
        // The device names the next start index, which must equal the records received so far. If
        // 20 were there and this page brings 15, it has to say 35.
        if (pageNext != received ||
            answer.size() - usbwire::kFileListHeaderSize != UINT64(count) * usbwire::DevFileRecord::kSize)
            return Unreadable();
        fileList_.insert(fileList_.end(), answer.begin() + usbwire::kFileListHeaderSize, answer.end());
        next = pageNext;
    }
    return TRUE;
}

BOOL CCanDevice::ReadFile(const usbwire::DevFileRecord& file, BYTE* dest, DWORD destLength) {
    if (devInfo_.fwVersion < profile_.fileGate) return FALSE;
    if (destLength < file.size) {
        // A block that cannot take the whole file gets nothing of it.
        std::memset(dest, 0, destLength);
        return FALSE;
    }
    usbwire::FileChunkHeader request;
    request.path = file.path;
    request.fileSize = file.size;
    request.offset = 0;
    request.length = profile_.fileChunk;

    std::lock_guard cmd(cmdLock_);
    std::vector<BYTE> data;
    // The size is taken from the caller's record, but the check above has already limited it to
    // the caller's block.
    data.reserve(file.size);
    std::vector<BYTE> answer;
    auto exchange = [&]() {
        const auto bytes = request.Encode();
        return Exchange(usbwire::CMD_FILE_CHUNK, bytes.data(), bytes.size(), &answer) &&
               (answer.size() >= usbwire::FileChunkHeader::kSize || Unreadable());
    };
    if (!exchange()) return FALSE;
    // The offset in an answer is where the next piece starts, not where this one did. A file of
    // 120000 bytes in pieces of 50000 returns 50000, 100000 and 120000, and the last one ends the
    // loop.
    usbwire::FileChunkHeader chunk = usbwire::FileChunkHeader::Decode(answer.data());
    if (chunk.fileSize != file.size || chunk.length > file.size ||
        answer.size() - usbwire::FileChunkHeader::kSize < chunk.length)
        return Unreadable();
    data.assign(answer.begin() + usbwire::FileChunkHeader::kSize,
                answer.begin() + usbwire::FileChunkHeader::kSize + chunk.length);
    while (chunk.offset < file.size) {
        request.offset = chunk.offset;
        if (!exchange()) return FALSE;
        chunk = usbwire::FileChunkHeader::Decode(answer.data());
        const UINT64 received = UINT64(data.size()) + chunk.length;
        // Later pieces are checked more strictly than the first: they must not be empty, their
        // offset must equal the bytes gathered so far, and the answer must hold nothing beyond the
        // piece.
        if (chunk.fileSize != file.size || chunk.length == 0 || received > file.size ||
            chunk.offset != received || answer.size() - usbwire::FileChunkHeader::kSize != chunk.length)
            return Unreadable();
        data.insert(data.end(), answer.begin() + usbwire::FileChunkHeader::kSize, answer.end());
    }
    // Catches a first answer that names the end of the file but brought less: the loop is skipped
    // then and the data is short. The caller's block is written only after this check.
    if (data.size() != file.size) return FALSE;
    std::memcpy(dest, data.data(), data.size());
    return TRUE;
}

// ---------------------------------------------------------------------------
// Firmware download

BOOL CCanDevice::StoreFirmware(const BYTE* image, DWORD size) {
    {
        // Size, count and busy flag change together under this lock, which GetFirmwareProgress
        // takes as well. A second download is refused while one is running.
        std::lock_guard lock(fwLock_);
        if (fwBusy_.load()) return FALSE;
        // The thread works on its own copy, so the caller may free the image as soon as the call
        // returns.
        fwImage_.assign(image, image + size);
        fwSize_ = size;
        fwSent_.store(0);
        fwBusy_.store(true);
    }
    // The last download said it was done; its thread may still be on its way out.
    if (fwThread_->StartAgain()) return TRUE;
    // The thread did not start, so the flag is withdrawn; otherwise later downloads would be
    // refused and WaitFirmwareIdle would not return.
    fwBusy_.store(false);
    return FALSE;
}

// Runs on the download thread. It takes the image out of the shared member, sends it piece by
// piece and advances fwSent_ as it goes. It reports no result itself: success shows in fwSent_
// having reached the size.
void CCanDevice::SendFirmware() {
    std::vector<BYTE> image;
    DWORD size;
    {
        std::lock_guard lock(fwLock_);
        image.swap(fwImage_);
        size = fwSize_;
    }
    // Drawn once per download, so all pieces of one image carry the same number.
    const DWORD sequence = g_transferSequence.fetch_add(1);
    std::vector<BYTE> chunk(usbwire::kFirmwarePrefixSize + usbwire::kFirmwareChunk);
    {
        // Held for the whole download so that no other command gets between two pieces; other
        // threads' commands wait until it is over.
        std::lock_guard cmd(cmdLock_);
        while (fwSent_.load() < size) {
            const DWORD sent = fwSent_.load();
            // The last piece is shorter: if the chunk size were 4096, an image of 10000 bytes
            // would go as 4096, 4096 and 1808.
            const DWORD length = std::min<DWORD>(usbwire::kFirmwareChunk, size - sent);
            usbwire::PutLe32(&chunk[0], size);
            usbwire::PutLe32(&chunk[4], sent);
            usbwire::PutLe32(&chunk[8], length);
            usbwire::PutLe32(&chunk[12], sequence);
            std::memcpy(&chunk[usbwire::kFirmwarePrefixSize], image.data() + sent, length);
            if (!Exchange(usbwire::CMD_FIRMWARE_CHUNK, chunk.data(), usbwire::kFirmwarePrefixSize + length, nullptr))
                break;
            // Counts a piece only after the device has accepted it. After a failure the count
            // stays below the size, which GetFirmwareProgress reports as FALSE once the download
            // has ended.
            fwSent_.store(sent + length);
        }
    }
    fwBusy_.store(false);
}

// While a download runs the percentage is rounded down: 4096 of 10000 bytes gives 40. It is
// computed in double because sent * 100 would overflow 32 bits from about 43 million bytes on.
// Size 0 is caught before the division.
BOOL CCanDevice::GetFirmwareProgress(DWORD* percent) {
    std::lock_guard lock(fwLock_);
    const DWORD sent = fwSent_.load();
    if (fwBusy_.load()) {
        *percent = fwSize_ ? static_cast<DWORD>(double(sent) * 100.0 / double(fwSize_)) : 0;
        return TRUE;
    }
    if (sent != fwSize_) return FALSE;
    *percent = 100;
    return TRUE;
}

// Waits for the flag first and then stops the thread, since the flag is cleared shortly before the
// thread has really ended. It must not be called while holding cmdLock_, which the download needs
// to finish.
void CCanDevice::WaitFirmwareIdle() {
    while (fwBusy_.load()) std::this_thread::sleep_for(Ms(5));
    fwThread_->Stop();
}
