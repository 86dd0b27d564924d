#include "app/pages/io/GpsSettings.h"

#include "app/EventBus.h"
#include "app/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/io/GpsSettingsIds.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFdUnit = 200;   // one step is 200 ms on the CAN FD loggers
constexpr int kFdMax = 300;    // 60 s
constexpr int kClassicMax = 1800;

bool IsOneOf(int type, std::initializer_list<int> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}


NumberRule PeriodRule(int max) { return NumberRule{.min = 1, .max = max}; }

}  // namespace

CGpsSettings::CGpsSettings(QWidget* parent) : CFormPage(IDD_GPS_PAGE, IDD_GPS_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_GPS_ENABLE));
    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_TYPE_LABEL), 0, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_GPS_TYPE), 0, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_PERIOD_LABEL), 1, 0);
    auto* period = AddCtrl<CRangeNumber>(IDC_GPS_PERIOD);
    period->SetRule(PeriodRule(m_max));
    grid->addWidget(period, 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_PERIOD_UNIT), 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    for (int id : {IDC_GPS_HEADING, IDC_GPS_RTC, IDC_GPS_TIME_SYNC}) layout->addWidget(AddCtrl<QCheckBox>(id));
    layout->addStretch(1);

    BindTemplateText(IDC_GPS_ENABLE);
    const std::pair<int, UINT> texts[] = {{IDC_GPS_TYPE_LABEL, IDS_GPS_TYPE}, {IDC_GPS_PERIOD_LABEL, IDS_GPS_PERIOD},
                                          {IDC_GPS_TIME_SYNC, IDS_GPS_TIME_SYNC}, {IDC_GPS_HEADING, IDS_GPS_HEADING},
                                          {IDC_GPS_RTC, IDS_GPS_RTC}};
    for (const auto& [id, text] : texts) BindText(id, text);
    BindRetext(Ctrl<QLabel>(IDC_GPS_PERIOD_UNIT), [this] { UpdateUnitLabel(); });

    connect(Ctrl<QCheckBox>(IDC_GPS_ENABLE), &QCheckBox::clicked, this, [this] { ApplyEnableRule(); });
    connect(period, &QLineEdit::textChanged, this, [this] { UpdateUnitLabel(); });
    ApplyModel();
}

std::vector<FieldInfo> CGpsSettings::BoundFields() const {
    return {NumberFieldInfo(IDC_GPS_PERIOD, PeriodRule(m_max), IDC_GPS_PERIOD_LABEL)};
}

void CGpsSettings::ApplyModel() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    const int gnss = row ? row->GnssMask : 0;
    m_types = {{kGpsTypeAuto, IDS_GPS_AUTO}};
    if (gnss & 2) m_types.push_back({kGpsTypeGps, IDS_GPS_GPS});
    if (gnss & 1) m_types.push_back({kGpsTypeBeiDou, IDS_GPS_BEIDOU});
    // The refill keeps the position chosen before; the load then selects by value.
    auto* combo = Ctrl<QComboBox>(IDC_GPS_TYPE);
    const int kept = combo->currentIndex();
    {
        const QSignalBlocker quiet(combo);
        FillComboFromTable(combo, m_types, kGpsTypeAuto);
        if (kept >= 0 && kept < combo->count()) combo->setCurrentIndex(kept);
    }
    Ctrl<QWidget>(IDC_GPS_TIME_SYNC)->hide();
    const int family = GetModelFamily(type);
    const bool fd = family == FamilyFdNetJson || family == FamilyFdUsbJson;
    m_unit = fd ? kFdUnit : 1;
    m_max = fd ? kFdMax : kClassicMax;
    Ctrl<CRangeNumber>(IDC_GPS_PERIOD)->SetRule(PeriodRule(m_max));
    Ctrl<QWidget>(IDC_GPS_HEADING)->setVisible(IsOneOf(type, {3, 4, 7}));
    Ctrl<QWidget>(IDC_GPS_RTC)->setEnabled(IsOneOf(type, {12, 15, 17, 22, 23, 24}));
    UpdateUnitLabel();
}

void CGpsSettings::UpdateUnitLabel() {
    auto* label = Ctrl<QLabel>(IDC_GPS_PERIOD_UNIT);
    if (m_unit == 1) {
        label->setText(QString::fromStdWString(LoadLangString(IDS_GPS_SECONDS)));
        return;
    }
    const auto value = Ctrl<CRangeNumber>(IDC_GPS_PERIOD)->Rule().Read(Ctrl<QLineEdit>(IDC_GPS_PERIOD)->text());
    label->setText(QString::fromStdWString(LangTextWith(IDS_GPS_MS_UNIT, L"%d", std::to_wstring(value * m_unit))));
}

void CGpsSettings::ApplyEnableRule() {
    const bool on = Ctrl<QCheckBox>(IDC_GPS_ENABLE)->isChecked();
    for (int id : {IDC_GPS_TYPE_LABEL, IDC_GPS_TYPE, IDC_GPS_PERIOD}) Ctrl<QWidget>(id)->setEnabled(on);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_GPS, 0), on ? 1 : 0);
}

void CGpsSettings::LoadConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    ApplyModel();
    Ctrl<QCheckBox>(IDC_GPS_ENABLE)->setChecked(cfg->GetGpsEnable() != 0);
    SelectComboByData(Ctrl<QComboBox>(IDC_GPS_TYPE), static_cast<DWORD>(cfg->GetGpsType()));
    Ctrl<QLineEdit>(IDC_GPS_PERIOD)->setText(QString::number(std::max(cfg->GetGpsPeriod() / m_unit, 1)));
    int rtc = 0;
    if (!cfg->GetParam(IDeviceCfg::ParamGpsIsRtc, &rtc, sizeof rtc)) rtc = 0;
    Ctrl<QCheckBox>(IDC_GPS_RTC)->setChecked(rtc != 0);
    ApplyEnableRule();
    Ctrl<QCheckBox>(IDC_GPS_HEADING)->setChecked(cfg->GetGpsDataVer() != 0);
}

void CGpsSettings::SaveConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    cfg->SetGpsEnable(Ctrl<QCheckBox>(IDC_GPS_ENABLE)->isChecked() ? 1 : 0);
    cfg->SetGpsType(static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_GPS_TYPE))));
    const int period = static_cast<int>(Ctrl<CRangeNumber>(IDC_GPS_PERIOD)->Value()) * m_unit;
    cfg->SetGpsPeriod(period < 1 ? m_unit : period);
    cfg->SetGpsDataVer(Ctrl<QCheckBox>(IDC_GPS_HEADING)->isChecked() ? 1 : 0);
    int rtc = Ctrl<QCheckBox>(IDC_GPS_RTC)->isChecked() ? 1 : 0;
    cfg->SetParam(IDeviceCfg::ParamGpsIsRtc, &rtc, sizeof rtc);
}

void CGpsSettings::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    // The positioning systems in the new language.
    auto* combo = Ctrl<QComboBox>(IDC_GPS_TYPE);
    const DWORD selected = GetComboSelData(combo);
    ApplyModel();
    SelectComboByData(combo, selected);
}
