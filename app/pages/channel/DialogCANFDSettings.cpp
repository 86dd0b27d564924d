/*
 * Shows and edits the settings of one CAN FD channel, held in m_cfg between LoadChannel and
 * SaveChannel. Plain fields travel through the Fields table, while the controller type, the bit
 * timings and the clock are handled by hand because they depend on the device model and on each
 * other. The timing in force comes either from the preset rows m_nominalRow and m_dataRow or, with
 * the custom box ticked, from m_cfg; TimingsInForce makes that choice for display, ratio check and
 * saving alike. LoadChannel has to run before SaveChannel, which writes m_cfg back.
 */
#include "app/pages/channel/DialogCANFDSettings.h"

#include "foundation/EventBus.h"
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/UiSeams.h"
#include "app/pages/channel/CANFDCanSettingsIds.h"
#include "app/pages/channel/DialogCANFDPeriodSend.h"
#include "app/pages/logic/CanFdChannelRules.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "platform/FileUtil.h"
#include "platform/ProgramDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The number fields of the channel dialog; 0 left in the first three stays 0.
constexpr NumberRule kSendIntervalRule{.min = 0, .max = 255};      // ms
constexpr NumberRule kSendBufferRule{.min = 10, .max = 4096};      // units of 10 frames
constexpr NumberRule kBusLoadPeriodRule{.min = 200, .max = 2000};  // ms
constexpr NumberRule kTxTimeoutRule{.min = 1, .max = 1000};        // ms

constexpr ComboItem kRetransmit[] = {{0, IDS_FDCH_RETRY_NONE}, {1, IDS_FDCH_RETRY_UNTIL}};
// The entry of a preset list that says a custom timing runs; no preset is 0 kbit/s.
constexpr DWORD kCustomEntry = 0;

int FindEntry(QComboBox* combo, DWORD value) { return combo->findData(static_cast<uint>(value)); }

// Here select is the value of a preset, not its row. The entries keep the order of the table,
// which TimingsInForce relies on when it uses a list row as an index into the same table.
void FillPresets(QComboBox* combo, std::span<const CanFdBaudPreset> table, int select) {
    combo->clear();
    for (const CanFdBaudPreset& p : table) AddComboItem(combo, static_cast<DWORD>(p.value), QString::fromWCharArray(p.text));
    SelectComboByData(combo, static_cast<DWORD>(select));
}


}  // namespace

const CFieldTable<CANFDChannelCfg>& CDialogCANFDSettings::Fields() {
    using R = CANFDChannelCfg;
    // Built once and shared by the widgets of all channels, so it must hold nothing that belongs
    // to one channel or model. The lambdas reach members of nested structs, which a plain member
    // pointer cannot name.
    static const auto table =
        CFieldTable<R>(CanChannelDesc(), kCanFdChannelPlace)
            .Check(IDC_FDCH_ENABLE, &R::Enable)
            .Combo(IDC_FDCH_MODE, &R::Mode, CanWorkModeTable()).Label(IDC_FDCH_MODE_LABEL)
            .Check(IDC_FDCH_TERM, &R::UseRes)
            .Check(IDC_FDCH_PSEND_ENABLE, [](auto& r) -> auto& { return r.PSend.Enable; })
            .Number(IDC_FDCH_INTERVAL, [](auto& r) -> auto& { return r.SndCfg.Interval; }, kSendIntervalRule)
            .Label(IDC_FDCH_INTERVAL_LABEL)
            .Number(IDC_FDCH_BUFFER, [](auto& r) -> auto& { return r.SndCfg.BufSize; }, kSendBufferRule)
            .Label(IDC_FDCH_BUFFER_LABEL)
            .Combo(IDC_FDCH_POLICY, [](auto& r) -> auto& { return r.SndCfg.BufMode; }, CanFdQueuePolicies())
            .Label(IDC_FDCH_POLICY_LABEL)
            .Combo(IDC_FDCH_RETRY, [](auto& r) -> auto& { return r.TxOptions.TxAttempts; }, kRetransmit)
            .Label(IDC_FDCH_RETRY_LABEL)
            .Number(IDC_FDCH_TIMEOUT, [](auto& r) -> auto& { return r.TxOptions.TxTimeout; }, kTxTimeoutRule)
            .Label(IDC_FDCH_TIMEOUT_LABEL)
            .Check(IDC_FDCH_LOAD_ENABLE, [](auto& r) -> auto& { return r.BusRatio.Enable; })
            .Number(IDC_FDCH_LOAD_PERIOD, [](auto& r) -> auto& { return r.BusRatio.Period; }, kBusLoadPeriodRule)
            .Label(IDC_FDCH_LOAD_PERIOD_LABEL)
            .EnableWith(IDC_FDCH_PSEND_ENABLE, {IDC_FDCH_PSEND_EDIT})
            .EnableWith(IDC_FDCH_LOAD_ENABLE, {IDC_FDCH_LOAD_PERIOD});
    return table;
}

