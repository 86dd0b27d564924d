/*
 * Lets the user list a cloud device's record files of a time range and download the ticked ones
 * into a folder. The listing runs on the cloud account's lane, and its answer fills m_files and
 * the list rows together. A download copies the ticked entries and starts the worker, whose Run
 * fetches them one after another and reports by a queued signal that OnReport turns into bars,
 * texts and button states. Two flags end a download early: m_continue, which the progress callback
 * returns to the library, and m_stop, which Run looks at between files.
 */
#include "app/pages/device/DialogCloudDeviceData.h"

#include "app/kit/CtrlTexts.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/CloudAccount.h"
#include "app/device/DeviceUtility.h"
#include "foundation/ResourceText.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CheckedReportList.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/PathEdit.h"
#include "app/kit/ReportList.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogCloudDeviceDataIds.h"
#include "app/pages/logic/CloudRules.h"
#include "platform/NumText.h"

#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <system_error>


namespace {


constexpr char kPickerFormat[] = "yyyy-MM-dd HH:mm:ss";
// Reported instead of a percent before the first report of a file.
constexpr unsigned kNothingPosted = ~0u;
// The worker's exit code.
constexpr DWORD kWorkerExit = static_cast<DWORD>(-1);
// The lines the result line has room for.
const QString kStateLinesSample = QStringLiteral("X\nX");

}  // namespace

// A null cloud means the installed account. The default clock gives the local time, from which
// OnDialogInit sets the time range.
CDialogCloudDeviceData::CDialogCloudDeviceData(ICloudAccount* cloud, QWidget* parent)
    : CBaseDlg(cloud_data::kTemplate, parent),
      m_cloud(cloud ? cloud : GetCloudAccount()),
      m_clock([] { return QDateTime::currentDateTime(); }) {
    // Queued even from the UI thread: reports arrive in the order posted. A
    // report still queued when the window goes is dropped with it.
    connect(this, &CDialogCloudDeviceData::report, this, &CDialogCloudDeviceData::OnReport, Qt::QueuedConnection);
}

// Call this before the dialog opens: OnDialogInit reads m_deviceSet once and otherwise takes the
// current cloud device. The flag decides, not the handle, so a handle of 0 given here is kept, and
// DownloadOne then fails without sending a command.
void CDialogCloudDeviceData::SetDevice(NVX_DeviceHandle handle, std::wstring title) {
    m_deviceSet = true;
    m_handle = handle;
    m_deviceTitle = std::move(title);
}

// Built anew from the template's title each time, so a language switch translates the title while
// the device's own name stays.
void CDialogCloudDeviceData::ShowCaption() {
    setWindowTitle(QString::fromStdWString(CaptionNamingDevice(LoadResText(cloud_data::kTemplate, 0), m_deviceTitle)));
}

CDialogCloudDeviceData::~CDialogCloudDeviceData() {
    GetTimerHost().KillTimer(this, cloud_data::kStallTimer);
    // The progress callback returns 0 from here on, so a file in transfer is told to give up
    // before Stop deals with the worker, which still uses this object's members.
    m_continue = 0;
    Stop();
}

