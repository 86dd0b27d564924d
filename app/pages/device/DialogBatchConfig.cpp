/*
 * Writes the current configuration to the cloud devices the user picked and ticked, then asks them
 * until they hold what was sent. OnPick fills the list and m_batch; OnStart saves the pages,
 * passes the password gate and copies the ticked rows to m_run, which Run works through on the
 * worker. The worker touches no control: it emits report, and OnReport, reached through the queue
 * on the window's thread, updates buttons, log and row outcomes. A stop is looked at between
 * writes, never within one, and closing during a run is put off until the end report.
 */
#include "app/pages/device/DialogBatchConfig.h"

#include "app/kit/CtrlTexts.h"
#include "app/device/DeviceHolds.h"
#include "app/device/DeviceUtility.h"
#include "foundation/EventBus.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/shell/navigation/PageManager.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CheckedReportList.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogBatchConfigIds.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/logic/CloudRules.h"
#include "app/pages/logic/DeviceTexts.h"
#include "foundation/LangResource.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Progress = CDialogDataSetGetProgress;

constexpr int kListHeight = 200;

// Every status a row may show, and every reason.
std::vector<UINT> BatchStatusTexts() {
    // A status OnReport can set belongs in this list, since the column's width is taken from it
    // before the run.
    return {batch_config::IDS_SUCCESS, batch_config::IDS_FAILED, batch_config::IDS_SENT, batch_config::IDS_NOT_CONFIRMED};
}
std::vector<UINT> BatchReasonTexts() {
    std::vector<UINT> ids{batch_config::IDS_CANCELLED, batch_config::IDS_REASON_OTHER, batch_config::IDS_REASON_NO_ANSWER,
                          batch_config::IDS_REASON_UNREADABLE, BatchRowReasonId(kBatchOtherModel)};
    // The cloud's result codes, and one beyond them.
    for (int code = 1; code <= 15; ++code) ids.push_back(BatchRowReasonId(code));
    return ids;
}

}  // namespace

CDialogBatchConfig::CDialogBatchConfig(ICloudAccount* cloud, QWidget* parent)
    : CBaseDlg(batch_config::kTemplate, parent), m_cloud(cloud), m_clock([] {
          SYSTEMTIME now;
          plat::GetLocalTime(&now);
          return now;
      }) {
    // Queued even from the UI thread; a report still queued when the window goes is dropped with it.
    connect(this, &CDialogBatchConfig::report, this, &CDialogBatchConfig::OnReport, Qt::QueuedConnection);
    // The bus knows this object from here on, before BuildDialog has made any control; the
    // destructor has to unsubscribe it.
    CEventBus::GetInstance().Subscribe(EVT_DEVICE_BUSY, this);
}

// The bus is left first, so no event reaches a window on its way out. Stop has to come while
// m_stop and m_run still exist, as the worker uses both.
CDialogBatchConfig::~CDialogBatchConfig() {
    CEventBus::GetInstance().Unsubscribe(EVT_DEVICE_BUSY, this);
    // The worker ends after the write in progress.
    Stop();
}

void CDialogBatchConfig::BuildDialog() {
    auto* list = AddCheckedReportList(*this, batch_config::IDC_LIST, batch_config::kColumns, kListHeight);
    // The status and reason columns hold whatever a row may come to say in
    // the language shown: the window has room for them before the run.
    BindRetext(list, [list] {
        for (UINT id : BatchStatusTexts()) WidenColumnFor(list, batch_config::kStatusColumn, Q(LoadLangString(id)));
        for (UINT id : BatchReasonTexts()) WidenColumnFor(list, batch_config::kReasonColumn, Q(LoadLangString(id)));
        SetMinimumToColumns(list, kListHeight);
    });

    auto* log = AddCtrl<QPlainTextEdit>(batch_config::IDC_LOG);
    log->setReadOnly(true);
    log->setMinimumHeight(120);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list, 2);
    layout->addWidget(AddCtrl<QLabel>(batch_config::IDC_LOG_LABEL));
    layout->addWidget(log, 1);
    layout->addLayout(AddButtonRow(*this, {batch_config::IDC_PICK}, {batch_config::IDC_START, batch_config::IDC_STOP}));
    BindTemplateText(batch_config::IDC_LOG_LABEL);
    Ctrl<QPushButton>(batch_config::IDC_START)->setDefault(true);
    // In a dialog an auto-default button becomes the default one when it gets the focus; without
    // that, Enter stays with Start.
    for (int id : {batch_config::IDC_PICK, batch_config::IDC_STOP}) Ctrl<QPushButton>(id)->setAutoDefault(false);
    SetButtons(false);

    // The button's tooltip is made by ShowPick and not by the template, so a change of language
    // has to run it again.
    BindRetext(Ctrl<QPushButton>(batch_config::IDC_PICK), [this] { ShowPick(); });
    // What the program said, in the language chosen now.
    BindRetext(log, [this, log] {
        // Outcomes are kept as text ids and log lines as functions, which lets both be built again
        // in another language.
        ShowOutcomes();
        m_log.Retext();
        ShowRetextLog(log, m_log);
    });

    connect(Ctrl<QPushButton>(batch_config::IDC_PICK), &QPushButton::clicked, this, &CDialogBatchConfig::OnPick);
    connect(Ctrl<QPushButton>(batch_config::IDC_START), &QPushButton::clicked, this, &CDialogBatchConfig::OnStart);
    connect(Ctrl<QPushButton>(batch_config::IDC_STOP), &QPushButton::clicked, this, &CDialogBatchConfig::OnStop);
}