// Creates the controls first, since Prepare, the text bindings and FillLists look them up by id.
// The controls are registered with this widget, but their texts with textHost.
CDialogCANFDSettings::CDialogCANFDSettings(int channel, CCtrlHost& textHost, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, IDD_CANFD_CHANNEL), m_channel(channel), m_texts(textHost) {
    auto* layout = new QVBoxLayout(this);
    auto* controller = AddCtrl<QGroupBox>(IDC_FDCH_CTRL_GROUP);
    BuildController(controller);
    layout->addWidget(controller);
    auto* psend = AddCtrl<QGroupBox>(IDC_FDCH_PSEND_GROUP);
    auto* send = AddCtrl<QGroupBox>(IDC_FDCH_SEND_GROUP);
    auto* load = AddCtrl<QGroupBox>(IDC_FDCH_LOAD_GROUP);
    BuildSend(psend, send, load);
    auto* row = new QHBoxLayout;
    row->addWidget(psend);
    row->addWidget(load, 1);
    layout->addLayout(row);
    layout->addWidget(send);
    layout->addStretch(1);

    // The texts live on the page: its language changes set them.
    Fields().Prepare(*this, m_texts);
    const std::pair<int, UINT> texts[] = {
        {IDC_FDCH_TERM, 354},          {IDC_FDCH_CUSTOM, 688},        {IDC_FDCH_ENABLE, 686},
        {IDC_FDCH_CALC, 356},          {IDC_FDCH_CTRL_GROUP, 966},    {IDC_FDCH_TYPE_LABEL, 967},
        {IDC_FDCH_NOMINAL_LABEL, 968}, {IDC_FDCH_DATA_LABEL, 969},    {IDC_FDCH_PASTE, 970},
        {IDC_FDCH_CUSTOM_NOTE, 971},   {IDC_FDCH_PSEND_GROUP, 972},   {IDC_FDCH_PSEND_ENABLE, 973},
        {IDC_FDCH_PSEND_EDIT, 974},    {IDC_FDCH_SEND_GROUP, 975},    {IDC_FDCH_INTERVAL_LABEL, 976},
        {IDC_FDCH_INTERVAL_UNIT, 977}, {IDC_FDCH_BUFFER_LABEL, 978},  {IDC_FDCH_POLICY_LABEL, 979},
        {IDC_FDCH_LOAD_GROUP, 980},    {IDC_FDCH_LOAD_ENABLE, 981},   {IDC_FDCH_LOAD_PERIOD_LABEL, 982},
        {IDC_FDCH_LOAD_PERIOD_UNIT, 983},
    };
    for (const auto& [id, text] : texts) m_texts.BindText(Ctrl<QWidget>(id), text);
    for (int id : {IDC_FDCH_MODE_LABEL, IDC_FDCH_RETRY_LABEL, IDC_FDCH_TIMEOUT_LABEL, IDC_FDCH_TIMEOUT_UNIT})
        m_texts.BindText(Ctrl<QWidget>(id), ResTextId(IDD_CANFD_CHANNEL, id));
    // Qt's default policy settles the width when a list is first shown. These lists are refilled
    // for another model and can gain a custom entry later, so they have to follow their contents.
    // The search only finds lists that already exist.
    for (auto* combo : findChildren<QComboBox*>()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    FillLists();
    // The buffer and its policy are shown, never edited.
    for (int id : {IDC_FDCH_BUFFER, IDC_FDCH_BUFFER_LABEL, IDC_FDCH_BUFFER_HINT, IDC_FDCH_POLICY, IDC_FDCH_POLICY_LABEL})
        Ctrl<QWidget>(id)->setEnabled(false);
}

void CDialogCANFDSettings::BuildController(QWidget* group) {
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_FDCH_ENABLE, group), 0, 0);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDCH_MODE_LABEL, group), 0, 1);
    grid->addWidget(AddCtrl<QComboBox>(IDC_FDCH_MODE, group), 0, 2);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_FDCH_TERM, group), 0, 3, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDCH_TYPE_LABEL, group), 1, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_FDCH_TYPE, group), 1, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDCH_NOMINAL_LABEL, group), 2, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_FDCH_NOMINAL, group), 2, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDCH_DATA_LABEL, group), 2, 3);
    grid->addWidget(AddCtrl<QComboBox>(IDC_FDCH_DATA, group), 2, 4);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_FDCH_CUSTOM, group), 3, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_FDCH_TIMING, group), 3, 1, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddCtrl<QPushButton>(IDC_FDCH_CALC, group));
    buttons->addWidget(AddCtrl<QPushButton>(IDC_FDCH_PASTE, group));
    buttons->addSpacing(12);
    buttons->addWidget(AddCtrl<QLabel>(IDC_FDCH_CLOCK, group));
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 1, 1, 5);
    auto* ratio = AddCtrl<QLabel>(IDC_FDCH_RATIO, group);
    QPalette red = ratio->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    ratio->setPalette(red);
    grid->addWidget(ratio, 5, 0, 1, 6);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDCH_CUSTOM_NOTE, group), 6, 0, 1, 6);
    grid->setColumnStretch(5, 1);

    connect(Ctrl<QCheckBox>(IDC_FDCH_ENABLE), &QCheckBox::clicked, this, [this] { EnableRule(); });
    connect(Ctrl<QCheckBox>(IDC_FDCH_CUSTOM), &QCheckBox::clicked, this, [this] { CustomRule(); });
    // The activated signal reports only picks made by the user, so the setCurrentIndex calls in
    // ShowPresetLists do not come back here. The rows are remembered apart from the lists because
    // a list may later show the custom entry, which is no preset row.
    for (int id : {IDC_FDCH_NOMINAL, IDC_FDCH_DATA})
        connect(Ctrl<QComboBox>(id), qOverload<int>(&QComboBox::activated), this, [this] {
            m_nominalRow = Ctrl<QComboBox>(IDC_FDCH_NOMINAL)->currentIndex();
            m_dataRow = Ctrl<QComboBox>(IDC_FDCH_DATA)->currentIndex();
            ShowTimings();
        });
    // Another type can change whether the channel counts as CAN FD, hence the data list and the
    // ratio warning are refreshed; the timings themselves stay. With an ISO-only controller there
    // is nothing to switch.
    connect(Ctrl<QComboBox>(IDC_FDCH_TYPE), qOverload<int>(&QComboBox::activated), this, [this] {
        if (HasOnlyIsoController(Type())) return;
        BaudControlRule();
        RatioCheck();
    });
    // Typed or pasted with the keyboard, the text is taken when the field is left.
    connect(Ctrl<QLineEdit>(IDC_FDCH_TIMING), &QLineEdit::editingFinished, this, [this] { TakeCustomText(true); });
    connect(Ctrl<QPushButton>(IDC_FDCH_PASTE), &QPushButton::clicked, this, [this] { OnPaste(); });
    connect(Ctrl<QPushButton>(IDC_FDCH_CALC), &QPushButton::clicked, this, [this] { OnCalculator(); });
}

