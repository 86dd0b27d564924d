// Undamaged recordings of every shape a logger makes: quiet buses and busy
// ones, clocks set back and forward by seconds to days, rings and blocks of
// 1 to 2,000 records, recordings of an hour to two days, zeros behind the
// data. Each is read whole: every record in its place, nothing named; and
// each damaged every way loggers and cards damage files.
// LS_WHOLE_ROUNDS=n reads n times as many shapes (a long run: 40 or more);
// LS_WHOLE_SEED=n reads the shape of seed n alone.
#include "recfiles/recstore/tests/CardTestUtil.h"

namespace rectest {

namespace {

int WholeRounds() { return testkit::EnvCount("LS_WHOLE_ROUNDS", 1); }

// Shapes whose reading failed in long runs, read in every run: blocks of
// one record on a quiet bus, its clock set back so that a frame whose
// payload never changes comes again to the microsecond; a bus that falls
// quiet for a minute between frames; a clock set back where a card's
// cluster begins (172); a quiet bus in blocks of 20 (85); a cluster of
// zeros over the last block's header, its last records behind (408), or
// over the last block whole, zeros behind it (128); the last sector,
// part-filled, zeros over the last block's records, version 3 plain (95,
// 309, 327) or every other block compressed (192, 202, 289, 409, 436), or
// over the last block's header (319); zeros over a version-2 ring's write
// position, the records before them read (72, 90, 138, 147, 216, 236, 433);
// the last sector, part-filled, zeros over a version-2 record's data and the
// blocks the header counts behind it (435), or over the data of the last
// record alone, a payload that changes (584, 1101); a version-2 file cut
// inside a block header (1057, 1261); a cluster of zeros over a block's
// header whose records behind it step back where the clock was set back,
// not where its ring was written from (249); a cluster of zeros from among
// the last records of a block to the zeros behind the chain, less than a
// sector before its end, version 2 (109, 235) or 3 plain (84); a busy bus in
// version-2 blocks of one record, its clock set back so that runs of its
// blocks come again byte for byte, a frame more on one side behind some (493);
// a version-2 header as of an earlier block, the file cut inside a block
// header behind it (534, 1330); a version-3 header as of an earlier block,
// the file cut just behind it (635); a version-2 cluster of zeros over the
// headers of the last block and the one before, the last records behind
// (620); a version-2 sector of zeros right behind a block that one a day
// earlier repeats byte for byte, a clock set back a day on a quiet bus (1024).
constexpr std::uint32_t kFoundShapes[] = {72,  76,  84,  85,   90,   95,   109,  128,  138,  147,  172,  192,  202, 216,
                                          235, 236, 249, 289,  309,  319,  327,  408,  409,  433,  435,  436,  493, 534,
                                          584, 620, 635, 647,  824,  1024, 1044, 1057, 1074, 1101, 1110, 1261, 1330};

// The seeds of this run: the first 48 x rounds, then those found; dealt
// in turn to LS_WHOLE_PARTS entries, this one LS_WHOLE_PART.
std::vector<std::uint32_t> RunSeeds() {
    if (const int one = testkit::EnvCount("LS_WHOLE_SEED", 0, 0); one > 0) return {static_cast<std::uint32_t>(one)};
    std::vector<std::uint32_t> all;
    const std::uint32_t count = 48 * static_cast<std::uint32_t>(WholeRounds());
    for (std::uint32_t seed = 1; seed <= count; ++seed) all.push_back(seed);
    for (const std::uint32_t seed : kFoundShapes)
        if (seed > count) all.push_back(seed);
    std::vector<std::uint32_t> seeds;
    for (std::size_t k = 0; k < all.size(); ++k)
        if (testkit::InEnvPart("LS_WHOLE_PARTS", "LS_WHOLE_PART", k)) seeds.push_back(all[k]);
    return seeds;
}

}  // namespace

TEST(WholeFiles, EveryUndamagedShapeIsReadWholeAndNamesNothing) {
    for (const std::uint32_t seed : RunSeeds()) {
        const WholeShape s = ShapeOfSeed(seed);
        SCOPED_TRACE(s.what);
        const Account a = ReadAccount(s.bytes);
        ASSERT_TRUE(a.header);
        EXPECT_EQ(a.Damage(), "");
        EXPECT_EQ(a.records.size(), s.r.records.size());
        EXPECT_TRUE(a.records == s.r.records);
    }
}


TEST(WholeFiles, EachShapeDamagedEachWayLosesOnlyWhatTheDamageTouched) {
    // The undamaged shapes above, each damaged every way as loggers and
    // cards damage files, one way at a time. What is read is what the
    // undamaged file's plain reading gives, less only the records whose
    // bytes or block header the damage touched, in order, nothing made up;
    // a missing record is never plain success; every count is true, or
    // "at least" no more than the loss, or unknown.
    for (const std::uint32_t seed : RunSeeds()) {
        const WholeShape s = ShapeOfSeed(seed);
        for (int way = 0; way < kWays; ++way) {
            const std::optional<DamagedShape> d = DamagedOneWay(s, seed, static_cast<Way>(way));
            if (!d) continue;
            SCOPED_TRACE(s.what + ": " + d->what);
            const Account a = ReadAccount(d->bytes);
            ExpectOnlyTouchedLost(a, Touched(s.r, d->touched), 0, d->kind);
            if (d->nothing) {
                EXPECT_EQ(a.Damage(), "");
            }
        }
    }
}

namespace {

// Version-3 shapes whose header counted no records lost a sector or cluster
// that ran on into the zeros behind the chain: the loss was counted short.
constexpr std::uint32_t kCountZeroShapes[] = {19, 208, 228, 274, 329, 454, 464};

}  // namespace

TEST(WholeFiles, AVersion3CountOfZeroWithZerosAnywhereLosesOnlyWhatTheZerosTouched) {
    // A version-3 header whose count of records is 0 (the format's
    // unknown), and a sector or a cluster the card lost: what is read is
    // what the zeros alone leave, and where they took blocks that nothing
    // counts, the count is no number (the header's count told it before).
    std::vector<std::uint32_t> seeds = RunSeeds();
    if (testkit::EnvCount("LS_WHOLE_SEED", 0, 0) == 0)
        for (const std::uint32_t seed : kCountZeroShapes)
            if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end() && testkit::InEnvPart("LS_WHOLE_PARTS", "LS_WHOLE_PART", seed))
                seeds.push_back(seed);
    for (const std::uint32_t seed : seeds) {
        const WholeShape s = ShapeOfSeed(seed);
        if (!s.r.v3) continue;
        for (const Way way : {kSector, kCluster}) {
            const std::optional<DamagedShape> d = DamagedOneWay(s, seed, way);
            if (!d) continue;
            SCOPED_TRACE(s.what + ": its count of records 0, " + d->what);
            ExpectOnlyTouchedLost(ReadAccount(PutLe32(d->bytes, 56, 0)), Touched(s.r, d->touched), 0, d->kind);
        }
    }
}

