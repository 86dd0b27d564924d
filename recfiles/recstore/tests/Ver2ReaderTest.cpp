#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

namespace rectest {
namespace gen = testkit::recgen;

namespace {

constexpr std::uint64_t kTime = 1700000000000;  // a valid header time, ms

// Three blocks, the middle one a wrapped ring.
gen::V2File ThreeBlocks() {
    gen::V2File file;
    file.time = kTime;
    file.blocks.push_back({gen::MakeV2Frames(7, 11, 0)});
    file.blocks.push_back({gen::MakeV2Frames(5, 12, 1000), 2});
    file.blocks.push_back({gen::MakeV2Frames(9, 13, 2000), 8});
    return file;
}

struct Opened {
    testkit::TempDir dir;
    Handle handle{DTU_KIND_RECORD_READER};
    DTU_Ver2Header header{};
    bool headerOk = false;
    Opened(const std::string& bytes, const std::string& name = "record.CRF") {
        testkit::WriteFile(dir.file(name), bytes);
        EXPECT_TRUE(OpenFile(handle, dir.file(name)));
        headerOk = DTU_GetVer2HeaderInfo(handle, &header);
    }
};

}  // namespace

TEST(Ver2Reader, ReadsBackExactlyForEveryBufferSize) {
    gen::V2File file = ThreeBlocks();
    std::string expected = gen::RecordingOrderV2(file);
    for (std::uint32_t size : {1u, 7u, 20u, 33u, 100u, 140u, 1000u, 5242880u}) {
        SCOPED_TRACE(size);
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        ReadResult read = ReadAll(f.handle, size);
        EXPECT_FALSE(read.anyCompressed);
        EXPECT_EQ(read.data, expected);
        for (std::size_t i = 0; i + 1 < read.lengths.size(); ++i) EXPECT_EQ(read.lengths[i], size);
    }
}

TEST(Ver2Reader, AReopenReadsTheNewFileAlone) {
    // The handle opened again without a close: the new file's header,
    // records and damage, nothing of the one before.
    gen::V2File before = ThreeBlocks(), after;
    before.time = 0;  // (no start: named)
    after.time = kTime + 5000;
    after.blocks.push_back({gen::MakeV2Frames(4, 21, 7000)});
    Opened f(gen::BuildV2(before), "first.CRF");
    ASSERT_TRUE(f.headerOk);
    EXPECT_EQ(ReadAll(f.handle, 5242880).data, gen::RecordingOrderV2(before));
    EXPECT_FALSE(DamageOf(f.handle).empty());
    testkit::WriteFile(f.dir.file("second.CRF"), gen::BuildV2(after));
    ASSERT_TRUE(OpenFile(f.handle, f.dir.file("second.CRF")));
    DTU_Ver2Header header{};
    ASSERT_TRUE(DTU_GetVer2HeaderInfo(f.handle, &header));
    EXPECT_EQ(header.time, after.time);
    EXPECT_EQ(header.fst, after.blocks[0].frames.front().time);
    EXPECT_EQ(ReadAll(f.handle, 5242880).data, gen::RecordingOrderV2(after));
    EXPECT_TRUE(DamageOf(f.handle).empty());
}

TEST(Ver2Reader, RingIsReadFromItsWritePositionAtAnySplit) {
    // offs 40 of 100 bytes: data bytes 40..99, then 0..39.
    gen::V2File file;
    file.time = kTime;
    file.blocks.push_back({gen::MakeV2Frames(5, 4), 2});
    std::string stored = gen::BuildV2(file).substr(32);
    std::string expected = stored.substr(40) + stored.substr(0, 40);
    ASSERT_EQ(expected, gen::RecordingOrderV2(file));
    for (std::uint32_t size = 1; size <= 101; ++size) {
        Opened f(gen::BuildV2(file));
        ASSERT_EQ(ReadAll(f.handle, size).data, expected) << size;
    }
}

TEST(Ver2Reader, HeaderTimesComeFromFirstAndLastFrame) {
    gen::V2File file = ThreeBlocks();
    file.lst = 3;
    Opened f(gen::BuildV2(file));
    ASSERT_TRUE(f.headerOk);
    EXPECT_EQ(f.header.ver, 2);
    EXPECT_EQ(f.header.len, gen::RecordingOrderV2(file).size());
    EXPECT_EQ(f.header.time, kTime + 3000);
    EXPECT_EQ(f.header.fst, file.blocks[0].frames.front().time);
    EXPECT_EQ(static_cast<std::uint32_t>(f.header.lst), file.blocks[2].frames.back().time);
    std::uint32_t seconds = 0;
    EXPECT_TRUE(DTU_GetParam(f.handle, DTU_GETPARAM_V2_SECONDS, &seconds));
    EXPECT_EQ(seconds, 3u);
    EXPECT_FALSE(DTU_GetParam(f.handle, 1, &seconds));
}

TEST(Ver2Reader, LengthRepairCountsBlocks) {
    // Blocks of 100, 200 and 300 data bytes.
    gen::V2File file;
    file.time = kTime;
    file.blocks = {{gen::MakeV2Frames(5, 1)}, {gen::MakeV2Frames(10, 2, 500)}, {gen::MakeV2Frames(15, 3, 900)}};
    for (std::uint32_t stored : {0u, 0xFFFFFFFFu, 648u}) {
        SCOPED_TRACE(stored);
        file.len = stored;
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(f.header.len, 600u);
        EXPECT_EQ(ReadAll(f.handle, 64).data, gen::RecordingOrderV2(file));
    }
}

TEST(Ver2Reader, TimeFromFileNameIsUtcWhenHeaderTimeIsInvalid) {
    struct Case {
        const char* name;
        std::uint64_t headerTime;
        std::uint64_t expected;  // before the seconds offset
    };
    const std::uint64_t named = 1672628645000;  // 2023-01-02 03:04:05 UTC
    const Case cases[] = {
        {"20230102030405.CRF", 0, named},
        {"20230102030405.crf", 28799999, named},
        {"LOG_2023-01-02_03-04-05.CRF", 0, named},
        {"20230102030405.CRX", 0, 0},
        {"2023010203040X.CRF", 0, 0},
        {"0230102030405.CRF", 0, 0},
        {"x2023-01-02_03-04-05.CRF", 0, named},
        {"AB_2023-01-02.03-04-05.CRF", 0, 0},
        {"20230102030405.CRF", kTime, kTime},  // a valid header time wins
    };
    setenv("TZ", "Asia/Shanghai", 1);  // the name is UTC whatever the zone says
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen::V2File file = ThreeBlocks();
        file.time = c.headerTime;
        file.lst = -2;
        Opened f(gen::BuildV2(file), c.name);
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(f.header.time, c.expected - 2000);
    }
    unsetenv("TZ");
}

