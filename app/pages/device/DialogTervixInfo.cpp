/*
 * Shows a device's data in read-only line edits, filled in two stages. On opening, the texts
 * handed to the constructor and pending texts go in and the cloud serial is requested; a timer
 * then starts one status read. Each read runs as a device request whose first function asks the
 * device and whose second writes the answer to the controls by id. Closing stops the timer and
 * drops both requests, because their callbacks use the dialog.
 */
#include "app/pages/device/DialogTervixInfo.h"

#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogShowQR.h"
#include "app/pages/device/DialogTervixInfoIds.h"
#include "app/pages/logic/DeviceTexts.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cstring>
#include <optional>
#include <iterator>

namespace {
constexpr UINT kStrNotSupported = 677;
// Counts the terminator: the read keeps at most 32 characters of the serial.
constexpr int kCloudSNChars = 33;

// A model without a row counts as having no cloud.
bool HasCloud(int model) {
    const DeviceModelRow* row = ModelRowOf(model);
    return row && row->HasCloud;
}
}  // namespace

// The model is taken once here, so a later change of the current device does not alter which rows
// this dialog treats as supported.
CDialogTervixInfo::CDialogTervixInfo(const std::wstring& fw, const std::wstring& hw, const std::wstring& sn,
                                     QWidget* parent)
    : CBaseDlg(tervix_info::kTemplate, parent),
      m_fw(fw),
      m_hw(hw),
      m_sn(sn),
      m_model(GetDeviceMgr()->GetCurDevice().Model) {}

// Stops the timer here too, since its callback captures this and must not outlive the dialog.
CDialogTervixInfo::~CDialogTervixInfo() { GetTimerHost().KillTimer(this, tervix_info::kTimerRead); }

void CDialogTervixInfo::BuildDialog() {
    // Device on the left, its connections on the right.
    const int left[] = {tervix_info::IDC_FW,        tervix_info::IDC_HW,      tervix_info::IDC_SN,
                        tervix_info::IDC_RECORD,    tervix_info::IDC_STORAGE, tervix_info::IDC_GPS,
                        tervix_info::IDC_SATELLITES};
    const int right[] = {tervix_info::IDC_CLOUD,  tervix_info::IDC_CLOUD_SN, tervix_info::IDC_MOBILE_STATE,
                         tervix_info::IDC_SIGNAL, tervix_info::IDC_SERVER0,  tervix_info::IDC_SERVER1};
    auto addRows = [this](QFormLayout* form, const int* ids, int count) {
        for (int i = 0; i < count; ++i) {
            const int id = ids[i];
            // Labels are numbered in step with the edits: 21008 is 6 past IDC_FW, so its label is
            // 9001 + 6 = 9007. A new row id has to keep both runs aligned.
            const int labelId = tervix_info::IDC_FIRST_LABEL + (id - tervix_info::IDC_FW);
            auto* edit = AddCtrl<QLineEdit>(id);
            edit->setReadOnly(true);
            form->addRow(AddCtrl<QLabel>(labelId), edit);
            BindTemplateText(labelId);
            // The serial's buttons get a form row of their own under it, with an empty label so
            // that they line up with the edits.
            if (id == tervix_info::IDC_CLOUD_SN) {
                edit->setMaxLength(kCloudSNChars);
                auto* buttons = new QHBoxLayout;
                for (int b : {tervix_info::IDC_COPY, tervix_info::IDC_QR}) {
                    buttons->addWidget(AddCtrl<QPushButton>(b));
                    BindTemplateText(b);
                }
                buttons->addStretch(1);
                form->addRow(QString(), buttons);
            }
        }
    };
    auto* leftForm = new QFormLayout;
    auto* rightForm = new QFormLayout;
    addRows(leftForm, left, std::size(left));
    addRows(rightForm, right, std::size(right));
    auto* columns = new QHBoxLayout;
    columns->addLayout(leftForm, 1);
    columns->addSpacing(12);
    columns->addLayout(rightForm, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    // Takes the spare height, which keeps the rows at the top and the button row at the bottom.
    layout->addStretch(1);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK}));
    Ctrl<QPushButton>(IDOK)->setDefault(true);
    Ctrl<QLineEdit>(tervix_info::IDC_FW)->setMinimumWidth(180);
    Ctrl<QLineEdit>(tervix_info::IDC_CLOUD_SN)->setMinimumWidth(180);

    // These buttons are created inside addRows, so connecting them has to come after both columns
    // are filled.
    connect(Ctrl<QPushButton>(tervix_info::IDC_COPY), &QPushButton::clicked, this, &CDialogTervixInfo::OnCopy);
    connect(Ctrl<QPushButton>(tervix_info::IDC_QR), &QPushButton::clicked, this, &CDialogTervixInfo::OnQrCode);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogTervixInfo::accept);
}

BOOL CDialogTervixInfo::OnDialogInit() {
    Ctrl<QLineEdit>(tervix_info::IDC_FW)->setText(QString::fromStdWString(m_fw));
    Ctrl<QLineEdit>(tervix_info::IDC_HW)->setText(QString::fromStdWString(m_hw));
    Ctrl<QLineEdit>(tervix_info::IDC_SN)->setText(QString::fromStdWString(m_sn));
    ShowTexts(PendingStatusTexts());
    // Clear before ReadCloudSN: for a model without cloud that call writes its text into this box
    // at once.
    Ctrl<QLineEdit>(tervix_info::IDC_CLOUD_SN)->clear();
    ReadCloudSN();
    GetTimerHost().SetTimer(this, tervix_info::kTimerRead, tervix_info::kReadDelayMs, [this] { OnReadTimer(); });
    return TRUE;
}

