// Record files of a logger's frames (standard identifiers 0x100-0x7FF, 1 ms
// apart) damaged as cards and copies damage them, read through the handles
// and held against the frames the logger wrote: every record read must be
// one of them, none twice, every frame of a block the damage left whole
// must be read, and each damaged range's count must be true or unknown.
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/Mutation.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace rectest {
namespace gen = testkit::recgen;

namespace {

constexpr std::uint64_t kHeaderTime = 1672657445000;  // 2023-01-02 11:04:05, the logger's clock, ms
constexpr std::uint64_t kFirstMicros = 1672628645000000;  // the same moment in UTC, us

// A record as a frame: its bytes up to its last data byte (those after it
// carry nothing).
std::string AsFrame(const std::string& record) {
    const bool v3 = record.size() == 80;
    const std::size_t length = static_cast<std::uint8_t>(record[v3 ? 15 : 11]);
    return record.substr(0, (v3 ? 16 : 12) + std::min<std::size_t>(length, v3 ? 64 : 8));
}

// What the reader gave of a file: its records and the damage it named.
struct Account {
    bool header = false;
    std::uint8_t dataType = 0;
    std::vector<std::string> records;
    std::vector<DTU_DamagedBlock> damage;
    std::string Damage() const {
        std::string text;
        for (const DTU_DamagedBlock& d : damage)
            text += "block " + std::to_string(d.block) + " kind " + std::to_string(d.kind) + " at " +
                    std::to_string(d.offset) + " +" + std::to_string(d.length) + " lost " +
                    (d.framesLost == DTU_FRAMES_UNKNOWN ? std::string("unknown") : std::to_string(d.framesLost)) +
                    "\n";
        return text;
    }
};

Account ReadAccount(const std::string& bytes) {
    testkit::TempDir dir;
    const std::string path = dir.file("00000001.CRF");
    EXPECT_TRUE(testkit::WriteFile(path, bytes));
    Handle handle(DTU_KIND_RECORD_READER);
    Account account;
    if (!OpenFile(handle, path)) return account;
    account.dataType = DTU_GetDataType(handle);
    DTU_Ver2Header v2{};
    DTU_Ver3Header v3{};
    account.header = account.dataType == 1 ? DTU_GetVer3HeaderInfo(handle, &v3) : DTU_GetVer2HeaderInfo(handle, &v2);
    if (account.header) {
        const std::size_t size = account.dataType == 1 ? 80 : 20;
        const std::string data = ReadAll(handle, 7 * 4096).data;
        EXPECT_EQ(data.size() % size, 0u);
        for (std::size_t at = 0; at + size <= data.size(); at += size) account.records.push_back(data.substr(at, size));
    }
    account.damage = DamageOf(handle);
    return account;
}

// A recording as the logger wrote it: its records in order, and the file
// offsets of its blocks (then the end).
struct Recording {
    bool v3 = false;
    std::string bytes;
    std::vector<std::string> records;
    std::vector<std::size_t> at;
    std::size_t perBlock = 0;
};

// The recording of a built file, its records `size` bytes each.
Recording Laid(bool v3, std::string bytes, const std::string& order, std::vector<std::size_t> at, std::size_t perBlock) {
    Recording r;
    r.v3 = v3;
    r.bytes = std::move(bytes);
    const std::size_t size = v3 ? 80 : 20;
    for (std::size_t i = 0; i < order.size(); i += size) r.records.push_back(order.substr(i, size));
    r.at = std::move(at);
    r.perBlock = perBlock;
    return r;
}

Recording V2Recording(std::size_t frames = 3000, std::size_t perBlock = 100, std::uint32_t seed = 1) {
    const gen::V2File file = gen::LoggerV2File(gen::MakeLoggerV2Frames(frames, seed), perBlock, kHeaderTime);
    return Laid(false, gen::BuildV2(file), gen::RecordingOrderV2(file), gen::BlockOffsetsV2(file), perBlock);
}

Recording V3Recording(bool compressed, std::size_t frames = 3000, std::size_t perBlock = 200,
                      std::uint32_t seed = 2) {
    const gen::V3File file =
        gen::LoggerV3File(gen::MakeLoggerV3Frames(frames, seed, kFirstMicros), perBlock, compressed);
    return Laid(true, gen::BuildV3(file), gen::RecordingOrderV3(file), gen::BlockOffsetsV3(file), perBlock);
}

// Per block of the recording, whether damage to the bytes [from, to) left
// it whole. Other data that begin right behind a block may have begun in
// its last record as well, for all a reader can tell (`reachBack`).
std::vector<bool> Untouched(const Recording& r, std::size_t from, std::size_t to, bool reachBack = false) {
    std::vector<bool> whole;
    for (std::size_t k = 0; k + 1 < r.at.size(); ++k)
        whole.push_back(r.at[k + 1] < from || (r.at[k + 1] == from && !reachBack) || r.at[k] >= to);
    return whole;
}

// The account held against the recording: nothing made up or twice, every
// frame of the blocks left whole, counts true or unknown, and damage named
// whenever a frame is missing.
void ExpectTrueAccount(const Account& a, const Recording& r, const std::vector<bool>& whole) {
    ASSERT_TRUE(a.header) << a.Damage();
    std::map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < r.records.size(); ++i) place[AsFrame(r.records[i])] = i;
    std::vector<bool> given(r.records.size(), false);
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const auto it = place.find(AsFrame(a.records[i]));
        ASSERT_NE(it, place.end()) << "record " << i << " read is made up\n" << a.Damage();
        ASSERT_FALSE(given[it->second]) << "frame " << it->second << " read twice\n" << a.Damage();
        given[it->second] = true;
    }
    for (std::size_t k = 0; k < whole.size(); ++k) {
        if (!whole[k]) continue;
        for (std::size_t i = k * r.perBlock; i < std::min(r.records.size(), (k + 1) * r.perBlock); ++i)
            ASSERT_TRUE(given[i]) << "frame " << i << " of block " << k + 1 << ", left whole, is missing\n"
                                  << a.Damage();
    }
    std::uint64_t counted = 0;
    bool known = true;
    for (const DTU_DamagedBlock& d : a.damage) {
        if (d.framesLost == DTU_FRAMES_UNKNOWN) known = false;
        else counted += d.framesLost;
    }
    const std::uint64_t lost = r.records.size() - a.records.size();
    if (known) {
        EXPECT_EQ(counted, lost) << a.Damage();
    } else {
        EXPECT_LE(counted, lost) << a.Damage();
    }
    if (lost != 0) {
        EXPECT_FALSE(a.damage.empty());
    }
}

