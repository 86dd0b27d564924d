// What damage costs a reader beside the bytes it covers: a card that lost
// everything behind a recording leaves megabytes of zeros there, and the
// reader searches them for the blocks they never hold. The memory a read
// takes stays that of the recording (counted by the kernel: the most
// resident bytes while it is read), and the read tells its watch where the
// search has come to, which may stop it.
#include "recfiles/recstore/WinFileEx.h"
#include "recfiles/recstore/tests/CardTestUtil.h"
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/readfault/ReadFault.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace rectest {
namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// A bus recording as a logger writes it, in blocks of 200 records (100 for version 2).
Recording CostRecording(int packing) {
    const std::vector<gen::BusFrame> bus = gen::RecordBus({7, 20, {10, 100}, true, true, 15}, 12000);
    return BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), packing, kHeaderTime, 100, 200,
                        [](gen::V2File&) {});
}

// The process's resident bytes: now, and at the most since the mark was last reset.
std::uint64_t StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
    return 0;
}

struct Held {
    std::uint64_t most = 0;  // bytes resident at the most while the file was read, beyond those before
    ReadResult read;  // (read whole)
    std::uint64_t delivered = 0;  // bytes of records the sink was handed (read in pieces)
    std::vector<DTU_DamagedBlock> damage;
};

// Reads the file at `path` whole, or in pieces handed to a sink, as the
// engine does (5 MiB a read).
Held ReadCounting(const std::string& path, bool inPieces = false) {
    Held held;
    Handle h(DTU_KIND_RECORD_READER);
    EXPECT_TRUE(OpenFile(h, path));
    const std::uint32_t workers = 1;
    DTU_SetParam(h, DTU_PARAM_WORKERS, &workers);
    std::vector<char> buffer(inPieces ? 5u << 20 : 0);
    auto sink = [](void* context, const void*, std::uint32_t n, std::uint32_t) { *static_cast<std::uint64_t*>(context) += n; };
    // (The kernel's high-water mark, reset to what is resident now: the
    // heap's free pages given back first, so that a read held again counts.)
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = StatusKiB("VmRSS:");
    if (!inPieces) held.read = ReadAll(h, 5u << 20);
    for (int i = 0; inPieces && i < 1000; ++i)
        if (DTU_ReadRecords(h, buffer.data(), static_cast<std::uint32_t>(buffer.size()), sink, &held.delivered).end != DTU_READ_MORE)
            break;
    held.most = (StatusKiB("VmHWM:") - std::min(before, StatusKiB("VmHWM:"))) * 1024;
    held.damage = DamageOf(h);
    return held;
}

// 24 MB of records in compressed blocks of 2000.
constexpr std::uint64_t kCompressedRecords = 300000;
gen::V3File CompressedRecording() {
    return gen::LoggerV3File(gen::MakeLoggerV3Frames(kCompressedRecords, 5, kFirstMicros), 2000, true);
}

}  // namespace

TEST(DamageCost, ZerosBehindTheRecordsCostTheReaderNoMoreThanItsWindow) {
    // (The kernel counts what a process holds; its mark can be reset.)
    std::ofstream("/proc/self/clear_refs") << "5";
    ASSERT_GT(StatusKiB("VmHWM:"), 0u);
    testkit::TempDir dir;
    // 24 MiB of zeros leave no grid from the last block's records to the
    // end, 25 MiB do: the zeros are read as records of that grid.
    for (const int packing : {kV3Plain, kV3Compressed, kV2})
        for (const std::uint64_t tail : {24 * kMiB, 25 * kMiB}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + ", " + std::to_string(tail / kMiB) + " MiB of zeros");
            const Recording r = CostRecording(packing);
            ASSERT_TRUE(testkit::WriteFile(dir.file("sound.CRF"), r.bytes));
            ASSERT_TRUE(testkit::WriteFile(dir.file("zeros.CRF"), r.bytes + std::string(tail, '\0')));
            const Held sound = ReadCounting(dir.file("sound.CRF"));
            const Held zeros = ReadCounting(dir.file("zeros.CRF"));
            EXPECT_TRUE(zeros.read.data == sound.read.data) << zeros.read.data.size() << " bytes of records against "
                                                            << sound.read.data.size();
            EXPECT_TRUE(sound.damage.empty());
            // Zeros behind a whole file are no damage (a version-3 header
            // here counts no records: a count left 0 tells nothing).
            EXPECT_TRUE(zeros.damage.empty());
            // What the zeros cost is the reader's window, not their size.
            EXPECT_LE(zeros.most, sound.most + 4 * kMiB) << "held " << zeros.most << " bytes against " << sound.most;
        }
}

