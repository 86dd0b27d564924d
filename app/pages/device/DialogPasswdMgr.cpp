/*
 * Shows the device's password state and offers the actions that fit it. Refresh is the centre: it
 * reads the state word into m_state and sets the two texts and four buttons from it. Each action
 * first tests m_state, then runs its dialog or device command, and ends in another Refresh, so the
 * window follows the device rather than the expected outcome. A prompt cancelled before any
 * command was sent is the exception, as nothing can have changed.
 */
#include "app/pages/device/DialogPasswdMgr.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/device/DialogForgetPasswd.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdMgrIds.h"
#include "app/pages/device/DialogPasswdModify.h"
#include "app/pages/logic/PasswordRules.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {
constexpr UINT kStrSetOk = 800;
constexpr UINT kStrMayStillSwitch = 5393;  // of a switch the user stopped waiting for
constexpr UINT kStrSetFailed = 801;
constexpr UINT kStrOffOk = 802;
constexpr UINT kStrOffFailed = 803;
}  // namespace

CDialogPasswdMgr::CDialogPasswdMgr(QWidget* parent) : CBaseDlg(passwd_mgr::kTemplate, parent) {}

void CDialogPasswdMgr::BuildDialog() {
    auto* form = new QFormLayout;
    for (auto [label, edit] : {std::pair{passwd_mgr::IDC_SUPPORT_LABEL, passwd_mgr::IDC_SUPPORT},
                               {passwd_mgr::IDC_SWITCHED_ON_LABEL, passwd_mgr::IDC_SWITCHED_ON}}) {
        auto* text = AddCtrl<QLineEdit>(edit);
        text->setReadOnly(true);
        form->addRow(AddCtrl<QLabel>(label), text);
        BindTemplateText(label);
    }
    auto* actions = new QGridLayout;
    const int buttons[] = {passwd_mgr::IDC_SWITCH_ON, passwd_mgr::IDC_SWITCH_OFF, passwd_mgr::IDC_CHANGE,
                           passwd_mgr::IDC_FORGOTTEN};
    // Lays the buttons out two to a row: i = 2, the change button, lands in row 1, column 0.
    for (int i = 0; i < 4; ++i) {
        actions->addWidget(AddCtrl<QPushButton>(buttons[i]), i / 2, i % 2);
        BindTemplateText(buttons[i]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(actions);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK}));

    connect(Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_ON), &QPushButton::clicked, this, &CDialogPasswdMgr::OnSwitchOn);
    connect(Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_OFF), &QPushButton::clicked, this, &CDialogPasswdMgr::OnSwitchOff);
    connect(Ctrl<QPushButton>(passwd_mgr::IDC_CHANGE), &QPushButton::clicked, this, &CDialogPasswdMgr::OnChange);
    connect(Ctrl<QPushButton>(passwd_mgr::IDC_FORGOTTEN), &QPushButton::clicked, this, &CDialogPasswdMgr::OnForgotten);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogPasswdMgr::accept);
}

// Refresh writes into the controls, so it can run only once BuildDialog has made them.
BOOL CDialogPasswdMgr::OnDialogInit() {
    Refresh();
    return TRUE;
}

void CDialogPasswdMgr::Refresh() {
    // A failed read, or one the user stopped waiting for, keeps the word.
    const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
        int state = 0;
        // A failed read becomes an empty optional, which keeps it apart from a state word of 0.
        return devices.GetPasswordState(&state) ? std::optional<int>(state) : std::nullopt;
    });
    // Two layers are tested: the outer one is empty when the user stopped waiting, the inner one
    // when the device gave no state. Either way m_state keeps its last value and the view below is
    // built from that.
    if (read && read->value) m_state = *read->value;
    // The view depends on the connection's Password value as well as the state word, whereas the
    // click handlers test only the state word.
    const PasswordMgrView view = GetPasswordMgrView(GetDeviceMgr()->Connection().Password, m_state);
    Ctrl<QLineEdit>(passwd_mgr::IDC_SUPPORT)->setText(QString::fromStdWString(LoadLangString(view.supportText)));
    Ctrl<QLineEdit>(passwd_mgr::IDC_SWITCHED_ON)->setText(QString::fromStdWString(LoadLangString(view.onText)));
    Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_ON)->setEnabled(view.switchOn);
    Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_OFF)->setEnabled(view.switchOff);
    Ctrl<QPushButton>(passwd_mgr::IDC_CHANGE)->setEnabled(view.change);
    Ctrl<QPushButton>(passwd_mgr::IDC_FORGOTTEN)->setEnabled(view.forgotten);
}

void CDialogPasswdMgr::SwitchPassword(int enable) {
    // The switch direction doubles as the prompt's mode: 1 asks for the password and its
    // confirmation, 0 asks for it once.
    CDialogPasswdInput prompt(enable, this);
    if (prompt.DoModal() != IDOK) return;
    // The password is copied into the job before the wait begins, so the job needs neither the
    // prompt nor this dialog.
    const auto set = WaitForDevice(this, DeviceCommand{kStrMayStillSwitch},
                                   [enable, password = prompt.GetPassword()](IDeviceMgr& devices) {
                                       return devices.SetPasswordEnable(enable, password);
                                   });
    // A user who stopped waiting learns the outcome from the state read again.
    if (set) {
        const bool done = set->value != 0;
        if (enable) ShowPlainMessageById(this, done ? kStrSetOk : kStrSetFailed);
        else ShowPlainMessageById(this, done ? kStrOffOk : kStrOffFailed);
    }
    // Runs after success, failure and an abandoned wait alike, since the device may have switched
    // in any of these cases.
    Refresh();
}

// The handlers repeat the condition on m_state, so a click that does not fit the last known state
// sends nothing, whatever the button looks like.
void CDialogPasswdMgr::OnSwitchOn() {
    if (PasswordSupported(m_state) && !PasswordSwitchedOn(m_state)) SwitchPassword(1);
}

void CDialogPasswdMgr::OnSwitchOff() {
    if (PasswordSupported(m_state) && PasswordSwitchedOn(m_state)) SwitchPassword(0);
}

// A change needs a password that is supported and already on; the same holds for the reset in
// OnForgotten.
void CDialogPasswdMgr::OnChange() {
    if (!PasswordSupported(m_state) || !PasswordSwitchedOn(m_state)) return;
    CDialogPasswdModify dlg(this);
    dlg.DoModal();
    // The dialog's result is not looked at: the state is read again even after a cancel, which
    // costs one request and cannot leave an outdated view.
    Refresh();
}

void CDialogPasswdMgr::OnForgotten() {
    if (!PasswordSupported(m_state) || !PasswordSwitchedOn(m_state)) return;
    CDialogForgetPasswd dlg(this);
    dlg.DoModal();
    // A reset may have altered the password state, so the buttons are set anew from what the
    // device reports.
    Refresh();
}