TEST(Ver2Reader, CutLastBlockDeliversItsWholeRecords) {
    struct Case {
        const char* what;
        std::uint32_t wrapAt;
        bool fstKnown;
        std::size_t cut;
        int lstBlock, lstFrame;  // where the header's last time comes from (-1: not checked)
    };
    // The last block holds 5 records; the file loses `cut` bytes of it.
    const Case cases[] = {
        {"never wrapped, cut after 2.5 records", 0, true, 50, 1, 1},
        {"never wrapped, last block unknown", 0, false, 50, -1, -1},
        {"wrapped, newest records present", 3, true, 30, 1, 4},
        {"wrapped, write position cut off", 3, true, 50, 0, 3},
        {"wrapped, last block unknown", 2, false, 30, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gen::V2File file;
        file.time = kTime;
        file.blocks = {{gen::MakeV2Frames(4, 5)}, {gen::MakeV2Frames(5, 6, 500), c.wrapAt}};
        if (!c.fstKnown) file.fst = 0;
        file.len = 0;
        file.cutBytes = c.cut;
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        const auto& last = file.blocks[1].frames;
        // Slot (wrapAt + j) % 5 holds frame j; the whole slots present are
        // delivered from the write position on, or from the start when the
        // write position itself was cut off.
        std::size_t slots = (100 - c.cut) / 20;
        std::size_t from = c.wrapAt < slots ? c.wrapAt : 0;
        std::vector<gen::V2Frame> tail;
        for (std::size_t k = 0; k < slots; ++k) {
            std::size_t slot = (from + k) % slots;
            tail.push_back(last[(slot + 5 - c.wrapAt) % 5]);
        }
        std::string expected = gen::EncodeV2(file.blocks[0].frames) + gen::EncodeV2(tail);
        EXPECT_EQ(ReadAll(f.handle, 30).data, expected);
        if (c.lstBlock >= 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(f.header.lst), file.blocks[c.lstBlock].frames[c.lstFrame].time);
        }
    }
}

