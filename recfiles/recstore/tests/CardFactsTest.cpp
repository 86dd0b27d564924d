// Small files laid byte by byte, each showing one fact a reader must read
// as a fact: blocks in the order written are the file's own, however alike;
// a header the logger never brought up to date tells the loss it proves;
// zeros a card lost end at a sector's edge.
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <set>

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

// A version-3 file of plain blocks of `perBlock` frames; its header counts
// `items` records in `length` payload bytes (as a logger leaves them).
std::string V3File(const std::vector<std::uint64_t>& us, std::uint32_t items, std::uint32_t length, std::size_t perBlock = 1) {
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
    for (std::size_t k = 0; k < us.size(); k += perBlock) {
        const std::size_t n = std::min(perBlock, us.size() - k);
        Le(f, 0, 4);
        Le(f, 80 * n, 4);
        Le(f, 80 * n, 4);
        for (std::size_t j = k; j < k + n; ++j) f += V3Record(us[j]);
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

TEST(CardFacts, ACountNoPayloadOfItsLengthHoldsIsTheHeadersDamageNotALoss) {
    // One byte of the header's count of 30 records hit: 15,925,278 records
    // in 2,760 bytes of plain blocks, which hold 34 at the most. Every
    // record is read, the header named, no frame told missing.
    const std::vector<std::uint64_t> us = Beats(30, 30, 0);
    const Account a = ReadAccount(V3File(us, 30 | 0xF30000, 30 * 92));
    EXPECT_EQ(a.records.size(), 30u);
    ASSERT_EQ(a.damage.size(), 1u) << NamedIn(a);
    EXPECT_EQ(a.damage[0].kind, DTU_DAMAGE_FILE_HEADER);
    EXPECT_EQ(a.damage[0].framesLost, 0u);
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
        // (A header last brought up to date at the block the end cut: what
        // the logger wrote after it, nothing tells; "at least 0" is no count.)
        {"cut inside a header, the count and length of the blocks before it", 18, 18 * 92, edge + 6, DTU_DAMAGE_CUT,
         DTU_FRAMES_UNKNOWN, false},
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

TEST(CardFacts, ABusThatRepeatsItselfAfterAQuietSpellIsReadWhole) {
    // A heartbeat every 12 s, the clock set back 2 minutes, then the bus
    // quiet for 36 s: the blocks after repeat earlier ones byte for byte and
    // lie forward of the one before by more than three steps of the bus.
    // Steps of 12 s are no bus's own steps (frames of a bus lie closer), so
    // nothing tells a leap: the blocks are the recording's own.
    std::vector<std::uint64_t> us;
    for (std::uint64_t s = 0; s <= 132; s += 12) us.push_back(kFirstMicros + s * 1000000);
    for (const std::uint64_t s : {24, 36, 72, 84, 96, 108, 120, 132, 144, 156})
        us.push_back(kFirstMicros + s * 1000000);
    const std::uint32_t payload = static_cast<std::uint32_t>(92 * us.size());
    for (const auto& [what, bytes] : {std::pair{"version 3", V3File(us, static_cast<std::uint32_t>(us.size()), payload)},
                                      std::pair{"version 2", V2File(us)}}) {
        SCOPED_TRACE(what);
        const Account a = ReadAccount(bytes);
        EXPECT_EQ(a.records.size(), us.size()) << NamedIn(a);
        EXPECT_TRUE(a.damage.empty()) << NamedIn(a);
    }
}

TEST(CardFacts, ASlowBusIsFoundBehindDamage) {
    // A bus that sends a frame every 7 s (a heartbeat), 16 frames a block:
    // other bytes over a block's header. The records around go on from each
    // other by the bus's own steps, and the blocks behind are read.
    std::vector<std::uint64_t> us;
    for (std::uint64_t k = 0; k < 96; ++k) us.push_back(kFirstMicros + k * 7000000);
    const std::string whole = V3File(us, 96, 6 * (12 + 16 * 80), 16);
    std::string bytes = whole;
    const std::size_t third = 64 + 2 * (12 + 16 * 80);
    for (std::size_t k = 0; k < 12; ++k) bytes[third + k] = static_cast<char>(0xA5 ^ k);
    const Account a = ReadAccount(bytes);
    ASSERT_TRUE(a.header);
    EXPECT_GE(a.records.size(), 80u) << NamedIn(a);
    ASSERT_FALSE(a.records.empty());
    EXPECT_EQ(a.records.back(), V3Record(us.back())) << NamedIn(a);
    // (Steps of 7 s go on: every record a record's length or more from the
    // other bytes is read, those beside them too.)
    for (std::size_t k = 0; k < us.size(); ++k) {
        const std::size_t at = 64 + 12 * (k / 16 + 1) + 80 * k;
        if (at + 2 * 80 > third && at < third + 12 + 80) continue;
        EXPECT_NE(std::find(a.records.begin(), a.records.end(), V3Record(us[k])), a.records.end())
            << "record " << k << " at " << at << " is missing\n" << NamedIn(a);
    }
}

TEST(CardFacts, OneFrameBlocksOfAQuietBusBehindOtherBytesAreReadUpToALostLastSector) {
    // A heartbeat every 12 s, each frame written as a block of its own (a
    // file of 40, one cluster), other bytes over one block's header and the
    // file's last sector, part-filled, lost: the chain behind the other
    // bytes holds up to the zeros, where the file's data end. Every block
    // neither reaches is read; what the zeros took is lost, and named.
    const Recording r = Heartbeat(kV2, 40, 12000000, 20, 1);
    const std::size_t tail = r.bytes.size() / 512 * 512;
    for (std::size_t b = 1; b + 1 < r.at.size() && r.at[b] + 16 < tail; ++b) {
        SCOPED_TRACE("16 other bytes over block " + std::to_string(b) + "'s header, zeros from " + std::to_string(tail));
        const Ranges touched{{r.at[b], r.at[b] + 16}, {tail, r.bytes.size()}};
        ExpectKept(ReadAccount(Zeroed(Overwritten(r.bytes, r.at[b], 16, b + 1), tail, r.bytes.size() - tail)), r, touched);
        if (HasFailure()) break;
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, ABlockPutInBetweenBlocksThatGoOnLostNoFrame) {
    // Ten blocks of 16 frames 100 ms apart; the logger wrote the third again
    // between the seventh and the eighth, which go on from each other, and
    // its header counts the bytes written (and the records it recorded, or
    // none): the copy is left out, and it took the place of no frame.
    std::vector<std::uint64_t> us;
    for (std::uint64_t k = 0; k < 160; ++k) us.push_back(kFirstMicros + k * 100000);
    const std::size_t block = 12 + 16 * 80;
    for (const std::uint32_t items : {0u, 160u}) {
        SCOPED_TRACE("a count of " + std::to_string(items) + " records");
        const std::string whole = V3File(us, items, static_cast<std::uint32_t>(11 * block), 16);
        const std::string bytes = whole.substr(0, 64 + 7 * block) + whole.substr(64 + 2 * block, block) + whole.substr(64 + 7 * block);
        const Account a = ReadAccount(bytes);
        EXPECT_EQ(a.records.size(), us.size()) << NamedIn(a);
        ASSERT_EQ(a.damage.size(), 1u) << NamedIn(a);
        EXPECT_EQ(a.damage[0].kind, static_cast<std::uint32_t>(DTU_DAMAGE_DUPLICATE)) << NamedIn(a);
        EXPECT_EQ(a.damage[0].framesLost, 0u) << NamedIn(a);
    }
}

}  // namespace rectest

namespace rectest {

namespace {

// The first `frames` frames of a bus of six messages every 10 ms, some with counters.
std::vector<gen::BusFrame> SixMessages(std::uint32_t seed, std::size_t frames) {
    gen::BusSpec spec;
    spec.seed = seed;
    spec.messages = 6;
    spec.counters = true;
    spec.jitterUs = 10;
    return gen::RecordBus(spec, frames);
}

// The bus with a tester's readout among its frames: `count` frames
// `apartUs` apart from `fromUs` on (a request and flow control, the answer).
std::vector<gen::BusFrame> WithReadout(std::vector<gen::BusFrame> bus, std::uint64_t fromUs, std::size_t count, std::uint64_t apartUs) {
    for (std::uint64_t k = 0; k < count; ++k) {
        gen::BusFrame f;
        f.at = fromUs + k * apartUs;
        f.id = k == 0 || k == 2 ? 0x7E0 : 0x7E8;
        for (std::size_t b = 0; b < 8; ++b) f.data[b] = static_cast<std::uint8_t>(k * 7 + b * 13);
        f.data[0] = static_cast<std::uint8_t>(0x20 | (k & 15));
        bus.push_back(f);
    }
    std::stable_sort(bus.begin(), bus.end(), [](const gen::BusFrame& x, const gen::BusFrame& y) { return x.at < y.at; });
    return bus;
}

// A bus as a version-2 logger records it in blocks of 100 (rings never
// wrapped), started an hour after the first recording when `later`, the bus
// `shiftUs` on from the start.
Recording Version2(const std::vector<gen::BusFrame>& bus, bool later = false, std::int64_t shiftUs = 0) {
    const std::uint64_t hour = later ? 3600000000ull : 0;
    return BusRecording(bus, gen::ClockTimes(bus, kFirstMicros + hour + static_cast<std::uint64_t>(shiftUs)), kV2, kHeaderTime + hour / 1000, 100, 200,
                        [](gen::V2File&) {});
}

// The index of the record at byte `at` of such a file.
std::size_t Version2Index(std::size_t at) { return (at - 24) / 2008 * 100 + ((at - 24) % 2008 - 8) / 20; }

}  // namespace

TEST(CardFacts, AClusterOfAnotherBusIsToldByItsMessages) {
    // A cluster of another recording over one of this one's, of another bus
    // to which a gateway forwards one of this bus's six messages (one frame
    // in six the same channel and identifier), its times, counted from its
    // own start, going on from those before it: its frames are left out,
    // every one whole around them read.
    const std::vector<gen::BusFrame> bus = SixMessages(3, 2400);
    std::vector<gen::BusFrame> other = SixMessages(11, 2400);
    const std::uint32_t forwarded = other[0].id;
    for (gen::BusFrame& f : other)
        if (f.id == forwarded) f.id = bus[1].id;
    const Recording own = Version2(bus);
    for (const auto& [from, at] : {std::pair<std::size_t, std::size_t>{4096, 12288}, {16384, 8192}}) {
        SCOPED_TRACE("their cluster at " + std::to_string(from) + " over " + std::to_string(at));
        const Recording theirs =
            Version2(other, true, static_cast<std::int64_t>(bus[Version2Index(at)].at) - static_cast<std::int64_t>(other[Version2Index(from)].at));
        std::string bytes = own.bytes;
        bytes.replace(at, 4096, theirs.bytes.substr(from, 4096));
        const Account a = ReadAccount(bytes);
        ExpectKept(a, own, {{at, at + 4096}});
        const std::set<std::string> foreign(theirs.records.begin(), theirs.records.end());
        for (const std::string& record : a.records) ASSERT_EQ(foreign.count(record), 0u) << "a frame of the other bus is read\n" << NamedIn(a);
    }
}

TEST(CardFacts, ADiagnosticReadoutBesideDamageIsTheBusOwn) {
    // A tester reads 120 frames out of a unit (its answer's frames 1 ms
    // apart) among the bus's six messages: three in five frames of the
    // cluster that holds it carry identifiers heard nowhere else. Other
    // bytes over a block header there: the frames of the readout are read.
    const std::vector<gen::BusFrame> bus = WithReadout(SixMessages(3, 2400), 1025037, 120, 1000);
    const Recording own = Version2(bus);
    const Account a = ReadAccount(Overwritten(own.bytes, 14080, 30, 5));
    ExpectKept(a, own, {{14080, 14110}});
}

}  // namespace rectest

namespace rectest {

namespace {

// A bus as a version-3 logger records it on `channel` in plain blocks of 16,
// the bus `shiftUs` on from the start.
Recording Version3(std::vector<gen::BusFrame> bus, std::uint8_t channel = 0, std::int64_t shiftUs = 0) {
    std::vector<gen::V3Frame> frames = gen::BusV3Frames(bus, gen::ClockTimes(bus, kFirstMicros + static_cast<std::uint64_t>(shiftUs)));
    for (gen::V3Frame& f : frames) f.channel = channel;
    return Laid(gen::LoggerV3File(frames, 16, false));
}

// The index of the record at byte `at` of such a file.
std::size_t Version3Index(std::size_t at) { return (at - 64) / 1292 * 16 + ((at - 64) % 1292 - 12) / 80; }

}  // namespace

TEST(CardFacts, AHundredFramesAroundDamageTellTheBusAndFiftyDoNot) {
    // A recording of a quarter of a second, a cluster of the file its logger
    // wrote of its other channel at the same time over its second one: the
    // hundred frames around tell the bus, and the other channel's are left out.
    const std::vector<gen::BusFrame> bus = SixMessages(3, 150), other = SixMessages(11, 400);
    const Recording own = Version3(bus);
    const Recording theirs =
        Version3(other, 1, static_cast<std::int64_t>(bus[Version3Index(4096)].at) - static_cast<std::int64_t>(other[Version3Index(8192)].at));
    std::string bytes = own.bytes;
    bytes.replace(4096, 4096, theirs.bytes.substr(8192, 4096));
    const Account a = ReadAccount(bytes);
    ExpectKept(a, own, {{4096, 8192}});
    const std::set<std::string> foreign(theirs.records.begin(), theirs.records.end());
    for (const std::string& record : a.records) ASSERT_EQ(foreign.count(record), 0u) << "a frame of the other channel is read\n" << NamedIn(a);
    // A recording of a tenth of a second whose last cluster holds mostly a
    // tester's readout (frames back to back), other bytes over the header
    // before it: the fifty frames around tell no bus, and every frame the
    // damage left whole is read.
    const Recording readout = Version3(WithReadout(SixMessages(3, 52), 87037, 28, 250));
    ExpectKept(ReadAccount(Overwritten(readout.bytes, 64 + 3 * 1292, 12, 5)), readout, {{64 + 3 * 1292, 64 + 3 * 1292 + 12}});
}

TEST(CardFacts, AClockCountsThirtyTwoBitsOfSeconds) {
    // A recording of 2040, its seconds past 31 bits, other bytes over a
    // block's header: the blocks behind are found and read.
    const std::vector<gen::BusFrame> bus = SixMessages(3, 480);
    const std::uint64_t in2040Us = 2208988800000000;
    const Recording late = Version3(bus, 0, static_cast<std::int64_t>(in2040Us - kFirstMicros));
    const std::size_t header = 64 + 5 * 1292;
    ExpectKept(ReadAccount(Overwritten(late.bytes, header, 12, 5)), late, {{header, header + 12}});
    // A version-2 header's start: of 2040, it is the recording's; of 2023
    // with one bit flipped by the card (142 years on, past 32 bits of
    // seconds), it is named lost.
    struct Case {
        const char* what;
        std::uint64_t startMs;
        std::uint8_t flip;  // of the start's sixth byte
        bool lost;
    };
    const Case cases[] = {
        {"of 2040", in2040Us / 1000 + 28800000, 0, false},
        {"of 2023, a bit flipped", kHeaderTime, 0x04, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t utcUs = (c.startMs - 28800000) * 1000;
        const Recording r = BusRecording(bus, gen::ClockTimes(bus, utcUs), kV2, c.startMs, 100, 200, [](gen::V2File&) {});
        std::string bytes = r.bytes;
        bytes[13] = static_cast<char>(bytes[13] ^ c.flip);
        const Account a = ReadAccount(bytes);
        ExpectKept(a, r, {{13, 14}});
        const bool named = !a.damage.empty() && a.damage[0].kind == static_cast<std::uint32_t>(DTU_DAMAGE_NO_START);
        EXPECT_EQ(named, c.lost) << NamedIn(a);
    }
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, ClustersSwappedOnABusOfBurstsAreReadBackInOrder) {
    // A bus of 29 messages every 10 ms sent one after the other (a burst of
    // 6 ms, then a pause of 4), its 15th burst beginning where the third
    // cluster does; the card's file table lists the third cluster and the
    // sixth in the wrong order. The records around that edge, a burst on
    // either side, step as the bus steps only with its pause among them:
    // the two clusters are told swapped and every frame is read in order.
    gen::BusSpec spec;
    spec.seed = 5;
    spec.messages = 29;
    spec.counters = true;
    spec.jitterUs = 10;
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, 2400);
    const Recording own = Version2(bus);
    ASSERT_EQ(Version2Index(8192), 14u * 29);
    const Account a = ReadAccount(Swapped(own.bytes, 8192, 20480, 4096));
    EXPECT_EQ(a.records.size(), own.records.size()) << NamedIn(a);
    EXPECT_TRUE(a.records == own.records) << NamedIn(a);
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, AVersion2SecondsWordSetsTheStartByUpToADay) {
    // A logger whose clock was set 18 hours either way (a time zone synced
    // half a world away) keeps it in the header's seconds word: the start
    // is moved by it. A day and a half is no clock's setting but other
    // bytes: the start is the header's own, and the word is named.
    const std::vector<gen::BusFrame> bus = SixMessages(3, 600);
    const Recording r = Version2(bus);
    struct Case {
        std::int32_t seconds;
        bool lost;
    };
    for (const Case& c : {Case{18 * 3600, false}, Case{-18 * 3600, false}, Case{36 * 3600, true}, Case{-36 * 3600, true}}) {
        SCOPED_TRACE(c.seconds);
        testkit::TempDir dir;
        ASSERT_TRUE(testkit::WriteFile(dir.file("00000001.CRF"), PutLe32(r.bytes, 20, static_cast<std::uint32_t>(c.seconds))));
        Handle handle(DTU_KIND_RECORD_READER);
        ASSERT_TRUE(OpenFile(handle, dir.file("00000001.CRF")));
        DTU_Ver2Header header{};
        ASSERT_TRUE(DTU_GetVer2HeaderInfo(handle, &header));
        EXPECT_EQ(header.time, kHeaderTime + static_cast<std::uint64_t>(c.lost ? 0 : std::int64_t{c.seconds} * 1000));
        EXPECT_EQ(ReadAll(handle, 5242880).data.size(), r.records.size() * 20);
        const std::vector<DTU_DamagedBlock> damage = DamageOf(handle);
        EXPECT_EQ(damage.size(), c.lost ? 1u : 0u);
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
    // only the last bytes of the last record, where the heartbeats before
    // it hold their payload. The record is no longer what the logger wrote
    // (its data, or its identifier, are zeros): it is lost and named so,
    // whatever the header's fields say; every record before it is read.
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
        // (The header's count left 0 tells nothing: the same.)
        for (const std::string& bytes : {Zeroed(c.bytes, edge, 512), PutLe32(Zeroed(c.bytes, edge, 512), c.bytes[2] == 2 ? 4 : 56, 0)}) {
            const Account a = ReadAccount(bytes);
            ASSERT_EQ(a.records.size(), c.records - 1) << NamedIn(a);
            // (one-record blocks: the record before lies a record and a block header before the last)
            const std::size_t record = a.records.back().size(), block = record + (record == 20 ? 8 : 12);
            EXPECT_EQ(a.records.back(), c.bytes.substr(c.bytes.size() - record - block, record));
            ASSERT_EQ(a.damage.size(), 1u) << NamedIn(a);
            EXPECT_EQ(a.damage[0].kind, DTU_DAMAGE_ZEROS);
            EXPECT_EQ(a.damage[0].offset, c.bytes.size() - a.records.back().size());  // (over the last record)
            EXPECT_EQ(a.damage[0].framesLost, 1u);
        }
        // (Undamaged, nothing is named.)
        EXPECT_TRUE(ReadAccount(c.bytes).damage.empty());
    }
    // A record whose last bytes are zeros from half a sector on holds them
    // as its own: a card loses whole sectors.
    const std::string bytes = V2File(Beats(45, 45, 0));
    ASSERT_EQ(bytes.size() % 512, 260u);
    const Account a = ReadAccount(Zeroed(bytes, bytes.size() / 256 * 256, bytes.size() % 256));
    EXPECT_EQ(a.records.size(), 45u);
    EXPECT_TRUE(a.damage.empty()) << NamedIn(a);
}

}  // namespace rectest

namespace rectest {

TEST(CardFacts, ZerosOfALostSectorOverTheLastRecordBehindOtherDamageLoseIt) {
    // The same last sector lost, in a file the card also wrote a few bytes
    // over a block header of, mid-file (its length: the blocks after it are
    // found by their shape): the last record's payload is zeros the logger
    // never wrote. It is lost and named over it, as where the chain holds to
    // the end; every record before it is read, in order, as written.
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t length;  // the file offset of the length field overwritten
        std::size_t records;
    };
    const Case cases[] = {
        {"version 2, blocks of one", V2File(Beats(36, 36, 0)), 24 + 28 * 3 + 4, 36},  // (1,032 bytes: its last 8 zeros)
        {"version 3, blocks of one", V3File(Beats(78, 78, 0), 78, 78 * 92), 64 + 92 * 3 + 8, 78},  // (7,240: its last 72)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t record = c.bytes[2] == 2 ? 20 : 80, edge = c.bytes.size() / 512 * 512;
        const Account whole = ReadAccount(c.bytes);
        ASSERT_EQ(whole.records.size(), c.records);
        const Account a = ReadAccount(Zeroed(Overwritten(c.bytes, c.length, 4, 11), edge, 512));
        const std::vector<std::string> before(whole.records.begin(), whole.records.end() - 1);
        EXPECT_TRUE(a.records == before) << a.records.size() << " read\n" << NamedIn(a);
        const auto over = std::find_if(a.damage.begin(), a.damage.end(), [&](const DTU_DamagedBlock& d) {
            return d.kind == DTU_DAMAGE_ZEROS && d.offset == c.bytes.size() - record;
        });
        if (over == a.damage.end()) {
            ADD_FAILURE() << "no zeros named over the last record\n" << NamedIn(a);
            continue;
        }
        EXPECT_EQ(over->framesLost, 1u) << NamedIn(a);
        for (const DTU_DamagedBlock& d : a.damage) {
            if (&d != &*over) {
                EXPECT_EQ(d.framesLost, 0u) << NamedIn(a);
            }
        }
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
    // (The chain broken at its start: in a whole chain every record is read as it lies.)
    const Account a = ReadAccount(Unchained(Zeroed(bytes, remote + 20, 3 * 20)));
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

namespace rectest {

TEST(CardFacts, ASectorOfTheFilesOwnRecordsAgainIsDamageThoughEachRecordHasAFramesShape) {
    // A card's copy of one sector of a recording's records over a later
    // sector, 2,560 bytes on (a whole number of records and of sectors): every
    // record on the grid still has a frame's shape, and the chain holds. The
    // sector again is what tells the damage: its records are no frames
    // again, the others are read, the damage named.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({4, 16, {10, 20, 100}, true, true, 11}, 2000);
    const std::vector<std::uint64_t> utc = gen::ClockTimes(bus, kFirstMicros);
    for (const int packing : {kV2, kV3Plain}) {
        SCOPED_TRACE(PackingName(packing));
        // (One block: the copy stays on its grid.)
        Recording r = BusRecording(bus, utc, packing, kHeaderTime, 2000, 2000, [](gen::V2File&) {});
        if (r.v3) r.bytes = PutLe32(r.bytes, 56, static_cast<std::uint32_t>(r.records.size()));
        // (Off a cluster's edge: the times going back there tell nothing of the card's clusters.)
        const std::size_t from = 4096, to = from + 2560;
        ASSERT_LT(to + 512, r.bytes.size());
        const std::string bytes = CopiedOver(r.bytes, from, to, 512);
        const Account a = ReadAccount(bytes);
        ExpectOnlyTouchedLost(a, Touched(r, {{to, to + 512}}));
        EXPECT_FALSE(a.damage.empty()) << "records read twice, nothing named";
    }
}

TEST(CardFacts, AVersion2RingWrittenFromAnotherSlotThanItsHeaderSaysIsReadInTheOrderOfItsTimes) {
    // A bit the card flipped in a ring's write position: another slot of
    // the ring, the header still sound. The ring's times go back where it
    // was written from, not at the slot the header names, and the blocks
    // around go on from where they say: its records are read in the order
    // written (or left out with the header), never in the header's order.
    const std::vector<gen::BusFrame> bus = gen::RecordBus({4, 16, {10, 20, 100}, true, true, 12}, 1000);
    const Recording r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), kV2, kHeaderTime, 100, 100);
    for (const std::size_t block : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE("block " + std::to_string(block));
        const std::size_t at = r.at[block];
        std::uint32_t offs = 0;
        for (int b = 3; b >= 0; --b) offs = offs << 8 | static_cast<std::uint8_t>(r.bytes[at + static_cast<std::size_t>(b)]);
        const std::string bytes = PutLe32(r.bytes, at, (offs + 40 * 20) % 2000);
        const Account a = ReadAccount(bytes);
        ExpectOnlyTouchedLost(a, Touched(r, {{at, at + 4}}));
    }
}

}  // namespace rectest