void CDialogCloudDeviceData::BuildDialog() {
    auto* range = new QHBoxLayout;
    for (const auto& [label, id] : {std::pair{cloud_data::IDC_START_LABEL, cloud_data::IDC_START_TIME}, std::pair{cloud_data::IDC_END_LABEL, cloud_data::IDC_END_TIME}}) {
        range->addWidget(AddCtrl<QLabel>(label));
        auto* picker = AddCtrl<QDateTimeEdit>(id);
        picker->setDisplayFormat(QString::fromLatin1(kPickerFormat));
        picker->setDateTimeRange(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0)),
                                 QDateTime(QDate(3000, 12, 31), QTime(23, 59, 59)));
        picker->setCalendarPopup(true);
        range->addWidget(picker);
    }
    range->addStretch(1);
    range->addWidget(AddCtrl<QPushButton>(cloud_data::IDC_FETCH));

    auto* list = AddCheckedReportList(*this, cloud_data::IDC_LIST, cloud_data::kColumns, 220);
    // Room for the longest size and time texts.
    WidenColumnFor(list, cloud_data::kSizeColumn, QStringLiteral("1023.999 MB"));
    WidenColumnFor(list, cloud_data::kTimeColumn, QStringLiteral("0000-00-00 00:00:00"));
    // Comes after the columns were widened, so the minimum is worked out from their final widths.
    SetMinimumToColumns(list, 220);

    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_FOLDER_LABEL), 0, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(AddCtrl<QLineEdit>(cloud_data::IDC_FOLDER), 1);
    folderRow->addWidget(AddCtrl<QPushButton>(cloud_data::IDC_BROWSE));
    grid->addLayout(folderRow, 0, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_FILE_LABEL), 1, 0);
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_FILE_NAME), 1, 1);
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_PERCENT), 1, 2, Qt::AlignRight);
    grid->addWidget(AddCtrl<QProgressBar>(cloud_data::IDC_FILE_PROGRESS), 2, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_TOTAL_LABEL), 3, 0);
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_COUNTER), 3, 2, Qt::AlignRight);
    grid->addWidget(AddCtrl<QProgressBar>(cloud_data::IDC_TOTAL_PROGRESS), 4, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(cloud_data::IDC_STATE), 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    for (int id : {cloud_data::IDC_FILE_PROGRESS, cloud_data::IDC_TOTAL_PROGRESS}) Ctrl<QProgressBar>(id)->setTextVisible(false);
    // The result line takes the width the window has and never asks for more
    // (a long failure wraps instead of pushing the window into scrolling), and
    // its lines are there from the start: a window does not grow when a longer
    // result comes, so a result that grew would sink under its bottom edge.
    auto* state = Ctrl<QLabel>(cloud_data::IDC_STATE);
    state->setWordWrap(true);
    state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height of two lines in the label's font. The measuring rectangle is far wider than the
    // sample, so only its own line break counts.
    state->setFixedHeight(
        state->fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, kStateLinesSample).height());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(list, 1);
    layout->addLayout(grid);
    layout->addLayout(AddButtonRow(*this, {cloud_data::IDC_DOWNLOAD, cloud_data::IDC_CANCEL}, {IDCANCEL}));
    for (int id : {cloud_data::IDC_START_LABEL, cloud_data::IDC_END_LABEL, cloud_data::IDC_FOLDER_LABEL, cloud_data::IDC_FILE_LABEL, cloud_data::IDC_TOTAL_LABEL, cloud_data::IDC_FETCH,
                   cloud_data::IDC_BROWSE})
        BindTemplateText(id);
    // Qt makes the push buttons of a dialog auto-default, and Enter in the folder field would then
    // press one of them, perhaps starting a listing or a download.
    for (int id : {cloud_data::IDC_FETCH, cloud_data::IDC_BROWSE, cloud_data::IDC_DOWNLOAD, cloud_data::IDC_CANCEL, IDCANCEL}) Ctrl<QPushButton>(id)->setAutoDefault(false);

    connect(Ctrl<QPushButton>(cloud_data::IDC_FETCH), &QPushButton::clicked, this, &CDialogCloudDeviceData::OnFetchList);
    connect(Ctrl<QPushButton>(cloud_data::IDC_DOWNLOAD), &QPushButton::clicked, this, &CDialogCloudDeviceData::OnStartDownload);
    connect(Ctrl<QPushButton>(cloud_data::IDC_CANCEL), &QPushButton::clicked, this, &CDialogCloudDeviceData::OnCancel);
    connect(Ctrl<QPushButton>(cloud_data::IDC_BROWSE), &QPushButton::clicked, this, &CDialogCloudDeviceData::OnBrowse);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogCloudDeviceData::reject);
    BindRetext(this, [this] { ShowCaption(); });
}

