#pragma once
// The result poll that follows a configuration write: once a second, for at
// most 30 s, the device is asked what it holds, and the poll ends as soon as
// that is the configuration sent (taken). A device that has disappeared ends
// it as failed; one that holds another configuration, or never answers, is
// asked until the last poll. Runs on a worker thread; the stop event ends it
// at once. The one-second wait goes through a seam, so that tests drive the
// poll with a clock of their own.
#include "app/config/IDeviceCfg.h"
#include "platform/Sync.h"

#include <chrono>
#include <functional>

class IDeviceMgr;

// How one wait of the poll ended.
enum class ConfigPollWait { Signalled, TimedOut, Failed };
// Waits for the stop event, at most the time-out.
using ConfigPollStopWait = std::function<ConfigPollWait(plat::Event& stop, std::chrono::milliseconds timeout)>;
// The wait on the real clock.
ConfigPollStopWait RealConfigPollWait();
// Asks the device what it holds, set beside what was sent.
using ConfigHeldCheck = std::function<ConfigHeld()>;

enum class ConfigPollResult {
    Cancelled,       // the stop event was set
    WaitFailed,      // the wait itself failed: nothing to report
    DeviceGone,      // the device's USB interface is no longer present
    Configured,      // the device holds the configuration sent
    HoldsOther,      // it answered, with another configuration, until the last poll
    NotConfirmable,  // what it holds cannot be read: sent, not confirmed
    TimedOut,        // no readable answer, after the last poll
};

constexpr int kConfigPollSeconds = 30;

// Polls the current device of `devices` as described above; `check` asks it
// what it holds.
ConfigPollResult PollConfigResult(IDeviceMgr& devices, const ConfigHeldCheck& check, plat::Event& stop,
                                  const ConfigPollStopWait& wait, int seconds = kConfigPollSeconds);
