#include "app/pages/io/GpsSettings.h"

#include "foundation/EventBus.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/CANFDJson.h"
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

// The rows over a family's record: the CAN FD interval counts in steps of its unit.
template <class R>
CFieldTable<R> GpsTable(const RecordDesc<R>& desc, bool fd) {
    return CFieldTable<R>(desc)
        .Check(IDC_GPS_ENABLE, &R::Enable)
        .Combo(IDC_GPS_TYPE, &R::Type, kAllTypes).PageItems().Label(IDC_GPS_TYPE_LABEL)
        .Number(IDC_GPS_PERIOD, &R::Period, {.min = 1, .max = fd ? kFdMax : kClassicMax}).Scale(fd ? kFdUnit : 1)
        .Label(IDC_GPS_PERIOD_LABEL)
        .Check(IDC_GPS_RTC, &R::IsRtc)
        .EnableWith(IDC_GPS_ENABLE, {IDC_GPS_TYPE_LABEL, IDC_GPS_TYPE, IDC_GPS_PERIOD});
}

// The heading angle: only the classic documents have it (the box is hidden elsewhere).
const CFieldTable<GpsCfg>& HeadingField() {
    static const auto t = CFieldTable<GpsCfg>(GpsIniDesc()).Check(IDC_GPS_HEADING, &GpsCfg::DataVer);
    return t;
}

// The page goes through the configuration's GPS calls; the record only carries the rows.
template <class R>
R ReadGps(IDeviceCfg& cfg) {
    R r{};
    r.Enable = cfg.GetGpsEnable();
    r.Type = cfg.GetGpsType();
    // A negative interval shows as the minimum, as 0 does; the CAN FD record holds no sign.
    r.Period = static_cast<decltype(r.Period)>(std::max(cfg.GetGpsPeriod(), 0));
    if (!cfg.GetParam(IDeviceCfg::ParamGpsIsRtc, &r.IsRtc, sizeof r.IsRtc)) r.IsRtc = 0;
    return r;
}

template <class R>
void WriteGps(IDeviceCfg& cfg, R& r) {
    cfg.SetGpsEnable(r.Enable);
    cfg.SetGpsType(r.Type);
    cfg.SetGpsPeriod(static_cast<int>(r.Period));
    cfg.SetParam(IDeviceCfg::ParamGpsIsRtc, &r.IsRtc, sizeof r.IsRtc);
}

}  // namespace

const CFieldTable<GpsCfg>& CGpsSettings::ClassicFields() {
    static const auto t = GpsTable(GpsIniDesc(), false);
    return t;
}

const CFieldTable<CANFDGpsCfg>& CGpsSettings::CanFdFields() {
    static const auto t = GpsTable(GpsDesc(), true);
    return t;
}

std::span<const FieldInfo> CGpsSettings::Fields(bool fd) { return fd ? CanFdFields().Fields() : ClassicFields().Fields(); }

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
    ClassicFields().Prepare(*this);
    HeadingField().Prepare(*this);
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
    const std::span<const FieldInfo> fields = Fields(IsFd());
    std::vector<FieldInfo> rows(fields.begin(), fields.end());
    // The hidden heading box keeps its row: the CAN FD documents hold no such key.
    rows.push_back(*HeadingField().Find(IDC_GPS_HEADING));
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
    const FieldInfo* period = fd ? CanFdFields().Find(IDC_GPS_PERIOD) : ClassicFields().Find(IDC_GPS_PERIOD);
    Ctrl<CRangeNumber>(IDC_GPS_PERIOD)->SetRule(period->rule);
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
    if (IsFd()) {
        CanFdFields().Load(*this, ReadGps<CANFDGpsCfg>(*cfg));
    } else {
        GpsCfg gps = ReadGps<GpsCfg>(*cfg);
        gps.DataVer = cfg->GetGpsDataVer();
        ClassicFields().Load(*this, gps);
        HeadingField().Load(*this, gps);
    }
    PublishSource();
}

void CGpsSettings::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    if (IsFd()) {
        CANFDGpsCfg gps{};
        CanFdFields().Save(*this, gps);
        WriteGps(*cfg, gps);
        return;
    }
    GpsCfg gps{};
    ClassicFields().Save(*this, gps);
    HeadingField().Save(*this, gps);
    WriteGps(*cfg, gps);
    // Only the USB loggers' configuration keeps the heading angle; elsewhere the
    // hidden box has nothing to hand on.
    if (GetDeviceCfgClass(CDeviceCfgMgr::GetInstance()->GetCurrent()) == DeviceCfgClass::DTU)
        cfg->SetGpsDataVer(gps.DataVer);
}

void CGpsSettings::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    // The positioning systems in the new language.
    auto* combo = Ctrl<QComboBox>(IDC_GPS_TYPE);
    const DWORD selected = GetComboSelData(combo);
    ApplyModel();
    SelectComboByData(combo, selected);
}
