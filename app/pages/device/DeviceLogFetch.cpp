#include "app/pages/device/DeviceLogFetch.h"

#include "app/config/IDeviceMgr.h"

#include <algorithm>
#include <vector>

namespace {

// How long the program waits at its end for fetches whose windows are gone.
constexpr std::chrono::seconds kExitWait(10);

// Fetches whose windows let go of them while they ran.
class CReleasedFetches {
public:
    ~CReleasedFetches() {
        // The program ends: give the device calls a bounded time to return.
        Wait(kExitWait);
        // A fetch still inside a device call is left as it is: freeing it would
        // wait for that call without a limit.
        std::lock_guard lock(m_lock);
        for (auto& fetch : m_fetches) static_cast<void>(fetch.release());
    }

    void Add(std::unique_ptr<CDeviceLogFetch> fetch) {
        std::vector<std::unique_ptr<CDeviceLogFetch>> ended;
        {
            std::lock_guard lock(m_lock);
            m_fetches.push_back(std::move(fetch));
            ended = TakeEnded();
        }
        // Freed outside the lock: each joins a thread that has already finished its work.
    }

    bool Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<CDeviceLogFetch*> waiting;
        {
            std::lock_guard lock(m_lock);
            for (auto& fetch : m_fetches) waiting.push_back(fetch.get());
        }
        for (CDeviceLogFetch* fetch : waiting) {
            const auto now = std::chrono::steady_clock::now();
            const auto left = deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                                             : std::chrono::milliseconds(0);
            fetch->WaitEnded(left);
        }
        std::vector<std::unique_ptr<CDeviceLogFetch>> ended;
        std::lock_guard lock(m_lock);
        ended = TakeEnded();
        return m_fetches.empty();
    }

private:
    std::vector<std::unique_ptr<CDeviceLogFetch>> TakeEnded() {
        std::vector<std::unique_ptr<CDeviceLogFetch>> ended;
        auto split = std::stable_partition(m_fetches.begin(), m_fetches.end(),
                                           [](const auto& fetch) { return !fetch->Ended(); });
        std::move(split, m_fetches.end(), std::back_inserter(ended));
        m_fetches.erase(split, m_fetches.end());
        return ended;
    }

    std::mutex m_lock;
    std::vector<std::unique_ptr<CDeviceLogFetch>> m_fetches;
};

CReleasedFetches& Released() {
    static CReleasedFetches released;
    return released;
}

}  // namespace

CDeviceLogFetch::CDeviceLogFetch(IDeviceMgr* devices, Report report)
    : m_devices(devices), m_report(std::move(report)) {}

CDeviceLogFetch::~CDeviceLogFetch() { Stop(); }

DWORD CDeviceLogFetch::Run() {
    // The device call may take long; nothing is held meanwhile.
    const int size = m_devices->GetDeviceLogSize();
    Outcome outcome = Outcome::Empty;
    std::string bytes;
    if (size > 0 && size <= kMaxLogBytes) {
        bytes.assign(static_cast<size_t>(size), '\0');
        outcome = m_devices->GetDeviceLog(bytes.data(), size) ? Outcome::Read : Outcome::CopyFailed;
    } else if (size > kMaxLogBytes) {
        outcome = Outcome::CopyFailed;
    }
    // Read on this thread, right after the calls it tells about.
    DeviceReply reply = m_devices->LastReply();
    if (size > kMaxLogBytes) reply = DeviceReply::Unreadable;
    {
        std::lock_guard lock(m_lock);
        m_outcome = outcome;
        m_reply = reply;
        if (outcome == Outcome::Read) m_bytes = std::move(bytes);
        if (m_report) m_report(outcome == Outcome::Read ? 1 : 0);
    }
    m_ended.notify_all();
    return 1;
}

void CDeviceLogFetch::Abandon() {
    std::lock_guard lock(m_lock);
    m_report = nullptr;
}

bool CDeviceLogFetch::Ended() const {
    std::lock_guard lock(m_lock);
    return m_outcome != Outcome::Pending;
}

bool CDeviceLogFetch::WaitEnded(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_lock);
    return m_ended.wait_for(lock, limit, [this] { return m_outcome != Outcome::Pending; });
}

CDeviceLogFetch::Outcome CDeviceLogFetch::GetOutcome() const {
    std::lock_guard lock(m_lock);
    return m_outcome;
}

DeviceReply CDeviceLogFetch::GetReply() const {
    std::lock_guard lock(m_lock);
    return m_reply;
}

std::string CDeviceLogFetch::TakeBytes() {
    std::lock_guard lock(m_lock);
    return std::move(m_bytes);
}

void CDeviceLogFetch::Release(std::unique_ptr<CDeviceLogFetch> fetch) {
    if (!fetch) return;
    fetch->Abandon();
    // One that never started has no thread to wait for.
    if (fetch->GetState() == STATE_IDLE && !fetch->Ended()) return;
    Released().Add(std::move(fetch));
}

bool CDeviceLogFetch::WaitReleased(std::chrono::milliseconds limit) { return Released().Wait(limit); }
