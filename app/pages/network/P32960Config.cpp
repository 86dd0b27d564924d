/*
 * Edits the GB/T 32960 reporting settings and moves the reporting document between files and a
 * connected device. The settings pass between the configuration, the member record m_cfg and the
 * controls through one field table; m_cfg lives as long as the page, so values without a control
 * survive from load to save. The document takes its own path and does not touch m_cfg: OnDownload
 * reads, checks and sends a chosen file, OnFetch asks the device and then writes a file. Both
 * first make sure that a device is there and do their exchange inside WaitForDevice.
 */
#include "app/pages/network/P32960Config.h"

#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/config/IDeviceCfg.h"
#include "app/config/JsonParseLock.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/PathEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/kit/UiSeams.h"
#include "app/pages/network/ClassicNetEdits.h"
#include "app/pages/network/P32960ConfigIds.h"
#include "platform/FileUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <optional>

namespace {

// The first number is the stored mode, the second its string id. ApplyIccidShown shows the ICCID
// edit for mode 1.
constexpr ComboItem kIccidModes[] = {{0, 870}, {1, 871}};
constexpr int kVinMaxChars = 17;
constexpr int kIccidMaxChars = 20;

// Used for the edits and in the field table alike, so both have the same limits.
constexpr NumberRule kP32960PortRule{.min = 1, .max = 65531};

// One line of the form: the edit, the label before it and the unit behind it. The range is not
// repeated here; the constructor looks it up in Fields() by id.
struct Period {
    int id, labelId, unitId;
};
// The order here is the order on the page from top to bottom. Each id needs a Number row in
// Fields(), because the constructor uses the result of Find without testing it.
constexpr Period kPeriods[] = {
    {IDC_P32960_STORAGE, IDC_P32960_STORAGE_LABEL, IDC_P32960_STORAGE_UNIT},
    {IDC_P32960_UPLOAD, IDC_P32960_UPLOAD_LABEL, IDC_P32960_UPLOAD_UNIT},
    {IDC_P32960_ALARM, IDC_P32960_ALARM_LABEL, IDC_P32960_ALARM_UNIT},
    {IDC_P32960_HEART, IDC_P32960_HEART_LABEL, IDC_P32960_HEART_UNIT},
    {IDC_P32960_RELOGIN, IDC_P32960_RELOGIN_LABEL, IDC_P32960_RELOGIN_UNIT},
};

// What a VIN holds: digits and the capitals but I, O and Q. Small letters
// may be typed too: they become capitals.
constexpr wchar_t kVinAlphabet[] = L"0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
// Leaves out i, o and q like the capitals do, so that no accepted small letter turns into a
// capital the field refuses.
constexpr wchar_t kVinSmallLetters[] = L"abcdefghjklmnprstuvwxyz";
constexpr wchar_t kIccidChars[] = L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Both servers share the texts 876 and 877 for their labels. The unit labels are missing here
// because the constructor binds them to template texts.
constexpr std::pair<int, UINT> kP32960Texts[] = {
    {IDC_P32960_SERVER_ON[0], 872},  {IDC_P32960_SERVER_ON[1], 873},  {IDC_P32960_SERVERS, 874},
    {IDC_P32960_FILE_GROUP, 875},    {IDC_P32960_ADDR_LABEL[0], 876}, {IDC_P32960_ADDR_LABEL[1], 876},
    {IDC_P32960_PORT_LABEL[0], 877}, {IDC_P32960_PORT_LABEL[1], 877}, {IDC_P32960_VIN_LABEL, 878},
    {IDC_P32960_ICCID_LABEL, 879},   {IDC_P32960_PATH_LABEL, 880},    {IDC_P32960_BROWSE, 742},
    {IDC_P32960_DOWNLOAD, 881},      {IDC_P32960_FETCH, 882},         {IDC_P32960_STORAGE_LABEL, 890},
    {IDC_P32960_UPLOAD_LABEL, 891},  {IDC_P32960_ALARM_LABEL, 892},   {IDC_P32960_HEART_LABEL, 893},
    {IDC_P32960_RELOGIN_LABEL, 894},
};

}  // namespace

