// The card model's judgments as rows of one table (RuleSeam.h): the docs
// hold the same rows, each row names a test that is there, and the small
// byte images the rows whose other tests notice nothing need.
#include "recfiles/recstore/RuleSeam.h"
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rectest {

TEST(CardRows, EachRowIsInTheDocsAndItsByteImageIsATest) {
    const std::string doc = testkit::ReadFile(testkit::SourceDir() + "/docs/ConversionRoad.md");
    std::string tests;
    for (const char* dir : {"/recfiles/recstore/tests", "/recfiles/framexport/tests"})
        for (const auto& file : std::filesystem::directory_iterator(testkit::SourceDir() + dir))
            if (file.path().extension() == ".cpp") tests += testkit::ReadFile(file.path().string());
    for (const recstore::RuleRow& row : recstore::kRules) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(doc.find(std::string("| ") + row.name + " | " + row.proves + " |"), std::string::npos);
        for (std::string image = row.image; !image.empty();) {
            const std::size_t dot = image.find('.'), end = std::min(image.find("; "), image.size());
            ASSERT_LT(dot, end) << image;
            EXPECT_NE(tests.find(image.substr(0, dot) + ", " + image.substr(dot + 1, end - dot - 1) + ")"), std::string::npos) << image;
            image.erase(0, std::min(end + 2, image.size()));
        }
    }
}

TEST(CardRows, ASwitchNamesOneRowByItsWholeName) {
    for (const recstore::RuleRow& row : recstore::kRules)
        for (const char* answer : {"never", "always"}) {
            const std::string named = std::string(row.name) + " " + answer;
            SCOPED_TRACE(named);
            const recstore::RuleSwitch s = recstore::SwitchNamed(named.c_str());
            EXPECT_EQ(s.off, row.rule);
            EXPECT_EQ(s.answer, std::string(answer) == "always");
        }
    for (const char* named : {"cut off", "cut", "cut sometimes", "cut off its grid  never", "", "never"})
        EXPECT_EQ(recstore::SwitchNamed(named).off, recstore::Rule::kCount) << named;
}

TEST(CardRows, ABusWhoseClockWentBackRepeatsRecordsWholeSectorsApartAndIsNoCopy) {
    // Two messages in turn, the clock set back by 128 frames' time inside a
    // ring of 200: records 128 on are byte for byte those 128 before, 2,560
    // bytes (five sectors) back, with no copy's edge on a sector.
    std::vector<gen::V2Frame> frames(200);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        gen::V2Frame& f = frames[k];
        f.time = static_cast<std::uint32_t>(1000 + k % 128 * 100);
        f.id = k % 2 ? 0x200 : 0x100;
        f.dlc = 8;
        f.data = {1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(k % 2)};
    }
    const Recording r = Laid(gen::LoggerV2File(frames, 200, kHeaderTime));
    const Account a = ReadAccount(r.bytes);
    EXPECT_TRUE(a.damage.empty()) << a.Damage();
    EXPECT_TRUE(a.records == r.records) << a.records.size() << " records read";
}

TEST(CardRows, ATimeOverwrittenBetweenFramesThatGoOnIsNamedNotReadAnHourAway) {
    // One record's time word overwritten with a time an hour on, inside the
    // file's times, between frames 10 ms apart: no clock moves one frame
    // alone. It is named and left out, every record it leaves whole read.
    struct Case {
        const char* what;
        Recording r;
        std::size_t timeBytes;
        std::uint64_t hour;
    };
    const Case cases[] = {
        {"version 2", Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(100, 3, 1000, 100), 40, kHeaderTime)), 4, 36000000},
        {"version 3", Laid(gen::LoggerV3File(gen::MakeLoggerV3Frames(100, 3, kFirstMicros, 10000), 20, false)), 8, 3600000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t at = c.r.units[50].first;
        std::string bytes = c.r.bytes;
        std::uint64_t time = 0;
        for (std::size_t b = c.timeBytes; b-- > 0;) time = time << 8 | static_cast<std::uint8_t>(bytes[at + b]);
        time += c.hour;
        for (std::size_t b = 0; b < c.timeBytes; ++b) bytes[at + b] = static_cast<char>(time >> (8 * b));
        // (The chain broken at its start: in a whole chain every record is read as it lies.)
        const Account a = ReadAccount(Unchained(bytes));
        ASSERT_EQ(ButUnchained(a).size(), 1u) << a.Damage();
        EXPECT_EQ(ButUnchained(a)[0].kind, DTU_DAMAGE_RECORDS);
        ExpectKept(a, c.r, UnchainedToo(c.r, {{at, at + c.timeBytes}}));
        EXPECT_EQ(std::count(a.records.begin(), a.records.end(), bytes.substr(at, c.r.records[50].size())), 0);
    }
}

