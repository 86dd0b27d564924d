/*
 * Builds a settings page for two CAN channels and their recording options, and moves the values
 * between the controls and the current device configuration. Plain values pass through static
 * field tables that tie control ids to record fields, while bit timing is handled by hand through
 * the preset list, the custom box and m_custom. EnableRule sets which controls of a channel are
 * usable and, for a channel that is on, lets CustomRule choose between list and calculator and
 * refresh what is shown. The Qt signals used here answer to the user and not to values set by
 * code, so LoadConfig has to run these rules itself.
 */
#include "app/pages/channel/CanSettings.h"

#include "foundation/EventBus.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/channel/CanSettingsIds.h"
#include "app/pages/channel/ChannelControls.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/logic/BitTimingSearch.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gathers one channel's control ids in the member order of ClassicChannelIds, so the entries must
// not be reordered. The group box and timing text are not among them; the page handles those two
// itself. ch indexes two-element arrays and must be 0 or 1.
ClassicChannelIds ChannelIds(int ch) {
    return {IDC_CAN_ENABLE[ch], IDC_CAN_RATE_LABEL[ch], IDC_CAN_RATE[ch], IDC_CAN_CUSTOM[ch],
            IDC_CAN_CALC[ch],   IDC_CAN_MODE_LABEL[ch], IDC_CAN_MODE[ch], IDC_CAN_TERM[ch]};
}

}  // namespace

// Both tables are built together on the first call and then shared by every instance of the page.
// ch is used as an index without a check, so it must be 0 or 1.
const CFieldTable<CanChannelCfg>& CCanSettings::ChannelFields(int ch) {
    static const auto tables = TwoClassicChannelTables(CanChannelIniDesc(), ChannelIds);
    return tables[static_cast<size_t>(ch)];
}

const CFieldTable<ClassicGenCfg>& CCanSettings::OptionFields() {
    static const auto table = [] {
        CFieldTable<ClassicGenCfg> t(ClassicGenDesc());
        AddClassicRecordRows(t, {IDC_CAN_RC_ERR, IDC_CAN_MERGE, IDC_CAN_NAME, IDC_CAN_NAME_LABEL, IDC_CAN_NAME_IN_FILE});
        return t;
    }();
    return table;
}

