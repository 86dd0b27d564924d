/*
 * Edits the record-file options of a CAN FD logger and the percentage split of its storage between
 * data sources. The constructor builds the controls once, with tabs for the largest counts;
 * LoadConfig then fits them to the current device through ApplyModel, reads the record into m_rec
 * and has ShowRecord display it. Plain options travel through the table of Fields(), while shares
 * pass through m_board, which links a share model to the edit controls. OnEvent switches sources
 * on and off in between, and SaveConfig reads the record afresh, lays the controls over it and
 * writes it back. The counts and flags from ApplyModel must be set before the board or the tabs
 * are indexed by model.
 */
#include "app/pages/storage/CANFDRecorder.h"

#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FieldTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TabHost.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/storage/CANFDRecorderIds.h"
#include "app/pages/storage/StorageShareIds.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each item pairs the stored number with its text, so the order of the list is free: the first
// entry, loop, stores 1.
constexpr ComboItem kRecModes[] = {{1, IDS_REC_LOOP}, {0, IDS_REC_STOP_FULL}};
// The record holds the file size in bytes and the box shows megabytes: 20 in the box is 20971520
// in the record.
constexpr std::int32_t kMegabyte = 1048576;
constexpr int kDefaultFileMb = 20;

// In megabytes. The upper limit in bytes is 512 * 1048576 = 536870912, which fits a signed 32-bit
// integer; 2048 would be the first value that does not.
constexpr NumberRule kCANFDRecorderSizeRule{.min = 1, .max = 512};
constexpr NumberRule kCycleRule{.min = 5, .max = 86400};
// This list and kSplit serve twice: BuildFileGroup makes one button per item and Fields() maps the
// buttons to the stored values, so the two cannot drift apart.
constexpr RadioItem kStartup[] = {{IDC_REC_STARTUP_YES, 1}, {IDC_REC_STARTUP_NO, 0}};
constexpr RadioItem kSplit[] = {{IDC_REC_BY_SIZE, 0}, {IDC_REC_BY_TIME, 1}};

// The share list of a block cut to count, or filled up with total / count.
std::vector<int> FittedShares(const std::vector<std::int32_t>& space, int count, int total) {
    // Stored entries are kept as they are and only the missing ones are filled in. With {30, 20},
    // count 4 and total 80 the result is {30, 20, 20, 20}, so the sum may differ from total until
    // the shares are scaled.
    std::vector<int> out(space.begin(), space.end());
    // A count of 0 gives an empty list, and the condition keeps the division from running with it.
    // The division drops the remainder: 80 over 24 channels fills in 3 each, 72 in all.
    out.resize(static_cast<size_t>(std::max(count, 0)), count < 1 ? total : total / count);
    return out;
}

}  // namespace

// One table serves all instances, because it holds ids and member pointers and is handed the page
// on each Prepare, Load or Save. CAN.Merge sits in a nested block that a plain member pointer
// cannot name, hence the lambda. Shares and format lists are not in the table; ShowRecord and
// SaveConfig move them by hand.
const CFieldTable<CANFDRecorderCfg>& CCANFDRecorder::Fields() {
    using R = CANFDRecorderCfg;
    static const auto table = CFieldTable<R>(RecorderDesc())
                                  .Radio(kStartup, &R::StartupRecord)
                                  .Radio(kSplit, &R::FileSlipMode)
                                  .Number(IDC_REC_SIZE, &R::FileSize, kCANFDRecorderSizeRule).Scale(kMegabyte)
                                  .Label(IDC_REC_SIZE_LABEL)
                                  .Number(IDC_REC_CYCLE, &R::FileCycle, kCycleRule)
                                  .Label(IDC_REC_CYCLE_LABEL)
                                  .Combo(IDC_REC_MODE, &R::RecMode, kRecModes)
                                  .Label(IDC_REC_MODE_LABEL)
                                  .Check(IDC_REC_USE_DEVNAME, &R::UseDevName)
                                  .Check(IDC_REC_USE_VIN, &R::UseVINCode)
                                  .Check(IDC_REC_USE_DEVSN, &R::UseDevSN)
                                  .Check(IDC_REC_USE_CLOUDSN, &R::UseCloudSN)
                                  .Check(IDC_REC_COMPRESS, &R::Compress)
                                  .Check(IDC_REC_FTP, &R::FtpEnable)
                                  .Check(IDC_REC_CAN_MERGE, [](auto& r) -> auto& { return r.CAN.Merge; });
    return table;
}

CCANFDRecorder::CCANFDRecorder(QWidget* parent)
    : CFormPage(IDD_CANFD_RECORDER_PAGE, IDD_CANFD_RECORDER_TEMPLATE, parent) {
    m_rec.SetDefaults(4);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(BuildFileGroup(), 0, Qt::AlignTop);
    layout->addWidget(BuildShareGroup(), 1);
    // Has to follow both build calls, since the table's controls are spread over both groups: the
    // CAN merge box is made with the shares, the others with the file options.
    Fields().Prepare(*this);
    CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, this);
}

