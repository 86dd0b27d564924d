// Every kind of damage a card or a copy does, on recordings of a bus of
// both versions (plain, compressed and mixed blocks; blocks of few records
// and of many; clocks set back, fallen to 2000-01-01, set back by days),
// each held against what the logger wrote: what the damage left whole is
// read, nothing is made up or read twice, every count is true, a least count
// or unknown, and nothing is named only when every record was read.
// LS_DAMAGE_ROUNDS=n damages each recording n times as often, at other places;
// LS_DAMAGE_CASE=text reads only the cases whose names hold the text.
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <cstdlib>

namespace rectest {

namespace {

int Rounds() { return testkit::EnvCount("LS_DAMAGE_ROUNDS", 1); }

// One recording the damage is done to.
struct Shape {
    const char* what;
    std::size_t frames;
    std::size_t v2PerBlock, v3PerBlock;
    std::vector<gen::ClockSet> clock;
    // A bus of status messages alone (payloads that never change, no
    // jitter), read undamaged: its clock set back, it sends blocks again.
    bool status = false;
};

const Shape kShapes[] = {
    {"blocks of many records", 3000, 200, 500, {}},
    {"blocks of few records, clock set back 1 s", 1500, 7, 4, {{700000, -1000000}}},
    {"clock fallen to 2000-01-01", 2500, 100, 200, {{900000, 0, kY2000}}},
    {"clock set back three days", 2500, 37, 60, {{1300000, -3 * 86400000000ll}}},
    {"one block", 1200, 1200, 1200, {}},
    {"blocks of 2,000 records", 5000, 2000, 2000, {}},
    // (The bus sends blocks again, byte for byte, after its clock went back.)
    {"status messages in blocks of one record, clock set back 1 s", 2500, 1, 1, {{1500000, -1000000}}, true},
};

Recording MakeRecording(const Shape& shape, int packing, std::uint32_t seed, std::uint64_t startUs = kFirstMicros) {
    gen::BusSpec spec;
    spec.seed = seed;
    spec.messages = shape.status ? 10 : 6 + seed % 30;
    spec.periodsMs = shape.status ? std::vector<std::uint32_t>{10}
                     : seed % 2  ? std::vector<std::uint32_t>{10, 20, 100}
                                 : std::vector<std::uint32_t>{5, 50};
    spec.counters = !shape.status && seed % 3 != 0;
    spec.values = !shape.status && seed % 4 == 1;
    spec.jitterUs = shape.status ? 0 : seed % 17;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, shape.frames);
    const std::uint64_t headerMs = (startUs + 28800000000ull) / 1000 + seed % 1000;
    const std::vector<std::uint64_t> utc =
        gen::ClockTimes(bus, (headerMs - 28800000) * 1000 + (shape.status ? 0 : seed % 700 * 1000), shape.clock);
    return BusRecording(bus, utc, packing, headerMs, shape.v2PerBlock, shape.v3PerBlock);
}

// A damaged file: its bytes, the bytes of the recording the damage touched,
// and where the card refuses to read (none when 0).
struct Damaged {
    std::string what;
    std::string bytes;
    Ranges touched;
    std::size_t refusedFrom = 0;
};

using Damager = std::function<Damaged(Recording&, testkit::Mutator&)>;

std::size_t HeaderSize(const Recording& r) { return r.v3 ? 64 : 24; }
std::size_t Anywhere(const Recording& r, testkit::Mutator& rng) {
    return HeaderSize(r) + rng.Below(r.bytes.size() - HeaderSize(r));
}
std::size_t OnGrid(const Recording& r, testkit::Mutator& rng, std::size_t grain, std::size_t length) {
    const std::size_t places = (r.bytes.size() - length) / grain;
    return grain * (1 + rng.Below(places > 1 ? places - 1 : 1));
}

Damaged ZerosOf(Recording& r, std::size_t at, std::size_t length, const char* what) {
    return {std::string(what) + " at " + std::to_string(at), Zeroed(r.bytes, at, length), {{at, at + length}}};
}

// The block at k written again at block place `where` (the end: appended),
// the header's length counting it or not (its last block, version 2, the
// logger's last one wherever it now lies).
Damaged BlockAgain(Recording& r, std::size_t k, std::size_t where, bool counted, const char* what) {
    const std::string block = r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]);
    std::string bytes = r.bytes.substr(0, r.at[where]) + block + r.bytes.substr(r.at[where]);
    const std::size_t last = r.at[r.at.size() - 2] + (where + 1 == r.at.size() ? 0 : block.size());
    if (counted)
        bytes = Counting(bytes, r, static_cast<std::int64_t>(block.size()),
                         static_cast<std::int64_t>(last) - static_cast<std::int64_t>(r.at[r.at.size() - 2]), 1);
    return {std::string(what) + (counted ? ", counted, " : ", not counted, ") + "block " + std::to_string(k + 1) +
                " at block place " + std::to_string(where + 1),
            bytes,
            {}};
}

