#include "app/pages/device/DialogBatchConfig.h"

#include "app/kit/CtrlTexts.h"
#include "app/device/DeviceUtility.h"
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
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using Progress = CDialogDataSetGetProgress;


}  // namespace

CDialogBatchConfig::CDialogBatchConfig(ICloudAccount* cloud, QWidget* parent)
    : CBaseDlg(batch_config::kTemplate, parent), m_cloud(cloud), m_clock([] {
          SYSTEMTIME now;
          plat::GetLocalTime(&now);
          return now;
      }) {
    // Queued even from the UI thread; a report still queued when the window goes is dropped with it.
    connect(this, &CDialogBatchConfig::report, this, &CDialogBatchConfig::OnReport, Qt::QueuedConnection);
}

CDialogBatchConfig::~CDialogBatchConfig() {
    // The worker ends after the write in progress.
    Stop();
}

void CDialogBatchConfig::BuildDialog() {
    auto* list = AddCheckedReportList(*this, batch_config::IDC_LIST, batch_config::kColumns, 200);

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
    for (int id : {batch_config::IDC_PICK, batch_config::IDC_STOP}) Ctrl<QPushButton>(id)->setAutoDefault(false);
    SetButtons(false);

    connect(Ctrl<QPushButton>(batch_config::IDC_PICK), &QPushButton::clicked, this, &CDialogBatchConfig::OnPick);
    connect(Ctrl<QPushButton>(batch_config::IDC_START), &QPushButton::clicked, this, &CDialogBatchConfig::OnStart);
    connect(Ctrl<QPushButton>(batch_config::IDC_STOP), &QPushButton::clicked, this, &CDialogBatchConfig::OnStop);
}

BOOL CDialogBatchConfig::OnDialogDestroy() {
    Stop();
    return TRUE;
}

void CDialogBatchConfig::SetButtons(bool running) {
    Ctrl<QPushButton>(batch_config::IDC_PICK)->setEnabled(!running);
    Ctrl<QPushButton>(batch_config::IDC_START)->setEnabled(!running);
    Ctrl<QPushButton>(batch_config::IDC_STOP)->setEnabled(running);
}

void CDialogBatchConfig::OnPick() {
    auto* list = Ctrl<CReportList>(batch_config::IDC_LIST);
    list->ClearRows();
    m_batch.clear();
    CDialogCloudDevices pick(m_cloud, this);
    pick.batchMode = 1;
    if (pick.DoModal() == IDOK) m_batch = pick.batchDevices;
    int row = 0;
    for (const auto& [key, device] : m_batch) {
        list->AddRow({QString::number(row + 1), Q(GetDeviceTypeName(device.Model)), Q(device.CloudId), QString(),
                      QString()},
                     static_cast<qulonglong>(key));
        list->SetChecked(row, true);
        ++row;
    }
    FitReportColumns(list);
}

bool CDialogBatchConfig::PassPasswordGate() {
    IDeviceMgr* mgr = GetDeviceMgr();
    int state = 0;
    const DevicePasswordGate gate = mgr->Connection().Password;
    const bool stateRead = gate != DevicePasswordGate::EachCommand && mgr->GetPasswordState(&state);
    switch (DecideBatchPasswordGate(gate, stateRead, state, m_verified != 0)) {
    case BatchPasswordGate::None: return true;
    case BatchPasswordGate::Verify: {
        std::wstring message;
        BOOL failed = FALSE;
        if (VerifyDevicePassword(message, &failed)) return true;
        if (!message.empty()) ShowPlainMessage(this, message);
        return false;
    }
    case BatchPasswordGate::Ask: break;
    }
    std::wstring password;
    if (!AskDevicePassword(password)) {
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
    CPageManager::GetInstance().SavePages(cfgs->GetCurrent());
    if (!PassPasswordGate()) return;
    if (GetState() != STATE_IDLE) return;
    // The rows to write, as ticked now: the worker never reads the list.
    m_run.clear();
    const auto* list = Ctrl<CReportList>(batch_config::IDC_LIST);
    int row = 0;
    for (const auto& [key, device] : m_batch) {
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
        event->ignore();
        return;
    }
    CBaseDlg::closeEvent(event);
}

void CDialogBatchConfig::SignalStop(BOOL stop) {
    if (stop) m_stop.Set();
    else m_stop.Reset();
}

DWORD CDialogBatchConfig::Run() {
    emit report(batch_config::kKindState, Progress::kStateStarted, -1, 0);
    CDeviceCfgMgr* cfgs = CDeviceCfgMgr::GetInstance();
    const int model = cfgs->GetCurrent();
    IDeviceCfg* cfg = cfgs->GetCurCfg();
    bool cancelled = false;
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
        emit report(batch_config::kKindRow, result == 0 ? 1 : 0, r.row, result);
    }
    if (!cancelled) {
        // The poll asks the device the program is connected to. A stop that
        // came during the last write ends it at once, leaving no row undone.
        emit report(batch_config::kKindState, Progress::kStatePollBegin, -1, 0);
        int state = 0;
        switch (PollConfigResult(*GetDeviceMgr(), m_stop, m_wait)) {
        case ConfigPollResult::Cancelled: state = Progress::kStateCancelled; break;
        case ConfigPollResult::WaitFailed: break;
        case ConfigPollResult::DeviceGone: state = Progress::kStateDeviceGone; break;
        case ConfigPollResult::Configured: state = Progress::kStateDeviceConfigured; break;
        case ConfigPollResult::TimedOut: state = Progress::kStatePollTimeout; break;
        }
        if (state) emit report(batch_config::kKindState, state, -1, 0);
    }
    emit report(batch_config::kKindState, Progress::kStateEnded, -1, 0);
    return 0;
}