BOOL CDialogBatchConfig::OnDialogDestroy() {
    Stop();
    return TRUE;
}

void CDialogBatchConfig::OnEvent(int topic, int, int) {
    // An event can arrive between the subscription in the constructor and BuildDialog, when there
    // is no button yet to update.
    if (topic == EVT_DEVICE_BUSY && GetDlgItem(batch_config::IDC_PICK)) ShowPick();
}

void CDialogBatchConfig::ShowPick() {
    // The account dialog may log out, which would end what holds the
    // program's device (a cloud logger's firmware update): devices are
    // added once nothing holds it.
    const bool held = CDeviceHold::Held();
    auto* pick = Ctrl<QPushButton>(batch_config::IDC_PICK);
    // Locked during a run too: OnPick would empty the list, while the worker's reports still name
    // rows of it.
    pick->setEnabled(!m_running && !held);
    pick->setToolTip(held ? Q(CDeviceHold::HeldText(batch_config::IDS_PICK_HELD, batch_config::IDS_PICK_BUSY)) : QString());
}

void CDialogBatchConfig::SetButtons(bool running) {
    ShowPick();
    Ctrl<QPushButton>(batch_config::IDC_START)->setEnabled(!running);
    Ctrl<QPushButton>(batch_config::IDC_STOP)->setEnabled(running);
}

void CDialogBatchConfig::OnPick() {
    // The hold may be newer than the button's last update; then only the button is brought up to
    // date.
    if (CDeviceHold::Held()) return ShowPick();
    auto* list = Ctrl<CReportList>(batch_config::IDC_LIST);
    // Emptied before the dialog opens, so leaving it without OK ends with an empty list. The
    // outcomes are keyed by row number and have to go with the rows.
    list->ClearRows();
    m_batch.clear();
    m_outcomes.clear();
    CDialogCloudDevices pick(m_cloud, this);
    pick.batchMode = 1;
    if (pick.DoModal() == IDOK) m_batch = pick.batchDevices;
    int row = 0;
    // Rows are added in the order of m_batch. OnStart counts through it in the same order to match
    // a tick to its device, so the list must not be filled in another one.
    for (const auto& [key, device] : m_batch) {
        list->AddRow({QString::number(row + 1), Q(GetDeviceTypeName(device.Model)), Q(device.CloudId), QString(),
                      QString()},
                     static_cast<qulonglong>(key));
        list->SetChecked(row, true);
        ++row;
    }
    FitReportColumns(list);
}

