#pragma once
// The cloud devices dialog (template 190, "云设备"): logs in to the cloud
// account, lists the account's devices, adds a device by its cloud ID, opens
// the ticked device as the program's device or fetches its record files, and
// opens the cloud's web platform. The main frame presets its device and takes
// the opened one after IDOK (GetShellDialogs().cloudDevices); the batch
// configuration runs it in batch mode and takes every opened device.
//
// The cloud calls (log-in, device list, adding, opening, logging out) run on
// the cloud manager's lane, one after another; the window keeps answering
// meanwhile and takes each answer when it comes. While a call runs the account
// buttons wait; closing the window lets go of the call, which ends on the lane
// by its own bound.
#include "app/config/DevConnectInfo.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/WindowRelay.h"
#include "app/pages/logic/NetSearchRules.h"
#include "skyconf/NvxTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ICloudAccount;

class CDialogCloudDevices : public CBaseDlg {
    Q_OBJECT
public:
    // cloud: the cloud account (null: the installed one, GetCloudAccount).
    explicit CDialogCloudDevices(ICloudAccount* cloud = nullptr, QWidget* parent = nullptr);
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

    // A cloud call runs and its answer has not come yet.
    bool IsBusy() const { return m_relay.Pending() > 0; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;
    // OK opens the ticked device (batch mode: every ticked device).
    void accept() override;

private:
    // What the account waits for; a log-in and a list may be stopped.
    enum class Waiting { None, LogIn, List };
    // Runs `call` on the cloud lane and `done` with its answer here.
    template <class Call, class Done>
    void CallCloud(Call call, Done done, Waiting waiting = Waiting::None);
    void ShowBusy();
    void UpdateConnectionState();
    void ShowState();
    // Whether the library's connection to the device message server is up.
    bool MessageLinkUp();
    // While that connection is down nothing is known of the devices' states:
    // the list says so, and lists them again once it is back.
    void FollowMessageLink();
    void ShowStatuses();
    void OnStop();
    void EnableAccountControls();
    void OnConnectServer();
    void Login();
    void OnDisconnect();
    // The refresh button: a message connection the library gave up to another
    // copy of the program is taken back once the user has said so (and left
    // alone when not), one that was lost is made again now; then the list.
    void OnRefresh();
    // The library gave the message connection up to another copy of the
    // program: asks whether to take it back, saying that the other copy's
    // cloud work stops. True when it is not given up, or the user said yes.
    bool MayTakeLinkBack();
    void RefreshDeviceList();
    // Says whether the account names more devices than its record lists.
    void ShowListCut();
    void FillDeviceList();
    void OnAddDevice();
    void OnDownloadData();
    void OnWebPlatform();
    // Opens row `row` for use (batch mode: for the batch) and then calls
    // `then` with the outcome; a refusal has been shown by then.
    void OpenDeviceForUse(int row, std::function<void(bool)> then);
    // The rows of a batch opened, in list order, each refusal shown.
    void OpenBatch(const std::vector<int>& rows);
    // The selected device once row `row` is open.
    void TakeOpened(int row);

    ICloudAccount* m_cloud;
    std::unique_ptr<NVX_UserData> m_account;
    DevConnectInfo m_selected;
    int m_connected = 0;
    bool m_linkWasUp = false;    // the message link at the last tick
    bool m_statusKnown = true;
    std::uint32_t m_listed = 0;  // enabled devices the account's last list named   // the listed states are the server's, read since the link was last up
    bool m_relisted = false;     // the list was asked for again since the link came back
    Waiting m_waiting = Waiting::None;
    std::wstring m_restHost;
    int m_restPort = 443;
    std::wstring m_authHost;
    int m_authPort = 8143;
    CSingleRowCheck m_check;
    CWindowRelay m_relay{this};
};
