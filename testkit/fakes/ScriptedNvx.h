#pragma once
// A scripted cloud library behind INvxApi, for the cloud device manager, the
// device manager's cloud routes and the cloud dialogs: set the account, the
// devices' texts and the answers, then look at what was asked.
//
// Device handles are (index + 1) << 8 for the device at that position of the
// account. Commands without a text or handler of their own answer 9; a result
// set in `results` answers that command for every device before anything else
// (a function in `handlers` goes first of all). Calls may come from worker
// threads (the upgrade, record-file downloads): the records are guarded; read
// them once the worker has ended.
#include "app/comm/NvxModule.h"
#include "testkit/fakes/CallGate.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

class ScriptedNvx : public INvxApi {
public:
    static NVX_DeviceHandle HandleOf(std::uint32_t deviceIndex) { return (deviceIndex + 1) << 8; }

    // Account ----------------------------------------------------------------------------------------
    int connectResult = 0;                   // ConnectServer: 0 logged in
    int connected = 1;                       // IsServerConnected
    std::optional<NVX_UserData> userData;    // GetUserData: nullopt gives null
    std::uint32_t listedDevices = 0;         // GetListedDeviceCount: the devices the list named
    int addDeviceResult = 0;                 // CloudAddDevice
    int requestError = 0;                    // GetLastRequestError: an NVX_RequestError
    int takenOver = 0;                       // IsMqttTakenOver; ReconnectMqtt clears it and connects (online)
    std::uint32_t requestStatus = 0;         // and the HTTP status beside it
    // Account calls (ConnectServer, GetUserData, CloudAddDevice, DisconnectServer,
    // OpenDevice, CloseDevice) wait here first, so a test can hold one while it drives the window.
    CallGate accountGate;

    // Devices ----------------------------------------------------------------------------------------
    std::set<std::uint32_t> refusedOpens;    // device indexes OpenDevice refuses (0)
    int closeResult = 1;
    int ctrlResult = 0;                      // DeviceCtrl
    int online = 1;                          // NVX_CMD_IS_ONLINE
    std::map<NVX_DeviceHandle, std::string> status;    // NVX_CMD_GET_STATUS / READ_STATUS
    std::map<NVX_DeviceHandle, std::string> infoText;  // NVX_CMD_GET_DEV_INFO_TEXT / READ_DEV_INFO_TEXT
    std::map<NVX_DeviceHandle, std::string> log;       // NVX_CMD_GET_LOG / READ_LOG
    std::map<NVX_DeviceHandle, std::string> config;    // NVX_CMD_GET_CFG / READ_CFG
    double deviceTime = 0;                   // NVX_CMD_GET_TIME
    NVX_DeviceInfo info{};                   // NVX_CMD_GET_DEVICE_INFO
    std::deque<NVX_RecFileList> pages;       // NVX_CMD_GET_REC_FILE_INFO, one per request
    // NVX_CMD_UPGRADE reports these percents to its callback, after waiting
    // at upgradeGate; a callback answer of 0 ends it with 20 (cancelled).
    // NVX_CMD_GET_UPGRADE_STAGE answers where each device's upgrade stands,
    // moved by the reports of the upgrade (its own or a handler's) as the
    // library moves it: "sending" from the start, "last piece out" from a
    // report of kLastPiecePercent on, "checking" once such a report was
    // answered to go on, or at the report of the result (kResultPercent on).
    static constexpr float kLastPiecePercent = 95.0F;
    static constexpr float kResultPercent = 99.0F;
    std::map<NVX_DeviceHandle, int> upgradeStage;
    void MoveUpgradeStage(NVX_DeviceHandle h, int stage);
    std::vector<float> upgradeSteps{50.0F, 100.0F};
    CallGate upgradeGate;
    std::map<int, int> results;              // command -> fixed result
    std::map<int, std::function<int(NVX_DeviceHandle, void* in, void* out)>> handlers;
    // Runs at every command before it is answered (a test holds one there); set before use.
    std::function<void(NVX_DeviceHandle, int command)> before;
    // An accepted NVX_CMD_SET_CFG becomes the device's configuration (what NVX_CMD_GET_CFG gives).
    bool keepsWrittenConfig = false;

    // What was asked ---------------------------------------------------------------------------------
    struct Command {
        NVX_DeviceHandle handle = 0;
        int command = 0;
    };
    struct Ctrl {
        NVX_DeviceHandle handle = 0;
        int type = 0;
        int wait = 0;
    };
    std::vector<Command> Commands() const;
    int CountOf(int command) const;
    std::vector<std::pair<std::string, std::string>> logins;   // user, password
    std::vector<std::pair<std::string, std::string>> addedDevices;  // id, type
    std::vector<std::uint32_t> opened;       // device indexes asked to open
    std::vector<NVX_DeviceHandle> closed;
    std::vector<Ctrl> ctrls;
    std::vector<double> syncTimes;
    std::vector<NVX_RecFileQuery> queries;
    std::vector<std::pair<NVX_DeviceHandle, std::string>> writtenConfigs;  // NVX_CMD_SET_CFG
    std::vector<std::vector<std::uint8_t>> upgrades;   // images of NVX_CMD_UPGRADE
    bool upgradeCancelled = false;
    int disconnects = 0;

    // INvxApi ---------------------------------------------------------------------------------------
    void SetServerInfo(const char*, std::uint16_t, const char*, std::uint16_t) override {}
    int ConnectServer(const char* user, const char* password) override;
    int DisconnectServer() override;
    int IsServerConnected() override { return connected; }
    const NVX_UserData* GetUserData() override;
    std::uint32_t GetListedDeviceCount() override { return listedDevices; }
    int CloudAddDevice(const char* devid, const char* devtype, const char*, const char*) override;
    NVX_DeviceHandle OpenDevice(std::uint32_t, std::uint32_t index, std::uint32_t) override;
    int CloseDevice(NVX_DeviceHandle h) override;
    int DeviceCtrl(NVX_DeviceHandle h, int type, int wait) override;
    int ExecCmd(NVX_DeviceHandle h, int command, void* in, void* out) override;
    int GetLastRequestError(std::uint32_t* httpStatus) override {
        if (httpStatus) *httpStatus = requestStatus;
        return requestError;
    }
    // Lets an account call held at the gate go on, and the next log-in or
    // list end as a cancelled request would (2 or null, NVX_REQ_CANCELLED).
    void CancelRequest() override;
    int cancels = 0;
    int IsMqttTakenOver() override { return takenOver; }
    int ReconnectMqtt() override {
        ++mqttReconnects;
        takenOver = 0;
        online = 1;
        return 0;
    }
    int mqttReconnects = 0;

private:
    // A text the library fetches with one command and copies out with another.
    int TextCommand(const std::map<NVX_DeviceHandle, std::string>& texts, NVX_DeviceHandle h, bool copy, void* out);
    int Upgrade(const NVX_UpgradeRequest* request);

    // A cancel waiting for the account call it ends; true when there was one.
    bool TakeCancel();

    mutable std::mutex m_lock;
    std::vector<Command> m_commands;
    bool m_cancelPending = false;
};

}  // namespace testkit
