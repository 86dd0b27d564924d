/*
 * Carries a configuration and its DBC files to or from a device on a worker thread while a modal
 * window shows the progress. Run does the transfers and never touches the widgets: it emits queued
 * signals, and OnProgressMessage turns them into button states, the state line and the log on the
 * window's thread. The two sides share the device held at the start, the stop signal raised by the
 * cancel button, and m_cancelled, which the window sets and the worker reads between stages.
 * Direction, stages and channel count have to be in place before DoModal, because OnDialogInit
 * starts the worker. Texts are kept as functions, so a language change can say them again.
 */
#include "app/pages/device/DialogDataSetGetProgress.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlTexts.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/navigation/PageManager.h"
#include "app/device/DeviceUtility.h"
#include "app/device/DbcInfoText.h"
#include "app/device/DeviceDbcFiles.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/pages/logic/DeviceTexts.h"
#include "platform/NumText.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Ids are handed to LoadLangString at the moment a line is shown or said again; storing the loaded
// text instead would freeze its language.
constexpr UINT IDS_CHANNEL = 313;
constexpr UINT IDS_DOWNLOAD_CFG_FAILED = 436;
constexpr UINT IDS_UPLOAD_CFG_FAILED = 437;
constexpr UINT IDS_UPLOAD_CFG_OK = 438;
constexpr UINT IDS_DEVICE_CFG_FAILED = 662;
constexpr UINT IDS_USER_CANCELLED = 1189;
constexpr UINT IDS_DBC_DOWNLOAD_OK = 1231;
constexpr UINT IDS_DBC_UPLOAD_OK = 1232;
constexpr UINT IDS_CAPTION_UPLOAD = 1233;
constexpr UINT IDS_CAPTION_DOWNLOAD = 1234;
constexpr UINT IDS_DBC_DOWNLOAD_NONE = 1235;
constexpr UINT IDS_DBC_UPLOAD_NONE = 1236;
constexpr UINT IDS_DBC_DOWNLOAD_FAILED = 1237;
constexpr UINT IDS_DBC_UPLOAD_FAILED = 1238;
constexpr UINT IDS_DBC_UPLOAD_BEGIN = 1239;
constexpr UINT IDS_DBC_UPLOAD_END = 1240;
constexpr UINT IDS_DBC_DOWNLOAD_BEGIN = 1241;
constexpr UINT IDS_DBC_DOWNLOAD_END = 1242;
constexpr UINT IDS_CFG_DOWNLOAD_BEGIN = 1243;
constexpr UINT IDS_CFG_UPLOAD_BEGIN = 1244;
constexpr UINT IDS_CFG_DOWNLOAD_END = 1245;
constexpr UINT IDS_CFG_UPLOAD_END = 1246;
constexpr UINT IDS_DOWNLOAD_CFG_OK = 1247;
constexpr UINT IDS_DEVICE_CONFIGURED = 1253;
constexpr UINT IDS_POLL_BEGIN = 1254;
constexpr UINT IDS_PAGES_KEPT = 4815;
constexpr UINT IDS_DEVICE_HOLDS_OTHER = 4930;
constexpr UINT IDS_SENT_NOT_CONFIRMED = 4931;
constexpr UINT IDS_SENT_NO_READ_BACK = 5307;

}  // namespace