BOOL CDialogCloudDeviceData::OnDialogInit() {
    // Without a device given: the current cloud device, as the main window names it.
    if (!m_deviceSet) {
        m_handle = m_cloud->GetHandle();
        m_deviceTitle = DeviceTitleText(GetDeviceMgr()->GetCurDevice());
    }
    ShowCaption();
    const QDateTime now = m_clock();
    // The range offered is the last year up to now. It is set anew each time the dialog is
    // initialised.
    Ctrl<QDateTimeEdit>(cloud_data::IDC_END_TIME)->setDateTime(now);
    Ctrl<QDateTimeEdit>(cloud_data::IDC_START_TIME)->setDateTime(now.addYears(-1));
    if (const CGenGlobal* settings = CGenGlobal::Instance()) ShowPath(Ctrl<QLineEdit>(cloud_data::IDC_FOLDER), settings->DstFolder);
    Ctrl<QProgressBar>(cloud_data::IDC_FILE_PROGRESS)->setRange(0, 100);
    Ctrl<QProgressBar>(cloud_data::IDC_FILE_PROGRESS)->setValue(0);
    Ctrl<QProgressBar>(cloud_data::IDC_TOTAL_PROGRESS)->setRange(0, 100);
    Ctrl<QProgressBar>(cloud_data::IDC_TOTAL_PROGRESS)->setValue(0);
    for (int id : {cloud_data::IDC_PERCENT, cloud_data::IDC_COUNTER, cloud_data::IDC_FILE_NAME}) Ctrl<QLabel>(id)->clear();
    SetStateText(nullptr);
    SetIdleControls(true);
    return TRUE;
}

BOOL CDialogCloudDeviceData::OnDialogDestroy() {
    GetTimerHost().KillTimer(this, cloud_data::kStallTimer);
    // A listing under way stops after its page; its answer is not for this run.
    m_listCancel->store(true);
    m_listCancel = std::make_shared<std::atomic<bool>>(false);
    m_relay.Reset();
    unsetCursor();
    return TRUE;
}

// The two states of a download: idle, or under way with only Cancel offered. The list stays usable
// meanwhile, because the worker reads m_downloads, a copy made at the start, so a changed tick has
// no effect on the run.
void CDialogCloudDeviceData::SetIdleControls(bool idle) {
    for (int id : {cloud_data::IDC_FETCH, cloud_data::IDC_BROWSE, cloud_data::IDC_DOWNLOAD, IDCANCEL}) Ctrl<QPushButton>(id)->setEnabled(idle);
    Ctrl<QLineEdit>(cloud_data::IDC_FOLDER)->setEnabled(idle);
    Ctrl<QPushButton>(cloud_data::IDC_CANCEL)->setEnabled(!idle);
}

void CDialogCloudDeviceData::ShowListing() {
    // While the list comes, neither a second listing nor a download starts
    // (the device takes one command at a time); closing stays open.
    const bool listing = IsBusy();
    // Called both when a listing starts and when its answer has arrived. The transfer flag is
    // checked too, so the end of a listing cannot enable these buttons during a download.
    for (int id : {cloud_data::IDC_FETCH, cloud_data::IDC_DOWNLOAD}) Ctrl<QPushButton>(id)->setEnabled(!listing && !m_transferring);
    if (listing) setCursor(Qt::BusyCursor);
    else unsetCursor();
}

// An empty function clears the line. The function is kept and run again at a language change, so
// whatever it needs must be captured by value, as the result code is in OnReport.
void CDialogCloudDeviceData::SetStateText(std::function<std::wstring()> text) {
    // Kept as a way to write it, so that the line follows a language change.
    m_stateText = std::move(text);
    Ctrl<QLabel>(cloud_data::IDC_STATE)->setText(m_stateText ? Q(m_stateText()) : QString());
}

