#pragma once
// The main frame's status poller: asks the device for its recording state
// every poll interval until it is stopped.
#include "foundation/SafeThread.h"

#include <condition_variable>
#include <mutex>

class CMainFrame;

class CMainFrameAutoUpdateThread : public CSafeThread {
public:
    explicit CMainFrameAutoUpdateThread(CMainFrame* owner) : m_owner(owner) {}
    ~CMainFrameAutoUpdateThread() override { Stop(); }

    // Waits up to the given time for the stop request; true when it came.
    bool WaitForStop(int milliseconds);

protected:
    DWORD Run() override;
    void SignalStop(BOOL stop) override;

private:
    CMainFrame* m_owner;
    std::mutex m_mutex;
    std::condition_variable m_event;
    bool m_stopSet = false;
};
