/*
 * Runs the two halves of a password reset: on opening it reads the password state and the reset
 * data from the device, and on the reset button it checks the typed text and sends the resulting
 * code. Both device calls go through WaitForDevice, whose result is empty when the user stops
 * waiting. In that case the opening shows what an unreadable state would show, while the reset
 * leaves the dialog open. Only a reset the device accepted closes the dialog.
 */
#include "app/pages/device/DialogForgetPasswd.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/device/DialogForgetPasswdIds.h"
#include "app/pages/logic/PasswordRules.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {
constexpr UINT kStrResetOk = 806;
constexpr UINT kStrResetFailed = 807;
constexpr UINT kStrMayStillReset = 5395;  // of a reset the user stopped waiting for
}  // namespace

CDialogForgetPasswd::CDialogForgetPasswd(QWidget* parent) : CBaseDlg(forget_passwd::kTemplate, parent) {}

void CDialogForgetPasswd::BuildDialog() {
    auto* steps = AddCtrl<QLabel>(forget_passwd::IDC_STEPS);
    steps->setWordWrap(true);
    auto* data = AddCtrl<QPlainTextEdit>(forget_passwd::IDC_DEVICE_DATA);
    data->setReadOnly(true);
    auto* unlock = AddCtrl<QPlainTextEdit>(forget_passwd::IDC_UNLOCK);
    for (QPlainTextEdit* box : {data, unlock}) {
        // 128 characters in four lines.
        box->setWordWrapMode(QTextOption::WrapAnywhere);
        // Four lines of 128 characters need 32 each; a width of 34 times the letter W and a height
        // of five lines leave some room over for the box's own margins.
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(34, QLatin1Char('W'))));
        box->setFixedHeight(box->fontMetrics().lineSpacing() * 5);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(steps);
    layout->addWidget(AddCtrl<QLabel>(forget_passwd::IDC_DEVICE_DATA_LABEL));
    layout->addWidget(data);
    layout->addWidget(AddCtrl<QLabel>(forget_passwd::IDC_UNLOCK_LABEL));
    layout->addWidget(unlock);
    layout->addLayout(AddButtonRow(*this, {}, {forget_passwd::IDC_RESET, IDCANCEL}));
    for (int id : {forget_passwd::IDC_STEPS, forget_passwd::IDC_DEVICE_DATA_LABEL, forget_passwd::IDC_UNLOCK_LABEL})
        BindTemplateText(id);
    connect(Ctrl<QPushButton>(forget_passwd::IDC_RESET), &QPushButton::clicked, this, &CDialogForgetPasswd::OnReset);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogForgetPasswd::reject);
}

BOOL CDialogForgetPasswd::OnDialogInit() {
    struct Read {
        bool stateRead = false;
        int state = 0;
        std::optional<std::wstring> data;  // asked for only while the password is on
    };
    // The job takes a copy of m_state and returns its findings in a Read, so it touches no member
    // of the dialog.
    const auto read = WaitForDevice(this, [state = m_state](IDeviceMgr& devices) {
        Read r{false, state, std::nullopt};
        r.stateRead = devices.GetPasswordState(&r.state) != FALSE;
        // Zero from ResetDataNotice means that data may be shown. The same test with the same
        // values runs again below, so data is asked for exactly when no notice takes its place.
        if (!ResetDataNotice(r.stateRead, r.state)) {
            std::wstring data;
            devices.GetPasswordResetData(&data);  // stays empty when the device gives none
            r.data = data;
        }
        return r;
    });
    // Not waited for: as a state that could not be read.
    const Read r = read ? read->value : Read{false, m_state, std::nullopt};
    // After a failed or abandoned read this can be the old value, so the notice below depends on
    // stateRead as well.
    m_state = r.state;
    std::wstring shown;
    if (const UINT notice = ResetDataNotice(r.stateRead, m_state)) shown = LoadLangString(notice);
    else shown = r.data.value_or(std::wstring());
    Ctrl<QPlainTextEdit>(forget_passwd::IDC_DEVICE_DATA)->setPlainText(QString::fromStdWString(shown));
    return TRUE;
}

void CDialogForgetPasswd::OnReset() {
    std::wstring code;
    // A nonzero result is the id of the message that says why the text was refused; nothing is
    // sent to the device then.
    if (const UINT refused =
            CheckUnlockText(Ctrl<QPlainTextEdit>(forget_passwd::IDC_UNLOCK)->toPlainText().toStdWString(), &code)) {
        ShowPlainMessageById(this, refused);
        return;
    }
    const auto reset = WaitForDevice(this, DeviceCommand{kStrMayStillReset},
                                     [code](IDeviceMgr& devices) { return devices.SetPasswordResetCode(code); });
    if (!reset) return;  // the user stopped waiting: the dialog stays as it is
    // The outer optional tells whether the wait finished, the value whether the device took the
    // code. A refusal keeps the dialog and the typed text for another try.
    if (!reset->value) {
        ShowPlainMessageById(this, kStrResetFailed);
        return;
    }
    ShowPlainMessageById(this, kStrResetOk);
    done(IDOK);
}