TEST(DamageCost, ZerosFarBehindTheRecordsTakeNoRoomOfTheirs) {
    // Hundreds of MiB of zeros a card left behind a recording of a
    // megabyte: what the reader keeps of the records' sectors is kept for
    // the records, not for the file's size, where the header gives the
    // payload's length and where it gives none (the logger lost power).
    std::ofstream("/proc/self/clear_refs") << "5";
    ASSERT_GT(StatusKiB("VmHWM:"), 0u);
    testkit::TempDir dir;
    constexpr std::uint64_t kTail = 160 * kMiB;
    for (const int packing : {kV3Plain, kV2})
        for (const bool lengthGiven : {true, false}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + (lengthGiven ? ", length given" : ", length 0"));
            std::string bytes = CostRecording(packing).bytes;
            if (!lengthGiven) bytes.replace(packing == kV2 ? 4 : 60, 4, 4, '\0');
            ASSERT_TRUE(testkit::WriteFile(dir.file("sound.CRF"), bytes));
            // (The zeros a hole the file system keeps: none written.)
            ASSERT_TRUE(testkit::WriteFile(dir.file("zeros.CRF"), bytes));
            std::filesystem::resize_file(dir.file("zeros.CRF"), bytes.size() + kTail);
            const Held sound = ReadCounting(dir.file("sound.CRF"));
            const Held zeros = ReadCounting(dir.file("zeros.CRF"));
            EXPECT_TRUE(zeros.read.data == sound.read.data) << zeros.read.data.size() << " bytes of records against "
                                                            << sound.read.data.size();
            EXPECT_LE(zeros.most, sound.most + 4 * kMiB) << "held " << zeros.most << " bytes against " << sound.most;
        }
}