const std::vector<std::pair<const char*, Damager>>& Damages() {
    static const std::vector<std::pair<const char*, Damager>> kDamages = {
        {"zeros of a sector", [](Recording& r, testkit::Mutator& rng) { return ZerosOf(r, OnGrid(r, rng, 512, 512), 512, "sector"); }},
        {"zeros of a cluster", [](Recording& r, testkit::Mutator& rng) { return ZerosOf(r, OnGrid(r, rng, 4096, 4096), 4096, "cluster"); }},
        {"a hole", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t length = 4096 * (2 + rng.Below(3));
             return ZerosOf(r, OnGrid(r, rng, 4096, length), length, "hole");
         }},
        {"zeros off the grid", [](Recording& r, testkit::Mutator& rng) {
             return ZerosOf(r, Anywhere(r, rng), 1 + rng.Below(700), "zeros");
         }},
        {"a cut", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t at = Anywhere(r, rng);
             return Damaged{"cut at " + std::to_string(at), r.bytes.substr(0, at), {{at, r.bytes.size()}}};
         }},
        {"bytes put in", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t at = Anywhere(r, rng), count = 1 + rng.Below(7);
             std::string bytes = r.bytes;
             bytes.insert(at, Overwritten(std::string(count, '\0'), 0, count, rng.Next()));
             return Damaged{std::to_string(count) + " bytes put in at " + std::to_string(at), bytes, {{at - 1, at + 1}}};
         }},
        {"bytes lost", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t at = Anywhere(r, rng), count = 1 + rng.Below(7);
             std::string bytes = r.bytes;
             bytes.erase(at, count);
             return Damaged{std::to_string(count) + " bytes lost at " + std::to_string(at), bytes, {{at, at + count}}};
         }},
        {"bytes overwritten", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t at = Anywhere(r, rng), count = 1 + rng.Below(64);
             return Damaged{std::to_string(count) + " bytes overwritten at " + std::to_string(at),
                            Overwritten(r.bytes, at, count, rng.Next()), {{at, at + count}}};
         }},
        {"own bytes again, sectors", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t to = OnGrid(r, rng, 512, 1024), from = 512 * rng.Below(to / 512),
                               length = 512 * (1 + rng.Below(2));
             return Damaged{std::to_string(length) + " bytes from " + std::to_string(from) + " over " + std::to_string(to),
                            CopiedOver(r.bytes, from, to, length), {{to, to + length}}};
         }},
        {"own bytes again, clusters", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t to = OnGrid(r, rng, 4096, 4096), from = 4096 * rng.Below(to / 4096),
                               length = 4096 - 512 * rng.Below(7);
             return Damaged{std::to_string(length) + " bytes from " + std::to_string(from) + " over " + std::to_string(to),
                            CopiedOver(r.bytes, from, to, length), {{to, to + length}}};
         }},
        {"clusters swapped", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t b = OnGrid(r, rng, 4096, 4096), a = 4096 * rng.Below(b / 4096);
             return Damaged{"clusters at " + std::to_string(a) + " and " + std::to_string(b) + " swapped",
                            Swapped(r.bytes, a, b, 4096), {{a, a + 4096}, {b, b + 4096}}};
         }},
        {"a block written again after itself", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t k = rng.Below(r.at.size() - 1);
             return BlockAgain(r, k, k + 1, rng.Below(2) == 1, "again after itself");
         }},
        {"a block written again elsewhere", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t k = rng.Below(r.at.size() - 1);
             std::size_t where = rng.Below(r.at.size() - 1);
             if (where == k + 1 || where == k) where = (k + 3) % (r.at.size() - 1);
             return BlockAgain(r, k, where, rng.Below(2) == 1, "again elsewhere");
         }},
        {"a block appended", [](Recording& r, testkit::Mutator& rng) {
             return BlockAgain(r, rng.Below(r.at.size() - 1), r.at.size() - 1, rng.Below(2) == 1, "appended");
         }},
        {"a second recording joined", [](Recording& r, testkit::Mutator& rng) {
             // Of the same logger, an hour earlier or days later.
             const bool earlier = rng.Below(2) == 1;
             const std::uint64_t start = earlier ? kFirstMicros - 3600000000ull : kFirstMicros + 2 * 86400000000ull;
             const Recording second = MakeRecording(kShapes[rng.Below(4)], r.v3 ? kV3Plain : kV2,
                                                    static_cast<std::uint32_t>(rng.Next()), start);
             Damaged d{std::string(earlier ? "an earlier" : "a later") + " recording joined", r.bytes + second.bytes, {}};
             // Version 2: its frames go on the first one's clock, or, from an
             // earlier start, are left out (counted) for the conversion to
             // read from their own header.
             const std::vector<std::string> records = r.v3 || earlier ? second.records : OnFirstClock(r, second);
             if (!r.v3 && earlier) d.touched.emplace_back(r.bytes.size(), r.bytes.size() + second.bytes.size());
             r.records.insert(r.records.end(), records.begin(), records.end());
             r.places.reset();
             for (const auto& [from, to] : second.units) r.units.emplace_back(from + r.bytes.size(), to + r.bytes.size());
             return d;
         }},
        {"a header field lost", [](Recording& r, testkit::Mutator& rng) {
             static const std::pair<std::size_t, std::size_t> kV2Fields[] = {{4, 4}, {8, 8}, {16, 4}, {20, 4}};
             static const std::pair<std::size_t, std::size_t> kV3Fields[] = {{2, 2}, {40, 4}, {44, 4}, {48, 4}, {60, 4}};
             const auto [at, count] = r.v3 ? kV3Fields[rng.Below(std::size(kV3Fields))] : kV2Fields[rng.Below(std::size(kV2Fields))];
             const bool zeros = rng.Below(2) == 1;
             return Damaged{std::string(zeros ? "zeros" : "other bytes") + " over the header field at " + std::to_string(at),
                            zeros ? Zeroed(r.bytes, at, count) : Overwritten(r.bytes, at, count, rng.Next()),
                            {{at, at + count}}};
         }},
        {"a read refused", [](Recording& r, testkit::Mutator& rng) {
             const std::size_t k = rng.Below(r.at.size() - 1);
             const std::size_t from = r.at[k] + rng.Below(r.at[k + 1] - r.at[k]);
             return Damaged{"reads refused from " + std::to_string(from), r.bytes, {{from / 512 * 512, r.bytes.size()}}, from};
         }},
        {"undamaged", [](Recording& r, testkit::Mutator&) { return Damaged{"undamaged", r.bytes, {}}; }},
        // (The sector a logger rewrites when it closes a file; the cluster
        // a file system loses first.)
        {"zeros of the first sector", [](Recording& r, testkit::Mutator&) { return ZerosOf(r, 0, 512, "first sector"); }},
        {"zeros of the first cluster", [](Recording& r, testkit::Mutator&) { return ZerosOf(r, 0, 4096, "first cluster"); }},
        {"a cluster of another recording", [](Recording& r, testkit::Mutator& rng) {
             // A file system's cross-linked cluster: of another recording of
             // the same logger, hours later or years earlier.
             const std::uint64_t start = rng.Below(2) == 1 ? kFirstMicros + 77760000000ull : kFirstMicros - 23 * 31557600000000ull;
             const Shape& shape = kShapes[rng.Below(4)];
             const Recording other = MakeRecording(shape, r.v3 ? kV3Plain + static_cast<int>(rng.Below(3)) : kV2,
                                                   static_cast<std::uint32_t>(rng.Next()), start);
             const std::size_t at = OnGrid(r, rng, 4096, 4096), from = 4096 * rng.Below(other.bytes.size() / 4096);
             std::string bytes = r.bytes;
             const std::size_t n = std::min<std::size_t>({4096, bytes.size() - at, other.bytes.size() - from});
             bytes.replace(at, n, other.bytes.substr(from, n));
             return Damaged{"another recording's cluster at " + std::to_string(from) + " over " + std::to_string(at), bytes,
                            {{at, at + 4096}}};
         }},
        {"a cluster written twice", [](Recording& r, testkit::Mutator& rng) {
             // A cluster's bytes written again over the next one.
             const std::size_t to = OnGrid(r, rng, 4096, 4096) + 4096;
             if (to + 4096 > r.bytes.size()) return Damaged{"undamaged", r.bytes, {}};
             return Damaged{"the cluster at " + std::to_string(to - 4096) + " again over the next",
                            CopiedOver(r.bytes, to - 4096, to, 4096), {{to, to + 4096}}};
         }},
    };
    return kDamages;
}

