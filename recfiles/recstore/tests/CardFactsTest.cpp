// Small files laid byte by byte, each showing one fact a reader must read
// as a fact: blocks in the order written are the file's own, however alike;
// a header the logger never brought up to date tells the loss it proves;
// zeros a card lost end at a sector's edge.
#include "recfiles/recstore/tests/CardTestUtil.h"

namespace rectest {

namespace {

void Le(std::string& out, std::uint64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<char>(v >> (8 * b)));
}

// A heartbeat: one frame of a payload that never changes.
constexpr std::uint32_t kBeatId = 0x18FF0101;
constexpr std::uint64_t kBeatUs = 12000000;

// The times a logger gives `count` heartbeats, its clock set back by
// `backUs` before beat `at`, its timer late by up to `jitterUs`.
std::vector<std::uint64_t> Beats(std::size_t count, std::size_t at, std::uint64_t backUs, std::uint32_t jitterUs = 0) {
    std::vector<std::uint64_t> us;
    testkit::Mutator rng(count + at);
    for (std::size_t k = 0; k < count; ++k)
        us.push_back(kFirstMicros + k * kBeatUs - (k >= at ? backUs : 0) + (jitterUs ? rng.Below(jitterUs + 1) : 0));
    return us;
}

std::string V3Record(std::uint64_t us) {
    std::string r;
    Le(r, us, 8);
    Le(r, kBeatId, 4);
    Le(r, 0x40, 2);  // extended
    Le(r, 0, 1);
    Le(r, 8, 1);
    r += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string(56, '\0');
    return r;
}

// A version-3 file of one plain block per frame; its header counts `items`
// records in `length` payload bytes (as a logger leaves them).
std::string V3File(const std::vector<std::uint64_t>& us, std::uint32_t items, std::uint32_t length) {
    std::string f;
    Le(f, 0, 2);
    Le(f, 3, 2);
    f += std::string(36, '\0');
    Le(f, us.front() / 1000000, 4);
    Le(f, us.back() / 1000000, 4);
    Le(f, us.front() / 1000000, 4);
    Le(f, 0, 4);
    Le(f, items, 4);
    Le(f, length, 4);
    for (const std::uint64_t t : us) {
        Le(f, 0, 4);
        Le(f, 80, 4);
        Le(f, 80, 4);
        f += V3Record(t);
    }
    return f;
}

// A version-2 file of one-frame blocks, its header up to date.
std::string V2File(const std::vector<std::uint64_t>& us) {
    const std::uint64_t startMs = us.front() / 1000 + 28800000;  // the logger's clock
    std::string f;
    Le(f, 0, 2);
    Le(f, 2, 2);
    Le(f, 20 * us.size(), 4);
    Le(f, startMs, 8);
    Le(f, 24 + 28 * (us.size() - 1), 4);
    Le(f, 0, 4);
    for (const std::uint64_t t : us) {
        Le(f, 0, 4);
        Le(f, 20, 4);
        Le(f, static_cast<std::uint32_t>((t - us.front()) / 100), 4);
        Le(f, kBeatId, 4);
        f += std::string("\x40\0\0\x08\x01\x02\x03\x04\x05\x06\x07\x08", 12);
    }
    return f;
}

std::string NamedIn(const Account& a) { return a.Damage().empty() ? "none" : a.Damage(); }

}  // namespace

TEST(CardFacts, BlocksInTheOrderWrittenAreNoCopiesHoweverAlike) {
    // A quiet bus, a heartbeat every 12 s, its clock set back a minute (a
    // time zone or daylight-saving sync): the blocks after it repeat those
    // of the minute before byte for byte, and are the recording's own.
    // (With a timer's jitter of a few microseconds, some of them only.)
    for (const std::uint32_t jitterUs : {0u, 3u}) {
        const std::vector<std::uint64_t> us = Beats(jitterUs ? 60 : 24, 12, 60000000, jitterUs);
        const std::uint32_t payload = static_cast<std::uint32_t>(92 * us.size());
        for (const auto& [what, bytes] : {std::pair{"version 3", V3File(us, static_cast<std::uint32_t>(us.size()), payload)},
                                          std::pair{"version 2", V2File(us)}}) {
            SCOPED_TRACE(std::string(what) + ", jitter " + std::to_string(jitterUs));
            const Account a = ReadAccount(bytes);
            ASSERT_TRUE(a.header);
            EXPECT_EQ(a.records.size(), us.size()) << NamedIn(a);
            EXPECT_TRUE(a.damage.empty()) << NamedIn(a);
        }
    }
}

