#pragma once
// The pipe seam on libusb-1.0: devices are found by the vendor/product table,
// the pipes are the bulk endpoints of the device's interface in descriptor order
// (first OUT = pipe 0, first IN = pipe 1, second OUT = pipe 2, second IN = pipe 3).
// Every transfer is asynchronous so that a stop signal or a time-out can cancel
// it; the call returns only after the cancelled transfer has come back.
#include "usbvci/UsbPipes.h"

#include <mutex>

struct libusb_context;

class CLibusbBackend : public IUsbBackend {
public:
    CLibusbBackend();
    ~CLibusbBackend() override;

    std::map<int, std::string> Enumerate(UsbFamily family) override;
    std::shared_ptr<IUsbLink> Open(UsbFamily family, int index, int pipeCount) override;

    // False when libusb could not start (no USB support at all): nothing is found then.
    bool IsAvailable();

private:
    // Links keep the context alive: it ends after the last of them is closed.
    std::shared_ptr<libusb_context> Context();

    std::mutex lock_;
    std::shared_ptr<libusb_context> ctx_;
    bool initTried_ = false;
};