// A last block cut inside its data whose header is sound: its records lie
// behind its header, whatever bytes among them look like the header of a
// block a few bytes on. Here a frame's last data bytes (zeros) and the next
// frame's time (140) read as a block of 140 bytes written from its start.
TEST(Ver2Reader, CutLastBlockIsNotReadFromAHeaderAmongItsRecords) {
    gen::V2File file;
    file.time = kTime;
    std::vector<gen::V2Frame> frames;
    for (std::uint32_t n = 0; n < 67; ++n) frames.push_back({n * 10, n, 0x40, 0, 1, {static_cast<std::uint8_t>(n)}});
    file.blocks = {{{frames.begin(), frames.begin() + 21}, 8}, {{frames.begin() + 21, frames.end()}}};
    // 10 whole records of the first block and 12 bytes of the next.
    const std::size_t kept = 24 + 8 + 212;
    std::string bytes = gen::BuildV2(file).substr(0, kept);
    Opened f(bytes);
    ASSERT_TRUE(f.headerOk);
    // Slots 8 and 9 hold frames 0 and 1, slots 0 to 7 frames 13 to 20.
    std::vector<gen::V2Frame> present(frames.begin(), frames.begin() + 2);
    present.insert(present.end(), frames.begin() + 13, frames.begin() + 21);
    EXPECT_EQ(ReadAll(f.handle, 1000).data, gen::EncodeV2(present));
    const auto damage = DamageOf(f.handle);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_CUT});
    EXPECT_EQ(damage[0].block, 1u);
}

TEST(Ver2Reader, BlockPositionsAreBoundedByTheData) {
    gen::V2File file;
    file.time = kTime;
    file.blocks = {{gen::MakeV2Frames(5, 1)}, {gen::MakeV2Frames(10, 2, 500)}, {gen::MakeV2Frames(15, 3, 900)}};
    std::string all = gen::RecordingOrderV2(file);
    {
        // A header length just below the file size, 40 bytes more than the blocks hold.
        file.len = 640;
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(ReadAll(f.handle, 1000).data, all);
        char buffer[100];
        std::uint32_t consumed = 1, length = 1;
        std::uint8_t compressed = 1;
        EXPECT_TRUE(DTU_ReadAsFrm(f.handle, buffer, sizeof(buffer), &consumed, &length, &compressed));
        EXPECT_EQ(length, 0u);
    }
    {
        // A middle block whose ring offset lies outside its data does not end the
        // delivery there: it is named, and the blocks after it are read.
        file.len.reset();
        file.blocks[1].offs = 400;
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(ReadAll(f.handle, 1000).data, all);
        const auto damage = DamageOf(f.handle);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_RING});
    }
}

