// Damage found on recordings of a bus as loggers make them, each held
// against what the logger wrote: what the damage left whole is read, nothing
// is made up or read twice, and every count is true, a least count, or unknown.
#include "recfiles/recstore/tests/CardTestUtil.h"

namespace rectest {

namespace {

// A bus of status frames, counters and measured values at 10, 20 and 100 ms.
std::vector<gen::BusFrame> Bus(std::size_t frames, std::uint32_t seed = 5) {
    gen::BusSpec spec;
    spec.seed = seed;
    spec.messages = 12;
    spec.periodsMs = {10, 20, 100};
    spec.counters = true;
    spec.values = true;
    spec.jitterUs = 11;
    return gen::RecordBus(spec, frames);
}

// A parked vehicle's bus: two messages each every `periodMs`, counters.
std::vector<gen::BusFrame> ParkedBus(std::size_t frames, std::uint32_t periodMs, std::uint32_t seed) {
    gen::BusSpec quiet;
    quiet.seed = seed;
    quiet.messages = 2;
    quiet.periodsMs = {periodMs};
    quiet.counters = true;
    quiet.jitterUs = 20;
    return gen::RecordBus(quiet, frames);
}

}  // namespace

TEST(CardCases, AVersion3FileWhoseFirstSectorIsZerosKeepsWhatTheZerosLeft) {
    // The header's sector, the one a logger rewrites most, read back as zeros.
    const std::vector<gen::BusFrame> bus = Bus(3000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV3Plain, kV3Mixed, kV3Compressed}) {
        SCOPED_TRACE(PackingName(packing));
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime);
        const Account a = ReadAccount(Zeroed(r.bytes, 0, 512));
        EXPECT_EQ(a.dataType, 1);
        ExpectKept(a, r, {{0, 512}});
    }
}

TEST(CardCases, TheFirstSectorLostLosesOnlyTheRecordsItHeld) {
    // The file's first sector (its header, the first block's header and its
    // first records) read back as zeros, in files of few large blocks: a
    // version-3 file of blocks of 2,000 records, a version-2 file of one
    // ring, wrapped or not. Every record behind the zeros is read, in the
    // order written: a ring whose header was lost from its oldest record on,
    // where its times go back.
    struct Case {
        const char* what;
        int packing;
        std::size_t perBlock;
        std::uint32_t wrapAt;
    };
    const Case cases[] = {
        {"version 3 plain, blocks of 2,000", kV3Plain, 2000, 0},
        {"version 3 mixed, blocks of 2,000", kV3Mixed, 2000, 0},
        {"version 2, one ring", kV2, 3000, 0},
        {"version 2, one ring wrapped", kV2, 3000, 1234},
    };
    const std::vector<gen::BusFrame> bus = Bus(3000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recording r = BusRecording(bus, utc, c.packing, kHeaderTime, c.perBlock, c.perBlock, [&](gen::V2File& file) {
            for (gen::V2Block& block : file.blocks) block.wrapAt = c.wrapAt % static_cast<std::uint32_t>(block.frames.size());
        });
        const Account a = ReadAccount(Zeroed(r.bytes, 0, 512));
        EXPECT_EQ(a.dataType, c.packing == kV2 ? 0 : 1);
        ExpectOnlyTouchedLost(a, Touched(r, {{0, 512}}));
    }
}

TEST(CardCases, AVersion3FileOfAQuietBusWhoseFirstSectorIsLostIsReadAsVersion3) {
    // A parked vehicle's bus, a frame every 30 s, in blocks of 2,000 records,
    // the file's first sector (its header with its version) lost: its
    // records, no two within seconds of each other, still tell the version,
    // and every record behind the zeros is read.
    const std::vector<gen::BusFrame> bus = ParkedBus(3000, 60000, 17);
    for (const int packing : {kV3Plain, kV3Mixed, kV3Compressed}) {
        SCOPED_TRACE(PackingName(packing));
        const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), packing, kHeaderTime, 2000, 2000);
        const Account a = ReadAccount(Zeroed(r.bytes, 0, 512));
        EXPECT_EQ(a.dataType, 1);
        ExpectOnlyTouchedLost(a, Touched(r, {{0, 512}}));
    }
}

TEST(CardCases, ZerosAfterTheClockFellLoseOnlyWhatTheyTouched) {
    // The clock falls to 2000-01-01, or a time sync sets it back two days, a
    // second into the recording; a cluster or a sector read back as zeros
    // anywhere after.
    const std::vector<gen::BusFrame> bus = Bus(3000, 9);
    const std::vector<gen::ClockSet> clocks[] = {{{1000000, 0, kY2000}}, {{1000000, -2 * 86400000000ll}}};
    for (const auto& clock : clocks) {
        const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros, clock);
        for (const int packing : {kV3Plain, kV3Mixed}) {
            const Recording r = BusRecording(bus, utc, packing, kHeaderTime);
            for (const std::size_t length : {4096u, 512u}) {
                for (std::size_t at = 2 * 4096; at + length < r.bytes.size(); at += length == 4096 ? 4096 : 3 * 512) {
                    SCOPED_TRACE(std::string(PackingName(packing)) + ", clock " + (clock[0].toUs ? "fallen" : "set back") +
                                 ": " + std::to_string(length) + " zeros at " + std::to_string(at));
                    ExpectKept(ReadAccount(Zeroed(r.bytes, at, length)), r, {{at, at + length}});
                    if (HasFailure()) return;
                }
            }
        }
    }
}

