#include "app/pages/trigger/DataDetectConfig.h"

#include "app/kit/MessageBoxHost.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "app/pages/trigger/DialogDataDetectItem.h"

#include <algorithm>

namespace {

constexpr ReportColumn kColumns[] = {{759, 40}, {760, 40}, {762, 60}, {787, 80}, {788, 80}, {789, 130}, {790, 130}};

}  // namespace

CDataDetectConfig::CDataDetectConfig(QWidget* parent)
    : CDetectConfigPage(IDD_DATA_DETECT_PAGE, IDD_DATA_DETECT_TEMPLATE, kColumns, false, false, parent) {}

void CDataDetectConfig::LoadConfig() {
    m_cfg = DataDetectCfg{};
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetDataDetect(&m_cfg);
    // A count beyond the 16 slots would index past them.
    m_cfg.Num = std::clamp(m_cfg.Num, 0, kDetectMaxRules);
    LoadHeader({m_cfg.Enable, m_cfg.Mode, m_cfg.StopCon, m_cfg.TrgEdge});
}

void CDataDetectConfig::SaveConfig() {
    const Header h = SavedHeader();
    m_cfg.Enable = h.enable;
    m_cfg.Mode = h.mode;
    m_cfg.StopCon = h.stopCon;
    m_cfg.TrgEdge = h.trgEdge;
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetDataDetect(&m_cfg);
}

int CDataDetectConfig::RuleCount() const { return detect_detail::InUse(m_cfg); }

QStringList CDataDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : DataDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}

bool CDataDetectConfig::EditRule(DataDetectRule& rule) {
    CDialogDataDetectItem dlg(rule, this);
    if (dlg.DoModal() != IDOK) return false;
    rule = dlg.Rule();
    return true;
}

bool CDataDetectConfig::AddRule() {
    if (RuleCount() >= kDetectMaxRules) {
        ShowMessage(IDS_DETECT_FULL);
        return false;
    }
    DataDetectRule rule = ProposeDataDetectRule(m_cfg);
    if (!EditRule(rule)) return false;
    if (const UINT refused = AddDetectRule(m_cfg, rule, IsSameDataRule)) {
        ShowMessage(refused);
        return false;
    }
    return true;
}

bool CDataDetectConfig::ModifyRule(int i) {
    DataDetectRule rule = m_cfg.Rules[static_cast<size_t>(i)];
    if (!EditRule(rule)) return false;
    if (const UINT refused = ReplaceDetectRule(m_cfg, i, rule, IsSameDataRule)) {
        ShowMessage(refused);
        return false;
    }
    return true;
}

int CDataDetectConfig::RemoveRule(int i) { return RemoveDetectRule(m_cfg, i); }
int CDataDetectConfig::MoveRule(int i, bool up) { return MoveDetectRule(m_cfg, i, up); }
void CDataDetectConfig::ClearRules() { m_cfg.Num = 0; }
