#pragma once
// Page 46: the receive filter of the CAN FD loggers. A switch, the list mode
// (black or white list) and up to 32 rules, edited with the rule dialog. The
// page keeps its own copy of the filter record between load and save.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"
#include "app/pages/filter/FilterRuleList.h"

class CCANFDFilter : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDFilter(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<CANFDFilterCfg>& Fields();

    const CANFDFilterCfg& Record() const { return m_cfg; }
    // The channel count the rule dialog offers: the model's, taken on add and modify;
    // the last one stays while the current model has no row.
    int ChannelCount() const { return m_channelCount; }

private:
    void RefreshChannelCount();

    CANFDFilterCfg m_cfg;
    int m_channelCount;
    CFilterRuleList m_list;
};
