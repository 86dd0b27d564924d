/*
 * Reaches the USB loggers through libusb. Enumerate numbers the devices of a family and notes each
 * one's bus path; Open turns an index back into a device by that path, finds its bulk endpoints,
 * claims the interface and hands out a link. The link runs each read or write as an asynchronous
 * transfer but waits for it in the calling thread, so that a stop event, a deadline or CancelAll
 * can end it early. Backend and links share one libusb context, which lives until the last of them
 * lets go.
 */
#include "usbvci/LibusbBackend.h"

#include "usbvci/UsbDeviceIds.h"

#include "platform/NumText.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// "bus-port.port.port": stable while the device stays in its socket.
std::string DevicePath(libusb_device* dev) {
    // USB allows at most seven ports in a chain, so eight entries suffice.
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof(ports));
    std::string path = plat::Format("%u", static_cast<unsigned>(libusb_get_bus_number(dev)));
    // On bus 1, ports 2 and 4 give "1-2.4". Without port numbers the device address is used
    // instead, as in "1:5", and that changes when the device is plugged in again.
    for (int i = 0; i < n; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    if (n <= 0) path += plat::Format(":%u", static_cast<unsigned>(libusb_get_device_address(dev)));
    return path;
}

bool IsFamilyDevice(libusb_device* dev, const std::vector<UsbDeviceId>& ids) {
    libusb_device_descriptor desc{};
    // A device whose descriptor cannot be read counts as foreign and takes no index.
    if (libusb_get_device_descriptor(dev, &desc) != 0) return false;
    return std::find(ids.begin(), ids.end(), UsbDeviceId{desc.idVendor, desc.idProduct}) != ids.end();
}

// The first interface with enough bulk endpoints: its number and the pipes' endpoint addresses.
bool FindPipes(libusb_device* dev, int pipeCount, int* interfaceNumber, std::vector<unsigned char>* endpoints) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0) return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting < 1) continue;
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        std::vector<unsigned char> outs, ins;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
            ((ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? ins : outs).push_back(ep.bEndpointAddress);
        }
        // Pipes come in out/in pairs: a pipeCount of 4 needs two bulk endpoints each way, 2 needs
        // one.
        const std::size_t pairs = static_cast<std::size_t>(pipeCount / 2);
        if (outs.size() < pairs || ins.size() < pairs) continue;
        endpoints->clear();
        // Interleaving fixes the pipe numbers: 0 is the first out endpoint, 1 the first in, 2 the
        // second out, 3 the second in. Transfer indexes endpoints_ with them.
        for (std::size_t p = 0; p < pairs; ++p) {
            endpoints->push_back(outs[p]);
            endpoints->push_back(ins[p]);
        }
        *interfaceNumber = alt.bInterfaceNumber;
        found = true;
    }
    libusb_free_config_descriptor(config);
    return found;
}

// Owns an opened handle with its claimed interface and gives both back on destruction. Transfers
// on different pipes may run in different threads at once, as each keeps its state in its own
// call.
class CLibusbLink : public IUsbLink {
public:
    CLibusbLink(std::shared_ptr<libusb_context> ctx, libusb_device_handle* handle, int interfaceNumber,
                std::vector<unsigned char> endpoints)
        : ctx_(std::move(ctx)), handle_(handle), interface_(interfaceNumber), endpoints_(std::move(endpoints)) {}

    ~CLibusbLink() override {
        // Every transfer has come back by now: each one holds a reference to us.
        libusb_release_interface(handle_, interface_);
        libusb_close(handle_);
    }

    TransferResult Write(int pipe, const BYTE* data, std::size_t length, const plat::Event* stop,
                         DWORD timeoutMs) override {
        std::size_t moved = 0;
        const TransferResult r = Transfer(pipe, const_cast<BYTE*>(data), length, &moved, stop, timeoutMs);
        // A write that completes with fewer bytes than asked counts as failed; a short read is
        // normal and is reported through moved.
        return (r == TRANSFER_DONE && moved != length) ? TRANSFER_FAILED : r;
    }

    TransferResult Read(int pipe, BYTE* buffer, std::size_t size, std::size_t* moved, const plat::Event* stop,
                        DWORD timeoutMs) override {
        return Transfer(pipe, buffer, size, moved, stop, timeoutMs);
    }

    // Final for this link: running transfers notice the flag within about one event slice and
    // cancel themselves, and later ones fail at once.
    void CancelAll() override { closing_.store(true); }

private:
    // Lives on the stack of Transfer, which therefore must not return before OnDone has run.
    // Atomic because the callback runs in whichever thread is handling events of the shared
    // context.
    struct Pending {
        std::atomic<int> completed{0};
    };

    static void LIBUSB_CALL OnDone(libusb_transfer* transfer) {
        static_cast<Pending*>(transfer->user_data)->completed.store(1);
    }

