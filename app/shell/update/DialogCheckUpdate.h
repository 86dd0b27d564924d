#pragma once
// The dialog in which the user checks for a newer logstudio, follows the
// installer download and starts the verified installer. The check runs on a
// worker of its own; the download is watched by a 900 ms timer.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/BaseDlg.h"
#include "app/update/UpdateCheckJob.h"

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CDialogCheckUpdate : public CBaseDlg {
    Q_OBJECT
public:
    enum { IDC_CHECK = 1077, IDC_AUTO_CHECK = 1283, IDC_VERSION = 1284, IDC_LOG = 1285, IDC_CLEAR = 1232,
           IDC_NOTE = 1333, IDC_CLOSE = 1 };
    static constexpr int kTimerId = 1;
    static constexpr int kTimerMs = 900;
    static constexpr int kStopWaitMs = 3000;

    // host: the update server; by default the one the settings name (none when empty).
    CDialogCheckUpdate(bool autoStart, bool askBeforeDownload, QWidget* parent = nullptr,
                       ICloudFetch& fetch = DefaultCloudFetch(), const std::string& host = UpdateServerSetting());
    ~CDialogCheckUpdate() override;

    void OnBnClickedCheck();
    // The user ticked or cleared "check at start-up".
    void OnAutoCheckClicked(bool on);
    void OnBnClickedClear();
    // The worker's result (wParam 1) or a start request (wParam 2, lParam not 0).
    void OnCheckMessage(int wParam, int lParam);
    void StartInstallerDownload();
    void OnTimer(int id);
    void AppendLog(const std::wstring& text, bool append = true);
    void AppendLogA(const std::string& text);

    const std::wstring& LogText() const { return m_log; }
    bool IsChecking() const { return m_checking; }
    bool IsTimerRunning() const { return m_timerId != 0; }
    CUpdateChecker& Checker() { return m_job->Checker(); }
    // Cancels the worker and waits for it (bounded); the dialog may then go.
    void StopWorker();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void done(int result) override;
    void UpdateLanguage() override;

private:
    void SaveAutoCheck();
    // The log says that no update server is set, and where to set it.
    void SayNoServer();
    void StopTimer();
    void SetVersionLabel();

    bool m_autoStart;
    bool m_askBeforeDownload;
    std::unique_ptr<CUpdateCheckJob> m_job;
    bool m_checking = false;
    int m_timerId = 0;
    std::wstring m_log;
    QCheckBox* m_autoCheck = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_check = nullptr;
    QPlainTextEdit* m_logBox = nullptr;
};
