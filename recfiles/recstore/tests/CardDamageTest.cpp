// Record files of a logger's frames (standard identifiers 0x100-0x7FF, 1 ms
// apart) damaged as cards and copies damage them, read through the handles
// and held against the frames the logger wrote: every record read must be
// one of them, none twice, every frame of a block the damage left whole
// must be read, and each damaged range's count must be true or unknown.
#include "recfiles/recstore/tests/CardTestUtil.h"

namespace rectest {

namespace {

Recording V2Recording(std::size_t frames = 3000, std::size_t perBlock = 100, std::uint32_t seed = 1) {
    return Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(frames, seed), perBlock, kHeaderTime));
}

Recording V3Recording(bool compressed, std::size_t frames = 3000, std::size_t perBlock = 200, std::uint32_t seed = 2) {
    return Laid(gen::LoggerV3File(gen::MakeLoggerV3Frames(frames, seed, kFirstMicros), perBlock, compressed));
}

std::vector<Recording> EveryKind() { return {V2Recording(), V3Recording(false), V3Recording(true)}; }

// Every other version-2 ring of blocks of 100 written from another slot than its first.
void WrapEveryOther100(gen::V2File& file) {
    for (std::size_t b = 1; b < file.blocks.size(); b += 2) file.blocks[b].wrapAt = static_cast<std::uint32_t>(b * 7 % 100);
}

}  // namespace

TEST(CardDamage, ClustersOfZerosOnTheCardsGridMakeUpNothingAndKeepTheBlocksBehind) {
    // Clusters whose data never reached the card (4 KiB) and sparse holes
    // (8 KiB read back as zeros), at every card-aligned place of the file.
    int packing = kV2;
    for (const Recording& r : EveryKind()) {
        for (const std::size_t length : {4096u, 8192u}) {
            for (std::size_t at = 4096; at < r.bytes.size(); at += 4096) {
                SCOPED_TRACE(std::string(PackingName(packing)) + ": " + std::to_string(length) + " zeros at " +
                             std::to_string(at));
                ExpectKept(ReadAccount(Zeroed(r.bytes, at, length)), r, {{at, at + length}});
                if (HasFailure()) return;
            }
        }
        ++packing;
    }
}

TEST(CardDamage, APartialCopyOfTheFilesOwnEarlierBytesIsNoFrames) {
    // A cluster that holds, in part, a copy of an earlier cluster of the same
    // file: record by record read there, its frames would come twice, or as
    // records read a few bytes off. From 18 clusters back the copy lands on
    // the grid of the records it hit where four version-3 block headers lie
    // between: whole records of another time.
    int packing = kV2;
    for (const Recording& r : EveryKind()) {
        for (std::size_t at = 8192; at + 4096 < r.bytes.size(); at += 4096) {
            for (const std::size_t back : {4096u, 8192u, 73728u}) {
                if (back > at) continue;
                for (const std::size_t length : {512u, 1000u, 2048u, 3500u}) {
                    SCOPED_TRACE(std::string(PackingName(packing)) + ": " + std::to_string(length) +
                                 " bytes copied from " + std::to_string(at - back) + " to " + std::to_string(at));
                    ExpectKept(ReadAccount(CopiedOver(r.bytes, at - back, at, length)), r, {{at, at + length}});
                    if (HasFailure()) return;
                }
            }
        }
        ++packing;
    }
}