std::string Zeroed(std::string bytes, std::size_t at, std::size_t count) {
    if (at < bytes.size()) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min(count, bytes.size() - at), '\0');
    return bytes;
}

std::string Overwritten(std::string bytes, std::size_t at, std::size_t count, std::uint64_t seed) {
    testkit::Mutator rng(seed);
    for (std::size_t i = at; i < std::min(at + count, bytes.size()); ++i) bytes[i] = static_cast<char>(rng.Next());
    return bytes;
}

std::vector<Recording> EveryKind() { return {V2Recording(), V3Recording(false), V3Recording(true)}; }

// A bus's frames (`utc`, the times the logger's clock gave them) as a
// logger records them: version 2 (`packing` 0) in blocks of 100, every
// other one's ring wrapped, its header starting at `headerMs`; version 3
// in blocks of 200, plain (1) or compressed (2).
// Every other version-2 ring written from another slot than its first.
void WrapEveryOther(gen::V2File& file) {
    for (std::size_t b = 1; b < file.blocks.size(); b += 2) file.blocks[b].wrapAt = static_cast<std::uint32_t>(b * 7 % 100);
}

// A bus recorded as `packing` says (0: version 2, 1: version 3 plain, 2:
// compressed), in blocks of the given counts of records, the version-2 rings
// wrapped by `wrap`.
Recording BusRecording(const std::vector<gen::BusFrame>& bus, const std::vector<std::uint64_t>& utc, int packing,
                       std::uint64_t headerMs, std::size_t v2PerBlock = 100, std::size_t v3PerBlock = 200,
                       const std::function<void(gen::V2File&)>& wrap = WrapEveryOther) {
    if (packing != 0) {
        const gen::V3File file = gen::LoggerV3File(gen::BusV3Frames(bus, utc), v3PerBlock, packing == 2);
        return Laid(true, gen::BuildV3(file), gen::RecordingOrderV3(file), gen::BlockOffsetsV3(file), v3PerBlock);
    }
    gen::V2File file = gen::LoggerV2File(gen::BusV2Frames(bus, utc, headerMs), v2PerBlock, headerMs);
    wrap(file);
    return Laid(false, gen::BuildV2(file), gen::RecordingOrderV2(file), gen::BlockOffsetsV2(file), v2PerBlock);
}

