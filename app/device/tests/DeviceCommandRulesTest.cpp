/*
 * Checks by table which device commands are enabled in a given DeviceCommandState and which reason
 * a greyed one gives. A row takes the state from Usable, changes a few of its fields through With
 * where needed, and names a command and the expected result. One test hands its rows to
 * IsCommandEnabled, the other to WhyCommandGreyed. Both functions get just the command id and the
 * state, so the tests set up no window and no device manager. Many states stand in both tables, so
 * a changed rule may need new values in each.
 */
#include "app/device/DeviceCommandRules.h"

#include "app/shell/ids/ShellIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The base of the rows: one device, model 0 selected, and a detected model of -1, which is no
// model index. Fields not set here keep what DeviceCommandState gives them, and rows count on
// that: plain Usable() is expected to be paused, not busy and connected over USB. Changing a
// default there shifts expected values here.
DeviceCommandState Usable() {
    DeviceCommandState s;
    s.selectedModel = 0;
    s.deviceCount = 1;
    s.detectedModel = -1;
    return s;
}

struct RuleCase {
    const char* name;
    UINT command;
    DeviceCommandState state;
    bool enabled;
};

// The change runs after the base values are set, so a row can override those too, as the rows with
// deviceCount = 0 do.
DeviceCommandState With(std::function<void(DeviceCommandState&)> f) {
    DeviceCommandState s = Usable();
    f(s);
    return s;
}

TEST(DeviceCommandRules, Table) {
    // Some rows hold edges of the rules. A recording value of -3 blocks resume, so a negative
    // value counts as recording just as 1 does. Model index 25 must give a plain false. The cloud
    // batch row is enabled with deviceCount 0, because it goes by the detected model 12 and
    // connection kind 4.
    const RuleCase cases[] = {
        {"clock with a device", ID_SET_REALTIME_CLOCK, Usable(), true},
        {"clock without a device", ID_SET_REALTIME_CLOCK, With([](auto& s) { s.deviceCount = 0; }), false},
        {"info with the detected model selected", ID_DEVICE_INFO, With([](auto& s) { s.detectedModel = 0; }), true},
        {"info with another model detected", ID_DEVICE_INFO, With([](auto& s) { s.detectedModel = 3; }), false},
        {"download while busy", ID_DOWNLOAD_CONFIG, With([](auto& s) { s.busy = 1; }), false},
        {"device log with a device", ID_DEVICE_LOG, Usable(), true},
        {"pause while recording", ID_PAUSE_RECORD, With([](auto& s) { s.recording = 1; }), true},
        {"pause while paused", ID_PAUSE_RECORD, Usable(), false},
        {"pause on a model without status polling", ID_PAUSE_RECORD,
         With([](auto& s) { s.selectedModel = 1; s.recording = 1; }), false},
        {"resume while paused", ID_RESUME_RECORD, Usable(), true},
        {"resume while recording", ID_RESUME_RECORD, With([](auto& s) { s.recording = -3; }), false},
        {"clear storage while paused", ID_CLEAR_STORAGE, Usable(), true},
        {"clear storage while recording", ID_CLEAR_STORAGE, With([](auto& s) { s.recording = 1; }), false},
        {"clear storage on a mini device", ID_CLEAR_STORAGE, With([](auto& s) { s.selectedModel = 5; }), false},
        {"clear storage on a model index out of range", ID_CLEAR_STORAGE, With([](auto& s) { s.selectedModel = 25; }), false},
        {"batch with a cloud KE2", ID_BATCH_CONFIG,
         With([](auto& s) { s.detectedModel = 12; s.detectedConnKind = 4; s.deviceCount = 0; }), true},
        {"batch with a USB KE2", ID_BATCH_CONFIG, With([](auto& s) { s.detectedModel = 12; s.detectedConnKind = 1; }), false},
        {"restart over the TERVIXFD network", ID_RESTART_DEVICE, With([](auto& s) { s.selectedConnKind = 3; }), true},
        {"restart over USB", ID_RESTART_DEVICE, Usable(), false},
        {"DBC manager over the network while busy", ID_DBC_FILE_MANAGER,
         With([](auto& s) { s.selectedConnKind = 3; s.busy = 1; }), false},
        {"load without a device", ID_LOAD_PROJECT_CONFIG, With([](auto& s) { s.deviceCount = 0; s.busy = 1; }), true},
        // Greyed without a device, where it would only say "not supported" (reason at the rule).
        {"password manager without a device", ID_PASSWORD_MANAGER, With([](auto& s) { s.deviceCount = 0; }), false},
        {"password manager with a device", ID_PASSWORD_MANAGER, Usable(), true},
    };
    // EXPECT_EQ goes on after a mismatch, so one run names each wrong row.
    for (const RuleCase& c : cases) EXPECT_EQ(IsCommandEnabled(c.command, c.state), c.enabled) << c.name;
}