// A null dbc selects the installed GetDeviceDbcFiles, so a caller can pass its own access to the
// DBC files. Nothing is transferred here: the window's controls do not exist until BuildDialog.
CDialogDataSetGetProgress::CDialogDataSetGetProgress(QWidget* parent, IDeviceDbcFiles* dbc)
    : CBaseDlg(IDD, parent), m_dbc(dbc ? dbc : GetDeviceDbcFiles()) {
    // A queued signal stores copies of its arguments until the receiver's event loop runs, so Qt
    // must know SaidLines as a metatype.
    qRegisterMetaType<SaidLines>();
    // The default wait of the configuration poll; RunConfigTransferDialog may replace it before
    // the worker starts.
    m_wait = RealConfigPollWait();
    // Read by AppendLog for each line, so a stamp gives the time the window logged the line, not
    // the time the worker posted it.
    m_clock = [] {
        SYSTEMTIME now;
        plat::GetLocalTime(&now);
        return now;
    };
    // Queued even when emitted on the UI thread: the window sees the states in
    // the order they were posted, after the current event.
    connect(this, &CDialogDataSetGetProgress::progressMessage, this, &CDialogDataSetGetProgress::OnProgressMessage,
            Qt::QueuedConnection);
    connect(this, &CDialogDataSetGetProgress::dbcStageDecided, this,
            [this](bool inUse) {
                // The signal comes from the worker once PrepareDbcChannels has decided; the test
                // covers a window whose controls are not built.
                if (m_dbcButton) m_dbcButton->setEnabled(inUse);
            },
            Qt::QueuedConnection);
    // Run emits this after posting kStateEnded. Both are queued from the same thread to this
    // window, so m_closeAllowed is already true when reject runs; a direct call would find it
    // false and be refused.
    connect(this, &CDialogDataSetGetProgress::closeRequested, this, &CDialogDataSetGetProgress::reject,
            Qt::QueuedConnection);
}

CDialogDataSetGetProgress::~CDialogDataSetGetProgress() {
    // The worker posts to this window: it ends before the window goes.
    Stop();
}

// Creates the controls and ties them to their texts and handlers. The state line and the log are
// read-only, as their content comes from the worker's messages.
void CDialogDataSetGetProgress::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* stateLabel = AddCtrl<QLabel>(IDC_STATE_LABEL);
    m_state = AddCtrl<QLineEdit>(IDC_STATE);
    m_state->setReadOnly(true);
    grid->addWidget(stateLabel, 0, 0);
    grid->addWidget(m_state, 0, 1);
    m_progress = AddCtrl<QProgressBar>(IDC_PROGRESS);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, 1, 1);
    auto* logLabel = AddCtrl<QLabel>(IDC_LOG_LABEL);
    m_logBox = AddCtrl<QPlainTextEdit>(IDC_LOG);
    m_logBox->setReadOnly(true);
    m_logBox->setMinimumSize(420, 160);
    grid->addWidget(logLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(m_logBox, 2, 1);
    layout->addLayout(grid, 1);

    auto* buttons = new QHBoxLayout;
    m_dbcButton = AddCtrl<QPushButton>(IDC_DBC_MANAGER);
    m_cancel = AddCtrl<QPushButton>(IDC_CANCEL);
    m_close = AddCtrl<QPushButton>(IDC_CLOSE);
    // Inside a QDialog push buttons are auto-default, and Enter could press one of them during a
    // transfer.
    for (QPushButton* b : {m_dbcButton, m_cancel, m_close}) b->setAutoDefault(false);
    buttons->addWidget(m_dbcButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    for (int id : {IDC_STATE_LABEL, IDC_LOG_LABEL, IDC_DBC_MANAGER, IDC_CANCEL, IDC_CLOSE}) BindTemplateText(id);
    // What the program said, in the language chosen now.
    BindRetext(m_logBox, [this] {
        // The log entries are said again first, then the box is refilled from them; the other
        // order would show the old language.
        m_log.Retext();
        ShowRetextLog(m_logBox, m_log);
        // m_stateSay is empty until the first ShowState, and calling an empty std::function
        // throws.
        if (m_stateSay) m_state->setText(QString::fromStdWString(m_stateSay()));
    });
    connect(m_cancel, &QPushButton::clicked, this, &CDialogDataSetGetProgress::OnCancelButton);
    connect(m_close, &QPushButton::clicked, this, &CDialogDataSetGetProgress::OnCloseButton);
    connect(m_dbcButton, &QPushButton::clicked, this, &CDialogDataSetGetProgress::OnDbcManager);
}

// Without a held device the name passed on is empty. Called again on a language change, so the
// caption is built from the held device and not from the current one.
void CDialogDataSetGetProgress::SetCaption() {
    const std::wstring caption = LoadLangString(m_direction == kTransferDownload ? IDS_CAPTION_DOWNLOAD : IDS_CAPTION_UPLOAD);
    setWindowTitle(QString::fromStdWString(CaptionNamingDevice(caption, m_held ? DeviceTitleText(m_held->device) : L"")));
}

BOOL CDialogDataSetGetProgress::OnDialogInit() {
    // The device the transfer goes to, whatever device is chosen meanwhile.
    if (GetState() == STATE_IDLE) m_held = GetDeviceMgr()->HoldCurrentDevice();
    // Follows the hold above, since the caption names the held device.
    SetCaption();
    // All three buttons start disabled. The worker's kStateStarted enables cancel, kStateEnded
    // enables close, and the DBC button waits for dbcStageDecided.
    m_close->setEnabled(false);
    m_cancel->setEnabled(false);
    m_dbcButton->setEnabled(false);
    // Comes last: from here the worker reads m_held and the job's fields, and its messages expect
    // the controls to exist.
    if (GetState() == STATE_IDLE) Start();
    return TRUE;
}

void CDialogDataSetGetProgress::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    SetCaption();
}