TEST(CardCases, AReadRefusedWholeKeepsEveryFrameBeforeIt) {
    // A card reader that fails a whole read when it meets a bad sector: at
    // 98 % of the file, and in the middle of a block. What lies before the
    // sector is read, and the line names the byte where reading stopped.
    const std::vector<gen::BusFrame> bus = Bus(6000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV2, kV3Plain, kV3Compressed}) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 437);
        for (const std::size_t from : {r.bytes.size() * 98 / 100, r.at[r.at.size() / 2] + 1001}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ": refused from " + std::to_string(from));
            const Account a = ReadAccount(r.bytes, "00000001.CRF", from, true);
            const std::size_t sector = from / 512 * 512;
            ASSERT_FALSE(a.damage.empty());
            const DTU_DamagedBlock& last = a.damage.back();
            EXPECT_EQ(last.kind, static_cast<std::uint32_t>(DTU_DAMAGE_READ)) << a.Damage();
            EXPECT_GE(last.offset, sector) << "named before where reading stopped\n" << a.Damage();
            EXPECT_LE(last.offset, from) << a.Damage();
            ExpectKept(a, r, {{sector, r.bytes.size()}});
        }
    }
}

TEST(CardCases, AStaleHeaderAndACutCountNoMoreThanTheFileProves) {
    // A logger that counts its blocks in the header as it goes, and loses
    // power: the header counts the first 20 of 30 blocks, and the file is
    // cut inside the 20th (or the 12th). What the logger wrote after its
    // count nothing tells: "unknown", or the least that was lost.
    const std::vector<gen::BusFrame> bus = Bus(3000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV2, kV3Plain, kV3Compressed}) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime, 100, 100);
        for (const std::size_t cutIn : {19u, 11u}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ": cut inside block " + std::to_string(cutIn + 1));
            const std::size_t cut = r.at[cutIn] + (r.at[cutIn + 1] - r.at[cutIn]) * 2 / 5;
            const std::int64_t uncounted = static_cast<std::int64_t>(r.at[20]) - static_cast<std::int64_t>(r.at.back());
            const std::string bytes = Counting(r.bytes, r, uncounted, static_cast<std::int64_t>(r.at[19]) - static_cast<std::int64_t>(r.at[29]), -10);
            ExpectKept(ReadAccount(bytes.substr(0, cut)), r, {{cut, r.bytes.size()}});
        }
    }
}

TEST(CardCases, AFileCutBeforeItsFirstWholeRecordOpensAndNamesTheCut) {
    // Power lost as the logger wrote its first block: the header whole, the
    // block header or the first record cut. The file opens, gives no record,
    // and names the cut.
    const std::vector<gen::BusFrame> bus = Bus(300);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV2, kV3Plain}) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime);
        const std::size_t header = r.v3 ? 64 : 24, block = r.v3 ? 12 : 8, record = r.v3 ? 80 : 20;
        for (const std::size_t cut : {header + block / 2, header + block, header + block + record / 2, header + block + record - 1}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ": cut at " + std::to_string(cut));
            const Account a = ReadAccount(r.bytes.substr(0, cut));
            ExpectKept(a, r, {{cut, r.bytes.size()}});
            EXPECT_TRUE(a.records.empty()) << a.Damage();
            EXPECT_TRUE(std::any_of(a.damage.begin(), a.damage.end(),
                                    [](const DTU_DamagedBlock& d) { return d.kind == static_cast<std::uint32_t>(DTU_DAMAGE_CUT); }))
                << a.Damage();
        }
    }
}

TEST(CardCases, TheFilesOwnEarlierBytesOverALaterSectorMakeUpNothing) {
    // A card that handed back 512 to 1,024 of the file's earlier bytes in
    // the place of later ones, on the grid of its sectors.
    const std::vector<gen::BusFrame> bus = Bus(3000, 17);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV2, kV3Plain}) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 211);
        for (std::size_t to = 3 * 512; to + 1024 < r.bytes.size(); to += 7 * 512) {
            for (const std::size_t back : {512u, 2560u, 9728u}) {
                for (const std::size_t length : {512u, 1024u}) {
                    if (back > to || to % 4096 == 0) continue;
                    SCOPED_TRACE(std::string(PackingName(packing)) + ": " + std::to_string(length) + " bytes from " +
                                 std::to_string(to - back) + " over " + std::to_string(to));
                    ExpectKept(ReadAccount(CopiedOver(r.bytes, to - back, to, length)), r, {{to, to + length}});
                    if (HasFailure()) return;
                }
            }
        }
    }
}

TEST(CardCases, EarlyBlocksCopiedBehindTheEndAndCountedAreReadOnce) {
    // A copy of the first blocks appended behind the last, the header's
    // length counting them: a bus repeats blocks, but these lie past the
    // recording's end, where its last time (version 3) or its last block
    // (version 2) is.
    const std::vector<gen::BusFrame> bus = Bus(3000, 23);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV2, kV3Plain, kV3Compressed, kV3Mixed}) {
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 77);
        for (const std::size_t copies : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ": the first " + std::to_string(copies) + " blocks appended");
            const std::string copy = r.bytes.substr(r.at[0], r.at[copies] - r.at[0]);
            const std::string bytes = Counting(r.bytes + copy, r, static_cast<std::int64_t>(copy.size()), 0, static_cast<int>(copies));
            ExpectKept(ReadAccount(bytes), r, {});
        }
    }
}

