#include "app/pages/trigger/DataDetectConfig.h"

#include "app/pages/trigger/DetectConfigIds.h"

namespace {

constexpr ReportColumn kColumns[] = {{759, 50}, {760, 60}, {762, 60}, {787, 80}, {788, 80}, {789, 130}, {790, 130}};

}  // namespace

CDataDetectConfig::CDataDetectConfig(QWidget* parent)
    : CDetectRulePage(IDD_DATA_DETECT_PAGE, IDD_DATA_DETECT_TEMPLATE, kColumns, false, false,
                      {&ProposeDataDetectRule, &IsSameDataRule, &IDeviceCfg::GetDataDetect, &IDeviceCfg::SetDataDetect},
                      parent) {}

QStringList CDataDetectConfig::RowTexts(int i) const {
    QStringList out;
    for (const std::wstring& t : DataDetectRowTexts(i, m_cfg.Rules[static_cast<size_t>(i)])) out << QString::fromStdWString(t);
    return out;
}