// The signal stays raised until it is reset, so a stop asked for during a long device call is
// still there when the worker next looks.
void CDialogDataSetGetProgress::SignalStop(BOOL stop) {
    if (stop) m_stop.Set();
    else m_stop.Reset();
}

// Asks for the stop and returns at once, without waiting for the worker. The window stays locked
// until kStateEnded arrives, because the device call in progress has to return first.
void CDialogDataSetGetProgress::OnCancelButton() {
    SignalStop(TRUE);
    m_cancel->setEnabled(false);
}

// The permission is set before reject, which does nothing without it.
void CDialogDataSetGetProgress::OnCloseButton() {
    m_closeAllowed = true;
    reject();
}

// The manager is opened through the shell's hook; when no handler is installed, the button has no
// effect.
void CDialogDataSetGetProgress::OnDbcManager() {
    if (auto& open = GetShellDialogs().dbcFileManager) open(this);
}

// Enter, Esc and the title bar's close button reach accept, reject and closeEvent. All three hold
// the window open while m_closeAllowed is false, so it does not vanish under a running transfer.
void CDialogDataSetGetProgress::accept() {
    if (m_closeAllowed) CBaseDlg::accept();
}

void CDialogDataSetGetProgress::reject() {
    if (m_closeAllowed) CBaseDlg::reject();
}

void CDialogDataSetGetProgress::closeEvent(QCloseEvent* event) {
    if (!m_closeAllowed) {
        event->ignore();
        return;
    }
    CBaseDlg::closeEvent(event);
}

// Gives an empty text before BuildDialog has made the state line.
std::wstring CDialogDataSetGetProgress::StateText() const {
    return m_state ? m_state->text().toStdWString() : std::wstring();
}

// Worker -----------------------------------------------------------------------------------------------

void CDialogDataSetGetProgress::Post(int kind, int value) { emit progressMessage(kind, value, SaidLines()); }

// A null pointer posts value 0, which OnProgressMessage skips; a list posts 1 and travels as a
// copy, so the caller's may go out of scope at once.
void CDialogDataSetGetProgress::PostLines(const SaidLines* lines) {
    emit progressMessage(kKindLog, lines ? 1 : 0, lines ? *lines : SaidLines());
}

// Towards the device the DBC files go first and the configuration last; from the device the
// configuration comes first, because it determines the channel list. A failed configuration read
// does not skip the DBC stage, but a cancel the window has already handled does.
DWORD CDialogDataSetGetProgress::Run() {
    // Every request of the run, the DBC files' included, goes to the device held.
    IDeviceMgr* devices = GetDeviceMgr();
    // Declared before routed, which takes the bare pointer: locals are destroyed in reverse order,
    // so the held device outlives its use.
    const HeldDevice held = m_held ? m_held : devices->HoldCurrentDevice();
    // A named object, so it lasts until Run returns; an unnamed temporary would be destroyed at
    // the end of this statement, before the first request.
    const CHeldDeviceCalls routed(*devices, held.get());
    Post(kKindState, kStateStarted);
    if (m_direction == kTransferDownload) {
        PrepareDbcChannels();
        if (m_dbcStage) DownloadDbcFiles();
        // m_cancelled is set when the window handles kStateCancelled, which may be after the
        // worker gets here. DownloadConfig therefore looks at the stop signal itself as well.
        if (m_cfgStage && !m_cancelled.load()) DownloadConfig();
    } else {
        if (m_cfgStage) UploadConfig();
        // The channel list comes from the configuration just read.
        PrepareDbcChannels();
        if (m_dbcStage && !m_cancelled.load()) UploadDbcFiles();
    }
    Post(kKindState, kStateEnded);
    // A transfer that failed stays open: its log says what happened, and the
    // user closes it having read that.
    if (m_autoClose && ConfigTravelled()) emit closeRequested();
    return 0;
}