TEST(CardDamage, TwoClustersSwappedMakeUpNothingAndAreNamedForWhatTheyAre) {
    // A card's file table listing two 4 KiB clusters in the wrong order:
    // each holds the other's bytes. Of a bus as a logger records it, at
    // every pair of card-aligned places of the file. The frames read are
    // the file's (out of its order where a cluster lands on the grid of
    // records), every block the two left whole is read, and no stretch is
    // named a run of zeros without a record's worth of them (or its own
    // length, a block header's) in it. Every pair is a read of the whole
    // file: ctest runs the pairs in parts (LS_SWAP_PART of LS_SWAP_PARTS).
    gen::BusSpec spec;
    spec.counters = true;
    spec.jitterUs = 9;
    spec.periodsMs = {10, 20, 100};
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    // The first frame 0.387 s after the version-2 header's start.
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros + 1000000);
    std::size_t pair = 0;
    for (int packing = 0; packing < 3; ++packing) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 613, 100, 200, WrapEveryOther100);
        for (std::size_t a = 4096; a + 2 * 4096 <= r.bytes.size(); a += 4096) {
            for (std::size_t b = a + 4096; b + 4096 <= r.bytes.size(); b += 4096) {
                if (!testkit::InEnvPart("LS_SWAP_PARTS", "LS_SWAP_PART", pair++)) continue;
                SCOPED_TRACE(std::string(PackingName(packing)) + ": clusters at " + std::to_string(a) + " and " +
                             std::to_string(b) + " swapped");
                const std::string bytes = Swapped(r.bytes, a, b, 4096);
                const Account account = ReadAccount(bytes);
                ExpectKept(account, r, {{a, a + 4096}, {b, b + 4096}});
                EXPECT_FALSE(account.damage.empty());
                for (const DTU_DamagedBlock& d : account.damage) {
                    if (d.kind != DTU_DAMAGE_ZEROS) continue;
                    std::size_t run = 0, longest = 0;
                    for (std::size_t i = d.offset; i < std::min<std::size_t>(d.offset + d.length, bytes.size()); ++i) {
                        run = bytes[i] == '\0' ? run + 1 : 0;
                        longest = std::max(longest, run);
                    }
                    EXPECT_GE(longest, std::min<std::size_t>(d.length, r.v3 ? 80 : 20)) << "named a run of zeros:\n"
                                                                                        << account.Damage();
                }
                if (HasFailure()) return;
            }
        }
    }
}

TEST(CardDamage, Version2CountsOnlyTheFramesTheFileProvesLost) {
    // A bus's version-2 recording, 30 blocks of 100 frames, every other
    // ring wrapped, with blocks the file holds twice, blocks lost and other
    // damage beside them. A count is a number only where the file proves
    // it: the frames really lost; otherwise unknown, never more than lost.
    gen::BusSpec spec;
    spec.counters = true;
    spec.jitterUs = 11;
    spec.messages = 8;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    const std::uint64_t headerMs = kHeaderTime + 271;
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 300000), kV2, headerMs, 100, 200, WrapEveryOther100);
    const std::size_t blocks = r.at.size() - 1;
    auto block = [&](std::size_t k) { return r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]); };
    auto without = [&](std::size_t k) { return r.bytes.substr(0, r.at[k]) + r.bytes.substr(r.at[k + 1]); };
    // The header counting one block more, the last one 2,008 bytes on.
    auto countingOneMore = [&](const std::string& bytes) { return Counting(bytes, r, 2008, 2008, 1); };
    const std::string sixBefore21 = r.bytes.substr(0, r.at[20]) + block(5) + r.bytes.substr(r.at[20]);
    const std::string sevenTwice = r.bytes.substr(0, r.at[7]) + block(6) + r.bytes.substr(r.at[7]);
    const std::string elevenTwice = r.bytes.substr(0, r.at[11]) + block(10) + r.bytes.substr(r.at[11]);
    struct Case {
        const char* what;
        std::string bytes;
        bool counted;  // every count a number, none a least one
    };
    const Case cases[] = {
        // Whether the header counts a copy or the copy took a lost block's
        // place, the blocks around it tell: they go on from each other in
        // time, or leave a gap there.
        {"block 6 copied in before block 21, the header counting it", countingOneMore(sixBefore21), true},
        {"block 6 copied in before block 21", sixBefore21, true},
        {"block 6 copied over block 21", r.bytes.substr(0, r.at[20]) + block(5) + r.bytes.substr(r.at[21]), true},
        {"block 7 written again after itself", sevenTwice, true},
        // A copy the header may count, blocks lost elsewhere or cut off
        // (the logger may have written more after its header's count): nothing
        // tells how many, or only how many at least.
        {"cut inside block 16", r.bytes.substr(0, r.at[15] + 8 + 1007), false},
        {"block 11 lost, cut inside block 16", without(10).substr(0, r.at[15] + 8 + 1007), false},
        {"block 11 written again after itself, block 21 lost",
         r.bytes.substr(0, r.at[11]) + block(10) + r.bytes.substr(r.at[11], r.at[20] - r.at[11]) + r.bytes.substr(r.at[21]),
         false},
        {"block 7 written again after itself, cut inside block 16", sevenTwice.substr(0, r.at[15] + 2008 + 8 + 1007), false},
        {"block 11 lost, block 3 copied in before block 5",
         r.bytes.substr(0, r.at[4]) + block(2) + r.bytes.substr(r.at[4], r.at[10] - r.at[4]) + r.bytes.substr(r.at[11]),
         false},
        {"block 6 copied in before block 21, cut 10,000 bytes short", sixBefore21.substr(0, sixBefore21.size() - 10000),
         false},
        // A block again right after itself, the header counting it: a
        // retried write, or the frames of a bus whose clock was set back a
        // block's length at its edge (the next block goes on from both).
        {"block 7 written again after itself, the header counting it", countingOneMore(sevenTwice), false},
        // The last block written again after itself: no block after it
        // tells whether the header counts the copy or a block lost there.
        {"the last block written again after itself, the header counting it",
         countingOneMore(r.bytes + block(blocks - 1)), false},
        // Other damage beside a block lost: its frames are not known.
        {"block 11 lost, zeros on the cluster at 40960", Zeroed(without(10), 40960, 4096), false},
        {"block 11 lost, 45 bytes over block 21's header", Overwritten(without(10), r.at[20] - 10, 45, 45), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Account a = ReadAccount(c.bytes);
        ExpectKept(a, r, {{0, r.bytes.size()}});
        const bool known = std::none_of(a.damage.begin(), a.damage.end(), [](const DTU_DamagedBlock& d) {
            return d.framesLost == DTU_FRAMES_UNKNOWN || (d.flags & DTU_LOST_AT_LEAST);
        });
        EXPECT_EQ(known, c.counted) << "lost " << r.records.size() - a.records.size() << "\n" << a.Damage();
    }
}

