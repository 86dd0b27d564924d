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

// A recording of the shape the seed picks, as a logger writes it (a
// version-3 header counts its records); `zeros` behind it.
struct WholeShape {
    std::string what;
    std::string bytes;
    Recording r;
};

WholeShape ShapeOfSeed(std::uint32_t seed) {
    testkit::Mutator rng(seed);
    static const std::size_t kPerBlock[] = {1, 5, 20, 100, 512, 2000};
    static const std::int64_t kSteps[] = {1, 30, 3600, 86400, 3 * 86400};
    const bool quiet = rng.Below(2) == 0;
    gen::BusSpec spec;
    spec.seed = seed;
    spec.counters = true;
    spec.values = rng.Below(2) == 1;
    spec.jitterUs = 20;
    std::uint64_t hours = 0;
    std::size_t frames = 0;
    if (quiet) {
        // (Two messages, each every 20 to 120 s: a frame every 10 to 60 s.)
        spec.messages = 2;
        spec.periodsMs = {static_cast<std::uint32_t>(20000 + 10000 * rng.Below(11))};
        hours = 1 + rng.Below(48);
        frames = static_cast<std::size_t>(hours * 3600000 / (spec.periodsMs[0] / 2));
    } else {
        spec.messages = 5 + rng.Below(30);
        spec.periodsMs = {1, 10, 20, 100};
        frames = 2000 + rng.Below(8000);
    }
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, frames);
    // Up to two clock settings, back or forward by a second to days.
    std::vector<gen::ClockSet> sets;
    for (std::size_t n = rng.Below(3), k = 0; k < n; ++k) {
        const std::int64_t by = kSteps[rng.Below(std::size(kSteps))] * 1000000 * (rng.Below(2) == 0 ? -1 : 1);
        sets.push_back({bus[(k + 1) * bus.size() / (n + 1)].at, by});
    }
    const int packing = static_cast<int>(rng.Below(4));
    const std::size_t perBlock = kPerBlock[rng.Below(std::size(kPerBlock))];
    WholeShape s;
    s.r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros, sets), packing, kHeaderTime + rng.Below(1000), perBlock, perBlock);
    s.bytes = s.r.bytes;
    if (s.r.v3) {
        const auto items = static_cast<std::uint32_t>(s.r.records.size());
        for (int b = 0; b < 4; ++b) s.bytes[56 + static_cast<std::size_t>(b)] = static_cast<char>(items >> (8 * b));
    }
    const std::size_t zeros = rng.Below(2) == 0 ? 0 : 1 + rng.Below(3 * 4096);
    s.bytes.append(zeros, '\0');
    s.what = std::string(PackingName(packing)) + ", " + (quiet ? "quiet bus, " + std::to_string(hours) + " h" : "busy bus") + ", " +
             std::to_string(frames) + " frames, " + std::to_string(sets.size()) + " clock settings, blocks of " +
             std::to_string(perBlock) + ", " + std::to_string(zeros) + " zeros behind, seed " + std::to_string(seed);
    return s;
}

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
// sector before its end, version 2 (109, 235) or 3 plain (84).
constexpr std::uint32_t kFoundShapes[] = {72,  76,  84,  85,  90,  95,  109, 128, 138, 147,  172,  192,  202,  216,  235,  236, 249, 289,
                                          309, 319, 327, 408, 409, 433, 435, 436, 584, 647, 824, 1044, 1057, 1074, 1101, 1110, 1261};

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

