#include "app/device/ConfigResultPoll.h"

#include "app/config/IDeviceMgr.h"

ConfigPollStopWait RealConfigPollWait() {
    return [](plat::Event& stop, std::chrono::milliseconds timeout) {
        return stop.Wait(timeout) ? ConfigPollWait::Signalled : ConfigPollWait::TimedOut;
    };
}

ConfigPollResult PollConfigResult(IDeviceMgr& devices, const ConfigHeldCheck& check, plat::Event& stop,
                                  const ConfigPollStopWait& wait, int seconds) {
    // A device may take a while to store what it got, or restart first: only
    // the configuration sent ends the poll early.
    bool heldOther = false;
    for (int countdown = seconds;;) {
        switch (wait(stop, std::chrono::milliseconds(1000))) {
        case ConfigPollWait::Signalled: return ConfigPollResult::Cancelled;
        case ConfigPollWait::Failed: return ConfigPollResult::WaitFailed;
        case ConfigPollWait::TimedOut: break;
        }
        // A USB device counts its present interfaces; every other kind counts 1.
        if (devices.GetDeviceCount() < 1) return ConfigPollResult::DeviceGone;
        switch (check()) {
        case ConfigHeld::Same: return ConfigPollResult::Configured;
        case ConfigHeld::CannotRead: return ConfigPollResult::NotConfirmable;
        case ConfigHeld::Differs: heldOther = true; break;
        case ConfigHeld::NotRead: break;
        }
        if (--countdown <= 0) return heldOther ? ConfigPollResult::HoldsOther : ConfigPollResult::TimedOut;
    }
}
