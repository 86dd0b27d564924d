// What the reader judges of a card's file: a copy by where it lies against
// the file's structure, never by a bus that sent the same bytes twice; a
// file's version by the shape of its records; every count the header
// proves; frames whose times lie outside their neighbours' as other bytes.
// Each held against what the logger wrote.
#include "recfiles/recstore/DamageKinds.h"
#include "recfiles/recstore/tests/CardTestUtil.h"

namespace rectest {

namespace {

// A logger's status messages alone: `messages` frames whose payloads never
// change, every `periodMs`, on a clock that never jitters.
std::vector<gen::BusFrame> StatusBus(std::size_t frames, std::size_t messages, std::uint32_t periodMs) {
    gen::BusSpec spec;
    spec.seed = 3;
    spec.messages = messages;
    spec.periodsMs = {periodMs};
    return gen::RecordBus(spec, frames);
}

// A bus of 14 messages at 10, 20 and 100 ms with counters and a clock
// that jitters, recorded in version-2 rings (`perBlock` records a block).
Recording JudgmentRingRecording(std::uint32_t seed, std::size_t frames, std::size_t perBlock) {
    gen::BusSpec spec;
    spec.seed = seed;
    spec.messages = 14;
    spec.periodsMs = {10, 20, 100};
    spec.counters = true;
    spec.jitterUs = 7;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, frames);
    return BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime + 211, perBlock, 200);
}

}  // namespace

