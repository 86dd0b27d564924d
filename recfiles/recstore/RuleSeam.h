#pragma once
// The card model's judgments, one row each: every judgment that leaves
// records out, calls a block a copy or moves records, with what it proves,
// the numbers of CardLimits.h (`Card`) it is judged by, the damage it names
// and the test whose bytes need it. A test build can switch each off, its
// answer fixed whatever the bytes say (RECSTORE_RULE_SEAM: the test under
// AddressSanitizer that switches them off, and scripts/reader-mutants.sh);
// the reads still hold to the file's bytes, whatever a judgment decides.
// Other builds have no switch. docs/ConversionRoad.md holds the same table.
#include "recfiles/recstore/RecStore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace recstore {

enum class Rule : std::uint32_t {
    kWhole,
    kSound,
    kLeads,
    kTrusted,
    kShaped,
    kHolds,
    kLengthOnly,
    kGoesOn,
    kRecordShape,
    kRetried,
    kUncounted,
    kPutIn,
    kPastEnd,
    kLikeOutOfPlace,
    kCardCopy,
    kLeap,
    kOutOfPlace,
    kOtherBus,
    kOffItsGrid,
    kOffGridRun,
    kNoClock,
    kTimesOverwritten,
    kBrokenBeside,
    kRecordsCopied,
    kZerosOverLast,
    kHeaderCount,
    kRingOrder,
    kSwapped,
    kCut,
    kCutOffGrid,
    kCount
};

struct RuleRow {
    Rule rule;
    const char* name;     // as the damage list, the trace and the docs name it
    const char* proves;   // what it proves
    const char* numbers;  // the `Card` numbers it is judged by
    std::uint32_t damage;  // the kind of damage it names
    const char* image;    // the tests whose bytes need it, its answer fixed never (and always): "a; b"
};

