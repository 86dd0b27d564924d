#pragma once
// Conditions on CAN traffic in INI form: trigger conditions of the record
// modes, the rules of the network-transfer filter with its timed block, the
// data-content and message time-out detectors, and the trigger set of a
// configuration in its two forms (file form keeps every list, the device form
// carries only what the trigger mode uses).
#include "app/config/IniDocument.h"
#include "app/config/RecordDesc.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Condition kinds (CanIdCondition::Type).
enum CanIdConditionType : std::int32_t {
    CondFrameId = 0,
    CondErrorFrame = 1,
    CondKey = 2,
    CondDigitalInput = 3,
};

// One condition. Words Op and IdS change meaning with the kind: for an
// error-frame or digital-input condition Op holds the channel (CAN channel or
// input index) and, for a digital input, IdS the edge (0 rising, 1 falling).
struct CanIdCondition {
    std::int32_t Type = 0;
    std::int32_t Reserved = 0;  // not held in INI
    std::int32_t Op = 0;        // 0..5 compare ID with IdS, 6 IdS <= ID <= IdL, 7 outside
    std::int32_t IdS = 0;
    std::int32_t IdL = 0;
    std::int32_t Chnl = 0;
    std::int32_t Ext = 0;
    std::int32_t DataLen = 0;
    std::uint64_t DataMask = 0;
    std::uint64_t DataFilter = 0;
};

struct TimerDataCfg {
    std::int32_t TmPd = 0;
    std::int32_t TmNDA = 0;
    std::wstring TmNDAUD;  // data bytes as hex digits, two per byte
};

constexpr int kDetectMaxRules = 16;

struct DataDetectRule {
    std::int32_t Chn = 0;
    std::uint32_t IDMask = 0;
    std::uint32_t IDFilter = 0;
    std::int32_t DataLen = 0;
    std::uint64_t DataMask = 0;
    std::uint64_t DataFilter = 0;
};

struct DataDetectCfg {
    std::int32_t Enable = 0;
    std::int32_t Num = 0;  // rules in use, 0..16
    std::int32_t Mode = 0;
    std::int32_t StopCon = 0;
    std::int32_t TrgEdge = 0;
    std::array<DataDetectRule, kDetectMaxRules> Rules{};

    void SetDefaults();
};

struct TimeoutDetectRule {
    std::int32_t Chn = 0;
    std::uint32_t ID = 0;
    std::uint32_t Ext = 0;
    std::uint32_t Period = 0;
};

struct TimeoutDetectCfg {
    std::int32_t Enable = 0;
    std::int32_t Num = 0;  // rules in use, 0..16
    std::int32_t Mode = 0;
    std::int32_t StopCon = 0;
    std::int32_t TrgEdge = 0;
    std::int32_t Delay = 0;
    std::array<TimeoutDetectRule, kDetectMaxRules> Rules{};
    void SetDefaults();
};

// A condition: "Type" and the keys of that kind; the reader changes only the
// fields of the kind it reads.
const RecordDesc<CanIdCondition>& CanIdConditionDesc();
// A network-transfer filter rule: frame-ID and error-frame kinds carry keys.
const RecordDesc<CanIdCondition>& NetFltRuleDesc();

// The timed block of a section ([NetFlt]).
const RecordDesc<TimerDataCfg>& TimerDataDesc();
// [DS] and [DST] without their entries; one [DSN] or [DSTN] per rule in use.
const RecordDesc<DataDetectCfg>& DataDetectDesc();
const RecordDesc<DataDetectRule>& DataDetectRuleDesc();
const RecordDesc<TimeoutDetectCfg>& TimeoutDetectDesc();
const RecordDesc<TimeoutDetectRule>& TimeoutDetectRuleDesc();
// "DS"/"DS<i>" and "DST"/"DST<i>"; Num outside 0..16 counts as the nearest bound.
void IniWriteDataDetect(IniDocument& doc, const DataDetectCfg& cfg);
void IniReadDataDetect(const IniDocument& doc, DataDetectCfg& cfg);
void IniWriteTimeoutDetect(IniDocument& doc, const TimeoutDetectCfg& cfg);
void IniReadTimeoutDetect(const IniDocument& doc, TimeoutDetectCfg& cfg);

// Trigger set of a TERVIX configuration ---------------------------------------------------

// Record/trigger modes (GEN TrgMode).
enum TriggerMode : std::int32_t {
    TrgModeContinuous = 0,
    TrgModeStartStop = 1,
    TrgModeTriggerList = 2,
    TrgModeTimerList = 3,
    TrgModeNone = 4,
};

// Longest trigger list the trigger page builds; the timer list holds at most
// kTimerIdsPerChannel identifiers per channel, so no more entries than that.
constexpr int kTriggerListMax = 128;
constexpr int kTimerIdsPerChannel = 256;
// Longest network-transfer filter list the filter page builds.
constexpr int kNetFltListMax = 256;

struct TriggerSetCfg {
    std::int32_t TrgMode = 0;
    CanIdCondition On;   // start rule of mode 1
    CanIdCondition Off;  // stop rule of mode 1
    std::vector<CanIdCondition> TrgList;    // mode 2
    std::vector<CanIdCondition> TimerList;  // mode 3
};

// Bounds of the counts read back.
struct TriggerLimits {
    int TrgListMax = kTriggerListMax;
    int TimerListMax = 2 * kTimerIdsPerChannel;
};

// Most entries a timer list may read back: one identifier list per channel of
// the largest model.
constexpr int kTimerListCap = 4 * kTimerIdsPerChannel;

// GEN TrgMode and, in the file form, the counts of both lists (TrgCnt,
// TimerTrgCnt); a count reads back as that many blank entries, at most the
// list's cap, which the sections then fill.
const RecordDesc<TriggerSetCfg>& TriggerSetDesc();

// The factory condition (a frame-ID rule, IDs idS..3, eight data bytes).
CanIdCondition FactoryCondition(std::int32_t idS);

// File form: GEN TrgMode, [TRGON], [TRGOFF], GEN TrgCnt + [TRG<i>],
// GEN TimerTrgCnt + [TimerTrg<i>]; every list whatever the mode.
void IniWriteTriggersFile(IniDocument& doc, const TriggerSetCfg& cfg);
// Reads the same; the start/stop rules keep the fields their sections do not carry.
void IniReadTriggersFile(const IniDocument& doc, TriggerSetCfg& cfg, const TriggerLimits& limits);

// How the device form treats the modes that carry no rules.
enum class DeviceTriggerStyle {
    Classic,  // modes 0 and 4: TrgCnt 0; other unknown modes: no TrgCnt. Reading
              // clears both rules and both lists first.
    Mini,     // every mode without rules: TrgCnt 0. Reading changes the rules or
              // list of the mode only when TrgCnt is above 0.
};

// Device form: GEN TrgMode and the one set of rules the mode uses as
// TrgCnt + [TRG<i>] (mode 1: the start and stop rules as TRG0 and TRG1).
void IniWriteTriggersDevice(IniDocument& doc, const TriggerSetCfg& cfg, DeviceTriggerStyle style);
void IniReadTriggersDevice(const IniDocument& doc, TriggerSetCfg& cfg, const TriggerLimits& limits,
                           DeviceTriggerStyle style);
