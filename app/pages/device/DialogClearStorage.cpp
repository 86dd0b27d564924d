#include "app/pages/device/DialogClearStorage.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogClearStorageIds.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr UINT kStrClearing = 467;
constexpr UINT kStrCleared = 468;
}  // namespace

CDialogClearStorage::CDialogClearStorage(QWidget* parent) : CBaseDlg(clear_storage::kTemplate, parent) {
    // No close box: the button closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

CDialogClearStorage::~CDialogClearStorage() { KillTimers(); }

void CDialogClearStorage::BuildDialog() {
    auto* status = AddCtrl<QLabel>(clear_storage::IDC_STATUS);
    status->setMinimumWidth(260);
    status->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status, 1);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK}));
    BindRetext(status, [this] { ShowStatus(m_statusId); });
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogClearStorage::accept);
}

BOOL CDialogClearStorage::OnDialogInit() {
    m_ticks = 0;
    ShowStatus(kStrClearing);
    GetTimerHost().SetTimer(this, clear_storage::kTimerPoll, clear_storage::kPollMs, [this] { OnPoll(); });
    return TRUE;
}

BOOL CDialogClearStorage::OnDialogDestroy() {
    KillTimers();
    return TRUE;
}

void CDialogClearStorage::KillTimers() {
    GetTimerHost().KillTimer(this, clear_storage::kTimerPoll);
    GetTimerHost().KillTimer(this, clear_storage::kTimerClose);
    m_poll.Drop();
}

void CDialogClearStorage::PostClose() {
    KillTimers();
    QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
}

void CDialogClearStorage::ShowStatus(UINT textId) {
    m_statusId = textId;
    Ctrl<QLabel>(clear_storage::IDC_STATUS)->setText(QString::fromStdWString(LoadLangString(textId)));
}

void CDialogClearStorage::OnPoll() {
    ++m_ticks;
    // It has had long enough: close without a word.
    if (m_ticks >= clear_storage::kMaxTicks) {
        PostClose();
        return;
    }
    struct Polled {
        bool present = false;
        std::optional<DevStatusBytes> status;
    };
    m_poll.Start(
        [](IDeviceMgr& devices) {
            Polled polled;
            polled.present = devices.GetDeviceCount() > 0;
            DevStatusBytes status;
            if (polled.present && devices.GetDeviceStatus(&status)) polled.status = status;
            return polled;
        },
        [this](const DeviceAnswer<Polled>& answer) { OnPolled(answer.value.present, answer.value.status); });
}

void CDialogClearStorage::OnPolled(bool present, const std::optional<DevStatusBytes>& status) {
    // The device is gone: close without a word.
    if (!present) {
        PostClose();
        return;
    }
    if (!status) return;  // asked again at the next tick
    if (status->Bytes[2] != 0) {
        ShowStatus(kStrClearing);
        return;
    }
    ShowStatus(kStrCleared);
    // Done: the text stays a moment before the dialog closes.
    GetTimerHost().KillTimer(this, clear_storage::kTimerPoll);
    GetTimerHost().SetTimer(this, clear_storage::kTimerClose, clear_storage::kCloseDelayMs, [this] { PostClose(); });
}