// True lets the run begin. DecideBatchPasswordGate chooses between no check, VerifyDevicePassword
// and asking here; m_verified tells it whether a password was accepted here before.
bool CDialogBatchConfig::PassPasswordGate() {
    IDeviceMgr* mgr = GetDeviceMgr();
    int state = 0;
    const DevicePasswordGate gate = mgr->Connection().Password;
    // For EachCommand the device is not asked for its state: the condition stops at its first
    // part, and the decision gets stateRead false and state 0.
    const bool stateRead = gate != DevicePasswordGate::EachCommand && mgr->GetPasswordState(&state);
    switch (DecideBatchPasswordGate(gate, stateRead, state, m_verified != 0)) {
    case BatchPasswordGate::None: return true;
    case BatchPasswordGate::Verify: {
        std::wstring message;
        BOOL failed = FALSE;
        if (VerifyDevicePassword(message, &failed)) return true;
        // An empty message means there is nothing to tell; the start ends without a box.
        if (!message.empty()) ShowPlainMessage(this, message);
        return false;
    }
    case BatchPasswordGate::Ask: break;
    }
    std::wstring password;
    if (!AskDevicePassword(password)) {
        // Giving up, like a wrong password below, also takes back an earlier acceptance, so the
        // next start cannot rest on it.
        m_verified = 0;
        ShowPlainMessageById(this, batch_config::IDS_ENTER_PASSWORD);
        return false;
    }
    if (!mgr->VerifyPassword(password.c_str())) {
        m_verified = 0;
        ShowPlainMessageById(this, batch_config::IDS_VERIFY_FAILED);
        return false;
    }
    m_verified = 1;
    return true;
}

void CDialogBatchConfig::OnStart() {
    CDeviceCfgMgr* cfgs = CDeviceCfgMgr::GetInstance();
    // The run sends what the current configuration holds, so edits still on the pages have to be
    // saved into it first.
    CPageManager::GetInstance().SavePages(cfgs->GetCurrent());
    if (!PassPasswordGate()) return;
    // Has to come before m_run is cleared: a worker that is not idle may be going through it.
    if (GetState() != STATE_IDLE) return;
    // The rows to write, as ticked now: the worker never reads the list.
    m_run.clear();
    const auto* list = Ctrl<CReportList>(batch_config::IDC_LIST);
    int row = 0;
    for (const auto& [key, device] : m_batch) {
        // The number advances for unticked rows as well, so it stays the place in the list: with
        // rows 0 to 2 and row 1 unticked, m_run holds rows 0 and 2.
        if (row < list->RowCount() && list->IsChecked(row)) m_run.push_back({row, key, device.Model});
        ++row;
    }
    Start();
}

void CDialogBatchConfig::OnStop() {
    // The write in progress may wait for a device: the window does not. The
    // run ends after it, and its end report gives the buttons back.
    SignalStop(TRUE);
    Ctrl<QPushButton>(batch_config::IDC_STOP)->setEnabled(false);
}

// True means a run is on and the close is only noted: the stop is requested, and OnReport closes
// the window at kStateEnded.
bool CDialogBatchConfig::CloseAfterRun() {
    if (!m_running) return false;
    m_closeAfterRun = true;
    OnStop();
    return true;
}

void CDialogBatchConfig::reject() {
    if (CloseAfterRun()) return;
    CBaseDlg::reject();
}

void CDialogBatchConfig::closeEvent(QCloseEvent* event) {
    if (CloseAfterRun()) {
        // An accepted event would close the window although the run has not ended.
        event->ignore();
        return;
    }
    CBaseDlg::closeEvent(event);
}

// FALSE takes an earlier stop back; with the signal still set, Run would cancel before its first
// row.
void CDialogBatchConfig::SignalStop(BOOL stop) {
    if (stop) m_stop.Set();
    else m_stop.Reset();
}

// The worker's part. Model and configuration are fetched once, so all rows of a run are judged by
// the same model.
DWORD CDialogBatchConfig::Run() {
    emit report(batch_config::kKindState, Progress::kStateStarted, -1, 0);
    CDeviceCfgMgr* cfgs = CDeviceCfgMgr::GetInstance();
    const int model = cfgs->GetCurrent();
    IDeviceCfg* cfg = cfgs->GetCurCfg();
    bool cancelled = false;
    std::vector<RunRow> written;
    for (const RunRow& r : m_run) {
        if (m_stop.IsSet()) {
            // The row about to be written is the one the cancel leaves undone.
            emit report(batch_config::kKindState, Progress::kStateCancelled, r.row, 0);
            cancelled = true;
            break;
        }
        emit report(batch_config::kKindState, Progress::kStateCfgBegin, -1, 0);
        // The configuration is the current model's: a device of another model gets nothing.
        const int result = r.model != model || !cfg ? kBatchOtherModel : cfg->DownloadViaCloud(r.key);
        emit report(batch_config::kKindState, Progress::kStateCfgEnd, -1, 0);
        // A result of 0 is success. The value tells OnReport which case it is, and the code
        // carries the result from which it finds the reason.
        emit report(batch_config::kKindRow, result == 0 ? 1 : 0, r.row, result);
        if (result == 0) written.push_back(r);
    }
    // A stop that came during the last write ends the run at once, leaving no row undone.
    if (!cancelled) ConfirmWritten(cfg, written);
    // Reached after a cancel and after a failed wait too. The buttons and a close that was put off
    // depend on this report.
    emit report(batch_config::kKindState, Progress::kStateEnded, -1, 0);
    return 0;
}

