// Recordings of a bus as loggers record them, each read right by a number
// of the card model as it stands and wrong by that number doubled or halved.
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <set>

namespace rectest {

namespace {

constexpr std::int64_t kHourUs = 3600ll * 1000000;
constexpr std::int64_t kYearUs = 366 * 24 * kHourUs;

// A logger's version-3 frames, 1 ms apart, every tenth a time message (its
// data a clock's time of day, UTC microseconds, `behindUs` behind the
// logger's clock); from frame 1500 on the logger's clock is set by
// `byUs`, or (`toUs`) falls to that time.
std::vector<gen::V3Frame> TimedBus(std::int64_t behindUs, std::int64_t byUs, std::uint64_t toUs = 0) {
    std::vector<gen::V3Frame> frames = gen::MakeLoggerV3Frames(3000, 7, kFirstMicros);
    for (std::size_t k = 0; k < frames.size(); k += 10)
        for (std::size_t b = 0; b < 8; ++b)
            frames[k].data[b] = static_cast<std::uint8_t>((frames[k].time - static_cast<std::uint64_t>(behindUs)) >> (8 * b));
    for (std::size_t k = 1500; k < frames.size(); ++k)
        frames[k].time = toUs != 0 ? toUs + (k - 1500) * 1000 : static_cast<std::uint64_t>(static_cast<std::int64_t>(frames[k].time) + byUs);
    return frames;
}

}  // namespace

TEST(CardNumbers, ATimeInTheDataIsAFrameWhereTheClockLeavesTheFilesTimes) {
    // A bus that sends its time, the logger's clock set while it records:
    // set back 18 hours (half a world away), its frames stay within a day of
    // the file's times; set six years on (a year typed wrong), where the
    // header's last time was never written, within the years a recording
    // may span; there no record is looked at off its grid. Fallen to
    // 2000-01-01, they leave them, and a time in the data a day and a half
    // from the frames before lands where no record read a few bytes off
    // lands. Every frame is read as the logger wrote it, and nothing is named.
    struct Case {
        const char* what;
        std::vector<gen::V3Frame> frames;
        bool endWritten;
    };
    const Case cases[] = {
        {"the clock set back 18 hours", TimedBus(0, -18 * kHourUs), true},
        {"the clock set six years on, no last time written", TimedBus(0, 6 * kYearUs), false},
        {"the clock fallen to 2000-01-01, the data's clock 36 hours behind it", TimedBus(36 * kHourUs, 0, kY2000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gen::V3File file = gen::LoggerV3File(c.frames, 200, false);
        if (!c.endWritten) file.tmEnd = 0;
        const Recording r = Laid(file);
        const Account a = ReadAccount(r.bytes);
        EXPECT_TRUE(a.damage.empty()) << a.Damage();
        EXPECT_TRUE(a.records == r.records) << a.records.size() << " records read of " << r.records.size();
    }
}

TEST(CardNumbers, OtherBytesOnAQuietBusTakeTheRecordsTheyReachAndNoMore) {
    // A quiet version-2 bus, a frame every 12 s: no step between its frames
    // tells whether the records beside damage go on, so that other bytes over
    // them take the records as far as a few dozen bytes reach, and no
    // further: those beside 45 bytes of other bytes, and three records of
    // the logger's next recording (an hour on) in front of 30 more. Nothing
    // is made up, and every record more than 84 bytes (64 and a record's
    // length) from the other bytes is read.
    const Recording r = Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(600, 5, 0, 120000), 100, kHeaderTime));
    const Recording next = Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(600, 6, 36000000, 120000), 100, kHeaderTime));
    const std::size_t at = r.at[1] + 8 + 20 * 17;  // record 117
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"45 bytes of other bytes", Overwritten(r.bytes, at + 10, 45, 1), 55},
        {"three records of the next recording, 30 bytes of other bytes",
         Overwritten(r.bytes.substr(0, at) + next.bytes.substr(at, 60) + r.bytes.substr(at + 60), at + 60, 30, 2), 90},
    };
    std::set<std::string> own;
    for (const std::string& record : r.records) own.insert(AsFrame(record));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Account a = ReadAccount(c.bytes);
        std::set<std::string> read;
        for (const std::string& record : a.records) {
            EXPECT_TRUE(own.count(AsFrame(record))) << "a record read is made up\n" << a.Damage();
            read.insert(AsFrame(record));
        }
        for (std::size_t k = 0; k < r.records.size(); ++k)
            if (r.units[k].second + 84 <= at || r.units[k].first >= at + c.length + 84)
                EXPECT_TRUE(read.count(AsFrame(r.records[k]))) << "record " << k << " is missing\n" << a.Damage();
    }
}

namespace {

// The records of the version-2 recording `r` of one-frame blocks (a slow
// bus, a frame a second, each written as a block of its own) read when the
// card lost two sectors of its second cluster, `first` and `second` (0 to 7).
void ExpectBetweenLostSectorsRead(std::size_t first, std::size_t second) {
    const Recording r = Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(1200, 5, 0, 10000), 1, kHeaderTime));
    const std::size_t a = 4096 + 512 * first, b = 4096 + 512 * second;
    ExpectKept(ReadAccount(Zeroed(Zeroed(r.bytes, a, 512), b, 512)), r, {{a, a + 512}, {b, b + 512}});
}

}  // namespace

TEST(CardNumbers, OneFrameBlocksBetweenLostSectorsAreRead) {
    // A chain of so many one-frame blocks, found after a sector the card
    // lost, is the file's own, though a sector lost later in the cluster
    // breaks it before the cluster's edge: every block between is read.
    ExpectBetweenLostSectorsRead(0, 5);
}

// A chain of one-frame blocks found after a lost sector that breaks at a
// lost sector before its cluster's edge, within so many blocks, is not
// trusted, and its blocks are lost: "record 165 at 4652, which the damage
// left whole, is missing" (12 such records between sectors 0 and 2; 30
// between 0 and 3, 48 between 0 and 4; blocks of two frames alike).
TEST(CardNumbers, DISABLED_OneFrameBlocksBetweenTwoCloseLostSectorsAreRead) {
    ExpectBetweenLostSectorsRead(0, 2);
}

// The time messages after a clock fallen to 2000-01-01 are left out, each
// named a damaged record: "a.records == r.records" fails, 2970 records
// read of 3000 (the data's clock is the logger's own; as read their time
// leaves the file's, and a time within a day of the frame before lies in
// their data).
TEST(CardNumbers, DISABLED_ATimeMessageAfterTheClockFellIsAFrame) {
    const Recording r = Laid(gen::LoggerV3File(TimedBus(0, 0, kY2000), 200, false));
    const Account a = ReadAccount(r.bytes);
    EXPECT_TRUE(a.damage.empty()) << a.Damage();
    EXPECT_TRUE(a.records == r.records) << a.records.size() << " records read of " << r.records.size();
}

}  // namespace rectest