// The controls are created first, because the tables, the text bindings and the connections below
// find them by id. The loop that sets the size policy also relies on this: findChildren sees just
// the lists that exist by then.
CCanSettings::CCanSettings(QWidget* parent) : CFormPage(IDD_CAN_SETTINGS_PAGE, IDD_CAN_SETTINGS_TEMPLATE, parent) {
    // Both custom timings start at the first row of the preset table, so the calculator has a
    // usable start before LoadConfig puts the stored timings in their place.
    const CanBitTiming fastest = CanBaudPresetTable().front().timing;
    m_custom = {fastest, fastest};

    auto* layout = new QVBoxLayout(this);
    // CAN1 sits below CAN0: on a one-channel model the general options move up into its place.
    for (int ch = 0; ch < 2; ++ch) {
        auto* group = AddCtrl<QGroupBox>(IDC_CAN_GROUP[ch]);
        BindTemplateText(IDC_CAN_GROUP[ch]);
        BuildChannel(ch, group);
        layout->addWidget(group);
    }

    auto* general = AddCtrl<QGroupBox>(IDC_CAN_GENERAL);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(AddCtrl<QCheckBox>(IDC_CAN_RC_ERR, general));
    generalLayout->addWidget(AddCtrl<QCheckBox>(IDC_CAN_MERGE, general));
    auto* nameGroup = AddCtrl<QGroupBox>(IDC_CAN_NAME_GROUP, general);
    auto* nameLayout = new QGridLayout(nameGroup);
    nameLayout->addWidget(AddCtrl<QLabel>(IDC_CAN_NAME_LABEL, nameGroup), 0, 0);
    auto* name = AddCtrl<CCustomEdit>(IDC_CAN_NAME, nameGroup);
    nameLayout->addWidget(name, 0, 1);
    auto* note = AddCtrl<QLabel>(IDC_CAN_NAME_NOTE, nameGroup);
    note->setWordWrap(true);
    nameLayout->addWidget(note, 1, 0, 1, 2);
    nameLayout->addWidget(AddKeptNameNote(*this, IDC_CAN_NAME_KEPT, name, nameGroup), 2, 0, 1, 2);
    nameLayout->addWidget(AddCtrl<QCheckBox>(IDC_CAN_NAME_IN_FILE, nameGroup), 3, 0, 1, 2);
    nameLayout->setColumnStretch(1, 1);
    generalLayout->addWidget(nameGroup);
    layout->addWidget(general);
    layout->addStretch(1);

    for (int ch = 0; ch < 2; ++ch) ChannelFields(ch).Prepare(*this);
    OptionFields().Prepare(*this);
    for (int ch = 0; ch < 2; ++ch) BindClassicChannelTexts(*this, ChannelIds(ch), IDS_CAN_CUSTOM);
    const std::pair<int, UINT> texts[] = {
        {IDC_CAN_RC_ERR, IDS_CAN_RC_ERR},         {IDC_CAN_MERGE, IDS_CAN_MERGE},
        {IDC_CAN_NAME_GROUP, IDS_CAN_NAME_GROUP}, {IDC_CAN_NAME_LABEL, IDS_CAN_NAME_LABEL},
        {IDC_CAN_NAME_NOTE, IDS_CAN_NAME_NOTE},     {IDC_CAN_NAME_IN_FILE, IDS_CAN_NAME_IN_FILE},
    };
    for (const auto& [id, text] : texts) BindText(id, text);

    // Item texts change with the language: the lists follow their width.
    for (auto* combo : findChildren<QComboBox*>()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FilterEditText(name, CleanDeviceName);
    // clicked, unlike toggled, is not emitted by setChecked, so the notice appears when the user
    // ticks the box and stays away when LoadConfig ticks it or RecordOptionRule clears it.
    connect(Ctrl<QCheckBox>(IDC_CAN_NAME_IN_FILE), &QCheckBox::clicked, this, [this](bool on) {
        if (on) ShowNoticeMessageById(this, IDS_CAN_NAME_FOLDER_NOTE);
    });
}

// The timing edit is created here and handed to BuildClassicChannel for placing, as its id is not
// part of ChannelIds. Each rate item carries its preset value as data; ShowTimingText and
// SaveConfig look the preset up again by that value, not by its position in the list.
void CCanSettings::BuildChannel(int ch, QWidget* group) {
    auto* timing = AddCtrl<QLineEdit>(IDC_CAN_TIMING[ch], group);
    timing->setReadOnly(true);
    BuildClassicChannel(*this, group, ChannelIds(ch), timing);
    auto* rate = Ctrl<QComboBox>(IDC_CAN_RATE[ch]);
    for (const CanBaudPreset& p : CanBaudPresetTable())
        AddComboItem(rate, static_cast<DWORD>(p.value), QString::fromWCharArray(p.text));
    BindCustomRateEntry(*this, rate);
    SetObjectText(Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch]), QStringLiteral("CAN%1").arg(ch));

    connect(Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch]), &QCheckBox::clicked, this, [this, ch] { EnableRule(ch); });
    connect(Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch]), &QCheckBox::clicked, this, [this, ch](bool on) {
        // A custom timing starts at the rate the channel runs, so the calculator opens there.
        const CanBaudPreset* p = FindBaudPresetByValue(
            CanBaudPresetTable(), static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_CAN_RATE[ch]))));
        // A timing of the channel's own is left alone, so unticking and ticking the box again
        // brings back a calculated timing instead of replacing it with the listed preset.
        if (on && !m_customOwn[static_cast<size_t>(ch)] && p) m_custom[static_cast<size_t>(ch)] = p->timing;
        CustomRule(ch);
    });
    connect(rate, qOverload<int>(&QComboBox::activated), this, [this, ch] { ShowTimingText(ch); });
    connect(Ctrl<QPushButton>(IDC_CAN_CALC[ch]), &QPushButton::clicked, this, [this, ch] { OnCalculator(ch); });
}