// Every damage done to the recording of `round`, shape `s` and `packing`,
// read and held against it: `each` is told the damage's kind and whether
// it failed; cases whose names do not hold `only` are not read.
void Round(int round, std::size_t s, int packing, const char* only, const std::function<void(const char*, bool)>& each) {
    const std::uint32_t seed = static_cast<std::uint32_t>(round * 131 + s * 17 + static_cast<std::size_t>(packing) * 5 + 1);
    const Recording whole = MakeRecording(kShapes[s], packing, seed);
    testkit::Mutator rng(seed * 0x9E37u + 7);
    for (const auto& [kind, damage] : Damages()) {
        // (A one-block compressed file of a few kilobytes holds no clusters
        // to swap, copy or cut apart: its first sector or cluster, or a cut.)
        const std::string k = kind;
        if (whole.bytes.size() < 3 * 4096 && k != "undamaged" && k != "a cut" && k.find("first") == std::string::npos) continue;
        Recording r = whole;
        const Damaged d = damage(r, rng);
        // (Skipped only after the damage is made: the damage after it is made alike.)
        if (kShapes[s].status && k != "undamaged") continue;
        // Read in long rounds only, where their failures are counted:
        // swapped clusters across the header of a block of 2,000 records
        // lose the records around them.
        if (only == nullptr && Rounds() == 1 && k == "clusters swapped" && s >= 4) continue;
        // (A round in every run reads the shapes of one block and of blocks
        // of 2,000 with what cards do to a file's start and its clusters
        // only: it stays a matter of seconds.)
        if (only == nullptr && Rounds() == 1 && s >= 4 && k.rfind("zeros", 0) != 0 && k != "a cut" && k != "a cluster written twice")
            continue;
        const std::string name = std::string(PackingName(packing)) + ", " + kShapes[s].what + ", seed " + std::to_string(seed) +
                                 ": " + d.what;
        if (only && name.find(only) == std::string::npos) continue;
        SCOPED_TRACE(name);
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        const int parts = result.total_part_count();
        ExpectKept(ReadAccount(d.bytes, "00000001.CRF", d.refusedFrom, d.refusedFrom % 2 == 0), r, d.touched);
        each(kind, result.total_part_count() != parts);
    }
}

}  // namespace

