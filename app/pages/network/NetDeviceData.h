#pragma once
// Page 32: the record data of a network logger. The logger serves its files
// over FTP: the page opens the desktop's file manager on the device's ftp
// address, or the cloud data dialog for a device reached through the cloud.
// It also edits the device's FTP account, which the next configuration
// download changes on the device.
#include "app/config/DevConnectInfo.h"
#include "app/config/FileTransferCfg.h"
#include "app/kit/FormPage.h"

#include <string>

class CNetDeviceData : public CFormPage {
    Q_OBJECT
public:
    explicit CNetDeviceData(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    // canFd: the rows keyed in the CAN FD family's document.
    static const CFieldTable<FtpAccountCfg>& Fields(bool canFd);

    // "ftp://user:password@ip" with user and password percent-encoded; empty
    // when ip is not a dotted IPv4 address.
    static std::wstring FtpAddress(const std::string& user, const std::string& password, const std::wstring& ip);

private:
    // The rows of the current configuration's family.
    static const CFieldTable<FtpAccountCfg>& CurrentFields();
    void RefreshConnection();
    void ApplyFirmwareRule();
    void ViewDeviceData();

    DevConnectInfo m_device;
    // The account as last loaded (8-bit texts): the ftp address uses it.
    // Before the first load, the devices' factory account.
    std::string m_user;
    std::string m_password;
    bool m_userEdited = false;
    bool m_passwordEdited = false;
};
