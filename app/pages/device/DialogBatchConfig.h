#pragma once
// The batch configuration dialog (template 203, "批量配置"): sends the
// configuration being edited to many cloud devices in one run. The devices
// are picked from the cloud account through the cloud devices dialog in batch
// mode; every ticked row is written on the dialog's worker, which reports by
// queued signals only, and each row shows its outcome and the reason of a
// failure, with a time-stamped log below.
//
// Only devices of the configuration's own model are written: a row of
// another model fails without a write.
//
// After the rows the worker asks each device written once a second, for at
// most 30 s, what it holds: a row succeeds only once its device holds the
// configuration sent. The row and the log say what came of each, and the
// last line how many of the devices written confirmed it.
//
// Stopping and closing never wait for a device: the stop is raised and the
// run ends after the write in progress (or at once during the result poll);
// a window closed meanwhile goes once the run has ended.
#include "app/pages/device/DialogDataSetGetProgress.h"
#include "foundation/EventBus.h"
#include "foundation/SafeThread.h"
#include "app/config/DevConnectInfo.h"
#include "app/device/ConfigResultPoll.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/RetextLog.h"
#include "platform/Sync.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class ICloudAccount;
class IDeviceCfg;

class CDialogBatchConfig : public CBaseDlg, public CSafeThread, public IEventListener {
    Q_OBJECT
public:
    // The local time of the log lines.
    using LocalClock = CDialogDataSetGetProgress::LocalClock;

    // cloud: the cloud account the pick dialog uses (null: the installed one, GetCloudAccount).
    explicit CDialogBatchConfig(ICloudAccount* cloud = nullptr, QWidget* parent = nullptr);
    ~CDialogBatchConfig() override;

    void SetLocalClock(LocalClock clock) { m_clock = std::move(clock); }
    // The result poll's one-second wait; tests run the poll on a clock of their own.
    void SetStopWait(ConfigPollStopWait wait) { m_wait = std::move(wait); }

    // What the window holds, for tests.
    const std::map<int, DevConnectInfo>& Batch() const { return m_batch; }
    std::wstring LogText() const { return m_log.Text(); }
    bool StopRaised() const { return m_stop.IsSet(); }
    // The worker runs (from its start report to its end report).
    bool IsRunning() const { return m_running != 0; }
    // A hold of the program's device taken or let go: Add Devices follows it.
    void OnEvent(int topic, int a, int b) override;

signals:
    void report(int kind, int value, int row, int code);

protected:
    void BuildDialog() override;
    BOOL OnDialogDestroy() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    DWORD Run() override;
    void SignalStop(BOOL stop) override;

private:
    // One ticked row of a run, as the worker writes it.
    struct RunRow {
        int row = 0;
        int key = 0;
        int model = -1;
    };
    // Asks each written device what it holds and reports what came of it.
    void ConfirmWritten(IDeviceCfg* cfg, const std::vector<RunRow>& written);

    void OnPick();
    void OnStart();
    void OnStop();
    bool PassPasswordGate();
    void OnReport(int kind, int value, int row, int code);
    // A line of the log: its time now, its text said now and after every language switch.
    void AppendLog(CRetextLog::Say say);
    // A row's status and reason (string ids, 0: none), shown now and after every switch.
    void SetOutcome(int row, UINT status, UINT reason);
    void ShowOutcomes();
    void SetButtons(bool running);
    // Add Devices: there while no run is under way and nothing holds the program's device.
    void ShowPick();
    // Closing while a run is under way stops it and closes once it has ended.
    bool CloseAfterRun();

    ICloudAccount* m_cloud;
    std::map<int, DevConnectInfo> m_batch;
    std::vector<RunRow> m_run;  // set before the worker starts
    plat::Event m_stop{true, false};
    int m_verified = 0;
    LocalClock m_clock;
    ConfigPollStopWait m_wait = RealConfigPollWait();
    CRetextLog m_log;
    std::map<int, std::pair<UINT, UINT>> m_outcomes;  // by row: status and reason
    int m_running = 0;
    bool m_closeAfterRun = false;
};
