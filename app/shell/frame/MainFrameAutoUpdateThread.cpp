/*
 * Runs the owner's StatusPollLoop on this thread and lets a stop request cut its waits short.
 */
#include "app/shell/frame/MainFrameAutoUpdateThread.h"

#include "app/shell/frame/MainFrame.h"

#include <chrono>

DWORD CMainFrameAutoUpdateThread::Run() { return m_owner ? static_cast<DWORD>(m_owner->StatusPollLoop(*this)) : 0; }

void CMainFrameAutoUpdateThread::SignalStop(BOOL stop) {
    {
        std::lock_guard lock(m_mutex);
        m_stopSet = stop != FALSE;
    }
    m_event.notify_all();
}

bool CMainFrameAutoUpdateThread::WaitForStop(int milliseconds) {
    std::unique_lock lock(m_mutex);
    // The predicate also catches a stop set before the wait began, whose notification would be
    // missed.
    return m_event.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stopSet; });
}
