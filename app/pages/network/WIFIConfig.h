#pragma once
// Page 40: the WiFi interface of the USB logger with WiFi: on or off, access
// point or station, network name, security and key, radio channel, address
// by DHCP or fixed, and the device's default network interface.
#include "app/config/IniNetSections.h"
#include "app/kit/FormPage.h"

class CIpAddressEdit;

class CWIFIConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CWIFIConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

private:
    void ApplyWifiEnabling();
    void ApplyWifiOption(bool enabled);
    void ApplyAddressMode(bool fixed);
    void FillChannels(bool band5g);
    void RetextIfaces();

    WifiCfg m_wifi;  // working copy: fields the page does not show keep their values
};