// A greyed command says why: what the device lacks first, then whether one is
// there, of the chosen model and free; an enabled one says nothing.
TEST(DeviceCommandRules, GreyedCommandsSayWhy) {
    // An empty reason stands for an enabled command. The number beside a reason is a model: the
    // detected one for kGreyOtherModel (3), the needed one for kGreyBatchNeedsCloud (12, even when
    // -1 is detected).
    struct Case {
        const char* name;
        UINT command;
        DeviceCommandState state;
        CommandGreyReason why;
    };
    // Rows with two obstacles fix which one is told. Pause with deviceCount 0 and nothing
    // recording gives kGreyRecordingPaused; with recording = 1 that obstacle is gone, and the same
    // missing device gives kGreyNoDevice.
    const Case cases[] = {
        {"enabled", ID_SET_REALTIME_CLOCK, Usable(), {}},
        {"a command that needs no device", ID_LOAD_PROJECT_CONFIG, With([](auto& s) { s.deviceCount = 0; }), {}},
        {"no device", ID_SET_REALTIME_CLOCK, With([](auto& s) { s.deviceCount = 0; }), {kGreyNoDevice}},
        {"password manager without a device", ID_PASSWORD_MANAGER, With([](auto& s) { s.deviceCount = 0; }), {kGreyNoDevice}},
        {"another model connected", ID_DEVICE_INFO, With([](auto& s) { s.detectedModel = 3; }), {kGreyOtherModel, 3}},
        {"busy", ID_DOWNLOAD_CONFIG, With([](auto& s) { s.busy = 1; }), {kGreyBusy}},
        {"pause while paused", ID_PAUSE_RECORD, Usable(), {kGreyRecordingPaused}},
        {"pause while paused, no device either", ID_PAUSE_RECORD, With([](auto& s) { s.deviceCount = 0; }),
         {kGreyRecordingPaused}},
        {"pause on a model without record control", ID_PAUSE_RECORD,
         With([](auto& s) { s.selectedModel = 1; s.recording = 1; }), {kGreyNoRecordControl}},
        {"pause while recording without a device", ID_PAUSE_RECORD,
         With([](auto& s) { s.recording = 1; s.deviceCount = 0; }), {kGreyNoDevice}},
        {"resume while recording", ID_RESUME_RECORD, With([](auto& s) { s.recording = -3; }), {kGreyRecording}},
        {"resume on a model without record control", ID_RESUME_RECORD, With([](auto& s) { s.selectedModel = 1; }),
         {kGreyNoRecordControl}},
        {"clear while recording", ID_CLEAR_STORAGE, With([](auto& s) { s.recording = 1; }), {kGreyPauseFirst}},
        {"clear on a mini device", ID_CLEAR_STORAGE, With([](auto& s) { s.selectedModel = 5; }), {kGreyNoClear}},
        {"batch without a cloud KE2", ID_BATCH_CONFIG, Usable(), {kGreyBatchNeedsCloud, 12}},
        {"batch with a USB KE2", ID_BATCH_CONFIG, With([](auto& s) { s.detectedModel = 12; }), {kGreyBatchNeedsCloud, 12}},
        {"restart over USB", ID_RESTART_DEVICE, Usable(), {kGreyNotOverConnection}},
    };
    for (const Case& c : cases) EXPECT_EQ(WhyCommandGreyed(c.command, c.state), c.why) << c.name;
}

}  // namespace