void CDialogCloudDeviceData::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    // The control is looked up first, so a language switch that comes while the line does not
    // exist changes nothing here.
    if (GetDlgItem(cloud_data::IDC_STATE) && m_stateText) Ctrl<QLabel>(cloud_data::IDC_STATE)->setText(Q(m_stateText()));
}

// List ---------------------------------------------------------------------------------------------

namespace {

// What a listing hands back to the window: the files and the call's result, 0 when it did not
// fail.
struct ListAnswer {
    std::vector<NVX_RecFileEntry> files;
    int result = 0;
};

}  // namespace

void CDialogCloudDeviceData::OnFetchList() {
    // The buttons are grey in these cases too, but the check keeps a second listing from clearing
    // m_files while another operation is under way.
    if (IsBusy() || m_transferring) return;
    auto* list = Ctrl<CReportList>(cloud_data::IDC_LIST);
    // Rows and m_files are emptied together, because OnStartDownload matches them by index: row 4
    // stands for m_files[4].
    list->ClearRows();
    m_files.clear();
    // The device gets the range as it stands, a start after the end included.
    const std::uint64_t start = CloudListTime(Ctrl<QDateTimeEdit>(cloud_data::IDC_START_TIME)->dateTime().toSecsSinceEpoch());
    const std::uint64_t end = CloudListTime(Ctrl<QDateTimeEdit>(cloud_data::IDC_END_TIME)->dateTime().toSecsSinceEpoch());
    ICloudAccount* cloud = m_cloud;
    const NVX_DeviceHandle handle = m_handle;
    // The work on the lane captures copies and not the window, so it touches no member or control.
    // Sharing the flag keeps it alive for the call even when the window drops its own reference.
    std::shared_ptr<std::atomic<bool>> cancel = m_listCancel;
    m_relay.Run(
        cloud->Lane(),
        [cloud, handle, start, end, cancel] {
            ListAnswer answer;
            answer.result = cloud->GetRecordFileList(handle, start, end, answer.files, cancel.get());
            return answer;
        },
        [this](ListAnswer answer) {
            m_files = std::move(answer.files);
            auto* list = Ctrl<CReportList>(cloud_data::IDC_LIST);
            for (const NVX_RecFileEntry& file : m_files) {
                // RowCount is read before the row is added, so the numbers start at 0: the first
                // file gets 0, the second 1. The same number goes in as the row's data and equals
                // the file's index in m_files.
                const QStringList texts{QString::number(list->RowCount()), Q(AnsiToWide(FixedText(file.name))),
                                        Q(FormatByteSize(static_cast<std::int64_t>(file.size))),
                                        Q(Time64ToText(static_cast<std::int64_t>(file.time)))};
                list->AddRow(texts, static_cast<qulonglong>(list->RowCount()));
            }
            FitReportColumns(list);
            ShowListing();
            // Only an empty list brings a message. The result then tells a failed query from a
            // range that holds no files.
            if (m_files.empty()) ShowPlainMessageById(this, answer.result != 0 ? cloud_data::IDS_LIST_FAILED : cloud_data::IDS_LIST_EMPTY);
        });
    ShowListing();
}

// Download -----------------------------------------------------------------------------------------