TEST(CardCases, ALaterBlockCopiedBehindTheEndWithinItsLastSecondIsReadOnce) {
    // The clock set back 1.5 s near the end: blocks written before it hold
    // times after the recording's last frame. One of those, its times in the
    // last frame's second, copied behind the end and counted: it goes on
    // from nothing the bus sent before it.
    const std::vector<gen::BusFrame> bus = Bus(3000, 29);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros + 250000, {{4000000, -1500000}});
    const std::size_t perBlock = 20;
    std::size_t k = 0;
    while ((k + 1) * perBlock <= utc.size() && !(utc[k * perBlock] > utc.back() + 30000 &&
                                                 utc[(k + 1) * perBlock - 1] / 1000000 == utc.back() / 1000000))
        ++k;
    ASSERT_LE((k + 1) * perBlock, utc.size());
    for (const int packing : {kV2, kV3Plain, kV3Compressed, kV3Mixed}) {
        SCOPED_TRACE(std::string(PackingName(packing)) + ": block " + std::to_string(k + 1) + " appended");
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 77, perBlock, perBlock);
        const std::string copy = r.bytes.substr(r.at[k], r.at[k + 1] - r.at[k]);
        const std::string bytes = Counting(r.bytes + copy, r, static_cast<std::int64_t>(copy.size()),
                                           static_cast<std::int64_t>(r.bytes.size() - r.at[r.at.size() - 2]), 1);
        ExpectKept(ReadAccount(bytes), r, {});
    }
}

TEST(CardCases, ABlockLostBeforeAStaleCountIsNamed) {
    // The clock falls to 2000-01-01 early on; the header counts 25 of 30
    // blocks; block 8 is gone from the file.
    const std::vector<gen::BusFrame> bus = Bus(3000, 31);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros, {{400000, 0, kY2000}});
    for (const int packing : {kV2, kV3Plain, kV3Compressed}) {
        SCOPED_TRACE(PackingName(packing));
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime + 301, 100, 100);
        std::string bytes = Counting(r.bytes, r, static_cast<std::int64_t>(r.at[25]) - static_cast<std::int64_t>(r.at.back()),
                                     static_cast<std::int64_t>(r.at[24]) - static_cast<std::int64_t>(r.at[29]), -5);
        bytes = bytes.substr(0, r.at[7]) + bytes.substr(r.at[8]);
        ExpectKept(ReadAccount(bytes), r, {{r.at[7], r.at[8]}});
    }
}

TEST(CardCases, DamageThatLeavesEveryBlockHeaderInPlaceIsStillDamage) {
    // Damage inside blocks of 2,000 records whose headers, lengths and
    // records each still look as a logger writes them: two of a block's
    // clusters swapped (its times go back at a cluster's edge), the file's
    // first sector copied over a later one by the card, a version-2 file
    // ending in the first bytes of a next block's header. Each is read as
    // damage: what it left whole is read in its place, nothing made up.
    const std::vector<gen::BusFrame> bus = Bus(6000, 29);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    const Recording v3 = BusRecording(bus, utc, kV3Plain, kHeaderTime, 2000, 2000);
    const Recording v2 = BusRecording(bus, utc, kV2, kHeaderTime, 2000, 2000);
    std::string copied = v3.bytes;
    copied.replace(20 * 512, 512, v3.bytes.substr(0, 512));
    struct Case {
        const char* what;
        const Recording& r;
        std::string bytes;
        Ranges touched;
    };
    const Case cases[] = {
        // (Clusters five apart begin at one place of the records' grid, and
        // these split records behind their lengths: every record has a frame's shape.)
        {"version 3, two clusters of a block swapped", v3, Swapped(v3.bytes, 2 * 4096, 7 * 4096, 4096), {{2 * 4096, 3 * 4096}, {7 * 4096, 8 * 4096}}},
        {"version 3, the first sector again over the 21st", v3, copied, {{20 * 512, 21 * 512}}},
        {"version 2, five bytes of a next header behind the last block", v2, v2.bytes + v2.bytes.substr(v2.at[1], 5), {{v2.bytes.size(), v2.bytes.size() + 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Account a = ReadAccount(c.bytes);
        ExpectKept(a, c.r, c.touched);
        EXPECT_FALSE(a.damage.empty()) << "read as a whole file";
    }
}

TEST(CardCases, ZerosOverTheHeaderOfABlockLargerThanAnyBeforeAreDamageNotTheChainsEnd) {
    // A parked vehicle's bus, a frame every 10 s, logged a block a frame,
    // wakes up: the logger's blocks hold 100 frames from then on. Its header
    // is as of block 900 (the logger lost power), and the card lost the
    // sector or cluster that held the first large block's header. No
    // header lies within a small block's length behind the zeros, yet the
    // file's own records do: that is damage, not the chain's end, and every
    // record behind the zeros is read.
    std::vector<gen::BusFrame> bus = ParkedBus(1000, 20000, 23);
    const std::uint64_t woke = bus.back().at + 10000000;
    for (gen::BusFrame f : Bus(2000, 31)) {
        f.at += woke;
        bus.push_back(f);
    }
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime + 77, 1, 200, [](gen::V2File& file) {
        std::vector<gen::V2Block> blocks(file.blocks.begin(), file.blocks.begin() + 1000);
        for (std::size_t k = 1000; k < file.blocks.size(); ++k) {
            if ((k - 1000) % 100 == 0) blocks.emplace_back();
            blocks.back().frames.push_back(file.blocks[k].frames.at(0));
        }
        file.blocks = std::move(blocks);
    });
    ASSERT_EQ(r.at.size(), 1021u);
    std::string stale = PutLe32(r.bytes, 4, static_cast<std::uint32_t>(r.at[900] - 24 - 8 * 900));
    stale = PutLe32(stale, 16, static_cast<std::uint32_t>(r.at[899]));
    for (const std::size_t lost : {512, 4096}) {
        SCOPED_TRACE(std::to_string(lost) + " bytes lost");
        const std::size_t from = r.at[1000] / lost * lost;
        const Account a = ReadAccount(Zeroed(stale, from, lost));
        ExpectKept(a, r, {{from, from + lost}});
        EXPECT_FALSE(a.damage.empty()) << "read as a whole file";
    }
}

TEST(CardCases, ZerosFromInsideABlockHeaderBehindAStaleHeaderKeepTheBlockBefore) {
    // A parked vehicle's bus, a frame every 10 s, in blocks of 5 records,
    // its header left as of block 200 when the logger lost power; a cluster
    // of zeros from 1 to 4 bytes into the header of block 379, whose ring
    // was written from its first slot or from another (4 bytes in is where
    // the eleventh cluster begins; a write position below 256 has zeros in
    // the bytes before). The records of block 378 lie wholly before the
    // zeros: every one is read.
    const std::vector<gen::BusFrame> bus = ParkedBus(3000, 20000, 41);
    for (const std::uint32_t wrapAt : {0u, 3u}) {
        const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime + 211, 5, 5, [&](gen::V2File& file) {
            file.blocks.at(379).wrapAt = wrapAt;
        });
        ASSERT_EQ(r.at[379] + 4, 10u * 4096);
        std::string stale = PutLe32(r.bytes, 4, static_cast<std::uint32_t>(r.at[200] - 24 - 8 * 200));
        stale = PutLe32(stale, 16, static_cast<std::uint32_t>(r.at[199]));
        for (const std::size_t into : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE("ring from slot " + std::to_string(wrapAt) + ", zeros from " + std::to_string(into) + " bytes into the header");
            const std::size_t from = r.at[379] + into;
            ExpectOnlyTouchedLost(ReadAccount(Zeroed(stale, from, 4096)), Touched(r, {{from, from + 4096}}));
        }
    }
}

TEST(CardCases, TwoClustersSwappedInBlocksOf223MakeUpNothing) {
    // Version 2 in blocks of 223 records, every pair of clusters swapped.
    const std::vector<gen::BusFrame> bus = Bus(2500, 41);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 300000), kV2, kHeaderTime + 613, 223);
    for (std::size_t a = 4096; a + 2 * 4096 <= r.bytes.size(); a += 4096) {
        for (std::size_t b = a + 4096; b + 4096 <= r.bytes.size(); b += 4096) {
            SCOPED_TRACE("clusters at " + std::to_string(a) + " and " + std::to_string(b) + " swapped");
            ExpectKept(ReadAccount(Swapped(r.bytes, a, b, 4096)), r, {{a, a + 4096}, {b, b + 4096}});
            if (HasFailure()) return;
        }
    }
}