TEST(DamageCost, TheWatchHearsTheSearchThroughZerosAndMayStopIt) {
    testkit::TempDir dir;
    constexpr std::uint64_t kTail = 24 * kMiB;
    for (const int packing : {kV3Plain, kV2}) {
        SCOPED_TRACE(PackingName(packing));
        const Recording r = CostRecording(packing);
        const std::string path = dir.file("zeros.CRF");
        ASSERT_TRUE(testkit::WriteFile(path, r.bytes + std::string(kTail, '\0')));
        struct Told {
            std::vector<std::uint64_t> at;
            std::uint64_t stopFrom = ~0ull;  // the first place told from which it answers stop
            bool stopped = false;
            std::size_t afterStop = 0;  // calls after it answered stop
        };
        auto going = [](void* context, std::uint64_t at, std::uint64_t) -> int {
            Told& told = *static_cast<Told*>(context);
            if (told.stopped) ++told.afterStop;
            told.at.push_back(at);
            told.stopped = told.stopped || at >= told.stopFrom;
            return told.stopped ? 0 : 1;
        };
        auto read = [&](Told& told, std::string* records) {
            Handle h(DTU_KIND_RECORD_READER);
            EXPECT_TRUE(OpenFile(h, path));
            const DTU_Watch watch{going, &told};
            DTU_SetParam(h, DTU_PARAM_WATCH, &watch);
            std::vector<char> buffer(5u << 20);
            DTU_ReadResult got{};
            for (int k = 0; k < 100; ++k) {
                got = DTU_ReadRecords(h, buffer.data(), static_cast<std::uint32_t>(buffer.size()), nullptr, nullptr);
                records->append(static_cast<const char*>(got.data ? got.data : buffer.data()), got.length);
                if (got.end != DTU_READ_MORE) break;
            }
            const std::vector<DTU_DamagedBlock> damage = DamageOf(h);
            return std::make_pair(got.end, damage);
        };
        // Unstopped, the search tells where it has come to, every MiB or so.
        Told whole;
        std::string all;
        EXPECT_EQ(read(whole, &all).first, static_cast<std::uint32_t>(DTU_READ_END));
        std::size_t inZeros = 0;
        for (const std::uint64_t at : whole.at) inZeros += at > r.bytes.size() && at < r.bytes.size() + kTail;
        if (packing != kV2) {
            EXPECT_GE(inZeros, kTail / kMiB / 2) << whole.at.size() << " places told";
        }
        // (A version-2 file is walked whole before its first records: its
        // watch hears that none are read yet, often enough to stop it.)
        if (packing == kV2) {
            EXPECT_GE(whole.at.size(), 2u);
        }
        // Stopped inside the zeros (version 2: at the first look told), it
        // stops there: nothing more is told, nothing the search had not
        // come to is named, and the read ends stopped.
        Told told;
        told.stopFrom = packing == kV2 ? 0 : r.bytes.size() + kTail / 4;
        std::string some;
        const auto [end, damage] = read(told, &some);
        EXPECT_EQ(end, static_cast<std::uint32_t>(DTU_READ_STOPPED));
        EXPECT_TRUE(told.stopped);
        EXPECT_EQ(told.afterStop, 0u);
        for (const DTU_DamagedBlock& d : damage) EXPECT_NE(d.kind, static_cast<std::uint32_t>(DTU_DAMAGE_MISSING));
        // What it delivered are the first records, whole (version 3: those
        // before the block the search was to judge; version 2: none).
        EXPECT_TRUE(all.compare(0, some.size(), some) == 0) << some.size() << " bytes of records against " << all.size();
        EXPECT_EQ(some.size() % (packing == kV2 ? 20 : 80), 0u);
        if (packing != kV2) {
            EXPECT_GE(some.size(), all.size() / 2);
        }
    }
}

TEST(DamageCost, AVersion2FileIsPlannedTellingTheWatchEveryMiB) {
    // A version-2 file is read whole and planned before its first records
    // are delivered, within the first read: every pass over it tells the
    // watch, within that read's share of the file, where it has come to,
    // whatever the size of the blocks, damaged or not. The payload is read in
    // one call, the first of the four passes: the watch hears of it before
    // and after, a quarter of the share in one step.
    testkit::TempDir dir;
    const std::vector<gen::BusFrame> bus = gen::RecordBus({3, 12, {10, 20, 100}, true, false, 9}, 300000);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime, 2000, 2000);
    constexpr std::uint32_t kRead = 5u << 20;  // the engine's read
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a cluster lost" : "undamaged");
        const std::string path = dir.file("plan.CRF");
        ASSERT_TRUE(testkit::WriteFile(path, damaged ? Zeroed(r.bytes, r.bytes.size() / 2 / 4096 * 4096, 4096) : r.bytes));
        std::vector<std::uint64_t> told;
        auto going = [](void* context, std::uint64_t at, std::uint64_t) -> int {
            static_cast<std::vector<std::uint64_t>*>(context)->push_back(at);
            return 1;
        };
        Handle h(DTU_KIND_RECORD_READER);
        ASSERT_TRUE(OpenFile(h, path));
        const DTU_Watch watch{going, &told};
        DTU_SetParam(h, DTU_PARAM_WATCH, &watch);
        std::vector<char> buffer(kRead);
        const DTU_ReadResult got = DTU_ReadRecords(h, buffer.data(), kRead, nullptr, nullptr);
        ASSERT_EQ(got.length, kRead);
        // The file's bytes between two calls, as far as the places told
        // show them (the first read's share stands for the whole file).
        const double perByte = static_cast<double>(r.bytes.size()) / static_cast<double>(kRead);
        std::vector<std::uint64_t> steps;
        std::uint64_t before = 0;
        std::size_t back = 0;
        for (const std::uint64_t at : told) {
            back += at < before;
            steps.push_back(static_cast<std::uint64_t>(static_cast<double>(at - std::min(at, before)) * perByte));
            before = std::max(before, at);
        }
        steps.push_back(static_cast<std::uint64_t>(static_cast<double>(kRead - std::min<std::uint64_t>(kRead, before)) * perByte));
        // (The read's step, the longest, is a quarter of the file.)
        std::sort(steps.begin(), steps.end());
        EXPECT_LE(steps.back(), r.bytes.size() / 4 + kMiB);
        steps.pop_back();
        const std::uint64_t most = steps.empty() ? 0 : steps.back();
        // (The plan passes over the file twice at least: it finds its blocks,
        // then orders their records.)
        EXPECT_GE(told.size(), 2 * r.bytes.size() / kMiB) << "calls for a file of " << r.bytes.size() << " bytes";
        EXPECT_LE(most, kMiB) << "bytes of the file between two calls, " << told.size() << " calls";
        EXPECT_EQ(back, 0u) << "places told before one told already";
    }
}