// One static table for the whole record, built on the first call. Besides the load and the save it
// gives the constructor the ranges of the period edits.
const CFieldTable<P32960Cfg>& CP32960Config::Fields() {
    using R = P32960Cfg;
    static const auto table = [] {
        CFieldTable<R> t(P32960Desc());
        for (int s = 0; s < 2; ++s) {
            // The server fields lie inside an array element, which a plain member pointer cannot
            // name, so a function picks them. It holds s by value because the static table
            // outlives the loop.
            t.Check(IDC_P32960_SERVER_ON[s], [s](auto& r) -> auto& { return r.Server[s].REn; })
                .Text(IDC_P32960_SERVER_ADDR[s], [s](auto& r) -> auto& { return r.Server[s].RAddr; })
                .Chars(kHostNameChars).Label(IDC_P32960_ADDR_LABEL[s])
                .Number(IDC_P32960_SERVER_PORT[s], [s](auto& r) -> auto& { return r.Server[s].RPort; }, kP32960PortRule)
                .Label(IDC_P32960_PORT_LABEL[s]);
        }
        t.Text(IDC_P32960_VIN, &R::VIN, kVinMaxChars).Chars(kVinAlphabet).Label(IDC_P32960_VIN_LABEL)
            .Combo(IDC_P32960_ICCID_MODE, &R::ICCID_Mode, kIccidModes).Label(IDC_P32960_ICCID_LABEL)
            .Text(IDC_P32960_ICCID, &R::ICCID, kIccidMaxChars).Chars(kIccidChars)
            .Number(IDC_P32960_STORAGE, &R::StoragePeriod, {.min = 1, .max = 60000}).Label(IDC_P32960_STORAGE_LABEL)
            .Number(IDC_P32960_UPLOAD, &R::UploadPeriod, {.min = 1, .max = 600}).Label(IDC_P32960_UPLOAD_LABEL)
            .Number(IDC_P32960_ALARM, &R::AlarmPeriod, {.min = 1, .max = 6000}).Label(IDC_P32960_ALARM_LABEL)
            .Number(IDC_P32960_HEART, &R::HeartPeriod, {.min = 1, .max = 240}).Label(IDC_P32960_HEART_LABEL)
            .Number(IDC_P32960_RELOGIN, &R::ReLoginInterval, {.min = 1, .max = 240}).Label(IDC_P32960_RELOGIN_LABEL)
            .Text(IDC_P32960_PATH, &R::ToDev).Label(IDC_P32960_PATH_LABEL);
        return t;
    }();
    return table;
}