TEST(CardDamage, BytesOverABlockHeaderMakeUpNothing) {
    // 45 bytes of other data over a block header, from 44 bytes before it to
    // on it. In a bus's version-2 recording whose clock fell to 2000-01-01
    // twice, times wrapped on 32 bits span about all a time word holds and
    // tell no frame from other bytes: there at every byte, over the headers
    // of ten blocks and of the last.
    struct Case {
        std::string name;
        Recording r;
        std::vector<std::size_t> blocks;
        std::size_t step;
    };
    std::vector<Case> cases;
    int packing = kV2;
    for (Recording& r : EveryKind()) cases.push_back({PackingName(packing++), std::move(r), {1, 6, 11}, 4});
    // 15 messages at 10 and 100 ms, counters on every other one.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({21, 15, {10, 100}, true}, 3000);
    Recording fallen = BusRecording(
        bus, gen::ClockTimes(bus, kFirstMicros + 300000, {{1500000, 0, kY2000}, {4000000, 0, kY2000}}), kV2,
        kHeaderTime + 298, 100, 200, WrapEveryOther100);
    std::vector<std::size_t> blocks = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, fallen.at.size() - 2};
    cases.push_back({"version 2, the clock fallen to 2000-01-01 twice", std::move(fallen), blocks, 1});
    for (const Case& c : cases) {
        for (const std::size_t block : c.blocks) {
            for (std::size_t before = 0; before < 45; before += c.step) {
                const std::size_t at = c.r.at[block] - before;
                SCOPED_TRACE(c.name + ": 45 bytes at " + std::to_string(at));
                ExpectKept(ReadAccount(Overwritten(c.r.bytes, at, 45, at)), c.r, {{at, at + 45}});
                if (HasFailure()) return;
            }
        }
    }
}

TEST(CardDamage, BytesInsertedLoseOnlyTheBlockTheyHit) {
    // One to seven bytes inserted: inside a block's data, or right before a header.
    int packing = kV2;
    for (const Recording& r : EveryKind()) {
        for (const std::size_t block : {2u, 7u}) {
            for (const std::size_t into : {0u, 1u, 333u, 1000u}) {
                for (std::size_t count = 1; count <= 7; ++count) {
                    const std::size_t at = std::min(r.at[block] + into, r.at[block + 1] - 1);
                    SCOPED_TRACE(std::string(PackingName(packing)) + ": " + std::to_string(count) +
                                 " bytes inserted at " + std::to_string(at));
                    std::string bytes = r.bytes;
                    bytes.insert(at, Overwritten(std::string(count, '\0'), 0, count, at + count));
                    ExpectKept(ReadAccount(bytes), r, {{at, at + 1}});
                    if (HasFailure()) return;
                }
            }
        }
        ++packing;
    }
}

