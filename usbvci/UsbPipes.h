#pragma once
// The seam under CCanDevice: one opened device interface with its numbered pipes
// (0 command out, 1 command in, 2 data out, 3 data in), and the back end that
// finds and opens such interfaces. The library runs on libusb; tests run the
// same device code against the simulator in testkit/usbsim.
#include "platform/Sync.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

// Outcome of one pipe transfer.
enum TransferResult : int {
    TRANSFER_FAILED = 0,
    TRANSFER_DONE = 1,
    TRANSFER_STOPPED = 2,  // the caller's stop signal came first
    TRANSFER_TIMEOUT = 3,
};

// A time-out that never ends (the data-in pipe waits for its stop signal only).
constexpr DWORD kNoTimeout = 0xFFFFFFFF;

// The two device families and their interfaces.
enum class UsbFamily { Logger, Mini };

class IUsbLink {
public:
    virtual ~IUsbLink() = default;
    // One transfer on one pipe; nothing of it is left running when the call
    // returns. A stop signal that is already set stops before the transfer starts.
    virtual TransferResult Write(int pipe, const BYTE* data, std::size_t length, const plat::Event* stop,
                                 DWORD timeoutMs) = 0;
    // `moved` receives the bytes read (0 unless done).
    virtual TransferResult Read(int pipe, BYTE* buffer, std::size_t size, std::size_t* moved,
                                const plat::Event* stop, DWORD timeoutMs) = 0;
    // Ends every transfer in flight (they return failed) and every later one; the
    // object itself goes when its last user lets go of it.
    virtual void CancelAll() = 0;
};

class IUsbBackend {
public:
    virtual ~IUsbBackend() = default;
    // Present interfaces of the family: member index 0..7 -> interface path. An
    // interface that cannot be opened leaves a gap.
    virtual std::map<int, std::string> Enumerate(UsbFamily family) = 0;
    // Opens member `index` with its first `pipeCount` pipes; null when it is not there.
    virtual std::shared_ptr<IUsbLink> Open(UsbFamily family, int index, int pipeCount) = 0;
};