CP32960Config::CP32960Config(QWidget* parent) : CFormPage(IDD_P32960_PAGE, IDD_P32960_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);

    auto* servers = AddCtrl<QGroupBox>(IDC_P32960_SERVERS);
    auto* grid = new QGridLayout(servers);
    for (int s = 0; s < 2; ++s) {
        auto* on = AddCtrl<QCheckBox>(IDC_P32960_SERVER_ON[s], servers);
        grid->addWidget(on, s, 0);
        grid->addWidget(AddCtrl<QLabel>(IDC_P32960_ADDR_LABEL[s], servers), s, 1);
        grid->addWidget(AddCtrl<CCustomEdit>(IDC_P32960_SERVER_ADDR[s], servers), s, 2);
        grid->addWidget(AddCtrl<QLabel>(IDC_P32960_PORT_LABEL[s], servers), s, 3);
        grid->addWidget(AddDecimalEdit(*this, IDC_P32960_SERVER_PORT[s], kP32960PortRule, 8, servers), s, 4);
        // A click changes just its own server; LoadConfig applies the state of both, since setting
        // a box from code emits no clicked signal.
        connect(on, &QCheckBox::clicked, this, [this, s] { ApplyServerEditable(s); });
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(servers);

    auto* form = new QGridLayout;
    int row = 0;
    form->addWidget(AddCtrl<QLabel>(IDC_P32960_VIN_LABEL), row, 0);
    auto* vin = AddCtrl<CCustomEdit>(IDC_P32960_VIN);
    // Typed text becomes capitals and is cut to 17 characters: "lsva1" turns into "LSVA1".
    AttachTextRule(vin, [](const QString& t) { return t.toUpper().left(kVinMaxChars); }, TextRuleCaret::Keep);
    form->addWidget(vin, row++, 1, 1, 2);
    form->addWidget(AddCtrl<QLabel>(IDC_P32960_ICCID_LABEL), row, 0);
    auto* mode = AddCtrl<QComboBox>(IDC_P32960_ICCID_MODE);
    form->addWidget(mode, row, 1);
    form->addWidget(AddCtrl<CCustomEdit>(IDC_P32960_ICCID), row++, 2);
    for (const Period& p : kPeriods) {
        form->addWidget(AddCtrl<QLabel>(p.labelId), row, 0);
        // Taking the rule from the field table keeps the limit of the edit and the limit of the
        // saved value the same.
        auto* edit = AddDecimalEdit(*this, p.id, Fields().Find(p.id)->rule, 8);
        form->addLayout(EditWithUnit(edit, AddCtrl<QLabel>(p.unitId)), row++, 1, 1, 2);
        BindTemplateText(p.unitId);
    }
    form->setColumnStretch(2, 1);
    layout->addLayout(form);

    auto* file = AddCtrl<QGroupBox>(IDC_P32960_FILE_GROUP);
    auto* fileGrid = new QGridLayout(file);
    fileGrid->addWidget(AddCtrl<QLabel>(IDC_P32960_PATH_LABEL, file), 0, 0);
    fileGrid->addWidget(AddCtrl<QLineEdit>(IDC_P32960_PATH, file), 0, 1);
    fileGrid->addWidget(AddCtrl<QPushButton>(IDC_P32960_BROWSE, file), 0, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddCtrl<QPushButton>(IDC_P32960_DOWNLOAD, file));
    buttons->addWidget(AddCtrl<QPushButton>(IDC_P32960_FETCH, file));
    fileGrid->addLayout(buttons, 1, 0, 1, 3);
    fileGrid->setColumnStretch(1, 1);
    layout->addWidget(file);
    layout->addStretch(1);

    Fields().Prepare(*this);
    // Widens the set from the table, which lists capitals alone, so it follows Prepare. A typed
    // "a" is then accepted and raised to "A" by the text rule above.
    vin->AddAllowedChars(kVinSmallLetters);
    for (const auto& [id, text] : kP32960Texts) BindText(id, text);
    // This signal also comes when code changes the index, but not when the index stays the same,
    // so LoadConfig still calls ApplyIccidShown.
    connect(mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyIccidShown(); });
    connect(Ctrl<QPushButton>(IDC_P32960_BROWSE), &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(Ctrl<QPushButton>(IDC_P32960_DOWNLOAD), &QPushButton::clicked, this, [this] { OnDownload(); });
    // Nothing to send before a file is chosen.
    auto* path = Ctrl<QLineEdit>(IDC_P32960_PATH);
    auto followPath = [this, path] { Ctrl<QPushButton>(IDC_P32960_DOWNLOAD)->setEnabled(!path->text().trimmed().isEmpty()); };
    connect(path, &QLineEdit::textChanged, this, followPath);
    // Sets the state for the path that is there now; textChanged reports later changes alone.
    followPath();
    connect(Ctrl<QPushButton>(IDC_P32960_FETCH), &QPushButton::clicked, this, [this] { OnFetch(); });
}

std::vector<FieldInfo> CP32960Config::BoundFields() const { return Fields().Rows(); }

// Locks the address and port of a server that is switched off without clearing them, so switching
// it on again brings the same values back. Read-only text can still be selected and copied.
void CP32960Config::ApplyServerEditable(int s) {
    const bool on = Ctrl<QCheckBox>(IDC_P32960_SERVER_ON[s])->isChecked();
    Ctrl<QLineEdit>(IDC_P32960_SERVER_ADDR[s])->setReadOnly(!on);
    Ctrl<QLineEdit>(IDC_P32960_SERVER_PORT[s])->setReadOnly(!on);
}

// Hides the edit and leaves its text alone, so changing the mode to and fro loses nothing.
void CP32960Config::ApplyIccidShown() {
    Ctrl<QWidget>(IDC_P32960_ICCID)->setVisible(GetComboSelData(Ctrl<QComboBox>(IDC_P32960_ICCID_MODE)) == 1);
}

// The record is filled first, then the controls, and last the states derived from them: both Apply
// methods read the boxes and the combo that Load has just set.
void CP32960Config::LoadConfig() {
    CurCfg()->GetP32960(&m_cfg);
    Fields().Load(*this, m_cfg);
    for (int s = 0; s < 2; ++s) ApplyServerEditable(s);
    ApplyIccidShown();
}

void CP32960Config::SaveConfig() {
    // The ICCID is saved also while hidden; FromDev is the device's own and stays as loaded.
    Fields().Save(*this, m_cfg);
    // The table wrote into the loaded record and not into a fresh one, so LoadConfig must have run
    // before; otherwise values without a control would be replaced by the record's defaults.
    CurCfg()->SetP32960(&m_cfg);
}