TEST(Ver2Reader, DamagedBlockLengthsAreReadUpToTheNextBlock) {
    // A middle block whose length is missing or runs past the file: its records
    // end where the next sound block begins, and every block after it is read.
    struct Case {
        const char* what;
        std::uint32_t len;
    };
    // The block holds 7 records (140 bytes); a length that is no whole number
    // of records is no length the logger wrote.
    for (const Case& c : {Case{"zero", 0u}, Case{"past the file", 100000u}, Case{"far past", 0xFFFFFFF0u},
                          Case{"half a record more", 150u}, Case{"half a record less", 130u}}) {
        SCOPED_TRACE(c.what);
        gen::V2File file;
        file.time = kTime;
        file.blocks = {{gen::MakeV2Frames(5, 1)},
                       {gen::MakeV2Frames(7, 2, 500), 3},
                       {gen::MakeV2Frames(6, 3, 900)},
                       {gen::MakeV2Frames(4, 4, 1300), 1}};
        file.blocks[1].len = c.len;
        for (std::uint32_t size : {30u, 5242880u}) {
            Opened f(gen::BuildV2(file));
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(ReadAll(f.handle, size).data, gen::RecordingOrderV2(file)) << size;
            const auto damage = DamageOf(f.handle);
            ASSERT_EQ(damage.size(), 1u);
            EXPECT_EQ(damage[0].block, 2u);
            EXPECT_EQ(damage[0].offset, 24u + 8 + 100);
            EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_LENGTH});
            EXPECT_EQ(damage[0].framesLost, 0u);
        }
    }
    // A last block cut by the end of the file tells how many records it lost.
    gen::V2File file;
    file.time = kTime;
    file.blocks = {{gen::MakeV2Frames(5, 1)}, {gen::MakeV2Frames(6, 2, 500)}};
    file.cutBytes = 30;
    Opened f(gen::BuildV2(file));
    ASSERT_TRUE(f.headerOk);
    EXPECT_EQ(ReadAll(f.handle, 1000).data, gen::RecordingOrderV2(file).substr(0, 100 + 80));
    const auto damage = DamageOf(f.handle);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_CUT});
    EXPECT_EQ(damage[0].framesLost, 2u);  // 1.5 records missing
}

TEST(Ver2Reader, TwoReadersDoNotShareTheirData) {
    gen::V2File a = ThreeBlocks();
    gen::V2File b;
    b.time = kTime;
    b.blocks = {{gen::MakeV2Frames(40, 99)}};
    Opened fa(gen::BuildV2(a), "a.CRF");
    auto fb = std::make_unique<Opened>(gen::BuildV2(b), "b.CRF");
    std::string ra, rb;
    std::vector<char> buffer(60);
    for (int i = 0; i < 3; ++i) {
        for (auto [h, out] : {std::pair{fa.handle.id(), &ra}, std::pair{fb->handle.id(), &rb}}) {
            std::uint32_t consumed = 0, length = 0;
            std::uint8_t compressed = 0;
            ASSERT_TRUE(DTU_ReadAsFrm(h, buffer.data(), 60, &consumed, &length, &compressed));
            out->append(buffer.data(), length);
        }
    }
    fb.reset();  // releasing one reader leaves the other's data alone
    ra += ReadAll(fa.handle, 60).data;
    EXPECT_EQ(ra, gen::RecordingOrderV2(a));
    EXPECT_EQ(rb, gen::RecordingOrderV2(b).substr(0, 180));
}

TEST(Ver2Reader, UnreadableFilesFailTheHeader) {
    gen::V2File file = ThreeBlocks();
    std::string whole = gen::BuildV2(file);
    // (A whole header with its first block cut opens: CardCases.AFileCutBeforeItsFirstWholeRecordOpensAndNamesTheCut.)
    for (std::size_t size : {std::size_t{4}, std::size_t{23}}) {
        SCOPED_TRACE(size);
        Opened f(whole.substr(0, size));
        EXPECT_FALSE(f.headerOk);
        char buffer[40];
        std::uint32_t consumed = 0, length = 0;
        std::uint8_t compressed = 0;
        EXPECT_FALSE(DTU_ReadAsFrm(f.handle, buffer, sizeof(buffer), &consumed, &length, &compressed));
    }
}

