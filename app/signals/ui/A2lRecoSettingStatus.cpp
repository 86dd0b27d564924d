/*
 * Shows a text while a job runs and polls the job's future from a timer started when the dialog
 * opens. Each tick runs the caller's hook first, then closes the dialog with IDOK once the future
 * is ready. Closing by reject is held back by the same readiness test.
 */
#include "app/signals/ui/A2lRecoSettingStatus.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/signals/ui/A2lRecoSettingStatusIds.h"

#include <QLabel>
#include <QVBoxLayout>

A2lRecoSettingStatus::A2lRecoSettingStatus(std::shared_future<int> future, int mode, QWidget* parent)
    : CBaseDlg(IDD_A2L_RECO_STATUS, parent), m_future(std::move(future)), m_mode(mode) {}

void A2lRecoSettingStatus::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* text = AddCtrl<QLabel>(IDC_RECO_STATUS_TEXT);
    text->setMinimumWidth(280);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // No buttons and no close box: the job ends the dialog.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    const bool fetching = m_mode == kRecoStatusFetching;
    // The mode is fixed at construction, so a change of language only reloads the two texts.
    BindRetext(this, [this, text, fetching] {
        setWindowTitle(QString::fromStdWString(LoadLangString(fetching ? IDS_RECO_FETCH_CAPTION : IDS_RECO_SEND_CAPTION)));
        text->setText(QString::fromStdWString(LoadLangString(fetching ? IDS_RECO_FETCH_TEXT : IDS_RECO_SEND_TEXT)));
    });
}

BOOL A2lRecoSettingStatus::OnDialogInit() {
    GetTimerHost().SetTimer(this, kRecoStatusTimerId, kRecoStatusTimerMs, [this] { OnTimer(); });
    return TRUE;
}

BOOL A2lRecoSettingStatus::OnDialogDestroy() {
    GetTimerHost().KillTimer(this, kRecoStatusTimerId);
    return TRUE;
}

bool A2lRecoSettingStatus::IsReady() const {
    // A wait of zero only looks and does not block the UI thread. A future without a job counts as
    // ready; otherwise the dialog could not end.
    return !m_future.valid() || m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void A2lRecoSettingStatus::OnTimer() {
    if (m_tickHook) m_tickHook();
    if (!IsReady()) return;
    // Stopped before done, so no later tick ends the dialog a second time.
    GetTimerHost().KillTimer(this, kRecoStatusTimerId);
    done(IDOK);
}

void A2lRecoSettingStatus::reject() {
    // The job is still running: the dialog stays until it ends.
    if (!IsReady()) return;
    CBaseDlg::reject();
}
