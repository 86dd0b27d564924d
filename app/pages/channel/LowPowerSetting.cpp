/*
 * Edits the low-power record: an enable state, an idle time-out and a bit mask of watched
 * channels. LoadConfig first settles how many channel boxes are visible, then fills the controls
 * and notes whether the stored mask reaches beyond those boxes. SaveConfig cuts the mask to the
 * same count, m_shown, so what KeysChangedOnLoad reports matches what a save would change.
 */
#include "app/pages/channel/LowPowerSetting.h"

#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/channel/LowPowerSettingIds.h"
#include "app/pages/logic/ChannelMaskRules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Idle time-out field, 10..65535 seconds.
constexpr NumberRule kIdleTimeoutRule{.min = kIdleTimeoutMin, .max = kIdleTimeoutMax};
}  // namespace

const CFieldTable<CANFDLowPowerCfg>& LowPowerSetting::Fields() {
    static const auto table = [] {
        using R = CANFDLowPowerCfg;
        auto t = CFieldTable<R>(LowPowerDesc())
                     .Check(IDC_LOWPOWER_ENABLE, &R::Enable)
                     .Number(IDC_LOWPOWER_TIMEOUT, &R::CanIdleTimeout, kIdleTimeoutRule)
                     .Label(IDC_LOWPOWER_TIMEOUT_LABEL);
        // Box i is bit i of the watched channels; it shows its channel's name.
        const auto& ids = CanChannelBoxIds();
        // All boxes write to one member: ticking boxes 0 and 3 gives 1 + 8 = 9.
        for (int i = 0; i < kCanChannelBoxes; ++i)
            t.Bit(ids[static_cast<size_t>(i)], &R::CanIdleChnsWatched, i).OwnText();
        return t;
    }();
    return table;
}

std::vector<FieldInfo> LowPowerSetting::BoundFields() const { return Fields().Rows(); }

std::vector<std::string> LowPowerSetting::KeysChangedOnLoad() const {
    if (!m_dropsChannels) return {};
    // The box rows share the member CanIdleChnsWatched, so the first box's row is enough to name
    // the key.
    return {Fields().Find(CanChannelBoxIds()[0])->key};
}

LowPowerSetting::LowPowerSetting(QWidget* parent) : CFormPage(IDD_LOWPOWER_PAGE, IDD_LOWPOWER_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(IDC_LOWPOWER_GROUP);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(AddCtrl<QCheckBox>(IDC_LOWPOWER_ENABLE, group));
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(AddCtrl<QLabel>(IDC_LOWPOWER_TIMEOUT_LABEL, group));
    auto* timeout = AddCtrl<CRangeNumber>(IDC_LOWPOWER_TIMEOUT, group);
    timeout->setMaximumWidth(timeout->fontMetrics().averageCharWidth() * 12);
    timeoutRow->addWidget(timeout);
    timeoutRow->addWidget(AddCtrl<QLabel>(IDC_LOWPOWER_RANGE, group));
    timeoutRow->addStretch(1);
    inner->addLayout(timeoutRow);
    inner->addWidget(AddCtrl<QLabel>(IDC_LOWPOWER_CHANNELS_LABEL, group));
    auto* boxes = new QGridLayout;
    const auto& ids = CanChannelBoxIds();
    // Every box is created here whatever the model, because LoadConfig only shows or hides them.
    for (int i = 0; i < kCanChannelBoxes; ++i) {
        auto* box = AddCtrl<QCheckBox>(ids[static_cast<size_t>(i)], group);
        box->setText(QString::fromStdWString(CanChannelBoxText(i)));
        // Eight boxes to a row: box 10 goes to row 1, column 2.
        boxes->addWidget(box, i / 8, i % 8);
    }
    inner->addLayout(boxes);
    // Only as tall as the boxes the model shows.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(group);
    layout->addStretch(1);
    for (int id : {IDC_LOWPOWER_GROUP, IDC_LOWPOWER_RANGE, IDC_LOWPOWER_CHANNELS_LABEL}) BindTemplateText(id);
    Fields().Prepare(*this);
    timeout->SetValue(1000);
}

void LowPowerSetting::LoadConfig() {
    const auto& ids = CanChannelBoxIds();
    // A negative result keeps the count and the visible boxes of the previous load, or the initial
    // count.
    if (const int shown = LowPowerShownBoxes(CDeviceCfgMgr::GetInstance()->GetCurrent()); shown >= 0) {
        m_shown = shown;
        for (int i = 0; i < kCanChannelBoxes; ++i) Ctrl<QWidget>(ids[static_cast<size_t>(i)])->setVisible(i < shown);
    }
    // Starting from the defaults gives the controls defined values for whatever GetLowPower leaves
    // unset.
    CANFDLowPowerCfg cfg = LowPowerDefaults();
    CurCfg()->GetLowPower(&cfg);
    Fields().Load(*this, cfg);
    // Needs m_shown already updated. With 8 boxes shown, a stored mask of 0x1FF is cut to 0xFF, so
    // the two differ and the flag is set.
    m_dropsChannels = cfg.CanIdleChnsWatched != WatchedOfShownBoxes(cfg.CanIdleChnsWatched);
}

std::uint32_t LowPowerSetting::WatchedOfShownBoxes(std::uint32_t watched) const {
    // Only the model's channels are watched: the boxes of the others are hidden.
    std::array<bool, kCanChannelBoxes> ticked{};
    // The shift binds tighter than the mask, so this tests bit i. Bits beyond the last box are not
    // copied and drop out too.
    for (int i = 0; i < kCanChannelBoxes; ++i) ticked[static_cast<size_t>(i)] = (watched >> i & 1u) != 0;
    return ChannelMaskFromBoxes(0, m_shown, ticked);
}

void LowPowerSetting::SaveConfig() {
    CANFDLowPowerCfg cfg = LowPowerDefaults();
    Fields().Save(*this, cfg);
    // Hidden boxes still hold the ticks that Load gave them, so the mask is cut again before it is
    // stored.
    cfg.CanIdleChnsWatched = WatchedOfShownBoxes(cfg.CanIdleChnsWatched);
    CurCfg()->SetLowPower(&cfg);
}
