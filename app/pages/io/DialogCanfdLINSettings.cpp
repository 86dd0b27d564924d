/*
 * Edits one LIN or UART channel by splitting its record between two helpers. The static field
 * table moves the plain rows straight between controls and record, while m_form holds the enable
 * state, mode ticks, version and feature boxes and decides which controls are usable. A user
 * action runs ReadControls, then a rule of the form, then ShowForm, then PostNotices; LoadChannel
 * takes a similar path with a record as its source. ShowForm blocks signals while it writes, and
 * the connections listen only to user-driven signals, so showing a state does not start another
 * round.
 */
#include "app/pages/io/DialogCanfdLINSettings.h"

#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/io/DialogCanfdLINSettingsIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The packet time-out field, 1..5000.
constexpr NumberRule kLinTimeoutRule{.min = kLinTimeoutMin, .max = kLinTimeoutMax};

DWORD Selected(QComboBox* combo) { return GetComboSelData(combo); }

}  // namespace

// One table, built at the first call, serves every instance, so it must hold nothing that depends
// on a channel or model. Mode, version and feature bits have no row here: they pass through
// m_form, and a change to them belongs in ReadControls and ShowForm.
const CFieldTable<CANFDLinChannelCfg>& CDialogCanfdLINSettings::Fields() {
    using C = CANFDLinChannelCfg;
    static const auto table = CFieldTable<C>(LinChannelDesc(), kCanFdLinPlace)
                                  .Check(IDC_LIN_ENABLE, &C::Enable)
                                  .Combo(IDC_LIN_BAUD, &C::Baudrate, LinBaudRates()).ItemFormat(L"%d bps")
                                  .Label(IDC_LIN_BAUD_LABEL)
                                  .Combo(IDC_UART_BAUD, &C::UartBaudrate, UartBaudRates()).ItemFormat(L"%d bps")
                                  .Label(IDC_UART_BAUD_LABEL)
                                  .Combo(IDC_UART_DATA_BITS, &C::UartDataBit, UartDataBits()).ItemFormat(L"%d")
                                  .Label(IDC_UART_DATA_LABEL)
                                  .Combo(IDC_UART_STOP_BITS, &C::UartStopBit, UartStopBitOptions())
                                  .Label(IDC_UART_STOP_LABEL)
                                  .Combo(IDC_UART_PARITY, &C::UartParity, UartParityOptions())
                                  .Label(IDC_UART_PARITY_LABEL)
                                  .Number(IDC_UART_TIMEOUT, &C::UartPacketTimeout, kLinTimeoutRule)
                                  .Label(IDC_UART_TIMEOUT_LABEL);
    return table;
}

CDialogCanfdLINSettings::CDialogCanfdLINSettings(QWidget* parent) : CBaseDlg(IDD_CANFD_LIN, parent) {
    // A child window inside the owner's tab, not a window of its own.
    setWindowFlags(Qt::Widget);
}

// Replaces the whole form, so ticks and choices held from an earlier load are dropped; call it
// before InitCombos and LoadChannel.
void CDialogCanfdLINSettings::SetChannel(int index) { m_form = CLinChannelForm(index, Model()); }

// Asked afresh at each use and not cached, so a device type changed while the dialog exists takes
// effect at the next action or load.
int CDialogCanfdLINSettings::Model() const {
    return (m_mgr ? m_mgr : CDeviceCfgMgr::GetInstance())->GetCurrent();
}

void CDialogCanfdLINSettings::Create() { EnsureBuilt(); }

