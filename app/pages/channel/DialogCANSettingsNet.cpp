/*
 * Edits one CAN channel whose bit timing has two possible sources: the preset picked in the rate
 * list, or m_custom, which a load overwrites and the calculator replaces. The custom box decides
 * which one is in force. Loading compares the stored timing with the presets to set that box, and
 * saving writes back the timing of the chosen source. EnableRule ends in CustomRule, which
 * refreshes the rate list and the read-only timing text, so clicks and loads share the same
 * display code.
 */
#include "app/pages/channel/DialogCANSettingsNet.h"

#include "foundation/EventBus.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/channel/CANSettingsNetIds.h"
#include "app/pages/channel/ChannelControls.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/logic/BitTimingSearch.h"
#include "app/pages/logic/ClassicChannelRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A row value of NetBaudPresetTable, not a bit rate. The same values are the item data of the rate
// list.
constexpr int k500kbps = 8;
constexpr ClassicChannelIds kIds{IDC_NETCH_ENABLE, IDC_NETCH_RATE_LABEL, IDC_NETCH_RATE, IDC_NETCH_CUSTOM,
                                 IDC_NETCH_CALC,   IDC_NETCH_MODE_LABEL, IDC_NETCH_MODE, IDC_NETCH_TERM};

}  // namespace

// Built once, on the first call, and shared by all channel tabs. That is why the place stays the
// pattern CAN%d and nothing here may depend on m_channel.
const CFieldTable<CanChannelCfg>& CDialogCANSettingsNet::Fields() {
    static const auto table = [] {
        CFieldTable<CanChannelCfg> t(CanChannelIniDesc(), std::string("CAN%d"));
        AddClassicChannelRows(t, kIds, false);
        return t;
    }();
    return table;
}

CDialogCANSettingsNet::CDialogCANSettingsNet(int channel, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, IDD_CAN_NET_CHANNEL), m_channel(channel) {
    // The lookup result is used unchecked, so the preset table must keep a row with this value.
    // Ticking the custom box before a load then shows the timing of the preset selected below.
    m_custom = FindBaudPresetByValue(NetBaudPresetTable(), k500kbps)->timing;
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* timing = AddCtrl<QLineEdit>(IDC_NETCH_TIMING, group);
    timing->setReadOnly(true);
    BuildClassicChannel(*this, group, kIds, timing);
    layout->addWidget(group);
    layout->addStretch(1);
    Fields().Prepare(*this);
    BindClassicChannelTexts(*this, kIds, IDS_NETCH_CUSTOM);
    BindText(IDC_NETCH_ENABLE, IDS_NETCH_ENABLE);
    auto* rate = Ctrl<QComboBox>(IDC_NETCH_RATE);
    for (const CanBaudPreset& p : NetBaudPresetTable())
        AddComboItem(rate, static_cast<DWORD>(p.value), QString::fromWCharArray(p.text));
    SelectComboByData(rate, k500kbps);
    BindCustomRateEntry(*this, rate);
    for (auto* combo : findChildren<QComboBox*>()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // clicked and activated are emitted for user actions only, not when code sets a box or a list,
    // so LoadChannel has to call the rules itself.
    connect(Ctrl<QCheckBox>(IDC_NETCH_ENABLE), &QCheckBox::clicked, this, [this] { EnableRule(); });
    connect(Ctrl<QCheckBox>(IDC_NETCH_CUSTOM), &QCheckBox::clicked, this, [this] { CustomRule(); });
    connect(rate, qOverload<int>(&QComboBox::activated), this, [this] { ShowPresetText(); });
    connect(Ctrl<QPushButton>(IDC_NETCH_CALC), &QPushButton::clicked, this, [this] { OnCalculator(); });
}

void CDialogCANSettingsNet::EnableRule() {
    const bool on = Ctrl<QCheckBox>(IDC_NETCH_ENABLE)->isChecked();
    // The calculator button keeps its state.
    for (int id : {IDC_NETCH_MODE, IDC_NETCH_RATE, IDC_NETCH_TERM, IDC_NETCH_CUSTOM, IDC_NETCH_TIMING})
        Ctrl<QWidget>(id)->setEnabled(on);
    // Must follow the loop: it enables the rate list with the rest, and CustomRule disables it
    // again while a custom timing is ticked.
    CustomRule();
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, m_channel), on ? 1 : 0);
}