void CDialogCANFDSettings::BuildSend(QWidget* psend, QWidget* send, QWidget* load) {
    auto* psendLayout = new QHBoxLayout(psend);
    psendLayout->addWidget(AddCtrl<QCheckBox>(IDC_FDCH_PSEND_ENABLE, psend));
    psendLayout->addWidget(AddCtrl<QPushButton>(IDC_FDCH_PSEND_EDIT, psend));
    psendLayout->addStretch(1);

    auto* grid = new QGridLayout(send);
    const struct {
        int label, field, unit;
        bool number;  // else a list
    } rows[] = {
        {IDC_FDCH_INTERVAL_LABEL, IDC_FDCH_INTERVAL, IDC_FDCH_INTERVAL_UNIT, true},
        {IDC_FDCH_BUFFER_LABEL, IDC_FDCH_BUFFER, IDC_FDCH_BUFFER_HINT, true},
        {IDC_FDCH_POLICY_LABEL, IDC_FDCH_POLICY, 0, false},
        {IDC_FDCH_RETRY_LABEL, IDC_FDCH_RETRY, 0, false},
        {IDC_FDCH_TIMEOUT_LABEL, IDC_FDCH_TIMEOUT, IDC_FDCH_TIMEOUT_UNIT, true},
    };
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(AddCtrl<QLabel>(row.label, send), r, 0);
        if (row.number) {
            grid->addWidget(AddCtrl<CRangeNumber>(row.field, send), r, 1);
        } else {
            grid->addWidget(AddCtrl<QComboBox>(row.field, send), r, 1);
        }
        if (row.unit) grid->addWidget(AddCtrl<QLabel>(row.unit, send), r, 2);
        ++r;
    }
    grid->setColumnStretch(2, 1);

    auto* loadLayout = new QGridLayout(load);
    loadLayout->addWidget(AddCtrl<QCheckBox>(IDC_FDCH_LOAD_ENABLE, load), 0, 0, 1, 3);
    loadLayout->addWidget(AddCtrl<QLabel>(IDC_FDCH_LOAD_PERIOD_LABEL, load), 1, 0);
    loadLayout->addWidget(AddCtrl<CRangeNumber>(IDC_FDCH_LOAD_PERIOD, load), 1, 1);
    loadLayout->addWidget(AddCtrl<QLabel>(IDC_FDCH_LOAD_PERIOD_UNIT, load), 1, 2);

    connect(Ctrl<QPushButton>(IDC_FDCH_PSEND_EDIT), &QPushButton::clicked, this, [this] { OnPeriodSend(); });
    connect(Ctrl<QLineEdit>(IDC_FDCH_BUFFER), &QLineEdit::textChanged, this, [this] { ShowBufferHint(); });
}

