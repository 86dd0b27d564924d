/*
 * Lets the user ask an update server for a newer version, download its installer and run it once
 * verified. A check begins with the button or with a queued start request, runs in the job and
 * reports back through OnCheckMessage. A new version leads on to StartInstallerDownload, whose
 * timer has OnTimer poll the checker until the download finishes, fails or is cancelled.
 * m_checking marks a check in progress and m_timerId a download being watched; the check button is
 * disabled during both. Closing stops the timer first, then the worker.
 */
#include "app/shell/update/DialogCheckUpdate.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlTexts.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/settings/ResourceText.h"
#include "app/shell/ids/ShellIds.h"
#include "app/kit/UiSeams.h"
#include "foundation/Utility.h"
#include "foundation/Version.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr UINT kStrCurrentVersion = 834;
constexpr UINT kStrDownloadDone = 835;
constexpr UINT kStrAskInstall = 836;
constexpr UINT kStrDownloadFailed = 837;
constexpr UINT kStrDownloading = 838;
constexpr UINT kStrDownloadCancelled = 839;
constexpr UINT kStrNewVersion = 840;
constexpr UINT kStrNoNewVersion = 841;
constexpr UINT kStrAskDownload = 843;
constexpr UINT kStrCheckStarted = 844;
constexpr UINT kStrCheckNotStarted = 845;
// The same words serve a check that ran and reached no answer.
constexpr UINT kStrCheckFailed = 845;
constexpr UINT kStrCheckRunning = 846;
constexpr UINT kStrVerifying = 847;
constexpr UINT kStrVerifyFailed = 848;
constexpr UINT kStrVerified = 849;
}  // namespace

CDialogCheckUpdate::CDialogCheckUpdate(bool autoStart, bool askBeforeDownload, QWidget* parent, ICloudFetch& fetch,
                                       const std::string& host)
    : CBaseDlg(IDD_CHECK_UPDATE, parent),
      m_autoStart(autoStart),
      m_askBeforeDownload(askBeforeDownload),
      m_job(std::make_unique<CUpdateCheckJob>(fetch, host)) {}

// Repeats the stops of done() for a dialog destroyed without being closed. After done() the timer
// part does nothing, because m_timerId is already 0.
CDialogCheckUpdate::~CDialogCheckUpdate() {
    StopTimer();
    StopWorker();
}

void CDialogCheckUpdate::StopWorker() {
    // The worker uses the dialog's checker: it is cut short and waited for
    // before the dialog may go (its state outlives the dialog if it is slow).
    if (m_job) m_job->Stop(kStopWaitMs);
    m_checking = false;
}

void CDialogCheckUpdate::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_version = AddCtrl<QLabel>(IDC_VERSION);
    top->addWidget(m_version, 1);
    m_autoCheck = AddCtrl<QCheckBox>(IDC_AUTO_CHECK);
    top->addWidget(m_autoCheck);
    layout->addLayout(top);

    m_logBox = AddCtrl<QPlainTextEdit>(IDC_LOG);
    m_logBox->setReadOnly(true);
    m_logBox->setMinimumSize(440, 160);
    layout->addWidget(m_logBox, 1);

    auto* note = AddCtrl<QLabel>(IDC_NOTE);
    note->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    m_check = AddCtrl<QPushButton>(IDC_CHECK);
    auto* clear = AddCtrl<QPushButton>(IDC_CLEAR);
    auto* close = AddCtrl<QPushButton>(IDC_CLOSE);
    buttons->addWidget(m_check);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    close->setDefault(true);

    // The version label and the log are missing from this list because their text is made in code;
    // SetVersionLabel and AppendLog fill them.
    for (int id : {IDC_AUTO_CHECK, IDC_NOTE, IDC_CHECK, IDC_CLEAR, IDC_CLOSE}) BindTemplateText(id);
    connect(m_check, &QPushButton::clicked, this, &CDialogCheckUpdate::OnBnClickedCheck);
    // Bound to clicked, not toggled, so that setChecked in OnDialogInit does not run the handler
    // and log a missing server before the user has touched the box.
    connect(m_autoCheck, &QCheckBox::clicked, this, &CDialogCheckUpdate::OnAutoCheckClicked);
    connect(clear, &QPushButton::clicked, this, &CDialogCheckUpdate::OnBnClickedClear);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Minor and patch are padded to two digits: 1, 2, 3 reads "V1.02.03".
