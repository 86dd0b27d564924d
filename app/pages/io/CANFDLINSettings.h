#pragma once
// Page 54: the LIN/UART channels of the CAN FD loggers, one tab per channel
// of the model (CDialogCanfdLINSettings). The page tells the other pages
// whether any LIN channel is on and which channels run as UART.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"

#include <vector>

class CTabHost;
class CDialogCanfdLINSettings;

class CCANFDLINSettings : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDLINSettings(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<FieldInfo> BoundFields() const override;

    CTabHost* Tabs() const { return m_tabs; }
    CDialogCanfdLINSettings* Channel(int ch) const;

private:
    // A channel dialog switched a channel (index | 0x100 LIN, | 0x200 UART).
    void OnChannelSwitched(int lParam);
    // The list as long as the channel count, the missing entries as the
    // device's defaults.
    void FitList();

    CTabHost* m_tabs = nullptr;
    int m_count = 4;
    std::vector<CANFDLinChannelCfg> m_list;
};