int CDialogCANFDSettings::Type() const { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

// Asks the type list, not m_cfg.Type, so a choice not yet saved already counts. The list must be
// filled first.
bool CDialogCANFDSettings::IsFd() const {
    return IsCanFdChannel(Type(), static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_FDCH_TYPE))));
}

// Refills the lists for the current device model and puts them on their defaults; LoadChannel
// calls it again because the model may have changed since the constructor ran. Both row members
// point at the default presets until a stored timing or the user says otherwise.
void CDialogCANFDSettings::FillLists() {
    const int type = Type();
    const bool busLoad = !IsCanFdUsbModel(type);
    for (int id : {IDC_FDCH_LOAD_GROUP, IDC_FDCH_LOAD_ENABLE, IDC_FDCH_LOAD_PERIOD_LABEL, IDC_FDCH_LOAD_PERIOD,
                   IDC_FDCH_LOAD_PERIOD_UNIT})
        Ctrl<QWidget>(id)->setVisible(busLoad);
    FillPresets(Ctrl<QComboBox>(IDC_FDCH_NOMINAL), CanFdNominalPresets(type), kCanFdDefaultNominal);
    FillPresets(Ctrl<QComboBox>(IDC_FDCH_DATA), CanFdDataPresets(type), kCanFdDefaultData);
    m_nominalRow = Ctrl<QComboBox>(IDC_FDCH_NOMINAL)->currentIndex();
    m_dataRow = Ctrl<QComboBox>(IDC_FDCH_DATA)->currentIndex();
    Ctrl<QComboBox>(IDC_FDCH_MODE)->setCurrentIndex(0);
    auto* types = Ctrl<QComboBox>(IDC_FDCH_TYPE);
    types->clear();
    for (const FixedTextItem& t : CanFdControllerTypes(type)) AddComboItem(types, t.value, QString::fromWCharArray(t.text));
    SelectComboByData(types, 1);  // "CANFD ISO" where the list has more
    Ctrl<QComboBox>(IDC_FDCH_POLICY)->setCurrentIndex(0);
    Ctrl<QComboBox>(IDC_FDCH_RETRY)->setCurrentIndex(0);
}