TEST(CardCases, ABlockABusRepeatsAtItsEdgeIsNoCountedLoss) {
    // Ten messages whose payloads never change, the clock set back by one
    // block's length right at a block's edge: the next block is the one
    // before byte for byte, as a retried write is. Which it is the file
    // cannot tell; what it counts must be true or unknown.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({}, 3000);
    for (const int packing : {kV2, kV3Plain, kV3Compressed}) {
        SCOPED_TRACE(PackingName(packing));
        // Blocks of 100 frames, a millisecond apart: the eleventh begins at 1 s.
        const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros, {{1000000, -100000}});
        const Recording r = BusRecording(bus, utc, packing, kHeaderTime, 100, 100, [](gen::V2File&) {});
        ASSERT_EQ(r.bytes.substr(r.at[9] + (r.v3 ? 12 : 8), r.at[10] - r.at[9] - (r.v3 ? 12 : 8)),
                  r.bytes.substr(r.at[10] + (r.v3 ? 12 : 8), r.at[11] - r.at[10] - (r.v3 ? 12 : 8)));
        // The block is taken for the copy it looks like: its frames may be missing, and counted so.
        ExpectKept(ReadAccount(r.bytes), r, {{r.at[10], r.at[11]}});
    }
}

TEST(CardCases, ABlockOfOneRecordWrittenAgainOverALaterOneIsACopy) {
    // Version 2 in blocks of one record, a bus that sends in bursts: the card
    // wrote a block again over one a few to many blocks later. A block of one
    // record has no step of its own; the copy is still no bus repeating
    // itself: its frame is read once, the block it took the place of counted.
    // (Two or three blocks on, the bus goes on from the copy's frame into the
    // block behind by its own steps: the blocks behind the copy and behind its
    // like lie at other times, which no clock set back leaves.)
    const std::vector<gen::BusFrame> bus = Bus(3000, 17);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 400000), kV2, kHeaderTime + 90, 1);
    for (const std::size_t back : {2, 3, 10, 400}) {
        const std::size_t over = 1500;
        SCOPED_TRACE("block " + std::to_string(over - back) + " again over block " + std::to_string(over));
        std::string bytes = r.bytes;
        bytes.replace(r.at[over], r.at[over + 1] - r.at[over], r.bytes.substr(r.at[over - back], r.at[over - back + 1] - r.at[over - back]));
        const Account a = ReadAccount(bytes);
        EXPECT_FALSE(a.damage.empty());
        ExpectKept(a, r, {{r.at[over], r.at[over + 1]}});
    }
}

