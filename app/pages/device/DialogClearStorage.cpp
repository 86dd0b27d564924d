#include "app/pages/device/DialogClearStorage.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogClearStorageIds.h"
#include "foundation/LangResource.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CDialogClearStorage::CDialogClearStorage(QWidget* parent) : CBaseDlg(clear_storage::kTemplate, parent) {
    // No close box: the button closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

CDialogClearStorage::~CDialogClearStorage() { KillTimers(); }

void CDialogClearStorage::BuildDialog() {
    auto* status = AddCtrl<QLabel>(clear_storage::IDC_STATUS);
    // Room for the longest end it may tell, from the start: the window does
    // not change its size under the user's eyes.
    status->setWordWrap(true);
    status->setFixedWidth(360);
    status->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status, 1);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK}));
    BindRetext(status, [this] {
        const UINT shown = m_statusId;
        ReserveStatusRoom();
        ShowStatus(shown);
    });
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogClearStorage::accept);
}

BOOL CDialogClearStorage::OnDialogInit() {
    m_ticks = 0;
    ShowStatus(clear_storage::IDS_CLEAR_STORAGE_CLEARING);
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
    std::wstring text = LoadLangString(textId);
    if (textId == clear_storage::IDS_CLEAR_STORAGE_NO_END)
        text = FillPlaceholders(std::move(text), {std::to_wstring(clear_storage::kMaxTicks * clear_storage::kPollMs / 1000)});
    Ctrl<QLabel>(clear_storage::IDC_STATUS)->setText(QString::fromStdWString(text));
}

void CDialogClearStorage::ReserveStatusRoom() {
    auto* status = Ctrl<QLabel>(clear_storage::IDC_STATUS);
    int height = 0;
    for (UINT id : {clear_storage::IDS_CLEAR_STORAGE_CLEARING, clear_storage::IDS_CLEAR_STORAGE_CLEARED,
                    clear_storage::IDS_CLEAR_STORAGE_DEVICE_GONE, clear_storage::IDS_CLEAR_STORAGE_NO_END,
                    clear_storage::IDS_CLEAR_STORAGE_NOT_TOLD}) {
        ShowStatus(id);
        height = std::max(height, status->heightForWidth(status->width()));
    }
    status->setMinimumHeight(height);
}

void CDialogClearStorage::EndUnseen(UINT textId) {
    // The end of the clearing was not seen: say so, ask no more, and stay
    // until the user has read it. Closing by itself here would look like a
    // finished clear.
    KillTimers();
    ShowStatus(textId);
}

void CDialogClearStorage::OnPoll() {
    ++m_ticks;
    if (m_ticks >= clear_storage::kMaxTicks) {
        EndUnseen(clear_storage::IDS_CLEAR_STORAGE_NO_END);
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
    if (!present) {
        EndUnseen(clear_storage::IDS_CLEAR_STORAGE_DEVICE_GONE);
        return;
    }
    if (!status) return;  // asked again at the next tick
    // A status without the clean state has no byte to wait for: the window
    // says so at once rather than read the byte left there as "erased".
    if (!status->CleanStateKnown) {
        EndUnseen(clear_storage::IDS_CLEAR_STORAGE_NOT_TOLD);
        return;
    }
    if (status->Bytes[2] != 0) {
        ShowStatus(clear_storage::IDS_CLEAR_STORAGE_CLEARING);
        return;
    }
    ShowStatus(clear_storage::IDS_CLEAR_STORAGE_CLEARED);
    // Done: the text stays a moment before the dialog closes.
    GetTimerHost().KillTimer(this, clear_storage::kTimerPoll);
    GetTimerHost().SetTimer(this, clear_storage::kTimerClose, clear_storage::kCloseDelayMs, [this] { PostClose(); });
}
