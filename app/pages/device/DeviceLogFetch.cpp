/*
 * Asks the device for the size of its log, refuses one above the limit before any memory is taken,
 * and otherwise copies the log into a buffer of that size.
 */
#include "app/pages/device/DeviceLogFetch.h"

DeviceLogFetched FetchDeviceLog(IDeviceMgr& devices) {
    DeviceLogFetched fetched;
    const int size = devices.GetDeviceLogSize();
    if (size > DeviceLogFetched::kMaxLogBytes) {
        fetched.outcome = DeviceLogFetched::Outcome::CopyFailed;
        fetched.tooLong = true;
    } else if (size > 0) {
        fetched.bytes.assign(static_cast<size_t>(size), '\0');
        const bool copied = devices.GetDeviceLog(fetched.bytes.data(), size) != 0;
        fetched.outcome = copied ? DeviceLogFetched::Outcome::Read : DeviceLogFetched::Outcome::CopyFailed;
        if (!copied) fetched.bytes.clear();
    }
    // A size of 0 or below passes both branches and leaves the default outcome, Empty.
    return fetched;
}