// The order matters: the lists are refilled before values are selected in them, the clock is
// settled before presets are looked up, and CustomRule runs only once the type, the custom box and
// the rows are set.
void CDialogCANFDSettings::LoadChannel(IDeviceCfg& cfg) {
    FillLists();
    const int type = Type();
    const auto ch = static_cast<unsigned>(m_channel);
    cfg.GetCanChn(ch, &m_cfg);
    cfg.GetCanPSend(ch, &m_cfg.PSend);
    cfg.GetCanSndCfg(ch, &m_cfg.SndCfg);
    cfg.GetCanBusRatio(ch, &m_cfg.BusRatio);
    cfg.GetCanTxCfg(ch, &m_cfg.TxOptions);
    // A clock left unset runs at 40 MHz; the channel is saved with that clock written out.
    m_clockMadeExplicit = m_cfg.Clk <= 0;
    // The flag has to be taken before this line; afterwards a Clk of 0 has become 40 and no longer
    // shows that it was unset.
    m_cfg.Clk = CanFdChannelClockMHz(m_cfg.Clk);

    Fields().Load(*this, m_cfg);
    EnableRule();
    SelectComboByData(Ctrl<QComboBox>(IDC_FDCH_TYPE), static_cast<DWORD>(CanFdShownType(type, m_cfg.Type)));

    // A timing stored for another clock runs at another rate than the preset with its numbers.
    const bool modelClock = RunsAtModelClock(type, m_cfg.Clk);
    const int nominal = modelClock ? FindCanFdPreset(CanFdNominalPresets(type), m_cfg.NominalBaud) : -1;
    const int data = modelClock ? FindCanFdPreset(CanFdDataPresets(type), m_cfg.DataBaud) : -1;
    // Both timings have to be presets. If the nominal one is found at row 3 and the data one is
    // not (-1), the custom box is ticked and the stored numbers stay in force.
    const bool presets = nominal >= 0 && data >= 0;
    Ctrl<QCheckBox>(IDC_FDCH_CUSTOM)->setChecked(!presets);
    if (presets) {
        m_nominalRow = nominal;
        m_dataRow = data;
    }
    CustomRule();
    ShowBufferHint();
}

// Runs on a click and on each load, so listeners to the event also learn the state of a freshly
// loaded channel.
void CDialogCANFDSettings::EnableRule() {
    const bool on = Ctrl<QCheckBox>(IDC_FDCH_ENABLE)->isChecked();
    for (int id : {IDC_FDCH_MODE, IDC_FDCH_TERM, IDC_FDCH_TYPE, IDC_FDCH_CUSTOM}) Ctrl<QWidget>(id)->setEnabled(on);
    BaudControlRule();
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, m_channel), on ? 1 : 0);
}

// The custom controls and the preset lists exclude each other. With the channel on and custom off,
// the nominal list is open, and the data list too for a CAN FD type; with custom on, just the text
// field and its two buttons are; with the channel off, none of them.
void CDialogCANFDSettings::BaudControlRule() {
    const bool on = Ctrl<QCheckBox>(IDC_FDCH_ENABLE)->isChecked();
    const bool custom = IsCustom();
    for (int id : {IDC_FDCH_TIMING, IDC_FDCH_CALC, IDC_FDCH_PASTE}) Ctrl<QWidget>(id)->setEnabled(on && custom);
    Ctrl<QWidget>(IDC_FDCH_NOMINAL)->setEnabled(on && !custom);
    Ctrl<QWidget>(IDC_FDCH_DATA)->setEnabled(on && !custom && IsFd());
}

bool CDialogCANFDSettings::IsCustom() const { return Ctrl<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked(); }

void CDialogCANFDSettings::CustomRule() {
    BaudControlRule();
    ShowTimings();
}

// Gives timings and clock that belong together: custom numbers with the channel's clock, presets
// with the model's clock. A row outside its table, such as the -1 of a list without a selection,
// leaves that output as the caller passed it.
void CDialogCANFDSettings::TimingsInForce(CANFDBitTiming* nominal, CANFDBitTiming* data, int* clockMHz) const {
    const int type = Type();
    if (IsCustom()) {
        *nominal = m_cfg.NominalBaud;
        *data = m_cfg.DataBaud;
        *clockMHz = m_cfg.Clk;
        return;
    }
    *clockMHz = CanFdModelClockMHz(type);
    const auto nominals = CanFdNominalPresets(type);
    const auto datas = CanFdDataPresets(type);
    if (m_nominalRow >= 0 && m_nominalRow < static_cast<int>(nominals.size()))
        *nominal = nominals[static_cast<size_t>(m_nominalRow)].timing;
    if (m_dataRow >= 0 && m_dataRow < static_cast<int>(datas.size())) *data = datas[static_cast<size_t>(m_dataRow)].timing;
}