// Switches a channel's controls with its enable box. The first step enables list and calculator
// alike, so CustomRule has to follow to disable the one not in use. For a channel that is off it
// is skipped, as it would enable one of them again. The event goes out on every call, including
// those from LoadConfig, with 1 for on and 0 for off.
void CCanSettings::EnableRule(int ch) {
    const bool on = Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch])->isChecked();
    for (int id : {IDC_CAN_RATE[ch], IDC_CAN_MODE[ch], IDC_CAN_CUSTOM[ch], IDC_CAN_CALC[ch], IDC_CAN_TERM[ch]})
        Ctrl<QWidget>(id)->setEnabled(on);
    if (on) CustomRule(ch);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, ch), on ? 1 : 0);
}

// Makes the preset list and the calculator button exclude each other, then refreshes the rate and
// the timing text, both of which depend on the custom box.
void CCanSettings::CustomRule(int ch) {
    const bool custom = Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->isChecked();
    Ctrl<QWidget>(IDC_CAN_RATE[ch])->setEnabled(!custom);
    Ctrl<QWidget>(IDC_CAN_CALC[ch])->setEnabled(custom);
    ShowRate(ch);
    ShowTimingText(ch);
}

// Looks for a preset with the same timing as m_custom and passes its list index on, or -1 when no
// preset matches, so that a custom timing equal to a preset can be shown under that rate.
void CCanSettings::ShowRate(int ch) {
    auto* rate = Ctrl<QComboBox>(IDC_CAN_RATE[ch]);
    const CanBaudPreset* preset = FindBaudPresetByTiming(CanBaudPresetTable(), m_custom[static_cast<size_t>(ch)]);
    ShowRateInForce(rate, Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->isChecked(),
                    preset ? rate->findData(static_cast<uint>(preset->value)) : -1);
}

// Takes the timing from m_custom when the custom box is ticked and otherwise from the preset
// selected in the list. If the selected value belongs to no preset, the text is left empty.
void CCanSettings::ShowTimingText(int ch) {
    QString text;
    if (Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->isChecked()) {
        text = QString::fromStdWString(ClassicTimingText(m_custom[static_cast<size_t>(ch)], kTervixClockHz));
    } else if (const CanBaudPreset* p = FindBaudPresetByValue(
                   CanBaudPresetTable(), static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_CAN_RATE[ch]))))) {
        text = QString::fromStdWString(ClassicTimingText(p->timing, kTervixClockHz));
    }
    Ctrl<QLineEdit>(IDC_CAN_TIMING[ch])->setText(text);
}

// Cancelling leaves timing and display untouched. On OK the result is marked as the channel's own,
// which stops a later tick of the custom box from overwriting it with the preset.
void CCanSettings::OnCalculator(int ch) {
    CDialogBitTimer dlg(m_custom[static_cast<size_t>(ch)], this);
    if (dlg.DoModal() != IDOK) return;
    m_custom[static_cast<size_t>(ch)] = dlg.Result();
    m_customOwn[static_cast<size_t>(ch)] = true;
    ShowRate(ch);
    ShowTimingText(ch);
}

// Any count other than 1 or 2 leaves the layout as it is. With one channel the merge box goes too,
// but hiding changes no values, so the hidden controls still hold what was loaded.
void CCanSettings::ChannelCountLayout(int count) {
    if (count != 1 && count != 2) return;
    Ctrl<QWidget>(IDC_CAN_GROUP[1])->setVisible(count == 2);
    Ctrl<QWidget>(IDC_CAN_MERGE)->setVisible(count == 2);
}

// With flag 0 both boxes are cleared as well as disabled, so a later save takes them as off. With
// any other flag they are enabled and their ticks are kept. It must therefore run after the option
// rows are loaded, or the load would tick them again.
void CCanSettings::RecordOptionRule(int flag) {
    for (int id : {IDC_CAN_MERGE, IDC_CAN_NAME_IN_FILE}) {
        auto* box = Ctrl<QCheckBox>(id);
        box->setEnabled(flag != 0);
        if (!flag) box->setChecked(false);
    }
}

std::vector<FieldInfo> CCanSettings::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (int ch = 0; ch < 2; ++ch) {
        const auto more = ChannelFields(ch).Fields();
        rows.insert(rows.end(), more.begin(), more.end());
    }
    const auto options = OptionFields().Fields();
    rows.insert(rows.end(), options.begin(), options.end());
    return rows;
}

