#pragma once
// Page 40: the WiFi interface of the USB logger with WiFi: on or off, access
// point or station, network name, security and key, radio channel, address
// by DHCP or fixed, and the device's default network interface.
#include "app/config/IniNetSections.h"
#include "app/kit/FormPage.h"

#include <string>
#include <vector>

class CIpAddressEdit;

class CWIFIConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CWIFIConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    std::vector<std::string> KeysChangedOnLoad() const override;

    static const CFieldTable<WifiCfg>& Fields();       // [WIFI]
    static const CFieldTable<WifiCfg>& IfaceFields();  // GEN Iface
    // The rows whose stored form differs from what they show (or that are not stored).
    static const CFieldTable<WifiCfg>& StoredFormFields();

private:
    void ApplyWifiOption(bool enabled);
    void FillChannels(bool band5g);
    void RetextIfaces();

    WifiCfg m_wifi;  // as loaded: fields the page does not show keep their values
    bool m_channelShown = true;  // the stored channel is one of the band's
    bool m_ifaceShown = true;    // the stored default interface is one the page offers
};
