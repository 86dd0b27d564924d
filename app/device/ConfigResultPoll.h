#pragma once
// The result poll that follows a configuration write: once a second, for at
// most 30 s, the device is asked whether it reports a readable configuration
// (taken), has disappeared (failed) or neither. Runs on a worker thread; the
// stop event ends it at once. The one-second wait goes through a seam, so that
// tests drive the poll with a clock of their own.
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

enum class ConfigPollResult {
    Cancelled,   // the stop event was set
    WaitFailed,  // the wait itself failed: nothing to report
    DeviceGone,  // the device's USB interface is no longer present
    Configured,  // the device reports a readable configuration
    TimedOut,    // neither, after the last poll
};

constexpr int kConfigPollSeconds = 30;

// Polls the current device of `devices` as described above.
ConfigPollResult PollConfigResult(IDeviceMgr& devices, plat::Event& stop, const ConfigPollStopWait& wait,
                                  int seconds = kConfigPollSeconds);
