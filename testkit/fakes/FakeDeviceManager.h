#pragma once
// A scriptable device manager for tests: set the current device and the
// answers, call the code under test, then look at what reached the "device".
// Install it for the length of a test with ScopedDeviceMgr.
#include "app/comm/IDeviceMgr.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testkit {

class FakeDeviceManager : public IDeviceMgr {
public:
    FakeDeviceManager() {
        device.Model = 0;
        device.ConnKind = DevConnUsb;
    }

    // What the fake answers ---------------------------------------------------------------
    DevConnectInfo device;             // current device
    int deviceCount = 1;
    int foundInterfaces = 0;
    DevConnectInfo detectedUsbModel;   // answer of DetectUsbDeviceModel on USB
    BOOL openResult = TRUE;
    BOOL commandResult = TRUE;         // recording, clear, factory, restart, real-time
    std::optional<BoardInfoRecord> boardInfo;   // nullopt: the device does not answer
    std::optional<MiniDevInfo> miniInfo;
    std::optional<DevStatusBytes> status;
    std::optional<int> passwordState;
    std::set<std::wstring> acceptedPasswords;   // L"" stands for the empty password
    bool deviceAnswersPassword = true;          // false: VerifyPassword gets no answer
    int setConfigResult = 1;
    std::optional<std::string> deviceImage;     // nullopt: no readable configuration
    std::optional<NetInfoRecord> netInfo;       // nullopt: the device does not answer
    int setNetInfoResult = 1;
    int batchResult = 0;
    int cloudHandle = 0;

    // What reached the fake -----------------------------------------------------------------
    std::vector<std::string> writtenImages;             // SetDeviceConfig
    std::vector<std::pair<int, std::string>> batchImages;  // SetBatchDeviceConfig
    std::vector<std::optional<std::wstring>> verifyCalls;  // nullopt: the empty password (null)
    std::vector<int> recordingCalls;
    std::vector<NetInfoRecord> writtenNetInfo;
    int openCalls = 0;
    int closeCalls = 0;
    int clearCalls = 0;
    int factoryCalls = 0;
    int restartCalls = 0;
    int cloudCloseCalls = 0;
    bool tervixReceive = false;
    bool tervixFdReceive = false;

    // IDeviceMgr -------------------------------------------------------------------------------
    DevConnectInfo GetCurDevice() const override { return device; }
    void SetCurDevice(const DevConnectInfo& d) override { device = d; }
    int GetConnKind() const override { return device.ConnKind; }
    int GetDeviceCount() override { return device.ConnKind == DevConnUsb ? deviceCount : 1; }
    int GetFoundInterfaceCount() const override { return foundInterfaces; }
    DevConnectInfo DetectUsbDeviceModel() override {
        return device.ConnKind == DevConnUsb ? detectedUsbModel : device;
    }
    BOOL OpenDevice(int) override {
        ++openCalls;
        return openResult;
    }
    int CloseDevice(int) override {
        ++closeCalls;
        return 1;
    }
    BOOL SetRealTimeTransfer(BOOL) override { return commandResult; }
    BOOL ReadBoardInfo(BoardInfoRecord* out) override {
        if (!boardInfo || !out) return FALSE;
        *out = *boardInfo;
        return TRUE;
    }
    BOOL GetDevInfo(MiniDevInfo* out) override {
        if (!miniInfo || !out) return FALSE;
        *out = *miniInfo;
        return TRUE;
    }
    BOOL GetDeviceStatus(DevStatusBytes* out) override {
        if (!status || !out) return FALSE;
        *out = *status;
        return TRUE;
    }
    BOOL SetRecording(int start) override {
        recordingCalls.push_back(start);
        return commandResult;
    }
    BOOL ClearDeviceStorage() override {
        ++clearCalls;
        return commandResult;
    }
    BOOL RestoreFactory() override {
        ++factoryCalls;
        return commandResult;
    }
    BOOL RestartDevice() override {
        ++restartCalls;
        return commandResult;
    }
    BOOL GetPasswordState(int* state) override {
        if (!passwordState || !state) return FALSE;
        *state = *passwordState;
        return TRUE;
    }
    int VerifyPassword(const wchar_t* password) override {
        verifyCalls.push_back(password ? std::optional<std::wstring>(password) : std::nullopt);
        if (!deviceAnswersPassword) return 0;
        return acceptedPasswords.count(password ? std::wstring(password) : std::wstring()) ? 1 : 0;
    }
    void CloseCloudDevice() override { ++cloudCloseCalls; }
    int SetDeviceConfig(const char* data, int length) override {
        if (device.ConnKind < DevConnUsb || device.ConnKind > DevConnCloud) return 0;
        writtenImages.emplace_back(data ? std::string(data, length > 0 ? length : 0) : std::string());
        return setConfigResult;
    }
    int GetDeviceConfigSize() override { return deviceImage ? static_cast<int>(deviceImage->size()) : 0; }
    int GetDeviceConfig(char* buffer, int length) override {
        if (!deviceImage || !buffer || length < static_cast<int>(deviceImage->size())) return 0;
        deviceImage->copy(buffer, deviceImage->size());
        return 1;
    }
    int ReadDeviceConfig(ByteBuffer& out) override {
        if (!deviceImage) return 0;
        out.assign(deviceImage->begin(), deviceImage->end());
        return 1;
    }
    int SetNetInfo(const NetInfoRecord* info) override {
        if (device.ConnKind != DevConnTervixNet && device.ConnKind != DevConnTervixFdNet) return 0;
        if (info) writtenNetInfo.push_back(*info);
        return setNetInfoResult;
    }
    int GetNetInfo(NetInfoRecord* out) override {
        if (!out) return 0;
        out->Device = device;
        if (device.ConnKind != DevConnTervixNet && device.ConnKind != DevConnTervixFdNet) return 0;
        if (!netInfo) return 0;
        const DevConnectInfo head = out->Device;
        *out = *netInfo;
        out->Device = head;
        return 1;
    }
    int SetBatchDeviceConfig(int deviceNo, const char* data, int length) override {
        batchImages.emplace_back(deviceNo, data ? std::string(data, length > 0 ? length : 0) : std::string());
        return batchResult;
    }
    int GetCloudHandle() const override { return cloudHandle; }
    void SetCloudHandle(int handle) override { cloudHandle = handle; }
    void SetTervixReceive(bool on) override { tervixReceive = on; }
    void SetTervixFdReceive(bool on) override { tervixFdReceive = on; }
};

// Installs a manager for the life of the object and puts the previous one back.
class ScopedDeviceMgr {
public:
    explicit ScopedDeviceMgr(IDeviceMgr* mgr) : m_previous(InstallDeviceMgr(mgr)) {}
    ~ScopedDeviceMgr() { InstallDeviceMgr(m_previous); }
    ScopedDeviceMgr(const ScopedDeviceMgr&) = delete;
    ScopedDeviceMgr& operator=(const ScopedDeviceMgr&) = delete;

private:
    IDeviceMgr* m_previous;
};

}  // namespace testkit
