#pragma once
// One CAN channel of a network logger, as a tab of page 30: enable, preset or
// custom bit timing (8 MHz), work mode and termination. Its enable box is
// announced on the event bus.
#include "app/config/IniChannelSections.h"
#include "app/kit/CtrlHost.h"
#include "app/pages/channel/ChannelControls.h"

#include <QWidget>

class CDialogCANSettingsNet : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    CDialogCANSettingsNet(int channel, QWidget* parent = nullptr);

    int Channel() const { return m_channel; }
    const CanBitTiming& CustomTiming() const { return m_custom; }

    // The channel of the configuration the page shows.
    void LoadChannel(IDeviceCfg& cfg);
    void SaveChannel(IDeviceCfg& cfg);
    void UpdateLanguage() { ApplyTexts(); }

    // The channel's plain rows, keys "CAN%d/..." (fieldkit::RowsWithin).
    static const CFieldTable<CanChannelCfg>& Fields();

private:
    void EnableRule();
    void CustomRule();
    void ShowRate();
    void ShowText(const CanBitTiming& timing);
    void ShowPresetText();
    void OnCalculator();

    int m_channel;
    CanBitTiming m_custom{};
};
