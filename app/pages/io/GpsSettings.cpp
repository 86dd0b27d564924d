#include "app/pages/io/GpsSettings.h"

#include "foundation/EventBus.h"
#include "app/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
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
// Every positioning system; the model offers those it has.
constexpr ComboItem kAllTypes[] = {{kGpsTypeAuto, IDS_GPS_AUTO}, {kGpsTypeGps, IDS_GPS_GPS}, {kGpsTypeBeiDou, IDS_GPS_BEIDOU}};
constexpr ComboItem kAutoBeiDou[] = {{kGpsTypeAuto, IDS_GPS_AUTO}, {kGpsTypeBeiDou, IDS_GPS_BEIDOU}};

// The systems of a model's positioning bits (1 BeiDou, 2 GPS), in the page's
// order; static lists, as the page's rows hand them on to their checks.
std::span<const ComboItem> TypesOf(int gnss) {
    const std::span<const ComboItem> all(kAllTypes);
    if ((gnss & 3) == 3) return all;
    if (gnss & 2) return all.first(2);
    if (gnss & 1) return kAutoBeiDou;
    return all.first(1);
}

CFieldTable<GpsPageValues> GpsTable(bool fd) {
    using V = GpsPageValues;
    CFieldTable<V> t;
    t.Check(IDC_GPS_ENABLE, &V::Enable).Key("GPS/Enable")
        .Combo(IDC_GPS_TYPE, &V::Type, kAllTypes).PageItems().Key(fd ? "GPS/Mode" : "GPS/Type").Label(IDC_GPS_TYPE_LABEL)
        .Number(IDC_GPS_PERIOD, &V::Period, {.min = 1, .max = fd ? kFdMax : kClassicMax}).Scale(fd ? kFdUnit : 1)
        .Key("GPS/Period").Label(IDC_GPS_PERIOD_LABEL)
        .Check(IDC_GPS_HEADING, &V::DataVer);
    // Only the classic documents have the heading angle (the box is hidden elsewhere).
    if (!fd) t.Key("GPS/DataVer");
    t.Check(IDC_GPS_RTC, &V::IsRtc).Key("GPS/IsRtc")
        .EnableWith(IDC_GPS_ENABLE, {IDC_GPS_TYPE_LABEL, IDC_GPS_TYPE, IDC_GPS_PERIOD});
    return t;
}

}  // namespace

const CFieldTable<GpsPageValues>& CGpsSettings::Fields(bool fd) {
    static const auto classic = GpsTable(false);
    static const auto canFd = GpsTable(true);
    return fd ? canFd : classic;
}

CGpsSettings::CGpsSettings(QWidget* parent) : CFormPage(IDD_GPS_PAGE, IDD_GPS_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_GPS_ENABLE));
    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_TYPE_LABEL), 0, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_GPS_TYPE), 0, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_PERIOD_LABEL), 1, 0);
    auto* period = AddCtrl<CRangeNumber>(IDC_GPS_PERIOD);
    grid->addWidget(period, 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_PERIOD_UNIT), 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    for (int id : {IDC_GPS_HEADING, IDC_GPS_RTC, IDC_GPS_TIME_SYNC}) layout->addWidget(AddCtrl<QCheckBox>(id));
    layout->addStretch(1);

    // The two tables differ only in the interval's rule, which ApplyModel sets.
    Fields(false).Prepare(*this);
    const std::pair<int, UINT> texts[] = {{IDC_GPS_TYPE_LABEL, IDS_GPS_TYPE}, {IDC_GPS_PERIOD_LABEL, IDS_GPS_PERIOD},
                                          {IDC_GPS_TIME_SYNC, IDS_GPS_TIME_SYNC}, {IDC_GPS_HEADING, IDS_GPS_HEADING},
                                          {IDC_GPS_RTC, IDS_GPS_RTC}};
    for (const auto& [id, text] : texts) BindText(id, text);
    BindRetext(Ctrl<QLabel>(IDC_GPS_PERIOD_UNIT), [this] { UpdateUnitLabel(); });

    connect(Ctrl<QCheckBox>(IDC_GPS_ENABLE), &QCheckBox::clicked, this, [this] { PublishSource(); });
    connect(period, &QLineEdit::textChanged, this, [this] { UpdateUnitLabel(); });
    ApplyModel();
}

std::vector<FieldInfo> CGpsSettings::BoundFields() const {
    std::vector<FieldInfo> rows = Fields(IsFd()).Rows();
    for (FieldInfo& f : rows)
        if (f.pageItems) f.options = m_types;
    return rows;
}

void CGpsSettings::ApplyModel() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    const int gnss = row ? row->GnssMask : 0;
    m_types = TypesOf(gnss);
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
    Ctrl<CRangeNumber>(IDC_GPS_PERIOD)->SetRule(Fields(fd).Find(IDC_GPS_PERIOD)->rule);
    Ctrl<QWidget>(IDC_GPS_HEADING)->setVisible(GetModelTraits(type).GpsHeading);
    Ctrl<QWidget>(IDC_GPS_RTC)->setEnabled(GetModelTraits(type).GpsRtcTime);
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

void CGpsSettings::PublishSource() {
    const bool on = Ctrl<QCheckBox>(IDC_GPS_ENABLE)->isChecked();
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_GPS, 0), on ? 1 : 0);
}

void CGpsSettings::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    ApplyModel();
    GpsPageValues v{cfg->GetGpsEnable(), cfg->GetGpsType(), cfg->GetGpsPeriod(), cfg->GetGpsDataVer(), 0};
    if (!cfg->GetParam(IDeviceCfg::ParamGpsIsRtc, &v.IsRtc, sizeof v.IsRtc)) v.IsRtc = 0;
    Fields(IsFd()).Load(*this, v);
    PublishSource();
}

void CGpsSettings::SaveConfig() {
    GpsPageValues v;
    Fields(IsFd()).Save(*this, v);
    IDeviceCfg* cfg = CurCfg();
    cfg->SetGpsEnable(v.Enable);
    cfg->SetGpsType(v.Type);
    cfg->SetGpsPeriod(v.Period);
    // Only the USB loggers' configuration keeps the heading angle; elsewhere the
    // hidden box has nothing to hand on.
    if (GetDeviceCfgClass(CDeviceCfgMgr::GetInstance()->GetCurrent()) == DeviceCfgClass::DTU)
        cfg->SetGpsDataVer(v.DataVer);
    cfg->SetParam(IDeviceCfg::ParamGpsIsRtc, &v.IsRtc, sizeof v.IsRtc);
}

void CGpsSettings::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    // The positioning systems in the new language.
    auto* combo = Ctrl<QComboBox>(IDC_GPS_TYPE);
    const DWORD selected = GetComboSelData(combo);
    ApplyModel();
    SelectComboByData(combo, selected);
}