TEST(CardJudgment, ABusThatRepeatsItselfAfterItsClockWentBackIsReadWhole) {
    // Nothing damaged: after the clock went back the bus sends, byte for
    // byte, blocks it sent before, far away in the file among other records.
    struct Case {
        const char* what;
        std::size_t frames, messages;
        std::uint32_t periodMs;
        std::vector<gen::ClockSet> clock;
        std::size_t v3PerBlock, v2PerBlock;
    };
    const Case cases[] = {
        {"set back 60 s at 90 s", 15000, 10, 100, {{90000000, -60000000}}, 200, 100},
        {"fallen to 2000 twice", 6000, 10, 100, {{20000000, 0, kY2000}, {40000000, 0, kY2000}}, 200, 100},
        {"set back 1 s, blocks of one record", 4000, 10, 10, {{2000000, -1000000}}, 1, 1},
    };
    for (const Case& c : cases) {
        const std::vector<gen::BusFrame> bus = StatusBus(c.frames, c.messages, c.periodMs);
        const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros, c.clock);
        for (const int packing : {kV2, kV3Plain, kV3Compressed, kV3Mixed}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ", clock " + c.what);
            const Recording r = BusRecording(bus, utc, packing, kHeaderTime, c.v2PerBlock, c.v3PerBlock, [](gen::V2File&) {});
            const Account a = ReadAccount(r.bytes);
            EXPECT_EQ(a.records.size(), r.records.size()) << a.Damage();
            ExpectKept(a, r, {});
        }
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardJudgment, ACutVersion3FileCountsWhatItsHeaderCountsBeyondTheEnd) {
    // The header counts every block; the file ends inside the last record
    // of block 13 of 30, or inside the header of block 19. What the header
    // counts beyond the end is lost, and said so, at least: its bytes are
    // of blocks, each at least a record, a compressed one holding no fewer
    // record bytes than it stores; plain ones are block headers beside
    // records, which leave few counts of blocks that fit.
    gen::BusSpec spec;
    spec.messages = 12;
    spec.periodsMs = {10, 20, 100};
    spec.counters = true;
    spec.jitterUs = 7;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 6000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV3Plain, kV3Compressed, kV3Mixed}) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime, 100, 200);
        for (const std::size_t cut : {r.at[13] - 40, r.at[18] + 5}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ": cut at " + std::to_string(cut));
            const Account a = ReadAccount(r.bytes.substr(0, cut));
            ExpectKept(a, r, {{cut, r.bytes.size()}});
            ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
            const std::uint64_t lost = r.records.size() - a.records.size(), named = a.damage[0].framesLost;
            ASSERT_NE(named, DTU_FRAMES_UNKNOWN) << a.Damage();
            EXPECT_EQ(a.damage[0].flags, static_cast<std::uint32_t>(DTU_LOST_AT_LEAST)) << a.Damage();
            EXPECT_GE(named * (packing == kV3Plain ? 5 : 25), lost * (packing == kV3Plain ? 4 : 1)) << a.Damage();
        }
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardJudgment, AVersion3FileWhoseFirstSectorIsLostIsReadByTheShapeOfItsRecords) {
    // The header's sector, which a logger rewrites when it closes a file,
    // read back as zeros: with it the first block header. No second block
    // header lies near (one block, or blocks of 2,000 records): the records
    // behind the zeros tell the version.
    gen::BusSpec spec;
    spec.messages = 9;
    spec.periodsMs = {10, 50};
    spec.counters = true;
    spec.jitterUs = 5;
    for (const std::size_t frames : {320u, 1700u, 4598u}) {
        for (const std::size_t perBlock : {frames, std::size_t{2000}}) {
            const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, frames);
            const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV3Plain, kHeaderTime, 100, perBlock);
            SCOPED_TRACE(std::to_string(frames) + " frames in blocks of " + std::to_string(perBlock));
            const Account a = ReadAccount(Zeroed(r.bytes, 0, 512));
            EXPECT_EQ(a.dataType, 1);
            ExpectKept(a, r, {{0, 512}});
        }
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardJudgment, AVersion2FileWhoseStartIsLostCountsFromItsFirstFrame) {
    // The header's sector lost (with the first records), or the header
    // alone, and a name that tells no date: the start is named lost, and
    // the start handed out makes the earliest frame read (here the first) 1970-01-01 00:00 UTC
    // on the loggers' clock (8 hours after 1970 on it), every frame after it
    // at its time from that one. (A start before that has no calendar date
    // in any output.)
    gen::BusSpec spec;
    spec.messages = 11;
    spec.periodsMs = {10, 20, 100};
    spec.counters = true;
    spec.jitterUs = 9;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 350000), kV2, kHeaderTime + 350);
    for (const std::size_t lost : {24u, 512u, 4096u}) {
        SCOPED_TRACE(std::to_string(lost) + " bytes lost");
        const std::string bytes = Zeroed(r.bytes, 0, lost);
        const Account a = ReadAccount(bytes);
        EXPECT_EQ(a.dataType, 0);
        ExpectKept(a, r, {{0, lost}});
        ASSERT_FALSE(a.damage.empty());
        EXPECT_EQ(a.damage[0].kind, static_cast<std::uint32_t>(DTU_DAMAGE_NO_START)) << a.Damage();
        EXPECT_EQ(a.damage[0].framesLost, 0u) << a.Damage();
        testkit::TempDir dir;
        ASSERT_TRUE(testkit::WriteFile(dir.file("00000001.CRF"), bytes));
        Handle handle(DTU_KIND_RECORD_READER);
        ASSERT_TRUE(OpenFile(handle, dir.file("00000001.CRF")));
        DTU_Ver2Header header{};
        ASSERT_TRUE(DTU_GetVer2HeaderInfo(handle, &header));
        std::uint32_t first = 0;
        for (int b = 3; b >= 0; --b) first = first << 8 | static_cast<std::uint8_t>(a.records.front()[static_cast<std::size_t>(b)]);
        EXPECT_EQ(header.time, 28800000u - first / 10);
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardJudgment, OneBitFlippedInAVersion2BlockHeaderMakesUpNothing) {
    // A flash bit error: one byte of a block header's length or write
    // position changed (0xf0 at byte 102,438 of a 12,000-frame recording:
    // the length of block 52 runs far past the end).
    gen::BusSpec spec;
    spec.messages = 12;
    spec.periodsMs = {10, 20, 100};
    spec.counters = true;
    spec.values = true;
    spec.jitterUs = 11;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 12000);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime);
    for (const std::size_t block : {51u, 90u}) {
        for (const std::size_t byte : {1u, 2u, 5u, 6u}) {
            for (const std::uint8_t value : {std::uint8_t{0xf0}}) {
                const std::size_t at = r.at[block] + byte;
                SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
                std::string bytes = r.bytes;
                bytes[at] = static_cast<char>(value);
                if (bytes == r.bytes) continue;
                ExpectKept(ReadAccount(bytes), r, {{at, at + 1}});
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace rectest


namespace rectest {

TEST(CardJudgment, ACopyNamesWhatProvedIt) {
    // A retried write (a block again right behind itself) and a copy put in
    // among other blocks (which go on from each other without it) are both
    // left out; the line of each says which it was.
    gen::BusSpec spec;
    spec.messages = 8;
    spec.periodsMs = {10, 20};
    spec.counters = true;
    spec.jitterUs = 3;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 3000);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV3Plain, kHeaderTime, 100, 200);
    const std::string block = r.bytes.substr(r.at[5], r.at[6] - r.at[5]);
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t proof;
        const wchar_t* says;
    };
    const Case cases[] = {
        {"block 6 again behind itself", r.bytes.substr(0, r.at[6]) + block + r.bytes.substr(r.at[6]), DTU_COPY_RETRIED,
         L"the block was written twice, the copy left out (right behind its like: a retried write)"},
        {"block 6 again behind block 9", r.bytes.substr(0, r.at[9]) + block + r.bytes.substr(r.at[9]), DTU_COPY_PUT_IN,
         L"the block was written twice, the copy left out (the blocks around it go on from each other)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Account a = ReadAccount(c.bytes);
        ExpectKept(a, r, {});
        ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
        EXPECT_EQ(a.damage[0].kind, static_cast<std::uint32_t>(DTU_DAMAGE_DUPLICATE)) << a.Damage();
        EXPECT_NE(a.damage[0].flags & c.proof, 0u) << a.damage[0].flags;
        EXPECT_EQ(recstore::DamageText(a.damage[0], false), c.says);
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardJudgment, CopiesOfTheFilesFirstSectorAmongRingsOfFiveKeepTheBlocksBetween) {
    // A card that handed back the file's first sector (its header and first
    // blocks) in the place of later ones, once or in three sectors five
    // apart, two in one cluster: the blocks between the copies are the
    // file's own in their place, though their chain breaks before it passes
    // the cluster it begins in, and the copies are no frames.
    const Recording r = JudgmentRingRecording(5, 2500, 5);
    for (const std::size_t copies : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        std::string bytes = r.bytes;
        Ranges touched;
        for (std::size_t k = 0; k < copies; ++k) {
            bytes = CopiedOver(bytes, 0, 4096 + k * 5 * 512, 512);
            touched.emplace_back(4096 + k * 5 * 512, 4096 + k * 5 * 512 + 512);
        }
        const Account a = ReadAccount(bytes);
        ExpectKept(a, r, touched);
        EXPECT_FALSE(a.damage.empty());
    }
}

TEST(CardJudgment, AVersion2RingOfFiveKeepsTheRecordsBesideALostSector) {
    // Blocks of five records, every other ring written from another slot
    // than its first; a sector the card lost, the bytes behind it moved up:
    // 512 bytes are what a block header takes more than whole records, so
    // the records behind lie where a header's records would. Those the loss
    // left whole are read, however their ring was written.
    const Recording r = JudgmentRingRecording(9, 1500, 5);
    for (const std::size_t at : {512u, 2048u}) {
        SCOPED_TRACE("512 bytes lost at " + std::to_string(at));
        std::string bytes = r.bytes;
        bytes.erase(at, 512);
        ExpectKept(ReadAccount(bytes), r, {{at, at + 512}});
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardJudgment, CopiesOfTheFilesFirstBytesAmongRingsOfAHundredKeepTheRingsNewestAndOldest) {
    // Blocks of 100 records, every other ring written from another slot
    // than its first; the file's first two sectors handed back three times,
    // five sectors apart, over later ones. The copy's grid runs a few bytes
    // past its end into the ring behind, whose newest record lies before
    // its oldest: both are read where the copy left them whole.
    const Recording r = JudgmentRingRecording(5, 2500, 100);
    for (const std::size_t first : {4608u, 7168u}) {
        SCOPED_TRACE("copies from " + std::to_string(first));
        std::string bytes = r.bytes;
        Ranges touched;
        for (std::size_t k = 0; k < 3; ++k) {
            bytes = CopiedOver(bytes, 0, first + k * 5 * 512, 1024);
            touched.emplace_back(first + k * 5 * 512, first + k * 5 * 512 + 1024);
        }
        const Account a = ReadAccount(bytes);
        ExpectKept(a, r, touched);
        EXPECT_FALSE(a.damage.empty());
    }
}

}  // namespace rectest
