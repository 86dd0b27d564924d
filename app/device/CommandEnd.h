#pragma once
// The end of a command a device carries out once it has it (an erase, a
// recording switch, a restart, a clock or network settings write). A command
// that went out and got no answer in time has an end nobody knows: the device
// may have done it, or not. The words say so, and what the device's state
// read right after tells, where it can be read; the program goes on listening
// for the answer that comes late, and tells it when it comes.
#include "app/config/DevConnectInfo.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>

enum class DeviceCommandKind { Erase, Resume, Pause, Restart, SetClock, NetSettings };

// Whether the command went out and no answer to it came in time.
inline bool CommandEndUnknown(const DeviceReplyDetail& detail) { return detail.unanswered != 0; }

// What a read of the device's state found, said after the command's words:
// the text's id and what goes in its "%s".
struct DeviceStateSeen {
    UINT text = 0;
    std::wstring value;
};
// The states the reads tell.
constexpr UINT kStrSeenRecording = 5457;
constexpr UINT kStrSeenNotRecording = 5458;
constexpr UINT kStrSeenClearing = 5459;
constexpr UINT kStrSeenNotClearing = 5460;
constexpr UINT kStrSeenClock = 5461;
constexpr UINT kStrSeenSettingsSame = 5462;
constexpr UINT kStrSeenSettingsDiffer = 5463;

// A state read's words: what it found, or why it found nothing.
std::wstring StateSeenText(const DeviceStateSeen& seen);
std::wstring StateNotReadText(DeviceReply reply, const DeviceReplyDetail& detail, const DevConnectInfo& device);
// The words of a state read the window waited for: what `seen` makes of the
// value read, or why nothing was read; empty when the user stopped waiting.
template <class T, class Seen>
std::wstring StateReadText(const std::optional<DeviceAnswer<std::optional<T>>>& read, const DevConnectInfo& device,
                           Seen seen) {
    if (!read) return {};
    if (!read->value) return StateNotReadText(read->reply, read->detail, device);
    return StateSeenText(seen(*read->value));
}

// The words for a command whose end is not known: the device did not answer
// in time and may have done it (doneValue goes in the words of what it may
// have done: the time set), then `state` (empty: nothing read), then the late
// answer when it has come already, else that the program listens for it.
std::wstring UnknownEndText(DeviceCommandKind kind, const DevConnectInfo& device, const DeviceReplyDetail& detail,
                            const std::wstring& doneValue, const std::wstring& state);

// A late answer heard to a command of a device.
struct LateCommandAnswer {
    DeviceCommandKind kind = DeviceCommandKind::Erase;
    DevConnectInfo device;
    DeviceLateAnswer answer;
};
// "The device at ... answered <command> n s after the request: it has done it / it did not do it",
// or that it gave no answer within the request's life, n s.
std::wstring LateAnswerText(const LateCommandAnswer& late);

// Listens, with the device manager installed now, for the late answer to a
// command whose end is not known. When it comes, or the request's life ends
// without it (seen at the next request to a device of its kind), the windows hear of it
// (PostDeviceChange with DEVICE_LATE_ANSWER and its number), on the UI
// thread, however long after; the window that gave the command may be gone.
void ListenForLateAnswer(DeviceCommandKind kind, const DevConnectInfo& device, const DeviceReplyDetail& detail);
// The late answer heard under that number (the last few are kept).
std::optional<LateCommandAnswer> HeardLateAnswer(int number);