// Remembers the text the program wrote, so that TakeCustomText can tell it from one the user
// changed. Text put into the field by other means counts as edited.
void CDialogCANFDSettings::ShowTimingText(const std::wstring& text) {
    m_shownText = text;
    Ctrl<QLineEdit>(IDC_FDCH_TIMING)->setText(QString::fromStdWString(text));
}

void CDialogCANFDSettings::ShowTimings() {
    CANFDBitTiming nominal, data;
    int clock = 0;
    TimingsInForce(&nominal, &data, &clock);
    ShowTimingText(CanFdTimingText(nominal, data, static_cast<std::int64_t>(clock) * 1000000));
    Ctrl<QLabel>(IDC_FDCH_CLOCK)->setText(QString::fromStdWString(CanFdClockText(clock)));
    ShowPresetLists();
    RatioCheck();
}

void CDialogCANFDSettings::ShowPresetLists() {
    const int type = Type();
    const bool custom = IsCustom();
    const bool modelClock = RunsAtModelClock(type, m_cfg.Clk);
    // The row member is a reference, so setting l.row below moves m_nominalRow or m_dataRow
    // itself. Unticking the custom box later then returns to the matching preset instead of the
    // default one.
    const struct {
        QComboBox* combo;
        std::span<const CanFdBaudPreset> table;
        const CANFDBitTiming& timing;
        int& row;
    } lists[] = {
        {Ctrl<QComboBox>(IDC_FDCH_NOMINAL), CanFdNominalPresets(type), m_cfg.NominalBaud, m_nominalRow},
        {Ctrl<QComboBox>(IDC_FDCH_DATA), CanFdDataPresets(type), m_cfg.DataBaud, m_dataRow},
    };
    for (const auto& l : lists) {
        // The custom entry is removed before anything else: it would otherwise pile up with each
        // call, and it must not stay pickable among the presets.
        if (const int entry = FindEntry(l.combo, kCustomEntry); entry >= 0) l.combo->removeItem(entry);
        if (!custom) {
            l.combo->setCurrentIndex(l.row);
            continue;
        }
        // A custom timing that is a preset at the model's clock shows, and stays, as that preset.
        const int preset = modelClock ? FindCanFdPreset(l.table, l.timing) : -1;
        if (preset >= 0) {
            l.row = preset;
            l.combo->setCurrentIndex(preset);
            continue;
        }
        // Added after the presets, so the rows before it still match the table. The list is
        // disabled while custom is on, so the entry is shown but cannot be picked.
        AddComboItem(l.combo, kCustomEntry, QString::fromStdWString(LoadLangString(IDS_FDCH_CUSTOM_ENTRY)));
        l.combo->setCurrentIndex(FindEntry(l.combo, kCustomEntry));
    }
}

// Rates follow from timing and clock together: the same numbers at half the clock give half the
// rate. Setting an empty text clears a warning that no longer applies.
void CDialogCANFDSettings::RatioCheck() {
    CANFDBitTiming nominal, data;
    int clock = 0;
    TimingsInForce(&nominal, &data, &clock);
    const std::int64_t hz = static_cast<std::int64_t>(clock) * 1000000;
    const bool warn = CanFdRatioWarning(IsFd(), CanFdBitRate(nominal, hz), CanFdBitRate(data, hz));
    Ctrl<QLabel>(IDC_FDCH_RATIO)->setText(warn ? QString::fromStdWString(LoadLangString(IDS_FDCH_RATIO_WARNING)) : QString());
}