TEST(DamageCost, ZerosBehindACompressedRecordingCostAReadInPiecesNoMore) {
    // 24 MB of records in compressed blocks, read in pieces as the engine
    // reads them, with and without 8 MiB of zeros behind them: the blocks
    // the last read takes before the zeros go in pieces as all others do,
    // not inflated whole into one area the size of that read's records.
    testkit::TempDir dir;
    const std::string records = gen::BuildV3(CompressedRecording());
    std::vector<std::uint64_t> most;
    for (const std::uint64_t tail : {std::uint64_t{0}, 8 * kMiB}) {
        const std::string path = dir.file("rec" + std::to_string(tail) + ".CRF");
        ASSERT_TRUE(testkit::WriteFile(path, records + std::string(tail, '\0')));
        const Held held = ReadCounting(path, true);
        most.push_back(held.most);
        EXPECT_EQ(held.delivered, kCompressedRecords * 80);
    }
    EXPECT_LE(most.back(), most.front() + 4 * kMiB) << "bytes held at the most without zeros behind, " << most.front()
                                                     << ", with them, " << most.back();
}

TEST(DamageCost, DamageInTheMiddleOfACompressedRecordingCostsAReadInPiecesNoMore) {
    // The same records with damage half way: the blocks behind it go in
    // pieces as those before it do, the damage in a read of its own, so that
    // what is held at the most stays that of the undamaged file.
    testkit::TempDir dir;
    const gen::V3File file = CompressedRecording();
    const std::string records = gen::BuildV3(file);
    const std::size_t middle = records.size() / 2 / 4096 * 4096;
    // (Inside the middle block's stream, its header and those around it whole.)
    const std::vector<std::size_t> blocks = gen::BlockOffsetsV3(file);
    const std::size_t inStream = blocks[blocks.size() / 2] + 12 + 256;
    ASSERT_GT(blocks[blocks.size() / 2 + 1], inStream + 4096 + 256);
    ASSERT_TRUE(testkit::WriteFile(dir.file("sound.CRF"), records));
    const Held sound = ReadCounting(dir.file("sound.CRF"), true);
    EXPECT_EQ(sound.delivered, kCompressedRecords * 80);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"zeros over a cluster", Zeroed(records, middle, 4096)},
        {"zeros inside a block's stream", Zeroed(records, inStream, 4096)},
        {"other bytes over a cluster", Overwritten(records, middle, 4096, 7)},
        {"a page lost", records.substr(0, middle) + records.substr(middle + 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testkit::WriteFile(dir.file("damaged.CRF"), c.bytes));
        const Held damaged = ReadCounting(dir.file("damaged.CRF"), true);
        // (The blocks the damage reaches are lost, those behind it read.)
        EXPECT_GE(damaged.delivered, (kCompressedRecords - 3 * 2000) * 80);
        EXPECT_LT(damaged.delivered, kCompressedRecords * 80);
        EXPECT_FALSE(damaged.damage.empty());
        EXPECT_LE(damaged.most, sound.most + 4 * kMiB) << "bytes held at the most undamaged, " << sound.most
                                                       << ", damaged, " << damaged.most;
    }
}

