#include "app/pages/device/DialogForgetPasswd.h"

#include "app/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/device/DialogForgetPasswdIds.h"
#include "app/pages/logic/PasswordRules.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace forget_passwd;

namespace {
constexpr UINT kStrResetOk = 806;
constexpr UINT kStrResetFailed = 807;
}  // namespace

CDialogForgetPasswd::CDialogForgetPasswd(QWidget* parent) : CBaseDlg(kTemplate, parent) {}

void CDialogForgetPasswd::BuildDialog() {
    auto* steps = AddCtrl<QLabel>(IDC_STEPS);
    steps->setWordWrap(true);
    auto* data = AddCtrl<QPlainTextEdit>(IDC_DEVICE_DATA);
    data->setReadOnly(true);
    auto* unlock = AddCtrl<QPlainTextEdit>(IDC_UNLOCK);
    for (QPlainTextEdit* box : {data, unlock}) {
        // 128 characters in four lines.
        box->setWordWrapMode(QTextOption::WrapAnywhere);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(34, QLatin1Char('W'))));
        box->setFixedHeight(box->fontMetrics().lineSpacing() * 5);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(steps);
    layout->addWidget(AddCtrl<QLabel>(IDC_DEVICE_DATA_LABEL));
    layout->addWidget(data);
    layout->addWidget(AddCtrl<QLabel>(IDC_UNLOCK_LABEL));
    layout->addWidget(unlock);
    layout->addLayout(AddButtonRow(*this, {}, {IDC_RESET, IDCANCEL}));
    for (int id : {IDC_STEPS, IDC_DEVICE_DATA_LABEL, IDC_UNLOCK_LABEL}) BindTemplateText(id);
    connect(Ctrl<QPushButton>(IDC_RESET), &QPushButton::clicked, this, &CDialogForgetPasswd::OnReset);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogForgetPasswd::reject);
}

BOOL CDialogForgetPasswd::OnDialogInit() {
    IDeviceMgr* mgr = GetDeviceMgr();
    const bool read = mgr->GetPasswordState(&m_state) != FALSE;
    std::wstring shown;
    if (const UINT notice = ResetDataNotice(read, m_state)) shown = LoadLangString(notice);
    else mgr->GetPasswordResetData(&shown);  // stays empty when the device gives none
    Ctrl<QPlainTextEdit>(IDC_DEVICE_DATA)->setPlainText(QString::fromStdWString(shown));
    return TRUE;
}

void CDialogForgetPasswd::OnReset() {
    std::wstring code;
    if (const UINT refused = CheckUnlockText(Ctrl<QPlainTextEdit>(IDC_UNLOCK)->toPlainText().toStdWString(), &code)) {
        ShowPlainMessageById(this, refused);
        return;
    }
    if (!GetDeviceMgr()->SetPasswordResetCode(code)) {
        ShowPlainMessageById(this, kStrResetFailed);
        return;
    }
    ShowPlainMessageById(this, kStrResetOk);
    done(IDOK);
}
