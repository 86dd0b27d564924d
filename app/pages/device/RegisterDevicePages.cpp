#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/ShellDialogs.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdMgr.h"

void RegisterDevicePages() {
    // The device dialogs the main frame opens, and the password prompt of guarded commands.
    InstallDevicePasswordPrompt();
    GetShellDialogs().passwordManager = [](QWidget* parent) {
        CDialogPasswdMgr dlg(parent);
        dlg.DoModal();
    };
}