namespace {

// Four blocks, two of them wrapped rings, their frames one after the other in time.
gen::V2File FourBlocks() {
    gen::V2File file;
    file.time = kTime;
    file.blocks = {{gen::MakeV2Frames(5, 21, 0)},
                   {gen::MakeV2Frames(7, 22, 1000), 3},
                   {gen::MakeV2Frames(6, 23, 2000)},
                   {gen::MakeV2Frames(4, 24, 3000), 1}};
    return file;
}

std::string FramesOf(const gen::V2File& file, std::initializer_list<int> blocks) {
    std::string out;
    for (int b : blocks) out += gen::EncodeV2(file.blocks[static_cast<std::size_t>(b)].frames);
    return out;
}

// The whole slots of a ring of `size` records written from `wrapAt` on, when
// only its first `present` slots are left: from the write position on, or
// from the start when the write position itself was cut off.
std::string PresentSlots(const std::vector<gen::V2Frame>& frames, std::size_t wrapAt, std::size_t present) {
    const std::size_t n = frames.size();
    const std::size_t from = wrapAt < present ? wrapAt : 0;
    std::string out;
    for (std::size_t k = 0; k < present; ++k) out += gen::EncodeV2(frames[((from + k) % present + n - wrapAt) % n]);
    return out;
}

struct Damage {
    std::uint32_t block;
    std::uint32_t kind;
    std::uint64_t offset;
    std::uint32_t framesLost;
};

void ExpectDamage(int handle, const std::vector<Damage>& expected) {
    const auto damage = DamageOf(handle);
    ASSERT_EQ(damage.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(damage[i].block, expected[i].block);
        EXPECT_EQ(damage[i].kind, expected[i].kind);
        EXPECT_EQ(damage[i].offset, expected[i].offset);
        EXPECT_EQ(damage[i].framesLost, expected[i].framesLost);
    }
}

}  // namespace

TEST(Ver2Loss, BlocksTheHeaderCountsButTheFileLacksAreNamed) {
    const gen::V2File file = FourBlocks();
    const std::string whole = gen::BuildV2(file);
    const std::vector<std::size_t> at = gen::BlockOffsetsV2(file);
    gen::V2File unwritten = file;
    unwritten.len = 0;  // the last block's offset still points past the end
    const std::string middleGone = whole.substr(0, at[1]) + whole.substr(at[2]);
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
        std::vector<Damage> damage;
    };
    const Case cases[] = {
        {"cut after block 1", whole.substr(0, at[1]), FramesOf(file, {0}), {{2, DTU_DAMAGE_MISSING, at[1], 17}}},
        {"cut after block 3", whole.substr(0, at[3]), FramesOf(file, {0, 1, 2}), {{4, DTU_DAMAGE_MISSING, at[3], 4}}},
        // Nothing tells where the block was: it is named where the blocks end.
        {"block 2 missing", middleGone, FramesOf(file, {0, 2, 3}),
         {{4, DTU_DAMAGE_MISSING, middleGone.size(), 7}}},
        // Block 2 keeps 2.5 of its 7 records; the blocks after it are gone too.
        {"cut inside block 2", whole.substr(0, at[1] + 8 + 50),
         FramesOf(file, {0}) + PresentSlots(file.blocks[1].frames, 3, 2), {{2, DTU_DAMAGE_CUT, at[1], 5 + 6 + 4}}},
        {"length never written, cut after block 3", gen::BuildV2(unwritten).substr(0, at[3]),
         FramesOf(file, {0, 1, 2}), {{4, DTU_DAMAGE_MISSING, at[3], DTU_FRAMES_UNKNOWN}}},
    };
    for (const Case& c : cases) {
        for (std::uint32_t size : {30u, 5242880u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size));
            Opened f(c.bytes);
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(ReadAll(f.handle, size).data, c.expected);
            ExpectDamage(f.handle, c.damage);
            // What the logger wrote after the header last counted nothing tells: a count is the least lost.
            for (const DTU_DamagedBlock& d : DamageOf(f.handle))
                EXPECT_EQ(d.flags, d.framesLost == DTU_FRAMES_UNKNOWN ? 0u : std::uint32_t{DTU_LOST_AT_LEAST});
        }
    }
}