// Reads the custom text into m_cfg if the user changed it. Text that is not accepted leaves m_cfg
// alone, and ShowTimings puts the timing in force back into the field. SaveChannel passes false
// for tell, which suppresses the notice.
void CDialogCANFDSettings::TakeCustomText(bool tell) {
    if (m_taking || !IsCustom()) return;
    const std::wstring text = Ctrl<QLineEdit>(IDC_FDCH_TIMING)->text().toStdWString();
    if (text == m_shownText) return;
    // Held until the end because the notice takes the focus from the field, which can raise
    // editingFinished and lead back in here.
    m_taking = true;
    // Kept aside since m_cfg.Clk may be overwritten below, while the message needs the clock from
    // before the change.
    const int channelClock = m_cfg.Clk;
    const CustomTiming read = ReadCanFdCustomTiming(text, channelClock, CanFdModelClockMHz(Type()), m_shownText);
    if (read.result == CustomTimingResult::Taken) {
        m_cfg.NominalBaud = read.nominal;
        m_cfg.DataBaud = read.data;
        m_cfg.Clk = read.clockMHz;
    }
    // The field shows what runs, with the rates of its numbers at the clock that is saved.
    ShowTimings();
    const std::wstring message = CustomTimingMessage(read, channelClock);
    if (tell && !message.empty()) ShowNoticeMessage(this, message);
    m_taking = false;
}

void CDialogCANFDSettings::OnPaste() {
    auto* edit = Ctrl<QLineEdit>(IDC_FDCH_TIMING);
    edit->clear();
    // What the calculator copies is one line; a trailing line break is not part of it.
    edit->setText(QString::fromStdWString(GetClipboard().Text()).trimmed());
    // QLineEdit does not raise editingFinished for setText, so the pasted text has to be taken
    // explicitly.
    TakeCustomText(true);
}

// Nothing is returned by the calculator once it is started; its result comes in through the
// clipboard and OnPaste.
void CDialogCANFDSettings::OnCalculator() {
    // The calculator lives in its own folder beside the program and is started there, without a shell.
    const std::wstring folder = plat::PathFromNative(plat::GetProgramDir() + "bittimer");
    if (!GetProgramStarter().StartDetached(folder + L"/bittimer", {CanFdCalculatorArgument(Type())}, folder))
        ShowNoticeMessageById(this, IDS_FDCH_NO_CALCULATOR);
}

// The dialog works on its own copy. After OK only the table is taken over: PSend.Enable belongs to
// the check box on this widget and is stored by Fields().Save.
void CDialogCANFDSettings::OnPeriodSend() {
    CDialogCANFDPeriodSend dlg(m_cfg.PSend, this);
    if (dlg.DoModal() == IDOK) m_cfg.PSend.Table = dlg.Table();
}

void CDialogCANFDSettings::ShowBufferHint() {
    const int value = static_cast<int>(Ctrl<CRangeNumber>(IDC_FDCH_BUFFER)->Rule().Read(Ctrl<QLineEdit>(IDC_FDCH_BUFFER)->text()));
    Ctrl<QLabel>(IDC_FDCH_BUFFER_HINT)->setText(QString::fromStdWString(SendBufferHint(value)));
}

void CDialogCANFDSettings::SaveChannel(IDeviceCfg& cfg) {
    const int type = Type();
    const auto ch = static_cast<unsigned>(m_channel);
    Fields().Save(*this, m_cfg);
    m_cfg.Type = CanFdStoredType(type, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_FDCH_TYPE))));
    // A text still in the field counts as if it had been left; one that is not
    // taken leaves the custom timing in force, never the presets behind it.
    TakeCustomText(false);
    CANFDBitTiming nominal, data;
    int clock = 0;
    TimingsInForce(&nominal, &data, &clock);
    // With presets in force this replaces the numbers held in m_cfg, and the clock becomes the
    // model's, so timing and clock are stored as a matching pair. With a custom timing the values
    // stay what they were.
    m_cfg.NominalBaud = nominal;
    m_cfg.DataBaud = data;
    m_cfg.Clk = clock;
    cfg.SetCanChn(ch, &m_cfg);
    cfg.SetCanPSend(ch, &m_cfg.PSend);
    cfg.SetCanSndCfg(ch, &m_cfg.SndCfg);
    // The USB models have no bus-load reporting.
    if (!IsCanFdUsbModel(type)) cfg.SetCanBusRatio(ch, &m_cfg.BusRatio);
    cfg.SetCanTxCfg(ch, &m_cfg.TxOptions);
}

// These texts are composed at run time and not bound in m_texts, so a language change has to
// compose them again; ShowTimings also renews the custom entry and the ratio warning.
void CDialogCANFDSettings::UpdateLanguage() {
    ShowBufferHint();
    ShowTimings();
}
