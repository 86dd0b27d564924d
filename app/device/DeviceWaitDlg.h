#pragma once
// The window shown while the program waits for a device that is slow to
// answer (template 2099, "请稍候"): what is waited for, a bar that keeps
// moving, and a button with which the user stops waiting. Esc and the close
// box stop waiting too. It only reports the user's choice (rejected); the
// request itself is the opener's.
#include "app/kit/BaseDlg.h"

class CDeviceWaitDlg : public CBaseDlg {
    Q_OBJECT
public:
    enum { IDD = 2099, IDC_TEXT = 1088, IDC_BUSY = 1228, IDC_COMMAND_NOTE = 1089 };

    // mayStill: for a command the device carries out once it has it, the
    // string id of what it may still do; the window says that Cancel only
    // stops the waiting (0: a request that changes nothing).
    explicit CDeviceWaitDlg(QWidget* parent = nullptr, UINT mayStill = 0);

protected:
    void BuildDialog() override;

private:
    UINT m_mayStill;
};
