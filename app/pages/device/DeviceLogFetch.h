#pragma once
// One fetch of the device log as the log window makes it, off the window's
// thread: the whole log, or what became of it.
#include "app/config/IDeviceMgr.h"

#include <string>

struct DeviceLogFetched {
    enum class Outcome { Read, Empty, CopyFailed };
    // Logs longer than this are refused (the size the device reports).
    static constexpr int kMaxLogBytes = kMaxDeviceLogBytes;

    Outcome outcome = Outcome::Empty;
    std::string bytes;     // the log as the device sent it (Read)
    bool tooLong = false;  // the device announced more than a log can be
};

// Asks the device for its log (which may take long) and copies it.
DeviceLogFetched FetchDeviceLog(IDeviceMgr& devices);
