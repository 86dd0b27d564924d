/*
 * Puts the USB library core, running on a simulated bus, behind the function table that the device
 * manager calls. Open, board information and reference calls run the test's hook first; a
 * reference call is then counted, may be failed by script, and otherwise goes on to the library.
 * The mutex covers only this bookkeeping, so a long transfer holds up neither the counters nor the
 * script. The presence object sits on two such tables and adds the news of plugging and
 * unplugging.
 */
#include "testkit/devmgr/SimVciApi.h"

#include "testkit/usbsim/UsbDeviceSim.h"
#include "usbvci/VciLibrary.h"

#include <cstddef>
#include <cstring>

namespace testkit {

namespace {
// The calling thread's last reference call was failed here, before the library.
thread_local bool t_unreached = false;
}  // namespace

SimVciApi::SimVciApi(bool mini)
    : mini_(mini),
      backend_(std::make_shared<usbsim::CSimUsbBackend>()),
      lib_(std::make_unique<CVciLibrary>(mini ? kMiniProfile : kLoggerProfile, backend_)) {
    SetTimeouts(300);
}

void SimVciApi::SetTimeouts(DWORD ms) {
    VciTimeouts t;
    t.write = t.longWrite = t.header = t.payload = t.slot = t.dataWrite = ms;
    t.recvRetry = 20;
    lib_->SetTimeouts(t);
}

// The library goes first, while the simulated devices, the bus and the mutex still exist. Left to
// member order, devices_ and m_ would be destroyed before it.
SimVciApi::~SimVciApi() { lib_.reset(); }

std::shared_ptr<usbsim::CUsbDeviceSim> SimVciApi::Plug(int index, WORD fwVersion) {
    auto sim = std::make_shared<usbsim::CUsbDeviceSim>(mini_ ? UsbFamily::Mini : UsbFamily::Logger);
    sim->Access([&](usbsim::SimStore& s) {
        s.info.fwVersion = fwVersion;
        for (int i = 0; i < 16; ++i) s.key[i] = static_cast<BYTE>(i);
    });
    backend_->Attach(index, sim);
    std::lock_guard lock(m_);
    devices_[index] = sim;
    return sim;
}

// An index with nothing plugged is ignored. The map entry goes under the lock, but the device and
// the bus are told after it is released.
void SimVciApi::Unplug(int index) {
    std::shared_ptr<usbsim::CUsbDeviceSim> sim;
    {
        std::lock_guard lock(m_);
        const auto it = devices_.find(index);
        if (it == devices_.end()) return;
        sim = it->second;
        devices_.erase(it);
    }
    sim->Unplug();
    backend_->Detach(index);
}

int SimVciApi::PresentCount() { return static_cast<int>(backend_->Enumerate(mini_ ? UsbFamily::Mini : UsbFamily::Logger).size()); }

void SimVciApi::FailNext(DWORD ref, int times) {
    std::lock_guard lock(m_);
    // Replaces whatever is left of an earlier script instead of adding to it. With times = 2 the
    // next two calls take the count to 1 and then 0, and the third reaches the library.
    fail_[ref] = times;
}

void SimVciApi::SetBeforeCall(std::function<void(DWORD)> hook) {
    std::lock_guard lock(m_);
    before_ = std::move(hook);
}

int SimVciApi::Calls(DWORD ref) {
    std::lock_guard lock(m_);
    return calls_[ref];
}

int SimVciApi::OpenCalls() {
    std::lock_guard lock(m_);
    return opens_;
}

DWORD SimVciApi::LastType() {
    std::lock_guard lock(m_);
    return lastType_;
}

void SimVciApi::ClearCalls() {
    std::lock_guard lock(m_);
    calls_.clear();
    opens_ = 0;
}

void SimVciApi::Before(DWORD ref) {
    std::function<void(DWORD)> hook;
    {
        std::lock_guard lock(m_);
        hook = before_;
    }
    // The hook runs as a copy with the mutex free, so it may block or call Calls, FailNext or
    // SetBeforeCall. Under the lock such a call would deadlock, as std::mutex is not recursive.
    if (hook) hook(ref);
}

DWORD SimVciApi::OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) {
    Before(0);
    {
        std::lock_guard lock(m_);
        ++opens_;
        lastType_ = devType;
    }
    t_unreached = false;
    return lib_->OpenDevice(devType, devIndex, reserved);
}