void CDialogBatchConfig::ConfirmWritten(IDeviceCfg* cfg, const std::vector<RunRow>& written) {
    // Each device written is asked what it holds, once a second for at most
    // 30 s, until it holds what was sent; the device the program is connected
    // to tells nothing about them.
    emit report(batch_config::kKindState, Progress::kStatePollBegin, -1, 0);
    // A code of 0 makes OnReport say that nothing was written, where 0 confirmed of 0 would
    // otherwise read as full success.
    if (written.empty()) {
        emit report(batch_config::kKindConfirmed, 0, -1, 0);
        return;
    }
    struct Pending {
        RunRow row;
        bool answered = false;  // it gave an image at least once
        bool settled = false;
    };
    std::vector<Pending> pending;
    for (const RunRow& r : written) pending.push_back({r});
    IDeviceMgr* mgr = GetDeviceMgr();
    int confirmed = 0, open = static_cast<int>(pending.size());
    // Each round waits first and reads then, so a device has a second before the first question.
    // The loop ends early once open is 0.
    for (int countdown = kConfigPollSeconds; open > 0 && countdown > 0; --countdown) {
        switch (m_wait(m_stop, std::chrono::milliseconds(1000))) {
        // The wait watches m_stop, so a stop does not sit out the second. Row -1 belongs to no
        // device: the log gets its line and the written rows keep the status they had.
        case ConfigPollWait::Signalled: emit report(batch_config::kKindState, Progress::kStateCancelled, -1, 0); return;
        case ConfigPollWait::Failed: return;
        case ConfigPollWait::TimedOut: break;
        }
        for (Pending& p : pending) {
            if (p.settled) continue;
            ByteBuffer held;
            // cfg needs no null check: without a configuration Run gives each row
            // kBatchOtherModel, a failure, and written stays empty.
            const ConfigHeld found = mgr->ReadBatchDeviceConfig(p.row.key, held)
                                         ? cfg->CompareHeldImage(std::string(held.begin(), held.end()))
                                         : ConfigHeld::NotRead;
            if (found == ConfigHeld::NotRead) continue;
            p.answered = true;
            // The device may still hold its former configuration, so it is asked again next round;
            // only the end of the polling makes this a failure.
            if (found == ConfigHeld::Differs) continue;
            p.settled = true;
            --open;
            // What is left is an image that is the same or one that could not be judged. Both
            // settle the row, but only the first counts as confirmed.
            const bool same = found == ConfigHeld::Same;
            confirmed += same ? 1 : 0;
            emit report(batch_config::kKindHeld, same ? batch_config::kHeldSame : batch_config::kHeldUnreadable,
                        p.row.row, 0);
        }
    }
    for (const Pending& p : pending)
        if (!p.settled)
            emit report(batch_config::kKindHeld, p.answered ? batch_config::kHeldOther : batch_config::kHeldNoAnswer,
                        p.row.row, 0);
    // Example: of three written devices one holds the same, one is unreadable and one differs to
    // the end. The value is then 1 and the code 3, and the third was reported as kHeldOther just
    // above.
    emit report(batch_config::kKindConfirmed, confirmed, -1, static_cast<int>(written.size()));
}