const char* KindName(const Recording& r, bool compressed) {
    return !r.v3 ? "version 2" : compressed ? "version 3, compressed" : "version 3, plain";
}

}  // namespace

TEST(CardDamage, ClustersOfZerosOnTheCardsGridMakeUpNothingAndKeepTheBlocksBehind) {
    // Clusters whose data never reached the card (4 KiB) and sparse holes
    // (8 KiB read back as zeros), at every card-aligned place of the file.
    int kind = 0;
    for (const Recording& r : EveryKind()) {
        for (const std::size_t length : {4096u, 8192u}) {
            for (std::size_t at = 4096; at < r.bytes.size(); at += 4096) {
                SCOPED_TRACE(std::string(KindName(r, kind == 2)) + ": " + std::to_string(length) + " zeros at " +
                             std::to_string(at));
                ExpectTrueAccount(ReadAccount(Zeroed(r.bytes, at, length)), r, Untouched(r, at, at + length));
                if (HasFailure()) return;
            }
        }
        ++kind;
    }
}

TEST(CardDamage, APartialCopyOfTheFilesOwnEarlierBytesIsNoFrames) {
    // A cluster that holds, in part, a copy of an earlier cluster of the same
    // file: record by record read there, its frames would come twice, or as
    // records read a few bytes off. From 18 clusters back the copy lands on
    // the grid of the records it hit where four version-3 block headers lie
    // between: whole records of another time.
    int kind = 0;
    for (const Recording& r : EveryKind()) {
        for (std::size_t at = 8192; at + 4096 < r.bytes.size(); at += 4096) {
            for (const std::size_t back : {4096u, 8192u, 73728u}) {
                if (back > at) continue;
                for (const std::size_t length : {512u, 1000u, 2048u, 3500u}) {
                    SCOPED_TRACE(std::string(KindName(r, kind == 2)) + ": " + std::to_string(length) +
                                 " bytes copied from " + std::to_string(at - back) + " to " + std::to_string(at));
                    std::string bytes = r.bytes;
                    bytes.replace(at, length, r.bytes.substr(at - back, length));
                    ExpectTrueAccount(ReadAccount(bytes), r, Untouched(r, at, at + length, true));
                    if (HasFailure()) return;
                }
            }
        }
        ++kind;
    }
}

