/*
 * Plugs data detection rules into the shared detection page by giving it a field table, the rule
 * operations and the texts of a row; loading, saving and list handling stay in CDetectRulePage.
 */
#include "app/pages/trigger/DataDetectConfig.h"

#include "app/pages/trigger/DetectConfigIds.h"

namespace {

constexpr ReportColumn kDataDetectColumns[] = {{759, 40}, {760, 40}, {762, 60}, {787, 60},
                                               {788, 60}, {789, 80}, {790, 80}};

}  // namespace

// Built on the first call and kept, because the base already asks for it while the page is being
// constructed.
const CFieldTable<DataDetectCfg>& CDataDetectConfig::Fields() {
    static const auto table = HeaderRows(DataDetectDesc());
    return table;
}

CDataDetectConfig::CDataDetectConfig(QWidget* parent)
    : CDetectRulePage(IDD_DATA_DETECT_PAGE, IDD_DATA_DETECT_TEMPLATE, kDataDetectColumns, false, false,
                      {&CDataDetectConfig::Fields, &ProposeDataDetectRule, &IsSameDataRule, &IDeviceCfg::GetDataDetect, &IDeviceCfg::SetDataDetect},
                      parent) {}

// The index is not checked here; RebuildRows keeps it below RuleCount.
QStringList CDataDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : DataDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}