inline constexpr RuleRow kRules[] = {
    {Rule::kWhole, "whole",
     "A chain of sound blocks, its header's written fields holding to it, no sector again among its records and only "
     "zeros behind it, is whole: every record is read as written, nothing judged, but those sectors the card lost touch.",
     "kSector", 0,
     "CardImages.EachImageGivesWhatItsBytesProve"},
    {Rule::kSound, "sound",
     "A block header's fields are those a logger writes.",
     "kMaxBlock", DTU_DAMAGE_HEADER,
     "CardCases.AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft"},
    {Rule::kLeads, "leads",
     "A sound header's length leads on to the next header.",
     "", DTU_DAMAGE_LENGTH,
     "CardCases.ALaterBlockCopiedBehindTheEndWithinItsLastSecondIsReadOnce"},
    {Rule::kTrusted, "trusted",
     "A chain of headers found after damage is the file's own.",
     "kChainHops, kChainLooked, kCluster", DTU_DAMAGE_HEADER,
     "CardCases.AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft"},
    {Rule::kShaped, "shaped",
     "The first records at a place have a frame's shape and go on in time.",
     "kShapeLooked, kCloseBySeconds", DTU_DAMAGE_RECORDS,
     "CardCases.AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft"},
    {Rule::kHolds, "holds",
     "A block's grid holds to where its length ends.",
     "", DTU_DAMAGE_LENGTH,
     "Ver2Reader.DamagedBlockLengthsAreReadUpToTheNextBlock"},
    {Rule::kLengthOnly, "length only",
     "A header lost its length alone, its other fields whole.",
     "", DTU_DAMAGE_LENGTH,
     "CardFacts.AClusterOfAnotherBusIsToldByItsMessages"},
    {Rule::kGoesOn, "goes on",
     "A block goes on in time from the block before it.",
     "kCloseBySeconds", DTU_DAMAGE_DUPLICATE,
     "CardFacts.ABlockPutInBetweenBlocksThatGoOnLostNoFrame"},
    {Rule::kRecordShape, "record shape",
     "A record has a frame's shape: a length, an identifier and a time a frame has.",
     "kClockSeconds", DTU_DAMAGE_RECORDS,
     "CardCases.AReadRefusedWholeKeepsEveryFrameBeforeIt"},
    {Rule::kRetried, "retried",
     "A block again right behind its like is a retried write.",
     "", DTU_DAMAGE_DUPLICATE,
     "CardJudgment.ACopyNamesWhatProvedIt"},
    {Rule::kUncounted, "uncounted",
     "A block again past all the file header counts, or the one too many, was never written.",
     "", DTU_DAMAGE_DUPLICATE,
     "CardCases.ABlockABusRepeatsAtItsEdgeIsNoCountedLoss"},
    {Rule::kPutIn, "put in",
     "A run of blocks again that the blocks around it go on without, nearer the block before it than its end, was put"
     " in.",
     "kCloseBySeconds", DTU_DAMAGE_DUPLICATE,
     "CardFacts.ABlockPutInBetweenBlocksThatGoOnLostNoFrame"},
    {Rule::kPastEnd, "past the end",
     "A block again behind the recording's last block or last time is a copy.",
     "", DTU_DAMAGE_DUPLICATE,
     "CardCases.EarlyBlocksCopiedBehindTheEndAndCountedAreReadOnce"},
    {Rule::kLikeOutOfPlace, "like out of place",
     "A block again whose like lies out of its own place in time: the like was put in.",
     "", DTU_DAMAGE_DUPLICATE,
     "DamageMatrix.EveryDamageKeepsWhatItLeftWhole"},
    {Rule::kCardCopy, "card's copy",
     "A block again whole sectors after its like, the copied bytes reaching a sector's edge, is a card's copy.",
     "kSector, kCopyFarthest, kCopyCompared", DTU_DAMAGE_DUPLICATE,
     "DamageMatrix.EveryDamageKeepsWhatItLeftWhole"},
    {Rule::kLeap, "leap",
     "A block again that leaps forward from the block before it further than the bus ever stepped is a copy.",
     "kCloseBySeconds", DTU_DAMAGE_DUPLICATE,
     "CardCases.ALaterBlockCopiedBehindTheEndWithinItsLastSecondIsReadOnce"},
    {Rule::kOutOfPlace, "clusters out of place",
     "Records whose times break at a cluster's edge and again at a later one, those around going on from each other, "
     "are another place's bytes.",
     "kCluster, kStepsAround, kClustersAway, kCloseBySeconds, kQuietSteps", DTU_DAMAGE_RECORDS,
     "DamageMatrix.CasesOfLongRoundsAreReadInEveryRun"},
    {Rule::kOtherBus, "another bus",
     "A cluster beside damage whose frames hardly carry a channel and identifier of the frames around is another "
     "bus's.",
     "kOtherBusShare, kBusFramesTold, kShapeLooked, kQuietSteps", DTU_DAMAGE_RECORDS,
     "CardFacts.AClusterOfAnotherBusIsToldByItsMessages"},
    {Rule::kOffItsGrid, "off its grid",
     "A record whose time leaves the file's and goes on from neither record beside it, holding a few bytes on a 64-bit"
     " time within a day of the frame before, lies off its grid.",
     "kClockStepsSeconds, kCloseBySeconds", DTU_DAMAGE_RECORDS,
     "CardRows.ACopyOffTheGridKeepsEveryRecordItLeftWhole"},
    {Rule::kOffGridRun, "off-grid run",
     "Records that read a few bytes on as frames in a row that go on in time, where on their grid they do not, are "
     "another record's bytes.",
     "kOffGridRecords, kCloseBySeconds", DTU_DAMAGE_RECORDS,
     "CardRows.TheFilesOwnBytesCopiedOffTheirGridAreNoFrames"},
    {Rule::kNoClock, "beyond the clock",
     "Records most of whose 64-bit times lie beyond 32 bits of seconds are other bytes, no clock set.",
     "kClockSeconds", DTU_DAMAGE_RECORDS,
     "CardRows.TimesBeyondThirtyTwoBitsOfSecondsAreNoClocksAndNamed"},
    {Rule::kTimesOverwritten, "times overwritten",
     "Records whose times leave those of the frames on both sides, while those go on from each other, had their times"
     " overwritten.",
     "kReach, kCloseBySeconds", DTU_DAMAGE_RECORDS,
     "CardRows.ATimeOverwrittenBetweenFramesThatGoOnIsNamedNotReadAnHourAway"},
    {Rule::kBrokenBeside, "broken beside damage",
     "Records beside damage whose times break from those on their other side are its bytes.",
     "kReach, kCloseBySeconds, kQuietSteps", DTU_DAMAGE_RECORDS,
     "CardDamage.BytesOverABlockHeaderMakeUpNothing"},
    {Rule::kRecordsCopied, "records copied",
     "Records like earlier ones whole sectors back, the copied bytes reaching a sector's edge, are a card's copy.",
     "kSector, kCopyFarthest, kCopyCompared", DTU_DAMAGE_RECORDS,
     "CardJudgment.CopiesOfTheFilesFirstSectorAmongRingsOfFiveKeepTheBlocksBetween; "
     "CardRows.ABusWhoseClockWentBackRepeatsRecordsWholeSectorsApartAndIsNoCopy"},
    {Rule::kZerosOverLast, "zeros over the last record",
     "Zeros the file ends with from a sector's edge inside its last record, over bytes it uses, lose it, named over"
     " it.",
     "kSector", DTU_DAMAGE_ZEROS,
     "CardFacts.ZerosOfALostSectorOverTheLastRecordBehindOtherDamageLoseIt"},
    {Rule::kHeaderCount, "header count",
     "Records a version-3 header counts that were neither read nor named lost are lost where the data end.",
     "", DTU_DAMAGE_MISSING,
     "CardFacts.APowerLossAtABlockEdgeIsToldWithWhatTheHeaderProves"},
    {Rule::kRingOrder, "ring in time order",
     "A version-2 ring whose frames from the header's write position go back in time is read from the place its times"
     " tell, where that joins the blocks around it.",
     "", DTU_DAMAGE_RING,
     "Ver2Loss.WritePositionOffAWholeRecordMakesUpNoFrames"},
    {Rule::kSwapped, "clusters swapped",
     "Two clusters whose records on the chain go on in the order written only when put back in place were swapped on "
     "the card.",
     "kCluster, kStepsAround, kClustersAway, kCloseBySeconds", DTU_DAMAGE_SWAPPED,
     "CardCases.AVersion2FileWhoseFirstClusterWasSwappedIsReadInPlaceAndNamedSwapped"},
    {Rule::kCut, "cut",
     "A sound header whose block runs past the file's end, with no chain to the end among its records, is the last "
     "block, cut.",
     "", DTU_DAMAGE_CUT,
     "CardCases.AFileCutBeforeItsFirstWholeRecordOpensAndNamesTheCut"},
    {Rule::kCutOffGrid, "cut off its grid",
     "The last records of a cut block that go on in time on the grid the file's end gives, where the block's own grid"
     " gives out, were moved off it by bytes lost or put in.",
     "kShapeLooked, kOffGridRecords", DTU_DAMAGE_CUT,
     "CardCases.AFileCutBeforeItsFirstWholeRecordOpensAndNamesTheCut"},
};