// Once dropped, an answer still on its way no longer reaches controls that are going away.
BOOL CDialogTervixInfo::OnDialogDestroy() {
    GetTimerHost().KillTimer(this, tervix_info::kTimerRead);
    m_cloudRead.Drop();
    m_statusRead.Drop();
    return TRUE;
}

void CDialogTervixInfo::ReadCloudSN() {
    const bool cloud = HasCloud(m_model);
    Ctrl<QPushButton>(tervix_info::IDC_COPY)->setEnabled(cloud);
    Ctrl<QPushButton>(tervix_info::IDC_QR)->setEnabled(cloud);
    auto* box = Ctrl<QLineEdit>(tervix_info::IDC_CLOUD_SN);
    // No request is made here, so m_cloudSN stays empty and the two buttons stay disabled.
    if (!cloud) {
        box->setText(QString::fromStdWString(LoadLangString(kStrNotSupported)));
        return;
    }
    m_cloudRead.Start(
        [](IDeviceMgr& devices) -> std::optional<std::string> {
            // Zero-filled, and strnlen looks at 32 bytes at most, so a serial filling all 33 bytes
            // without a terminator is cut at 32 instead of read past the end.
            char serial[kCloudSNChars] = {};
            if (!devices.GetCloudSN(serial)) return std::nullopt;
            return std::string(serial, strnlen(serial, kCloudSNChars - 1));
        },
        [this](const DeviceAnswer<std::optional<std::string>>& read) {
            if (!read.value) return;  // the box stays empty, the buttons enabled
            m_cloudSN = AnsiToWide(*read.value);
            Ctrl<QLineEdit>(tervix_info::IDC_CLOUD_SN)->setText(QString::fromStdWString(m_cloudSN));
        });
}

// What the status read found.
struct CDialogTervixInfo::StatusRead {
    // Filled in order: status is set only when a device is present, mobile only when the status
    // was read.
    bool present = false;
    std::optional<DevStatusBytes> status;
    // Empty both when the model has no mobile network and when its read failed; ShowStatus passes
    // null for either.
    std::optional<std::array<BYTE, 4>> mobile;
};

void CDialogTervixInfo::OnReadTimer() {
    // One read, a second after the dialog opened.
    GetTimerHost().KillTimer(this, tervix_info::kTimerRead);
    // Looked up before the request starts, so the function that asks the device captures a plain
    // bool and nothing of the dialog.
    const DeviceModelRow* row = ModelRowOf(m_model);
    const bool hasMobile = row && row->HasMobile;
    m_statusRead.Start(
        [hasMobile](IDeviceMgr& devices) {
            StatusRead read;
            read.present = devices.GetDeviceCount() > 0;
            if (!read.present) return read;
            // All six 0xFF: bytes a transport does not fill read "not reported".
            DevStatusBytes status;
            // A failed read leaves the status empty, which ShowStatus tells apart from bytes that
            // read 0xFF.
            if (!devices.GetDeviceStatus(&status)) return read;
            read.status = status;
            std::array<BYTE, 4> mobile = {0xFF, 0xFF, 0xFF, 0xFF};
            if (hasMobile && devices.GetMobileNetStatus(mobile.data())) read.mobile = mobile;
            return read;
        },
        [this](const DeviceAnswer<StatusRead>& answer) { ShowStatus(answer.value); });
}

// Three outcomes: no device shows the presets and closes the dialog, a failed status read builds
// the texts from the model alone, and a good one uses the bytes read.
void CDialogTervixInfo::ShowStatus(const StatusRead& read) {
    if (!read.present) {
        // The presets: 410 "未记录", 413 "SD卡异常" and 677 "设备不支持" in every other row.
        DevStatusBytes preset;
        // Only byte 1 becomes 0; the other five keep 0xFF.
        preset.Bytes[1] = 0;
        ShowTexts(BuildDeviceStatusTexts(-1, &preset, nullptr));
        // Queued, so the dialog closes from the event loop after this answer's handler has
        // returned, not from inside it.
        QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
        return;
    }
    if (!read.status) {
        ShowTexts(BuildDeviceStatusTexts(m_model, nullptr, nullptr));
        return;
    }
    ShowTexts(BuildDeviceStatusTexts(m_model, &*read.status, read.mobile ? read.mobile->data() : nullptr));
}

void CDialogTervixInfo::ShowTexts(const DeviceStatusTexts& t) {
    // Points at the caller's strings, which live until this call returns. The versions and both
    // serials are not among these nine rows, so a status answer cannot overwrite a cloud serial
    // that came first.
    const std::pair<int, const std::wstring*> rows[] = {
        {tervix_info::IDC_RECORD, &t.record},         {tervix_info::IDC_STORAGE, &t.storage},
        {tervix_info::IDC_CLOUD, &t.cloud},           {tervix_info::IDC_MOBILE_STATE, &t.mobileState},
        {tervix_info::IDC_SIGNAL, &t.signal},         {tervix_info::IDC_SERVER0, &t.server0},
        {tervix_info::IDC_SERVER1, &t.server1},       {tervix_info::IDC_GPS, &t.gps},
        {tervix_info::IDC_SATELLITES, &t.satellites},
    };
    for (const auto& [id, text] : rows) Ctrl<QLineEdit>(id)->setText(QString::fromStdWString(*text));
}

// Takes the stored serial, not the box's text, which can also hold the "not supported" words.
void CDialogTervixInfo::OnCopy() { GetClipboard().SetText(m_cloudSN); }

void CDialogTervixInfo::OnQrCode() {
    CDialogShowQR dlg(m_cloudSN, this);
    dlg.DoModal();
}