void CDialogCloudDeviceData::OnStartDownload() {
    if (IsBusy()) return;
    // The buttons go grey only once the worker's start report is handled, so a second click can
    // come before that. Returning here also keeps m_downloads and m_folder unchanged while the
    // worker reads them.
    if (GetState() != STATE_IDLE) {
        ShowPlainMessageById(this, cloud_data::IDS_TRANSFERRING);
        return;
    }
    auto* folderEdit = Ctrl<QLineEdit>(cloud_data::IDC_FOLDER);
    std::wstring folder = PathIn(folderEdit);
    if (folder.empty()) {
        ShowPlainMessageById(this, cloud_data::IDS_FOLDER_EMPTY);
        return;
    }
    folder = DownloadFolderText(folder);
    // The field shows the folder in the form the download uses, which may differ from what was
    // typed.
    ShowPath(folderEdit, folder);
    m_downloads.clear();
    const auto* list = Ctrl<CReportList>(cloud_data::IDC_LIST);
    // Bounded by both counts, so a row without an entry in m_files is never looked up.
    for (int row = 0; row < list->RowCount() && row < static_cast<int>(m_files.size()); ++row)
        if (list->IsChecked(row)) m_downloads.push_back(m_files[static_cast<size_t>(row)]);
    if (m_downloads.empty()) {
        ShowPlainMessageById(this, cloud_data::IDS_NOTHING_TICKED);
        return;
    }
    // Folder, file list and m_continue are all set before Start, since the worker reads them
    // without a lock.
    m_folder = folder;
    // Kept in the settings, from which OnDialogInit fills the folder field the next time.
    if (CGenGlobal* settings = CGenGlobal::Instance()) settings->DstFolder = folder;
    m_done = 0;
    m_total = static_cast<int>(m_downloads.size());
    // Each file counts 100 steps: three files give a range of 0 to 300, and OnReport shows 50 per
    // cent of the second file as 1 * 100 + 50 = 150.
    Ctrl<QProgressBar>(cloud_data::IDC_TOTAL_PROGRESS)->setRange(0, 100 * m_total);
    m_continue = 1;
    Start();
}

void CDialogCloudDeviceData::SignalStop(BOOL stop) {
    if (stop) m_stop.Set();
    else m_stop.Reset();
}

// Both flags are needed: m_continue ends the file in transfer through the progress callback, and
// the stop event keeps Run from starting the next file. The controls come back only with the
// worker's end report.
void CDialogCloudDeviceData::OnCancel() {
    m_continue = 0;
    SignalStop(TRUE);
}

void CDialogCloudDeviceData::OnBrowse() {
    auto* edit = Ctrl<QLineEdit>(cloud_data::IDC_FOLDER);
    const std::wstring chosen = GetFilePicker().BrowseForFolder(LoadLangString(cloud_data::IDS_FOLDER_TITLE), PathIn(edit), this);
    // An empty answer from the picker leaves the folder as it is.
    if (!chosen.empty()) ShowPath(edit, chosen);
}

// Static because the library takes a plain function; the context is the dialog that DownloadOne
// passed in. The return value tells the library whether to go on: 1 continues, 0 gives up. It must
// not touch controls, so it stores the value and posts a report.
int CDialogCloudDeviceData::CloudFileProgress(void* context, float percent) {
    auto* dlg = static_cast<CDialogCloudDeviceData*>(context);
    if (!dlg) return 1;
    // NaN and negative values become 0 and anything above 100 becomes 100, so the rounding below
    // gets a number from 0 to 10000.
    const float clamped = std::isnan(percent) || percent < 0 ? 0.0F : std::min(percent, 100.0F);
    // Stored at full precision, as the bits of the float, before the rounding: OnStallTick can
    // then see movement too small to change the text.
    dlg->m_reported.store(std::bit_cast<std::uint32_t>(clamped));
    // Rounded: 1.05 arrives as 1.0499999 and is shown as 1.05.
    const auto hundredths = static_cast<unsigned>(std::lround(clamped * 100.0F));
    // Only a changed hundredth is posted, so a library that calls often does not flood the
    // window's queue: 33.337 and 33.338 both give 3334 and bring one report.
    if (hundredths != dlg->m_lastPosted) {
        dlg->m_lastPosted = hundredths;
        emit dlg->report(cloud_data::kKindPercent, static_cast<int>(hundredths));
    }
    return dlg->m_continue.load();
}