TEST(CardDamage, TwoClustersSwappedMakeUpNothingAndAreNamedForWhatTheyAre) {
    // A card's file table listing two 4 KiB clusters in the wrong order:
    // each holds the other's bytes. Of a bus as a logger records it, at
    // every pair of card-aligned places of the file. The frames read are
    // the file's (out of its order where a cluster lands on the grid of
    // records), every block the two left whole is read, and no stretch is
    // named a run of zeros without a record's worth of them (or its own
    // length, a block header's) in it.
    gen::BusSpec spec;
    spec.counters = true;
    spec.jitterUs = 9;
    spec.periodsMs = {10, 20, 100};
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    // The first frame 0.387 s after the version-2 header's start.
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros + 1000000);
    for (int packing = 0; packing < 3; ++packing) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 613);
        for (std::size_t a = 4096; a + 2 * 4096 <= r.bytes.size(); a += 4096) {
            for (std::size_t b = a + 4096; b + 4096 <= r.bytes.size(); b += 4096) {
                SCOPED_TRACE(std::string(KindName(r, packing == 2)) + ": clusters at " + std::to_string(a) + " and " +
                             std::to_string(b) + " swapped");
                std::string bytes = r.bytes;
                bytes.replace(a, 4096, r.bytes.substr(b, 4096));
                bytes.replace(b, 4096, r.bytes.substr(a, 4096));
                std::vector<bool> whole = Untouched(r, a, a + 4096, true);
                const std::vector<bool> other = Untouched(r, b, b + 4096, true);
                for (std::size_t k = 0; k < whole.size(); ++k) whole[k] = whole[k] && other[k];
                const Account account = ReadAccount(bytes);
                ExpectTrueAccount(account, r, whole);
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
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 300000), 0, headerMs);
    const std::size_t blocks = r.at.size() - 1;
    auto block = [&](std::size_t k) { return r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]); };
    auto without = [&](std::size_t k) { return r.bytes.substr(0, r.at[k]) + r.bytes.substr(r.at[k + 1]); };
    auto put = [](std::string bytes, std::size_t at, std::uint32_t value) {
        for (int b = 0; b < 4; ++b) bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
        return bytes;
    };
    // The header counting one block more, the last one 2,008 bytes on.
    auto countingOneMore = [&](const std::string& bytes) {
        return put(put(bytes, 4, static_cast<std::uint32_t>(r.at[blocks] - 24 - 8 * blocks + 2000)), 16,
                   static_cast<std::uint32_t>(r.at[blocks - 1] + 2008));
    };
    const std::string sixBefore21 = r.bytes.substr(0, r.at[20]) + block(5) + r.bytes.substr(r.at[20]);
    const std::string sevenTwice = r.bytes.substr(0, r.at[7]) + block(6) + r.bytes.substr(r.at[7]);
    const std::string elevenTwice = r.bytes.substr(0, r.at[11]) + block(10) + r.bytes.substr(r.at[11]);
    struct Case {
        const char* what;
        std::string bytes;
        bool counted;  // every count a number
    };
    const Case cases[] = {
        // Whether the header counts a copy or the copy took a lost block's
        // place, the blocks around it tell: they go on from each other in
        // time, or leave a gap there.
        {"block 6 copied in before block 21, the header counting it", countingOneMore(sixBefore21), true},
        {"block 6 copied in before block 21", sixBefore21, true},
        {"block 6 copied over block 21", r.bytes.substr(0, r.at[20]) + block(5) + r.bytes.substr(r.at[21]), true},
        {"block 7 written again after itself, the header counting it", countingOneMore(sevenTwice), true},
        {"block 7 written again after itself", sevenTwice, true},
        {"cut inside block 16", r.bytes.substr(0, r.at[15] + 8 + 1007), true},
        {"block 11 lost, cut inside block 16", without(10).substr(0, r.at[15] + 8 + 1007), true},
        // A copy the header may count, and blocks lost elsewhere or cut off:
        // nothing tells how many.
        {"block 11 written again after itself, block 21 lost",
         r.bytes.substr(0, r.at[11]) + block(10) + r.bytes.substr(r.at[11], r.at[20] - r.at[11]) + r.bytes.substr(r.at[21]),
         false},
        {"block 7 written again after itself, cut inside block 16", sevenTwice.substr(0, r.at[15] + 2008 + 8 + 1007), false},
        {"block 11 lost, block 3 copied in before block 5",
         r.bytes.substr(0, r.at[4]) + block(2) + r.bytes.substr(r.at[4], r.at[10] - r.at[4]) + r.bytes.substr(r.at[11]),
         false},
        {"block 6 copied in before block 21, cut 10,000 bytes short", sixBefore21.substr(0, sixBefore21.size() - 10000),
         false},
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
        ExpectTrueAccount(a, r, std::vector<bool>(blocks, false));
        const std::uint64_t lost = r.records.size() - a.records.size();
        std::uint64_t counted = 0;
        bool known = true;
        for (const DTU_DamagedBlock& d : a.damage) {
            if (d.framesLost == DTU_FRAMES_UNKNOWN) known = false;
            else counted += d.framesLost;
        }
        EXPECT_EQ(known, c.counted) << "lost " << lost << "\n" << a.Damage();
        if (known) {
            EXPECT_EQ(counted, lost) << a.Damage();
        } else {
            EXPECT_LE(counted, lost) << a.Damage();
        }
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
    int kind = 0;
    for (Recording& r : EveryKind()) cases.push_back({KindName(r, kind++ == 2), std::move(r), {1, 6, 11}, 4});
    // 15 messages at 10 and 100 ms, counters on every other one.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({21, 15, {10, 100}, true}, 3000);
    constexpr std::uint64_t kY2000 = 946684800ull * 1000000;
    Recording fallen = BusRecording(
        bus, gen::ClockTimes(bus, kFirstMicros + 300000, {{1500000, 0, kY2000}, {4000000, 0, kY2000}}), 0,
        kHeaderTime + 298);
    std::vector<std::size_t> blocks = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, fallen.at.size() - 2};
    cases.push_back({"version 2, the clock fallen to 2000-01-01 twice", std::move(fallen), blocks, 1});
    for (const Case& c : cases) {
        for (const std::size_t block : c.blocks) {
            for (std::size_t before = 0; before < 45; before += c.step) {
                const std::size_t at = c.r.at[block] - before;
                SCOPED_TRACE(c.name + ": 45 bytes at " + std::to_string(at));
                ExpectTrueAccount(ReadAccount(Overwritten(c.r.bytes, at, 45, at)), c.r,
                                  Untouched(c.r, at, at + 45, true));
                if (HasFailure()) return;
            }
        }
    }
}