TEST(DamageCost, AVersion2FileTakesAReadCallAPieceOfItsPayload) {
    // A version-2 file's payload is read in pieces of some MiB, as a card
    // reads them near its fastest: the calls the reader makes of a file of
    // 2 MB and of one of 24 MB are the same few (its header, the blocks its
    // times are read from, the end searched for zeros) and one a piece of
    // the payload.
    testkit::TempDir dir;
    std::vector<std::uint64_t> calls, pieces;
    for (const std::size_t frames : {100000u, 1200000u}) {
        const std::string path = dir.file("rec" + std::to_string(frames) + ".CRF");
        ASSERT_TRUE(testkit::WriteFile(path, gen::BuildV2(gen::LoggerV2File(gen::MakeLoggerV2Frames(frames, 5), 2000, kHeaderTime))));
        const testkit::CountedReads counted(path);
        Handle h(DTU_KIND_RECORD_READER);
        ASSERT_TRUE(OpenFile(h, path));
        const ReadResult read = ReadAll(h, 5u << 20);
        EXPECT_EQ(read.data.size(), frames * 20);
        calls.push_back(counted.Calls());
        const std::uint64_t payload = std::filesystem::file_size(path) - recstore::CWinFileEx::kHeaderSize;
        pieces.push_back((payload + recstore::CWinFileEx::kPayloadPiece - 1) / recstore::CWinFileEx::kPayloadPiece);
    }
    EXPECT_EQ(calls.front() - pieces.front(), calls.back() - pieces.back())
        << "read calls of a 2 MB file, " << calls.front() << ", of a 24 MB file, " << calls.back();
    EXPECT_LE(calls.front(), 16u);
}

TEST(DamageCost, ClustersOfOtherBytesCostNoIndexOfTheRecordsWhereTheClockNeverGoesBack) {
    // A card hands back other bytes for a few clusters of a recording whose
    // clock never goes back: the times those bytes carry are no clock's, and
    // the records are not held again to be looked up as copies of each
    // other. Where the clock was set back, they are. The index is what a
    // read holds beyond the file's bytes, counted by the kernel.
    testkit::TempDir dir;
    for (const int packing : {kV2, kV3Plain}) {
        const std::size_t frames = packing == kV2 ? 400000 : 200000;
        const std::uint64_t index = 16 * frames;  // (an entry: a record's hash and its place)
        const std::vector<gen::BusFrame> bus = gen::RecordBus({5, 20, {10, 100}, true, true, 15}, frames);
        std::uint64_t undamaged = 0;  // held reading the recording whose clock never goes back, undamaged
        for (const bool setBack : {false, true}) {
            SCOPED_TRACE(std::string(PackingName(packing)) + (setBack ? ", the clock set back" : ""));
            std::vector<gen::ClockSet> sets;
            if (setBack) sets.push_back({bus[frames / 2].at, -3600000000ll});
            const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros, sets), packing, kHeaderTime, 1000, 1000,
                                             [](gen::V2File&) {});
            // Three clusters of random bytes, at a quarter, half and three quarters of the file.
            std::string garbled = r.bytes;
            std::mt19937 random(7);
            for (const std::size_t quarter : {1, 2, 3})
                for (std::size_t k = 0, at = garbled.size() * quarter / 4 / 4096 * 4096; k < 4096; ++k)
                    garbled[at + k] = static_cast<char>(random());
            ASSERT_TRUE(testkit::WriteFile(dir.file("sound.CRF"), r.bytes));
            ASSERT_TRUE(testkit::WriteFile(dir.file("garbled.CRF"), garbled));
            const Held sound = ReadCounting(dir.file("sound.CRF"));
            const Held other = ReadCounting(dir.file("garbled.CRF"));
            EXPECT_TRUE(sound.damage.empty());
            EXPECT_FALSE(other.damage.empty());
            EXPECT_GE(other.read.data.size() + 3 * 2 * 4096, sound.read.data.size());
            if (!setBack) {
                undamaged = sound.most;
                // Reading around the damage holds batches of its own: 0.9 MB more
                // in version 2, 2.1-2.3 MB in version 3 (alone, and on two busy
                // cores), 4.2 MB once in a cold two-core CI run. An index of the
                // records costs 15 MB in version 2 and 6.2-10 MB in version 3 (held
                // with the clock set back, below): the bound lies between.
                const std::uint64_t allowed = index + index / 2;
                EXPECT_LE(other.most, undamaged + allowed) << "held " << other.most << " bytes against " << undamaged;
            } else {
                // (A whole file is read as written: its records are held for
                // no look-up, whatever its header leaves 0.)
                EXPECT_LT(sound.most, undamaged + index / 2) << "held " << sound.most << " bytes against " << undamaged;
                EXPECT_GE(other.most, undamaged + index / 2) << "held " << other.most << " bytes against " << undamaged;
            }
        }
    }
}

}  // namespace rectest

