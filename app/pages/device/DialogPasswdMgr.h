#pragma once
// The password manager (template 180, "密码管理"): shows whether the current
// device supports a password and whether it is on, and switches it on or
// off, changes it or resets a forgotten one. The main frame's password
// command opens it (GetShellDialogs().passwordManager).
#include "app/kit/BaseDlg.h"

class CDialogPasswdMgr : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogPasswdMgr(QWidget* parent = nullptr);

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    // Reads the state and sets the texts and buttons (at start and after each action).
    void Refresh();
    void OnSwitchOn();
    void OnSwitchOff();
    void OnChange();
    void OnForgotten();
    // Switches on (1) or off (0) after asking the password; nothing on cancel.
    void SwitchPassword(int enable);

    int m_state = 0;  // the device's password state word; kept when a read fails
};
