#include "app/pages/trigger/TimeoutDetectConfig.h"

#include "app/kit/RangeNumber.h"
#include "app/pages/trigger/DetectConfigIds.h"

namespace {

constexpr ReportColumn kColumns[] = {{759, 40}, {760, 40}, {761, 80}, {762, 60}, {764, 80}};

}  // namespace

CTimeoutDetectConfig::CTimeoutDetectConfig(QWidget* parent)
    : CDetectRulePage(IDD_TIMEOUT_DETECT_PAGE, IDD_TIMEOUT_DETECT_TEMPLATE, kColumns, true, true,
                      {&ProposeTimeoutDetectRule, &IsSameTimeoutRule, &IDeviceCfg::GetTimeoutDetect,
                       &IDeviceCfg::SetTimeoutDetect},
                      parent) {
    DelayEdit()->SetRule({.min = 0, .max = kDetectMaxDelay});
}

void CTimeoutDetectConfig::LoadConfig() {
    LoadBlock();
    DelayEdit()->SetValue(m_cfg.Delay);
}

void CTimeoutDetectConfig::SaveConfig() {
    m_cfg.Delay = static_cast<int>(DelayEdit()->Commit());
    SaveBlock();
}

QStringList CTimeoutDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : TimeoutDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}
