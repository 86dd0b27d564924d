#pragma once
// The advanced conversion settings (second page of the upper tab) without their
// widgets: how output files are split, time stamps, trigger marks, extraction
// around triggers and the failure strategy, with the limits of the output type.
#include <cstdint>
#include <optional>
#include <string>

// The snapshot the page takes and gives back.
struct AdvancedSettingInfo {
    std::int32_t splitMode = 0;  // 0 by frame count, 1 by size, 2 one target file per source file
    std::uint8_t relativeTime = 0;
    std::int32_t frameCount = 0;
    std::int32_t sizeKB = 0;
    std::int32_t triggerMode = 0;  // 0 identifier, 1 text
    std::uint32_t triggerId = 0;
    std::wstring triggerText;
    std::uint8_t extractAroundTrigger = 0;
    std::int32_t extractMinutes = 0;
    std::int32_t failAbort = 0;  // 1 abort, 0 ignore
};

// The largest frame count per output file of an output type; nullopt outside 0..11.
std::optional<std::int32_t> MaxRowsForType(int type);

class CAdvancedSettingModel {
public:
    static constexpr std::int32_t kMinFrameCount = 10000;
    static constexpr std::size_t kMaxTriggerTextChars = 100;

    // What the output type allows in the panel.
    struct TypeControls {
        std::wstring frameLabel;  // label beside the frame count
        bool sizeAllowed = true;  // split by size offered
        bool timeStampChoice = true;  // relative/absolute radios enabled
        bool triggerChoice = false;   // trigger radios and edits enabled
    };

    AdvancedSettingInfo GetSettingInfo() const;
    // The stored settings; the extract option and its minutes are not part of them.
    void ApplySettingInfo(const AdvancedSettingInfo& info);

    // The page's reaction to a new output type: its maximum rows, then the
    // panel's limits. Nothing happens for a type outside 0..11.
    std::optional<TypeControls> ApplyTypeLimits(int type);
    TypeControls OnOutputTypeChanged(int type);

    // Keeps the frame count within 10,000 .. maximum rows; the message of a
    // correction (empty when none) and the correction flag set.
    std::wstring ValidateFrameCount();
    // Whether a correction happened since the last call; clears the flag.
    bool TakeCorrection();

    // Input checks of the two trigger edits: whether the new text may stand.
    static bool IsValidTriggerIdText(std::wstring_view text);
    static bool IsValidTriggerText(std::wstring_view text);
    // The identifier text read as hexadecimal, up to its first other character.
    static std::uint32_t ParseTriggerId(std::wstring_view text);

    // Fields as the controls show them.
    std::int32_t splitMode = 0;
    std::int32_t frameCount = 2000000;
    std::int32_t sizeKB = 100000;
    std::int32_t maxRows = 2000000;
    std::int32_t timeStampChoice = 1;  // 0 relative, 1 absolute
    std::wstring triggerIdText = L"100";
    std::wstring triggerText = L"Trigger";
    std::int32_t triggerKind = 0;
    std::int32_t extract = 0;
    std::int32_t minutes = 2;
    bool abort = true;

private:
    bool correction_ = false;
};
