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

// Why a command is greyed, for the user: a text id (0: nothing to say, the
// command is enabled or needs nothing of the device) and, for a text that names
// a model ("%s"), that model.
struct CommandGreyReason {
    UINT textId = 0;
    int model = -1;
    bool operator==(const CommandGreyReason&) const = default;
};
constexpr UINT kGreyNoDevice = 4773;        // no device of the selected model
constexpr UINT kGreyBusy = 4801;            // another window uses the device
constexpr UINT kGreyOtherModel = 4802;      // "%s": the model of the device that is connected
constexpr UINT kGreyBatchNeedsCloud = 4803; // "%s": the model batch configuration serves
constexpr UINT kGreyNoRecordControl = 4804; // the model cannot pause or resume recording
constexpr UINT kGreyRecordingPaused = 4805;
constexpr UINT kGreyRecording = 4806;
constexpr UINT kGreyNoClear = 4807;         // the model cannot clear its storage
constexpr UINT kGreyPauseFirst = 4808;      // clearing while the device records
constexpr UINT kGreyNotOverConnection = 4809;
CommandGreyReason WhyCommandGreyed(UINT command, const DeviceCommandState& s);
