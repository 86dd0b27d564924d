// libskyconf.so: the NVX_ functions, each a thin entry into the cloud session.
#include "skyconf/CloudLog.h"
#include "skyconf/Communication.h"
#include "skyconf/Device.h"
#include "skyconf/NvxApi.h"

#include <memory>
#include <mutex>

namespace {

constexpr std::uint32_t kMaxMqttDevices = 20;
constexpr int kNoSession = 6;
constexpr int kNullOut = 9;

// The first call installs the device sessions before any caller gets the session, and threads that
// arrive meanwhile wait in call_once. If the installation throws, the flag stays unset and the
// next call tries again.
Communication& Session() {
    static std::once_flag once;
    Communication& session = Communication::GetInstance();
    // Whom it trusts and how long it waits are its own: nothing of the
    // environment changes them (the test build has seams of its own).
    std::call_once(once, [&session] { InstallDeviceSessions(session); });
    return session;
}

// The reference keeps the device alive for the whole call, even when another
// thread closes it meanwhile; the call then ends with its failure code.
std::shared_ptr<Device> FindDevice(NVX_DeviceHandle handle) {
    // Null when the handle is unknown, and also when the entry found is not a Device. Callers must
    // test the result before using it.
    return std::dynamic_pointer_cast<Device>(Session().FindDevice(handle));
}

// Nothing leaves the library as an exception.
template <typename R, typename F>
R Guard(R failure, F&& body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace

NVX_API void NVX_SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort) {
    Guard(0, [&] {
        Session().SetServerInfo(host, port, authHost, authPort);
        return 0;
    });
}

NVX_API int NVX_DisconnectServer() {
    return Guard(0, [] {
        Communication& s = Session();
        if (!s.IsServerConnected()) return 0;
        s.CloseAllDevices();
        return 0;
    });
}

// Logs in, then brings up MQTT for small accounts; a failure in either step becomes the result and
// marks the server as not connected. Code 2 stands for a cancelled log-in as well as for an
// exception.
NVX_API int NVX_ConnectServer(const char* user, const char* password) {
    return Guard(2, [&] {
        Communication& s = Session();
        // A second log-in closes the devices of the first one before the new credentials are used.
        if (s.IsServerConnected()) NVX_DisconnectServer();
        CLOUD_LOG("Connect server %s:%d, %s:%d", s.ServerHost().c_str(), s.ServerPort(), s.AuthHost().c_str(),
                  s.AuthPort());
        int rc = s.Login(user, password);
        // Stopped by the user while it read the device list: no log-in.
        if (rc == 0 && s.RequestsCancelled()) rc = 2;
        if (rc == 0) {
            const std::uint32_t count = s.UserData().deviceCount;
            // With 1 to 20 devices MQTT is connected now and its result becomes the log-in's. With
            // 0 or 21 devices rc stays 0, so the log-in succeeds without MQTT.
            if (count >= 1 && count <= kMaxMqttDevices) rc = s.ConnectMqttIfNeeded();
            else CLOUD_LOG("User Devcount:%d, will connect to mqtt later", static_cast<int>(count));
        }
        s.SetServerConnected(rc == 0);
        return rc;
    });
}

NVX_API std::uint8_t NVX_IsServerConnected() {
    return Guard<std::uint8_t>(0, [] { return Session().IsServerConnected(); });
}

NVX_API const NVX_UserData* NVX_GetUserData() {
    return Guard<const NVX_UserData*>(nullptr, [] {
        Communication& s = Session();
        bool taken = false;
        NVX_UserData* fromLogin = s.TakeLoginList(&taken);
        // The flag decides, not the pointer: once `taken` is set, fromLogin is returned even if it
        // is null, and GetUserData runs only otherwise.
        return taken ? fromLogin : s.GetUserData();
    });
}

NVX_API std::uint32_t NVX_GetListedDeviceCount() {
    return Guard<std::uint32_t>(0, [] { return Session().ListedDevices(); });
}

NVX_API void NVX_CancelRequest() {
    Guard(0, [] {
        Session().CancelRequests();
        return 0;
    });
}

NVX_API int NVX_CloudAddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup) {
    return Guard(21, [&] { return Session().AddDevice(devid, devtype, devname, devgroup); });
}

// The third argument is ignored. A result of 0 means failure, which is why 0 can never stand for
// an open device in the calls below.
NVX_API NVX_DeviceHandle NVX_OpenDevice(std::uint32_t deviceType, std::uint32_t deviceIndex, std::uint32_t) {
    return Guard<NVX_DeviceHandle>(0, [&] { return Session().OpenDevice(deviceType, deviceIndex); });
}

// Returns 1 whatever happens, so the result does not tell whether the handle was known.
NVX_API int NVX_CloseDevice(NVX_DeviceHandle handle) {
    return Guard(1, [&] {
        Session().CloseDevice(handle);
        return 1;
    });
}

NVX_API int NVX_IsDeviceOpened(NVX_DeviceHandle handle) {
    // Uses the session's lookup directly, so an entry that is not a Device counts as opened here,
    // while NVX_IsDeviceOnLine gives 0 for it.
    return Guard(0, [&] { return Session().FindDevice(handle) ? 1 : 0; });
}

NVX_API int NVX_IsDeviceOnLine(NVX_DeviceHandle handle) {
    return Guard(0, [&] {
        const std::shared_ptr<Device> device = FindDevice(handle);
        return device && device->IsOnline() ? 1 : 0;
    });
}

NVX_API int NVX_DeviceCtrl(NVX_DeviceHandle handle, int type, int wait) {
    return Guard(1, [&] {
        const std::shared_ptr<Device> device = FindDevice(handle);
        return device ? device->DeviceCtrl(type, wait) : kNoSession;
    });
}

NVX_API int NVX_ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out) {
    return Guard(1, [&] {
        // Handle 0 addresses the session itself and answers only the MQTT online query, written to
        // `out` as a 32-bit 0 or 1. The command is checked before the pointer: an unsupported
        // command with a null `out` gives 6, not 9.
        if (handle == 0) {
            if (command != NVX_CMD_IS_ONLINE) return kNoSession;
            if (!out) return kNullOut;
            *static_cast<std::int32_t*>(out) = Session().IsMqttConnected() ? 1 : 0;
            return 0;
        }
        const std::shared_ptr<Device> device = FindDevice(handle);
        return device ? device->ExecCmd(command, in, out) : kNoSession;
    });
}

NVX_API int NVX_GetLastRequestError(std::uint32_t* httpStatus) {
    return Guard(0, [&] { return static_cast<int>(Session().LastRequestError(httpStatus)); });
}

NVX_API int NVX_IsMqttTakenOver() {
    return Guard(0, [] { return Session().MqttTakenOver() ? 1 : 0; });
}

// Gives 3 without a log-in and 4 after an exception; other values come from the session's own
// reconnect.
NVX_API int NVX_ReconnectMqtt() {
    return Guard(4, [] {
        Communication& s = Session();
        if (!s.IsServerConnected()) return 3;
        return s.ReconnectMqtt();
    });
}
