#include "app/pages/trigger/TimeoutDetectConfig.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/send/FieldRule.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "app/pages/trigger/DialogTimeoutDetectItem.h"
#include "platform/NumText.h"

#include <QLineEdit>

#include <algorithm>

namespace {

constexpr ReportColumn kColumns[] = {{759, 40}, {760, 40}, {761, 80}, {762, 60}, {764, 80}};

}  // namespace

CTimeoutDetectConfig::CTimeoutDetectConfig(QWidget* parent)
    : CDetectConfigPage(IDD_TIMEOUT_DETECT_PAGE, IDD_TIMEOUT_DETECT_TEMPLATE, kColumns, true, true, parent) {
    // Empty stays empty (saved as 0); anything else is kept to 0..3600.
    CFieldRule::Attach(DelayEdit(), [](const std::wstring& text, bool) { return ClampDetectDelayText(text); });
}

void CTimeoutDetectConfig::LoadConfig() {
    m_cfg = TimeoutDetectCfg{};
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetTimeoutDetect(&m_cfg);
    // A count beyond the 16 slots would index past them.
    m_cfg.Num = std::clamp(m_cfg.Num, 0, kDetectMaxRules);
    DelayEdit()->setText(QString::number(m_cfg.Delay));
    LoadHeader({m_cfg.Enable, m_cfg.Mode, m_cfg.StopCon, m_cfg.TrgEdge});
}

void CTimeoutDetectConfig::SaveConfig() {
    const Header h = SavedHeader();
    m_cfg.Enable = h.enable;
    m_cfg.Mode = h.mode;
    m_cfg.StopCon = h.stopCon;
    m_cfg.TrgEdge = h.trgEdge;
    m_cfg.Delay = plat::ParseIntPrefix(DelayEdit()->text().toStdWString());
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetTimeoutDetect(&m_cfg);
}

int CTimeoutDetectConfig::RuleCount() const { return detect_detail::InUse(m_cfg); }

QStringList CTimeoutDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : TimeoutDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}

bool CTimeoutDetectConfig::EditRule(TimeoutDetectRule& rule) {
    CDialogTimeoutDetectItem dlg(rule, this);
    if (dlg.DoModal() != IDOK) return false;
    rule = dlg.Rule();
    return true;
}

bool CTimeoutDetectConfig::AddRule() {
    if (RuleCount() >= kDetectMaxRules) {
        ShowMessage(IDS_DETECT_FULL);
        return false;
    }
    TimeoutDetectRule rule = ProposeTimeoutDetectRule(m_cfg);
    if (!EditRule(rule)) return false;
    if (const UINT refused = AddDetectRule(m_cfg, rule, IsSameTimeoutRule)) {
        ShowMessage(refused);
        return false;
    }
    return true;
}

bool CTimeoutDetectConfig::ModifyRule(int i) {
    TimeoutDetectRule rule = m_cfg.Rules[static_cast<size_t>(i)];
    if (!EditRule(rule)) return false;
    if (const UINT refused = ReplaceDetectRule(m_cfg, i, rule, IsSameTimeoutRule)) {
        ShowMessage(refused);
        return false;
    }
    return true;
}

int CTimeoutDetectConfig::RemoveRule(int i) { return RemoveDetectRule(m_cfg, i); }
int CTimeoutDetectConfig::MoveRule(int i, bool up) { return MoveDetectRule(m_cfg, i, up); }
void CTimeoutDetectConfig::ClearRules() { m_cfg.Num = 0; }