// Decides m_dbcStage afresh, replacing the value taken from the job: 1 when the device takes files
// and at least one listed channel is enabled, otherwise 0. The window learns the outcome either
// way.
void CDialogDataSetGetProgress::PrepareDbcChannels() {
    m_dbcStage = 0;
    // The DBC files go where the device takes files.
    if (GetDeviceMgr()->Connection().DeviceFiles) {
        IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
        m_dbcList.clear();
        // The rebuild precedes the read, so m_dbcList is filled from the list as it stands
        // afterwards.
        cfg->SetParam(IDeviceCfg::ParamDbcRebuild, nullptr, 0);
        cfg->GetParam(IDeviceCfg::ParamDbcList, &m_dbcList, 1);
        for (const CANFDDbcChannelCfg& c : m_dbcList)
            if (c.Enable != 0) m_dbcStage = 1;
    }
    emit dbcStageDecided(m_dbcStage != 0);
}

void CDialogDataSetGetProgress::DownloadDbcFiles() { TransferDbcFiles(true); }

void CDialogDataSetGetProgress::UploadDbcFiles() { TransferDbcFiles(false); }

// One loop serves both directions. A channel's failure is reported and the loop goes on with the
// next; a stop signal ends it before the next channel begins.
void CDialogDataSetGetProgress::TransferDbcFiles(bool towards) {
    Post(kKindState, kStateDbcBegin);
    // Towards the device every entry of the list goes; from it at most the model's channels.
    const size_t count = towards ? m_dbcList.size() : std::min(m_dbcList.size(), static_cast<size_t>(std::max(m_canCount, 0)));
    for (size_t i = 0; i < count; ++i) {
        if (StopSignalled()) {
            Post(kKindState, kStateCancelled);
            break;
        }
        const int channel = static_cast<int>(i);
        const bool inUse = m_dbcList[i].Enable != 0;
        // Packs the channel and its facts into the one int a message carries; OnProgressMessage
        // unpacks them with the same shift and mask. kFlagDbcItem tells a channel's result from
        // the configuration's.
        int flags = (channel & kChannelMask) << kChannelShift | (inUse ? kFlagInUse : 0) | (towards ? kFlagDownload : 0) |
                    kFlagDbcItem;
        std::unique_ptr<SaidLines> lines;
        // A disabled channel makes no device call but still posts its result, so the log accounts
        // for it with a line of its own.
        if (inUse) {
            std::vector<DbcTransferFailure> failures;
            bool present = false;
            const bool ok = towards ? m_dbc->DownloadToDevice(channel, present, failures)
                                    : m_dbc->UploadFromDevice(channel, present, failures);
            if (ok) flags |= kFlagSuccess;
            lines = std::make_unique<SaidLines>();
            // Each failure is copied into its function: the text is made later on the window's
            // thread, when this vector is gone.
            for (const DbcTransferFailure& failure : failures)
                lines->push_back([failure] { return DbcTransferFailureText(failure); });
        }
        // The manager's texts follow the channel's result line towards the device and precede it from the device.
        if (towards) Post(kKindResult, flags);
        PostLines(lines.get());
        if (!towards) Post(kKindResult, flags);
    }
    Post(kKindState, kStateDbcEnd);
}