TEST(CardRows, TimesBeyondThirtyTwoBitsOfSecondsAreNoClocksAndNamed) {
    // A bit the card flipped high in the times of three records in a row
    // (more than one record's reach, so that no frame on either side tells
    // them apart alone): times past 2106 are no clock's, not a clock set.
    const Recording r = Laid(gen::LoggerV3File(gen::MakeLoggerV3Frames(100, 3, kFirstMicros, 10000), 20, false));
    std::string bytes = r.bytes;
    for (std::size_t k = 50; k < 53; ++k) bytes[r.units[k].first + 7] = static_cast<char>(bytes[r.units[k].first + 7] | 0x40);
    // (The chain broken at its start: in a whole chain every record is read as it lies.)
    const Account a = ReadAccount(Unchained(bytes));
    ASSERT_EQ(ButUnchained(a).size(), 1u) << a.Damage();
    EXPECT_EQ(ButUnchained(a)[0].kind, DTU_DAMAGE_RECORDS);
    // (Every record two records or more from them is read, but the first
    // two: beside the other bytes that broke the chain.)
    for (std::size_t k = 2; k < r.records.size(); ++k)
        if (k < 48 || k > 54) {
            EXPECT_EQ(std::count(a.records.begin(), a.records.end(), r.records[k]), 1) << "record " << k;
        }
    for (std::size_t k = 50; k < 53; ++k) EXPECT_EQ(std::count(a.records.begin(), a.records.end(), bytes.substr(r.units[k].first, 80)), 0);
}

TEST(CardRows, TheFilesOwnBytesCopiedOffTheirGridAreNoFrames) {
    // A card's copy of 246 of the file's own bytes from 2,752 bytes back,
    // not a record's length in step: read on the grid of the place, they
    // are no frames, and a few bytes on they are earlier frames going on in time.
    gen::BusSpec spec;
    spec.seed = 8;
    spec.messages = 14;
    spec.periodsMs = {10, 20, 100};
    spec.jitterUs = 9;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 1200);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros, {{2000000, -1000000}}), kV2, kHeaderTime, 37, 37);
    // (The chain broken at its start: in a whole chain every record is read as it lies.)
    const Account a = ReadAccount(Unchained(CopiedOver(r.bytes, 1375, 4127, 246)));
    const std::vector<DTU_DamagedBlock> named = ButUnchained(a);
    ASSERT_EQ(named.size(), 1u) << a.Damage();
    EXPECT_EQ(named[0].kind, DTU_DAMAGE_RECORDS);
    EXPECT_TRUE(named[0].offset < 4127 + 246 && named[0].offset + named[0].length > 4127) << a.Damage();
    // (Every record a record's length or more from the copy is read.)
    for (std::size_t i = 0; i < r.records.size(); ++i)
        if (!Meets({{4127 - 20, 4127 + 246 + 20}}, r.units[i].first, r.units[i].second)) {
            EXPECT_NE(std::find(a.records.begin(), a.records.end(), r.records[i]), a.records.end()) << "record " << i;
        }
}

TEST(CardRows, ACopyOffTheGridKeepsEveryRecordItLeftWhole) {
    // A card's copy of 402 of the file's own bytes from 3,362 bytes back,
    // not in a record's step, among plain version-3 blocks: its records,
    // read off their grid, hold a few bytes on times beside the frames
    // before them. They alone are no frames; every record it left whole is read.
    gen::BusSpec spec;
    spec.seed = 3;
    spec.messages = 9;
    spec.periodsMs = {10, 20, 100};
    spec.counters = true;
    spec.jitterUs = 9;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 500);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV3Plain, kHeaderTime, 37, 37);
    const Account a = ReadAccount(CopiedOver(r.bytes, 1680, 5042, 402));
    ExpectKept(a, r, {{5042, 5042 + 402}});
}

}  // namespace rectest
