#include "app/pages/channel/CanSettings.h"

#include "app/EventBus.h"
#include "app/GenGlobal.h"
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
IDeviceCfg* Cfg() { return CDeviceCfgMgr::GetInstance()->GetCurCfg(); }
}  // namespace

CCanSettings::CCanSettings(QWidget* parent) : CFormPage(IDD_CAN_SETTINGS_PAGE, IDD_CAN_SETTINGS_TEMPLATE, parent) {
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
    auto* name = AddCtrl<CASCIIEdit>(IDC_CAN_NAME, nameGroup);
    name->ExcludeIniChars();
    name->setMaxLength(static_cast<int>(kMaxDeviceName));
    nameLayout->addWidget(name, 0, 1);
    auto* note = AddCtrl<QLabel>(IDC_CAN_NAME_NOTE, nameGroup);
    note->setWordWrap(true);
    nameLayout->addWidget(note, 1, 0, 1, 2);
    nameLayout->addWidget(AddCtrl<QCheckBox>(IDC_CAN_NAME_IN_FILE, nameGroup), 2, 0, 1, 2);
    nameLayout->setColumnStretch(1, 1);
    generalLayout->addWidget(nameGroup);
    layout->addWidget(general);
    layout->addStretch(1);

    const std::pair<int, UINT> texts[] = {
        {IDC_CAN_RC_ERR, IDS_CAN_RC_ERR},         {IDC_CAN_MERGE, IDS_CAN_MERGE},
        {IDC_CAN_NAME_GROUP, IDS_CAN_NAME_GROUP}, {IDC_CAN_NAME_LABEL, IDS_CAN_NAME_LABEL},
        {IDC_CAN_NAME_NOTE, IDS_CAN_NAME_NOTE},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    BindTemplateText(IDC_CAN_NAME_IN_FILE);

    // Item texts change with the language: the lists follow their width.
    for (auto* combo : findChildren<QComboBox*>()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FilterEditText(name, CleanDeviceName);
    connect(Ctrl<QCheckBox>(IDC_CAN_NAME_IN_FILE), &QCheckBox::clicked, this, [this](bool on) {
        if (on) ShowNoticeMessageById(this, IDS_CAN_NAME_FOLDER_NOTE);
    });
}

void CCanSettings::BuildChannel(int ch, QWidget* group) {
    auto* timing = AddCtrl<QLineEdit>(IDC_CAN_TIMING[ch], group);
    timing->setReadOnly(true);
    BuildClassicChannel(*this, group,
                        {IDC_CAN_ENABLE[ch], IDC_CAN_RATE_LABEL[ch], IDC_CAN_RATE[ch], IDC_CAN_CUSTOM[ch],
                         IDC_CAN_CALC[ch], IDC_CAN_MODE_LABEL[ch], IDC_CAN_MODE[ch], IDC_CAN_TERM[ch]},
                        timing, IDS_CAN_CUSTOM);
    auto* rate = Ctrl<QComboBox>(IDC_CAN_RATE[ch]);
    for (const CanBaudPreset& p : CanBaudPresetTable())
        AddComboItem(rate, static_cast<DWORD>(p.value), QString::fromWCharArray(p.text));
    SetObjectText(Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch]), QStringLiteral("CAN%1").arg(ch));

    connect(Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch]), &QCheckBox::clicked, this, [this, ch] { EnableRule(ch); });
    connect(Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch]), &QCheckBox::clicked, this, [this, ch] { CustomRule(ch); });
    connect(rate, qOverload<int>(&QComboBox::activated), this, [this, ch] { ShowTimingText(ch); });
    connect(Ctrl<QPushButton>(IDC_CAN_CALC[ch]), &QPushButton::clicked, this, [this, ch] { OnCalculator(ch); });
}

void CCanSettings::EnableRule(int ch) {
    const bool on = Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch])->isChecked();
    for (int id : {IDC_CAN_RATE[ch], IDC_CAN_MODE[ch], IDC_CAN_CUSTOM[ch], IDC_CAN_CALC[ch], IDC_CAN_TERM[ch]})
        Ctrl<QWidget>(id)->setEnabled(on);
    if (on) CustomRule(ch);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, ch), on ? 1 : 0);
}

void CCanSettings::CustomRule(int ch) {
    const bool custom = Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->isChecked();
    Ctrl<QWidget>(IDC_CAN_RATE[ch])->setEnabled(!custom);
    Ctrl<QWidget>(IDC_CAN_CALC[ch])->setEnabled(custom);
    ShowTimingText(ch);
}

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