TEST(CardDamage, ACutInsideAHeaderLosesNoFrameBeforeIt) {
    // A version-2 recording of a bus cut 1 to 7 bytes into the header of a
    // block (a card pulled while the logger wrote it), the block before it
    // a ring whose write position is any of its slots: every frame before
    // the cut is read.
    // 12 messages at 10 and 50 ms, counters on every other one.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({194, 12, {10, 50}, true}, 600);
    const std::uint64_t headerMs = kHeaderTime + 451;
    const std::vector<gen::V2Frame> frames = gen::BusV2Frames(bus, gen::ClockTimes(bus, kFirstMicros + 451000), headerMs);
    for (std::uint32_t wrap = 0; wrap < 100; wrap += 11) {
        gen::V2File file = gen::LoggerV2File(frames, 100, headerMs);
        file.blocks[2].wrapAt = wrap;
        const Recording r = Laid(file);
        for (std::size_t into = 1; into < 8; ++into) {
            const std::size_t cut = r.at[3] + into;
            SCOPED_TRACE("block 3 written from slot " + std::to_string(wrap) + ", cut at " + std::to_string(cut));
            ExpectKept(ReadAccount(r.bytes.substr(0, cut)), r, {{r.at[3], r.bytes.size()}});
            if (HasFailure()) return;
        }
    }
}

TEST(CardDamage, BytesPutInWhereTheClockWentBackMakeUpNothing) {
    // A bus's version-2 recording whose clock a time sync set back 26 s two
    // seconds in: most of its frames lie before the header's start, their
    // times wrapped on 32 bits, so that no time tells a frame from other
    // bytes. One to seven bytes put in at places all over it: records read
    // a few bytes off their grid are no frames, and the blocks the bytes
    // did not hit are read whole.
    gen::BusSpec spec;
    spec.seed = 45;
    spec.messages = 13;
    spec.counters = true;
    spec.jitterUs = 12;
    spec.periodsMs = {10, 50, 100};
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 2500);
    const Recording r =
        BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 300000, {{2000000, -26000000}}), kV2, kHeaderTime + 767, 100, 200, WrapEveryOther100);
    for (std::size_t at = 24 + 13, n = 0; at < r.bytes.size(); at += 397, ++n) {
        const std::size_t count = 1 + n % 7;
        SCOPED_TRACE(std::to_string(count) + " bytes put in at " + std::to_string(at));
        std::string bytes = r.bytes;
        bytes.insert(at, Overwritten(std::string(count, '\0'), 0, count, at));
        ExpectKept(ReadAccount(bytes), r, {{at, at + 1}});
        if (HasFailure()) return;
    }
}

TEST(CardDamage, ABlockWrittenTwiceLosesNothingAndSaysSo) {
    // A retried write: the block again right after itself, the header
    // counting it or not; and a copy appended behind all the header counts.
    // Only a header that leaves the copy out proves nothing lost: one that
    // counts it may count a bus's frames repeated by a clock set back a
    // block's length at its edge.
    int packing = kV2;
    for (const Recording& r : EveryKind()) {
        const std::size_t k = 4;
        const std::string block = r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]);
        const std::string again = r.bytes.substr(0, r.at[k + 1]) + block + r.bytes.substr(r.at[k + 1]);
        const std::int64_t size = static_cast<std::int64_t>(block.size());
        struct Case {
            const char* what;
            std::string bytes;
            std::uint32_t lost;
        };
        const Case cases[] = {
            {"written again after itself, the header counting it", Counting(again, r, size, size, 1), DTU_FRAMES_UNKNOWN},
            {"written again after itself, the header counting it once", again, 0},
            {"appended", r.bytes + block, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ": block 5 " + c.what);
            const Account a = ReadAccount(c.bytes);
            EXPECT_EQ(a.records, r.records);
            ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
            EXPECT_EQ(a.damage[0].kind, static_cast<std::uint32_t>(DTU_DAMAGE_DUPLICATE)) << a.Damage();
            EXPECT_EQ(a.damage[0].framesLost, c.lost) << a.Damage();
        }
        ++packing;
    }
}

TEST(CardDamage, ABlockMissingBehindAStaleHeaderIsNoCountedLoss) {
    // The header last counted 5 blocks; block 9 is gone. The file cannot
    // tell what is missing behind the blocks its header counts.
    int packing = kV2;
    for (const Recording& r : EveryKind()) {
        std::string bytes = r.bytes.substr(0, r.at[8]) + r.bytes.substr(r.at[9]);
        if (r.v3) {
            const std::uint32_t len = static_cast<std::uint32_t>(r.at[5] - 64);
            for (int b = 0; b < 4; ++b) bytes[60 + b] = static_cast<char>(len >> (8 * b));
        } else {
            const std::uint32_t len = static_cast<std::uint32_t>(5 * r.perBlock * 20);
            for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<char>(len >> (8 * b));
        }
        SCOPED_TRACE(PackingName(packing));
        const Account a = ReadAccount(bytes);
        ExpectKept(a, r, {{r.at[8], r.at[9]}});
        for (const DTU_DamagedBlock& d : a.damage) EXPECT_NE(d.framesLost, 0u) << a.Damage();
        ++packing;
    }
}

