#pragma once
// The cloud devices dialog (template 190, "云设备"): logs in to the cloud
// account, lists the account's devices, adds a device by its cloud ID, opens
// the ticked device as the program's device or fetches its record files, and
// opens the cloud's web platform. The main frame presets its device and takes
// the opened one after IDOK (GetShellDialogs().cloudDevices); the batch
// configuration runs it in batch mode and takes every opened device.
//
// Every cloud call blocks the UI thread under the wait cursor; the cloud
// library serialises its own work.
#include "app/config/DevConnectInfo.h"
#include "app/kit/BaseDlg.h"
#include "app/pages/logic/NetSearchRules.h"
#include "skyconf/NvxTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CNimbraDevMgr;

class CDialogCloudDevices : public CBaseDlg {
    Q_OBJECT
public:
    // cloud: the cloud device manager (null: the process's).
    explicit CDialogCloudDevices(CNimbraDevMgr* cloud = nullptr, QWidget* parent = nullptr);
    ~CDialogCloudDevices() override;

    // The device whose row comes ticked; the other texts are kept for the choice.
    void SetSelectedDevice(const DevConnectInfo& device) { m_selected = device; }
    // The device opened last (after IDOK: the chosen one).
    DevConnectInfo GetSelectedDevice() const { return m_selected; }

    // Set before the run: any number of rows may be ticked, and OK opens each
    // one for the batch, returning the opened ones by list position.
    int batchMode = 0;
    std::map<int, DevConnectInfo> batchDevices;

    // The account as listed now.
    const NVX_UserData& Account() const { return *m_account; }

    // The texts of the new language, the list's status cells and the state included.
    void UpdateLanguage() override;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;
    // OK opens the ticked device (batch mode: every ticked device).
    void accept() override;

private:
    void UpdateConnectionState();
    void EnableAccountControls();
    void OnConnectServer();
    bool Login();
    void OnDisconnect();
    void RefreshDeviceList();
    void FillDeviceList();
    void OnAddDevice();
    void OnDownloadData();
    void OnWebPlatform();
    BOOL OpenDeviceForUse(int row);

    CNimbraDevMgr* m_cloud;
    std::unique_ptr<NVX_UserData> m_account;
    DevConnectInfo m_selected;
    int m_connected = 0;
    std::wstring m_restHost;
    int m_restPort = 443;
    std::wstring m_authHost;
    int m_authPort = 8143;
    CSingleRowCheck m_check;
};
