#pragma once
// The exported interface of libskyconf.so: plain C functions over one
// process-wide cloud session. Texts are zero-terminated 8-bit strings in the
// legacy code page; nothing is thrown across the boundary.
#include "skyconf/NvxTypes.h"

#include <cstdint>

#define NVX_API extern "C" __attribute__((visibility("default")))

NVX_API void NVX_SetServerInfo(const char* host, std::uint16_t port, const char* authHost, std::uint16_t authPort);
// 0 success, 1 reply not JSON or receive thread failed, 2 request failed, 3 refused, 4 MQTT failed.
NVX_API int NVX_ConnectServer(const char* user, const char* password);
NVX_API int NVX_DisconnectServer();
NVX_API std::uint8_t NVX_IsServerConnected();
// The library's record (valid until it is unloaded) after a fresh device list, or null.
NVX_API const NVX_UserData* NVX_GetUserData();
// How many enabled devices the account's last device list named; the record
// holds the first kNvxMaxDevices of them.
NVX_API std::uint32_t NVX_GetListedDeviceCount();
// 0, 3 not logged in, 7 bad id, 21 refused or failed, 22 already exists.
NVX_API int NVX_CloudAddDevice(const char* devid, const char* devtype, const char* devname, const char* devgroup);
NVX_API NVX_DeviceHandle NVX_OpenDevice(std::uint32_t deviceType, std::uint32_t deviceIndex, std::uint32_t reserved);
NVX_API int NVX_CloseDevice(NVX_DeviceHandle handle);
NVX_API int NVX_IsDeviceOpened(NVX_DeviceHandle handle);
NVX_API int NVX_IsDeviceOnLine(NVX_DeviceHandle handle);
NVX_API int NVX_DeviceCtrl(NVX_DeviceHandle handle, int type, int wait);
NVX_API int NVX_ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out);
// Why the last request to the account server failed (an NVX_RequestError,
// NVX_REQ_OK when it did not), and the HTTP status it was answered with (0
// without an answer). Callers that show a failure tell the user why with it.
NVX_API int NVX_GetLastRequestError(std::uint32_t* httpStatus);
// Ends the request to the account server under way (a log-in, the device list,
// adding a device) at once; it fails as NVX_REQ_CANCELLED, a log-in with 2.
// Any thread may call it, and it does not wait.
NVX_API void NVX_CancelRequest();
// 1 when this copy stopped reconnecting to the device message server because
// each connection it made was soon closed by the server, time after time, as
// the server does when another client connects under the same id (another
// copy of the program logged in to the same account); else 0.
NVX_API int NVX_IsMqttTakenOver();
// Connects to the device message server again now, on the user's word: a
// connection this copy gave up (NVX_IsMqttTakenOver) is taken back, and the
// other copy's connection ends (it gives way in turn); a lost one is made now
// rather than at the next step of the back-off. 0 connected, 1 the receive
// thread did not start, 4 the connection failed (it goes on being tried), 3
// not logged in. With the connection up it does nothing and gives 0.
NVX_API int NVX_ReconnectMqtt();
