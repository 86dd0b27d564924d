#include "app/device/ConfigResultPoll.h"

#include "app/config/IDeviceMgr.h"

ConfigPollStopWait RealConfigPollWait() {
    return [](plat::Event& stop, std::chrono::milliseconds timeout) {
        return stop.Wait(timeout) ? ConfigPollWait::Signalled : ConfigPollWait::TimedOut;
    };
}

ConfigPollResult PollConfigResult(IDeviceMgr& devices, plat::Event& stop, const ConfigPollStopWait& wait,
                                  int seconds) {
    for (int countdown = seconds;;) {
        switch (wait(stop, std::chrono::milliseconds(1000))) {
        case ConfigPollWait::Signalled: return ConfigPollResult::Cancelled;
        case ConfigPollWait::Failed: return ConfigPollResult::WaitFailed;
        case ConfigPollWait::TimedOut: break;
        }
        // A USB device counts its present interfaces; every other kind counts 1.
        if (devices.GetDeviceCount() < 1) return ConfigPollResult::DeviceGone;
        if (devices.GetDeviceConfigSize() > 0) return ConfigPollResult::Configured;
        if (--countdown <= 0) return ConfigPollResult::TimedOut;
    }
}
