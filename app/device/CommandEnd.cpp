/*
 * Words the outcome of a device command from language texts, and keeps the answers that come after
 * the wait was given up. ListenForLateAnswer hands the device manager a callback that stores the
 * answer under a new number and posts that number alone; a window then takes the answer with
 * HeardLateAnswer and words it with LateAnswerText. UnknownEndText uses the same words when the
 * answer is there already.
 */
#include "app/device/CommandEnd.h"

#include "app/device/DeviceNotify.h"
#include "app/device/DeviceUtility.h"
#include "foundation/LangResource.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

constexpr UINT kStrNoAnswerInTime = 5450;  // "... did not answer in time: it may have %s"
constexpr UINT kStrStateNotRead = 5464;
constexpr UINT kStrListening = 5465;
constexpr UINT kStrLateDone = 5466;
constexpr UINT kStrLateNotDone = 5467;
constexpr UINT kStrNeverAnswered = 5474;

struct CommandWords {
    UINT mayHave;  // what the device may have done
    UINT name;     // the command, as the late answer's words name it
};

CommandWords WordsOf(DeviceCommandKind kind) {
    switch (kind) {
    case DeviceCommandKind::Erase: return {5451, 5468};
    case DeviceCommandKind::Resume: return {5452, 5469};
    case DeviceCommandKind::Pause: return {5453, 5470};
    case DeviceCommandKind::Restart: return {5454, 5471};
    case DeviceCommandKind::SetClock: return {5455, 5472};
    case DeviceCommandKind::NetSettings: return {5456, 5473};
    }
    // Reached only by a value outside the enumerators, which gets the words for Erase.
    return {5451, 5468};
}

// Late answers heard, by number; the windows read them on the UI thread.
constexpr std::size_t kKeptAnswers = 16;
// Guards the counter and the queue, which the manager's callback fills and HeardLateAnswer reads.
std::mutex g_heardLock;
int g_heardCount = 0;
std::deque<std::pair<int, LateCommandAnswer>> g_heard;

}  // namespace

std::wstring StateSeenText(const DeviceStateSeen& seen) {
    return seen.text ? FillPlaceholders(LoadLangString(seen.text), {seen.value}) : std::wstring();
}

std::wstring StateNotReadText(DeviceReply reply, const DeviceReplyDetail& detail, const DevConnectInfo& device) {
    std::wstring why = DeviceReplyText(reply, device, detail);
    // A read that went out and got nothing says so, as a command does.
    if (why.empty()) why = DeviceReplyText(DeviceReply::NoAnswer, device);
    return FillPlaceholders(LoadLangString(kStrStateNotRead), {why});
}

std::wstring UnknownEndText(DeviceCommandKind kind, const DevConnectInfo& device, const DeviceReplyDetail& detail,
                            const std::wstring& doneValue, const std::wstring& state) {
    const CommandWords words = WordsOf(kind);
    const std::wstring mayHave = FillPlaceholders(LoadLangString(words.mayHave), {doneValue});
    // The inner text is filled first because it is itself a value here: for SetClock, 5455 takes
    // doneValue and the result goes into 5450 after the address.
    std::wstring text = FillPlaceholders(LoadLangString(kStrNoAnswerInTime), {DeviceAddressText(device), mayHave});
    if (!state.empty()) text += L"\n" + state;
    // The answer may have come while the state was read.
    if (const auto late = GetDeviceMgr()->LateAnswerTo(detail.unanswered))
        text += L"\n" + LateAnswerText(LateCommandAnswer{kind, device, *late});
    else
        text += L"\n" + LoadLangString(kStrListening);
    return text;
}

std::wstring LateAnswerText(const LateCommandAnswer& late) {
    // `answered` is tested before `status`, so a status counts only when there was an answer: 0
    // gives 5466, another value 5467.
    const UINT text = !late.answer.answered     ? kStrNeverAnswered
                      : late.answer.status == 0 ? kStrLateDone
                                                : kStrLateNotDone;
    return FillPlaceholders(LoadLangString(text),
                            {DeviceAddressText(late.device), LoadLangString(WordsOf(late.kind).name),
                             SecondsText(late.answer.delayMs)});
}

void ListenForLateAnswer(DeviceCommandKind kind, const DevConnectInfo& device, const DeviceReplyDetail& detail) {
    if (!CommandEndUnknown(detail)) return;
    // Kind and device are captured by value, as the caller's objects may be gone when the answer
    // comes.
    GetDeviceMgr()->HearLateAnswer(detail.unanswered, [kind, device](const DeviceLateAnswer& answer) {
        int number;
        {
            std::lock_guard lock(g_heardLock);
            number = ++g_heardCount;
            g_heard.emplace_back(number, LateCommandAnswer{kind, device, answer});
            // With 16 kept, the 17th answer drops number 1.
            if (g_heard.size() > kKeptAnswers) g_heard.pop_front();
        }
        // Posted after the entry is stored, so that its number can be found, and outside the lock,
        // which HeardLateAnswer takes too.
        PostDeviceChange(DEVICE_LATE_ANSWER, number, {});
    });
}

std::optional<LateCommandAnswer> HeardLateAnswer(int number) {
    std::lock_guard lock(g_heardLock);
    for (const auto& [n, late] : g_heard)
        if (n == number) return late;
    // The number was never given out, or its answer has been dropped from the queue.
    return std::nullopt;
}