void CDialogBatchConfig::OnReport(int kind, int value, int row, int code) {
    auto* list = Ctrl<CReportList>(batch_config::IDC_LIST);
    const auto setCell = [list](int r, int column, const std::wstring& text) {
        if (r < 0 || r >= list->RowCount()) return;
        list->topLevelItem(r)->setText(column, Q(text));
        FitReportColumns(list);
    };
    if (kind == batch_config::kKindState) {
        switch (value) {
        case Progress::kStateStarted:
            m_running = 1;
            SetButtons(true);
            AppendLog(LoadLangString(batch_config::IDS_RUN_STARTED));
            break;
        case Progress::kStateEnded:
            m_running = 0;
            SetButtons(false);
            AppendLog(LoadLangString(batch_config::IDS_RUN_ENDED));
            if (m_closeAfterRun) {
                m_closeAfterRun = false;
                CBaseDlg::reject();
            }
            break;
        case Progress::kStatePollBegin: AppendLog(LoadLangString(batch_config::IDS_POLL_BEGIN)); break;
        case Progress::kStateDeviceConfigured: AppendLog(LoadLangString(batch_config::IDS_CONFIGURED)); break;
        case Progress::kStateDeviceGone: AppendLog(LoadLangString(batch_config::IDS_DEVICE_FAILED)); break;
        case Progress::kStatePollTimeout: AppendLog(LoadLangString(batch_config::IDS_POLL_TIMEOUT)); break;
        case Progress::kStateCancelled:
            AppendLog(LoadLangString(batch_config::IDS_CANCELLED));
            setCell(row, batch_config::kStatusColumn, LoadLangString(batch_config::IDS_FAILED));
            setCell(row, batch_config::kReasonColumn, LoadLangString(batch_config::IDS_CANCELLED));
            break;
        default: break;
        }
        return;
    }
    if (kind != batch_config::kKindRow) return;
    if (value) {
        setCell(row, batch_config::kStatusColumn, LoadLangString(batch_config::IDS_SUCCESS));
        setCell(row, batch_config::kReasonColumn, L"");
        AppendLog(FillPlaceholders(LoadLangString(batch_config::IDS_ROW_DONE), {std::to_wstring(row + 1)}));
    } else {
        AppendLog(FillPlaceholders(LoadLangString(batch_config::IDS_ROW_FAILED), {std::to_wstring(row + 1)}));
        setCell(row, batch_config::kStatusColumn, LoadLangString(batch_config::IDS_FAILED));
        setCell(row, batch_config::kReasonColumn, LoadLangString(BatchRowReasonId(code)));
    }
}

void CDialogBatchConfig::AppendLog(const std::wstring& text) {
    m_log += FormatBatchLogLine(m_clock(), text);
    auto* box = Ctrl<QPlainTextEdit>(batch_config::IDC_LOG);
    box->setPlainText(EditLines(m_log));
    if (QScrollBar* bar = box->verticalScrollBar()) bar->setValue(bar->maximum());
}