TEST(CardCases, BlocksLostBesideMovedWritePositionsAreCountedTrue) {
    // Version 2, the header counting every block: rings whose write
    // positions were moved (their frames put in order by their times) beside
    // a block lost.
    const std::vector<gen::BusFrame> bus = Bus(3000, 51);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 200000), kV2, kHeaderTime + 150);
    auto moved = [&](std::string bytes, std::size_t block, std::uint32_t offs) { return PutLe32(std::move(bytes), r.at[block], offs); };
    auto without = [&](const std::string& bytes, std::size_t block) { return bytes.substr(0, r.at[block]) + bytes.substr(r.at[block + 1]); };
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t lost;
    };
    const Case cases[] = {
        {"block 12's write position moved, block 13 lost", without(moved(r.bytes, 11, 61), 12), 12},
        {"blocks 12 and 14 moved, block 13 lost", without(moved(moved(r.bytes, 11, 61), 13, 1001), 12), 12},
        {"block 12 moved, block 20 lost", without(moved(r.bytes, 11, 0xFFFFFFFF), 19), 19},
        {"block 30 moved, block 29 lost", without(moved(r.bytes, 29, 7), 28), 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectKept(ReadAccount(c.bytes), r, {{r.at[c.lost], r.at[c.lost + 1]}});
    }
}

TEST(CardCases, AVersion2StartTakenFromTheNameIsNamed) {
    // The header's start time lost (zeros, other bytes), the file's name
    // giving the date to the second: the frames are read with that start,
    // up to a second early, which a line says.
    const std::vector<gen::BusFrame> bus = Bus(600);
    const std::uint64_t headerMs = kHeaderTime + 730;
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 730000), kV2, headerMs);
    for (const bool zeros : {true, false}) {
        SCOPED_TRACE(zeros ? "start zeroed" : "start other bytes");
        const std::string bytes = zeros ? Zeroed(r.bytes, 8, 8) : Overwritten(r.bytes, 8, 8, 99);
        const Account a = ReadAccount(bytes, "20230102110405.CRF");
        ExpectKept(a, r, {{8, 16}});
        ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
        EXPECT_EQ(a.damage[0].offset, 8u) << a.Damage();
        EXPECT_EQ(a.damage[0].framesLost, 0u) << a.Damage();
    }
}

TEST(CardCases, AVersion2SecondsWordDamagedAloneIsNamedAndNotAdded) {
    // Other bytes over the header's seconds word alone: the start is the
    // header's own, and a line says the seconds were not added.
    const std::vector<gen::BusFrame> bus = Bus(600);
    const std::uint64_t headerMs = kHeaderTime + 45;
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 45000), kV2, headerMs);
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        testkit::TempDir dir;
        ASSERT_TRUE(testkit::WriteFile(dir.file("00000001.CRF"), Overwritten(r.bytes, 20, 4, seed)));
        Handle handle(DTU_KIND_RECORD_READER);
        ASSERT_TRUE(OpenFile(handle, dir.file("00000001.CRF")));
        DTU_Ver2Header header{};
        ASSERT_TRUE(DTU_GetVer2HeaderInfo(handle, &header));
        EXPECT_EQ(header.time, headerMs);
        EXPECT_EQ(ReadAll(handle, 5242880).data.size(), r.records.size() * 20);
        const std::vector<DTU_DamagedBlock> damage = DamageOf(handle);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].offset, 20u);
        EXPECT_EQ(damage[0].framesLost, 0u);
    }
}

TEST(CardCases, TwoVersion3RecordingsJoinedLoseNothingAndNameTheJoin) {
    // A copy that joined a second recording to the first, an hour earlier or
    // later: every record of both is read, and the one line names the join.
    const std::vector<gen::BusFrame> bus = Bus(1500), other = Bus(1100, 7);
    for (const int packing : {kV3Plain, kV3Mixed, kV3Compressed}) {
        for (const std::int64_t hour : {-3600000000ll, 3600000000ll}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + (hour < 0 ? ", an earlier one joined" : ", a later one joined"));
            const Recording first = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), packing, kHeaderTime);
            const Recording second = BusRecording(other, gen::ClockTimes(other, kFirstMicros + static_cast<std::uint64_t>(hour)),
                                                  packing, kHeaderTime);
            const Account a = ReadAccount(first.bytes + second.bytes);
            std::vector<std::string> both = first.records;
            both.insert(both.end(), second.records.begin(), second.records.end());
            EXPECT_TRUE(a.records == both) << a.records.size() << " records read of " << both.size() << "\n" << a.Damage();
            ASSERT_EQ(a.damage.size(), 1u) << a.Damage();
            EXPECT_EQ(a.damage[0].kind, static_cast<std::uint32_t>(DTU_DAMAGE_JOINED)) << a.Damage();
            EXPECT_EQ(a.damage[0].offset, first.bytes.size()) << a.Damage();
            EXPECT_EQ(a.damage[0].framesLost, 0u) << a.Damage();
        }
    }
}