TEST(CardDamage, BytesInsertedLoseOnlyTheBlockTheyHit) {
    // One to seven bytes inserted: inside a block's data, or right before a header.
    int kind = 0;
    for (const Recording& r : EveryKind()) {
        for (const std::size_t block : {2u, 7u}) {
            for (const std::size_t into : {0u, 1u, 333u, 1000u}) {
                for (std::size_t count = 1; count <= 7; ++count) {
                    const std::size_t at = std::min(r.at[block] + into, r.at[block + 1] - 1);
                    SCOPED_TRACE(std::string(KindName(r, kind == 2)) + ": " + std::to_string(count) +
                                 " bytes inserted at " + std::to_string(at));
                    std::string bytes = r.bytes;
                    bytes.insert(at, Overwritten(std::string(count, '\0'), 0, count, at + count));
                    // The block before the place when it lies in a header (its length now falls short).
                    std::vector<bool> whole = Untouched(r, at, at + 1);
                    if (into < (r.v3 ? 12u : 8u)) whole[block - 1] = false;
                    ExpectTrueAccount(ReadAccount(bytes), r, whole);
                    if (HasFailure()) return;
                }
            }
        }
        ++kind;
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
        const Recording r = Laid(false, gen::BuildV2(file), gen::RecordingOrderV2(file), gen::BlockOffsetsV2(file), 100);
        for (std::size_t into = 1; into < 8; ++into) {
            const std::size_t cut = r.at[3] + into;
            SCOPED_TRACE("block 3 written from slot " + std::to_string(wrap) + ", cut at " + std::to_string(cut));
            ExpectTrueAccount(ReadAccount(r.bytes.substr(0, cut)), r, {true, true, true, false, false, false});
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
        BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 300000, {{2000000, -26000000}}), 0, kHeaderTime + 767);
    for (std::size_t at = 24 + 13, n = 0; at < r.bytes.size(); at += 397, ++n) {
        const std::size_t count = 1 + n % 7;
        SCOPED_TRACE(std::to_string(count) + " bytes put in at " + std::to_string(at));
        std::string bytes = r.bytes;
        bytes.insert(at, Overwritten(std::string(count, '\0'), 0, count, at));
        // The block before the place when it lies in a header (its length now falls short).
        std::vector<bool> whole = Untouched(r, at, at + 1);
        for (std::size_t k = 0; k + 1 < r.at.size(); ++k)
            if (r.at[k + 1] >= at && r.at[k + 1] < at + 8) whole[k] = false;
        ExpectTrueAccount(ReadAccount(bytes), r, whole);
        if (HasFailure()) return;
    }
}

TEST(CardDamage, ABlockWrittenTwiceLosesNothingAndSaysSo) {
    // A retried write: the block again right after itself, the header
    // counting it (its length, and the last block's place for version 2);
    // and a copy appended behind all the header counts.
    int kind = 0;
    for (const Recording& r : EveryKind()) {
        const std::size_t k = 4;
        const std::string block = r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]);
        std::string twice = r.bytes.substr(0, r.at[k + 1]) + block + r.bytes.substr(r.at[k + 1]);
        if (r.v3) {
            const std::uint32_t len = static_cast<std::uint32_t>(twice.size() - 64);
            for (int b = 0; b < 4; ++b) twice[60 + b] = static_cast<char>(len >> (8 * b));
        } else {
            const std::uint32_t len = static_cast<std::uint32_t>(
                (twice.size() - 24) - 8 * (r.at.size() - 1 + 1));  // one block more
            const std::uint32_t last = static_cast<std::uint32_t>(r.at[r.at.size() - 2] + block.size());
            for (int b = 0; b < 4; ++b) {
                twice[4 + b] = static_cast<char>(len >> (8 * b));
                twice[16 + b] = static_cast<char>(last >> (8 * b));
            }
        }
        // The card wrote it twice, the header as the logger wrote it.
        const std::string again = r.bytes.substr(0, r.at[k + 1]) + block + r.bytes.substr(r.at[k + 1]);
        for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"written again after itself", twice},
                                          {"written again after itself, the header counting it once", again},
                                          {"appended", r.bytes + block}}) {
            SCOPED_TRACE(std::string(KindName(r, kind == 2)) + ": block 5 " + what);
            const Account a = ReadAccount(bytes);
            EXPECT_EQ(a.records, r.records);
            ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
            EXPECT_EQ(a.damage[0].kind, static_cast<std::uint32_t>(DTU_DAMAGE_DUPLICATE)) << a.Damage();
            EXPECT_EQ(a.damage[0].framesLost, 0u) << a.Damage();
        }
        ++kind;
    }
}

