#pragma once
// Page 51: the network interfaces of a CAN FD logger in tabs (general and
// automotive Ethernet, WiFi module and WiFi address, mobile network) and the
// two name servers. Which tabs a model has follows the current device's
// model; a device reached through the cloud shows everything read-only.
#include "foundation/EventBus.h"
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"

class QTabWidget;
class CDialogNicInfo;
class CDialogNicWifiConfig;
class CDialogNicMobileConfig;

class CCANFDNet : public CFormPage, public IEventListener {
    Q_OBJECT
public:
    explicit CCANFDNet(QWidget* parent = nullptr);
    ~CCANFDNet() override;

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    void Release() override;
    std::vector<FieldInfo> BoundFields() const override;
    // The name servers; the interfaces' rows are their tabs'.
    static const CFieldTable<CANFDDnsCfg>& Fields();
    void OnEvent(int topic, int a, int b) override;

    // The tabs, for tests.
    CDialogNicInfo& GeneralTab() const { return *m_general; }
    CDialogNicInfo& AutomotiveTab() const { return *m_automotive; }
    CDialogNicInfo& WifiAddressTab() const { return *m_wifiAddress; }
    CDialogNicWifiConfig& WifiTab() const { return *m_wifi; }
    CDialogNicMobileConfig& MobileTab() const { return *m_mobile; }
    QTabWidget& Tabs() const { return *m_tabs; }

private:
    void RebuildTabs();

    QTabWidget* m_tabs = nullptr;
    CDialogNicInfo* m_general = nullptr;
    CDialogNicInfo* m_automotive = nullptr;
    CDialogNicWifiConfig* m_wifi = nullptr;
    CDialogNicInfo* m_wifiAddress = nullptr;
    CDialogNicMobileConfig* m_mobile = nullptr;
    bool m_showDns = false;
    bool m_showGeneral = false;
    bool m_showAutomotive = false;
    bool m_showWifi = false;
    bool m_showMobile = false;
    CANFDNicCfg m_generalCfg, m_automotiveCfg, m_wifiAddressCfg;
    CANFDDnsCfg m_dns;
    CANFDWifiModuleCfg m_wifiCfg;
    int m_mobileEnable = 0;
};