// What value and code mean depends on kind; row is the place in the list, or -1 for reports about
// the whole run.
void CDialogBatchConfig::OnReport(int kind, int value, int row, int code) {
    // Both helpers return functions and not finished texts, so a line can be looked up again after
    // a change of language. Row 0 is written as 1.
    const auto said = [](UINT text) -> CRetextLog::Say { return [text] { return LoadLangString(text); }; };
    const auto rowLine = [row](UINT text) -> CRetextLog::Say {
        return [row, text] { return FillPlaceholders(LoadLangString(text), {std::to_wstring(row + 1)}); };
    };
    switch (kind) {
    case batch_config::kKindState:
        switch (value) {
        case Progress::kStateStarted:
            m_running = 1;
            SetButtons(true);
            AppendLog(said(batch_config::IDS_RUN_STARTED));
            break;
        case Progress::kStateEnded:
            m_running = 0;
            SetButtons(false);
            AppendLog(said(batch_config::IDS_RUN_ENDED));
            // The close noted by CloseAfterRun is carried out here, after the worker's last
            // report; the base call goes past the check in reject.
            if (m_closeAfterRun) {
                m_closeAfterRun = false;
                CBaseDlg::reject();
            }
            break;
        case Progress::kStatePollBegin: AppendLog(said(batch_config::IDS_POLL_BEGIN)); break;
        case Progress::kStateCancelled:
            AppendLog(said(batch_config::IDS_CANCELLED));
            SetOutcome(row, batch_config::IDS_FAILED, batch_config::IDS_CANCELLED);
            break;
        default: break;
        }
        break;
    case batch_config::kKindRow:
        if (value) {
            // Written; done only once the device holds it.
            SetOutcome(row, batch_config::IDS_SENT, 0);
            AppendLog(rowLine(batch_config::IDS_ROW_SENT));
        } else {
            AppendLog(rowLine(batch_config::IDS_ROW_FAILED));
            SetOutcome(row, batch_config::IDS_FAILED, BatchRowReasonId(code));
        }
        break;
    case batch_config::kKindHeld:
        switch (value) {
        case batch_config::kHeldSame:
            SetOutcome(row, batch_config::IDS_SUCCESS, 0);
            AppendLog(rowLine(batch_config::IDS_ROW_SAME));
            break;
        case batch_config::kHeldOther:
            SetOutcome(row, batch_config::IDS_FAILED, batch_config::IDS_REASON_OTHER);
            AppendLog(rowLine(batch_config::IDS_ROW_OTHER));
            break;
        // Takes both the device that gave no image and the one whose image was unreadable; they
        // differ only in the reason.
        default:
            SetOutcome(row, batch_config::IDS_NOT_CONFIRMED,
                       value == batch_config::kHeldNoAnswer ? batch_config::IDS_REASON_NO_ANSWER
                                                            : batch_config::IDS_REASON_UNREADABLE);
            AppendLog(rowLine(batch_config::IDS_ROW_UNCONFIRMED));
            break;
        }
        break;
    case batch_config::kKindConfirmed:
        // The code is the number written and the value the number confirmed: 3 and 3 is full
        // success, while 2 of 3 names both numbers.
        if (code == 0) AppendLog(said(batch_config::IDS_NOTHING_WRITTEN));
        else if (value == code) AppendLog(said(batch_config::IDS_CONFIGURED));
        else
            AppendLog([confirmed = value, written = code] {
                return FillPlaceholders(LoadLangString(batch_config::IDS_SOME_CONFIRMED),
                                        {std::to_wstring(confirmed), std::to_wstring(written)});
            });
        break;
    default: break;
    }
}

void CDialogBatchConfig::SetOutcome(int row, UINT status, UINT reason) {
    // Row -1 from a cancel during polling ends here, as does a row the list no longer has.
    if (row < 0 || row >= Ctrl<CReportList>(batch_config::IDC_LIST)->RowCount()) return;
    // A later outcome replaces the earlier one, which is how a row goes from sent to success or
    // failed.
    m_outcomes[row] = {status, reason};
    ShowOutcomes();
}

void CDialogBatchConfig::ShowOutcomes() {
    auto* list = Ctrl<CReportList>(batch_config::IDC_LIST);
    // Id 0 gives an empty text, so a row without a reason also loses one shown before.
    const auto text = [](UINT id) { return id ? Q(LoadLangString(id)) : QString(); };
    for (const auto& [row, outcome] : m_outcomes) {
        if (row >= list->RowCount()) continue;
        list->topLevelItem(row)->setText(batch_config::kStatusColumn, text(outcome.first));
        list->topLevelItem(row)->setText(batch_config::kReasonColumn, text(outcome.second));
    }
    FitReportColumns(list);
}

void CDialogBatchConfig::AppendLog(CRetextLog::Say say) {
    // The time is taken once, when the line is added; the text comes from say and can follow the
    // language.
    m_log.Add(DeviceLogStamp(m_clock()), std::move(say));
    ShowRetextLog(Ctrl<QPlainTextEdit>(batch_config::IDC_LOG), m_log);
}