// A run of zeros from a block's header on, over the headers of the blocks
// after it up to the last one's: what follows the first lost header is read
// as that block's records, on its grid, and the lost headers among them
// shift the records after them. How many frames that stretch held is not
// known; no count may claim more than were lost.
TEST(Ver2Loss, ZerosOverTheLastBlocksHeadersClaimNoMoreLostThanTheFileHeld) {
    gen::V2File file = FourBlocks();
    file.blocks.push_back({gen::MakeV2Frames(5, 25, 4000)});
    std::string bytes = gen::BuildV2(file);
    const std::vector<std::size_t> at = gen::BlockOffsetsV2(file);
    bytes.replace(at[1], at[4] + 8 - at[1], at[4] + 8 - at[1], '\0');
    Opened f(bytes);
    ASSERT_TRUE(f.headerOk);
    const std::size_t delivered = ReadAll(f.handle, 1000).data.size() / 20;
    std::uint64_t counted = 0;
    for (const DTU_DamagedBlock& d : DamageOf(f.handle))
        if (d.framesLost != DTU_FRAMES_UNKNOWN) counted += d.framesLost;
    // (The last block's records behind its header of zeros are its own, read back from the end.)
    EXPECT_EQ(delivered, 10u);
    EXPECT_LE(counted, 7u + 6 + 4);
}

// Zeros from inside a block over the headers after it, the last one's too:
// the file header still names where the last block begins, and its newest
// record lies on that block's own records, not on those of the first block
// whose header was lost, where lost headers shift every record after them.
// A time read a few bytes off would let such records pass as frames: the
// file's last time bounds what is taken for one.
TEST(Ver2Loss, TheLastTimeComesFromTheLastBlockTheHeaderNames) {
    gen::V2File file = FourBlocks();
    file.blocks.push_back({gen::MakeV2Frames(5, 25, 4000)});
    std::string bytes = gen::BuildV2(file);
    const std::vector<std::size_t> at = gen::BlockOffsetsV2(file);
    bytes.replace(at[2] - 40, at[4] + 8 - (at[2] - 40), at[4] + 8 - (at[2] - 40), '\0');
    Opened f(bytes);
    ASSERT_TRUE(f.headerOk);
    EXPECT_EQ(static_cast<std::uint32_t>(f.header.lst), file.blocks[4].frames.back().time);
}

// The last block's header overwritten with bytes that are no header, its
// length by chance a whole number of records: that length counts no frames.
TEST(Ver2Loss, AnOverwrittenLastHeaderCountsNoFramesLost) {
    gen::V2File file = FourBlocks();
    file.blocks[3].offs = 7;            // no record begins there
    file.blocks[3].len = 2000000000u;  // whole records, far past the file
    Opened f(gen::BuildV2(file));
    ASSERT_TRUE(f.headerOk);
    ReadAll(f.handle, 1000);
    for (const DTU_DamagedBlock& d : DamageOf(f.handle)) {
        SCOPED_TRACE(d.kind);
        EXPECT_TRUE(d.framesLost == DTU_FRAMES_UNKNOWN || d.framesLost <= 4) << d.framesLost;
    }
}

TEST(Ver2Loss, StaleHeaderLengthStillReadsEveryBlock) {
    // The logger lost power before it counted the last blocks in the header.
    const gen::V2File sound = FourBlocks();
    const std::vector<std::size_t> at = gen::BlockOffsetsV2(sound);
    for (std::size_t counted = 1; counted <= 3; ++counted) {
        SCOPED_TRACE(counted);
        gen::V2File file = sound;
        file.len = static_cast<std::uint32_t>(at[counted] - 24 - 8 * counted);
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(ReadAll(f.handle, 30).data, gen::RecordingOrderV2(file));
        // What blocks behind the count were lost, nothing tells.
        ExpectDamage(f.handle, {{static_cast<std::uint32_t>(counted + 1), DTU_DAMAGE_STALE, at[counted],
                                 DTU_FRAMES_UNKNOWN}});
    }
    // Counted up to block 2, and the last block cut after one record and a
    // half: a header that did not count it cannot tell what followed it;
    // the least lost is the cut block's own.
    gen::V2File file = sound;
    file.len = static_cast<std::uint32_t>(at[2] - 24 - 16);
    Opened f(gen::BuildV2(file).substr(0, at[3] + 8 + 30));
    ASSERT_TRUE(f.headerOk);
    EXPECT_EQ(ReadAll(f.handle, 5242880).data, FramesOf(file, {0, 1, 2}) + PresentSlots(file.blocks[3].frames, 1, 1));
    ExpectDamage(f.handle, {{3, DTU_DAMAGE_STALE, at[2], DTU_FRAMES_UNKNOWN}, {4, DTU_DAMAGE_CUT, at[3], 3}});
    EXPECT_EQ(DamageOf(f.handle)[1].flags, std::uint32_t{DTU_LOST_AT_LEAST});
}

