#include "app/pages/trigger/TimeoutDetectConfig.h"

#include "app/pages/send/FieldRule.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "platform/NumText.h"

#include <QLineEdit>

namespace {

constexpr ReportColumn kColumns[] = {{759, 40}, {760, 40}, {761, 80}, {762, 60}, {764, 80}};

}  // namespace

CTimeoutDetectConfig::CTimeoutDetectConfig(QWidget* parent)
    : CDetectRulePage(IDD_TIMEOUT_DETECT_PAGE, IDD_TIMEOUT_DETECT_TEMPLATE, kColumns, true, true,
                      {&ProposeTimeoutDetectRule, &IsSameTimeoutRule, &IDeviceCfg::GetTimeoutDetect,
                       &IDeviceCfg::SetTimeoutDetect},
                      parent) {
    // Empty stays empty (saved as 0); anything else is kept to 0..3600.
    CFieldRule::Attach(DelayEdit(), [](const std::wstring& text, bool) { return ClampDetectDelayText(text); });
}

void CTimeoutDetectConfig::LoadConfig() {
    LoadBlock();
    DelayEdit()->setText(QString::number(m_cfg.Delay));
}

void CTimeoutDetectConfig::SaveConfig() {
    m_cfg.Delay = plat::ParseIntPrefix(DelayEdit()->text().toStdWString());
    SaveBlock();
}

QStringList CTimeoutDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : TimeoutDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}