void CDialogCheckUpdate::SetVersionLabel() {
    m_version->setText(QString::fromStdWString(plat::WFormat(L"%ls : V%d.%02d.%02d", LoadLangString(kStrCurrentVersion).c_str(),
                                                             kVersionMajor, kVersionMinor, kVersionPatch)));
}

BOOL CDialogCheckUpdate::OnDialogInit() {
    SetVersionLabel();
    CGenGlobal* global = CGenGlobal::Instance();
    // Without a settings object the box starts unticked.
    m_autoCheck->setChecked(global && global->UpdateAutoCheck != 0);
    const int autoStart = m_autoStart ? 1 : 0;
    // Queued, so the check starts from the event loop after initialisation has returned, and is
    // dropped if the dialog is destroyed first. The request is posted without autostart too;
    // OnCheckMessage ignores it when the value is 0.
    QMetaObject::invokeMethod(this, [this, autoStart] { OnCheckMessage(2, autoStart); }, Qt::QueuedConnection);
    return TRUE;
}

void CDialogCheckUpdate::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    // The label text is composed here, so a language change must rebuild it. The pointer is null
    // until BuildDialog has run.
    if (m_version) SetVersionLabel();
}

// m_log holds the whole text and the box is just a view of it, so logging works before the box
// exists. With append false the text replaces the log as given, without a line end, which is how
// the log is cleared.
void CDialogCheckUpdate::AppendLog(const std::wstring& text, bool append) {
    m_log = append ? m_log + text + L"\r\n" : text;
    if (!m_logBox) return;
    m_logBox->setPlainText(EditLines(m_log));
    // Setting the whole text anew loses the scroll position, so the view is moved to the end to
    // keep the newest line visible.
    m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
}

void CDialogCheckUpdate::AppendLogA(const std::string& text) { AppendLog(AnsiToWide(text)); }

void CDialogCheckUpdate::SayNoServer() {
    std::wstring text = LoadLangString(IDS_NO_UPDATE_SERVER);
    // Replaces the first "%s", two characters long, with the settings path. A text without the
    // placeholder is logged unchanged.
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos)
        text.replace(at, 2, plat::PathFromNative(CGenGlobal::SettingsPath()));
    AppendLog(text);
}

void CDialogCheckUpdate::OnAutoCheckClicked(bool on) {
    // A check at start-up without a server would ask nothing: the user
    // learns it where the box is ticked, with where the server is set.
    if (on && !m_job->Checker().HasServer()) SayNoServer();
}

void CDialogCheckUpdate::OnBnClickedCheck() {
    if (!m_job->Checker().HasServer()) {
        // Nothing to ask: the user learns where the server is set.
        SayNoServer();
        return;
    }
    // The disabled button does not cover every caller: the queued start request calls this method
    // directly, so the flag is what keeps a second check from starting.
    if (m_checking) {
        AppendLog(LoadLangString(kStrCheckRunning));
        return;
    }
    const bool started = m_job->Start(this, 0, [this](int result) { OnCheckMessage(1, result); });
    if (!started) {
        AppendLog(LoadLangString(kStrCheckNotStarted));
        return;
    }
    // Set after the job has accepted the start, so a refused start leaves the button enabled for
    // another try. OnCheckMessage undoes both when the result arrives.
    m_checking = true;
    if (m_check) m_check->setEnabled(false);
    AppendLog(LoadLangString(kStrCheckStarted));
}