TEST(CardCases, AVersion2FileWhoseFirstClusterWasSwappedIsReadInPlaceAndNamedSwapped) {
    // The file's first cluster, its header with it, in a later cluster's
    // place and that one's at the start: every record is read in the order
    // written, and the swap is named at both clusters, nothing lost (the
    // records were read, none left out).
    const std::vector<gen::BusFrame> bus = Bus(1200);
    for (const std::size_t perBlock : {1200u, 100u}) {
        const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime, perBlock);
        for (const std::size_t later : {8192u, 12288u}) {
            SCOPED_TRACE("blocks of " + std::to_string(perBlock) + ", cluster 0 and " + std::to_string(later));
            const Account a = ReadAccount(Swapped(r.bytes, 0, later, 4096));
            EXPECT_EQ(a.records, r.records) << a.Damage();
            ASSERT_EQ(a.damage.size(), 2u) << a.Damage();
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(a.damage[i].kind, static_cast<std::uint32_t>(DTU_DAMAGE_SWAPPED)) << a.Damage();
                EXPECT_EQ(a.damage[i].offset, i == 0 ? 0u : later) << a.Damage();
                EXPECT_EQ(a.damage[i].framesLost, 0u) << a.Damage();
            }
            // The card refusing to read inside the first cluster's place: the
            // two were not both read in their place, and no entry says so.
            const Account refused = ReadAccount(Swapped(r.bytes, 0, later, 4096), "00000001.CRF", 2000, true);
            for (const DTU_DamagedBlock& d : refused.damage)
                EXPECT_NE(d.kind, static_cast<std::uint32_t>(DTU_DAMAGE_SWAPPED)) << refused.Damage();
            EXPECT_TRUE(std::any_of(refused.damage.begin(), refused.damage.end(),
                                    [](const DTU_DamagedBlock& d) { return d.kind == DTU_DAMAGE_READ; }))
                << refused.Damage();
        }
    }
}

// How a version-2 file's start is lost: zeros or other bytes over its
// header, zeros over its first sector or its first cluster.
struct StartLoss {
    const char* what;
    std::size_t bytes;
    bool zeros;
};
const StartLoss kStartLosses[] = {
    {"zeros over the header", 24, true},
    {"other bytes over the header", 24, false},
    {"zeros over the first sector", 512, true},
    {"zeros over the first cluster", 4096, true},
};

TEST(CardCases, AVersion2StartLostBeforeARecordingJoinedAtAClusterEdgeIsNotTakenForASwap) {
    // A version-2 recording of one cluster pair's length, the start of its
    // header lost (zeros or other bytes over the header, its first sector or
    // its first cluster), a second recording joined behind it at a
    // cluster's edge: its header at the edge is no header of this file moved
    // there, however alike the two recordings' times run (each counts from
    // its own start, and both buses send at the same periods).
    // The first one's records read are read in their place, in the order
    // written, before any other.
    const std::vector<gen::BusFrame> bus = Bus(408), other = Bus(1200, 6);
    const Recording first = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime, 408);
    ASSERT_EQ(first.bytes.size(), 2u * 4096);
    for (const std::size_t perBlock : {1200u, 100u}) {
        const Recording second = BusRecording(other, gen::ClockTimes(other, kFirstMicros + 2 * 86400000000ull), kV2,
                                              kHeaderTime + 2 * 86400000ull, perBlock);
        for (const StartLoss& loss : kStartLosses) {
            SCOPED_TRACE(std::string(loss.what) + ", blocks of " + std::to_string(perBlock) + " joined");
            const std::string lost = loss.zeros ? Zeroed(first.bytes, 0, loss.bytes) : Overwritten(first.bytes, 0, loss.bytes, 77);
            const Account a = ReadAccount(lost + second.bytes);
            std::size_t next = 0;
            bool another = false;  // a record that is none of the first one's was read
            for (const std::string& record : a.records) {
                const auto own = std::find(first.records.begin(), first.records.end(), record);
                if (own == first.records.end()) {
                    another = true;
                    continue;
                }
                const auto k = static_cast<std::size_t>(own - first.records.begin());
                ASSERT_FALSE(another) << "record " << k << " is read behind another recording's\n" << a.Damage();
                ASSERT_GE(k, next) << "record " << k << " is read out of its place\n" << a.Damage();
                next = k + 1;
            }
        }
    }
}

TEST(CardCases, AVersion2StartLostWithARecordingJoinedAtAClusterEdgeKeepsItsRecordsAndLeavesTheJoinedOneOut) {
    // The start of a version-2 recording of one cluster pair's length lost
    // (zeros or other bytes over its header, zeros over its first sector or
    // its first cluster), a second recording joined behind it at a
    // cluster's edge, of the same bus's kind or of another bus (other
    // identifiers and periods): the records the loss left whole are read,
    // the second recording's header is named as a join, and its frames,
    // with no start of the first's to count them on, are left out, counted.
    gen::BusSpec otherSpec;
    otherSpec.seed = 21;
    otherSpec.messages = 7;
    otherSpec.periodsMs = {5, 50};
    otherSpec.counters = true;
    otherSpec.jitterUs = 3;
    const std::vector<gen::BusFrame> bus = Bus(408);
    const std::vector<gen::BusFrame> others[] = {Bus(1200, 6), gen::RecordBus(otherSpec, 1200)};
    const Recording first = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime, 408);
    ASSERT_EQ(first.bytes.size(), 2u * 4096);
    for (std::size_t o = 0; o < std::size(others); ++o) {
        for (const std::size_t perBlock : {1200u, 100u}) {
            const Recording second = BusRecording(others[o], gen::ClockTimes(others[o], kFirstMicros + 2 * 86400000000ull), kV2,
                                                  kHeaderTime + 2 * 86400000ull, perBlock);
            // (Both as one recording: the second's records may be left out.)
            Recording both = first;
            both.records.insert(both.records.end(), second.records.begin(), second.records.end());
            for (const auto& [from, to] : second.units) both.units.emplace_back(from + first.bytes.size(), to + first.bytes.size());
            for (const StartLoss& loss : kStartLosses) {
                SCOPED_TRACE(std::string(loss.what) + ", " + (o == 0 ? "the same bus's kind" : "another bus") + " in blocks of " +
                             std::to_string(perBlock) + " joined");
                const std::string lost = loss.zeros ? Zeroed(first.bytes, 0, loss.bytes) : Overwritten(first.bytes, 0, loss.bytes, 77);
                const Account a = ReadAccount(lost + second.bytes);
                ExpectKept(a, both, {{0, loss.bytes}, {first.bytes.size(), first.bytes.size() + second.bytes.size()}});
                for (const std::string& record : a.records)
                    ASSERT_TRUE(std::find(second.records.begin(), second.records.end(), record) == second.records.end())
                        << "a record of the joined recording is read\n" << a.Damage();
                const auto joined = std::find_if(a.damage.begin(), a.damage.end(),
                                                 [](const DTU_DamagedBlock& d) { return d.kind == DTU_DAMAGE_JOINED; });
                ASSERT_NE(joined, a.damage.end()) << a.Damage();
                EXPECT_EQ(joined->offset, first.bytes.size()) << a.Damage();
                EXPECT_EQ(joined->framesLost, second.records.size()) << a.Damage();
            }
        }
    }
}