// Fetches one file on the worker and returns 0 on success. Any other value ends the run and is
// shown as its result, including the two returned here before a command is sent.
int CDialogCloudDeviceData::DownloadOne(const NVX_RecFileEntry& file) {
    const std::string name = FixedText(file.name);
    // Only the file's own name joins the folder: the device cannot place it elsewhere.
    const std::wstring target = CloudDownloadPath(m_folder, name);
    if (target.empty()) return cloud_data::kResultFileOpen;
    const NVX_DeviceHandle handle = m_handle;
    if (handle == 0) return 1;
    // The request holds bare pointers into these two strings, so they must live until ExecCmd
    // returns.
    std::string requestName = name;
    std::string localPath = PathToNative(target);
    // No percent can equal this value, so the first report of a file is posted even when it is the
    // same as the last one of the file before.
    m_lastPosted = kNothingPosted;
    NVX_RecFileRequest request{requestName.data(), 0, ++m_sequence, localPath.data(),
                               &CDialogCloudDeviceData::CloudFileProgress, this};
    return m_cloud->ExecCmd(handle, NVX_CMD_GET_REC_FILE, &request, nullptr);
}

// Runs on the worker and touches no control. The order of the reports matters: the start report
// greys the controls and arms the stall timer, the result sets the text, and the end report comes
// last because it allows closing and a new download.
DWORD CDialogCloudDeviceData::Run() {
    std::error_code ignored;
    const std::filesystem::path folder(PathToNative(m_folder));
    // Creates the last level of the path only. The error_code forms keep a failure here from
    // throwing on the worker; the run goes on and the files are tried all the same.
    if (!std::filesystem::is_directory(folder, ignored)) std::filesystem::create_directory(folder, ignored);
    emit report(cloud_data::kKindState, cloud_data::kStateStarted);
    const auto total = static_cast<std::uint32_t>(m_downloads.size());
    int result = 0;
    for (std::uint32_t i = 0; i < total; ++i) {
        if (m_stop.IsSet()) {
            emit report(cloud_data::kKindState, cloud_data::kStateStopped);
            break;
        }
        // Total and finished count share one int, 16 bits each: the second of three files is sent
        // as 3 << 16 | 1 = 196609, which OnReport splits into 1 and 3 and shows as "1/3".
        emit report(cloud_data::kKindFiles, static_cast<int>(total << 16 | i));
        result = DownloadOne(m_downloads[i]);
        // The first failure ends the run: the files after it are not tried, and its code goes out
        // with the result report.
        if (result != 0) break;
        emit report(cloud_data::kKindFiles, static_cast<int>(total << 16 | (i + 1)));
    }
    emit report(cloud_data::kKindResult, result);
    emit report(cloud_data::kKindState, cloud_data::kStateEnded);
    return kWorkerExit;
}

// Reports ------------------------------------------------------------------------------------------