// Sends the configuration, then polls until the device's own content settles the outcome.
// Acceptance of the write alone leaves m_cfgTravelled unchanged.
void CDialogDataSetGetProgress::DownloadConfig() {
    if (StopSignalled()) {
        Post(kKindState, kStateCancelled);
        return;
    }
    Post(kKindState, kStateCfgBegin);
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    // Bit 0 of the result means the device took the configuration; the other bits are not looked
    // at.
    const int result = cfg->DownloadToDevice(0);
    // The stage's end reads as done: it is shown only when the device took the configuration.
    if (result & 1) Post(kKindState, kStateCfgEnd);
    if (!(result & 1)) {
        // kFlagDownload without kFlagSuccess reads as a failed download in the window. The reason
        // follows it, so the log gives the failure before its cause.
        Post(kKindResult, kFlagDownload);
        PostWhyFailed(false);
        return;
    }

    // A device may take the configuration and then restart, and come back
    // with the one it had: the download is done only once what the device
    // holds reads back as what was sent. Before that, nothing says so; a poll
    // that ends without it is a failed download, told with its reason. The
    // poll asks the device as it is selected now: its connection record (with
    // the address network requests carry) stays as it was.
    Post(kKindState, kStatePollBegin);
    // The result goes before the state because both write the state line and the later one stays.
    // A confirmed download logs IDS_DOWNLOAD_CFG_OK and then leaves IDS_DEVICE_CONFIGURED
    // standing.
    auto ended = [this](bool confirmed, int state) {
        m_cfgTravelled = confirmed;
        Post(kKindResult, (confirmed ? kFlagSuccess : 0) | kFlagDownload);
        Post(kKindState, state);
    };
    // DeviceGone, Configured and HoldsOther go through ended and settle m_cfgTravelled; the other
    // outcomes leave it untouched. m_stop is passed along so that a cancel can end the wait
    // between two checks.
    switch (PollConfigResult(*GetDeviceMgr(), [cfg] { return cfg->CheckHeldByDevice(); }, m_stop, m_wait)) {
    case ConfigPollResult::Cancelled: Post(kKindState, kStateCancelled); break;
    case ConfigPollResult::WaitFailed: break;
    case ConfigPollResult::DeviceGone: ended(false, kStateDeviceGone); break;
    case ConfigPollResult::Configured: ended(true, kStateDeviceConfigured); break;
    case ConfigPollResult::HoldsOther: ended(false, kStateHoldsOther); break;
    // Neither done nor failed: the line says what is known, no result line.
    // The device took the whole write; only what it holds is not known.
    case ConfigPollResult::NotConfirmable: Post(kKindState, kStateNotConfirmed); break;
    case ConfigPollResult::TimedOut: Post(kKindState, kStateNoReadBack); break;
    }
}

// Reads the device's configuration into the current one. The pages are not touched here; the
// window reloads them when it handles the successful result.
void CDialogDataSetGetProgress::UploadConfig() {
    if (StopSignalled()) {
        Post(kKindState, kStateCancelled);
        return;
    }
    Post(kKindState, kStateCfgBegin);
    const int result = CDeviceCfgMgr::GetInstance()->GetCurCfg()->UploadFromDevice(0);
    m_cfgTravelled = (result & 1) != 0;
    if (result & 1) Post(kKindState, kStateCfgEnd);
    // Success gives 1 << 2 = 4 and failure 0. With neither kFlagDownload nor kFlagDbcItem set, the
    // window takes it as the result of a configuration read from the device.
    Post(kKindResult, (result & 1) << 2);
    // A configuration that came but did not read is the device's answer that could not be read.
    if (!(result & 1)) PostWhyFailed(true);
}

// Must follow the failed call directly, since LastReply tells about the latest exchange and
// another request would replace it. answerRead says that the caller was reading an answer, not
// sending.
void CDialogDataSetGetProgress::PostWhyFailed(bool answerRead) {
    // Asked on this thread, right after the calls it tells about.
    IDeviceMgr* devices = GetDeviceMgr();
    switch (const DeviceReply reply = devices->LastReply()) {
    case DeviceReply::NoAnswer: Post(kKindState, kStateNoAnswer); break;
    case DeviceReply::Unreadable: Post(kKindState, kStateUnreadable); break;
    case DeviceReply::Answered:
        // An answer that arrived while the read still failed is reported as unreadable. After a
        // failed send the same reply adds no line.
        if (answerRead) Post(kKindState, kStateUnreadable);
        break;
    case DeviceReply::Garbled:
    case DeviceReply::Late:
    case DeviceReply::PortInUse:
    case DeviceReply::OtherDevice:
    case DeviceReply::NoRoute:
    case DeviceReply::CloudFailed: {
        // What came is told with its counts, which only this thread has.
        const SaidLines why{[reply, device = devices->GetCurDevice(), detail = devices->LastReplyDetail()] {
            return DeviceReplyText(reply, device, detail);
        }};
        PostLines(&why);
        break;
    }
    default: break;
    }
}