std::vector<std::string> CCanSettings::KeysChangedOnLoad() const {
    // An empty device name shows, and is saved as, the model's name; a model
    // without storage clears merged recording and the name in file names.
    std::vector<std::string> keys;
    // Find's result is used directly, so this helper may be given just those ids that OptionFields
    // binds.
    const auto key = [](int id) { return OptionFields().Find(id)->key; };
    if (m_nameFromModel) keys.push_back(key(IDC_CAN_NAME));
    if (m_optionsCleared) keys.insert(keys.end(), {key(IDC_CAN_MERGE), key(IDC_CAN_NAME_IN_FILE)});
    return keys;
}

void CCanSettings::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    for (int ch = 0; ch < 2; ++ch)
        ChannelFields(ch).Load(*this, ReadClassicChannel<CanChannelCfg>(*cfg, static_cast<unsigned>(ch)));
    const ClassicGenCfg options = ReadClassicRecordRows(*cfg, type);
    // Noted from the stored name, because the edit may show the model's name by the time
    // KeysChangedOnLoad is asked.
    m_nameFromModel = cfg->GetDevName().empty();
    OptionFields().Load(*this, options);
    ShowKeptNameNote(Ctrl<QLabel>(IDC_CAN_NAME_KEPT), cfg->GetDevName());
    for (int ch = 0; ch < 2; ++ch) {
        CanBitTiming timing{};
        cfg->GetCanTiming(static_cast<unsigned>(ch), &timing);
        auto* rate = Ctrl<QComboBox>(IDC_CAN_RATE[ch]);
        const CanBaudPreset* preset = FindBaudPresetByTiming(CanBaudPresetTable(), timing);
        // Custom is decided by the timing alone: a stored timing that equals a preset unticks the
        // box and selects that preset, even if it was once entered as a custom one.
        Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->setChecked(preset == nullptr);
        // The stored timing is where a custom timing, and the calculator, start.
        m_custom[static_cast<size_t>(ch)] = timing;
        m_customOwn[static_cast<size_t>(ch)] = preset == nullptr;
        if (preset) {
            SelectComboByData(rate, static_cast<DWORD>(preset->value));
        } else {
            rate->setCurrentIndex(0);
        }
        // CustomRule is called on its own first, because EnableRule skips it for a channel that is
        // off and its rate and timing text would stay stale. EnableRule comes last so that a
        // disabled channel ends with its rate list disabled.
        CustomRule(ch);
        EnableRule(ch);
    }
    // Reset first, since a model without a row skips the block below and would keep the flag of an
    // earlier load.
    m_optionsCleared = false;
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        ChannelCountLayout(row->CanCount);
        RecordOptionRule(row->HasStorage);
        // Judged by the options as read, not by the boxes, which RecordOptionRule has just
        // cleared. Without storage, a stored CanMer of 1 sets the flag; if CanMer and RecCFname
        // are both 0, nothing was lost and it stays false.
        m_optionsCleared = row->HasStorage == 0 && (options.CanMer != 0 || options.RecCFname != 0);
    }
}

void CCanSettings::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    // CAN1 is written from its hidden controls on one-channel models too.
    for (int ch = 0; ch < 2; ++ch) {
        const auto uch = static_cast<unsigned>(ch);
        CanChannelCfg channel;
        ChannelFields(ch).Save(*this, channel);
        WriteClassicChannel(*cfg, uch, channel);
        // A ticked box saves m_custom, otherwise the selected preset's timing is saved. If the
        // selected value matches no preset, SetCanTiming is not called for this channel.
        if (Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->isChecked()) {
            cfg->SetCanTiming(uch, &m_custom[static_cast<size_t>(ch)]);
        } else if (const CanBaudPreset* p = FindBaudPresetByValue(
                       CanBaudPresetTable(), static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_CAN_RATE[ch]))))) {
            cfg->SetCanTiming(uch, &p->timing);
        }
    }
    ClassicGenCfg options;
    OptionFields().Save(*this, options);
    WriteClassicRecordRows(*cfg, options);
}
