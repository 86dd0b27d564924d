#pragma once
// One CAN channel of a TERVIXFD logger, as a tab of page 44: enable, work
// mode, controller type, termination, the arbitration and data bit rates
// (presets, or a custom timing text that the bittimer program produces),
// periodic sending, the send queue, retransmission and bus-load reporting.
#include "app/config/CANFDCfg.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"

#include <QWidget>

class IDeviceCfg;

class CDialogCANFDSettings : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    // The controls' texts are bound on textHost (the page), so that they
    // follow its language changes.
    CDialogCANFDSettings(int channel, CCtrlHost& textHost, QWidget* parent = nullptr);

    int Channel() const { return m_channel; }
    // The record as last loaded, pasted or saved.
    const CANFDChannelCfg& Record() const { return m_cfg; }

    // The channel of the configuration the page shows.
    void LoadChannel(IDeviceCfg& cfg);
    void SaveChannel(IDeviceCfg& cfg);
    // The texts that are not bound: the buffer hint and the ratio warning.
    void UpdateLanguage();

    // The channel's plain rows, keys "CAN/CAN%d/..." (fieldkit::RowsWithin).
    // The controller type (its list depends on the model) and the bit
    // timings are the dialog's own.
    static const CFieldTable<CANFDChannelCfg>& Fields();

private:
    void BuildController(QWidget* group);
    void BuildSend(QWidget* psend, QWidget* send, QWidget* load);
    // The model's lists, selected as a new channel has them.
    void FillLists();
    int Type() const;  // current device-type index
    bool IsFd() const;
    void EnableRule();
    void BaudControlRule();
    void CustomRule();
    void ShowPresetText();
    void RatioCheck();
    void OnPaste();
    void OnCalculator();
    void OnPeriodSend();
    void ShowBufferHint();
    bool ReadCustomText(CANFDBitTiming* nominal, CANFDBitTiming* data) const;

    int m_channel;
    CCtrlHost& m_texts;
    CANFDChannelCfg m_cfg;
};
