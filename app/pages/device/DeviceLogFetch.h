#pragma once
// One fetch of the device log on a thread of its own. The fetch owns what it
// reads; it reports once, on its thread, 1 when the log was read and 0 when
// not. The window that started it may abandon it at any time, also while it
// sits in a long device call: from then on nothing is reported, the result is
// dropped, and Release hands the fetch to a keeper that lets it finish on its
// own. The window never waits for a device call; the program waits, bounded,
// for released fetches when it ends.
#include "app/config/IDeviceMgr.h"
#include "foundation/SafeThread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDeviceLogFetch : public CSafeThread {
public:
    enum class Outcome { Pending, Read, Empty, CopyFailed };
    using Report = std::function<void(int read)>;

    // Logs longer than this are refused (the size the device reports).
    static constexpr int kMaxLogBytes = kMaxDeviceLogBytes;

    CDeviceLogFetch(IDeviceMgr* devices, Report report);
    ~CDeviceLogFetch() override;

    // After it returns the report is never called; it waits only for a report being made.
    void Abandon();
    // True once the fetch has its outcome (the device calls are over).
    bool Ended() const;
    // Waits at most limit for the outcome.
    bool WaitEnded(std::chrono::milliseconds limit) const;
    Outcome GetOutcome() const;
    // How the device answered the fetch (read once the fetch has ended).
    DeviceReply GetReply() const;
    // The log bytes of an outcome Read, as the device sent them (moved out).
    std::string TakeBytes();

    // Abandons the fetch and keeps it until its thread has ended.
    static void Release(std::unique_ptr<CDeviceLogFetch> fetch);
    // Waits at most limit for every released fetch to end and frees those that
    // did; true when none is left.
    static bool WaitReleased(std::chrono::milliseconds limit);

protected:
    DWORD Run() override;
    // One pass: nothing to wake.
    void SignalStop(BOOL) override {}

private:
    IDeviceMgr* m_devices;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_ended;
    Report m_report;  // guarded by m_lock; empty once abandoned
    Outcome m_outcome = Outcome::Pending;
    DeviceReply m_reply = DeviceReply::Unknown;
    std::string m_bytes;
};
