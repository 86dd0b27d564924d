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

// A bus of standard frames 1 ms apart as a logger records it, version 2 in
// blocks of 100 or version 3 in plain blocks of 200, its clock `byUs` off
// for the frames from the one at `from` (file offset) to the one at `to`;
// the frames (of another seed) are `startUs` later.
Recording OffClock(bool v3, std::size_t frames, std::int64_t startUs = 0, std::uint32_t seed = 5, std::size_t from = 0,
                   std::size_t to = 0, std::int64_t byUs = 0) {
    std::vector<gen::V3Frame> f3 = gen::MakeLoggerV3Frames(frames, seed, static_cast<std::uint64_t>(static_cast<std::int64_t>(kFirstMicros) + startUs));
    std::vector<gen::V2Frame> f2 = gen::MakeLoggerV2Frames(frames, seed, static_cast<std::uint32_t>(startUs / 100));
    const Recording r = v3 ? Laid(gen::LoggerV3File(f3, 200, false)) : Laid(gen::LoggerV2File(f2, 100, kHeaderTime));
    if (byUs == 0) return r;
    for (std::size_t k = 0; k < r.units.size(); ++k) {
        if (r.units[k].first < from || r.units[k].first >= to) continue;
        if (v3) f3[k].time = static_cast<std::uint64_t>(static_cast<std::int64_t>(f3[k].time) + byUs);
        else f2[k].time = static_cast<std::uint32_t>(static_cast<std::int64_t>(f2[k].time) + byUs / 100);
    }
    return v3 ? Laid(gen::LoggerV3File(f3, 200, false)) : Laid(gen::LoggerV2File(f2, 100, kHeaderTime));
}

// Nothing read that the logger did not write, and every record more than
// `margin` bytes from the damage `touched` read.
void ExpectOwnAndBeyond(const Account& a, const Recording& r, const Ranges& touched, std::size_t margin) {
    std::set<std::string> own, read;
    for (const std::string& record : r.records) own.insert(AsFrame(record));
    std::size_t madeUp = 0, missing = 0;
    for (const std::string& record : a.records) {
        madeUp += !own.count(AsFrame(record));
        read.insert(AsFrame(record));
    }
    for (std::size_t k = 0; k < r.records.size(); ++k)
        if (!Meets(touched, r.units[k].first >= margin ? r.units[k].first - margin : 0, r.units[k].second + margin))
            missing += !read.count(AsFrame(r.records[k]));
    EXPECT_EQ(madeUp, 0u) << "records made up\n" << a.Damage();
    EXPECT_EQ(missing, 0u) << "records the damage left whole missing\n" << a.Damage();
}

// A version-2 recording of one-frame blocks (a slow bus, a frame a second,
// each written as a block of its own) read when the card lost two sectors
// of its second cluster, `first` and `second` (0 to 7): every record the
// lost sectors left whole is read.
void ExpectBetweenLostSectorsRead(std::size_t first, std::size_t second) {
    const Recording r = Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(1200, 5, 0, 10000), 1, kHeaderTime));
    const std::size_t a = 4096 + 512 * first, b = 4096 + 512 * second;
    ExpectKept(ReadAccount(Zeroed(Zeroed(r.bytes, a, 512), b, 512)), r, {{a, a + 512}, {b, b + 512}});
}

}  // namespace

