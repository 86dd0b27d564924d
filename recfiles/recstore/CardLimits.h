#pragma once
// The numbers the record readers judge a card's damage by.
#include <cstddef>
#include <cstdint>

namespace recstore {

// Every number damage is judged by, why it is what it is, and the test that
// pins it (CardDamage, CardCases and DamageMatrix are recstore tests).
struct Card {
    // A card loses, repeats and swaps whole sectors and clusters, and a file
    // begins on a cluster. CardCases.TheFilesOwnEarlierBytesOverALaterSectorMakeUpNothing,
    // CardDamage.TwoClustersSwappedMakeUpNothingAndAreNamedForWhatTheyAre;
    // zeros from half a sector on are a record's own bytes
    // (CardFacts.ZerosOfALostSectorOverTheLastRecordsBytesAreNamed).
    static constexpr std::uint64_t kSector = 512;
    static constexpr std::uint64_t kCluster = 4096;
    // Frames of a bus within this of each other go on from each other; a
    // clock that is set moves every frame after it, not a few. A bus's
    // slowest frames, a heartbeat, come some seconds apart: steps of 7 s are
    // a bus's own, which tell its records behind damage and keep those
    // beside it (CardFacts.ASlowBusIsFoundBehindDamage); frames 12 s apart are a
    // bus falling quiet, which tells no leap of a clock
    // (CardFacts.ABusThatRepeatsItselfAfterAQuietSpellIsReadWhole). Steps
    // are counted in whole seconds: a heartbeat every 10 s from a timer late
    // by microseconds steps no further than one on time
    // (CardNumbers.AHeartbeatEveryTenSecondsGoesOnBesideOtherBytesHoweverLateItsTimer;
    // one second down fails it, one up, 11 s, lies inside what the tests pin:
    // steps of 12 s still tell a bus falling quiet).
    // CardDamage.AFewBytesOverwrittenAlterOnlyTheRecordsTheyReach.
    static constexpr std::uint64_t kCloseBySeconds = 10;
    // The steps between frames of a block that tell its bus's own quiet
    // beside zeros, and beside other bytes between frames as read, at a
    // cluster's edge and among a cluster's frames (the upper quartile of
    // them, twice over): a bus heard every 11 to 60 s goes on across other
    // bytes over a block header
    // (CardNumbers.AQuietBusGoesOnBesideOtherBytesOverABlockHeader); fewer
    // tell nothing, and the steps heard in the blocks before speak instead. A
    // choice no test pins: halved or doubled, the quartile of a periodic
    // bus's steps, or the steps heard before, give the same quiet on every
    // bus the tests hold (RulesOffWhole.AQuietBusDamagedReadJudgedKeepsWhatTheDamageLeftWhole).
    static constexpr std::size_t kQuietSteps = 8;
    // Other bytes over records reach this far: the records they may have
    // altered beside what shows. On a quiet bus, whose steps tell nothing,
    // the records beside them are taken so far and no further
    // (CardNumbers.OtherBytesOnAQuietBusTakeTheRecordsTheyReachAndNoMore).
    // CardDamage.BytesOverABlockHeaderMakeUpNothing.
    static constexpr std::uint32_t kReach = 64;
    // A block's records have a frame's shape when three in four of its first
    // so many do: a header found by chance leads to bytes of no shape.
    // DamageMatrix.EveryDamageKeepsWhatItLeftWhole.
    static constexpr std::uint32_t kShapeLooked = 16;
    // A chain of headers found after damage is the file's own when it holds
    // for two blocks and past the end of the cluster it begins in (a cluster
    // of another place's bytes holds a chain that ends with it) or up to a
    // sector the card lost inside it
    // (CardNumbers.OneFrameBlocksBetweenTwoCloseLostSectorsAreRead), or to
    // the end of the file, or to its last sector, part-filled and lost
    // (CardFacts.OneFrameBlocksOfAQuietBusBehindOtherBytesAreReadUpToALostLastSector);
    // so many blocks are followed at most, and a chain
    // that holds so far is the file's own (CardNumbers.OneFrameBlocksBetweenLostSectorsAreRead),
    // though other bytes break it inside its cluster: one more, and it is lost
    // (CardNumbers.AChainOfOneFrameBlocksThatHoldsSoFarIsTheFilesOwnThoughItBreaksInItsCluster).
    // No reading tells half of it: the file's own chains are trusted sooner
    // still, and another place's chains it would trust sooner are left out
    // by the copies and clusters out of place. It bounds the walk's work
    // more than it judges.
    // CardDamage.ClustersSwappedOrCopiedOnABusLoseNoBlockTheyLeftWhole.
    static constexpr int kChainHops = 2;
    static constexpr int kChainLooked = 64;
    // Around a cluster's edge, the largest step between the frames of so many
    // records on either side tells whether the times break there: more than
    // a bus sends in one burst, so that its pause between bursts is among
    // them; so many clusters of another place's bytes lie in a row at most:
    // ten of another recording are told as such, and a clock set back and
    // right again at clusters' edges twenty apart is not
    // (CardNumbers.ARunOfAnotherPlacesClustersEndsWithinSixteen).
    // A bus of 29 messages sends bursts of 29 frames: 16 records on either
    // side of an edge where a burst begins hold no pause, and clusters
    // swapped there are not told swapped
    // (CardFacts.ClustersSwappedOnABusOfBurstsAreReadBackInOrder).
    // CardDamage.TwoClustersSwappedMakeUpNothingAndAreNamedForWhatTheyAre,
    // DamageMatrix.EveryDamageKeepsWhatItLeftWhole (long rounds).
    static constexpr std::size_t kStepsAround = 32;
    static constexpr std::size_t kClustersAway = 16;
    // A bus sends its messages again and again: a cluster beside damage of
    // whose frames fewer than one in so many carry a channel and identifier
    // of the frames around (so many at least) is another bus's. Another bus
    // a gateway forwards one message in six to is another bus
    // (CardFacts.AClusterOfAnotherBusIsToldByItsMessages); a tester's
    // readout filling three in five of a cluster's frames is the bus's own
    // (CardFacts.ADiagnosticReadoutBesideDamageIsTheBusOwn). A hundred
    // frames around tell a bus's schedule, fifty (where a readout fills the
    // cluster) do not (CardFacts.AHundredFramesAroundDamageTellTheBusAndFiftyDoNot).
    // DamageMatrix.CasesOfLongRoundsAreReadInEveryRun.
    static constexpr std::size_t kOtherBusShare = 4;
    static constexpr std::size_t kBusFramesTold = 64;
    // Bytes read a few bytes off their grid rarely give this many records in
    // a row that have a frame's shape and go on in time; so many behind
    // bytes lost at the end are read on the grid the end gives
    // (CardNumbers.ThreeRecordsBehindBytesLostInTheLastBlockAreReadOnTheGridTheEndGives).
    // CardDamage.BytesPutInWhereTheClockWentBackMakeUpNothing.
    static constexpr std::size_t kOffGridRecords = 3;
    // A clock's seconds fit 32 bits: a time beyond them is other bytes (a
    // bit the card flipped high in a time lands there), one below them a
    // clock's, a recording of 2040 as well (CardFacts.AClockCountsThirtyTwoBitsOfSeconds).
    // Where the header tells no last time, the file's times reach as far as
    // a clock's: a clock set six years on (a year typed wrong) stays within
    // them (CardNumbers.ATimeInTheDataIsAFrameWhereTheClockLeavesTheFilesTimes).
    // No clock and no flipped bit lands within a second of the edge itself.
    static constexpr std::uint64_t kClockSeconds = std::uint64_t{1} << 32;
    // A clock set while recording puts frames up to a day beyond the
    // header's first and last times: one set back 18 hours, half a world
    // away, stays within them, and its frames behind bytes lost at the end
    // of the file are found on the grid that ends with it
    // (CardNumbers.AClockSetBackHalfAWorldAwayKeepsTheFramesBehindBytesLostAtTheEnd).
    // Other bytes read as a time land centuries away: no reading tells
    // twice a day from it. CardDamage.AClockThatLeavesTheFilesTimesIsNoDamage.
    static constexpr std::uint64_t kClockStepsSeconds = 24 * 3600;
    // No logger writes a block anywhere near this big: a larger length is
    // damage, and trusting it would size a buffer from the file. A bound on
    // the room a block may take, not a judgment: the reader reads alike at
    // twice and half of it.
    static constexpr std::uint32_t kMaxBlock = 64u << 20;
    // A card's copy of the file's own bytes is followed this far at most,
    // and its like looked for so far back: a bound on the search's work, not
    // a judgment. A copy from further back breaks the times where it lies
    // and is left out as other bytes; no reading tells twice this reach from
    // half of it (DamageCost.ZerosBehindTheRecordsCostTheReaderNoMoreThanItsWindow
    // holds the cost).
    static constexpr std::uint64_t kCopyFarthest = 1u << 20;
    // A search for the copy that reaches a sector's edge compares so many
    // bytes at most before it gives up on that edge: where bytes repeat at
    // every distance (zeros the card lost), following each would compare
    // the damage with itself, megabytes for every sector of it.
    // DamageCost.ZerosBehindTheRecordsCostTheReaderNoMoreThanItsWindow, RulesOff.NoJudgmentReadsOutsideTheFile.
    static constexpr std::uint64_t kCopyCompared = 4u << 20;
    // A header's start below 8 hours after 1970, or past 32 bits of
    // seconds, was never a recording's (the latter is where other bytes land).
    // CardDamage.AVersion2HeaderWhoseStartIsLostIsNamed (framexport),
    // CardFacts.AClockCountsThirtyTwoBitsOfSeconds.
    static constexpr std::uint64_t kMinStartMs = 28800000;
    static constexpr std::uint64_t kMaxStartMs = kClockSeconds * 1000;
    // A version-2 header's seconds word sets its start as a clock is set:
    // more than a day is other bytes. Of 18 hours either way it is a clock
    // set half a world away, of a day and a half other bytes
    // (CardFacts.AVersion2SecondsWordSetsTheStartByUpToADay).
    // CardCases.AVersion2SecondsWordDamagedAloneIsNamedAndNotAdded.
    static constexpr std::int64_t kMaxSecondsWord = 86400;
    // The slot of a ring's oldest record when neither its header nor its
    // times tell it. CardDamage.BytesOverABlockHeaderMakeUpNothing.
    static constexpr std::size_t kRingUnknown = ~std::size_t{0};
    // The bytes a search through damage reads at once: the room a reader
    // holds for it, however long the damage. A bound on the room, not a
    // judgment: the reader reads alike at twice and half of it
    // (DamageCost.ZerosBehindTheRecordsCostTheReaderNoMoreThanItsWindow holds the cost).
    static constexpr std::size_t kSearchBytes = 64u << 10;
};

// Whether a frame at `b` goes on from one at `a`, `records` records later,
// when the frames around step forward by at most `step`: the one rule for
// "goes on from" (a bus that sends in bursts steps twice as far at times).
inline bool GoesOnBy(std::uint64_t a, std::uint64_t b, std::uint64_t records, std::uint64_t step) {
    return b >= a && b - a <= records * (2 * step + 1);
}

}  // namespace recstore