void CDialogCanfdLINSettings::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_LIN_ENABLE));
    auto* modes = new QHBoxLayout;
    modes->addWidget(AddCtrl<QLabel>(IDC_LIN_MODE_LABEL));
    for (int id : {IDC_LIN_MODE_LIN, IDC_LIN_MODE_UART}) {
        auto* radio = AddCtrl<QRadioButton>(id);
        // The controls follow the channel's state, which may have neither mode ticked.
        radio->setAutoExclusive(false);
        modes->addWidget(radio);
    }
    modes->addStretch(1);
    layout->addLayout(modes);

    auto* lin = AddCtrl<QGroupBox>(IDC_LIN_GROUP);
    auto* linGrid = new QGridLayout(lin);
    linGrid->addWidget(AddCtrl<QLabel>(IDC_LIN_BAUD_LABEL, lin), 0, 0);
    linGrid->addWidget(AddCtrl<QComboBox>(IDC_LIN_BAUD, lin), 0, 1);
    linGrid->addWidget(AddCtrl<QLabel>(IDC_LIN_VERSION_LABEL, lin), 0, 2);
    linGrid->addWidget(AddCtrl<QComboBox>(IDC_LIN_VERSION, lin), 0, 3);
    auto* features = AddCtrl<QGroupBox>(IDC_LIN_FEATURES, lin);
    auto* featureRow = new QHBoxLayout(features);
    featureRow->addWidget(AddCtrl<QCheckBox>(IDC_LIN_ENHANCED, features));
    featureRow->addWidget(AddCtrl<QCheckBox>(IDC_LIN_FIXED_LENGTH, features));
    featureRow->addStretch(1);
    linGrid->addWidget(features, 1, 0, 1, 4);
    linGrid->setColumnStretch(1, 1);
    linGrid->setColumnStretch(3, 1);
    layout->addWidget(lin);

    auto* uart = AddCtrl<QGroupBox>(IDC_UART_GROUP);
    auto* uartGrid = new QGridLayout(uart);
    const std::pair<int, int> rows[] = {{IDC_UART_BAUD_LABEL, IDC_UART_BAUD},
                                        {IDC_UART_DATA_LABEL, IDC_UART_DATA_BITS},
                                        {IDC_UART_STOP_LABEL, IDC_UART_STOP_BITS},
                                        {IDC_UART_PARITY_LABEL, IDC_UART_PARITY}};
    // Two label and combo pairs go on each grid row. For i = 3, the parity pair, r = 3 / 2 = 1 and
    // c = 3 % 2 * 2 = 2, so the label lands in column 2 and the combo in column 3. Four pairs fill
    // rows 0 and 1, which leaves row 2 for the time-out.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const int r = static_cast<int>(i) / 2;
        const int c = static_cast<int>(i) % 2 * 2;
        uartGrid->addWidget(AddCtrl<QLabel>(rows[i].first, uart), r, c);
        uartGrid->addWidget(AddCtrl<QComboBox>(rows[i].second, uart), r, c + 1);
    }
    uartGrid->addWidget(AddCtrl<QLabel>(IDC_UART_TIMEOUT_LABEL, uart), 2, 0);
    uartGrid->addWidget(AddCtrl<CRangeNumber>(IDC_UART_TIMEOUT, uart), 2, 1);
    uartGrid->setColumnStretch(1, 1);
    uartGrid->setColumnStretch(3, 1);
    layout->addWidget(uart);
    layout->addStretch(1);

    // Comes after the controls above, since the table's rows refer to them by id.
    Fields().Prepare(*this);
    const std::pair<int, UINT> texts[] = {
        {IDC_LIN_ENABLE, IDS_LIN_ENABLE},
        {IDC_LIN_FEATURES, IDS_LIN_FEATURES}, {IDC_LIN_ENHANCED, IDS_LIN_ENHANCED},
        {IDC_LIN_FIXED_LENGTH, IDS_LIN_FIXED_LENGTH}, {IDC_LIN_VERSION_LABEL, IDS_LIN_VERSION},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    // The LIN bit-rate label keeps the colon of its UART twin in every language.
    for (int id : {IDC_LIN_MODE_LABEL, IDC_LIN_MODE_LIN, IDC_LIN_MODE_UART, IDC_LIN_GROUP, IDC_UART_GROUP})
        BindTemplateText(id);
    // findChildren sees only the combos that exist at this moment, so one added to the dialog
    // later in this method would miss the policy.
    for (auto* combo : findChildren<QComboBox*>()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The version list depends on the model as well as the language, so it is refilled by its own
    // function and not from a fixed table row.
    BindRetext(Ctrl<QComboBox>(IDC_LIN_VERSION), [this] { FillVersions(); });

    // Each user action: the controls into the form, the form's rule, the form back.
    auto act = [this](auto rule) {
        // The rule is captured by value because the returned handler outlives this method. Reading
        // the controls first matters: rules such as OnEnableClicked(m_form.enable) take their
        // argument from the form when they run, and would otherwise act on the state before the
        // click.
        return [this, rule] {
            ReadControls();
            m_form.SetModel(Model());
            rule();
            ShowForm();
            PostNotices();
        };
    };
    connect(Ctrl<QCheckBox>(IDC_LIN_ENABLE), &QCheckBox::clicked, this,
            act([this] { m_form.OnEnableClicked(m_form.enable); }));
    // With auto-exclusion off, Qt does not untick the other radio button. A click on UART while
    // LIN is ticked therefore reaches the rule with both linTicked and uartTicked true, and the
    // form has to settle the pair.
    connect(Ctrl<QRadioButton>(IDC_LIN_MODE_LIN), &QRadioButton::clicked, this, act([this] { m_form.OnLinClicked(); }));
    connect(Ctrl<QRadioButton>(IDC_LIN_MODE_UART), &QRadioButton::clicked, this,
            act([this] { m_form.OnUartClicked(); }));
    connect(Ctrl<QComboBox>(IDC_LIN_VERSION), qOverload<int>(&QComboBox::activated), this,
            act([this] { m_form.OnVersionChanged(m_form.version); }));
    InitCombos();
}

// The versions the current model offers, in the current language; the choice stays when offered.
void CDialogCanfdLINSettings::FillVersions() {
    auto* combo = Ctrl<QComboBox>(IDC_LIN_VERSION);
    // An empty combo has no choice to keep, so the form's version is used instead. InitCombos
    // relies on this by clearing the list first; a language change finds it filled and keeps what
    // the user sees.
    const DWORD selected = combo->count() ? Selected(combo) : m_form.version;
    m_versions = LinVersionOptions(Model());
    // Refilling changes the current index; the blocker keeps listeners from taking that for a
    // choice.
    const QSignalBlocker quiet(combo);
    FillComboFromTable(combo, m_versions, selected);
}

// Resets the form before the controls, because FillVersions takes its default from m_form.version.
// Unlike LoadChannel, this path posts no notices.
void CDialogCanfdLINSettings::InitCombos() {
    EnsureBuilt();
    m_form.SetModel(Model());
    m_form.InitCombos();
    // The lists only: the channel stays on or off.
    CANFDLinChannelCfg initial = LinInitialChoices();
    // Load writes the enable box along with the lists, so the box's present state is put into the
    // defaults to come back unchanged.
    initial.Enable = Ctrl<QCheckBox>(IDC_LIN_ENABLE)->isChecked() ? 1 : 0;
    Fields().Load(*this, initial);
    // Makes the count zero, so FillVersions selects the form's fresh version and not the one
    // chosen earlier.
    Ctrl<QComboBox>(IDC_LIN_VERSION)->clear();
    FillVersions();
    // Visibility is decided here alone; ShowForm only ticks and enables the feature boxes, so a
    // change of model needs another InitCombos to show or hide them.
    const bool features = LinFeaturesShown(Model());
    for (int id : {IDC_LIN_FEATURES, IDC_LIN_ENHANCED, IDC_LIN_FIXED_LENGTH}) Ctrl<QWidget>(id)->setVisible(features);
    ShowForm();
}

// Fills the plain rows from the record, lets the form take in the controls, the model and then the
// record, and shows the outcome. The version list is not refilled, so InitCombos must already have
// run for the current model.
void CDialogCanfdLINSettings::LoadChannel(const CANFDLinChannelCfg& cfg) {
    EnsureBuilt();
    CANFDLinChannelCfg shown = cfg;
    // Only the displayed copy gets the adjusted stop bit; the form below is given the record as it
    // came.
    shown.UartStopBit = LinStopBitShown(cfg.UartStopBit);
    // A value a list lacks selects its first entry, not the one chosen before.
    for (const FieldInfo& f : Fields().Fields())
        if (f.kind == FieldKind::Combo) Ctrl<QComboBox>(f.ctrlId)->setCurrentIndex(0);
    Fields().Load(*this, shown);
    // Brings the form in line with the controls before the record is applied, so a member that the
    // form's LoadChannel leaves alone matches the screen.
    ReadControls();
    m_form.SetModel(Model());
    m_form.LoadChannel(cfg);
    ShowForm();
    PostNotices();
}

// Writes into the caller's record in two passes, the table's rows first and the form second, so
// the form has the last word on a member both write. Members that neither touches keep the
// caller's values, so pass in the record that was loaded, not an empty one.
void CDialogCanfdLINSettings::SaveChannel(CANFDLinChannelCfg& cfg) {
    EnsureBuilt();
    ReadControls();
    Fields().Save(*this, cfg);
    m_form.SaveChannel(cfg);
}

// Copies ticks and the version only. The form's enabled flags are results of its rules and are
// never read back from the controls.
void CDialogCanfdLINSettings::ReadControls() {
    m_form.enable = Ctrl<QCheckBox>(IDC_LIN_ENABLE)->isChecked();
    m_form.linTicked = Ctrl<QRadioButton>(IDC_LIN_MODE_LIN)->isChecked();
    m_form.uartTicked = Ctrl<QRadioButton>(IDC_LIN_MODE_UART)->isChecked();
    m_form.version = Selected(Ctrl<QComboBox>(IDC_LIN_VERSION));
    m_form.enhancedChecksum = Ctrl<QCheckBox>(IDC_LIN_ENHANCED)->isChecked();
    m_form.fixedLength = Ctrl<QCheckBox>(IDC_LIN_FIXED_LENGTH)->isChecked();
}

// The counterpart of ReadControls: every value read there is written here, and the enabled states
// are added. A new form member needs a line in both, or the next user action overwrites it with a
// stale control state.
void CDialogCanfdLINSettings::ShowForm() {
    auto check = [this](int id, bool on, bool enabled) {
        // QAbstractButton is the common base of check boxes and radio buttons, so one helper
        // serves both.
        auto* b = Ctrl<QAbstractButton>(id);
        const QSignalBlocker quiet(b);
        b->setChecked(on);
        b->setEnabled(enabled);
    };
    check(IDC_LIN_ENABLE, m_form.enable, true);
    check(IDC_LIN_MODE_LIN, m_form.linTicked, m_form.linRadioEnabled);
    check(IDC_LIN_MODE_UART, m_form.uartTicked, m_form.uartRadioEnabled);
    {
        auto* version = Ctrl<QComboBox>(IDC_LIN_VERSION);
        const QSignalBlocker quiet(version);
        SelectComboByData(version, m_form.version);
    }
    check(IDC_LIN_ENHANCED, m_form.enhancedChecksum, m_form.featureBoxesEnabled);
    check(IDC_LIN_FIXED_LENGTH, m_form.fixedLength, m_form.featureBoxesEnabled);
    // The plain rows keep their values; the mode decides which of them the user may change.
    for (int id : {IDC_LIN_BAUD, IDC_LIN_VERSION}) Ctrl<QWidget>(id)->setEnabled(m_form.linCtrlsEnabled);
    for (int id : {IDC_UART_BAUD, IDC_UART_DATA_BITS, IDC_UART_STOP_BITS, IDC_UART_PARITY, IDC_UART_TIMEOUT})
        Ctrl<QWidget>(id)->setEnabled(m_form.uartCtrlsEnabled);
}

// Queued, as the owner would get a posted message: after the current action.
void CDialogCanfdLINSettings::PostNotices() {
    // The notice is captured by value because the call runs after the loop has ended. With this as
    // the context object, Qt drops a call still queued when the dialog is destroyed.
    for (int notice : m_form.TakeNotices())
        QMetaObject::invokeMethod(this, [this, notice] { emit ChannelSwitched(notice); }, Qt::QueuedConnection);
}
