#pragma once
// The modal dialog through which the current model's configuration travels to
// the connected device (download) or from it (upload), together with the DBC
// files of the device's CAN channels. The transfer runs on the dialog's worker
// thread; the worker reports only through queued progress messages (kind 1 a
// state code, 2 result flags, 3 log lines), so only the UI thread touches the
// controls. After a download the worker asks the device once a second, for at
// most 30 s, what it holds: the download is done once that is what was sent.
// The transfer holds the device current when the dialog opened: every request
// of the worker goes to it, and the caption names it.
#include "app/kit/BaseDlg.h"
#include "app/kit/RetextLog.h"
#include "foundation/SafeThread.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/config/CANFDCfg.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/ConfigResultPoll.h"
#include "platform/Sync.h"
#include "platform/SystemTime.h"

#include <QMetaType>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDeviceDbcFiles;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CDialogDataSetGetProgress : public CBaseDlg, public CSafeThread {
    Q_OBJECT
public:
    enum {
        IDD = 2064,
        IDC_STATE = 21007,
        IDC_PROGRESS = 1530,
        IDC_LOG = 1526,
        IDC_DBC_MANAGER = 1529,
        IDC_CANCEL = 1531,
        IDC_CLOSE = 1528,
        IDC_STATE_LABEL = 21008,
        IDC_LOG_LABEL = 21009,
    };
    // Kinds of the progress message.
    enum { kKindState = 1, kKindResult = 2, kKindLog = 3 };
    // State codes (kind 1).
    enum {
        kStateStarted = 1,
        kStateEnded = 2,
        kStateDbcBegin = 3,
        kStateDbcEnd = 4,
        kStateCfgBegin = 5,
        kStateCfgEnd = 6,
        kStatePollTimeout = 7,
        kStateDeviceGone = 8,
        kStateDeviceConfigured = 9,
        kStatePollBegin = 10,
        kStateCancelled = 11,
        // Why the configuration did not travel, where the transport can tell.
        kStateNoAnswer = 12,
        kStateUnreadable = 13,
        // How the result poll ended besides the states above.
        kStateHoldsOther = 14,     // the device holds another configuration
        kStateNotConfirmed = 15,   // sent; what it holds cannot be read back
        kStateNoReadBack = 16,     // sent; the device never answered when asked what it holds
    };
    // Result flags (kind 2): bit 0 towards the device, 1 channel in use, 2
    // success, 3 a DBC item; bits 4-7 always 0; bits 8-15 the DBC item's channel.
    enum : int { kFlagDownload = 1, kFlagInUse = 2, kFlagSuccess = 4, kFlagDbcItem = 8 };
    static constexpr int kChannelShift = 8;
    static constexpr int kChannelMask = 0xFF;
    static constexpr int kPollSeconds = kConfigPollSeconds;

    // How one wait of the result poll ended.
    using WaitResult = ConfigPollWait;
    // The poll's wait for the stop event; tests replace it to run the poll
    // without real seconds.
    using StopWait = ConfigPollStopWait;
    // The local time of the log lines.
    using LocalClock = std::function<SYSTEMTIME()>;
    // Log lines the worker hands to the window, each with how to say it again.
    using SaidLines = std::vector<CRetextLog::Say>;

    // dbc: the DBC file keeper the transfers use (null: the process's).
    explicit CDialogDataSetGetProgress(QWidget* parent = nullptr, IDeviceDbcFiles* dbc = nullptr);
    ~CDialogDataSetGetProgress() override;

    // Set by the opener before the run.
    int m_canCount = 0;    // CAN channels of the current model; bounds the DBC pass from the device
    int m_direction = kTransferDownload;
    int m_cfgStage = 1;    // transfer the configuration
    int m_dbcStage = 0;    // transfer DBC files; decided by the worker
    int m_autoClose = 0;   // the worker closes the dialog when it ends with the configuration moved

    void SetStopWait(StopWait wait) { m_wait = std::move(wait); }
    void SetLocalClock(LocalClock clock) { m_clock = std::move(clock); }

    // Enter, Esc and the close box end the dialog only while closing is allowed.
    void accept() override;
    void reject() override;
    void OnCancelButton();
    void OnCloseButton();
    void OnDbcManager();
    // The window's side of the worker's messages (UI thread).
    void OnProgressMessage(int kind, int value, const SaidLines& lines);

    // What the window shows, for tests.
    std::wstring LogText() const { return m_log.Text(); }
    std::wstring StateText() const;
    bool IsCloseAllowed() const { return m_closeAllowed; }
    bool IsMarqueeOn() const { return m_marquee; }
    bool IsCancelled() const { return m_cancelled.load() != 0; }
    // The configuration reached its other end (or was not to be moved):
    // towards the device, once the device holds it.
    bool ConfigTravelled() const { return m_cfgTravelled.load() || !m_cfgStage; }

signals:
    // Queued to the window: the worker never calls into the controls.
    void progressMessage(int kind, int value, SaidLines lines);
    void dbcStageDecided(bool inUse);
    void closeRequested();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void UpdateLanguage() override;
    DWORD Run() override;
    void SignalStop(BOOL stop) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Post(int kind, int value);
    void PostLines(const SaidLines* lines);
    void PrepareDbcChannels();
    void DownloadDbcFiles();
    void UploadDbcFiles();
    void TransferDbcFiles(bool towards);
    void DownloadConfig();
    void UploadConfig();
    bool StopSignalled() const { return m_stop.IsSet(); }
    void ShowState(UINT textId);
    // A line of the log: its time now, its text said now and after every language switch.
    void AppendLog(CRetextLog::Say say);
    // Posts why the configuration stage failed, when the device manager knows.
    void PostWhyFailed(bool answerRead);
    void SetCaption();

    plat::Event m_stop{true, false};
    IDeviceDbcFiles* m_dbc;
    // The device of the transfer, from the dialog's opening to its close.
    HeldDevice m_held;
    std::vector<CANFDDbcChannelCfg> m_dbcList;
    std::atomic<int> m_cancelled{0};
    std::atomic<bool> m_cfgTravelled{false};
    bool m_closeAllowed = false;
    bool m_marquee = false;
    StopWait m_wait;
    LocalClock m_clock;
    CRetextLog m_log;
    CRetextLog::Say m_stateSay;  // the state line's text

    QLineEdit* m_state = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_logBox = nullptr;
    QPushButton* m_dbcButton = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};

Q_DECLARE_METATYPE(CDialogDataSetGetProgress::SaidLines)

// The transfer as the main frame runs it: the dialog with the job's values,
// run modally; 1 when the configuration travelled, else 0. Tests pass the poll's wait.
int RunConfigTransferDialog(QWidget* parent, const ConfigTransferJob& job, IDeviceDbcFiles* dbc = nullptr,
                            CDialogDataSetGetProgress::StopWait pollWait = {});
// Puts RunConfigTransferDialog into the shell's transfer slot (start-up); each
// transfer takes its DBC files from `dbcFiles` (the installed ones when empty).
void InstallConfigTransferDialog(std::function<IDeviceDbcFiles*()> dbcFiles = {});
