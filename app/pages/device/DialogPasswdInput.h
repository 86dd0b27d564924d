#pragma once
// The device password prompt (template 181, "密码输入"): one entry, or an
// entry and its confirmation. The password manager opens it to switch the
// password on (with confirmation) or off; every command that a device guards
// asks through it: it is the process-wide IDevicePasswordPrompt once
// InstallDevicePasswordPrompt has run (at start-up).
//   CDialogPasswdInput dlg(0, this);
//   if (dlg.DoModal() == IDOK) use(dlg.GetPassword());
#include "app/kit/BaseDlg.h"

#include <string>

class CShowPasswordToggle;

class CDialogPasswdInput : public CBaseDlg {
    Q_OBJECT
public:
    // mode 0: one entry; any other value: entry and confirmation.
    explicit CDialogPasswdInput(int mode, QWidget* parent = nullptr);

    // The password typed (valid after IDOK): 1 to 16 ASCII characters.
    std::wstring GetPassword() const { return m_password; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    // OK: the entries are checked; a refused entry keeps the dialog open.
    void accept() override;

private:
    int m_mode;
    std::wstring m_password;
    CShowPasswordToggle* m_show = nullptr;
};

// Makes the prompt (one entry, over the active window) the process-wide
// device password prompt.
void InstallDevicePasswordPrompt();