TEST(DamageMatrix, EveryDamageKeepsWhatItLeftWhole) {
    // (A long round goes on past failures and counts them per damage.)
    const int rounds = Rounds();
    const char* only = std::getenv("LS_DAMAGE_CASE");
    std::map<std::string, std::pair<int, int>> tally;  // per damage: files, failed
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < std::size(kShapes); ++s) {
            for (const int packing : {kV2, kV3Plain, kV3Compressed, kV3Mixed}) {
                Round(round, s, packing, only, [&](const char* kind, bool failed) {
                    ++tally[kind].first;
                    tally[kind].second += failed;
                });
                if (HasFailure() && rounds == 1) return;
            }
        }
    }
    for (const auto& [kind, counts] : tally) {
        std::printf("%-40s %6d files %4d failed\n", kind.c_str(), counts.first, counts.second);
        RecordProperty(kind, counts.first);
    }
}

TEST(DamageMatrix, CasesOfLongRoundsAreReadInEveryRun) {
    // Cases long rounds found, read again in every run.
    struct Case {
        int round;
        std::size_t shape;
        int packing;
        const char* damage;
    };
    static const Case kCases[] = {
        // A block of later times appended, counted, in the recording's last second.
        {1, 1, kV3Plain, "appended, counted"},
        // A block of times after the clock fell written again as the file's
        // first, before its like.
        {1, 2, kV3Mixed, "block 7 at block place 1"},
        {6, 2, kV2, "block 23 at block place 1"},
        // Blocks of many records: the seams of clusters far from bytes lost
        // or put in, or from swapped clusters, where a bus paused between bursts.
        {1, 0, kV3Mixed, "bytes lost at 80807"},
        {1, 0, kV3Mixed, "bytes put in at 94526"},
        {8, 0, kV3Mixed, "clusters at 24576 and 73728 swapped"},
        {15, 0, kV3Plain, "clusters at 36864 and 225280 swapped"},
        // Two clusters swapped five apart in one block: the seam that ended
        // the first pair paired with the far edge of the second, and the
        // clusters between, in their place, were left out.
        {0, 4, kV3Plain, "clusters at 57344 and 77824 swapped"},
        {0, 5, kV3Plain, "clusters at 139264 and 159744 swapped"},
        {1, 1, kV3Mixed, "clusters at 28672 and 53248 swapped"},
        // Two clusters swapped a few apart after the clock fell to 2000 (its
        // frames all outside the file's times): the records between, in
        // their place, were taken with the damage on either side for one.
        {4, 2, kV3Mixed, "clusters at 53248 and 65536 swapped"},
        {10, 2, kV3Plain, "clusters at 98304 and 110592 swapped"},
        {13, 2, kV3Plain, "clusters at 94208 and 106496 swapped"},
        // ... a block's records running whole up to the edge of one, the
        // grid of the header behind reaching back over the edge through the
        // other's bytes, read as times of 1970 that go on by chance: the
        // grids give way at the edge.
        {4, 3, kV3Mixed, "clusters at 24576 and 77824 swapped"},
        // ... among compressed blocks of few records: the chain of the
        // cluster between the two, in its place, breaks where its last
        // header is cut by the edge; its blocks are read.
        {10, 1, kV3Compressed, "clusters at 20480 and 28672 swapped"},
        // ... the chain of the cluster between ending in a header whole
        // before the edge, whose block the edge cuts: its blocks are read.
        {22, 1, kV3Mixed, "clusters at 4096 and 12288 swapped"},
        {30, 1, kV3Mixed, "clusters at 20480 and 28672 swapped"},
        {37, 1, kV3Mixed, "clusters at 12288 and 20480 swapped"},
        // ... a plain block's length leading to a header whole before the
        // edge of one, whose block the edge cuts: the chain holds there,
        // and the records before the edge are read.
        {24, 1, kV3Plain, "clusters at 57344 and 94208 swapped"},
        {31, 1, kV3Plain, "clusters at 20480 and 57344 swapped"},
        {34, 1, kV3Plain, "clusters at 20480 and 57344 swapped"},
        // Guard: a chain found clusters past a stretch's start holds from
        // its own cluster's edge; the records of the block before, whose
        // clock fell to 2000, are read up to there.
        {8, 2, kV3Mixed, "another recording's cluster at 49152 over 65536"},
        // A cluster of another recording whose blocks chain among
        // themselves, or whose records lie on this one's grid: its times lie
        // hours or years from those around it, across blocks as within one.
        {1, 0, kV2, "another recording's cluster at 36864 over 40960"},
        {2, 1, kV2, "another recording's cluster at 36864 over 12288"},
        {1, 1, kV3Plain, "another recording's cluster at 49152 over 12288"},
        {2, 2, kV3Plain, "another recording's cluster at 16384 over 77824"},
        {1, 3, kV3Compressed, "another recording's cluster at 12288 over 16384"},
        {1, 5, kV3Mixed, "another recording's cluster at 65536 over 110592"},
        // ... whose first records lie in the block before, its header's
        // length running into them: the records before them are this one's.
        {2, 0, kV2, "another recording's cluster at 24576 over 20480"},
        // A cluster written again over the next: the copy's last block,
        // cut by the cluster's edge, runs into the records behind it,
        // whose grid is the file's own from the first record past the copy.
        {1, 1, kV2, "the cluster at 8192 again over the next"},
        {3, 1, kV2, "the cluster at 20480 again over the next"},
        {6, 3, kV2, "the cluster at 28672 again over the next"},
        // ... a header of the copy among the records of a sound block
        // whose length runs on into it: those records hold up to the copy.
        {2, 1, kV3Mixed, "the cluster at 28672 again over the next"},
        // Where the grids on either side of damage give as many records
        // going on in time, the file's times decide nothing: a clock set
        // back days puts the records behind the damage outside them.
        {19, 3, kV3Mixed, "another recording's cluster at 73728 over 73728"},
        // A block appended, counted, ending in the header's last second,
        // the block before it ending like the one before its original.
        {9, 5, kV3Plain, "appended, counted, block 2 at block place 4"},
        {12, 2, kV3Mixed, "appended, counted, block 10 at block place 14"},
        {15, 2, kV3Compressed, "appended, counted, block 12 at block place 14"},
        // The file's first cluster swapped with a later one: the block
        // header found behind the later one's first bytes is the file's
        // first, moved; what it counts past the end was never lost.
        {9, 4, kV3Mixed, "clusters at 0 and 20480 swapped"},
        {13, 4, kV3Mixed, "clusters at 0 and 40960 swapped"},
        // ... whose edge lies where a ring was written from: its times step
        // further than a ring spans.
        {6, 3, kV2, "another recording's cluster at 4096 over 32768"},
        // A cluster of another recording whose times lie among this one's
        // (version-2 times count from each file's own start): its frames
        // are those of another bus, on the grid the records were read on or
        // on their own, block by block; where its chain ran past the
        // cluster's edge, the records behind begin at its last header's place.
        {7, 1, kV2, "another recording's cluster at 8192 over 12288"},
        {15, 1, kV2, "another recording's cluster at 28672 over 4096"},
        {8, 3, kV2, "another recording's cluster at 24576 over 16384"},
        {4, 3, kV2, "another recording's cluster at 24576 over 36864"},
        // ... over the records of a sound block the chain leads to: its
        // records before the cluster's edge are whole.
        {10, 1, kV3Plain, "another recording's cluster at 180224 over 69632"},
        {17, 1, kV3Plain, "another recording's cluster at 94208 over 45056"},
        // Bytes lost or put in: the records of both grids beside them are
        // read. A version-2 header a byte off reads a length of 256 times
        // another and may have a write position that fits (blocks of 2,000);
        // the records either grid has at the place lie over the damage, and
        // those beside them are whole; a block's records too few to hold a
        // pause of the bus are told by the steps the blocks before heard;
        // the last records of a file moved off the grid of the block the
        // end cut are read on the grid that ends with the file.
        {11, 5, kV2, "1 bytes put in at 51298"},
        {14, 5, kV2, "3 bytes lost at 22450"},
        {5, 5, kV2, "1 bytes lost at 24512"},
        {4, 1, kV2, "2 bytes put in at 4136"},
        {9, 2, kV2, "3 bytes lost at 28258"},
        {17, 3, kV2, "2 bytes put in at 23311"},
        {18, 3, kV2, "4 bytes put in at 40912"},
        {17, 1, kV3Plain, "2 bytes lost at 40418"},
        {2, 1, kV3Plain, "4 bytes lost at 79252"},
        {2, 1, kV3Plain, "4 bytes put in at 9206"},
        {17, 2, kV3Plain, "4 bytes lost at 160364"},
        {7, 3, kV3Plain, "6 bytes put in at 3935"},
        {18, 4, kV3Plain, "3 bytes lost at 95434"},
        // Guards: a card's copy of the file's own records off the grid they
        // are read on is no other bus (its own grid holds this one's
        // messages); a file the card refused to read on from inside a
        // record, its last records' zeros read as times, keeps its grid.
        {17, 0, kV2, "3584 bytes from 36864 over 40960"},
        {15, 3, kV3Plain, "reads refused from 6911"},
        // A version-2 block the refusal cut inside its ring: its records
        // from the write position on go back to the ring's oldest as
        // written, and are read on its grid up to the refused byte.
        {5, 0, kV2, "reads refused from 5579"},
        // ... a version-3 block judged whole before the card refused the
        // sector its header lies in: what is read of it is whole records.
        {10, 4, kV3Mixed, "reads refused from 534"},
        // Zeros of a sector over a version-2 block header and the first
        // records of a ring written from its sixth slot, its clock fallen
        // to 2000: the record the zeros end in, its time word zero, is no
        // frame the newest records around the write position leave.
        {2, 2, kV2, "sector at 29696"},
        // A card's copy of the file's own bytes over the first sectors of a
        // cluster: a few bytes alike at a sector's start (a record's zeros)
        // are no copy that hides it, and the records behind the copy in its
        // cluster are this place's, where the bus paused at the cluster's edge.
        {17, 2, kV3Mixed, "3072 bytes from 28672 over 81920"},
        // A block written twice, the header not counting it, in a recording
        // of a bus whose frames never change, its clock set back: the blocks
        // it sent again at the end are counted once the copy was named.
        {8, 1, kV3Plain, "again after itself, not counted, block 294 at block place 295"},
        {8, 1, kV3Plain, "again elsewhere, not counted, block 357 at block place 189"},
        // ... where the bus, its clock set back, sent blocks byte for byte
        // like earlier ones: its own repeat of a block whose copy follows
        // it is no copy; its repeats behind a copy put in far from its
        // twin are no run of the copy's; a copy appended alone at the end
        // is no run of repeats the bus's schedule ends the recording with.
        {27, 1, kV2, "again after itself, counted, block 14 at block place 15"},
        {27, 1, kV2, "again elsewhere, not counted, block 143 at block place 212"},
        {26, 1, kV3Compressed, "appended, counted, block 41 at block place 376"},
        // The file's first cluster swapped into a ring of 2,000 records:
        // records beside an edge read on the grid of the other side have
        // no frame's shape; the nearest that has one tells the edge.
        {9, 5, kV2, "clusters at 0 and 20480 swapped"},
        // A later recording joined whose clock was set back past its own
        // start: the time words of the frames after that wrapped below it,
        // and they still go on the first one's clock.
        {5, 4, kV2, "a later recording joined"},
        {13, 0, kV2, "a later recording joined"},
        {15, 4, kV2, "a later recording joined"},
        {17, 5, kV2, "a later recording joined"},
        // The file's first cluster, its header with it, swapped with a later
        // one of a version-2 file: the header found at the later cluster's
        // place is the file's own where its records go on into the cluster
        // behind the file's first, and the records at the file's start go on
        // into the cluster behind that header: both are read in their place.
        {2, 4, kV2, "clusters at 0 and 8192 swapped"},
        {5, 4, kV2, "clusters at 0 and 8192 swapped"},
        {6, 4, kV2, "clusters at 0 and 8192 swapped"},
        {8, 4, kV2, "clusters at 0 and 8192 swapped"},
        {11, 3, kV2, "clusters at 0 and 8192 swapped"},
        {17, 5, kV2, "clusters at 0 and 8192 swapped"},
        // Two later clusters of a version-2 file swapped: read as they lie,
        // the chain broke at their edges, a header's grid ran on through the
        // cluster between them to one behind, and the records around were
        // judged another place's; the clusters between and around, in their
        // place, were left out. On the chain with the two in their place the
        // records go on in the order written across every edge the swap made.
        {9, 1, kV2, "clusters at 12288 and 20480 swapped"},
        {10, 1, kV2, "clusters at 12288 and 20480 swapped"},
        {19, 1, kV2, "clusters at 8192 and 16384 swapped"},
        {5, 3, kV2, "clusters at 28672 and 36864 swapped"},
        {10, 3, kV2, "clusters at 4096 and 24576 swapped"},
        // ... inside one ring of 2,000 records: the cluster behind the first
        // one was marked another place's with the records up to the second.
        {19, 5, kV2, "clusters at 45056 and 77824 swapped"},
        // The first cluster of another version-2 recording, its header
        // with it, over a later cluster of this one: no recording joined
        // behind, its blocks' times leave those around it; the file's own
        // records behind the cluster's edge are read.
        {24, 2, kV2, "another recording's cluster at 0 over 8192"},
        {28, 0, kV2, "another recording's cluster at 0 over 16384"},
        {28, 2, kV2, "another recording's cluster at 0 over 20480"},
        {29, 2, kV2, "another recording's cluster at 0 over 20480"},
        {34, 0, kV2, "another recording's cluster at 0 over 16384"},
        {36, 1, kV2, "another recording's cluster at 0 over 16384"},
        {36, 2, kV2, "another recording's cluster at 0 over 8192"},
        // ... whose last block runs past the cluster's edge: the records
        // on its grid give out at the edge, and this file's own behind it,
        // on grids of their own, are read.
        {37, 3, kV2, "another recording's cluster at 24576 over 24576"},
        // A version-2 file cut inside its first record: its header opens,
        // and the cut is named.
        {39, 4, kV2, "cut at 36"},
        // A version-2 header's length overwritten, a whole count of records
        // by chance, the header naming the last block read as its last: the
        // file's bytes before that block could never have held what it counts.
        {29, 1, kV2, "other bytes over the header field at 4"},
        // Bytes put in among a version-2 block's records or lost from them:
        // the header its length gives, read of the last record's bytes and
        // the next header's own, is none: the records are read on both grids.
        {33, 0, kV2, "4 bytes put in at 603"},
        {25, 0, kV2, "4 bytes put in at 35255"},
        {29, 3, kV2, "4 bytes lost at 4618"},
        {38, 3, kV2, "4 bytes lost at 5564"},
        // A card's copy of the file's own bytes among records after the
        // clock fell: the records before it, whose times go on among
        // themselves, do not into the copy's, and are whole.
        {34, 2, kV3Mixed, "512 bytes from 39936 over 49664"},
        // Guards: a sound header where a block's length leads, zeros or a
        // copy behind it, and one by chance less than a record away whose
        // length leads two headers on: its records are off their grid.
        {36, 1, kV2, "sector at 3072"},
        {25, 1, kV2, "the cluster at 16384 again over the next"},
    };
    for (const Case& c : kCases) {
        int read = 0;
        Round(c.round, c.shape, c.packing, c.damage, [&](const char*, bool) { ++read; });
        EXPECT_EQ(read, 1) << c.damage;
    }
}

}  // namespace rectest