// Window -----------------------------------------------------------------------------------------------

void CDialogDataSetGetProgress::ShowState(UINT textId) {
    // Keeps the function and not its text, so BindRetext's handler can rebuild the state line in
    // another language.
    m_stateSay = [textId] { return LoadLangString(textId); };
    if (m_state) m_state->setText(QString::fromStdWString(m_stateSay()));
    AppendLog(m_stateSay);
}

// Handles the worker's messages on the window's thread in the order they were posted: states drive
// the buttons and the state line, results become outcome texts, and log messages bring ready-made
// lines.
void CDialogDataSetGetProgress::OnProgressMessage(int kind, int value, const SaidLines& lines) {
    const bool down = m_direction == kTransferDownload;
    if (kind == kKindState) {
        switch (value) {
        case kStateStarted:
            m_close->setEnabled(false);
            m_cancel->setEnabled(true);
            m_progress->setRange(0, 0);  // busy: the bar runs by itself
            m_marquee = true;
            // Locks the window again for this run; kStateEnded below undoes each of these settings
            // except m_cancelled, which keeps its value for the run.
            m_closeAllowed = false;
            m_cancelled = 0;
            break;
        case kStateEnded:
            m_close->setEnabled(true);
            m_cancel->setEnabled(false);
            m_progress->setRange(0, 100);
            m_progress->setValue(0);
            m_marquee = false;
            m_closeAllowed = true;
            break;
        // The same state serves both directions; the job's direction picks the text.
        case kStateDbcBegin: ShowState(down ? IDS_DBC_DOWNLOAD_BEGIN : IDS_DBC_UPLOAD_BEGIN); break;
        case kStateDbcEnd: ShowState(down ? IDS_DBC_DOWNLOAD_END : IDS_DBC_UPLOAD_END); break;
        case kStateCfgBegin: ShowState(down ? IDS_CFG_DOWNLOAD_BEGIN : IDS_CFG_UPLOAD_BEGIN); break;
        case kStateCfgEnd: ShowState(down ? IDS_CFG_DOWNLOAD_END : IDS_CFG_UPLOAD_END); break;
        case kStateDeviceGone: ShowState(IDS_DEVICE_CFG_FAILED); break;
        case kStateDeviceConfigured: ShowState(IDS_DEVICE_CONFIGURED); break;
        case kStateHoldsOther: ShowState(IDS_DEVICE_HOLDS_OTHER); break;
        case kStateNotConfirmed: ShowState(IDS_SENT_NOT_CONFIRMED); break;
        case kStateNoReadBack: ShowState(IDS_SENT_NO_READ_BACK); break;
        case kStatePollBegin: ShowState(IDS_POLL_BEGIN); break;
        // The reason is a sentence: the log below the state line holds it whole.
        case kStateNoAnswer:
        case kStateUnreadable:
            // The held device is named, and the current one stands in when none is held. Both
            // values are captured, so a later change of device does not alter a line already
            // logged.
            AppendLog([reply = value == kStateNoAnswer ? DeviceReply::NoAnswer : DeviceReply::Unreadable,
                       device = m_held ? m_held->device : GetDeviceMgr()->GetCurDevice()] {
                return DeviceReplyText(reply, device);
            });
            break;
        case kStateCancelled:
            // Run reads this before it begins the second stage of the transfer.
            m_cancelled = 1;
            ShowState(IDS_USER_CANCELLED);
            break;
        default: break;
        }
        return;
    }
    if (kind == kKindResult) {
        // Keeps bits 3 to 7, which tell the kind: kFlagDbcItem for a channel, 0 for the
        // configuration. A configuration read that succeeded posts 4, and 4 & 0xF8 is 0.
        const int kindBits = value & 0xF8;
        const bool towards = (value & kFlagDownload) != 0;
        const bool ok = (value & kFlagSuccess) != 0;
        if (kindBits == kFlagDbcItem) {
            UINT text;
            // The in-use flag is tested first: a disabled channel has no success flag either and
            // would otherwise be logged as failed.
            if (towards) text = !(value & kFlagInUse) ? IDS_DBC_DOWNLOAD_NONE : ok ? IDS_DBC_DOWNLOAD_OK : IDS_DBC_DOWNLOAD_FAILED;
            else text = !(value & kFlagInUse) ? IDS_DBC_UPLOAD_NONE : ok ? IDS_DBC_UPLOAD_OK : IDS_DBC_UPLOAD_FAILED;
            // Undoes the packing of TransferDbcFiles. The number is the list position, so the
            // first channel is logged as 0.
            const int channel = (value >> kChannelShift) & kChannelMask;
            AppendLog([channel, text] {
                return plat::WFormat(L"%ls %d %ls", LoadLangString(IDS_CHANNEL).c_str(), channel,
                                     LoadLangString(text).c_str());
            });
        } else if (kindBits == 0) {
            const UINT text = towards ? (ok ? IDS_DOWNLOAD_CFG_OK : IDS_DOWNLOAD_CFG_FAILED)
                                      : (ok ? IDS_UPLOAD_CFG_OK : IDS_UPLOAD_CFG_FAILED);
            // Only a configuration that was read successfully reloads the pages. It happens here
            // because Qt widgets belong to the window's thread, not the worker's.
            if (!towards && ok) CPageManager::GetInstance().LoadPages(CDeviceCfgMgr::GetInstance()->GetCurrent());
            ShowState(text);
            // After a failed read the pages are not reloaded, and this line tells the user so.
            if (!towards && !ok) AppendLog([] { return LoadLangString(IDS_PAGES_KEPT); });
        }
        return;
    }
    if (kind == kKindLog && value)
        for (const CRetextLog::Say& line : lines) AppendLog(line);
}

