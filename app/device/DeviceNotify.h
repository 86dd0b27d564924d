#pragma once
// USB device arrival and removal, delivered to the windows that registered for
// them. The device manager reports from any thread; receivers hear about it
// on the UI thread.
#include "platform/WinTypes.h"

#include <string>

constexpr UINT DBT_DEVICEARRIVAL = 0x8000;
constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr int DBT_DEVTYP_DEVICEINTERFACE = 5;
// Not of USB: the cloud account was left (logged out, or logged in again),
// and the device it held open as the program's device went with it.
constexpr UINT DEVICE_CLOUD_ACCOUNT_LEFT = 0x8100;
// Not of USB: a device answered late a command given up on; the number of
// that answer comes as the device type (HeardLateAnswer, CommandEnd.h).
constexpr UINT DEVICE_LATE_ANSWER = 0x8101;

class IDeviceNotifyReceiver {
public:
    virtual ~IDeviceNotifyReceiver() = default;
    virtual void OnDeviceChange(UINT event, int deviceType, const std::wstring& name) = 0;
};

void RegisterDeviceNotify(IDeviceNotifyReceiver* receiver);
void UnregisterDeviceNotify(IDeviceNotifyReceiver* receiver);
// Queues the event to the UI thread, where every registered receiver gets it.
void PostDeviceChange(UINT event, int deviceType, const std::wstring& name);
