/*
 * Loads the cloud library at run time and forwards each NVX_ call through a function pointer
 * looked up by name. Load fills the pointers once, and the wrappers below test their own pointer
 * before calling through it. A missing library and a library that lacks one function therefore
 * take the same path: the wrapper answers with a fixed fallback value. Connection and login state
 * stays inside the library, so this object holds only the handle and the pointers.
 */
#include "app/comm/NvxModule.h"

#include "platform/ProgramDir.h"

#include <dlfcn.h>

namespace {
// F is deduced from the member passed in, so the member's declaration alone fixes the signature
// used for the call. dlsym checks no types, and a name it cannot find stores null, which the
// wrappers rely on.
template <typename F>
void Find(void* handle, F* out, const char* name) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
}
}  // namespace

std::shared_ptr<CNvxModule> CNvxModule::Load(const std::string& path) {
    std::shared_ptr<CNvxModule> m(new CNvxModule);
    // Never unloaded: the library runs its MQTT receive thread until the process ends.
    m->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The object is returned with its pointers still null, so callers can use it without a null
    // check and get the fallback answers.
    if (!m->m_handle) return m;
    void* h = m->m_handle;
    Find(h, &m->m_setServer, "NVX_SetServerInfo");
    Find(h, &m->m_connect, "NVX_ConnectServer");
    Find(h, &m->m_disconnect, "NVX_DisconnectServer");
    Find(h, &m->m_isConnected, "NVX_IsServerConnected");
    Find(h, &m->m_userData, "NVX_GetUserData");
    Find(h, &m->m_listedDevices, "NVX_GetListedDeviceCount");
    Find(h, &m->m_addDevice, "NVX_CloudAddDevice");
    Find(h, &m->m_open, "NVX_OpenDevice");
    Find(h, &m->m_close, "NVX_CloseDevice");
    Find(h, &m->m_ctrl, "NVX_DeviceCtrl");
    Find(h, &m->m_exec, "NVX_ExecCmd");
    Find(h, &m->m_lastError, "NVX_GetLastRequestError");
    Find(h, &m->m_cancel, "NVX_CancelRequest");
    Find(h, &m->m_takenOver, "NVX_IsMqttTakenOver");
    Find(h, &m->m_reconnectMqtt, "NVX_ReconnectMqtt");
    return m;
}

// The file name is appended directly, so the folder text must already end with a slash.
std::shared_ptr<CNvxModule> CNvxModule::LoadDefault() { return Load(plat::GetProgramDir() + "libskyconf.so"); }

void CNvxModule::SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort) {
    if (m_setServer) m_setServer(host, port, authHost, authPort);
}
int CNvxModule::ConnectServer(const char* user, const char* password) {
    // Without the function the caller gets kNvxUnavailable (3), not 0, so a connect that never
    // took place is not taken for a success.
    return m_connect ? m_connect(user, password) : kNvxUnavailable;
}
int CNvxModule::DisconnectServer() { return m_disconnect ? m_disconnect() : 0; }
int CNvxModule::IsServerConnected() { return m_isConnected ? m_isConnected() : 0; }
const NVX_UserData* CNvxModule::GetUserData() { return m_userData ? m_userData() : nullptr; }
std::uint32_t CNvxModule::GetListedDeviceCount() { return m_listedDevices ? m_listedDevices() : 0; }
int CNvxModule::CloudAddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup) {
    return m_addDevice ? m_addDevice(devid, devtype, devname, devgroup) : kNvxUnavailable;
}
NVX_DeviceHandle CNvxModule::OpenDevice(std::uint32_t deviceType, std::uint32_t deviceIndex, std::uint32_t reserved) {
    return m_open ? m_open(deviceType, deviceIndex, reserved) : 0;
}
int CNvxModule::CloseDevice(NVX_DeviceHandle handle) { return m_close ? m_close(handle) : 0; }
int CNvxModule::DeviceCtrl(NVX_DeviceHandle handle, int type, int wait) {
    return m_ctrl ? m_ctrl(handle, type, wait) : kNvxUnavailable;
}
int CNvxModule::ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out) {
    return m_exec ? m_exec(handle, command, in, out) : kNvxUnavailable;
}
int CNvxModule::GetLastRequestError(std::uint32_t* httpStatus) {
    // Cleared before the lookup test, so a caller reads status 0 and not an old value when the
    // function is absent.
    if (httpStatus) *httpStatus = 0;
    return m_lastError ? m_lastError(httpStatus) : NVX_REQ_OK;
}
void CNvxModule::CancelRequest() {
    if (m_cancel) m_cancel();
}
int CNvxModule::IsMqttTakenOver() { return m_takenOver ? m_takenOver() : 0; }
int CNvxModule::ReconnectMqtt() { return m_reconnectMqtt ? m_reconnectMqtt() : 0; }