bool CP32960Config::DeviceConnected() {
    if (GetDeviceMgr()->GetDeviceCount() > 0) return true;
    ShowPlainMessageById(this, IDS_P32960_NO_DEVICE);
    return false;
}

void CP32960Config::OnBrowse() {
    auto* edit = Ctrl<QLineEdit>(IDC_P32960_PATH);
    // Starts as the text of the edit and is shown again when the picker returns true, so a
    // cancelled choice leaves the edit as it was.
    std::wstring path = PathIn(edit);
    if (GetFilePicker().OpenFile(this, L"json", L"JSON Files(*.json)|*.json||", path)) ShowPath(edit, path);
}

// Sends the chosen file to the device. The steps run from device to file to size to content, and a
// failing one ends with a message, so nothing is sent before the whole file has been read and
// accepted.
void CP32960Config::OnDownload() {
    if (!DeviceConnected()) return;
    // Binary mode keeps the size from tellg equal to the number of bytes read, and line ends reach
    // the device unchanged.
    std::ifstream in(PathToNative(PathIn(Ctrl<QLineEdit>(IDC_P32960_PATH))), std::ios::binary);
    if (!in) {
        ShowPlainMessageById(this, IDS_P32960_OPEN_FAILED);
        return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the position cannot be had, for instance after a failed seek; without
    // this test the cast below would ask for a huge buffer.
    if (size < 0) {
        ShowPlainMessageById(this, IDS_P32960_OPEN_FAILED);
        return;
    }
    // Tested before the buffer is made: 49152 bytes pass, 49153 do not. The limit also lets the
    // size fit the int that the device call takes.
    if (size > kGbt32960DocMax) {
        ShowPlainMessageById(this, IDS_P32960_TOO_LARGE);
        return;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    // Succeeds only when the full size was read; a file that became shorter since it was measured
    // ends here.
    if (!in.read(bytes.data(), size)) {
        ShowPlainMessageById(this, IDS_P32960_OPEN_FAILED);
        return;
    }
    // The device reads the document up to its end: what follows it does not matter.
    if (bytes.empty() || !ParseJsonLocked(bytes)) {
        ShowPlainMessage(this, kP32960BadJson);
        return;
    }
    // The bytes move into the job, so it owns them and needs nothing from this function should the
    // user stop waiting. An empty result means just that; otherwise value is the device's answer
    // to the send.
    const auto sent =
        WaitForDevice(this, DeviceCommand{IDS_P32960_MAY_STILL_TAKE}, [bytes = std::move(bytes)](IDeviceMgr& devices) {
            return devices.SetGbt32960Config(bytes.data(), static_cast<int>(bytes.size()));
        });
    if (!sent) return;  // the user stopped waiting (told what the device may still do)
    ShowPlainMessageById(this, sent->value ? IDS_P32960_SENT : IDS_P32960_SEND_FAILED);
}

// Fetches the document and saves it to a file. Two levels of result come back: the outer one is
// empty when the user stopped waiting, the inner one when the device gave no usable size or the
// read failed.
void CP32960Config::OnFetch() {
    if (!DeviceConnected()) return;
    auto fetched = WaitForDevice(this, [](IDeviceMgr& devices) -> std::optional<std::string> {
        // Asked first because the buffer must have the right length before the read fills it. Zero
        // and negative sizes count as a failed fetch.
        const int size = devices.GetGbt32960ConfigSize();
        // A size past the document's limit is no document.
        if (size <= 0 || size > kGbt32960DocMax) return std::nullopt;
        std::string bytes(static_cast<size_t>(size), '\0');
        if (!devices.GetGbt32960Config(bytes.data(), size)) return std::nullopt;
        return bytes;
    });
    if (!fetched) return;  // the user stopped waiting
    if (!fetched->value) {
        ShowPlainMessageById(this, IDS_P32960_FETCH_FAILED);
        return;
    }
    const std::string bytes = std::move(*fetched->value);
    std::wstring path;
    // The file is asked for after the fetch has succeeded, so a failing device costs the user no
    // choice. Cancelling drops the fetched bytes without a message.
    if (!GetFilePicker().SaveFile(this, L"", L"All Files(*.*)|*.*||", path)) return;
    // The bytes are written just as the device gave them; the user is told the outcome either way.
    const bool saved = plat::WriteFileAtomic(PathToNative(path), bytes);
    ShowPlainMessageById(this, saved ? IDS_P32960_SAVED : IDS_P32960_SAVE_FAILED);
}
