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
    // The last load found a clock of 0 or less, which the channel saves written out.
    bool ClockMadeExplicit() const { return m_clockMadeExplicit; }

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
    void RatioCheck();
    void OnPaste();
    void OnCalculator();
    void OnPeriodSend();
    void ShowBufferHint();
    bool IsCustom() const;
    // What the channel runs: the custom timing at the channel's clock, or the
    // selected presets at the model's clock.
    void TimingsInForce(CANFDBitTiming* nominal, CANFDBitTiming* data, int* clockMHz) const;
    // Takes the custom text as typed or pasted (ReadCanFdCustomTiming); tell
    // shows why a text was not taken. The field then shows what is in force.
    void TakeCustomText(bool tell);
    // The timing text, the clock and the preset lists of what is in force.
    void ShowTimings();
    void ShowTimingText(const std::wstring& text);
    // The disabled lists show the preset a custom timing equals, else that a custom timing runs.
    void ShowPresetLists();

    int m_channel;
    CCtrlHost& m_texts;
    // The record; Clk is the clock of its custom timing, never 0 or less once loaded.
    CANFDChannelCfg m_cfg;
    // The text the timing field last got from the page.
    std::wstring m_shownText;
    // The preset rows chosen while no custom timing ran, restored when it ends.
    int m_nominalRow = -1;
    int m_dataRow = -1;
    bool m_taking = false;
    // The stored Clk of the last load was 0 or less and is saved as the clock it stands for.
    bool m_clockMadeExplicit = false;
};
