#include "app/pages/device/FirmwareUpdate.h"

#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/KitMessages.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/FirmwareUpdateIds.h"
#include "app/pages/device/RememberedSetting.h"
#include "app/kit/PathEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// The image file: nullopt (status id set) when it cannot be sent.
std::optional<std::vector<BYTE>> ReadImage(const std::wstring& path, UINT& refused) {
    namespace fs = std::filesystem;
    const fs::path native(PathToNative(path));
    std::error_code ec;
    if (path.empty() || !fs::exists(native, ec) || fs::is_directory(native, ec)) {
        refused = IDS_FW_NO_FILE;
        return std::nullopt;
    }
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        refused = IDS_FW_OPEN_FAILED;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(in.tellg());
    if (!FirmwareSizeValid(size)) {
        refused = IDS_FW_INVALID;
        return std::nullopt;
    }
    std::vector<BYTE> image(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(image.data()), size)) {
        refused = IDS_FW_OPEN_FAILED;
        return std::nullopt;
    }
    return image;
}

}  // namespace

CFirmwareUpdate::CFirmwareUpdate(QWidget* parent) : CFormPage(IDD_FIRMWARE_PAGE, IDD_FIRMWARE_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* device = AddCtrl<QLabel>(IDC_FW_DEVICE);
    device->setWordWrap(true);
    grid->addWidget(device, 0, 0, 1, 4);
    grid->addWidget(AddCtrl<QLabel>(IDC_FW_PATH_LABEL), 1, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_FW_PATH), 1, 1);
    grid->addWidget(AddCtrl<QPushButton>(IDC_FW_BROWSE), 1, 2);
    grid->addWidget(AddCtrl<QPushButton>(IDC_FW_UPDATE), 1, 3);
    auto* progress = AddCtrl<QProgressBar>(IDC_FW_PROGRESS);
    progress->setRange(0, 100);
    progress->setValue(0);
    grid->addWidget(progress, 2, 0, 1, 4);
    auto* status = AddCtrl<QLabel>(IDC_FW_STATUS);
    status->setWordWrap(true);
    grid->addWidget(status, 3, 0, 1, 3);
    grid->addWidget(AddCtrl<QPushButton>(IDC_FW_CANCEL), 3, 3, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    const std::pair<int, UINT> texts[] = {
        {IDC_FW_PATH_LABEL, IDS_FW_PATH_LABEL}, {IDC_FW_BROWSE, IDS_FW_BROWSE},
        {IDC_FW_UPDATE, IDS_FW_UPDATE},         {IDC_FW_CANCEL, IDS_FW_CANCEL},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    SetStatus(IDS_FW_IDLE);
    BindRetext(status, [this] { ShowStatus(); });
    BindRetext(device, [this] { ShowDevice(); });
    Ctrl<QPushButton>(IDC_FW_CANCEL)->setVisible(false);
    Ctrl<QPushButton>(IDC_FW_CANCEL)->setEnabled(false);

    connect(Ctrl<QPushButton>(IDC_FW_BROWSE), &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(Ctrl<QPushButton>(IDC_FW_UPDATE), &QPushButton::clicked, this, [this] { OnUpdate(); });
    connect(Ctrl<QPushButton>(IDC_FW_CANCEL), &QPushButton::clicked, this, [this] { OnCancel(); });
    CEventBus::GetInstance().Subscribe(EVT_DEVICE_SELECTED, this);
}

CFirmwareUpdate::~CFirmwareUpdate() {
    CEventBus::GetInstance().Unsubscribe(EVT_DEVICE_SELECTED, this);
    GetTimerHost().KillTimer(this, kFwProgressTimer);
    GetTimerHost().KillTimer(this, kFwVerifyTimer);
}

void CFirmwareUpdate::LoadConfig() {
    ShowPath(Ctrl<QLineEdit>(IDC_FW_PATH), RememberedSetting(&CGenGlobal::Firmware));
    ShowCancel();
    ShowDevice();
    RefreshUpdateButton();
}

void CFirmwareUpdate::ShowCancel() {
    // A transfer stops on Cancel where the connection can tell it to; the
    // device's check of an image it holds whole can always be waited for no
    // longer. An update that has ended is not cancelled afterwards.
    const DevConnectInfo device = m_held ? m_held->device : GetDeviceMgr()->GetCurDevice();
    auto* cancel = Ctrl<QPushButton>(IDC_FW_CANCEL);
    cancel->setVisible(GetConnectionKind(device.ConnKind).CancelsFirmwareUpdate || m_checking);
    cancel->setEnabled(m_updating);
}

void CFirmwareUpdate::ShowDevice() {
    const DevConnectInfo device = m_about ? *m_about : GetDeviceMgr()->GetCurDevice();
    Ctrl<QLabel>(IDC_FW_DEVICE)->setText(
        QString::fromStdWString(FillPlaceholders(LoadLangString(IDS_FW_DEVICE), {DeviceTitleText(device)})));
}

void CFirmwareUpdate::SaveConfig() {
    RememberedSetting(&CGenGlobal::Firmware) = PathIn(Ctrl<QLineEdit>(IDC_FW_PATH));
}

BOOL CFirmwareUpdate::CanClose() {
    if (!m_updating) return TRUE;
    ShowNoticeMessageById(this, IDS_FW_BUSY_CLOSE);
    return FALSE;
}

void CFirmwareUpdate::OnEvent(int topic, int, int) {
    if (topic != EVT_DEVICE_SELECTED) return;
    if (m_updating) {
        // The update holds its device, whatever device is the program's now:
        // its transfer goes on, and the page follows it to its end, named.
        RefreshUpdateButton();
        return;
    }
    m_about.reset();
    ShowDevice();
    ShowCancel();
    if (GetDeviceMgr()->GetDeviceCount() > 0) {
        SetProgress(0);
        SetStatus(IDS_FW_IDLE);
    }
    RefreshUpdateButton();
}

void CFirmwareUpdate::RefreshUpdateButton() {
    // A question still out was about the device before: its answer no longer counts.
    m_presence.Drop();
    m_presence.Start(
        [](IDeviceMgr& devices) {
            if (devices.GetDeviceCount() <= 0) return false;
            const DevConnectInfo device = devices.GetCurDevice();
            return devices.ConnectDevice(&device) != 0;
        },
        [this](const DeviceAnswer<bool>& present) { Ctrl<QPushButton>(IDC_FW_UPDATE)->setEnabled(present.value); });
}

void CFirmwareUpdate::SetStatus(UINT id, std::optional<int> percent) {
    SetStatus([id, percent] {
        std::wstring text = LoadLangString(id);
        if (percent) text = FillSpecs(text, {{L"%d", std::to_wstring(*percent)}});
        return text;
    });
}

void CFirmwareUpdate::SetStatus(Say say) {
    m_status = std::move(say);
    ShowStatus();
}

void CFirmwareUpdate::ShowStatus() { Ctrl<QLabel>(IDC_FW_STATUS)->setText(QString::fromStdWString(m_status())); }

void CFirmwareUpdate::SetProgress(int value) { Ctrl<QProgressBar>(IDC_FW_PROGRESS)->setValue(std::clamp(value, 0, 100)); }

void CFirmwareUpdate::SetBusy(bool busy) {
    m_updating = busy;
    // The update's own hold: the device drop-down says what holds the device,
    // and the device is free once every operation holding it has ended.
    if (busy) m_hold = CDeviceHold::Take(IDS_FW_JOB);
    else m_hold.Release();
}

void CFirmwareUpdate::OnBrowse() {
    auto* edit = Ctrl<QLineEdit>(IDC_FW_PATH);
    std::wstring path = PathIn(edit);
    if (GetFilePicker().OpenFile(this, kFirmwareExt, kFirmwareFilter, path)) ShowPath(edit, path);
}

void CFirmwareUpdate::OnUpdate() {
    IDeviceMgr* mgr = GetDeviceMgr();
    if (mgr->GetDeviceCount() == 0) return SetStatus(IDS_FW_NO_DEVICE);
    if (m_updating) return SetStatus(IDS_FW_BUSY);
    const std::wstring path = PathIn(Ctrl<QLineEdit>(IDC_FW_PATH));
    UINT refused = 0;
    std::optional<std::vector<BYTE>> image = ReadImage(path, refused);
    if (!image) return SetStatus(refused);
    // The device the update goes to, from its password to its end.
    HeldDevice held = mgr->HoldCurrentDevice();
    std::wstring message;
    BOOL wrongPassword = FALSE;
    if (!VerifyDevicePassword(message, &wrongPassword, nullptr, held)) {
        if (wrongPassword) ShowNoticeMessage(this, message);
        return;
    }
    m_about = held->device;
    ShowDevice();
    auto bytes = std::make_shared<const std::vector<BYTE>>(std::move(*image));
    image.reset();
    // Whether the start has begun on the device lane, or was given up while
    // still queued behind another call there (decided once, by whoever comes first).
    enum : int { kQueued, kBegun, kGivenUp };
    auto turn = std::make_shared<std::atomic<int>>(kQueued);
    const auto started = WaitForDevice(
        this,
        [bytes, path, turn](IDeviceMgr& devices) {
            int queued = kQueued;
            if (!turn->compare_exchange_strong(queued, kBegun)) return 0;
            return devices.UpdateFirmware(bytes->data(), static_cast<int>(bytes->size()), path);
        },
        held);
    // Another device may have been chosen meanwhile: the words stay about the
    // device the update went to.
    m_about = held->device;
    ShowDevice();
    if (!started) {
        // The user stopped waiting for the device: as a cancelled update, said
        // as far as the cancel reached. A start still queued is never made.
        int queued = kQueued;
        if (turn->compare_exchange_strong(queued, kGivenUp)) return SayCancelled(IDeviceMgr::kFirmwareCancelStopped);
        // One under way is cancelled behind it on the lane, where it finds
        // the update the start made.
        const bool cancels = GetConnectionKind(held->device.ConnKind).CancelsFirmwareUpdate;
        const auto cancelled = WaitForDevice(
            this,
            [cancels](IDeviceMgr& devices) {
                return cancels ? devices.CancelFirmwareUpdate() : IDeviceMgr::kFirmwareCancelNone;
            },
            held);
        SayCancelled(cancelled ? cancelled->value : IDeviceMgr::kFirmwareCancelNone);
        return;
    }
    if (started->value == IDeviceMgr::kFirmwareEarlierRunning) {
        // Nothing failed and nothing was sent: the device the last update went
        // to still takes its image, which may be another than the one chosen now.
        const std::wstring name = DeviceTitleText(m_lastSent ? *m_lastSent : held->device);
        return SetStatus([name] { return FillPlaceholders(LoadLangString(IDS_FW_EARLIER_RUNNING), {name}); });
    }
    if (!started->value) {
        SetStatus(IDS_FW_SEND_FAILED);
        ShowNoticeMessageById(this, IDS_FW_SEND_FAILED);
        return;
    }
    m_lastSent = held->device;
    m_held = std::move(held);
    SetBusy(true);
    ShowCancel();
    SetProgress(0);
    // A transfer that bounds each piece itself says how it ended: a slow link
    // is followed to that end, however long one per cent of the bar takes, and
    // never let go while the transfer still goes. Only a library that tells
    // nothing but its figure is given up on when the figure stands still.
    const DevConnectInfo& device = m_held->device;
    m_poll.StartTransfer(GetConnectionKind(device.ConnKind).EndsFirmwareTransferItself(device.Model));
    SetStatus(IDS_FW_STARTING);
    GetTimerHost().SetTimer(this, kFwProgressTimer, kFwTimerMs, [this] { OnProgressTick(); });
}

void CFirmwareUpdate::OnCancel() {
    if (!m_updating) return;
    // The device holds the image whole and checks it by itself: only the wait ends.
    const int achieved = m_checking ? IDeviceMgr::kFirmwareCancelTooLate : CancelTransfer(m_held);
    End(CancelledText(achieved), false);
    if (achieved == IDeviceMgr::kFirmwareCancelStopped) SetProgress(0);
}

int CFirmwareUpdate::CancelTransfer(const HeldDevice& held) {
    if (!GetConnectionKind(held->device.ConnKind).CancelsFirmwareUpdate) return IDeviceMgr::kFirmwareCancelNone;
    IDeviceMgr* mgr = GetDeviceMgr();
    const CHeldDeviceCalls routed(*mgr, held.get());
    return mgr->CancelFirmwareUpdate();
}

UINT CFirmwareUpdate::CancelledText(int achieved) {
    // Cancelled only where the transfer stops before the device holds the
    // image whole; else the device may take it by itself, and only the wait ended.
    return achieved == IDeviceMgr::kFirmwareCancelStopped ? IDS_FW_CANCELLED : IDS_FW_CHECK_CANCELLED;
}

void CFirmwareUpdate::SayCancelled(int achieved) {
    SetStatus(CancelledText(achieved));
    if (achieved == IDeviceMgr::kFirmwareCancelStopped) SetProgress(0);
}

void CFirmwareUpdate::End(UINT statusId, bool box, std::optional<int> value) {
    End(
        [statusId, value] {
            std::wstring text = LoadLangString(statusId);
            if (value) text = FillSpecs(text, {{L"%d", std::to_wstring(*value)}});
            return text;
        },
        box);
}

void CFirmwareUpdate::End(Say say, bool box) {
    m_tick.Drop();
    GetTimerHost().KillTimer(this, kFwProgressTimer);
    GetTimerHost().KillTimer(this, kFwVerifyTimer);
    m_checking = false;
    SetStatus(std::move(say));
    if (box) ShowNoticeMessage(this, m_status());
    SetBusy(false);
    // The device is let go; the words stay about it.
    m_held.reset();
    ShowCancel();
}

void CFirmwareUpdate::OnProgressTick() {
    m_tick.Start(
        [](IDeviceMgr& devices) {
            int value = 0;
            return devices.GetFirmwareUpdateProgress(&value) ? std::optional<int>(value) : std::nullopt;
        },
        [this](const DeviceAnswer<std::optional<int>>& read) { OnProgress(read); }, m_held);
}

void CFirmwareUpdate::OnProgress(const DeviceAnswer<std::optional<int>>& read) {
    if (!read.value && read.detail.lastPieceUnanswered) {
        // Every piece went, the last without the device's word: neither sent
        // nor failed, as far as anyone here can tell. Said with why no word came.
        return End(
            [reply = read.reply, detail = read.detail, device = m_held->device] {
                std::wstring text = LoadLangString(IDS_FW_UNCONFIRMED);
                if (const std::wstring why = DeviceReplyText(reply, device, detail); !why.empty()) text += L"\n" + why;
                return text;
            },
            true);
    }
    if (!read.value && read.reply == DeviceReply::CloudFailed) {
        // The cloud library ended the transfer before the image was sent whole: it says why.
        const int code = read.detail.cloudResult;
        return End(
            [code] {
                std::wstring cause = CloudResultText(code);
                if (cause.empty()) cause = CloudResultText(1);
                return FillPlaceholders(LoadLangString(IDS_FW_CLOUD_SEND_FAILED), {cause, std::to_wstring(code)});
            },
            true);
    }
    const std::optional<int> percent = read.value;
    const CFirmwarePoll::Step step = m_poll.OnProgress(percent);
    if (percent) {
        SetProgress(*percent);
        SetStatus(IDS_FW_PROGRESS, *percent);
    }
    switch (step) {
    // Each limit says itself which it was.
    case CFirmwarePoll::Step::NoAnswer: End(IDS_FW_NO_ANSWER_SENDING, true); break;
    // The transfer says it ended without the whole image: said at once, as
    // the failed transfer it is, not after the reads a silent device is given.
    // A device that answered "no" to a piece said so itself.
    case CFirmwarePoll::Step::Ended: End(read.reply == DeviceReply::Refused ? IDS_FW_REFUSED : IDS_FW_SEND_FAILED, true); break;
    // Only a library that tells nothing but its figure stalls: whether it still
    // sends is not known, so its end is not said to be a failure.
    case CFirmwarePoll::Step::Stalled: End(IDS_FW_STALLED, true); break;
    case CFirmwarePoll::Step::Sent:
        // A device that reports no check of the image answers a fixed "verified":
        // it may have restarted mid-update and never held the image. What is
        // known is that the image was sent.
        if (!GetConnectionKind(m_held->device.ConnKind).ChecksFirmware) {
            End(IDS_FW_SENT_UNCHECKED, false);
            break;
        }
        GetTimerHost().KillTimer(this, kFwProgressTimer);
        SetStatus(IDS_FW_SENT);
        m_poll.StartVerify();
        m_checking = true;
        ShowCancel();
        GetTimerHost().SetTimer(this, kFwVerifyTimer, kFwTimerMs, [this] { OnVerifyTick(); });
        break;
    case CFirmwarePoll::Step::Going: break;
    }
}

void CFirmwareUpdate::OnVerifyTick() {
    // A device that stays "checking" is waited for a bounded time, whatever it answers.
    if (m_poll.OnCheckTick())
        return End(IDS_FW_CHECK_TIMED_OUT, true, CFirmwarePoll::kMaxCheckTicks * kFwTimerMs / 60000);
    m_tick.Start(
        [](IDeviceMgr& devices) {
            int state = 0;
            return devices.GetFirmwareUpdateState(&state) ? std::optional<int>(state) : std::nullopt;
        },
        [this](const DeviceAnswer<std::optional<int>>& read) { OnState(read); }, m_held);
}

void CFirmwareUpdate::OnState(const DeviceAnswer<std::optional<int>>& read) {
    if (!read.value) {
        // Said as what it is: the device went silent, or the cloud library got no
        // result from it; its check's outcome is not known.
        if (read.reply == DeviceReply::CloudFailed || m_poll.OnStateReadFailed()) End(IDS_FW_CHECK_NO_ANSWER, false);
        return;
    }
    switch (ClassifyFirmwareState(FirmwareStateCodes(m_held->device), *read.value)) {
    case FirmwareCheck::Verified: End(IDS_FW_VERIFIED, false); break;
    case FirmwareCheck::Checking: SetStatus(IDS_FW_CHECKING); break;
    case FirmwareCheck::Failed: End(IDS_FW_CHECK_FAILED, true); break;
    case FirmwareCheck::Other: break;
    }
}