TEST(WholeFiles, BlocksThatMayBeCopiesBehindAHeaderAsOfTheBlockBeforeAreNoLossCountedNone) {
    // A quiet bus in version-2 blocks of one record, its clock set back a
    // day: 114,240 bytes of its chain come again byte for byte up to the
    // chain's end, as a card that wrote those sectors again would leave
    // them. Its header as of a block before them, and the file cut behind:
    // the blocks behind the header's last may be copies or the logger's
    // own, and nothing tells which. Those the reading leaves out may be
    // lost, never counted as none.
    const WholeShape s = ShapeOfSeed(1151);
    const std::optional<DamagedShape> d = DamagedOneWay(s, 1151, kStaleAndCut);
    ASSERT_TRUE(d);
    SCOPED_TRACE(s.what + ": " + d->what);
    std::size_t last = 0;  // the header's last block
    for (int b = 3; b >= 0; --b) last = last << 8 | static_cast<std::uint8_t>(d->bytes[16 + static_cast<std::size_t>(b)]);
    const std::size_t k = static_cast<std::size_t>(std::find(s.r.at.begin(), s.r.at.end(), last) - s.r.at.begin()) + 1;
    ASSERT_LT(k, s.r.at.size());
    Ranges doubt = d->touched;
    doubt.emplace_back(s.r.at[k], s.bytes.size());
    ExpectOnlyTouchedLost(ReadAccount(d->bytes), Touched(s.r, doubt));
}

}  // namespace rectest