DWORD SimVciApi::CloseDevice(DWORD devType, DWORD devIndex) { return lib_->CloseDevice(devType, devIndex); }

DWORD SimVciApi::ReadBoardInfo(DWORD devType, DWORD devIndex, BYTE* info) {
    Before(0);
    BoardInfoRecord record{};
    t_unreached = false;
    const DWORD ok = lib_->ReadBoardInfo(devType, devIndex, &record);
    if (ok) std::memcpy(info, &record, sizeof(record));
    return ok;
}

DWORD SimVciApi::Reference(bool set, DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) {
    Before(ref);
    {
        std::lock_guard lock(m_);
        ++calls_[ref];
        lastType_ = devType;
        // The call is already counted here, so Calls() includes the failed ones. The flag is per
        // thread: GetLastReply must come from the thread that made the failed call to see it.
        if (fail_[ref] > 0) {
            --fail_[ref];
            t_unreached = true;
            return 0;
        }
    }
    t_unreached = false;
    // The manager's {length, pointer} record is laid out as the library's.
    return set ? lib_->SetReference(devType, devIndex, channel, ref, data)
               : lib_->GetReference(devType, devIndex, channel, ref, data);
}

DWORD SimVciApi::GetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) {
    return Reference(false, devType, devIndex, channel, ref, data);
}

DWORD SimVciApi::SetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) {
    return Reference(true, devType, devIndex, channel, ref, data);
}

DWORD SimVciApi::GetLastReply(DWORD devType, DWORD devIndex) {
    return t_unreached ? 0 : lib_->GetLastReply(devType, devIndex);
}

// Reference passes the manager's block through as a void pointer, and ReadBoardInfo copies a whole
// library record into the caller's bytes. Both hold only while these sizes and offsets agree.
static_assert(sizeof(VciDataBlock) == sizeof(VCI_Block) && offsetof(VciDataBlock, Bytes) == offsetof(VCI_Block, Bytes));
static_assert(kVciBoardInfoSize == sizeof(BoardInfoRecord));

SimUsbPresence::SimUsbPresence(std::shared_ptr<SimVciApi> logger, std::shared_ptr<SimVciApi> mini)
    : logger_(std::move(logger)), mini_(std::move(mini)) {}

int SimUsbPresence::CountInterfaces(int family) {
    if (family == 0) return logger_->PresentCount();
    if (family == 1) return mini_->PresentCount();
    return 0;
}

bool SimUsbPresence::Watch(Callback callback) {
    std::lock_guard lock(m_);
    callback_ = std::move(callback);
    return true;
}

void SimUsbPresence::StopWatch() {
    std::lock_guard lock(m_);
    callback_ = nullptr;
}

std::shared_ptr<usbsim::CUsbDeviceSim> SimUsbPresence::Plug(bool mini, int index) {
    auto sim = (mini ? mini_ : logger_)->Plug(index);
    Callback cb;
    {
        std::lock_guard lock(m_);
        cb = callback_;
    }
    // The device is on the bus before the callback runs, so a callback that counts interfaces
    // finds it. Plug(true, 2) reports "mini-2". The copy is called unlocked, which lets the
    // callback use Watch or StopWatch.
    if (cb) cb(true, (mini ? L"mini-" : L"logger-") + std::to_wstring(index));
    return sim;
}

void SimUsbPresence::Unplug(bool mini, int index) {
    (mini ? mini_ : logger_)->Unplug(index);
    Callback cb;
    {
        std::lock_guard lock(m_);
        cb = callback_;
    }
    if (cb) cb(false, (mini ? L"mini-" : L"logger-") + std::to_wstring(index));
}

}  // namespace testkit
