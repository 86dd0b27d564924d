#pragma once
// Which of our USB devices are plugged in, and news of their arrival and
// removal. The program asks libusb (hotplug callbacks where the platform has
// them, else a slow poll of the device list); tests plug and unplug simulated
// devices through the same interface.
#include <functional>
#include <memory>
#include <string>

class IUsbPresence {
public:
    // arrived: true on arrival, false on removal; name: the interface path.
    using Callback = std::function<void(bool arrived, const std::wstring& name)>;

    virtual ~IUsbPresence() = default;
    // Present interfaces of a configuration family (0, 1 or 4), at most 8.
    virtual int CountInterfaces(int family) = 0;
    // Starts the news; false when nothing can watch. The callback runs on a
    // thread of the watcher.
    virtual bool Watch(Callback callback) = 0;
    virtual void StopWatch() = 0;
};

// The libusb watcher. Devices are ours by the vendor/product tables of the USB
// library (families 0 and 1) and the [Usb] FdIds setting (family 4).
class CLibusbPresence final : public IUsbPresence {
public:
    CLibusbPresence();
    ~CLibusbPresence() override;

    int CountInterfaces(int family) override;
    bool Watch(Callback callback) override;
    void StopWatch() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