void CCanSettings::OnCalculator(int ch) {
    CDialogBitTimer dlg(m_custom[static_cast<size_t>(ch)], this);
    if (dlg.DoModal() != IDOK) return;
    m_custom[static_cast<size_t>(ch)] = dlg.Result();
    ShowTimingText(ch);
}

void CCanSettings::ChannelCountLayout(int count) {
    if (count != 1 && count != 2) return;
    Ctrl<QWidget>(IDC_CAN_GROUP[1])->setVisible(count == 2);
    Ctrl<QWidget>(IDC_CAN_MERGE)->setVisible(count == 2);
}

void CCanSettings::RecordOptionRule(int flag) {
    for (int id : {IDC_CAN_MERGE, IDC_CAN_NAME_IN_FILE}) {
        auto* box = Ctrl<QCheckBox>(id);
        box->setEnabled(flag != 0);
        if (!flag) box->setChecked(false);
    }
}

void CCanSettings::LoadConfig() {
    IDeviceCfg* cfg = Cfg();
    for (int ch = 0; ch < 2; ++ch) {
        const auto uch = static_cast<unsigned>(ch);
        Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch])->setChecked(cfg->GetCanEnable(uch) != 0);
        SelectComboByData(Ctrl<QComboBox>(IDC_CAN_MODE[ch]), static_cast<DWORD>(cfg->GetCanMode(uch)));
        CanBitTiming timing{};
        cfg->GetCanTiming(uch, &timing);
        auto* rate = Ctrl<QComboBox>(IDC_CAN_RATE[ch]);
        const CanBaudPreset* preset = FindBaudPresetByTiming(CanBaudPresetTable(), timing);
        Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->setChecked(preset == nullptr);
        if (preset) {
            SelectComboByData(rate, static_cast<DWORD>(preset->value));
        } else {
            rate->setCurrentIndex(0);
            m_custom[static_cast<size_t>(ch)] = timing;
        }
        CustomRule(ch);
        Ctrl<QCheckBox>(IDC_CAN_TERM[ch])->setChecked(cfg->GetCanUseRes(uch) != 0);
        EnableRule(ch);
    }
    Ctrl<QCheckBox>(IDC_CAN_RC_ERR)->setChecked(cfg->GetRcErr() != 0);
    Ctrl<QCheckBox>(IDC_CAN_MERGE)->setChecked(cfg->GetCanMer() != 0);
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    std::wstring name = cfg->GetDevName();
    if (name.empty() && row) name = LoadLangString(static_cast<UINT>(row->NameStringId));
    Ctrl<QLineEdit>(IDC_CAN_NAME)->setText(QString::fromStdWString(name));
    Ctrl<QCheckBox>(IDC_CAN_NAME_IN_FILE)->setChecked(cfg->GetRecCFname() != 0);
    if (row) {
        ChannelCountLayout(row->CanCount);
        RecordOptionRule(row->HasStorage);
    }
}

void CCanSettings::SaveConfig() {
    IDeviceCfg* cfg = Cfg();
    // CAN1 is written from its hidden controls on one-channel models too.
    for (int ch = 0; ch < 2; ++ch) {
        const auto uch = static_cast<unsigned>(ch);
        cfg->SetCanEnable(uch, Ctrl<QCheckBox>(IDC_CAN_ENABLE[ch])->isChecked() ? 1 : 0);
        cfg->SetCanMode(uch, GetComboSelData(Ctrl<QComboBox>(IDC_CAN_MODE[ch])));
        if (Ctrl<QCheckBox>(IDC_CAN_CUSTOM[ch])->isChecked()) {
            cfg->SetCanTiming(uch, &m_custom[static_cast<size_t>(ch)]);
        } else if (const CanBaudPreset* p = FindBaudPresetByValue(
                       CanBaudPresetTable(), static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_CAN_RATE[ch]))))) {
            cfg->SetCanTiming(uch, &p->timing);
        }
        cfg->SetCanUseRes(uch, Ctrl<QCheckBox>(IDC_CAN_TERM[ch])->isChecked() ? 1 : 0);
    }
    cfg->SetRcErr(Ctrl<QCheckBox>(IDC_CAN_RC_ERR)->isChecked() ? 1 : 0);
    cfg->SetCanMer(Ctrl<QCheckBox>(IDC_CAN_MERGE)->isChecked() ? 1 : 0);
    cfg->SetDevName(CleanDeviceName(Ctrl<QLineEdit>(IDC_CAN_NAME)->text().toStdWString()));
    cfg->SetRecCFname(Ctrl<QCheckBox>(IDC_CAN_NAME_IN_FILE)->isChecked() ? 1 : 0);
}