void CDialogCheckUpdate::OnCheckMessage(int wParam, int lParam) {
    if (wParam == 1) {
        m_job->Reap();
        m_checking = false;
        if (m_check) m_check->setEnabled(true);
        if (lParam == 0) {
            // "No new version" only for a real answer; a check that reached
            // nothing says so, with the reason.
            const std::string& failure = m_job->Checker().GetLastFailure();
            if (failure.empty()) {
                AppendLog(LoadLangString(kStrNoNewVersion));
            } else {
                AppendLog(LoadLangString(kStrCheckFailed));
                AppendLog(plat::Utf8ToWide(failure));
            }
            return;
        }
        AppendLog(LoadLangString(kStrNewVersion));
        AppendLogA(m_job->VersionInfo().latestVersion);
        // The question is asked only if the dialog was created with askBeforeDownload; otherwise
        // the download starts at once. Any answer but Yes ends here, with the button enabled
        // again.
        if (m_askBeforeDownload &&
            GetMessageBoxHost().Show(this, LoadLangString(kStrNewVersion), LoadLangString(kStrAskDownload),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        StartInstallerDownload();
    } else if (wParam == 2 && lParam != 0) {
        OnBnClickedCheck();
    }
}

void CDialogCheckUpdate::StartInstallerDownload() {
    // If the checker does not start the download, no timer is set and the button stays usable. A
    // timer already running is kept rather than set twice.
    if (m_job->Checker().DownloadInstaller() != 1 || m_timerId != 0) return;
    if (m_check) m_check->setEnabled(false);
    m_timerId = kTimerId;
    GetTimerHost().SetTimer(this, kTimerId, kTimerMs, [this] { OnTimer(kTimerId); });
}

void CDialogCheckUpdate::StopTimer() {
    // m_timerId is 0 when no timer runs, which makes repeated calls harmless.
    if (m_timerId == 0) return;
    GetTimerHost().KillTimer(this, m_timerId);
    m_timerId = 0;
}

void CDialogCheckUpdate::OnTimer(int id) {
    // Drops a tick that arrives after StopTimer. The test for 0 is needed as well, since an id of
    // 0 would match the stopped state.
    if (id != m_timerId || m_timerId == 0) return;
    CloudDownloadProgress progress;
    // With no status to read, the timer keeps running and the next tick asks again.
    if (m_job->Checker().GetInstallerDownloadStatus(&progress) != 1) return;
    switch (progress.state) {
    case kCloudDownloadFinished:
        // Stopped before the message box below: its event loop would otherwise let further ticks
        // in, and each would handle the finished download again.
        StopTimer();
        AppendLog(LoadLangString(kStrDownloadDone));
        AppendLog(LoadLangString(kStrVerifying));
        // The installer is offered after verification succeeds and started on a Yes; a failed
        // verification is just logged.
        if (m_job->Checker().VerifyInstaller()) {
            if (GetMessageBoxHost().Show(this, LoadLangString(kStrVerified), LoadLangString(kStrAskInstall),
                                         MB_YESNO | MB_ICONQUESTION) == IDYES)
                m_job->Checker().RunInstaller();
        } else {
            AppendLog(LoadLangString(kStrVerifyFailed));
        }
        if (m_check) m_check->setEnabled(true);
        break;
    case kCloudDownloadFailed:
        StopTimer();
        AppendLog(LoadLangString(kStrDownloadFailed));
        if (m_check) m_check->setEnabled(true);
        break;
    case kCloudDownloadRunning: AppendLog(LoadLangString(kStrDownloading)); break;
    case kCloudDownloadProgress:
        // Without a known total no percentage can be formed, so the tick logs nothing. The cast
        // makes the arithmetic floating point: 50 of 200 bytes gives 25.00%.
        if (progress.total > 0)
            AppendLog(LoadLangString(kStrDownloading) +
                      plat::WFormat(L"%.2f%%", static_cast<double>(progress.received) * 100.0 / progress.total));
        break;
    case kCloudDownloadCancelled:
        StopTimer();
        AppendLog(LoadLangString(kStrDownloadCancelled));
        if (m_check) m_check->setEnabled(true);
        break;
    default: break;
    }
}

void CDialogCheckUpdate::OnBnClickedClear() { AppendLog(std::wstring(), false); }

void CDialogCheckUpdate::SaveAutoCheck() {
    // Stores 1 or 0, the form OnDialogInit reads back. Without settings or a built check box
    // nothing is stored.
    if (CGenGlobal* global = CGenGlobal::Instance(); global && m_autoCheck)
        global->UpdateAutoCheck = m_autoCheck->isChecked() ? 1 : 0;
}

void CDialogCheckUpdate::done(int result) {
    // Closing by the button and by the window's close box both keep the setting.
    SaveAutoCheck();
    StopTimer();
    StopWorker();
    CBaseDlg::done(result);
}