TEST(CardFacts, APowerLossAtABlockEdgeIsToldWithWhatTheHeaderProves) {
    // The logger wrote 30 frames and counted them in its header (or counted
    // nothing yet); the card holds the first 18 blocks, or 17 and a half.
    const std::vector<std::uint64_t> us = Beats(30, 30, 0);
    struct Case {
        const char* what;
        std::uint32_t items, length;
        std::size_t keep;        // bytes of the file kept
        std::uint32_t kind;      // the last range named
        std::uint32_t lost;      // its count
        bool atLeast;
    };
    const std::size_t edge = 64 + 18 * 92;
    const Case cases[] = {
        {"length 0, the count of 30 records", 30, 0, edge, DTU_DAMAGE_MISSING, 12, false},
        {"length and count 0", 0, 0, edge, DTU_DAMAGE_STALE, DTU_FRAMES_UNKNOWN, false},
        {"cut inside a block, the count of 30 records", 30, 30 * 92, edge - 40, DTU_DAMAGE_CUT, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Account a = ReadAccount(V3File(us, c.items, c.length).substr(0, c.keep));
        if (a.damage.empty()) {
            ADD_FAILURE() << "plain success";
            continue;
        }
        const DTU_DamagedBlock& d = a.damage.back();
        EXPECT_EQ(d.kind, c.kind) << NamedIn(a);
        EXPECT_EQ(d.framesLost, c.lost) << NamedIn(a);
        EXPECT_EQ((d.flags & DTU_LOST_AT_LEAST) != 0, c.atLeast) << NamedIn(a);
        EXPECT_EQ(a.records.size(), (c.keep - 64) / 92);
    }
}

TEST(CardFacts, DamageThatLostNoFrameCountsNone) {
    // A file preallocated behind its data, its header telling where the
    // data end; or a version-2 file's header lost: every frame is read, and
    // each range named counts the none it lost.
    const std::vector<std::uint64_t> us = Beats(100, 100, 0);
    const std::string whole = V2File(us);
    const std::pair<const char*, std::string> cases[] = {
        {"zeros behind the data", whole + std::string(4096, '\0')},
        {"version 3, zeros behind the data", V3File(us, 100, 9200) + std::string(4096, '\0')},
        {"zeros over the header", std::string(24, '\0') + whole.substr(24)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const Account a = ReadAccount(bytes);
        EXPECT_EQ(a.records.size(), us.size()) << NamedIn(a);
        for (const DTU_DamagedBlock& d : a.damage) EXPECT_EQ(d.framesLost, 0u) << NamedIn(a);
    }
}

}  // namespace rectest

namespace rectest {

namespace {

// A version-2 file of one block, a ring the logger wrapped: `count` frames
// of `ids` messages sent in turn, one every `step` (100 us) from `first`,
// each with a counter in its first data byte, the first written in slot
// `wrapAt` (its newest from the first slot on, its oldest behind the write
// position). Also the frames, in the order written.
std::pair<std::string, std::vector<std::string>> V2Ring(std::size_t count, std::uint32_t wrapAt, std::uint32_t ids,
                                                        std::uint32_t step, std::uint32_t first) {
    std::vector<std::string> frames;
    for (std::uint32_t j = 0; j < count; ++j) {
        std::string f;
        Le(f, first + j * step, 4);
        Le(f, 0x460 + 0x61 * (j % ids), 4);
        f += std::string("\0\0\0\x08", 4);
        Le(f, j / ids, 1);
        f += std::string("\x6b\x01\xfb\x51\xe6\x11\x11", 7);
        frames.push_back(f);
    }
    std::string file;
    Le(file, 0, 2);
    Le(file, 2, 2);
    Le(file, 20 * count, 4);
    Le(file, kHeaderTime, 8);
    Le(file, 24, 4);
    Le(file, 0, 4);
    Le(file, 20 * wrapAt, 4);
    Le(file, 20 * count, 4);
    for (std::size_t s = 0; s < count; ++s) file += frames[(s + count - wrapAt) % count];
    return {file, frames};
}

}  // namespace

TEST(CardFacts, ARingWhoseFirstSectorIsLostKeepsEveryRecordBehindIt) {
    // The card's first sector (the header, the block header and the first
    // 24 slots) read back as zeros: every frame behind it is read, and the
    // zeros are named.
    struct Case {
        const char* what;
        std::size_t count;
        std::uint32_t wrapAt, ids, step, first;
    };
    const Case cases[] = {
        // (Read on the grid of four of its records, a quiet bus's time words
        // and identifiers are times of a clock that go on.)
        {"a quiet bus", 143, 30, 4, 2500, 0},
        // (The record behind the zeros begins with a zero byte.)
        {"a time word whose low byte is zero", 137, 113, 5, 2, 160000 - (24 + 137 - 113) * 2},
        {"its newest record behind the zeros", 113, 25, 5, 7, 1000},
        {"its oldest record behind the zeros", 113, 24, 5, 7, 1000},
        {"a ring longer than a bus pauses", 400, 250, 4, 2500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [bytes, frames] = V2Ring(c.count, c.wrapAt, c.ids, c.step, c.first);
        const Account a = ReadAccount(Zeroed(bytes, 0, 512));
        std::vector<std::string> behind;  // the frames whose slots lie behind the first sector
        for (std::size_t j = 0; j < c.count; ++j)
            if ((c.wrapAt + j) % c.count >= 24) behind.push_back(frames[j]);
        EXPECT_EQ(a.dataType, 0);
        // (Its write position lost with the block header, the ring is read
        // from the first slot behind the zeros.)
        std::vector<std::string> read = a.records;
        std::sort(read.begin(), read.end());
        std::sort(behind.begin(), behind.end());
        EXPECT_TRUE(read == behind) << a.records.size() << " records read of the " << behind.size() << " behind the zeros\n"
                                    << NamedIn(a);
        EXPECT_FALSE(a.damage.empty());
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, ZerosOfALostSectorOverTheLastRecordsBytesAreNamed) {
    // The file's last sector lost, the card giving zeros for it: it holds
    // only the last bytes of the last record. The record, its time whole,
    // is read; the zeros are named over it, nothing known lost.
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t records;
    };
    const Case cases[] = {
        {"version 2, its last 8 bytes", V2File(Beats(36, 36, 0)), 36},  // (1,032 bytes)
        {"version 3, its last 72 bytes", V3File(Beats(78, 78, 0), 78, 78 * 92), 78},  // (7,240 bytes)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t edge = c.bytes.size() / 512 * 512;
        const Account a = ReadAccount(Zeroed(c.bytes, edge, 512));
        EXPECT_EQ(a.records.size(), c.records) << NamedIn(a);
        if (a.damage.size() != 1) {
            ADD_FAILURE() << "named: " << NamedIn(a);
            continue;
        }
        EXPECT_EQ(a.damage[0].kind, DTU_DAMAGE_ZEROS);
        EXPECT_EQ(a.damage[0].offset, c.bytes.size() - a.records.back().size());  // (over the last record)
        EXPECT_EQ(a.damage[0].length, a.records.back().size());
        EXPECT_EQ(a.damage[0].framesLost, 0u);
        // (Undamaged, nothing is named.)
        EXPECT_TRUE(ReadAccount(c.bytes).damage.empty());
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, ARemoteFrameBesideZerosIsWhole) {
    // A remote frame asks for data it does not carry: its data bytes are
    // zeros of its own. Zeros that begin right behind it (off a sector's
    // edge) reach none of the bytes it uses.
    auto [bytes, frames] = V2Ring(60, 0, 5, 7, 1000);
    const std::size_t remote = 32 + 20 * 30;
    bytes[remote + 8] = 0x20;
    bytes = Zeroed(bytes, remote + 12, 8);
    const Account a = ReadAccount(Zeroed(bytes, remote + 20, 3 * 20));
    EXPECT_EQ(a.records.size(), 57u) << NamedIn(a);
    EXPECT_NE(std::find(a.records.begin(), a.records.end(), bytes.substr(remote, 20)), a.records.end()) << NamedIn(a);
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, ALongerBlockTheEndCutKeepsItsWholeRecords) {
    // Blocks of 4 and 11 records, the second longer than any before it, the
    // file cut inside its fourth record: its three whole records go on from
    // the first block's, and are read; nothing is read off their grid.
    std::string file, frames;
    Le(file, 0x0101, 2);
    Le(file, 2, 2);
    Le(file, 300, 4);
    Le(file, kHeaderTime, 8);
    Le(file, 112, 4);
    Le(file, 0, 4);
    for (std::uint32_t k = 0; k < 15; ++k) {
        if (k == 0 || k == 4) {
            Le(file, 0, 4);
            Le(file, k == 0 ? 80 : 220, 4);
        }
        std::string f;
        Le(f, 10 * k, 4);
        Le(f, k, 4);
        f += std::string("\x40\0\0\x01", 4);
        Le(f, k, 8);
        file += f;
        frames += f;
    }
    const Account a = ReadAccount(file.substr(0, 192));
    std::string read;
    for (const std::string& r : a.records) read += r;
    EXPECT_EQ(read, frames.substr(0, 7 * 20)) << a.records.size() << " records read\n" << NamedIn(a);
    EXPECT_FALSE(a.damage.empty());
}

}  // namespace rectest
