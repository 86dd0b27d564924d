#pragma once
// Page 48: how a CAN FD logger talks to the cloud service: link on or off,
// server and port, the interfaces it may use, the channels the cloud may send
// to and those the device uploads, the upload mode with its compression, and
// GPS upload. The server settings of a device reached through the cloud
// itself cannot be changed.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"

class CCANFDCloud : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDCloud(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<CANFDCloudCfg>& Fields();
    std::vector<std::string> KeysChangedOnLoad() const override;

private:
    void ApplyModelState();
    void PickChannels(bool upload);
    void ShowMasks();
    void ShowKeptNames();

    int m_channels = 4;
    int m_mobile = 1;
    int m_wifi = 0;
    int m_cloudLink = 1;
    int m_gps = 1;
    CANFDCloudCfg m_cfg;
    std::vector<std::string> m_loadedNames;  // the interface list as the configuration held it
};
