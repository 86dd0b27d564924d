/*
 * Builds the transfer page and joins it to its worker. Refresh reads the file list through
 * WaitForDevice() and remembers the device it came from; Start checks that this device is still
 * the current one and hands the folder, the ticked files and a held device to the worker. From
 * then on the page follows the worker's queued reports: OnReport() sorts them by kind, and
 * OnState() sets the buttons, bar, log and device hold. A run is framed by the started and ended
 * states, and what the first one sets up the second one undoes.
 */
#include "app/pages/device/UsbDataTransfer.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/device/DeviceUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogDevFileList.h"
#include "app/pages/device/DialogDevListTransferInfo.h"
#include "app/pages/device/ListCtrlWithRBtn.h"
#include "app/pages/device/RememberedSetting.h"
#include "app/kit/PathEdit.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/QtFileNames.h"
#include "app/pages/device/TERVIXUsbDataTransferThread.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "app/pages/logic/DeviceJobRules.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

QString Lang(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

}  // namespace

// The worker gets no Qt parent because m_worker owns it; with a parent it would have two owners.
CUsbDataTransfer::CUsbDataTransfer(QWidget* parent)
    : CFormPage(IDD_USB_TRANSFER_PAGE, IDD_USB_TRANSFER_TEMPLATE, parent),
      m_worker(std::make_unique<CTERVIXUsbDataTransferThread>()) {
    auto* layout = new QVBoxLayout(this);

    auto* folderGroup = AddCtrl<QGroupBox>(IDC_USB_FOLDER_GROUP);
    auto* folderRow = new QHBoxLayout(folderGroup);
    folderRow->addWidget(AddCtrl<QLabel>(IDC_USB_FOLDER_LABEL, folderGroup));
    folderRow->addWidget(AddCtrl<QLineEdit>(IDC_USB_FOLDER, folderGroup), 1);
    folderRow->addWidget(AddCtrl<QPushButton>(IDC_USB_BROWSE, folderGroup));
    layout->addWidget(folderGroup);

    auto* deviceGroup = AddCtrl<QGroupBox>(IDC_USB_DEVICE_GROUP);
    auto* deviceBox = new QVBoxLayout(deviceGroup);
    auto* hint = AddCtrl<QLabel>(IDC_USB_HINT, deviceGroup);
    hint->setWordWrap(true);
    deviceBox->addWidget(hint);
    auto* deviceButtons = new QHBoxLayout;
    for (int id : {IDC_USB_REFRESH, IDC_USB_STORAGE_OFF, IDC_USB_STORAGE_ON})
        deviceButtons->addWidget(AddCtrl<QPushButton>(id, deviceGroup));
    deviceButtons->addStretch(1);
    deviceBox->addLayout(deviceButtons);
    layout->addWidget(deviceGroup);

    auto* infoGroup = AddCtrl<QGroupBox>(IDC_USB_INFO_GROUP);
    auto* infoBox = new QVBoxLayout(infoGroup);
    m_tabs = AddCtrl<CTabHost>(IDC_USB_TABS, infoGroup);
    m_files = new CDialogDevFileList(m_tabs);
    m_log = new CDialogDevListTransferInfo(m_tabs);
    // The order fixes the tab numbers, files 0 and log 1, by which OnRefresh() and OnState() bring
    // a tab to the front. The titles are functions, so Retext() can ask for them again after a
    // language switch.
    m_tabs->AddChild(m_files, [](int) { return Lang(IDS_USB_TAB_FILES); });
    m_tabs->AddChild(m_log, [](int) { return Lang(IDS_USB_TAB_LOG); });
    m_tabs->setCurrentIndex(0);
    infoBox->addWidget(m_tabs, 1);
    auto* progress = AddCtrl<QProgressBar>(IDC_USB_PROGRESS, infoGroup);
    progress->setRange(0, 100);
    progress->setValue(0);
    infoBox->addWidget(progress);
    auto* runButtons = new QHBoxLayout;
    runButtons->addStretch(1);
    for (int id : {IDC_USB_START, IDC_USB_STOP}) runButtons->addWidget(AddCtrl<QPushButton>(id, infoGroup));
    infoBox->addLayout(runButtons);
    layout->addWidget(infoGroup, 1);

    const std::pair<int, UINT> texts[] = {
        {IDC_USB_FOLDER_LABEL, IDS_USB_FOLDER_LABEL}, {IDC_USB_FOLDER_GROUP, IDS_USB_FOLDER_GROUP},
        {IDC_USB_DEVICE_GROUP, IDS_USB_DEVICE_GROUP}, {IDC_USB_INFO_GROUP, IDS_USB_INFO_GROUP},
        {IDC_USB_BROWSE, IDS_USB_BROWSE},             {IDC_USB_START, IDS_USB_START},
        {IDC_USB_STOP, IDS_USB_STOP},                 {IDC_USB_REFRESH, IDS_USB_REFRESH},
        {IDC_USB_STORAGE_OFF, IDS_USB_STORAGE_OFF},   {IDC_USB_STORAGE_ON, IDS_USB_STORAGE_ON},
        {IDC_USB_HINT, IDS_USB_HINT},
    };
    // Only controls with a fixed text are in the table; the folder edit, the bar and the tabs get
    // their content elsewhere.
    for (const auto& [id, text] : texts) BindText(id, text);
    BindText(m_log->List()->ClearAction(), IDS_DEV_LOG_CLEAR);
    // Tab titles and the file list are not bound by id like the texts above, so they are renewed
    // by hand here.
    BindRetext(m_tabs, [this] {
        m_tabs->Retext();
        m_files->Retext();
    });
    Ctrl<QPushButton>(IDC_USB_STOP)->setEnabled(false);

    connect(Ctrl<QPushButton>(IDC_USB_BROWSE), &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(Ctrl<QPushButton>(IDC_USB_REFRESH), &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(Ctrl<QPushButton>(IDC_USB_STORAGE_OFF), &QPushButton::clicked, this, [this] { OnMassStorage(0); });
    connect(Ctrl<QPushButton>(IDC_USB_STORAGE_ON), &QPushButton::clicked, this, [this] { OnMassStorage(1); });
    connect(Ctrl<QPushButton>(IDC_USB_START), &QPushButton::clicked, this, [this] { OnStart(); });
    connect(Ctrl<QPushButton>(IDC_USB_STOP), &QPushButton::clicked, this, [this] { OnStop(); });
    // The signal is emitted on the worker thread. Queued delivery runs OnReport() on the page's
    // thread, where widgets may be touched, and keeps the reports in the order they were sent.
    connect(m_worker.get(), &CTERVIXUsbDataTransferThread::Report, this, &CUsbDataTransfer::OnReport,
            Qt::QueuedConnection);
}

CUsbDataTransfer::~CUsbDataTransfer() {
    // The stop event first: the worker ends after the file it is reading.
    m_worker->RequestStop();
    // Done before the members and child widgets go. Reports still queued for the page are
    // discarded by Qt when it is destroyed.
    m_worker->Stop();
}

void CUsbDataTransfer::LoadConfig() {
    // The field is filled with ShowPath() and read with PathIn() throughout this page; keep to the
    // pair, as the text shown need not be the path itself.
    ShowPath(Ctrl<QLineEdit>(IDC_USB_FOLDER), RememberedSetting(&CGenGlobal::UsbDataFolder));
}

void CUsbDataTransfer::SaveConfig() {
    // RememberedSetting() returns a reference, so this assignment changes the remembered text
    // itself.
    RememberedSetting(&CGenGlobal::UsbDataFolder) = PathIn(Ctrl<QLineEdit>(IDC_USB_FOLDER));
}

// Asks the thread and not the buttons, so it can turn false shortly before the ended report is
// handled.
bool CUsbDataTransfer::IsTransferring() const { return m_worker->IsBusy(); }

BOOL CUsbDataTransfer::CanClose() {
    if (!IsTransferring()) return TRUE;
    GetMessageBoxHost().Show(this, LoadLangString(IDS_USB_CLOSE_CAPTION), LoadLangString(IDS_USB_BUSY_CLOSE),
                             MB_OK | MB_ICONINFORMATION);
    return FALSE;
}

void CUsbDataTransfer::OnBrowse() {
    auto* edit = Ctrl<QLineEdit>(IDC_USB_FOLDER);
    const std::wstring folder =
        GetFilePicker().BrowseForFolder(LoadLangString(IDS_USB_PICK_FOLDER), PathIn(edit), this);
    // An empty answer leaves the folder in the field as it was.
    if (!folder.empty()) ShowPath(edit, folder);
}

void CUsbDataTransfer::OnRefresh() {
    m_tabs->setCurrentIndex(0);
    struct Listed {
        bool present = false;
        std::optional<std::vector<DevFileRecord>> files;
    };
    // The list is of the device current now, whatever device is chosen while it comes.
    const HeldDevice held = GetDeviceMgr()->HoldCurrentDevice();
    // The function captures nothing and returns its findings by value, so it depends on no local
    // of this method if the user stops waiting.
    auto listed = WaitForDevice(
        this,
        [](IDeviceMgr& devices) {
            Listed l;
            std::vector<DevFileRecord> files;
            // Files are set only on success. That keeps a device with no files, which gives an
            // empty list and no message, apart from a read that failed.
            if (devices.GetDeviceFileList(files)) l.files = std::move(files);
            // A list that failed without a device is not mass storage's doing.
            l.present = l.files || devices.GetDeviceCount() > 0;
            return l;
        },
        held);
    if (!listed) return;  // the user stopped waiting: the list stays as it was
    std::vector<DevFileRecord> files;
    m_listedFrom = *held;
    if (listed->value.files) files = std::move(*listed->value.files);
    else ShowPlainMessageById(this, listed->value.present ? IDS_USB_LIST_FAILED : IDS_USB_NO_DEVICE);
    // After a failed read this empties the list, so rows of an earlier read cannot be ticked as if
    // they were current.
    m_files->SetFiles(std::move(files));
    m_files->RefillList();
}

void CUsbDataTransfer::OnMassStorage(DWORD on) {
    enum class Set { NoDevice, Failed, Done };
    const auto set = WaitForDevice(this, DeviceCommand{IDS_USB_MAY_STILL_SWITCH}, [on](IDeviceMgr& devices) {
        if (devices.SetMassStorage(on)) return Set::Done;
        // The device count is asked only after a failure, to choose between the message for a
        // missing device and the one for a refused switch.
        return devices.GetDeviceCount() > 0 ? Set::Failed : Set::NoDevice;
    });
    // Success shows no message, and neither does this method when the user stopped waiting.
    if (!set || set->value == Set::Done) return;
    if (set->value == Set::NoDevice) ShowPlainMessageById(this, IDS_USB_NO_DEVICE);
    else ShowPlainMessageById(this, on ? IDS_USB_STORAGE_ON_FAILED : IDS_USB_STORAGE_OFF_FAILED);
}

void CUsbDataTransfer::OnStart() {
    // Guards against a second start whatever the button shows; SetJob() would ignore the new job
    // anyway.
    if (IsTransferring()) return;
    IDeviceMgr* devices = GetDeviceMgr();
    // The files listed belong to the device they were read from.
    if (m_listedFrom && !devices->IsCurrent(*m_listedFrom)) {
        ShowPlainMessage(this, FillSpecs(LoadLangString(IDS_USB_LIST_OF_OTHER),
                                         {{L"%s", DeviceTitleText(m_listedFrom->device)}}));
        return;
    }
    std::vector<DevFileRecord> ticked;
    m_files->GetCheckedFiles(ticked);
    // Neither an empty folder nor an empty selection is checked here: the worker posts a state for
    // each, and the log shows its text. Before the first refresh no source device is known, so the
    // check above lets the call through to that answer.
    m_worker->SetJob(PathIn(Ctrl<QLineEdit>(IDC_USB_FOLDER)), std::move(ticked),
                     devices->HoldCurrentDevice());
    // If the thread does not start, no ended report will come, so the buttons must stay as they
    // are.
    if (!m_worker->Start()) return;
    // Set now because the started report is still to come through the queue. The ended report is
    // handled after this method too, so it cannot be overruled by these two lines.
    Ctrl<QPushButton>(IDC_USB_START)->setEnabled(false);
    Ctrl<QPushButton>(IDC_USB_STOP)->setEnabled(true);
}

void CUsbDataTransfer::OnStop() {
    // One request is enough. Start stays disabled until the worker reports its end, which may take
    // as long as the file being read.
    Ctrl<QPushButton>(IDC_USB_STOP)->setEnabled(false);
    m_log->AppendLog(LoadLangString(IDS_USB_STOPPING));
    // The worker may have finished while its last reports are still waiting in the queue.
    if (IsTransferring()) m_worker->RequestStop();
}

void CUsbDataTransfer::OnReport(int kind, qlonglong value, const QString& text) {
    switch (kind) {
    case kTransferState: OnState(static_cast<int>(value)); break;
    case kTransferProgress:
        // Remembered for the ended state, which empties the bar only if no progress came.
        m_progressed = true;
        Ctrl<QProgressBar>(IDC_USB_PROGRESS)->setValue(static_cast<int>(value));
        break;
    // A folder named in another page is said as the folder field shows it.
    case kTransferText: m_log->AppendLog(plat::PathShown(plat::WideFromQt(text))); break;
    // A kind the page does not know is ignored.
    default: break;
    }
}

void CUsbDataTransfer::OnState(int state) {
    if (state == kTransferStarted) {
        Ctrl<QPushButton>(IDC_USB_START)->setEnabled(false);
        Ctrl<QPushButton>(IDC_USB_STOP)->setEnabled(true);
        // Shows that the run has begun, as the first real percentage comes only once a file is
        // dealt with.
        Ctrl<QProgressBar>(IDC_USB_PROGRESS)->setValue(1);
        m_progressed = false;
        m_tabs->setCurrentIndex(1);
        // The copy's own hold: the device drop-down says what holds the device.
        m_hold = CDeviceHold::Take(IDS_USB_JOB);
        // Must come before the AppendLog() at the end, or the started line would be wiped along
        // with the previous run's log.
        m_log->ClearLog();
    } else if (state == kTransferEnded) {
        Ctrl<QPushButton>(IDC_USB_START)->setEnabled(true);
        Ctrl<QPushButton>(IDC_USB_STOP)->setEnabled(false);
        // Nothing copied: the 1 % of the start would tell of a transfer that did not happen.
        if (!m_progressed) Ctrl<QProgressBar>(IDC_USB_PROGRESS)->setValue(0);
        // Run() posts the ended state after a stop or a failure too, so the hold taken at the
        // start does not outlast the copy.
        m_hold.Release();
    }
    // Runs for every state, including those that change no control, such as a user stop or a
    // failed read. A state without a text of its own is logged as three dots.
    const UINT text = TransferStateTextId(state);
    m_log->AppendLog(text ? LoadLangString(text) : std::wstring(L"..."));
}
