// Undamaged recordings of every shape a logger makes: quiet buses and busy
// ones, clocks set back and forward by seconds to days, rings and blocks of
// 1 to 2,000 records, recordings of an hour to two days, zeros behind the
// data. Each is read whole: every record in its place, nothing named.
// LS_WHOLE_ROUNDS=n reads n times as many.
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

}  // namespace

TEST(WholeFiles, EveryUndamagedShapeIsReadWholeAndNamesNothing) {
    const std::uint32_t count = 48 * static_cast<std::uint32_t>(WholeRounds());
    for (std::uint32_t seed = 1; seed <= count; ++seed) {
        const WholeShape s = ShapeOfSeed(seed);
        SCOPED_TRACE(s.what);
        const Account a = ReadAccount(s.bytes);
        ASSERT_TRUE(a.header);
        EXPECT_EQ(a.Damage(), "");
        EXPECT_EQ(a.records.size(), s.r.records.size());
        EXPECT_TRUE(a.records == s.r.records);
    }
}

}  // namespace rectest

namespace rectest {

TEST(WholeFiles, EachShapeDamagedOneWayLosesOnlyWhatTheDamageTouched) {
    // The undamaged shapes above, each damaged one way as loggers and cards
    // damage files: a header field the format allows as unknown left 0, the
    // header never brought up to date, a cut anywhere, one sector or cluster
    // of zeros anywhere, the last part-filled sector zeros. What is read is
    // what the undamaged file's plain reading gives, less only the records
    // whose bytes or block header the damage touched, in order, nothing made
    // up; a missing record is never plain success; every count is true, or
    // "at least" no more than the loss, or unknown.
    const std::uint32_t count = 48 * static_cast<std::uint32_t>(WholeRounds());
    for (std::uint32_t seed = 1; seed <= count; ++seed) {
        const WholeShape s = ShapeOfSeed(seed);
        testkit::Mutator rng(seed * 7919u);
        const bool v3 = s.r.v3;
        const std::size_t size = s.bytes.size(), header = v3 ? 64 : 24;
        std::string bytes = s.bytes, what;
        Ranges touched;
        std::uint32_t kind = 0;
        bool nothing = false;  // nothing may be named
        switch (seed % 6) {
        case 0:  // one field the format allows as unknown left 0
            what = v3 ? (rng.Below(2) ? "its count of records 0" : "its length 0") : (rng.Below(2) ? "its last block's offset 0" : "its length 0");
            bytes = PutLe32(bytes, v3 ? (what == "its length 0" ? 60 : 56) : (what == "its length 0" ? 4 : 16), 0);
            nothing = true;
            break;
        case 1:  // never brought up to date
            what = "its header never brought up to date";
            bytes = PutLe32(PutLe32(bytes, v3 ? 56 : 4, 0), v3 ? 60 : 16, 0);
            kind = DTU_DAMAGE_STALE;
            break;
        case 2: {
            const std::size_t at = header + 1 + rng.Below(size - header - 1);
            what = "cut at " + std::to_string(at);
            bytes.resize(at);
            touched = {{at, size}};
            break;
        }
        case 3:
        case 4: {
            const std::size_t unit = seed % 6 == 3 ? 512 : 4096, units = size / unit;
            if (units < 2) continue;
            const std::size_t at = unit * (1 + rng.Below(units - 1));
            what = std::to_string(unit) + " zeros at " + std::to_string(at);
            bytes = Zeroed(bytes, at, unit);
            touched = {{at, at + unit}};
            break;
        }
        default: {
            const std::size_t at = size / 512 * 512;
            if (at == size || at == 0) continue;
            what = "its last " + std::to_string(size - at) + " bytes, part of a sector, zeros";
            bytes = Zeroed(bytes, at, size - at);
            touched = {{at, size}};
        }
        }
        SCOPED_TRACE(s.what + ": " + what);
        const Account a = ReadAccount(bytes);
        ExpectOnlyTouchedLost(a, Touched(s.r, touched), 0, kind);
        if (nothing) {
            EXPECT_EQ(a.Damage(), "");
        }
    }
}

}  // namespace rectest