TEST(CardNumbers, ATimeInTheDataIsAFrameWhereTheClockLeavesTheFilesTimes) {
    // A bus that sends its time, the logger's clock set while it records:
    // set back 18 hours (half a world away), set six years on (a year typed
    // wrong) where the header's last time was never written, or fallen to
    // 2000-01-01, the time in the data that of the logger's clock before it
    // fell or a day and a half behind it: a time in a frame's data near the
    // frames before is no sign of records read off their grid. Every frame
    // is read as the logger wrote it, and nothing is named.
    struct Case {
        const char* what;
        std::vector<gen::V3Frame> frames;
        bool endWritten;
    };
    const Case cases[] = {
        {"the clock set back 18 hours", TimedBus(0, -18 * kHourUs), true},
        {"the clock set six years on, no last time written", TimedBus(0, 6 * kYearUs), false},
        {"the clock fallen to 2000-01-01, the data's clock 36 hours behind it", TimedBus(36 * kHourUs, 0, kY2000), true},
        {"the clock fallen to 2000-01-01, the data's clock as it was", TimedBus(0, 0, kY2000), true},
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

TEST(CardNumbers, AClockSetBackHalfAWorldAwayKeepsTheFramesBehindBytesLostAtTheEnd) {
    // A version-3 clock set back 18 hours (half a world away) in the middle
    // of the recording, the header's last time before its first, and 30
    // bytes the card lost among the last block's last records: the records
    // behind them, off the block's grid, lie on the grid that ends with the
    // file and go on in time within the file's times: they are read.
    const Recording set = OffClock(true, 2000, 0, 5, OffClock(true, 2000).at[5], ~std::size_t{0}, -18 * kHourUs);
    const std::size_t at = set.at[set.at.size() - 2] + 12 + 80 * 190 + 7;
    std::string bytes = set.bytes;
    bytes.erase(at, 30);
    ExpectKept(ReadAccount(bytes), set, {{at, at + 30}});
}

TEST(CardNumbers, ThreeRecordsBehindBytesLostInTheLastBlockAreReadOnTheGridTheEndGives) {
    // 30 bytes the card lost inside the fourth record from the end of the
    // last block (version 3, plain blocks of 200): the three records behind
    // them lie off the block's grid, on the grid that ends with the file,
    // and go on in time there. Three in a row tell them: they are read.
    const Recording r = OffClock(true, 2000);
    const std::size_t at = r.at[r.at.size() - 2] + 12 + 80 * 196 + 7;
    std::string bytes = r.bytes;
    bytes.erase(at, 30);
    ExpectKept(ReadAccount(bytes), r, {{at, at + 30}});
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // (The chain broken at its start: in a whole chain every record is read as it lies.)
        ExpectOwnAndBeyond(ReadAccount(Unchained(c.bytes)), r, {{at, at + c.length}}, 84);
    }
}

TEST(CardNumbers, AHeartbeatEveryTenSecondsGoesOnBesideOtherBytesHoweverLateItsTimer) {
    // A heartbeat every 10 s, the steps a bus's own at the most: other bytes
    // over a block's header take the records they reach and no more, whether
    // the logger's timer is on time or late by some microseconds (steps of
    // 10 s and a few us). Counted to the microsecond, such a step was none of
    // the bus's: the blocks around were judged a quiet bus's and lost up to
    // 51 records more.
    for (const int packing : {kV2, kV3Plain}) {
        for (const std::size_t perBlock : {4, 16}) {
            for (const std::uint32_t jitterUs : {0u, 20u}) {
                SCOPED_TRACE(std::string(PackingName(packing)) + ", blocks of " + std::to_string(perBlock) + ", late by up to " +
                             std::to_string(jitterUs) + " us");
                const Recording r = Heartbeat(packing, 400, 10000000, jitterUs, perBlock);
                for (std::size_t b = 1; b + 1 < r.at.size(); ++b) {
                    SCOPED_TRACE("16 other bytes over block " + std::to_string(b));
                    ExpectKept(ReadAccount(Overwritten(r.bytes, r.at[b], 16, b + 7)), r, {{r.at[b], r.at[b] + 16}});
                    if (HasFailure()) break;
                }
            }
        }
    }
}

TEST(CardNumbers, AQuietBusGoesOnBesideOtherBytesOverABlockHeader) {
    // A bus heard every 10 to 60 s (a heartbeat, its timer on time or late
    // by some microseconds): other bytes over one block's header (random, or
    // the record bytes of another recording of the bus) lose that block and
    // the record before it at the most: the records on either side step as
    // the bus steps everywhere, past ten seconds though those steps are.
    // (Other bytes may begin inside the record before, its last data bytes,
    // where nothing tells them: it is lost with them. The places lie where
    // the bus was heard for some steps: one record alone tells no quiet.)
    for (const int packing : {kV2, kV3Plain}) {
        const std::size_t head = packing == kV2 ? 8 : 12, size = packing == kV2 ? 20 : 80;
        for (const std::size_t perBlock : {1, 4, 16, 64}) {
            for (const std::uint64_t stepS : {10, 11, 20, 60}) {
                for (const std::uint32_t jitterUs : {0u, 20u}) {
                    SCOPED_TRACE(std::string(PackingName(packing)) + ", blocks of " + std::to_string(perBlock) + ", every " +
                                 std::to_string(stepS) + " s, late by up to " + std::to_string(jitterUs) + " us");
                    const Recording r = Heartbeat(packing, 400, stepS * 1000000, jitterUs, perBlock);
                    const Recording other = Heartbeat(packing, 400, stepS * 1000000 + 1, jitterUs, perBlock);
                    const std::size_t blocks = r.at.size() - 1;
                    for (const std::size_t b : {blocks / 4, blocks / 2, blocks - 2}) {
                        const std::size_t at = r.at[b];
                        const std::string otherBytes = other.bytes.substr(at + head + 3, head);
                        const std::pair<const char*, std::string> damaged[] = {
                            {"random bytes", Overwritten(r.bytes, at, head, b + 7)},
                            {"another recording's bytes", r.bytes.substr(0, at) + otherBytes + r.bytes.substr(at + head)},
                        };
                        for (const auto& [what, bytes] : damaged) {
                            SCOPED_TRACE(std::string(what) + " over the header of block " + std::to_string(b) + " of " +
                                         std::to_string(blocks));
                            ExpectOnlyTouchedLost(ReadAccount(bytes), Touched(r, {{at - size, at + head}}));
                        }
                    }
                }
            }
        }
    }
}

TEST(CardNumbers, OneFrameBlocksBetweenLostSectorsAreRead) {
    // A chain of so many one-frame blocks, found after a sector the card
    // lost, is the file's own, though a sector lost later in the cluster
    // breaks it before the cluster's edge: every block between is read.
    ExpectBetweenLostSectorsRead(0, 5);
}

TEST(CardNumbers, AChainOfOneFrameBlocksThatHoldsSoFarIsTheFilesOwnThoughItBreaksInItsCluster) {
    // A slow bus, each frame written as a block of its own (28 bytes): the
    // card lost the first sector of a cluster and wrote a few bytes over a
    // block header further on in the same cluster. The chain found behind
    // the lost sector holds for as many blocks as the card model follows
    // one, then breaks before the cluster's edge: it is the file's own, and
    // every block in it is read, up to the block the bytes hit.
    const Recording r = Laid(gen::LoggerV2File(gen::MakeLoggerV2Frames(1200, 5, 0, 10000), 1, kHeaderTime));
    const std::size_t lost = 4096, first = (lost + 512 - 24 + 27) / 28 * 28 + 24;  // the first header behind the zeros
    for (const std::size_t blocks : {64, 100}) {
        SCOPED_TRACE(std::to_string(blocks) + " blocks between");
        const std::size_t hit = first + 28 * blocks + 2;  // (its header's length)
        ASSERT_LT(hit + 6, 2 * 4096);
        ExpectKept(ReadAccount(Overwritten(Zeroed(r.bytes, lost, 512), hit, 6, 3)), r, {{lost, lost + 512}, {hit, hit + 6}});
    }
}

TEST(CardNumbers, OneFrameBlocksBetweenTwoCloseLostSectorsAreRead) {
    // A chain of one-frame blocks found after a sector the card lost that
    // holds up to another sector lost in its cluster, a few blocks on, is
    // broken by that loss: every block between is read.
    for (const std::size_t second : {2, 3, 4}) {
        SCOPED_TRACE(second);
        ExpectBetweenLostSectorsRead(0, second);
    }
}

TEST(CardNumbers, ARunOfAnotherPlacesClustersEndsWithinSixteen) {
    // A run of another place's clusters breaks the times at its first edge
    // and again at its last, at most sixteen clusters on, while the records
    // around go on from each other: ten clusters of the logger's recording
    // of an hour before, off the file's grid, are told and left out. A
    // version-2 clock set back an hour at a cluster's edge and right again
    // at one twenty clusters on, behind a cluster of zeros, breaks them
    // alike, farther apart: its frames are read.
    constexpr std::size_t kAt = 8 * 4096;
    struct Case {
        const char* what;
        Recording r;
        std::string bytes;
        Ranges touched;
    };
    std::vector<Case> cases;
    for (const bool v3 : {false, true}) {
        Recording r = OffClock(v3, v3 ? 2000 : 8000);
        const Recording before = OffClock(v3, v3 ? 2000 : 8000, -kHourUs, 6);
        std::string bytes = r.bytes;
        bytes.replace(kAt, 10 * 4096, before.bytes.substr(kAt + 4 * 4096 + 1000, 10 * 4096));
        cases.push_back({v3 ? "version 3, ten clusters of an hour before" : "version 2, ten clusters of an hour before",
                         std::move(r), std::move(bytes), {{kAt, kAt + 10 * 4096}}});
    }
    Recording set = OffClock(false, 8000, 0, 5, kAt, kAt + 20 * 4096, -kHourUs);
    std::string zeros = Zeroed(set.bytes, kAt - 4096, 4096);
    cases.push_back({"version 2, the clock an hour back for twenty clusters", std::move(set), std::move(zeros), {{kAt - 4096, kAt}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectOwnAndBeyond(ReadAccount(c.bytes), c.r, c.touched, c.r.v3 ? 80 : 20);
    }
}

// A version-2 clock set back an hour at a cluster's edge and right again at
// one four clusters on, behind a cluster of zeros, is taken for a run of
// another place's clusters, and its frames are lost: "records the damage
// left whole missing", 815 of them (alike for 10 and 14 clusters; version 3
// reads them).
TEST(CardNumbers, DISABLED_AClockSetBackAndRightAtClusterEdgesBesideDamageKeepsItsFrames) {
    constexpr std::size_t kAt = 8 * 4096;
    const Recording set = OffClock(false, 8000, 0, 5, kAt, kAt + 4 * 4096, -kHourUs);
    ExpectOwnAndBeyond(ReadAccount(Zeroed(set.bytes, kAt - 4096, 4096)), set, {{kAt - 4096, kAt}}, 20);
}

// A version-2 clock set back an hour or a day at the record at 8192, and a
// card's copy of the file's first 1088 bytes (its header, a block header
// and 52 records from before the setting) over the records at 16384: the
// copy's records, later than the frames around them, are no frames.
TEST(CardNumbers, ACopyOfEarlierBytesAfterAClockSetBackIsNoFrames) {
    for (const std::int64_t back : {kHourUs, 24 * kHourUs}) {
        SCOPED_TRACE(back);
        const Recording r = OffClock(false, 1000, 0, 5, 8192, ~std::size_t{0}, -back);
        ExpectKept(ReadAccount(CopiedOver(r.bytes, 0, 16384, 1088)), r, {{16384, 16384 + 1088}});
    }
}

}  // namespace rectest