TEST(CardDamage, ABlockMissingBehindAStaleHeaderIsNoCountedLoss) {
    // The header last counted 5 blocks; block 9 is gone. The file cannot
    // tell what is missing behind the blocks its header counts.
    int kind = 0;
    for (const Recording& r : EveryKind()) {
        std::string bytes = r.bytes.substr(0, r.at[8]) + r.bytes.substr(r.at[9]);
        if (r.v3) {
            const std::uint32_t len = static_cast<std::uint32_t>(r.at[5] - 64);
            for (int b = 0; b < 4; ++b) bytes[60 + b] = static_cast<char>(len >> (8 * b));
        } else {
            const std::uint32_t len = static_cast<std::uint32_t>(5 * r.perBlock * 20);
            for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<char>(len >> (8 * b));
        }
        SCOPED_TRACE(KindName(r, kind == 2));
        const Account a = ReadAccount(bytes);
        std::vector<bool> whole(r.at.size() - 1, true);
        whole[8] = false;
        ExpectTrueAccount(a, r, whole);
        for (const DTU_DamagedBlock& d : a.damage) EXPECT_NE(d.framesLost, 0u) << a.Damage();
        ++kind;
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
                r = Laid(false, gen::BuildV2(file), gen::RecordingOrderV2(file), gen::BlockOffsetsV2(file), 100);
            } else {
                std::vector<gen::V3Frame> frames = gen::MakeLoggerV3Frames(3000, 5, kFirstMicros);
                for (const Shift& shift : clock.shifts)
                    for (std::size_t i = shift.from; i < shift.to; ++i)
                        frames[i].time = static_cast<std::uint64_t>(static_cast<std::int64_t>(frames[i].time) + shift.byMicros);
                const gen::V3File file = gen::LoggerV3File(frames, 200, packing == 2);
                r = Laid(true, gen::BuildV3(file), gen::RecordingOrderV3(file), gen::BlockOffsetsV3(file), 200);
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
    constexpr std::uint64_t kY2000 = 946684800ull * 1000000;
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
                const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 437);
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
    constexpr std::uint64_t kY2000 = 946684800ull * 1000000;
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
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 437);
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

TEST(CardDamage, AFewBytesOverwrittenAlterOneRecordAtMostUnnamed) {
    // 1 to 64 random bytes over a bus's recording at 1,000 places of each
    // kind of file. A record of which only a few bytes changed may still be
    // a frame's: no reader can see it. Beyond that one record nothing may be
    // missing or made up without the damage being named, and what is read
    // is the file's records in order but for that one.
    gen::BusSpec spec;
    spec.counters = true;
    spec.jitterUs = 12;
    spec.periodsMs = {10, 20, 50, 100};
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (int packing = 0; packing < 3; ++packing) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 181);
        std::vector<std::string> written;
        for (const std::string& record : r.records) written.push_back(AsFrame(record));
        testkit::Mutator rng(0x0BE5 + static_cast<std::uint64_t>(packing));
        int unnamed = 0;
        for (int n = 0; n < 1000; ++n) {
            const std::size_t header = r.v3 ? 64 : 24;
            const std::size_t count = 1 + rng.Below(64);
            const std::size_t at = header + rng.Below(r.bytes.size() - header - count);
            SCOPED_TRACE(std::string(KindName(r, packing == 2)) + ": " + std::to_string(count) + " bytes overwritten at " +
                         std::to_string(at));
            const Account a = ReadAccount(Overwritten(r.bytes, at, count, rng.Next()));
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
            EXPECT_LE(madeUp, 1u) << a.Damage();
            if (a.damage.empty()) {
                ++unnamed;
                EXPECT_EQ(a.records.size(), r.records.size()) << "frames missing, nothing named";
            }
            if (HasFailure()) return;
        }
        RecordProperty(std::string(KindName(r, packing == 2)) + " unnamed", unnamed);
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
            ExpectTrueAccount(a, r, std::vector<bool>(r.at.size() - 1, true));
            EXPECT_EQ(a.records, r.records);
            ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
            EXPECT_EQ(a.damage[0].offset, 0u);
            EXPECT_EQ(a.damage[0].length, 64u);
            EXPECT_EQ(a.damage[0].framesLost, 0u);
        }
    }
}