TEST(CardDamage, AClockThatLeavesTheFilesTimesIsNoDamage) {
    // The logger's clock falls back to 2000-01-01, jumps a year for a
    // hundred frames, goes back before the recording's first frame, is set
    // back twice by a few seconds (a drifting clock set right twice), falls
    // to 2000-01-01 twice and is set right after each (the clock's battery
    // lost twice), or falls to 2000-01-01 and is set to it again while
    // there: each frame is read as the logger wrote it, time and all, in the
    // file's order, and nothing is named damaged. Version-2 rings wrap as
    // the logger's do.
    const std::int64_t y2000 = 946684800000000;  // us
    const std::int64_t year = 366ll * 24 * 3600 * 1000000;
    // Frame k lies 1 ms after frame k - 1; from frame `from` to `to` the
    // clock is `byMicros` off (settings add up).
    struct Shift {
        std::size_t from, to;
        std::int64_t byMicros;
    };
    const std::size_t kEnd = 3000;
    auto toY2000 = [&](std::size_t k) { return y2000 - static_cast<std::int64_t>(kFirstMicros + k * 1000); };
    struct Clock {
        const char* what;
        std::vector<Shift> shifts;
    };
    const Clock clocks[] = {
        {"falls back to 2000-01-01", {{1234, kEnd, toY2000(1234)}}},
        {"jumps a year for 100 frames", {{1500, 1600, year}}},
        {"goes back before the first frame", {{2222, kEnd, -3600ll * 1000000}}},
        {"set back twice by a few seconds", {{1300, kEnd, -4000000}, {2100, kEnd, -3000000}}},
        {"falls to 2000-01-01 twice, set right after each",
         {{700, 1150, toY2000(700)}, {1900, 2450, toY2000(1900)}}},
        {"falls to 2000-01-01, and to it again while there",
         {{900, kEnd, toY2000(900)}, {2000, kEnd, -1100ll * 1000}}},
        {"falls to 2000-01-01 three times within a block",
         {{2005, kEnd, toY2000(2005)}, {2030, kEnd, -25ll * 1000}, {2060, kEnd, -30ll * 1000}}},
    };
    for (const Clock& clock : clocks) {
        for (int packing = 0; packing < 3; ++packing) {
            SCOPED_TRACE(std::string(clock.what) +
                         (packing == 0 ? ", version 2" : packing == 1 ? ", version 3 plain" : ", version 3 compressed"));
            Recording r;
            if (packing == 0) {
                std::vector<gen::V2Frame> frames = gen::MakeLoggerV2Frames(3000, 5);
                // Version-2 times count 100 us from the header's time.
                for (const Shift& shift : clock.shifts)
                    for (std::size_t i = shift.from; i < shift.to; ++i)
                        frames[i].time = static_cast<std::uint32_t>(frames[i].time + shift.byMicros / 100);
                gen::V2File file = gen::LoggerV2File(frames, 100, kHeaderTime);
                for (std::size_t b = 1; b < file.blocks.size(); b += 2) file.blocks[b].wrapAt = static_cast<std::uint32_t>(b * 7 % 100);
                r = Laid(file);
            } else {
                std::vector<gen::V3Frame> frames = gen::MakeLoggerV3Frames(3000, 5, kFirstMicros);
                for (const Shift& shift : clock.shifts)
                    for (std::size_t i = shift.from; i < shift.to; ++i)
                        frames[i].time = static_cast<std::uint64_t>(static_cast<std::int64_t>(frames[i].time) + shift.byMicros);
                r = Laid(gen::LoggerV3File(frames, 200, packing == kV3Compressed));
            }
            const Account a = ReadAccount(r.bytes);
            EXPECT_TRUE(a.damage.empty()) << a.Damage();
            EXPECT_EQ(a.records.size(), r.records.size());
            EXPECT_TRUE(a.records == r.records);
        }
    }
}

