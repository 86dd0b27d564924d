#pragma once
// A VCI_ function table over the USB library core and simulated loggers, for
// the device manager's tests: plug and unplug devices by index, fail chosen
// reference calls before they reach the device, hold a call to show the lock,
// and count what arrived. The simulator's own types stay out of this header
// (the manager's records share names with the library's).
#include "app/comm/UsbPresence.h"
#include "app/comm/VciModule.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace usbsim {
class CUsbDeviceSim;
class CSimUsbBackend;
}  // namespace usbsim
class CVciLibrary;

namespace testkit {

class SimVciApi : public IVciApi {
public:
    // mini: the mini-logger library (TERVIX-KB0) instead of usbvci.
    explicit SimVciApi(bool mini);
    ~SimVciApi() override;

    // A simulated device at that index with the test device key and firmware version.
    std::shared_ptr<usbsim::CUsbDeviceSim> Plug(int index, WORD fwVersion = 600);
    void Unplug(int index);
    int PresentCount();

    // The next `times` calls of that reference code (get or set) return 0 unreached.
    void FailNext(DWORD ref, int times);
    // Runs at the start of every call (the reference code; 0 for open, close and board information).
    void SetBeforeCall(std::function<void(DWORD)> hook);
    // Reference calls that reached this table, by code.
    int Calls(DWORD ref);
    int OpenCalls();
    DWORD LastType();
    void ClearCalls();

    DWORD OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) override;
    DWORD CloseDevice(DWORD devType, DWORD devIndex) override;
    DWORD ReadBoardInfo(DWORD devType, DWORD devIndex, BYTE* info) override;
    DWORD GetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) override;
    DWORD SetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) override;
    // The library's, or 0 after a call failed before it reached the library.
    DWORD GetLastReply(DWORD devType, DWORD devIndex) override;
    // Time limits of the library's transfers (300 ms each unless set).
    void SetTimeouts(DWORD ms);

private:
    DWORD Reference(bool set, DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data);
    void Before(DWORD ref);

    const bool mini_;
    std::shared_ptr<usbsim::CSimUsbBackend> backend_;
    std::unique_ptr<CVciLibrary> lib_;
    std::mutex m_;
    std::map<int, std::shared_ptr<usbsim::CUsbDeviceSim>> devices_;
    std::map<DWORD, int> fail_;
    std::map<DWORD, int> calls_;
    int opens_ = 0;
    DWORD lastType_ = 0;
    std::function<void(DWORD)> before_;
};

// Presence over the simulated bus: counts the plugged devices of a family and
// reports Plug and Unplug of the tables it watches.
class SimUsbPresence : public IUsbPresence {
public:
    SimUsbPresence(std::shared_ptr<SimVciApi> logger, std::shared_ptr<SimVciApi> mini);
    int CountInterfaces(int family) override;
    bool Watch(Callback callback) override;
    void StopWatch() override;
    // Plug or unplug through the presence so that the watcher hears of it.
    std::shared_ptr<usbsim::CUsbDeviceSim> Plug(bool mini, int index);
    void Unplug(bool mini, int index);

private:
    std::shared_ptr<SimVciApi> logger_, mini_;
    std::mutex m_;
    Callback callback_;
};

}  // namespace testkit
