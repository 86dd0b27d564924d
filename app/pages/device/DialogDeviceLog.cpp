#include "app/pages/device/DialogDeviceLog.h"

#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/FileProblem.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CtrlTexts.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DeviceLogFetch.h"
#include "app/pages/device/DialogDeviceLogIds.h"
#include "app/pages/logic/DeviceLogDisplay.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cerrno>

namespace {
constexpr UINT kStrFetchFailed = 705;
constexpr UINT kStrDeviceLogCleared = 714;
constexpr UINT kStrClearFailed = 715;
constexpr UINT kStrMayStillClearLog = 5392;  // of a clear the user stopped waiting for
constexpr UINT kStrFetching = 1146;
constexpr UINT kStrNothingToSave = 1147;
constexpr UINT kStrStopFetching = 1148;
constexpr UINT kStrSaveFailed = 3942;
const wchar_t kSaveFilter[] = L"Text Files(*.txt)|*.txt|All Files(*.*)|*.*||";
}  // namespace

CDialogDeviceLog::CDialogDeviceLog(QWidget* parent) : CBaseDlg(device_log::kTemplate, parent) {}

// A fetch still running finishes without this window (the request lets it go).
CDialogDeviceLog::~CDialogDeviceLog() = default;

void CDialogDeviceLog::BuildDialog() {
    auto* log = AddCtrl<QPlainTextEdit>(device_log::IDC_LOG);
    log->setReadOnly(true);
    // Appended pieces are never undone: no undo history of a long log.
    log->setUndoRedoEnabled(false);
    log->setMinimumSize(560, 320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(log, 1);
    layout->addLayout(AddButtonRow(*this, {device_log::IDC_FETCH, device_log::IDC_SAVE, device_log::IDC_CLEAR},
                                   {device_log::IDC_CLOSE}));
    connect(Ctrl<QPushButton>(device_log::IDC_FETCH), &QPushButton::clicked, this, &CDialogDeviceLog::OnFetch);
    connect(Ctrl<QPushButton>(device_log::IDC_SAVE), &QPushButton::clicked, this, &CDialogDeviceLog::OnSave);
    connect(Ctrl<QPushButton>(device_log::IDC_CLEAR), &QPushButton::clicked, this, &CDialogDeviceLog::OnClear);
    connect(Ctrl<QPushButton>(device_log::IDC_CLOSE), &QPushButton::clicked, this, &CDialogDeviceLog::reject);
}

void CDialogDeviceLog::EnableButtons(bool on) {
    for (int id : {device_log::IDC_FETCH, device_log::IDC_SAVE, device_log::IDC_CLEAR, device_log::IDC_CLOSE})
        Ctrl<QPushButton>(id)->setEnabled(on);
}

void CDialogDeviceLog::OnFetch() {
    if (IsFetching()) return;
    m_display.reset();
    Ctrl<QPlainTextEdit>(device_log::IDC_LOG)->setPlainText(QString::fromStdWString(LoadLangString(kStrFetching)));
    EnableButtons(false);
    m_fetchDropped = std::make_shared<std::atomic<bool>>(false);
    m_fetch.Start(
        [dropped = m_fetchDropped](IDeviceMgr& devices) {
            return dropped->load() ? DeviceLogFetched{} : FetchDeviceLog(devices);
        },
        [this](DeviceAnswer<DeviceLogFetched>& answer) { OnFetched(answer); });
}

void CDialogDeviceLog::OnFetched(DeviceAnswer<DeviceLogFetched>& answer) {
    DeviceLogFetched& fetched = answer.value;
    if (fetched.outcome == DeviceLogFetched::Outcome::Read) {
        m_log = std::move(fetched.bytes);
        // Shown piece by piece: one block of megabytes would hold the window
        // for as long as it takes to lay it out.
        Ctrl<QPlainTextEdit>(device_log::IDC_LOG)->clear();
        m_display = std::make_unique<CDeviceLogDisplay>(m_log);
        ShowNextPiece();
        return;
    }
    // An empty log leaves nothing to save; a failed copy keeps the log fetched before.
    if (fetched.outcome == DeviceLogFetched::Outcome::Empty) m_log.clear();
    // A size no log can have is an answer that could not be read.
    const DeviceReply reply = fetched.tooLong ? DeviceReply::Unreadable : answer.reply;
    std::wstring message = LoadLangString(kStrFetchFailed);
    if (const std::wstring why = DeviceReplyText(reply, GetDeviceMgr()->GetCurDevice(), answer.detail); !why.empty())
        message += L"\n" + why;
    ShowNoticeMessage(this, message);
    EnableButtons(true);
}

void CDialogDeviceLog::ShowNextPiece() {
    if (!m_display) return;
    QTextCursor end(Ctrl<QPlainTextEdit>(device_log::IDC_LOG)->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromStdWString(m_display->Next()));
    if (!m_display->Done()) {
        QMetaObject::invokeMethod(this, &CDialogDeviceLog::ShowNextPiece, Qt::QueuedConnection);
        return;
    }
    m_display.reset();
    EnableButtons(true);
}

void CDialogDeviceLog::OnSave() {
    if (m_log.empty()) {
        ShowNoticeMessageById(this, kStrNothingToSave);
        return;
    }
    std::wstring path;
    if (!GetFilePicker().SaveFile(this, L"txt", kSaveFilter, path)) return;
    // The bytes as the device sent them. A file that cannot be written says so
    // and why: the user still has the log and can pick another place.
    if (plat::WriteFileAtomic(PathToNative(path), m_log)) return;
    const int error = errno;
    ShowNoticeMessage(this, LoadLangString(kStrSaveFailed) + L"\n" + path + L"\n" + FileProblemText(path, error, FileAccess::Write));
}

void CDialogDeviceLog::OnClear() {
    std::wstring message;
    BOOL failed = FALSE;
    if (!VerifyDevicePassword(message, &failed)) {
        if (failed) ShowNoticeMessage(this, message);
        return;
    }
    const auto cleared = WaitForDevice(this, DeviceCommand{kStrMayStillClearLog},
                                       [](IDeviceMgr& devices) { return devices.ClearDeviceLog(); });
    if (!cleared) return;  // the user stopped waiting (told what the device may still do)
    ShowNoticeMessageById(this, cleared->value ? kStrDeviceLogCleared : kStrClearFailed);
}

bool CDialogDeviceLog::MayClose() {
    if (!IsFetching()) return true;
    if (ShowPlainMessageById(this, kStrStopFetching, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    // The fetch ends at its next packet, or does not begin; its result reaches no window.
    if (m_fetchDropped) m_fetchDropped->store(true);
    GetDeviceMgr()->StopDeviceLogFetch();
    m_fetch.Drop();
    EnableButtons(true);
    return true;
}

void CDialogDeviceLog::reject() {
    if (MayClose()) CBaseDlg::reject();
}