namespace {

// The ways a file is damaged: a header field the format allows as unknown
// left 0; the header never brought up to date (a power loss); the header
// brought up to date last some blocks before the end, and the file cut
// behind that; a cut anywhere; one sector or one cluster of zeros anywhere;
// the last sector, part-filled, zeros.
enum Way { kFieldZero, kNeverUpdated, kStaleAndCut, kCut, kSector, kCluster, kTail, kWays };

struct DamagedShape {
    std::string what, bytes;
    Ranges touched;
    std::uint32_t kind = 0;  // a line of this kind is named (0: any)
    bool nothing = false;    // nothing may be named
};

// The shape damaged the way `way`, its places picked by `seed` (none where
// the file has no room for that damage).
std::optional<DamagedShape> DamagedOneWay(const WholeShape& s, std::uint32_t seed, Way way) {
    testkit::Mutator rng(seed * 7919u + static_cast<std::uint32_t>(way));
    const Recording& r = s.r;
    const bool v3 = r.v3;
    const std::size_t size = s.bytes.size(), header = v3 ? 64 : 24, blocks = r.at.size() - 1;
    DamagedShape d;
    d.bytes = s.bytes;
    switch (way) {
    case kFieldZero: {
        const bool length = rng.Below(2) == 0;
        d.what = length ? "its length 0" : v3 ? "its count of records 0" : "its last block's offset 0";
        d.bytes = PutLe32(d.bytes, v3 ? (length ? 60 : 56) : (length ? 4 : 16), 0);
        d.nothing = true;
        break;
    }
    case kNeverUpdated:
        d.what = "its header never brought up to date";
        d.bytes = PutLe32(PutLe32(d.bytes, v3 ? 56 : 4, 0), v3 ? 60 : 16, 0);
        d.kind = DTU_DAMAGE_STALE;
        break;
    case kStaleAndCut: {
        // (Its fields as they were when the first `k` blocks were written:
        // version 3 its length, count of records and last time too.)
        if (blocks < 2) return std::nullopt;
        const std::size_t k = 1 + rng.Below(blocks - 1);
        std::size_t records = 0;
        while (records < r.units.size() && r.units[records].first < r.at[k]) ++records;
        if (v3) {
            std::uint64_t us = 0;
            for (int b = 7; b >= 0; --b) us = us << 8 | static_cast<std::uint8_t>(r.records[records - 1][static_cast<std::size_t>(b)]);
            d.bytes = PutLe32(d.bytes, 60, static_cast<std::uint32_t>(r.at[k] - 64));
            d.bytes = PutLe32(d.bytes, 56, static_cast<std::uint32_t>(records));
            d.bytes = PutLe32(d.bytes, 44, static_cast<std::uint32_t>(us / 1000000));
        } else {
            d.bytes = PutLe32(d.bytes, 4, static_cast<std::uint32_t>(r.at[k] - 24 - 8 * k));
            d.bytes = PutLe32(d.bytes, 16, static_cast<std::uint32_t>(r.at[k - 1]));
        }
        const std::size_t at = r.at[k] + rng.Below(size - r.at[k]);
        d.what = "its header as of block " + std::to_string(k) + " of " + std::to_string(blocks) + ", cut at " + std::to_string(at);
        d.bytes.resize(at);
        d.touched = {{at, size}};
        break;
    }
    case kCut: {
        const std::size_t at = header + 1 + rng.Below(size - header - 1);
        d.what = "cut at " + std::to_string(at);
        d.bytes.resize(at);
        d.touched = {{at, size}};
        break;
    }
    case kSector:
    case kCluster: {
        const std::size_t unit = way == kSector ? 512 : 4096, units = size / unit;
        if (units < 2) return std::nullopt;
        const std::size_t at = unit * (1 + rng.Below(units - 1));
        d.what = std::to_string(unit) + " zeros at " + std::to_string(at);
        d.bytes = Zeroed(d.bytes, at, unit);
        d.touched = {{at, at + unit}};
        break;
    }
    default: {
        const std::size_t at = size / 512 * 512;
        if (at == size || at == 0) return std::nullopt;
        d.what = "its last " + std::to_string(size - at) + " bytes, part of a sector, zeros";
        d.bytes = Zeroed(d.bytes, at, size - at);
        d.touched = {{at, size}};
    }
    }
    return d;
}

}  // namespace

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

}  // namespace rectest