TEST(CardDamage, ClustersSwappedOrCopiedOnABusLoseNoBlockTheyLeftWhole) {
    // Buses as loggers record them, two of a file's clusters swapped, or a
    // part of a cluster holding a copy of earlier bytes: the blocks whose
    // bytes the damage left whole are read whole, however the blocks around
    // them were hit.
    struct Case {
        std::uint32_t seed;
        std::size_t messages;
        std::vector<std::uint32_t> periodsMs;
        std::uint32_t jitterUs;
        bool counters, values;
        std::size_t frames;
        std::uint64_t startUs;  // after kFirstMicros
        std::size_t perBlock;
        std::size_t at, from;  // the clusters swapped, or where the copy lies and what it copies
        std::size_t copied;    // 0: swapped
    };
    const Case cases[] = {
        {3998373084u, 58, {10, 1, 200}, 0, true, false, 4575, 3448903784u, 24, 40 * 4096, 11 * 4096, 0},
        // Blocks of a few records: the other place's headers run through the whole cluster.
        {919220186u, 23, {50, 5, 10}, 38, true, false, 5795, 2635988648u, 6, 6 * 4096, 92 * 4096, 0},
        {2249627505u, 12, {200, 50, 5}, 26, false, false, 820, 2222296957u, 26, 12 * 4096, 3 * 4096, 0},
        {3273268107u, 52, {500, 200, 50}, 0, true, false, 4109, 3279243639u, 30, 48 * 4096, 44 * 4096, 0},
        // A header of blocks of 4 read a byte early declares 1024 records.
        {1317087830u, 61, {5, 20, 200, 1000}, 0, true, true, 11405, 2572775259u, 4, 278528, 57344, 794},
    };
    for (const Case& c : cases) {
        gen::BusSpec spec;
        spec.seed = c.seed;
        spec.messages = c.messages;
        spec.periodsMs = c.periodsMs;
        spec.jitterUs = c.jitterUs;
        spec.counters = c.counters;
        spec.values = c.values;
        const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, c.frames);
        const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros + c.startUs);
        const gen::V3File file = gen::LoggerV3File(gen::BusV3Frames(bus, utc), c.perBlock, false);
        const Recording r = Laid(true, gen::BuildV3(file), gen::RecordingOrderV3(file), gen::BlockOffsetsV3(file), c.perBlock);
        SCOPED_TRACE(std::to_string(c.messages) + " messages, " + std::to_string(c.frames) + " frames in blocks of " +
                     std::to_string(c.perBlock) + ", version 3 plain: " +
                     (c.copied == 0 ? "clusters at " + std::to_string(c.at) + " and " + std::to_string(c.from) + " swapped"
                                    : std::to_string(c.copied) + " bytes copied from " + std::to_string(c.from) + " to " +
                                          std::to_string(c.at)));
        std::string bytes = r.bytes;
        const std::size_t length = c.copied == 0 ? 4096 : c.copied;
        bytes.replace(c.at, length, r.bytes.substr(c.from, length));
        std::vector<bool> whole = Untouched(r, c.at, c.at + length, true);
        if (c.copied == 0) {
            bytes.replace(c.from, 4096, r.bytes.substr(c.at, 4096));
            const std::vector<bool> other = Untouched(r, c.from, c.from + 4096, true);
            for (std::size_t k = 0; k < whole.size(); ++k) whole[k] = whole[k] && other[k];
        }
        ExpectTrueAccount(ReadAccount(bytes), r, whole);
    }
}

}  // namespace rectest
