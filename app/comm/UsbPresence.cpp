/*
 * Tells which attached USB devices match the id lists of three families and reports when one comes
 * or goes. A count walks libusb's device list once. Watching runs one thread: with hotplug support
 * it pumps libusb events, which lead to OnHotplug, and without it the thread compares snapshots of
 * device paths. Both ways name a device by the same path text, so a removal carries the name its
 * arrival had. Counting and watching share one libusb context, created on first need.
 */
#include "app/comm/UsbPresence.h"

#include "app/config/DeviceModelInfo.h"
#include "platform/CodePage.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "usbvci/UsbDeviceIds.h"

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// An unknown family or a missing setting gives an empty list, which matches no device.
std::vector<UsbDeviceId> IdsOfFamily(int family) {
    if (family == FamilyUsbIni) return GetUsbDeviceIds(UsbFamily::Logger);
    if (family == FamilyMiniUsbIni) return GetUsbDeviceIds(UsbFamily::Mini);
    if (family == FamilyFdUsbJson) {
        // The CAN FD loggers are served by an outside library: their ids come from the settings only.
        const auto text = plat::ReadProfileString(plat::GetDataDir() + "logstudio.ini", L"Usb", L"FdIds");
        return text ? ParseUsbDeviceIds(*text) : std::vector<UsbDeviceId>{};
    }
    return {};
}

bool Matches(const libusb_device_descriptor& d, const std::vector<UsbDeviceId>& ids) {
    for (const UsbDeviceId& id : ids)
        if (id.vendor == d.idVendor && id.product == d.idProduct) return true;
    return false;
}

// Joins the bus number and the chain of ports: bus 1 with ports 2 and 3 gives "1-2.3". A device
// without a port chain, or a failed port query (n negative), gives the bus number alone.
std::string PathOf(libusb_device* dev) {
    std::string path = std::to_string(libusb_get_bus_number(dev));
    std::uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof(ports));
    for (int i = 0; i < n; ++i) path += (i ? "." : "-") + std::to_string(ports[i]);
    return path;
}

}  // namespace

struct CLibusbPresence::Impl {
    libusb_context* ctx = nullptr;
    bool initialised = false;
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    std::atomic<bool> stop{false};
    Callback callback;
    libusb_hotplug_callback_handle hotplug = 0;
    bool hotplugRegistered = false;

    bool Init() {
        // A failed start leaves the flag false, so the next call tries again.
        if (!initialised) initialised = libusb_init(&ctx) == 0;
        return initialised;
    }

    // Paths of every device of ours now present.
    std::set<std::string> Present() {
        std::set<std::string> out;
        if (!Init()) return out;
        std::vector<UsbDeviceId> ids;
        for (int f : {FamilyUsbIni, FamilyMiniUsbIni, FamilyFdUsbJson}) {
            const auto more = IdsOfFamily(f);
            ids.insert(ids.end(), more.begin(), more.end());
        }
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx, &list);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) == 0 && Matches(d, ids)) out.insert(PathOf(list[i]));
        }
        // The 1 also drops the reference the list holds on each device. A negative count is an
        // error and comes with no list to free.
        if (n >= 0) libusb_free_device_list(list, 1);
        return out;
    }

    // Runs inside libusb's event handling. It returns 0 on every path, because any other value
    // makes libusb remove the registration. The break after the first matching family keeps a
    // device listed in two families from being reported twice.
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event event, void* user) {
        auto* self = static_cast<Impl*>(user);
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(dev, &d) != 0) return 0;
        for (int f : {FamilyUsbIni, FamilyMiniUsbIni, FamilyFdUsbJson}) {
            if (!Matches(d, IdsOfFamily(f))) continue;
            if (self->callback)
                self->callback(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, plat::Utf8ToWide(PathOf(dev)));
            break;
        }
        return 0;
    }
};

CLibusbPresence::CLibusbPresence() : m_impl(std::make_unique<Impl>()) {}

CLibusbPresence::~CLibusbPresence() {
    // The watch thread works on the context, so it must have ended before libusb_exit.
    StopWatch();
    if (m_impl->initialised) libusb_exit(m_impl->ctx);
}

int CLibusbPresence::CountInterfaces(int family) {
    if (!m_impl->Init()) return 0;
    const auto ids = IdsOfFamily(family);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(m_impl->ctx, &list);
    if (n < 0) return 0;
    int count = 0;
    for (ssize_t i = 0; i < n && count < 8; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) == 0 && Matches(d, ids)) ++count;
    }
    libusb_free_device_list(list, 1);
    return count;
}

bool CLibusbPresence::Watch(Callback callback) {
    Impl& m = *m_impl;
    // A second Watch without a StopWatch is refused: it would replace the callback under the
    // running thread.
    if (m.thread.joinable() || !m.Init()) return false;
    m.callback = std::move(callback);
    m.stop = false;
    // LIBUSB_HOTPLUG_NO_FLAGS leaves out the devices already plugged in, so only later changes are
    // news. A failed registration falls through to polling.
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
        libusb_hotplug_register_callback(
            m.ctx,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            &Impl::OnHotplug, &m, &m.hotplug) == LIBUSB_SUCCESS) {
        m.hotplugRegistered = true;
        m.thread = std::thread([&m] {
            while (!m.stop.load()) {
                // 200,000 microseconds: without any event the loop still tests the stop flag about
                // five times a second.
                timeval tv{0, 200000};
                libusb_handle_events_timeout_completed(m.ctx, &tv, nullptr);
            }
        });
        return true;
    }
    // No hotplug on this platform: compare the device list every two seconds.
    m.thread = std::thread([&m] {
        std::set<std::string> before = m.Present();
        // The lock is released only while waiting, so it is held during the callbacks. A callback
        // must not call StopWatch, which takes this lock and joins this thread.
        std::unique_lock lock(m.lock);
        while (!m.wake.wait_for(lock, std::chrono::seconds(2), [&m] { return m.stop.load(); })) {
            const std::set<std::string> now = m.Present();
            // With before {1-1, 1-2} and now {1-2, 1-3}, 1-3 is reported as arrived, then 1-1 as
            // removed. A device pulled and put back into the same port between two snapshots goes
            // unnoticed.
            for (const auto& p : now)
                if (!before.count(p) && m.callback) m.callback(true, plat::Utf8ToWide(p));
            for (const auto& p : before)
                if (!now.count(p) && m.callback) m.callback(false, plat::Utf8ToWide(p));
            before = now;
        }
    });
    return true;
}

void CLibusbPresence::StopWatch() {
    Impl& m = *m_impl;
    {
        // Setting the flag under the lock keeps the polling thread from missing the wake-up
        // between its test of the flag and its sleep.
        std::lock_guard lock(m.lock);
        m.stop = true;
    }
    m.wake.notify_all();
    if (m.hotplugRegistered) {
        libusb_hotplug_deregister_callback(m.ctx, m.hotplug);  // wakes the event loop
        m.hotplugRegistered = false;
    }
    if (m.thread.joinable()) m.thread.join();
}
