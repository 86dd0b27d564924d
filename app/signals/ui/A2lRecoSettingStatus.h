#pragma once
// The wait dialog of a recording transfer: shown modally while the job runs on its
// worker, it looks at the job's future on every tick of its timer and ends itself when
// the future is ready. Until then it cannot be closed (Esc, the close box).
#include "app/kit/BaseDlg.h"

#include <functional>
#include <future>

class A2lRecoSettingStatus : public CBaseDlg {
    Q_OBJECT
public:
    // mode: 0 fetching from the device, 1 sending to it.
    A2lRecoSettingStatus(std::shared_future<int> future, int mode, QWidget* parent = nullptr);

    // Runs on every tick before the future is looked at (the caller's own steps while
    // the job runs, on the UI thread).
    void SetTickHook(std::function<void()> hook) { m_tickHook = std::move(hook); }
    int Mode() const { return m_mode; }

    void reject() override;
    void OnTimer();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;

private:
    bool IsReady() const;

    std::shared_future<int> m_future;
    int m_mode;
    std::function<void()> m_tickHook;
};