TEST(Ver2Loss, WritePositionOffAWholeRecordMakesUpNoFrames) {
    // Block 2 holds 7 records written from slot 3 on (offset 60).
    const gen::V2File sound = FourBlocks();
    const std::vector<std::size_t> at = gen::BlockOffsetsV2(sound);
    // Its frames' times tell where the ring begins: they are put in order.
    // (A header's length unwritten: a whole file is read as its headers say.)
    for (std::uint32_t offs : {70u, 61u, 100u, 140u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offs);
        gen::V2File file = sound;
        file.blocks[1].offs = offs;
        file.len = 0;
        for (std::uint32_t size : {30u, 5242880u}) {
            Opened f(gen::BuildV2(file));
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(ReadAll(f.handle, size).data, gen::RecordingOrderV2(file)) << size;
            ExpectDamage(f.handle, {{2, DTU_DAMAGE_RING, at[1], 0}});
        }
    }
    // A last block whose write position alone was hit lies on the grid the
    // block before gives: no header found among its records (frames whose
    // zeros and times read as one) takes its place.
    {
        gen::V2File file;
        file.time = kTime;
        std::vector<gen::V2Frame> frames;
        for (std::uint32_t n = 0; n < 26; ++n) frames.push_back({n * 10, n, 0x40, 0, 1, {static_cast<std::uint8_t>(n)}});
        file.blocks = {{{frames.begin(), frames.begin() + 2}}, {{frames.begin() + 2, frames.end()}, 16}};
        file.blocks[1].offs = 0xFFFFFFFFu;
        Opened f(gen::BuildV2(file));
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(ReadAll(f.handle, 30).data, gen::RecordingOrderV2(file));
        ExpectDamage(f.handle, {{2, DTU_DAMAGE_RING, 24 + 8 + 40, 0}});
    }
    // Times that do not tell it: the frames go as they lie (none is lost for
    // want of its order), and the write position is named.
    gen::V2File file = sound;
    std::uint32_t zigzag[] = {1100, 1050, 1200, 1150, 1300, 1250, 1400};
    for (std::size_t i = 0; i < 7; ++i) file.blocks[1].frames[i].time = zigzag[i];
    file.blocks[1].offs = 70;
    std::vector<gen::V2Frame> stored;
    for (std::size_t slot = 0; slot < 7; ++slot) stored.push_back(file.blocks[1].frames[(slot + 4) % 7]);  // written from slot 3
    Opened f(gen::BuildV2(file));
    ASSERT_TRUE(f.headerOk);
    EXPECT_EQ(ReadAll(f.handle, 30).data, FramesOf(file, {0}) + gen::EncodeV2(stored) + FramesOf(file, {2, 3}));
    ExpectDamage(f.handle, {{2, DTU_DAMAGE_RING, at[1], 0}});
}