TEST(CardCases, AVersion2RecordingJoinedDaysLaterIsJudgedOnItsOwnClockAndGoesOnTheFirstOnes) {
    // A second version-2 recording joined behind the first days later, its
    // time words on the first one's clock past half a word's range (more
    // than about 2.5 days, or crossing it), damaged: its records are judged
    // as the walk judged them, on its own clock (records of other bytes tell
    // no time; zeros moved on by the days between the starts are zeros
    // still), then go on the first one's clock; nothing the damage left
    // whole is lost, the join is named, none of its frames counted lost.
    const std::vector<gen::BusFrame> bus = Bus(1500), other = Bus(3000, 7);
    const Recording first = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime, 100);
    struct Case {
        const char* what;
        std::uint64_t laterUs;
        std::size_t perBlock;
        std::size_t at, count;  // bytes of the file overwritten, or (count 0) the sector at `at` zeroed
    };
    constexpr std::uint64_t kDay = 86400000000ull, kCrossing = 214748000000ull - 10000000ull;
    const Case cases[] = {
        {"3 days, one block, bytes overwritten", 3 * kDay, 3000, 38144, 25},
        {"3 days, blocks of 7, bytes overwritten", 3 * kDay, 7, 39141, 22},
        {"3 days, blocks of 100, bytes overwritten", 3 * kDay, 100, 35153, 34},
        {"3 days, blocks of 100, a sector of zeros", 3 * kDay, 100, 60928, 0},
        {"crossing half a word's range, blocks of 100, a sector of zeros", kCrossing, 100, 60928, 0},
        {"2 days, blocks of 100, a sector of zeros", 2 * kDay, 100, 60928, 0},
        {"3 days, blocks of 100, undamaged", 3 * kDay, 100, 0, 0},
        {"crossing half a word's range, blocks of 7, undamaged", kCrossing, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recording second = BusRecording(other, gen::ClockTimes(other, kFirstMicros + c.laterUs), kV2,
                                              kHeaderTime + c.laterUs / 1000, c.perBlock);
        Recording both = first;
        const std::vector<std::string> moved = OnFirstClock(first, second);
        both.records.insert(both.records.end(), moved.begin(), moved.end());
        for (const auto& [from, to] : second.units) both.units.emplace_back(from + first.bytes.size(), to + first.bytes.size());
        std::string bytes = first.bytes + second.bytes;
        Ranges touched;
        if (c.count != 0) {
            bytes = Overwritten(bytes, c.at, c.count, c.at);
            touched = {{c.at, c.at + c.count}};
        } else if (c.at != 0) {
            bytes = Zeroed(bytes, c.at, 512);
            touched = {{c.at, c.at + 512}};
        }
        const Account a = ReadAccount(bytes);
        ExpectKept(a, both, touched);
        const auto joined = std::find_if(a.damage.begin(), a.damage.end(),
                                         [](const DTU_DamagedBlock& d) { return d.kind == DTU_DAMAGE_JOINED; });
        ASSERT_NE(joined, a.damage.end()) << a.Damage();
        EXPECT_EQ(joined->offset, first.bytes.size()) << a.Damage();
        EXPECT_EQ(joined->framesLost, 0u) << a.Damage();
    }
}

}  // namespace rectest

namespace rectest {

namespace {

// Each record read is the first of its like after the one read before:
// nothing is read out of the order it was written in.
void ExpectWrittenOrder(const Account& a, const Recording& r) {
    std::map<std::string, std::vector<std::size_t>> places;
    for (std::size_t i = 0; i < r.records.size(); ++i) places[AsFrame(r.records[i])].push_back(i);
    std::size_t after = 0;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const auto it = places.find(AsFrame(a.records[i]));
        if (it == places.end()) continue;
        const auto next = std::lower_bound(it->second.begin(), it->second.end(), after);
        ASSERT_TRUE(next != it->second.end()) << "record " << i << " read comes before records read ahead of it\n" << a.Damage();
        after = *next + 1;
    }
}

// The recording of the ring cases: 3,000 frames, version 2 in blocks of `perBlock`.
Recording RingRecording(std::size_t perBlock) {
    const std::vector<gen::BusFrame> bus = Bus(3000);
    return BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + 300000), kV2, kHeaderTime + 613, perBlock);
}

void ExpectSwapKeptInOrder(const Recording& r, std::size_t a, std::size_t b) {
    const Account account = ReadAccount(Swapped(r.bytes, a, b, 4096));
    ExpectKept(account, r, {{a, a + 4096}, {b, b + 4096}});
    ExpectWrittenOrder(account, r);
}

}  // namespace