// The bus is a singleton and outlives the page, so a listener left subscribed would be called
// after its destruction.
CCANFDRecorder::~CCANFDRecorder() { CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, this); }

// Lays the options out in three columns: label, control and unit. The helper lambdas share row by
// reference and advance it, so the order of the calls is the order on the page.
QWidget* CCANFDRecorder::BuildFileGroup() {
    auto* group = AddCtrl<QGroupBox>(IDC_REC_FILE_GROUP);
    auto* grid = new QGridLayout(group);
    int row = 0;
    auto radios = [this, group, grid, &row](int labelId, std::span<const RadioItem> items) {
        grid->addWidget(AddCtrl<QLabel>(labelId, group), row, 0);
        auto* box = new QHBoxLayout;
        // Qt makes all radio buttons of one parent exclude each other. A button group per row
        // keeps the start-up choice and the split choice independent although both rows live in
        // the same box.
        auto* buttons = new QButtonGroup(group);
        for (const RadioItem& item : items) {
            auto* radio = AddCtrl<QRadioButton>(item.ctrlId, group);
            buttons->addButton(radio);
            box->addWidget(radio);
        }
        box->addStretch(1);
        grid->addLayout(box, row++, 1, 1, 2);
    };
    radios(IDC_REC_STARTUP_LABEL, kStartup);
    radios(IDC_REC_SPLIT_LABEL, kSplit);
    auto number = [this, group, grid, &row](int labelId, int editId, int unitId) {
        grid->addWidget(AddCtrl<QLabel>(labelId, group), row, 0);
        grid->addWidget(AddCtrl<CRangeNumber>(editId, group), row, 1);
        grid->addWidget(AddCtrl<QLabel>(unitId, group), row++, 2);
    };
    number(IDC_REC_SIZE_LABEL, IDC_REC_SIZE, IDC_REC_SIZE_UNIT);
    number(IDC_REC_CYCLE_LABEL, IDC_REC_CYCLE, IDC_REC_CYCLE_UNIT);
    grid->addWidget(AddCtrl<QLabel>(IDC_REC_MODE_LABEL, group), row, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_REC_MODE, group), row++, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_REC_NAME_LABEL, group), row, 0, Qt::AlignTop);
    auto* names = new QGridLayout;
    const int nameIds[] = {IDC_REC_USE_DEVNAME, IDC_REC_USE_VIN, IDC_REC_USE_DEVSN, IDC_REC_USE_CLOUDSN};
    // Places the four boxes two by two: index 3 lands in row 1, column 1.
    for (int i = 0; i < 4; ++i) names->addWidget(AddCtrl<QCheckBox>(nameIds[i], group), i / 2, i % 2);
    grid->addLayout(names, row++, 1, 1, 2);
    for (int id : {IDC_REC_COMPRESS, IDC_REC_FTP}) grid->addWidget(AddCtrl<QCheckBox>(id, group), row++, 0, 1, 3);
    // By now row is one past the last used row, so the spare height collects below the controls
    // instead of between them.
    grid->setRowStretch(row, 1);

    // The size, cycle and mode labels are absent from these bindings because the table in Fields()
    // names them with Label.
    BindText(IDC_REC_STARTUP_LABEL, IDS_REC_STARTUP);
    BindText(IDC_REC_SIZE_UNIT, IDS_REC_SIZE_UNIT);
    BindText(IDC_REC_CYCLE_UNIT, IDS_REC_CYCLE_UNIT);
    for (int id : {IDC_REC_FILE_GROUP, IDC_REC_SPLIT_LABEL, IDC_REC_NAME_LABEL}) BindTemplateText(id);

    // clicked is emitted for user actions but not for setChecked, which is why ShowRecord has to
    // call ApplySplitRule itself after loading.
    for (int id : {IDC_REC_BY_SIZE, IDC_REC_BY_TIME})
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] { ApplySplitRule(); });
    // Using clicked here also means that loading a record with this box ticked does not bring up
    // the notice.
    connect(Ctrl<QCheckBox>(IDC_REC_USE_DEVNAME), &QCheckBox::clicked, this, [this](bool on) {
        // The record path follows the device name from now on.
        if (on) ShowNoticeMessageById(this, IDS_REC_DEVNAME_NOTE);
    });
    return group;
}

