#pragma once
// The judgments of the card model that a test build can switch off, one at
// a time, its answer fixed whatever the bytes say: the reads still hold to
// the file's bytes, whatever a judgment decides (each is judgment, not
// bounds). Builds without RECSTORE_RULE_SEAM (every build but that of the
// test under AddressSanitizer that switches them off) have no switch.
#include <cstdint>

namespace recstore {

// Each with the kind of damage it names and the tests that fail with its
// answer fixed to false and to true (scripts/reader-mutants.sh fixes each).
enum class Rule : std::uint32_t {
    // A block header's fields are a logger's: else DTU_DAMAGE_HEADER.
    // CardCases.AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft (both).
    kSound,
    // A sound header's length leads on to the next header: else DTU_DAMAGE_LENGTH.
    // CardCases.BlocksLostBesideMovedWritePositionsAreCountedTrue,
    // CardJudgment.AVersion2RingOfFiveKeepsTheRecordsBesideALostSector.
    kLeads,
    // A chain of headers found after damage is the file's own: the end of a
    // DTU_DAMAGE_HEADER range. CardCases.AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft,
    // CardCases.AReadRefusedWholeKeepsEveryFrameBeforeIt.
    kTrusted,
    // The first records at a place have a frame's shape and go on in time:
    // else DTU_DAMAGE_RECORDS. CardCases.AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft,
    // CardCases.TwoClustersSwappedInBlocksOf223MakeUpNothing.
    kShaped,
    // A block's grid holds to where its length ends: else DTU_DAMAGE_LENGTH.
    // DamageMatrix.CasesOfLongRoundsAreReadInEveryRun,
    // CardJudgment.AVersion2RingOfFiveKeepsTheRecordsBesideALostSector.
    kHolds,
    // A header lost its length alone: DTU_DAMAGE_LENGTH, not DTU_DAMAGE_HEADER.
    // CardJudgment.CopiesOfTheFilesFirstSectorAmongRingsOfFiveKeepTheBlocksBetween,
    // DamageMatrix.EveryDamageKeepsWhatItLeftWhole.
    kLengthOnly,
    // A block goes on from another in time: a DTU_DAMAGE_DUPLICATE took the
    // place of no frame, a DTU_DAMAGE_MISSING counts the copies put in.
    // CardFacts.ABlockPutInBetweenBlocksThatGoOnLostNoFrame, Ver2Loss.ABlockWrittenTwiceIsReadOnce.
    kGoesOn,
    // A block that repeats one read before is a copy: DTU_DAMAGE_DUPLICATE.
    // CardCases.EarlyBlocksCopiedBehindTheEndAndCountedAreReadOnce,
    // CardFacts.BlocksInTheOrderWrittenAreNoCopiesHoweverAlike.
    kCopy,
    // A record has a frame's shape: else DTU_DAMAGE_RECORDS.
    // CardCases.AReadRefusedWholeKeepsEveryFrameBeforeIt, CardCases.TwoClustersSwappedInBlocksOf223MakeUpNothing.
    kRecordShape,
    kCount
};

#ifdef RECSTORE_RULE_SEAM
// The rule switched off (kCount: none) and the answer it gives.
struct RuleSwitch {
    Rule off = Rule::kCount;
    bool answer = false;
};
RuleSwitch& RulesOff();
// The judgment `verdict` of `rule`, or the fixed answer when it is switched off.
inline bool Judged(Rule rule, bool verdict) {
    const RuleSwitch& s = RulesOff();
    return s.off == rule ? s.answer : verdict;
}
// The fixed answer of `rule` (0 or 1), -1 when it judges.
inline int Fixed(Rule rule) {
    const RuleSwitch& s = RulesOff();
    return s.off == rule ? static_cast<int>(s.answer) : -1;
}
#else
constexpr bool Judged(Rule, bool verdict) { return verdict; }
constexpr int Fixed(Rule) { return -1; }
#endif

}  // namespace recstore