TEST(CardCases, TwoClustersSwappedAmongVersion2RingsKeepTheWrittenOrder) {
    // Version 2 in blocks of 5, 7 or 37 records, every other ring written
    // from another slot than its first, two clusters swapped: a cluster's
    // edge where a ring was written from tells by how far its times step,
    // and the record last before an edge, bytes of the cluster before read
    // on the grid of the one behind, tells nothing of it. What the swap
    // moved is read in its place where the chain's records prove it, else
    // left out; the rest is read in the order it was written.
    // A ring the edge cut (records of the other place among its own) tells
    // nothing of what a ring spans; records read on the grid of the cluster
    // on the other side of an edge, without a frame's shape, tell nothing of
    // the edge, the nearest of a frame's shape does.
    struct Case {
        std::size_t perBlock, a, b;
    };
    const Case cases[] = {
        {5, 4096, 24576}, {5, 40960, 57344}, {5, 45056, 49152}, {5, 20480, 49152},
        {7, 16384, 40960}, {7, 28672, 36864},
        {37, 4096, 16384}, {37, 12288, 45056}, {37, 28672, 45056},
        // (The ring's span.)
        {5, 20480, 24576}, {37, 8192, 32768},
        // (The nearest of a frame's shape.)
        {5, 16384, 20480}, {5, 8192, 57344}, {7, 12288, 36864}, {7, 40960, 53248}, {37, 16384, 49152}, {37, 45056, 49152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("blocks of " + std::to_string(c.perBlock) + ", clusters at " + std::to_string(c.a) + " and " +
                     std::to_string(c.b) + " swapped");
        ExpectSwapKeptInOrder(RingRecording(c.perBlock), c.a, c.b);
    }
}

TEST(CardCases, TwoLaterVersion2ClustersSwappedAreReadInTheirPlaceAndNamedSwapped) {
    // Two clusters past the first swapped, in rings of 5 to 200 records, side
    // by side, one apart or many: the chain with the two in their place holds
    // across every edge the swap made, and its records go on in the order
    // written there, where as they lie they do not. Every record is read in
    // that order, and the swap is named at both clusters, nothing lost.
    struct Case {
        std::size_t perBlock, a, b;
    };
    const Case cases[] = {
        {5, 8192, 16384}, {5, 36864, 40960}, {5, 16384, 36864}, {7, 12288, 20480}, {7, 45056, 49152},
        {37, 4096, 8192}, {37, 12288, 53248}, {200, 8192, 53248}, {200, 12288, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("blocks of " + std::to_string(c.perBlock) + ", clusters at " + std::to_string(c.a) + " and " +
                     std::to_string(c.b));
        const Recording r = RingRecording(c.perBlock);
        const Account a = ReadAccount(Swapped(r.bytes, c.a, c.b, 4096));
        EXPECT_EQ(a.records, r.records) << a.Damage();
        ASSERT_EQ(a.damage.size(), 2u) << a.Damage();
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(a.damage[i].kind, static_cast<std::uint32_t>(DTU_DAMAGE_SWAPPED)) << a.Damage();
            EXPECT_EQ(a.damage[i].offset, i == 0 ? c.a : c.b) << a.Damage();
            EXPECT_EQ(a.damage[i].length, 4096u) << a.Damage();
            EXPECT_EQ(a.damage[i].framesLost, 0u) << a.Damage();
        }
    }
}

TEST(CardCases, AnEarlierClusterOverTheBlockTheEndCutLosesOnlyItsOwnRecords) {
    // A quiet bus in version-2 blocks of 512, its clock set back in the
    // last; the card wrote a cluster of an earlier block, on the same grid,
    // over the cluster the end then cut. Its records go back in time at the
    // cluster's edge and on again up to the cut, as a clock set back would:
    // the copy is named, the block's records before it kept (taken for
    // another place's bytes with the copy, all 200 were lost).
    const WholeShape s = ShapeOfSeed(24);
    const Account a = ReadAccount(CopiedOver(s.bytes, 12288, 24576, 4096).substr(0, 25605));
    ExpectOnlyTouchedLost(a, Touched(s.r, {{24576, s.bytes.size()}}));
}

// Run by hand (--gtest_also_run_disabled_tests): every pair of clusters of
// the ring recording but its first swapped, for the blocks of LS_RING_PROBE_BLOCKS records
// (5, 7, 37 and 200 when unset); prints each pair that fails and the count.
TEST(CardCases, DISABLED_EveryPairOfClustersSwappedAmongRings) {
    std::vector<std::size_t> sizes = {5, 7, 37, 200};
    if (const char* only = std::getenv("LS_RING_PROBE_BLOCKS")) sizes = {std::strtoul(only, nullptr, 10)};
    for (const std::size_t perBlock : sizes) {
        const Recording r = RingRecording(perBlock);
        int pairs = 0, failed = 0;
        for (std::size_t a = 4096; a + 2 * 4096 <= r.bytes.size(); a += 4096) {
            for (std::size_t b = a + 4096; b + 4096 <= r.bytes.size(); b += 4096) {
                const int parts = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
                ExpectSwapKeptInOrder(r, a, b);
                const bool fails = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != parts;
                ++pairs;
                failed += fails;
                if (fails) std::printf("blocks of %zu: clusters at %zu and %zu swapped fail\n", perBlock, a, b);
            }
        }
        std::printf("blocks of %zu: %d of %d pairs fail\n", perBlock, failed, pairs);
    }
}

}  // namespace rectest