constexpr bool RowsInOrder() {
    for (std::size_t k = 0; k < std::size(kRules); ++k)
        if (kRules[k].rule != static_cast<Rule>(k)) return false;
    return std::size(kRules) == static_cast<std::size_t>(Rule::kCount);
}
static_assert(RowsInOrder(), "a row for every rule, in the order of Rule");

constexpr const RuleRow& RowOf(Rule rule) { return kRules[static_cast<std::size_t>(rule)]; }

// The rule switched off (kCount: none) and the answer it gives.
struct RuleSwitch {
    Rule off = Rule::kCount;
    bool answer = false;
};

// The switch "<name> always" or "<name> never" names: the row whose name is
// all the text before the answer (no row when none is, or the answer is
// neither word).
inline RuleSwitch SwitchNamed(const char* named) {
    if (!named) return {};
    const char* space = std::strrchr(named, ' ');
    if (!space) return {};
    const bool always = std::strcmp(space + 1, "always") == 0;
    if (!always && std::strcmp(space + 1, "never") != 0) return {};
    const std::size_t n = static_cast<std::size_t>(space - named);
    for (const RuleRow& row : kRules)
        if (std::strlen(row.name) == n && std::strncmp(named, row.name, n) == 0) return RuleSwitch{row.rule, always};
    return {};
}

#ifdef RECSTORE_RULE_SEAM
// At first the one LS_RULE_OFF names: a mutant run switches it off without a
// build of its own.
inline RuleSwitch& RulesOff() {
    static RuleSwitch rules = SwitchNamed(std::getenv("LS_RULE_OFF"));
    return rules;
}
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