namespace rectest {

TEST(DamageCost, ARecordingClosedAsALoggerClosesItIsReadOnce) {
    // Each byte is read once: the block headers, the data and what the
    // chain's check looks at ahead come from one window on the file, so the
    // bytes read are its size, plain blocks of any size or compressed ones,
    // read whole or in pieces (compressed blocks of a few records lie
    // within a page of each other: their headers are read with their data).
    testkit::TempDir dir;
    const struct {
        std::uint32_t records;  // of a block
        bool compressed;
    } shapes[] = {{1, false}, {8, false}, {800, false}, {2000, false}, {800, true}, {1, true}, {2, true}, {8, true}};
    for (const auto& shape : shapes)
        for (const bool inPieces : {false, true}) {
            SCOPED_TRACE(std::string(shape.compressed ? "compressed" : "plain") + " blocks of " +
                         std::to_string(shape.records) + (inPieces ? ", in pieces" : ", whole"));
            const std::string path = dir.file("once.CRF");
            const std::uint64_t records = gen::WriteLargeV3File(path, 8 * kMiB, shape.records, shape.compressed);
            ASSERT_NE(records, 0u);
            const std::uint64_t size = std::filesystem::file_size(path);
            const testkit::CountedReads counted(path);
            const Held held = ReadCounting(path, inPieces);
            EXPECT_EQ(inPieces ? held.delivered : held.read.data.size(), records);
            EXPECT_TRUE(held.damage.empty());
            EXPECT_LE(counted.Bytes(), size + size / 20) << "bytes read of a file of " << size;
        }
}

}  // namespace rectest

namespace rectest {

TEST(DamageCost, ARecordFileIsOpenedOnceToBeRead) {
    // The look at a file's version is made in the file the reader then
    // reads: one open a file, of either version, with its records read whole.
    testkit::TempDir dir;
    const std::vector<gen::V2Frame> v2 = gen::MakeLoggerV2Frames(3000, 11);
    const std::vector<gen::V3Frame> v3 = gen::MakeLoggerV3Frames(3000, 11, kFirstMicros);
    const struct {
        const char* name;
        std::string bytes;
        std::size_t read;  // the bytes of its records
    } files[] = {
        {"v2.CRF", gen::BuildV2(gen::LoggerV2File(v2, 400, 1672628645000)), v2.size() * 20},
        {"v3.CRF", gen::BuildV3(gen::LoggerV3File(v3, 400, false)), v3.size() * 80},
        {"v3z.CRF", gen::BuildV3(gen::LoggerV3File(v3, 400, true)), v3.size() * 80},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.file(file.name);
        ASSERT_TRUE(testkit::WriteFile(path, file.bytes));
        const testkit::CountedOpens opens(path);
        {
            Handle h(DTU_KIND_RECORD_READER);
            ASSERT_TRUE(OpenFile(h, path));
            EXPECT_EQ(ReadAll(h, 1u << 20).data.size(), file.read);
        }
        EXPECT_EQ(opens.Count(), 1u);
    }
}

}  // namespace rectest