TEST(CardDamage, ABusRecordedWhileItsClockWasSetLosesNoFrame) {
    // A bus as a logger records it: ten messages every 10 ms whose payloads
    // never change, or with counters and a few microseconds of jitter. A
    // time sync sets the clock back by whole seconds, or the real-time clock
    // restarts at 2000-01-01 twice: the frames after the step are byte for
    // byte frames recorded before it, and frames all the same. Every record
    // is read as written, in the file's order, and nothing is named damaged.
    struct Traffic {
        const char* what;
        gen::BusSpec spec;
    };
    gen::BusSpec steady;
    gen::BusSpec lively;
    lively.seed = 3;
    lively.counters = true;
    lively.jitterUs = 20;
    lively.periodsMs = {10, 20, 100};
    const Traffic traffics[] = {{"payloads unchanged", steady}, {"counters and jitter", lively}};
    struct Clock {
        const char* what;
        std::size_t frames;
        std::vector<gen::ClockSet> sets;
    };
    const Clock clocks[] = {
        {"set back 1 s", 6000, {{3000000, -1000000}}},
        {"set back 60 s", 15000, {{5000000, -60000000}, {9000000, -60000000}}},
        {"falls to 2000-01-01 twice", 6000, {{1000000, 0, kY2000}, {4000000, 0, kY2000}}},
    };
    for (const Traffic& traffic : traffics) {
        for (const Clock& clock : clocks) {
            const std::vector<gen::BusFrame> bus = gen::RecordBus(traffic.spec, clock.frames);
            const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros, clock.sets);
            for (int packing = 0; packing < 3; ++packing) {
                SCOPED_TRACE(std::string(traffic.what) + ", clock " + clock.what +
                             (packing == 0 ? ", version 2" : packing == 1 ? ", version 3 plain" : ", version 3 compressed"));
                // A version-2 header starting at any millisecond.
                const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 437, 100, 200, WrapEveryOther100);
                const Account a = ReadAccount(r.bytes);
                EXPECT_TRUE(a.damage.empty()) << a.Damage();
                EXPECT_EQ(a.records.size(), r.records.size());
                EXPECT_TRUE(a.records == r.records);
            }
        }
    }
}

TEST(CardDamage, AnUndamagedBusRecordingLosesNothing) {
    // Buses as loggers record them, undamaged: a few to dozens of messages
    // going out one after the other in their slot at several rates (a busy
    // bus sends its frames in bursts with quiet between), jitter, counters,
    // clock steps, blocks of several sizes and files of many blocks. Every
    // record is read as written, in the file's order, and nothing is named.
    struct Bus {
        std::size_t messages;
        std::vector<std::uint32_t> periodsMs;
        std::uint32_t jitterUs;
    };
    const Bus buses[] = {{10, {10}, 0}, {20, {10}, 0}, {25, {10}, 15}, {30, {10, 20}, 5},
                         {40, {10}, 20}, {45, {10}, 0}, {16, {5, 10, 100}, 9}, {60, {20, 50, 100}, 12},
                         {24, {10, 20}, 8}, {36, {10, 20, 50}, 3}};
    const std::vector<gen::ClockSet> clocks[] = {{}, {{1500000, -1000000}}, {{700000, 0, kY2000}}};
    const std::size_t perBlocks[] = {37, 100, 200, 512};
    std::size_t row = 0;
    for (const Bus& b : buses) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed, ++row) {
            gen::BusSpec spec;
            spec.seed = seed * 7 + static_cast<std::uint32_t>(b.messages);
            spec.messages = b.messages;
            spec.periodsMs = b.periodsMs;
            spec.jitterUs = b.jitterUs;
            spec.counters = seed != 1;
            spec.values = seed == 3;
            const std::size_t frames = 2500 + row * 331 % 4000;
            const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, frames);
            const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros + row * 7919, clocks[row % 3]);
            const std::size_t perBlock = perBlocks[row % 4];
            for (int packing = 0; packing < 3; ++packing) {
                SCOPED_TRACE(std::to_string(b.messages) + " messages, jitter " + std::to_string(b.jitterUs) +
                             " us, seed " + std::to_string(spec.seed) + ", clock " + std::to_string(row % 3) + ", " +
                             std::to_string(frames) + " frames in blocks of " + std::to_string(perBlock) +
                             (packing == 0 ? ", version 2" : packing == 1 ? ", version 3 plain" : ", version 3 compressed"));
                // Only a full ring wraps.
                const Recording r = BusRecording(bus, utc, packing, kHeaderTime + row * 113 % 1000, perBlock, perBlock,
                                                 [&](gen::V2File& file) {
                                                     for (std::size_t k = seed % 2; k < file.blocks.size(); k += 2)
                                                         if (file.blocks[k].frames.size() == perBlock)
                                                             file.blocks[k].wrapAt = static_cast<std::uint32_t>((k * 7 + row) % perBlock);
                                                 });
                const Account a = ReadAccount(r.bytes);
                EXPECT_TRUE(a.damage.empty()) << a.Damage();
                EXPECT_EQ(a.records.size(), r.records.size());
                EXPECT_TRUE(a.records == r.records);
            }
        }
    }
}

