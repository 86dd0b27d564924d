/*
 * Asks for a device password once or twice, depending on m_mode, and keeps it only when the check
 * passes. BuildDialog creates both entries in either mode, OnDialogInit hides the second one when
 * it is not wanted, and accept validates and stores the result. The prompt class at the end wraps
 * the one-entry form, so that code knowing only IDevicePasswordPrompt can ask for a password.
 */
#include "app/pages/device/DialogPasswdInput.h"

#include "app/device/DeviceUtility.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ShowPasswordToggle.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DevicePasswordEdit.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "app/pages/logic/PasswordRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDialogPasswdInput::CDialogPasswdInput(int mode, QWidget* parent)
    : CBaseDlg(passwd_input::kTemplate, parent), m_mode(mode) {}

void CDialogPasswdInput::BuildDialog() {
    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(passwd_input::IDC_PASSWORD_LABEL), 0, 0);
    grid->addWidget(AddDevicePasswordEdit(*this, passwd_input::IDC_PASSWORD), 0, 1);
    grid->addWidget(AddCtrl<QLabel>(passwd_input::IDC_CONFIRM_LABEL), 1, 0);
    grid->addWidget(AddDevicePasswordEdit(*this, passwd_input::IDC_CONFIRM), 1, 1);
    grid->addWidget(AddCtrl<QCheckBox>(passwd_input::IDC_SHOW), 2, 1);
    grid->setColumnStretch(1, 1);
    auto* note = AddCtrl<QLabel>(passwd_input::IDC_NOTE);
    note->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK, IDCANCEL}));
    for (int id : {passwd_input::IDC_PASSWORD_LABEL, passwd_input::IDC_CONFIRM_LABEL, passwd_input::IDC_SHOW,
                   passwd_input::IDC_NOTE})
        BindTemplateText(id);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogPasswdInput::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogPasswdInput::reject);

    // Made last because it takes the check box and both entries, which have to exist by then.
    m_show = new CShowPasswordToggle(
        Ctrl<QCheckBox>(passwd_input::IDC_SHOW),
        {Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD), Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)});
}

BOOL CDialogPasswdInput::OnDialogInit() {
    // Any nonzero mode counts, the same test that accept makes; the two must agree, or a hidden
    // entry would be checked.
    const bool confirm = m_mode != 0;
    Ctrl<QLabel>(passwd_input::IDC_CONFIRM_LABEL)->setVisible(confirm);
    Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->setVisible(confirm);
    m_show->Apply();
    Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setFocus();
    return TRUE;
}

void CDialogPasswdInput::accept() {
    const std::wstring first = Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->text().toStdWString();
    const std::wstring second = Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->text().toStdWString();
    // The second text is read in both modes, but the flag tells the check whether it is to count.
    // A nonzero result is the id of the refusal's message.
    if (const UINT refused = CheckPasswordEntry(m_mode != 0, first, second)) {
        ShowPlainMessageById(this, refused);
        return;
    }
    // Stored only after the check, so a refused entry never reaches GetPassword.
    m_password = first;
    CBaseDlg::accept();
}

namespace {

class CDialogPasswordPrompt : public IDevicePasswordPrompt {
public:
    bool AskPassword(std::wstring& password) override {
        // The dialog lives for this one question; activeWindow can be null, and the prompt then
        // has no parent.
        CDialogPasswdInput dlg(0, QApplication::activeWindow());
        if (dlg.DoModal() != IDOK) return false;
        // Written only after OK: a cancelled prompt returns false and leaves the caller's string
        // as it was.
        password = dlg.GetPassword();
        return true;
    }
};

}  // namespace

void InstallDevicePasswordPrompt() {
    // Static, because its address is handed over and has to stay valid after this function
    // returns.
    static CDialogPasswordPrompt prompt;
    SetDevicePasswordPrompt(&prompt);
}