    // Submits one bulk transfer and pumps libusb events until its callback has run. The outcome
    // comes from the final transfer status, not from the request to cancel.
    TransferResult Transfer(int pipe, BYTE* buffer, std::size_t length, std::size_t* moved, const plat::Event* stop,
                            DWORD timeoutMs) {
        *moved = 0;
        if (pipe < 0 || static_cast<std::size_t>(pipe) >= endpoints_.size() || closing_.load()) return TRANSFER_FAILED;
        if (stop && stop->IsSet()) return TRANSFER_STOPPED;
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        if (!transfer) return TRANSFER_FAILED;
        Pending pending;
        // The last argument, 0, turns off libusb's own timeout; the deadline below does that work,
        // next to the stop event and closing_.
        libusb_fill_bulk_transfer(transfer, handle_, endpoints_[pipe], buffer, static_cast<int>(length), OnDone,
                                  &pending, 0);
        if (libusb_submit_transfer(transfer) != 0) {
            libusb_free_transfer(transfer);
            return TRANSFER_FAILED;
        }
        const bool limited = timeoutMs != kNoTimeout;
        const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
        TransferResult reason = TRANSFER_FAILED;
        bool cancelled = false;
        // Even after a cancel the loop waits for the callback, since until then libusb still uses
        // the transfer, the caller's buffer and pending.
        while (!pending.completed.load()) {
            if (!cancelled) {
                if (stop && stop->IsSet()) reason = TRANSFER_STOPPED, cancelled = true;
                else if (limited && Clock::now() >= deadline) reason = TRANSFER_TIMEOUT, cancelled = true;
                else if (closing_.load()) reason = TRANSFER_FAILED, cancelled = true;
                // Only asks for the cancel, which finishes later through OnDone. The flag keeps it
                // to one request and keeps the first reason.
                if (cancelled) libusb_cancel_transfer(transfer);
            }
            // Short slices: the stop signal and the deadline are looked at in between.
            timeval tv{0, 20000};
            int completed = pending.completed.load();
            libusb_handle_events_timeout_completed(ctx_.get(), &tv, &completed);
        }
        TransferResult result;
        if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
            *moved = static_cast<std::size_t>(transfer->actual_length);
            result = TRANSFER_DONE;
        } else if (transfer->status == LIBUSB_TRANSFER_CANCELLED) {
            // Reports why the loop cancelled. If the data got through before the cancel took hold,
            // the status is COMPLETED and the call still returns TRANSFER_DONE.
            result = reason;
        } else if (transfer->status == LIBUSB_TRANSFER_TIMED_OUT) {
            result = TRANSFER_TIMEOUT;
        } else {
            result = TRANSFER_FAILED;
        }
        libusb_free_transfer(transfer);
        return result;
    }

    // Keeps the context alive while the handle is open: the destructor body closes the handle
    // before this member is released, so libusb_exit cannot come first.
    std::shared_ptr<libusb_context> ctx_;
    libusb_device_handle* handle_;
    int interface_;
    std::vector<unsigned char> endpoints_;
    std::atomic<bool> closing_{false};
};

}  // namespace

CLibusbBackend::CLibusbBackend() = default;

CLibusbBackend::~CLibusbBackend() = default;

// Creates the context on first use, under the lock. Initialisation is tried once per backend;
// after a failure each later call returns null. The deleter runs libusb_exit when the last holder
// is gone.
std::shared_ptr<libusb_context> CLibusbBackend::Context() {
    std::lock_guard lock(lock_);
    if (!initTried_) {
        initTried_ = true;
        libusb_context* ctx = nullptr;
        if (libusb_init(&ctx) == 0) ctx_.reset(ctx, libusb_exit);
    }
    return ctx_;
}

bool CLibusbBackend::IsAvailable() { return Context() != nullptr; }

std::map<int, std::string> CLibusbBackend::Enumerate(UsbFamily family) {
    std::map<int, std::string> found;
    const auto ctx = Context();
    if (!ctx) return found;
    const auto ids = GetUsbDeviceIds(family);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx.get(), &list);
    if (n < 0) return found;
    // Counts family devices, including those that fail to open, so the others keep their index: if
    // the second of three fails, the map holds 0 and 2. Indexes stop at 7.
    int member = 0;
    for (ssize_t i = 0; i < n && member < 8; ++i) {
        if (!IsFamilyDevice(list[i], ids)) continue;
        // A device that cannot be opened (another program holds it) leaves a gap.
        libusb_device_handle* handle = nullptr;
        if (libusb_open(list[i], &handle) == 0) {
            libusb_close(handle);
            found[member] = DevicePath(list[i]);
        }
        ++member;
    }
    // The 1 also drops the list's reference on each device, so only the path text is kept.
    libusb_free_device_list(list, 1);
    return found;
}

// Returns null when the index is absent or any step fails. The device list is fetched anew and
// matched by path rather than by position, because it may have changed since Enumerate.
std::shared_ptr<IUsbLink> CLibusbBackend::Open(UsbFamily family, int index, int pipeCount) {
    const auto members = Enumerate(family);
    const auto it = members.find(index);
    if (it == members.end()) return nullptr;
    const auto ctx = Context();
    if (!ctx) return nullptr;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx.get(), &list);
    if (n < 0) return nullptr;
    std::shared_ptr<IUsbLink> link;
    const auto ids = GetUsbDeviceIds(family);
    for (ssize_t i = 0; i < n && !link; ++i) {
        if (!IsFamilyDevice(list[i], ids) || DevicePath(list[i]) != it->second) continue;
        int interfaceNumber = 0;
        std::vector<unsigned char> endpoints;
        // One device has this path, so a failure from here on ends the search instead of trying
        // the next entry.
        if (!FindPipes(list[i], pipeCount, &interfaceNumber, &endpoints)) break;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(list[i], &handle) != 0) break;
        // Has to precede the claim: libusb then detaches a bound kernel driver while claiming and
        // attaches it again on release.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        if (libusb_claim_interface(handle, interfaceNumber) != 0) {
            libusb_close(handle);
            break;
        }
        // From here the link owns the handle; the failed claim above has to close it by hand.
        link = std::make_shared<CLibusbLink>(ctx, handle, interfaceNumber, std::move(endpoints));
    }
    libusb_free_device_list(list, 1);
    return link;
}
