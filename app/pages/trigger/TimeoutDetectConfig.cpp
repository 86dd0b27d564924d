/*
 * Supplies the time-out detection page with what its rule-list base works on: the header field
 * table, the functions that propose and compare rules, the device getter and setter, and the text
 * of a list row.
 */
#include "app/pages/trigger/TimeoutDetectConfig.h"

#include "app/pages/trigger/DetectConfigIds.h"

namespace {

constexpr ReportColumn kTimeoutDetectColumns[] = {{759, 40}, {760, 40}, {761, 80}, {762, 60}, {764, 80}};

}  // namespace

const CFieldTable<TimeoutDetectCfg>& CTimeoutDetectConfig::Fields() {
    static const auto table = HeaderRows(TimeoutDetectDesc())
                                  .Number(IDC_DETECT_DELAY, &TimeoutDetectCfg::Delay, {.min = 0, .max = kDetectMaxDelay})
                                  .Label(IDC_DETECT_DELAY_LABEL);
    return table;
}

CTimeoutDetectConfig::CTimeoutDetectConfig(QWidget* parent)
    : CDetectRulePage(IDD_TIMEOUT_DETECT_PAGE, IDD_TIMEOUT_DETECT_TEMPLATE, kTimeoutDetectColumns, true, true,
                      {&CTimeoutDetectConfig::Fields, &ProposeTimeoutDetectRule, &IsSameTimeoutRule,
                       &IDeviceCfg::GetTimeoutDetect, &IDeviceCfg::SetTimeoutDetect},
                      parent) {}

// i indexes m_cfg.Rules directly, so it must be a valid position there; the texts keep the order
// in which TimeoutDetectRowTexts returns them.
QStringList CTimeoutDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : TimeoutDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}