void CDialogCANSettingsNet::CustomRule() {
    const bool custom = Ctrl<QCheckBox>(IDC_NETCH_CUSTOM)->isChecked();
    // With the channel off, the rate list has to stay disabled as EnableRule left it, whatever the
    // custom box says.
    if (Ctrl<QCheckBox>(IDC_NETCH_ENABLE)->isChecked()) {
        Ctrl<QWidget>(IDC_NETCH_RATE)->setEnabled(!custom);
        Ctrl<QWidget>(IDC_NETCH_CALC)->setEnabled(custom);
    }
    ShowRate();
    if (custom) ShowText(m_custom);
    else ShowPresetText();
}

void CDialogCANSettingsNet::ShowRate() {
    auto* rate = Ctrl<QComboBox>(IDC_NETCH_RATE);
    const CanBaudPreset* preset = FindBaudPresetByTiming(NetBaudPresetTable(), m_custom);
    ShowRateInForce(rate, Ctrl<QCheckBox>(IDC_NETCH_CUSTOM)->isChecked(),
                    preset ? rate->findData(static_cast<uint>(preset->value)) : -1);
}

void CDialogCANSettingsNet::ShowText(const CanBitTiming& timing) {
    Ctrl<QLineEdit>(IDC_NETCH_TIMING)->setText(QString::fromStdWString(ClassicTimingText(timing, kTervixNetClockHz)));
}

void CDialogCANSettingsNet::ShowPresetText() {
    const int value = static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_NETCH_RATE)));
    if (const CanBaudPreset* p = FindBaudPresetByValue(NetBaudPresetTable(), value)) ShowText(p->timing);
    else Ctrl<QLineEdit>(IDC_NETCH_TIMING)->clear();
}

void CDialogCANSettingsNet::OnCalculator() {
    CDialogBitTimerTervixNet dlg(m_custom, this);
    // Cancel leaves m_custom and the shown text as they were.
    if (dlg.DoModal() != IDOK) return;
    m_custom = dlg.Result();
    ShowRate();
    ShowText(m_custom);
}

void CDialogCANSettingsNet::LoadChannel(IDeviceCfg& cfg) {
    const auto ch = static_cast<unsigned>(m_channel);
    Fields().Load(*this, ReadClassicChannel<CanChannelCfg>(cfg, ch));
    // Works with the previous m_custom; CustomRule runs again below, once the stored timing is
    // read.
    EnableRule();
    cfg.GetCanTiming(ch, &m_custom);
    const CanBaudPreset* preset = FindBaudPresetByTiming(NetBaudPresetTable(), m_custom);
    // A custom timing that equals a preset therefore comes back as that preset, with the box
    // cleared.
    Ctrl<QCheckBox>(IDC_NETCH_CUSTOM)->setChecked(preset == nullptr);
    if (preset) SelectComboByData(Ctrl<QComboBox>(IDC_NETCH_RATE), static_cast<DWORD>(preset->value));
    CustomRule();
    ShowText(m_custom);
}

void CDialogCANSettingsNet::SaveChannel(IDeviceCfg& cfg) {
    const auto ch = static_cast<unsigned>(m_channel);
    CanChannelCfg channel;
    Fields().Save(*this, channel);
    WriteClassicChannel(cfg, ch, channel);
    if (Ctrl<QCheckBox>(IDC_NETCH_CUSTOM)->isChecked()) {
        // If the box is clear and the selected rate has no preset row, neither branch runs and no
        // timing is set here.
        cfg.SetCanTiming(ch, &m_custom);
    } else if (const CanBaudPreset* p = FindBaudPresetByValue(
                   NetBaudPresetTable(), static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_NETCH_RATE))))) {
        cfg.SetCanTiming(ch, &p->timing);
    }
}
