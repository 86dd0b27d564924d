#pragma once
// The cloud library's NVX_ functions behind an interface: the program loads
// libskyconf.so from its folder at run time; tests load the built library by
// path or script the answers. Texts are 8-bit in the legacy code page.
#include "skyconf/NvxTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class INvxApi {
public:
    virtual ~INvxApi() = default;
    virtual void SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort) = 0;
    virtual int ConnectServer(const char* user, const char* password) = 0;
    virtual int DisconnectServer() = 0;
    virtual int IsServerConnected() = 0;
    virtual const NVX_UserData* GetUserData() = 0;
    // Enabled devices the last device list named (0: the library cannot tell).
    virtual std::uint32_t GetListedDeviceCount() = 0;
    virtual int CloudAddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup) = 0;
    virtual NVX_DeviceHandle OpenDevice(std::uint32_t deviceType, std::uint32_t deviceIndex, std::uint32_t reserved) = 0;
    virtual int CloseDevice(NVX_DeviceHandle handle) = 0;
    virtual int DeviceCtrl(NVX_DeviceHandle handle, int type, int wait) = 0;
    virtual int ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out) = 0;
    // Why the last account request failed (NVX_RequestError) and its HTTP
    // status; NVX_REQ_OK when the library cannot tell.
    virtual int GetLastRequestError(std::uint32_t* httpStatus) = 0;
    // Stops the account request under way at once, from any thread (it then
    // fails as NVX_REQ_CANCELLED); does nothing where the library cannot.
    virtual void CancelRequest() = 0;
    // 1 when the library gave its device message connection up to another
    // client under the account's id (another copy of the program); 0 when not,
    // or when the library cannot tell.
    virtual int IsMqttTakenOver() { return 0; }
    // Connects to the device message server again now, on the user's word: a
    // connection given up to another copy is taken back (that copy's cloud work
    // stops), a lost one is made at once. 0 connected (or connected already),
    // else the library's failure code.
    virtual int ReconnectMqtt() { return 0; }
};

// Result every call gives while the library is missing: "not connected".
constexpr int kNvxUnavailable = 3;

class CNvxModule final : public INvxApi {
public:
    // Loads the library at `path`; never null, IsLoaded tells whether it was found.
    static std::shared_ptr<CNvxModule> Load(const std::string& path);
    // libskyconf.so in the program folder.
    static std::shared_ptr<CNvxModule> LoadDefault();

    bool IsLoaded() const { return m_handle != nullptr; }

    void SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort) override;
    int ConnectServer(const char* user, const char* password) override;
    int DisconnectServer() override;
    int IsServerConnected() override;
    const NVX_UserData* GetUserData() override;
    std::uint32_t GetListedDeviceCount() override;
    int CloudAddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup) override;
    NVX_DeviceHandle OpenDevice(std::uint32_t deviceType, std::uint32_t deviceIndex, std::uint32_t reserved) override;
    int CloseDevice(NVX_DeviceHandle handle) override;
    int DeviceCtrl(NVX_DeviceHandle handle, int type, int wait) override;
    int ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out) override;
    int GetLastRequestError(std::uint32_t* httpStatus) override;
    void CancelRequest() override;
    int IsMqttTakenOver() override;
    int ReconnectMqtt() override;

private:
    CNvxModule() = default;

    void* m_handle = nullptr;
    void (*m_setServer)(const char*, std::uint16_t, const char*, std::uint16_t) = nullptr;
    int (*m_connect)(const char*, const char*) = nullptr;
    int (*m_disconnect)() = nullptr;
    std::uint8_t (*m_isConnected)() = nullptr;
    const NVX_UserData* (*m_userData)() = nullptr;
    std::uint32_t (*m_listedDevices)() = nullptr;
    int (*m_addDevice)(const char*, const char*, const char*, const char*) = nullptr;
    NVX_DeviceHandle (*m_open)(std::uint32_t, std::uint32_t, std::uint32_t) = nullptr;
    int (*m_close)(NVX_DeviceHandle) = nullptr;
    int (*m_ctrl)(NVX_DeviceHandle, int, int) = nullptr;
    int (*m_exec)(NVX_DeviceHandle, int, void*, void*) = nullptr;
    int (*m_lastError)(std::uint32_t*) = nullptr;  // absent in older libraries
    void (*m_cancel)() = nullptr;                  // the same
    int (*m_takenOver)() = nullptr;                // the same
    int (*m_reconnectMqtt)() = nullptr;            // the same
};
