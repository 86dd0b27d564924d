#pragma once
// Device requests of the windows. A device may take seconds to answer, or say
// nothing until a request's deadline; meanwhile the window keeps painting, its
// timers keep firing and the user may stop waiting. The calls run on the
// device lane, one after another, and come back through the window's relay
// (app/kit/WindowRelay.h), as the cloud's calls do on the cloud's lane.
//
// Waiting in place, for a command the user gave (the window's events go on):
//   const auto set = WaitForDevice(this, [time](IDeviceMgr& d) { return d.SetDeviceTime(time); });
//   if (!set) return;                       // the user stopped waiting
//   if (!set->value) ShowPlainMessageById(this, kStrSetFailed);
//
// Going on at once, for reads a window makes by itself (a timer's):
//   m_read.Start([](IDeviceMgr& d) { ...; return status; },
//                [this](const DeviceAnswer<Status>& a) { Show(a.value); });
//
// A call uses the device manager installed when it was made. It takes what it
// needs by value and hands back what it read: a request that the window lets
// go of still runs to its end, maybe after the window has gone, and must not
// reach into the window or its stack. Given a held device, the call asks that
// device (and reads its reply), whatever device is current when it runs.
#include "app/config/IDeviceMgr.h"
#include "app/kit/WindowRelay.h"
#include "foundation/CallLane.h"
#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;
class QWidget;

// Where the windows' device calls run.
CCallLane& DeviceLane();

// What a device call returned, and how the device answered it (LastReply and
// LastReplyDetail, read on the lane right after the call).
template <class T>
struct DeviceAnswer {
    T value{};
    DeviceReply reply = DeviceReply::Unknown;
    DeviceReplyDetail detail;
};

template <class Call>
using DeviceCallResult = std::decay_t<std::invoke_result_t<Call&, IDeviceMgr&>>;

namespace device_request_detail {
// The call on the manager installed now (to the held device, when one is given), with its reply.
template <class Call>
auto Asking(Call call, HeldDevice held = nullptr) {
    return [devices = GetDeviceMgr(), call = std::move(call), held = std::move(held)]() mutable {
        const CHeldDeviceCalls routed(*devices, held.get());
        DeviceAnswer<DeviceCallResult<Call>> answer;
        answer.value = call(*devices);
        // On this thread, right after the calls it tells about.
        answer.reply = devices->LastReply();
        answer.detail = devices->LastReplyDetail();
        return answer;
    };
}
}  // namespace device_request_detail

// A command the device carries out once it has it (an erase, a restart, a
// clock or settings write). Stopping the wait cannot take it back: the wait
// window says so, and when the user stopped waiting for a command the device
// had, a box says what the device may still do (mayStill: the string id of
// that sentence). A command still queued behind another call when the user
// stops waiting is not sent at all, and nothing is said.
struct DeviceCommand {
    UINT mayStill = 0;
};

// Runs the job on the device lane and waits for it while the window's events
// go on. User input waits for a moment; a request that takes longer shows the
// wait window (modal, over owner's window) whose button lets the user stop
// waiting. True when the job has ended; false when the user stopped waiting:
// the job then ends on the lane and its result is not used (a command not
// yet begun is dropped).
bool WaitForDeviceJob(QWidget* owner, std::function<void()> job, DeviceCommand command = {});

// The call's answer, or nothing when the user stopped waiting.
template <class Call>
std::optional<DeviceAnswer<DeviceCallResult<Call>>> WaitForDevice(QWidget* owner, DeviceCommand command, Call call,
                                                                   HeldDevice held = nullptr) {
    auto out = std::make_shared<DeviceAnswer<DeviceCallResult<Call>>>();
    if (!WaitForDeviceJob(
            owner,
            [out, ask = device_request_detail::Asking(std::move(call), std::move(held))]() mutable { *out = ask(); },
            command))
        return std::nullopt;
    return std::move(*out);
}

// ... for a request that changes nothing on the device (a read, a check).
template <class Call>
std::optional<DeviceAnswer<DeviceCallResult<Call>>> WaitForDevice(QWidget* owner, Call call, HeldDevice held = nullptr) {
    return WaitForDevice(owner, DeviceCommand{}, std::move(call), std::move(held));
}

// One request of a window at a time whose answer comes to the window's thread
// later. A request let go of (Drop, a new window state, the window closing)
// still runs, and its answer reaches nobody. Keep it as a member of the
// receiver: it must not outlive it.
class CDeviceRequest {
public:
    explicit CDeviceRequest(QObject* receiver) : m_relay(receiver) {}
    ~CDeviceRequest() { Drop(); }
    CDeviceRequest(const CDeviceRequest&) = delete;
    CDeviceRequest& operator=(const CDeviceRequest&) = delete;

    // A request runs and its answer has not been handed over yet.
    bool Busy() const { return m_relay.Pending() > 0; }
    // Requests of every window whose answers are still to be handed over (tests wait for none).
    static int Pending();
    // Lets the running request go.
    void Drop();

    // Starts the call unless one runs (false then); done(answer) runs later on
    // the receiver's thread.
    template <class Call, class Done>
    bool Start(Call call, Done done, HeldDevice held = nullptr) {
        if (Busy()) return false;
        NoteStarted();
        const bool posted = m_relay.Run(DeviceLane(), device_request_detail::Asking(std::move(call), std::move(held)),
                                        [done = std::move(done)](auto answer) mutable {
                                            NoteHandedOver();
                                            done(answer);
                                        });
        if (!posted) NoteHandedOver();
        return posted;
    }

private:
    static void NoteStarted();
    static void NoteHandedOver();

    CWindowRelay m_relay;
};