TEST(Ver2Loss, DamageInsideABlockIsNamedWhereItLies) {
    // Block 2 holds 40 records, its ring written from record 10 on; the
    // damage lies inside its data, so the block's header places every record.
    gen::V2File file;
    file.time = kTime;
    file.blocks = {{gen::MakeV2Frames(30, 31, 0)}, {gen::MakeV2Frames(40, 32, 1000), 10}, {gen::MakeV2Frames(30, 33, 3000)}};
    // (The header's length unwritten: in a whole file every record is read as it lies.)
    file.len = 0;
    const std::string whole = gen::BuildV2(file);
    const std::size_t data = gen::BlockOffsetsV2(file)[1] + 8;
    // Slot s of block 2 holds frame (s + 30) % 40.
    auto without = [&](std::size_t first, std::size_t count) {
        std::vector<gen::V2Frame> kept;
        for (std::size_t j = 0; j < 40; ++j) {
            const std::size_t slot = (j + 10) % 40;
            if (slot < first || slot >= first + count) kept.push_back(file.blocks[1].frames[j]);
        }
        return FramesOf(file, {0}) + gen::EncodeV2(kept) + FramesOf(file, {2});
    };
    struct Case {
        const char* what;
        std::size_t from, count;  // bytes changed
        bool zeros;
        std::size_t first, records;  // slots named
        std::uint32_t kind;
    };
    const Case cases[] = {
        // Zeros on whole records: those records, and no more.
        {"zeros on records 5 to 9", data + 100, 100, true, 5, 5, DTU_DAMAGE_ZEROS},
        // Zeros from inside a record: it may have lost bytes too.
        {"zeros from inside record 4", data + 89, 111, true, 4, 6, DTU_DAMAGE_ZEROS},
        // Zeros into the time of record 10: its time is not its own.
        {"zeros into record 10", data + 100, 103, true, 5, 6, DTU_DAMAGE_ZEROS},
        // Other bytes over records 20 and 21: they and a record on either side.
        {"overwritten", data + 400, 40, false, 19, 4, DTU_DAMAGE_RECORDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        for (std::size_t i = c.from; i < c.from + c.count; ++i) bytes[i] = c.zeros ? '\0' : static_cast<char>(0xA5 ^ i);
        Opened f(bytes);
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(ReadAll(f.handle, 30).data, without(c.first, c.records));
        const auto damage = DamageOf(f.handle);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].block, 2u);
        EXPECT_EQ(damage[0].kind, c.kind);
        EXPECT_EQ(damage[0].offset, data + 20 * c.first);
        EXPECT_EQ(damage[0].length, 20 * c.records);
        EXPECT_EQ(damage[0].framesLost, c.records);
    }
}

TEST(Ver2Loss, ABlockWrittenTwiceIsReadOnce) {
    // Blocks 2 and 3 hold 7 records each.
    gen::V2File file = FourBlocks();
    file.blocks[2].frames = gen::MakeV2Frames(7, 23, 2000);
    const std::string whole = gen::BuildV2(file);
    const std::vector<std::size_t> at = gen::BlockOffsetsV2(file);
    const std::string second = whole.substr(at[1], at[2] - at[1]);
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
        std::vector<Damage> damage;
    };
    const Case cases[] = {
        // Again right after itself: nothing lost.
        {"written twice", whole.substr(0, at[2]) + second + whole.substr(at[2]), gen::RecordingOrderV2(file),
         {{3, DTU_DAMAGE_DUPLICATE, at[2], 0}}},
        // Over block 3: its frames are gone, and the header still counts
        // them, or counts the copy (a logger that wrote it twice): these
        // blocks leave gaps in time between every two, so nothing tells
        // whether it took a block's place.
        {"written over block 3", whole.substr(0, at[2]) + second + whole.substr(at[3]), FramesOf(file, {0, 1, 3}),
         {{3, DTU_DAMAGE_DUPLICATE, at[2], DTU_FRAMES_UNKNOWN}, {5, DTU_DAMAGE_MISSING, whole.size(), DTU_FRAMES_UNKNOWN}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened f(c.bytes);
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(ReadAll(f.handle, 30).data, c.expected);
        ExpectDamage(f.handle, c.damage);
        EXPECT_EQ(DamageOf(f.handle)[0].length, second.size());
    }
}

}  // namespace rectest