TEST(CardDamage, AShortRecordingWhoseClockWasSetBackKeepsItsOrder) {
    // A recording of one block (the logger stopped soon after it started),
    // its clock set back by more than it had run (a time sync right after
    // power-up): the times go back once inside the block, and there is no
    // block before or after it to tell a ring's start by. The header's
    // write position stands: every record is read in the file's order and
    // nothing is named.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({}, 400);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros + 5000000, {{250000, -2000000}});
    for (int packing = 0; packing < 3; ++packing) {
        SCOPED_TRACE(packing == 0 ? "version 2" : packing == 1 ? "version 3 plain" : "version 3 compressed");
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 437, 400, 400, [](gen::V2File&) {});
        const Account a = ReadAccount(r.bytes);
        EXPECT_TRUE(a.damage.empty()) << a.Damage();
        EXPECT_EQ(a.records.size(), r.records.size());
        EXPECT_TRUE(a.records == r.records);
    }
}

TEST(CardDamage, ABlockAppendedTakesNoneOfTheBlocksABusRepeats) {
    // Ten messages every 10 ms whose payloads never change, the clock set
    // back by 1 s: blocks after the step are byte for byte blocks recorded
    // before it. A block appended behind all the header counts (a write
    // retried after the header was written) is the one copy: every block
    // the logger wrote is read.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({}, 6000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros, {{3000000, -1000000}});
    for (int packing = 0; packing < 3; ++packing) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 437, 100, 200, WrapEveryOther100);
        const std::size_t blocks = r.at.size() - 1;
        for (const std::size_t k : {std::size_t{3}, std::size_t{17}, blocks - 1}) {
            SCOPED_TRACE(std::string(packing == 0 ? "version 2" : packing == 1 ? "version 3 plain" : "version 3 compressed") +
                         ", block " + std::to_string(k + 1) + " appended");
            const Account a = ReadAccount(r.bytes + r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]));
            // Frames repeat byte for byte here: the records read are those written, in order.
            EXPECT_EQ(a.records.size(), r.records.size()) << a.Damage();
            EXPECT_TRUE(a.records == r.records) << a.Damage();
            EXPECT_FALSE(a.damage.empty());
        }
    }
}

TEST(CardDamage, AFewBytesOverwrittenAlterOnlyTheRecordsTheyReach) {
    // 1 to 64 random bytes over a bus's recording at 1,000 places of each
    // kind of file. A record of which only a few bytes changed may still be
    // a frame's: no reader can see it. Where the damage is named, one such
    // record at most is read; where it is not (the file still whole: read as
    // written), those the bytes reach. Beyond them nothing may be missing or
    // made up without the damage being named, and what is read is the
    // file's records in order but for them. Every place is a
    // read of the whole file: ctest runs them in parts, dealt in turn
    // (LS_BYTES_PART of LS_BYTES_PARTS).
    gen::BusSpec spec;
    spec.counters = true;
    spec.jitterUs = 12;
    spec.periodsMs = {10, 20, 50, 100};
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    std::size_t place = 0;
    for (int packing = 0; packing < 3; ++packing) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 181, 100, 200, WrapEveryOther100);
        std::vector<std::string> written;
        for (const std::string& record : r.records) written.push_back(AsFrame(record));
        testkit::Mutator rng(0x0BE5 + static_cast<std::uint64_t>(packing));
        int unnamed = 0;
        for (int n = 0; n < 1000; ++n) {
            const std::size_t header = r.v3 ? 64 : 24;
            const std::size_t count = 1 + rng.Below(64);
            const std::size_t at = header + rng.Below(r.bytes.size() - header - count);
            const std::uint64_t noise = rng.Next();
            if (!testkit::InEnvPart("LS_BYTES_PARTS", "LS_BYTES_PART", place++)) continue;
            SCOPED_TRACE(std::string(PackingName(packing)) + ": " + std::to_string(count) + " bytes overwritten at " +
                         std::to_string(at));
            const Account a = ReadAccount(Overwritten(r.bytes, at, count, noise));
            ASSERT_TRUE(a.header);
            // What was read, matched in order against what was written. A
            // record read in the place of one written, the same frame but its
            // data or its time by less than ten seconds, is one no reader can
            // tell (a clock's frames go on so); one record at most may be
            // otherwise none of them.
            std::size_t next = 0, madeUp = 0;
            for (const std::string& record : a.records) {
                const std::string frame = AsFrame(record);
                std::size_t k = next;
                while (k < written.size() && written[k] != frame) ++k;
                if (k < written.size()) {
                    next = k + 1;
                    continue;
                }
                if (next < written.size()) {
                    const std::string& was = r.records[next];
                    const std::size_t head = r.v3 ? 8 : 4, frameAt = r.v3 ? 16 : 12;
                    const auto time = [&](const std::string& x) {
                        std::uint64_t t = 0;
                        for (std::size_t b = head; b-- > 0;) t = t << 8 | static_cast<std::uint8_t>(x[b]);
                        return t;
                    };
                    const std::uint64_t second = 10 * (r.v3 ? 1000000 : 10000);
                    const std::uint64_t t0 = time(was), t1 = time(record);
                    const bool tell = record.compare(head, frameAt - head, was, head, frameAt - head) != 0 ||
                                      (t0 > t1 ? t0 - t1 : t1 - t0) >= second;
                    madeUp += tell;
                }
                ++next;
            }
            const std::size_t size = r.v3 ? 80 : 20, reach = (count + size - 1) / size + 1;
            EXPECT_LE(madeUp, a.damage.empty() ? reach : 1u) << a.Damage();
            if (a.damage.empty()) {
                ++unnamed;
                EXPECT_EQ(a.records.size(), r.records.size()) << "frames missing, nothing named";
            }
            if (HasFailure()) return;
        }
        RecordProperty(std::string(PackingName(packing)) + " unnamed", unnamed);
    }
}

