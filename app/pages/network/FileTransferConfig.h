#pragma once
// Page 55: where a network logger uploads its record files (SFTP, FTP or an
// object-storage bucket "OBS"), over which interface, and the CAN FD models'
// FTP mode, periodic log upload and 4G anomaly detection.
#include "app/config/CANFDCfg.h"
#include "app/config/FileTransferCfg.h"
#include "app/kit/FormPage.h"

class CFileTransferConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CFileTransferConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    // The USB models upload by passive FTP only, without anomaly detection.
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;

    // What every model saves, the server account, the bucket (keyed as the CAN FD
    // or the classic document spells them) and the CAN FD options.
    static const CFieldTable<FileTransferCfg>& ServerFields(bool canFd);
    static const CFieldTable<FileTransferCfg>& AccountFields(bool canFd);
    static const CFieldTable<ObsStorageCfg>& BucketFields(bool canFd);
    static const CFieldTable<CANFDFtpOptions>& OptionFields();

private:
    int Type() const;
    void ApplyProtocol(bool bucket);
    void ApplyModelState();
    void FillLists(bool keepProtocol);

    FileTransferCfg m_cfg;
    ObsStorageCfg m_obs;
    CANFDFtpOptions m_ftp;
    std::vector<ComboItem> m_protocols;  // offered now; SFTP, OBS and FTP have no string id
    std::vector<ComboItem> m_nics;
    int m_mobile = 0;
    int m_wifi = 0;
    bool m_usbModel = false;
};
