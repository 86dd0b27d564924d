#pragma once
// Device requests that run off the window's thread. A device may take
// seconds to answer, or say nothing until a request's deadline; meanwhile the
// window keeps painting, its timers keep firing and the user may stop waiting.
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
// The call runs on a thread of its own with the device manager installed when
// it was made. It takes what it needs by value and hands back what it read:
// a request that the window lets go of finishes by itself, maybe after the
// window has gone, and must not reach into the window or its stack.
#include "app/config/IDeviceMgr.h"
#include "foundation/SafeThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;
class QWidget;

// What a device call returned, and how the device answered it (LastReply,
// read on the worker right after the call).
template <class T>
struct DeviceAnswer {
    T value{};
    DeviceReply reply = DeviceReply::Unknown;
};

template <class Call>
using DeviceCallResult = std::decay_t<std::invoke_result_t<Call&, IDeviceMgr&>>;

// One job on a thread of its own, with a report when it is done. Whoever lets
// go of a running job hands it to Release, which keeps it until its thread has
// ended: the window never waits for a device call.
class CDeviceWork final : public CSafeThread {
public:
    using Job = std::function<void()>;

    // ended runs on the worker right after the job, unless the work was abandoned first.
    CDeviceWork(Job job, Job ended);
    ~CDeviceWork() override;

    // Starts the job on its thread; without a thread it runs here, ended included.
    void Launch();
    // After it returns ended is never called; it waits only for an ended being run.
    void Abandon();
    // True once the job and its report are over.
    bool Ended() const;
    bool WaitEnded(std::chrono::milliseconds limit) const;

    // Abandons the work and keeps it until its thread has ended.
    static void Release(std::unique_ptr<CDeviceWork> work);
    // Waits at most limit for every released work to end and frees those that
    // did; true when none is left.
    static bool WaitReleased(std::chrono::milliseconds limit);

protected:
    DWORD Run() override;
    // One pass: nothing to wake.
    void SignalStop(BOOL) override {}

private:
    void RunJob();

    Job m_job;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    Job m_ended;  // guarded by m_lock; empty once abandoned
    bool m_done = false;
};

namespace device_request_detail {
// The job of a call: the call on the manager installed now, then its reply.
template <class Call>
CDeviceWork::Job MakeJob(Call call, std::shared_ptr<DeviceAnswer<DeviceCallResult<Call>>> out) {
    return [devices = GetDeviceMgr(), call = std::move(call), out = std::move(out)]() mutable {
        out->value = call(*devices);
        // On this thread, right after the calls it tells about.
        out->reply = devices->LastReply();
    };
}
}  // namespace device_request_detail

// Runs the job on a worker and waits for it while the window's events go on.
// User input waits for a moment; a request that takes longer shows the wait
// window (modal, over owner's window) whose button lets the user stop waiting.
// True when the job has ended; false when the user stopped waiting: the job
// then finishes by itself and its result is not used.
bool WaitForDeviceJob(QWidget* owner, CDeviceWork::Job job);

// The call's answer, or nothing when the user stopped waiting.
template <class Call>
std::optional<DeviceAnswer<DeviceCallResult<Call>>> WaitForDevice(QWidget* owner, Call call) {
    auto out = std::make_shared<DeviceAnswer<DeviceCallResult<Call>>>();
    if (!WaitForDeviceJob(owner, device_request_detail::MakeJob(std::move(call), out))) return std::nullopt;
    return std::move(*out);
}

// One request of a window at a time whose answer comes to the window's thread
// later, as a queued call. A request let go of (Drop, a new window state, the
// window closing) finishes by itself and its answer reaches nobody. Keep it as
// a member of the receiver: it must not outlive it.
class CDeviceRequest {
public:
    explicit CDeviceRequest(QObject* receiver);
    ~CDeviceRequest();
    CDeviceRequest(const CDeviceRequest&) = delete;
    CDeviceRequest& operator=(const CDeviceRequest&) = delete;

    // A request runs and its answer has not been handed over yet.
    bool Busy() const;
    // Requests of every window whose answers are still to be handed over (tests wait for none).
    static int Pending();
    // Lets the running request go.
    void Drop();

    // Starts the call unless one runs (false then); done(answer) runs later on
    // the receiver's thread.
    template <class Call, class Done>
    bool Start(Call call, Done done) {
        if (Busy()) return false;
        auto out = std::make_shared<DeviceAnswer<DeviceCallResult<Call>>>();
        StartJob(device_request_detail::MakeJob(std::move(call), out),
                 [done = std::move(done), out]() mutable { done(*out); });
        return true;
    }

private:
    struct State;
    void StartJob(CDeviceWork::Job job, std::function<void()> deliver);

    QObject* m_receiver;
    std::shared_ptr<State> m_state;
};