TEST(CardDamage, AFileOfZerosIsNamedOnce) {
    const Account a = ReadAccount(std::string(65536, '\0'));
    EXPECT_TRUE(a.records.empty());
    EXPECT_LE(a.damage.size(), 1u) << a.Damage();
    if (a.header) {
        ASSERT_EQ(a.damage.size(), 1u);
        EXPECT_EQ(a.damage[0].framesLost, DTU_FRAMES_UNKNOWN);
    }
}

TEST(CardDamage, AVersion3FileWhoseHeaderWasOverwrittenIsNoVersion2File) {
    // 64 bytes of other data over the file header: the blocks behind it are
    // still version-3 blocks, read as such; the header is named.
    for (const bool compressed : {false, true}) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(compressed ? "compressed" : "plain") + ", seed " + std::to_string(seed));
            const Recording r = V3Recording(compressed);
            const Account a = ReadAccount(Overwritten(r.bytes, 0, 64, seed));
            EXPECT_EQ(a.dataType, 1);
            ExpectKept(a, r, {{0, 64}});
            EXPECT_EQ(a.records, r.records);
            ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
            EXPECT_EQ(a.damage[0].offset, 0u);
            EXPECT_EQ(a.damage[0].length, 64u);
            EXPECT_EQ(a.damage[0].framesLost, 0u);
        }
    }
}

TEST(CardDamage, ClustersSwappedOrCopiedOnABusLoseNoBlockTheyLeftWhole) {
    // Buses as loggers record them (version 3, plain blocks of a few to a
    // few dozen records), two of a file's clusters swapped, or a part of a
    // cluster holding a copy of earlier bytes: what the damage left whole is
    // read, however the blocks around it were hit. Recordings found so, kept
    // as they were written.
    struct Case {
        const char* file;
        std::size_t at, from;  // the clusters swapped, or where the copy lies and what it copies
        std::size_t copied;    // 0: swapped
    };
    const Case cases[] = {
        {"bus_blocks24_swap_11_40.crf.gz", 40 * 4096, 11 * 4096, 0},
        // Blocks of a few records: the other place's headers run through the whole cluster.
        {"bus_blocks6_swap_6_92.crf.gz", 6 * 4096, 92 * 4096, 0},
        {"bus_blocks26_swap_3_12.crf.gz", 12 * 4096, 3 * 4096, 0},
        {"bus_blocks30_swap_44_48.crf.gz", 48 * 4096, 44 * 4096, 0},
        // A header of blocks of 4 read a byte early declares 1024 records.
        {"bus_blocks4_copy_57344_278528.crf.gz", 278528, 57344, 794},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Recording r = Kept(testkit::SourceDir() + "/recfiles/recstore/tests/data/" + c.file);
        ASSERT_FALSE(r.records.empty());
        if (c.copied == 0) {
            ExpectKept(ReadAccount(Swapped(r.bytes, std::min(c.at, c.from), std::max(c.at, c.from), 4096)), r,
                       {{c.at, c.at + 4096}, {c.from, c.from + 4096}});
        } else {
            ExpectKept(ReadAccount(CopiedOver(r.bytes, c.from, c.at, c.copied)), r, {{c.at, c.at + c.copied}});
        }
    }
}

}  // namespace rectest
