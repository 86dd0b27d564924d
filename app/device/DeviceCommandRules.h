#pragma once
// When the main frame's commands are enabled: a pure function of the frame's
// state, so that the rules can be checked as a table.
#include "platform/WinTypes.h"

struct DeviceCommandState {
    int selectedModel = 0;
    int selectedConnKind = 1;   // DevConnKind of the selected device
    int deviceCount = 1;        // devices of the selected model the manager counts
    int detectedModel = -1;     // model of the connected device; -1 none
    int detectedConnKind = 1;   // DevConnKind the detection reports
    int recording = 0;          // 0 paused, anything else recording
    int busy = 0;               // another window reports the device busy
};

// A device of the selected model is present, the detected model (if any) is
// the selected one, and nothing else uses the device.
bool IsDeviceUsable(const DeviceCommandState& s);
// Whether the command is enabled; commands the frame does not gate are enabled.
bool IsCommandEnabled(UINT command, const DeviceCommandState& s);
