#pragma once
// The device information dialog (template 146, "设备信息"): the versions and
// serial number the main frame read, and what the connected logger reports
// about itself, read once a second after the dialog opens: recording and
// storage state, cloud connection and cloud serial number, mobile network,
// the two GB/T 32960 servers and GPS. The cloud serial number can be copied
// or shown as a QR code. Rows the model does not offer read "设备不支持".
// The device is asked off the window's thread; its answers fill the rows.
#include "app/device/DeviceRequest.h"
#include "app/kit/BaseDlg.h"

#include <string>

struct DeviceStatusTexts;

class CDialogTervixInfo : public CBaseDlg {
    Q_OBJECT
public:
    CDialogTervixInfo(const std::wstring& fw, const std::wstring& hw, const std::wstring& sn,
                      QWidget* parent = nullptr);
    ~CDialogTervixInfo() override;

    const std::wstring& CloudSN() const { return m_cloudSN; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;

private:
    void ReadCloudSN();
    struct StatusRead;
    void OnReadTimer();
    void ShowStatus(const StatusRead& read);
    void OnCopy();
    void OnQrCode();
    void ShowTexts(const DeviceStatusTexts& texts);

    std::wstring m_fw, m_hw, m_sn;
    std::wstring m_cloudSN;
    int m_model;
    CDeviceRequest m_cloudRead{this};
    CDeviceRequest m_statusRead{this};
};