// The stamp is fixed when the line is added, while the text stays a function that a language
// change calls again.
void CDialogDataSetGetProgress::AppendLog(CRetextLog::Say say) {
    m_log.Add(DeviceLogStamp(m_clock()), std::move(say));
    ShowRetextLog(m_logBox, m_log);
}

// Opening ----------------------------------------------------------------------------------------------

int RunConfigTransferDialog(QWidget* parent, const ConfigTransferJob& job, IDeviceDbcFiles* dbc,
                            CDialogDataSetGetProgress::StopWait pollWait) {
    CDialogDataSetGetProgress dlg(parent, dbc);
    // An empty pollWait keeps the default set by the constructor.
    if (pollWait) dlg.SetStopWait(std::move(pollWait));
    // The fields are filled before DoModal, whose initialisation starts the worker that reads
    // them; setting them later would race with it.
    dlg.m_direction = job.direction;
    dlg.m_autoClose = job.closeWhenDone ? 1 : 0;
    dlg.m_canCount = job.canCount;
    dlg.m_cfgStage = job.jobWord0;
    dlg.m_dbcStage = job.jobWord1;
    dlg.DoModal();
    // The answer speaks for the configuration alone: a DBC file that failed shows in the log but
    // does not change it.
    return dlg.ConfigTravelled() ? 1 : 0;
}

// Registers the dialog as the shell's configTransfer hook, so callers can run a transfer without
// knowing this class.
void InstallConfigTransferDialog(std::function<IDeviceDbcFiles*()> dbcFiles) {
    // The supplier is copied into the hook and asked at each opening, not at installation. Without
    // one, null is passed and the constructor falls back to GetDeviceDbcFiles.
    GetShellDialogs().configTransfer = [dbcFiles](QWidget* parent, const ConfigTransferJob& job) {
        return RunConfigTransferDialog(parent, job, dbcFiles ? dbcFiles() : nullptr);
    };
}
