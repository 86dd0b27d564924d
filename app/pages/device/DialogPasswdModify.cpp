/*
 * Builds three password fields with one check box to show them, and turns OK into a change of the
 * device's password. accept first has the entries checked, so a refused one never reaches the
 * device, then waits for ChangePassword and tells how it ended. The base class's accept runs only
 * after the device reported success; a refusal, a failure or a wait the user gave up leaves the
 * fields as typed.
 */
#include "app/pages/device/DialogPasswdModify.h"

#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ShowPasswordToggle.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DevicePasswordEdit.h"
#include "app/pages/device/DialogPasswdModifyIds.h"
#include "app/pages/logic/PasswordRules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr UINT kStrChanged = 804;
constexpr UINT kStrChangeFailed = 805;
constexpr UINT kStrMayStillChange = 5394;  // of a change the user stopped waiting for
}  // namespace

CDialogPasswdModify::CDialogPasswdModify(QWidget* parent) : CBaseDlg(passwd_modify::kTemplate, parent) {}

void CDialogPasswdModify::BuildDialog() {
    auto* form = new QFormLayout;
    std::vector<QLineEdit*> edits;
    for (auto [label, edit] : {std::pair{passwd_modify::IDC_OLD_LABEL, passwd_modify::IDC_OLD},
                               {passwd_modify::IDC_NEW_LABEL, passwd_modify::IDC_NEW},
                               {passwd_modify::IDC_CONFIRM_LABEL, passwd_modify::IDC_CONFIRM}}) {
        edits.push_back(AddDevicePasswordEdit(*this, edit));
        form->addRow(AddCtrl<QLabel>(label), edits.back());
        BindTemplateText(label);
    }
    form->addRow(QString(), AddCtrl<QCheckBox>(passwd_modify::IDC_SHOW));

    BindTemplateText(passwd_modify::IDC_SHOW);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK, IDCANCEL}));
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogPasswdModify::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogPasswdModify::reject);
    // Takes the three edits in one list so that one check box governs them together. OnDialogInit
    // uses m_show without a test, so it has to be created here.
    m_show = new CShowPasswordToggle(Ctrl<QCheckBox>(passwd_modify::IDC_SHOW), edits);
}

BOOL CDialogPasswdModify::OnDialogInit() {
    m_show->Apply();
    Ctrl<CASCIIEdit>(passwd_modify::IDC_OLD)->setFocus();
    return TRUE;
}

void CDialogPasswdModify::accept() {
    const std::wstring oldPassword = Ctrl<CASCIIEdit>(passwd_modify::IDC_OLD)->text().toStdWString();
    const std::wstring newPassword = Ctrl<CASCIIEdit>(passwd_modify::IDC_NEW)->text().toStdWString();
    const std::wstring confirmation = Ctrl<CASCIIEdit>(passwd_modify::IDC_CONFIRM)->text().toStdWString();
    // The check gives 0 for an acceptable entry and otherwise the id of the text to show.
    if (const UINT refused = CheckPasswordChange(oldPassword, newPassword, confirmation)) {
        ShowPlainMessageById(this, refused);
        return;
    }
    // Both passwords are captured by value, so the request does not depend on this function's
    // locals.
    const auto changed =
        WaitForDevice(this, DeviceCommand{kStrMayStillChange}, [oldPassword, newPassword](IDeviceMgr& devices) {
            return devices.ChangePassword(oldPassword, newPassword);
        });
    if (!changed) return;  // the user stopped waiting: the dialog stays as it is
    // changed says that an answer came, changed->value whether the change succeeded; both must
    // hold to go on.
    if (!changed->value) {
        ShowPlainMessageById(this, kStrChangeFailed);
        return;
    }
    ShowPlainMessageById(this, kStrChanged);
    CBaseDlg::accept();
}