void CDialogCloudDeviceData::OnReport(int kind, int value) {
    // Runs on the window's thread, one report at a time in the order posted, so the controls and
    // the members used for display need no lock.
    switch (kind) {
    case cloud_data::kKindState:
        switch (value) {
        case cloud_data::kStateStarted:
            SetIdleControls(false);
            m_transferring = 1;
            Ctrl<QProgressBar>(cloud_data::IDC_FILE_PROGRESS)->setValue(0);
            Ctrl<QProgressBar>(cloud_data::IDC_TOTAL_PROGRESS)->setValue(0);
            for (int id : {cloud_data::IDC_PERCENT, cloud_data::IDC_COUNTER, cloud_data::IDC_FILE_NAME}) Ctrl<QLabel>(id)->clear();
            SetStateText([] { return LoadLangString(cloud_data::IDS_TRANSFERRING); });
            // The stall watch is reset before its timer starts, so nothing left from an earlier
            // download counts against this one.
            m_stall.Reset();
            m_stalled = 0;
            GetTimerHost().SetTimer(this, cloud_data::kStallTimer, cloud_data::kStallTimerMs, [this] { OnStallTick(); });
            break;
        case cloud_data::kStateEnded:
            GetTimerHost().KillTimer(this, cloud_data::kStallTimer);
            SetIdleControls(true);
            m_transferring = 0;
            break;
        case cloud_data::kStateStopped: SetStateText([] { return LoadLangString(cloud_data::IDS_STOPPED); }); break;
        case cloud_data::kStateStalled: SetStateText([] { return LoadLangString(cloud_data::IDS_STALLED); }); break;
        default: break;
        }
        break;
    case cloud_data::kKindPercent: {
        // The value is in hundredths: 3334 gives 33.34, shown as "33.34%", while the bars take the
        // whole 33.
        const double percent = static_cast<unsigned>(value) / 100.0;
        m_percent = static_cast<int>(percent);
        Ctrl<QProgressBar>(cloud_data::IDC_FILE_PROGRESS)->setValue(m_percent);
        Ctrl<QProgressBar>(cloud_data::IDC_TOTAL_PROGRESS)->setValue(m_done * 100 + m_percent);
        Ctrl<QLabel>(cloud_data::IDC_PERCENT)->setText(Q(plat::WFormat(L"%.2f%%", percent)));
        break;
    }
    case cloud_data::kKindFiles: {
        const auto word = static_cast<std::uint32_t>(value);
        m_done = static_cast<int>(word & 0xFFFF);
        m_total = static_cast<int>(word >> 16);
        Ctrl<QLabel>(cloud_data::IDC_COUNTER)->setText(Q(plat::WFormat(L"%d/%d", m_done, m_total)));
        // After the last file the finished count equals the number of downloads and no next file
        // exists, so the last name stays on show.
        if (m_done < static_cast<int>(m_downloads.size()))
            Ctrl<QLabel>(cloud_data::IDC_FILE_NAME)->setText(
                Q(AnsiToWide(FixedText(m_downloads[static_cast<size_t>(m_done)].name))));
        break;
    }
    case cloud_data::kKindResult:
        // A stall ends the file through the same flag as the user's Cancel, so the library may
        // report it as cancelled. Without the m_stalled check that text would replace the stall
        // message.
        if (value == 0) SetStateText([] { return LoadLangString(cloud_data::IDS_ENDED); });
        else if (!(value == cloud_data::kResultCancelled && m_stalled))  // a stall keeps its text
            SetStateText([value] { return FormatCloudFailure(value); });
        break;
    default: break;
    }
}

void CDialogCloudDeviceData::OnStallTick() {
    // What the library reports, not the per cent shown: a hundredth of a per
    // cent of a 2 GB file is 214 KB, three and a half minutes at 1 KB/s, while
    // its pieces keep coming. Only a download that stopped moving ends here.
    if (!m_stall.Tick(m_reported.load())) return;
    // Stops the run the same way as OnCancel: the file in transfer and those after it.
    m_continue = 0;
    SignalStop(TRUE);
    // Set before control returns to the event loop, so it is in place when the queued result is
    // handled, whichever of the two reports was posted first.
    m_stalled = 1;
    emit report(cloud_data::kKindState, cloud_data::kStateStalled);
}

// Closing ------------------------------------------------------------------------------------------

void CDialogCloudDeviceData::reject() {
    // Escape arrives here and the title bar's close box in closeEvent, so greying the Close button
    // is not enough and both refuse during a transfer. A listing does not hold the window:
    // OnDialogDestroy cancels it.
    if (m_transferring) {
        ShowPlainMessageById(this, cloud_data::IDS_CLOSE_REFUSED);
        return;
    }
    CBaseDlg::reject();
}

void CDialogCloudDeviceData::closeEvent(QCloseEvent* event) {
    if (m_transferring) {
        // Ignoring the event is what keeps the window open; the message only says why.
        event->ignore();
        ShowPlainMessageById(this, cloud_data::IDS_CLOSE_REFUSED);
        return;
    }
    CBaseDlg::closeEvent(event);
}