QWidget* CCANFDRecorder::BuildShareGroup() {
    auto* group = AddCtrl<QGroupBox>(IDC_REC_SHARE_GROUP);
    BindTemplateText(IDC_REC_SHARE_GROUP);
    auto* box = new QVBoxLayout(group);
    // Handed to the tabs and rows below as their change callback, so an edited share shows in the
    // total at once.
    auto changed = [this] { UpdateShareTotal(); };
    auto addTabs = [this, group, changed](int id, int count, CStorageShareDlg::Kind kind, const char* prefix) {
        return AddShareTabs(*this, id, group, count, kind, QString::fromLatin1(prefix), changed);
    };

    // CAN: merging and format above the channel tabs.
    auto* canRow = new QHBoxLayout;
    canRow->addWidget(AddCtrl<QCheckBox>(IDC_REC_CAN_MERGE, group));
    canRow->addStretch(1);
    canRow->addWidget(AddCtrl<QLabel>(IDC_REC_CAN_FORMAT_LABEL, group));
    auto* canFormat = AddCtrl<QComboBox>(IDC_REC_CAN_FORMAT, group);
    AddNameItems(canFormat, {"CRF", "BLF"});
    // Index 1 is BLF, the second name added above. ApplyModel returns to the same entry before a
    // record is shown.
    canFormat->setCurrentIndex(1);
    canRow->addWidget(canFormat);
    box->addLayout(canRow);
    m_canTabs = addTabs(IDC_REC_CAN_TABS, kRecorderCanTabs, CStorageShareDlg::Kind::Can, "CAN");
    box->addWidget(m_canTabs);
    // The UART tabs reuse the CAN kind of share dialog. Their edits therefore carry the same
    // control id as those of the CAN tabs, and ShareKey has to tell them apart by dialog.
    m_uartTabs = addTabs(IDC_REC_UART_TABS, kRecorderUartTabs, CStorageShareDlg::Kind::Can, "UART");
    // UartShare reads m_uartTabs, so this loop must come after the assignment.
    for (int i = 0; i < kRecorderUartTabs; ++i) UartShare(i)->HideCheck();
    box->addWidget(m_uartTabs);

    auto* rows = new QGridLayout;
    m_linRow = AddShareRow(*this, rows, 0, IDC_REC_LIN_CHECK, IDC_REC_LIN_EDIT, IDC_REC_LIN_SLIDER, changed);
    m_gpsRow = AddShareRow(*this, rows, 1, IDC_REC_GPS_CHECK, IDC_REC_GPS_EDIT, IDC_REC_GPS_SLIDER, changed);
    rows->addWidget(AddCtrl<QLabel>(IDC_REC_MIRROR_LABEL, group), 2, 0);
    // The 0 stands where the other rows pass a check box id; this row has the plain label in
    // column 0 instead.
    m_mirrorRow = AddShareRow(*this, rows, 2, 0, IDC_REC_MIRROR_EDIT, IDC_REC_MIRROR_SLIDER, changed);
    m_signalRow = AddShareRow(*this, rows, 3, IDC_REC_SIGNAL_CHECK, IDC_REC_SIGNAL_EDIT, IDC_REC_SIGNAL_SLIDER, changed,
                              IDC_REC_SIGNAL_PERCENT);
    m_signalRow.check->setEnabled(true);  // the user's own choice, unlike the LIN and GPS boxes
    // Fills columns 4 and 5 of a share row. A labelId of 0 leaves out the label, as for LIN.
    auto format = [this, group](int id, int row, int labelId, QGridLayout* grid) {
        if (labelId) grid->addWidget(AddCtrl<QLabel>(labelId, group), row, 4);
        auto* combo = AddCtrl<QComboBox>(id, group);
        AddNameItems(combo, {"BLF"});
        grid->addWidget(combo, row, 5);
    };
    format(IDC_REC_LIN_FORMAT, 0, 0, rows);
    format(IDC_REC_MIRROR_FORMAT, 2, IDC_REC_MIRROR_FORMAT_LABEL, rows);
    // Column 3 takes the spare width, which keeps the format columns to its right compact.
    rows->setColumnStretch(3, 1);
    box->addLayout(rows);

    auto* media = new QHBoxLayout;
    m_videoTabs = addTabs(IDC_REC_VIDEO_TABS, kRecorderVideoTabs, CStorageShareDlg::Kind::Video, "CHN");
    m_ethTabs = addTabs(IDC_REC_ETH_TABS, kRecorderEthTabs, CStorageShareDlg::Kind::Eth, "Eth");
    media->addWidget(m_videoTabs, 1);
    media->addWidget(m_ethTabs, 1);
    box->addLayout(media);

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(AddCtrl<QLabel>(IDC_REC_TOTAL_LABEL, group));
    auto* total = AddCtrl<QLineEdit>(IDC_REC_TOTAL, group);
    total->setReadOnly(true);
    // Eight digits measured in the box's own font, so the width follows the font size.
    total->setMaximumWidth(total->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    totalRow->addWidget(total);
    totalRow->addWidget(new QLabel(QStringLiteral("%"), group));
    totalRow->addStretch(1);
    totalRow->addWidget(AddCtrl<QPushButton>(IDC_REC_SCALE, group));
    totalRow->addWidget(AddCtrl<QPushButton>(IDC_REC_DEFAULTS, group));
    box->addLayout(totalRow);
    box->addStretch(1);

    for (int id : {IDC_REC_CAN_FORMAT_LABEL, IDC_REC_LIN_CHECK, IDC_REC_GPS_CHECK, IDC_REC_MIRROR_LABEL,
                   IDC_REC_MIRROR_FORMAT_LABEL, IDC_REC_SIGNAL_CHECK, IDC_REC_TOTAL_LABEL})
        BindTemplateText(id);
    BindText(IDC_REC_SCALE, IDS_REC_SCALE);
    BindText(IDC_REC_DEFAULTS, IDS_REC_DEFAULTS);
    // The lambda takes the pointer by value because it runs long after the loop variable is gone.
    for (CTabHost* tabs : {m_canTabs, m_uartTabs, m_videoTabs, m_ethTabs}) BindRetext(tabs, [tabs] { tabs->Retext(); });
    connect(Ctrl<QPushButton>(IDC_REC_SCALE), &QPushButton::clicked, this, [this] { AdjustSharesTo100(); });
    connect(Ctrl<QPushButton>(IDC_REC_DEFAULTS), &QPushButton::clicked, this, [this] { ApplySharePresets(); });
    return group;
}

// These four accessors need the tab hosts that BuildShareGroup creates. The index is that of the
// tab, and tabs beyond the current model's count still exist, so callers limit themselves to the
// counts from ApplyModel.
CStorageShareDlg* CCANFDRecorder::CanShare(int i) const { return m_canTabs->Child<CStorageShareDlg>(i); }
CStorageShareDlg* CCANFDRecorder::UartShare(int i) const { return m_uartTabs->Child<CStorageShareDlg>(i); }
CStorageShareDlg* CCANFDRecorder::VideoShare(int i) const { return m_videoTabs->Child<CStorageShareDlg>(i); }
CStorageShareDlg* CCANFDRecorder::EthShare(int i) const { return m_ethTabs->Child<CStorageShareDlg>(i); }

// The key of a share row: its entry of a block's share list, or the Space of
// its record; empty for a tab beyond those the model shows.
std::string CCANFDRecorder::ShareKey(const FieldInfo& f) const {
    using R = CANFDRecorderCfg;
    using B = CANFDStorageBlock;
    const RecordDesc<R>& d = RecorderDesc();
    auto key = [&d](auto member) { return d.Home() + "/" + d.KeyOf(member); };
    // The same edit id occurs in many tabs, so the tab is found by comparing the dialog that holds
    // the field. Searching only the first count tabs gives -1 for those the model does not show.
    auto tabOf = [&f](auto share, int count) {
        for (int i = 0; i < count; ++i)
            if (f.within == share(i)) return i;
        return -1;
    };
    // The last part of the key is the index in the Space list, counted from 0: the third CAN tab
    // ends in "/2".
    auto entry = [&d](B R::*block, int i) {
        return d.PlaceOf(block) + "/" + StorageBlockDesc().KeyOf(&B::Space) + "/" + std::to_string(i);
    };
    switch (f.ctrlId) {
    // CAN tabs are tried first, then UART tabs, as both use this edit id. The number of UART tabs
    // is the model's LIN count.
    case IDC_SHARE_CAN_EDIT: {
        if (const int i = tabOf([this](int t) { return CanShare(t); }, m_canCount); i >= 0) return entry(&R::CAN, i);
        if (const int i = tabOf([this](int t) { return UartShare(t); }, m_linCount); i >= 0) return entry(&R::UART, i);
        return {};
    }
    case IDC_SHARE_VIDEO_EDIT: {
        // Video has no count per model, so all the tabs are searched.
        const int i = tabOf([this](int t) { return VideoShare(t); }, kRecorderVideoTabs);
        if (i < 0) return {};
        return recorddesc::IndexedKey(VideoEntryPattern(), static_cast<size_t>(i)) + "/" + VideoDesc().KeyOf(&CANFDVideoCfg::Space);
    }
    case IDC_SHARE_ETH_EDIT: {
        const int i = tabOf([this](int t) { return EthShare(t); }, m_ethCount);
        return i < 0 ? std::string() : EthStoragePlace(i) + "/" + EthStorageDesc().KeyOf(&CANFDEthStorageCfg::Space);
    }
    // LIN and GPS have one row each and use the first entry of their list.
    case IDC_REC_LIN_EDIT: return entry(&R::LIN, 0);
    case IDC_REC_GPS_EDIT: return entry(&R::GPS, 0);
    // The record holds the mirror share as a single member, yet its key carries "/0".
    // KeysChangedOnLoad builds the same form, and the two must stay equal to match.
    case IDC_REC_MIRROR_EDIT: return key([](auto& r) -> auto& { return r.BusMirror.Space; }) + "/0";
    case IDC_REC_SIGNAL_EDIT: return key([](auto& r) -> auto& { return r.Signal.Space; });
    default: return {};
    }
}

std::vector<FieldInfo> CCANFDRecorder::BoundFields() const {
    std::vector<FieldInfo> rows = Fields().Rows();
    auto add = [&rows](std::vector<FieldInfo> more) { rows.insert(rows.end(), more.begin(), more.end()); };
    // The shares, keyed where the share model stores them; the pooled tabs beyond the model's hold none.
    for (FieldInfo f : ShareNumberRows(this)) {
        // f is a copy, so setting its key leaves the source rows untouched.
        f.key = ShareKey(f);
        if (!f.key.empty()) rows.push_back(f);
    }
    // The video and Ethernet entries are the page's only on the models that record them.
    if (m_type < 0 || IsIdle() || m_usb) return rows;
    // Reached once a device with a recording setup is loaded and it is not a USB model; otherwise
    // these entries are left out.
    for (int i = 0; i < kRecorderVideoTabs; ++i)
        add(fieldkit::RowsWithin(CStorageShareDlg::VideoFields().Fields(), VideoShare(i), i));
    for (int i = 0; i < m_ethCount; ++i)
        add(fieldkit::RowsWithin(CStorageShareDlg::EthFields().Fields(), EthShare(i), i));
    return rows;
}

// Fits the page to m_type, which must be set beforehand. The order matters: counts first, then a
// new board filled by those counts, then the on/off state in the board's model, and last what is
// visible and enabled.
void CCANFDRecorder::ApplyModel() {
    const DeviceModelRow* row = ModelRowOf(m_type);
    m_usb = IsRecorderUsbModel(m_type);
    // A type without a model row gives 0, and a larger count is cut to the tabs that were built:
    // 30 channels would become 24.
    m_canCount = std::clamp(row ? row->CanCount : 0, 0, kRecorderCanTabs);
    m_linCount = std::clamp(row ? row->LinCount : 0, 0, kRecorderUartTabs);
    m_gps = row && row->GnssMask > 0;
    m_lin = m_linCount > 0;
    m_ethCount = std::clamp(EthStorageChannels(m_type), 0, kRecorderEthTabs);
    IDeviceCfg* cfg = CurCfg();

    // Starting from an empty board drops the controls and values of the previous device, so a
    // shorter channel list leaves no stale entries in the total.
    m_board = CShareBoard();
    m_board.SetModel(CStorageShareModel::RecorderForType(m_type));
    for (int i = 0; i < m_canCount; ++i) m_board.AddDialog(StorageCan, i, CanShare(i));
    for (int i = 0; i < m_linCount; ++i) m_board.AddDialog(StorageUart, i, UartShare(i));
    for (int i = 0; i < kRecorderVideoTabs; ++i) m_board.AddDialog(StorageVideo, i, VideoShare(i));
    for (int i = 0; i < m_ethCount; ++i) m_board.AddDialog(StorageEth, i, EthShare(i));
    m_board.AddRow(StorageLin, 0, m_linRow);
    m_board.AddRow(StorageGps, 0, m_gpsRow);
    m_board.AddRow(StorageBusMirror, 0, m_mirrorRow, false);
    m_board.AddRow(StorageSignal, 0, m_signalRow, false);
    CStorageShareModel& shares = m_board.Model();
    m_canTabs->SetShownCount(m_canCount);
    for (int i = 0; i < m_canCount; ++i) {
        // The shown CAN and UART tabs are simply switched on here, whereas GPS and LIN ask the
        // device configuration and later follow OnEvent.
        CanShare(i)->SetOnFlag(true);
        CanShare(i)->Refresh();
    }
    shares.SetOn(StorageGps, 0, m_gps && cfg->GetGpsEnable() != 0);
    m_uartTabs->SetShownCount(m_linCount);
    m_uartTabs->setVisible(m_linCount > 0);
    for (int i = 0; i < m_linCount; ++i) {
        UartShare(i)->SetOnFlag(true);
        UartShare(i)->Refresh();
    }
    // Starts at 0 so that LIN counts as off unless GetParam reports otherwise.
    int linInUse = 0;
    if (m_lin) cfg->GetParam(IDeviceCfg::ParamLinInUse, &linInUse, sizeof linInUse);
    shares.SetOn(StorageLin, 0, m_lin && linInUse != 0);
    // The boxes repeat what the share model answers, so this has to follow both SetOn calls.
    m_linRow.ShowOn(shares.IsOn(StorageLin, 0));
    m_gpsRow.ShowOn(shares.IsOn(StorageGps, 0));
    // A source the model lacks has no row.
    m_linRow.SetVisible(m_lin);
    Ctrl<QWidget>(IDC_REC_LIN_FORMAT)->setVisible(m_lin);
    m_gpsRow.SetVisible(m_gps);

    Ctrl<QWidget>(IDC_REC_COMPRESS)->setVisible(!m_usb);
    Ctrl<QWidget>(IDC_REC_FTP)->setVisible(GetModelTraits(m_type).RecorderFtp);
    for (int id : {IDC_REC_STARTUP_YES, IDC_REC_STARTUP_NO, IDC_REC_STARTUP_LABEL}) Ctrl<QWidget>(id)->setEnabled(!m_usb);
    if (m_usb) Ctrl<QRadioButton>(IDC_REC_STARTUP_YES)->setChecked(true);
    // A starting value; ShowRecord then selects the format that the record names.
    Ctrl<QComboBox>(IDC_REC_CAN_FORMAT)->setCurrentIndex(1);
    for (int id : {IDC_REC_CAN_FORMAT, IDC_REC_CAN_FORMAT_LABEL}) Ctrl<QWidget>(id)->setEnabled(!m_usb);

    m_ethTabs->SetShownCount(m_ethCount);
    for (int i = 0; i < m_ethCount; ++i) {
        EthShare(i)->SetOnFlag(!m_usb);
        EthShare(i)->Refresh();
    }
    m_videoTabs->SetShownCount(kRecorderVideoTabs);
    // All video tabs stay visible on every model and are merely disabled on USB. ShowRecord skips
    // its video part there, so the state set here remains.
    for (int i = 0; i < kRecorderVideoTabs; ++i) {
        VideoShare(i)->setEnabled(!m_usb);
        VideoShare(i)->EnableVideoCtrls(VideoShare(i)->IsEnabledBox() && !m_usb);
    }
    for (int id : {IDC_REC_MIRROR_EDIT, IDC_REC_MIRROR_LABEL, IDC_REC_MIRROR_SLIDER, IDC_REC_MIRROR_FORMAT_LABEL,
                   IDC_REC_MIRROR_FORMAT, IDC_REC_SIGNAL_EDIT, IDC_REC_SIGNAL_PERCENT, IDC_REC_SIGNAL_SLIDER,
                   IDC_REC_SIGNAL_CHECK})
        Ctrl<QWidget>(id)->setEnabled(!m_usb);
    // ShowRecord replaces this tick with the stored one, except on USB models, where it stands.
    Ctrl<QCheckBox>(IDC_REC_SIGNAL_CHECK)->setChecked(true);
}

// Reads the button rather than the record, so it works both after a load and on a click. Exactly
// one of the two groups of controls is enabled afterwards.
void CCANFDRecorder::ApplySplitRule() {
    const bool bySize = Ctrl<QRadioButton>(IDC_REC_BY_SIZE)->isChecked();
    for (int id : {IDC_REC_SIZE_LABEL, IDC_REC_SIZE_UNIT, IDC_REC_SIZE}) Ctrl<QWidget>(id)->setEnabled(bySize);
    for (int id : {IDC_REC_CYCLE_LABEL, IDC_REC_CYCLE_UNIT, IDC_REC_CYCLE}) Ctrl<QWidget>(id)->setEnabled(!bySize);
}

void CCANFDRecorder::LoadConfig() {
    // Set before the idle check, because IsIdle looks at m_type and the other methods rely on the
    // same answer later.
    m_type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    if (IsIdle()) return;
    ApplyModel();
    CurCfg()->GetRecorder(&m_rec);
    ShowRecord();
    UpdateShareTotal();
}

void CCANFDRecorder::ShowRecord() {
    // r refers to m_rec itself, so the resizing of m_rec further down is visible through it.
    const CANFDRecorderCfg& r = m_rec;
    CStorageShareModel& shares = m_board.Model();
    Fields().Load(*this, r);
    // USB models record from start-up: "yes", and not the user's choice.
    if (m_usb) Ctrl<QRadioButton>(IDC_REC_STARTUP_YES)->setChecked(true);
    ApplySplitRule();
    // A size under one megabyte (none stored) shows the default file size.
    m_sizeDefaulted = r.FileSize / kMegabyte == 0;
    // The division drops the remainder: 1048575 bytes count as 0 and show 20, while 1048576 bytes
    // show 1. The flag makes KeysChangedOnLoad report the size, since a save would now store the
    // default.
    if (m_sizeDefaulted) Ctrl<CRangeNumber>(IDC_REC_SIZE)->SetValue(kDefaultFileMb);
    // A format the list does not offer (another tool's, lower case) is shown and kept as it stands.
    SelectNameOrKeep(Ctrl<QComboBox>(IDC_REC_CAN_FORMAT), r.CAN.Format, fieldkit::TextReadingOf(*this));
    SelectNameOrKeep(Ctrl<QComboBox>(IDC_REC_LIN_FORMAT), r.LIN.Format, fieldkit::TextReadingOf(*this));
    SelectNameOrKeep(Ctrl<QComboBox>(IDC_REC_MIRROR_FORMAT), r.BusMirror.Format, fieldkit::TextReadingOf(*this));

    // Missing CAN entries are filled from a total of 80 and missing UART entries from 10: with
    // nothing stored, four CAN channels get 20 each and two UART channels 5 each.
    const std::vector<int> can = FittedShares(r.CAN.Space, m_canCount, 80);
    for (int i = 0; i < m_canCount; ++i) shares.SetValue(StorageCan, i, can[static_cast<size_t>(i)]);
    const std::vector<int> uart = FittedShares(r.UART.Space, m_linCount, 10);
    for (int i = 0; i < m_linCount; ++i) shares.SetValue(StorageUart, i, uart[static_cast<size_t>(i)]);
    // A missing list counts as 0. Entries after the first are not read.
    if (m_lin) shares.SetValue(StorageLin, 0, r.LIN.Space.empty() ? 0 : r.LIN.Space[0]);
    if (m_gps) shares.SetValue(StorageGps, 0, r.GPS.Space.empty() ? 0 : r.GPS.Space[0]);
    if (!m_usb) {
        // Grows the lists so that each tab has an entry to read, but never shrinks them, so stored
        // entries beyond the tabs survive.
        m_rec.Video.resize(std::max<size_t>(m_rec.Video.size(), kRecorderVideoTabs));
        m_rec.Eth.resize(std::max<size_t>(m_rec.Eth.size(), static_cast<size_t>(m_ethCount)));
        for (int i = 0; i < kRecorderVideoTabs; ++i) {
            const CANFDVideoCfg& v = m_rec.Video[static_cast<size_t>(i)];
            VideoShare(i)->SetEnabledBox(v.Enable != 0);
            CStorageShareDlg::VideoFields().Load(*VideoShare(i), v);
            VideoShare(i)->EnableVideoCtrls(v.Enable != 0);
            // The on state and the value go to the share model separately: a disabled channel
            // keeps its number but is marked off.
            shares.SetOn(StorageVideo, i, v.Enable != 0);
            shares.SetValue(StorageVideo, i, v.Space);
        }
        Ctrl<QCheckBox>(IDC_REC_SIGNAL_CHECK)->setChecked(m_rec.Signal.Enable != 0);
        shares.SetValue(StorageSignal, 0, m_rec.Signal.Space);
        shares.SetValue(StorageBusMirror, 0, m_rec.BusMirror.Space);
        for (int i = 0; i < m_ethCount; ++i) {
            const CANFDEthStorageCfg& e = m_rec.Eth[static_cast<size_t>(i)];
            EthShare(i)->SetEnabledBox(e.Enable != 0);
            CStorageShareDlg::EthFields().Load(*EthShare(i), e);
            EthShare(i)->SetFormat(e.Format);
            shares.SetOn(StorageEth, i, e.Enable != 0);
            shares.SetValue(StorageEth, i, e.Space);
        }
    }
    // One push at the end moves all the values set above to the controls. Callbacks during it are
    // ignored by UpdateShareTotal, so LoadConfig refreshes the total afterwards.
    m_board.Push();
}

void CCANFDRecorder::UpdateShareTotal() {
    // While the board writes the controls one after another, each change would report a sum of old
    // and new values.
    if (m_board.Pushing()) return;
    Ctrl<QLineEdit>(IDC_REC_TOTAL)->setText(QString::number(m_board.Total()));
}

void CCANFDRecorder::AdjustSharesTo100() {
    m_board.ScaleTo100();
    // Needed because changes made while the board is pushing do not reach the total box;
    // ApplySharePresets ends the same way.
    UpdateShareTotal();
}

void CCANFDRecorder::ApplySharePresets() {
    m_board.ApplyDefaults();
    UpdateShareTotal();
}

void CCANFDRecorder::OnEvent(int topic, int a, int b) {
    if (topic != EVT_SOURCE_ENABLE || m_type < 0 || IsIdle()) return;
    // The argument packs two numbers, the source kind in the upper 16 bits and the channel index
    // in the lower 16: 0x00050002 is kind 5, index 2.
    const int kind = a >> 16;
    const int index = a & 0xFFFF;
    // When the board answers false the event ends here and neither tabs nor total are touched.
    if (!m_board.OnSourceEvent(kind, index, b != 0)) return;
    // Ethernet tabs keep an on flag of their own, which is updated along with the board. The index
    // comes from the publisher and is checked against the shown tabs first.
    if (kind == StorageEth && index < m_ethCount) {
        EthShare(index)->SetOnFlag(b != 0);
        EthShare(index)->Refresh();
    }
    UpdateShareTotal();
}

void CCANFDRecorder::SaveConfig() {
    if (IsIdle() || m_type < 0) return;
    IDeviceCfg* cfg = CurCfg();
    // Reading the record again first keeps whatever this page does not set, such as the GPS and
    // UART formats, at its current value instead of the one from the last load.
    cfg->GetRecorder(&m_rec);
    CANFDRecorderCfg& r = m_rec;
    Fields().Save(*this, r);
    // The USB models 22 and 24 always compress.
    if (GetModelTraits(m_type).RecorderCompresses) r.Compress = 1;

    // The scaling may change the shares, so it has to precede Pull and every share read below.
    ScaleSharesBeforeSave(Ctrl<QLineEdit>(IDC_REC_TOTAL), [this] { AdjustSharesTo100(); });
    m_board.Pull();
    const CStorageShareModel& shares = m_board.Model();
    // A source that is off is saved as 0 even if the model still remembers a number for it: 15 on
    // a disabled channel is written as 0.
    auto counted = [&shares](StorageKind kind, int i) { return shares.IsOn(kind, i) ? shares.Value(kind, i) : 0; };

    // The formats as the lists show them (a USB model's fixed BLF is the configuration's own rule);
    // those of the GPS and UART blocks, which no list shows, stay as they are.
    r.CAN.Format = ChosenName(Ctrl<QComboBox>(IDC_REC_CAN_FORMAT));
    // Unlike the video and Ethernet lists, this one is rebuilt to the exact channel count: with 4
    // channels, a stored list of 24 entries becomes 4.
    r.CAN.Space.clear();
    for (int i = 0; i < m_canCount; ++i) r.CAN.Space.push_back(counted(StorageCan, i));
    r.UART.Merge = 0;
    r.UART.Space.clear();
    for (int i = 0; i < m_linCount; ++i) r.UART.Space.push_back(counted(StorageUart, i));
    r.LIN.Merge = 1;
    r.LIN.Format = ChosenName(Ctrl<QComboBox>(IDC_REC_LIN_FORMAT));
    // Written as a list of one entry, 0 where the model has no LIN. GPS does the same.
    r.LIN.Space = {m_lin ? counted(StorageLin, 0) : 0};
    r.GPS.Merge = 0;
    r.GPS.Space = {m_gps ? counted(StorageGps, 0) : 0};
    // On USB models the blocks below are not written, so they keep what GetRecorder returned.
    if (!m_usb) {
        r.Video.resize(std::max<size_t>(r.Video.size(), kRecorderVideoTabs));
        for (int i = 0; i < kRecorderVideoTabs; ++i) {
            CANFDVideoCfg& v = r.Video[static_cast<size_t>(i)];
            v.Enable = VideoShare(i)->IsEnabledBox() ? 1 : 0;
            v.Space = VideoShare(i)->GetShare(true);
            CStorageShareDlg::VideoFields().Save(*VideoShare(i), v);
        }
        r.Signal.Enable = Ctrl<QCheckBox>(IDC_REC_SIGNAL_CHECK)->isChecked() ? 1 : 0;
        // Signal and mirror shares are read from their rows directly and not through counted.
        r.Signal.Space = m_signalRow.Value();
        r.BusMirror.Space = m_mirrorRow.Value();
        r.BusMirror.Format = ChosenName(Ctrl<QComboBox>(IDC_REC_MIRROR_FORMAT));
        r.Eth.resize(std::max<size_t>(r.Eth.size(), static_cast<size_t>(m_ethCount)));
        for (int i = 0; i < m_ethCount; ++i) {
            CANFDEthStorageCfg& e = r.Eth[static_cast<size_t>(i)];
            e.Enable = EthShare(i)->IsEnabledBox() ? 1 : 0;
            CStorageShareDlg::EthFields().Save(*EthShare(i), e);
            e.Format = EthShare(i)->GetFormat();
            e.Space = EthShare(i)->GetShare(false);
        }
    }
    // The only write to the configuration, made once the record is complete.
    cfg->SetRecorder(&r);
}

std::vector<std::string> CCANFDRecorder::KeysChangedOnLoad() const {
    // The UART block is filled in, LIN is merged and the shares are scaled to
    // 100 (the bus mirror may take the rest), as a box says on save.
    using R = CANFDRecorderCfg;
    using B = CANFDStorageBlock;
    // Lists the keys whose saved value may differ from the loaded one although the user changed
    // nothing.
    const RecordDesc<R>& d = RecorderDesc();
    auto key = [&d](auto member) { return d.Home() + "/" + d.KeyOf(member); };
    const std::string space = StorageBlockDesc().KeyOf(&B::Space);
    std::vector<std::string> keys{key([](auto& r) -> auto& { return r.BusMirror.Space; }) + "/0"};
    // The CAN limit of 24 serves all four blocks. It covers the 8 UART tabs and the single LIN and
    // GPS entries, at the price of keys for entries that need not exist.
    for (B R::*block : {&R::CAN, &R::GPS, &R::LIN, &R::UART})
        for (int i = 0; i < kRecorderCanTabs; ++i)
            keys.push_back(d.PlaceOf(block) + "/" + space + "/" + std::to_string(i));
    // The UART list is named as a whole besides its entries, as a save may create it. The two
    // Merge keys are here because SaveConfig writes fixed values, 0 for UART and 1 for LIN.
    for (std::string k : {d.PlaceOf(&R::UART) + "/" + StorageBlockDesc().KeyOf(&B::Merge), d.PlaceOf(&R::UART) + "/" + space,
                          d.PlaceOf(&R::LIN) + "/" + StorageBlockDesc().KeyOf(&B::Merge)})
        keys.push_back(std::move(k));
    // Under a megabyte the size shows (and saves) the default.
    if (m_sizeDefaulted) keys.push_back(key(&R::FileSize));
    return keys;
}
