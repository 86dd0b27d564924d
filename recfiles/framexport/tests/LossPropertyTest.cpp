// A bounded, seeded loss run over the conversion. Record files of both
// versions, plain and compressed blocks, damaged the way copies and cards
// damage them: cut at every block boundary and inside the headers and the
// data, header counts left stale, ring write positions moved, a block lost;
// and, on larger recordings, clusters of zeros, a block copied to another
// place, a clock set back or forward while recording, byte ranges overwritten
// and a second recording joined to the first. Each is converted alone to
// raw-frame CSV, whose frames carry their number in the recording in their
// identifier. Plain success must mean that every frame of the whole file came
// out, in order. Anything else must be the damaged result naming the file,
// with no frame made up, repeated or out of the file's order, and the frames
// lost, where the messages count them, those really missing.
#include "FxTestUtil.h"

#include "platform/NumText.h"
#include "testkit/Mutation.h"

#include <cstdio>
#include <ctime>
#include <numeric>
#include <sstream>

namespace fxtest {

namespace {

// A search by hand converts more recordings (LS_LOSS_ROUNDS=n in the
// environment: n times as many); the first are those every run converts.
int Rounds() { return testkit::EnvCount("LS_LOSS_ROUNDS", 1); }

// A recording that a longer search found a fault in, run every time: its
// number, the sample that showed the fault (the start of its name), and
// what it guards.
struct Replay {
    int recording;
    const char* sample;
    const char* guards;
};

// One recording to convert, with the samples to check of it.
struct Pick {
    int recording = 0;
    std::string sample;  // the start of the names of the samples checked; every sample when empty
    bool Takes(const std::string& what) const { return what.compare(0, sample.size(), sample) == 0; }
};

// Every how many of those recordings one is converted: the builds under a
// sanitizer need the code paths, not the rounds the plain build runs
// (LS_LOSS_EVERY=n in the environment: every n-th, each replay still; an n
// of neither 2 nor 3 in it meets both versions and every packing).
int Every() { return testkit::EnvCount("LS_LOSS_EVERY", 1); }

// The first `count` recordings (times the rounds, every `every`-th of them),
// then the replays beyond them; LS_LOSS_ONLY=i,j,... converts those recordings alone.
std::vector<Pick> Picks(int count, std::initializer_list<Replay> replays, int every = Every()) {
    std::vector<Pick> picks;
    if (const char* only = std::getenv("LS_LOSS_ONLY")) {
        for (const char* at = only; *at;) {
            char* end = nullptr;
            picks.push_back({static_cast<int>(std::strtol(at, &end, 10)), {}});
            at = *end == ',' ? end + 1 : end;
            if (end == at && *at) break;
        }
        return picks;
    }
    const int n = count * Rounds();
    for (int i = 0; i < n; i += every) picks.push_back({i, {}});
    for (const Replay& r : replays)
        if (r.recording >= n) picks.push_back({r.recording, r.sample});
    return picks;
}

// The failures so far of the running test.
int Failures() {
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Whether to leave the test after a recording with `failures` failures
// before it: at its first failure, which names the case that replays it. A
// search (more rounds) goes on, to name every recording that fails.
bool Leave(int failures) { return Failures() > failures && Rounds() == 1; }

// Each recording draws from a generator of its own, so that one found by a
// long search replays alone.
testkit::Mutator RecordingRng(std::uint64_t seed, int recording) {
    testkit::Mutator seeder(seed + static_cast<std::uint64_t>(recording));
    return testkit::Mutator(seeder.Next());
}

struct Recording {
    bool v3 = false;
    std::string whole;
    std::vector<std::size_t> at;  // block offsets, then the end
    std::vector<std::uint32_t> frames;  // per block
    std::vector<std::uint32_t> wrapAt;  // version 2, per block
    std::uint32_t total = 0;
    std::size_t headerSize() const { return v3 ? 64 : 24; }
    std::size_t blockHeaderSize() const { return v3 ? 12 : 8; }
    std::size_t blocks() const { return frames.size(); }
};

// 2 to 6 blocks of 1 to 25 frames; version 3 blocks plain or compressed,
// version 2 blocks wrapped rings or not.
Recording MakeRecording(testkit::Mutator& rng, bool v3) {
    Recording r;
    r.v3 = v3;
    const std::size_t blocks = 2 + rng.Below(5);
    std::uint32_t n = 0;
    if (v3) {
        rg::V3File file;
        file.tmStart = kStartUtc;
        for (std::size_t b = 0; b < blocks; ++b) {
            rg::V3Block block;
            block.compressed = rng.Below(2) == 1;
            const std::size_t count = 1 + rng.Below(25);
            for (std::size_t i = 0; i < count; ++i, ++n)
                block.frames.push_back(V3(n * 1000ull, n, 0x40, 0, {static_cast<std::uint8_t>(n)}));
            r.frames.push_back(static_cast<std::uint32_t>(count));
            file.blocks.push_back(std::move(block));
        }
        r.whole = rg::BuildV3(file);
        r.at = rg::BlockOffsetsV3(file);
    } else {
        rg::V2File file;
        file.time = static_cast<std::uint64_t>(kDeviceStart) * 1000;
        for (std::size_t b = 0; b < blocks; ++b) {
            rg::V2Block block;
            const std::size_t count = 1 + rng.Below(25);
            for (std::size_t i = 0; i < count; ++i, ++n)
                block.frames.push_back(V2(n * 10, n, 0x40, 0, {static_cast<std::uint8_t>(n)}));
            block.wrapAt = rng.Below(2) == 1 ? static_cast<std::uint32_t>(rng.Below(count)) : 0;
            r.frames.push_back(static_cast<std::uint32_t>(count));
            r.wrapAt.push_back(block.wrapAt);
            file.blocks.push_back(std::move(block));
        }
        r.whole = rg::BuildV2(file);
        r.at = rg::BlockOffsetsV2(file);
    }
    r.total = n;
    return r;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
}

struct Sample {
    std::string what;
    std::string bytes;
    std::vector<bool> intact;  // per block: left whole and in place
    bool damaged = true;
    bool headerCurrent = true;  // the file header still counts every block of the whole file
};

std::vector<Sample> Samples(const Recording& r, testkit::Mutator& rng) {
    const std::size_t nb = r.blocks();
    std::vector<Sample> out;
    auto cut = [&](const std::string& what, std::size_t size, const std::string& from) {
        Sample s;
        s.what = what + " at " + std::to_string(size);
        s.bytes = from.substr(0, size);
        for (std::size_t k = 0; k < nb; ++k) s.intact.push_back(r.at[k + 1] <= size);
        return s;
    };
    // Somewhere inside block k: its header or its data.
    auto inside = [&](std::size_t k) {
        const std::size_t length = r.at[k + 1] - r.at[k];
        return r.at[k] + 1 + rng.Below(length - 1);
    };
    // The header's length field counting only the first m blocks.
    auto counting = [&](std::size_t m) {
        std::string bytes = r.whole;
        if (r.v3)
            PutLe32(bytes, 60, static_cast<std::uint32_t>(r.at[m] - 64));
        else
            PutLe32(bytes, 4, static_cast<std::uint32_t>(r.at[m] - 24 - 8 * m));
        return bytes;
    };

    Sample sound;
    sound.what = "sound";
    sound.bytes = r.whole;
    sound.intact.assign(nb, true);
    sound.damaged = false;
    out.push_back(sound);

    for (std::size_t k = 1; k < nb; ++k) out.push_back(cut("cut at a block boundary", r.at[k], r.whole));
    for (int i = 0; i < 2; ++i) {
        const std::size_t k = rng.Below(nb);
        out.push_back(cut("cut inside a block header", r.at[k] + 1 + rng.Below(r.blockHeaderSize() - 1), r.whole));
        const std::size_t d = rng.Below(nb);
        const std::size_t data = r.at[d + 1] - r.at[d] - r.blockHeaderSize();
        if (data > 1)
            out.push_back(cut("cut inside block data", r.at[d] + r.blockHeaderSize() + 1 + rng.Below(data - 1), r.whole));
    }
    out.push_back(cut("cut inside the file header", 1 + rng.Below(r.headerSize() - 1), r.whole));

    const std::size_t m = 1 + rng.Below(nb - 1);
    Sample stale;
    stale.what = "header counting " + std::to_string(m) + " blocks";
    stale.bytes = counting(m);
    stale.intact.assign(nb, true);
    stale.headerCurrent = false;
    out.push_back(stale);
    // ... and a cut behind the blocks it counts, where the blocks present still outnumber them.
    const std::size_t j = m + rng.Below(nb - m);
    Sample staleCut = j > m && rng.Below(2) == 0 ? cut("header counting " + std::to_string(m) + ", cut at a boundary",
                                                       r.at[j], counting(m))
                                                 : cut("header counting " + std::to_string(m) + ", cut inside a block",
                                                       inside(j), counting(m));
    staleCut.headerCurrent = false;
    out.push_back(staleCut);

    const std::size_t lost = rng.Below(nb - 1);
    Sample missing;
    missing.what = "block " + std::to_string(lost + 1) + " lost";
    missing.bytes = r.whole.substr(0, r.at[lost]) + r.whole.substr(r.at[lost + 1]);
    missing.intact.assign(nb, true);
    missing.intact[lost] = false;
    out.push_back(missing);

    if (!r.v3) {
        // The ring's write position moved: off the records, past the data, or to another record.
        const std::size_t k = rng.Below(nb);
        const std::uint32_t n = r.frames[k];
        const std::uint32_t offs = r.wrapAt[k] * 20;
        std::uint32_t moved = 0;
        switch (rng.Below(n > 1 ? 4 : 3)) {
        case 0: moved = offs + 1 + static_cast<std::uint32_t>(rng.Below(19)); break;
        case 1: moved = n * 20 + 20 * static_cast<std::uint32_t>(rng.Below(3)); break;
        case 2: moved = 0xFFFFFFFFu; break;
        default: moved = (r.wrapAt[k] + 1 + static_cast<std::uint32_t>(rng.Below(n - 1))) % n * 20; break;
        }
        Sample ring;
        ring.what = "block " + std::to_string(k + 1) + " write position " + std::to_string(offs) + " moved to " +
                    std::to_string(moved);
        ring.bytes = r.whole;
        PutLe32(ring.bytes, r.at[k], moved);
        ring.intact.assign(nb, true);
        ring.intact[k] = false;
        out.push_back(ring);
    }
    return out;
}

void Check(const Recording& r, const Sample& s) {
    const OneFileRun run = ConvertOneFile(s.bytes);
    std::vector<std::uint32_t> whole(r.total);
    std::iota(whole.begin(), whole.end(), 0u);
    // Plain success only when every frame came out.
    if (run.code == kXportOk) {
        EXPECT_EQ(run.ids, whole);
    }
    if (!s.damaged) {
        EXPECT_EQ(run.code, kXportOk);
        EXPECT_EQ(run.issues, "");
        return;
    }
    // Every damage made here shows in the file's structure: as a loss, or,
    // behind a stale header, as a loss that cannot be ruled out.
    if (s.headerCurrent || run.code != kXportStaleHeader) {
        EXPECT_EQ(run.code, kXportDamaged) << run.issues;
    }
    EXPECT_NE(run.issues, "");
    for (std::size_t at = 0, end; (end = run.issues.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(run.issues.substr(at, end - at).find("rec.CRF"), std::string::npos) << run.issues;
    // Nothing made up, nothing twice, nothing out of order.
    for (std::size_t i = 0; i < run.ids.size(); ++i) {
        ASSERT_LT(run.ids[i], r.total) << i;
        if (i > 0) {
            ASSERT_GT(run.ids[i], run.ids[i - 1]) << i;
        }
    }
    // Every frame of the blocks left whole.
    std::uint32_t first = 0;
    for (std::size_t k = 0; k < r.blocks(); first += r.frames[k], ++k) {
        if (!s.intact[k]) continue;
        for (std::uint32_t id = first; id < first + r.frames[k]; ++id)
            ASSERT_TRUE(std::binary_search(run.ids.begin(), run.ids.end(), id)) << "block " << k + 1 << " frame " << id;
    }
    // The count is true where it is given: all a current header promised, less what came out.
    std::uint64_t counted = 0;
    if (s.headerCurrent && CountedLoss(run.issues, &counted)) {
        EXPECT_EQ(counted, r.total - run.ids.size()) << run.issues;
    }
}

TEST(LossProperty, PlainSuccessOnlyWhenNothingWasLost) {
    const std::initializer_list<Replay> replays = {
        {106, "block 5 write position 0 moved to 19", "the file's last time taken from the records behind a damaged header too"},
        {200, "block 2 write position 0 moved to 320", "a first record off the file's times that goes on from the frames before it: the header alone was hit"},
        {1482, "block 2 write position 100 moved to 114", "records read off their grid only when three of them go on from the frame before"},
        {194, "cut inside a block header at 218", "a version-2 ring written from its last slot, the file cut inside the next header: every frame of it is read"},
        {610, "block 2 write position 0 moved to 160", "a version-2 header hit in its write position alone keeps the grid: its length leads to the next block"},
        {838, "block 4 write position 0 moved to 400", "a version-2 header hit in its write position alone keeps the grid: its length leads to the next block"},
    };
    for (const Pick& pick : Picks(48, replays)) {
        const int i = pick.recording;
        const int failed = Failures();
        testkit::Mutator rng = RecordingRng(0x1055FEED, i);
        const Recording r = MakeRecording(rng, i % 2 == 1);
        for (const Sample& s : Samples(r, rng)) {
            if (!pick.Takes(s.what)) continue;
            SCOPED_TRACE("recording " + std::to_string(i) + (r.v3 ? " (version 3): " : " (version 2): ") + s.what);
            Check(r, s);
            if (Failures() > failed) break;  // the first failing sample names the case that replays it
        }
        if (Leave(failed)) return;
    }
}

// ---- the world's damage -------------------------------------------------------

// Identifiers that do not look like times, and data of eight varied bytes: a
// record read a few bytes off is then no frame, as with a logger's own.
constexpr std::uint32_t kIdBase = 0x10000000;
constexpr std::uint32_t kJoinedBase = 0x08000000;  // the frames of a second recording

struct WorldRecording {
    bool v3 = false;
    std::string whole;
    std::vector<std::size_t> at;  // block offsets, then the end
    OneFileRun reference;         // its frames as the whole file converts
};

// 6 to 12 blocks of 50 to 600 frames, 1 ms apart from `firstMs`; version 3
// blocks compressed, plain or both, with the header times a logger writes;
// version 2 blocks wrapped rings or not. `jump`: the time shifts by
// `jumpMicros` from frame `jumpAt` on (a clock set while recording).
WorldRecording MakeWorld(testkit::Mutator& rng, bool v3, std::uint32_t idBase, std::uint64_t firstMs,
                         std::uint32_t jumpAt = 0, std::int64_t jumpMicros = 0) {
    WorldRecording r;
    r.v3 = v3;
    const std::size_t blocks = 6 + rng.Below(7);
    const int packing = static_cast<int>(rng.Below(3));  // 0 plain, 1 compressed, 2 both
    std::uint32_t n = 0;
    auto micros = [&](std::uint32_t k) {
        const std::int64_t shift = jumpAt != 0 && k >= jumpAt ? jumpMicros : 0;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>((firstMs + k) * 1000) + shift);
    };
    auto data = [&] {
        std::vector<std::uint8_t> bytes(8);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng.Next());
        return bytes;
    };
    if (v3) {
        rg::V3File file;
        file.tmStart = kStartUtc;
        for (std::size_t b = 0; b < blocks; ++b) {
            rg::V3Block block;
            block.compressed = packing == 1 || (packing == 2 && rng.Below(2) == 1);
            const std::size_t count = 50 + rng.Below(551);
            for (std::size_t i = 0; i < count; ++i, ++n) block.frames.push_back(V3(micros(n), idBase | n, 0x40, 0, data()));
            file.blocks.push_back(std::move(block));
        }
        std::uint64_t first = ~0ull, last = 0;
        for (const rg::V3Block& block : file.blocks)
            for (const rg::V3Frame& f : block.frames) {
                first = std::min(first, f.time);
                last = std::max(last, f.time);
            }
        file.tmFirst = static_cast<std::uint32_t>(first / 1000000);
        file.tmEnd = static_cast<std::uint32_t>(last / 1000000);
        r.whole = rg::BuildV3(file);
        r.at = rg::BlockOffsetsV3(file);
    } else {
        rg::V2File file;
        file.time = static_cast<std::uint64_t>(kDeviceStart) * 1000;
        for (std::size_t b = 0; b < blocks; ++b) {
            rg::V2Block block;
            const std::size_t count = 50 + rng.Below(551);
            for (std::size_t i = 0; i < count; ++i, ++n)
                block.frames.push_back(V2(static_cast<std::uint32_t>(micros(n) / 100), idBase | n, 0x40, 0, data()));
            block.wrapAt = rng.Below(2) == 1 ? static_cast<std::uint32_t>(rng.Below(count)) : 0;
            file.blocks.push_back(std::move(block));
        }
        r.whole = rg::BuildV2(file);
        r.at = rg::BlockOffsetsV2(file);
    }
    std::vector<std::uint32_t> ids(n);
    for (std::uint32_t k = 0; k < n; ++k) ids[k] = idBase | k;
    if (jumpAt != 0) {
        r.reference.ids = ids;  // its lines have times of their own: only the frames are compared
        return r;
    }
    // The reference is the generator's frames as the library converts them.
    // (A version-2 recording whose first frame lies days after the start
    // reads as a pause or a clock set back alike: its run says so.)
    r.reference = ConvertOneFile(r.whole);
    EXPECT_EQ(r.reference.code, !v3 && firstMs > 86400000 ? kXportTimesInDoubt : kXportOk);
    EXPECT_EQ(r.reference.ids, ids);
    return r;
}

struct WorldSample {
    std::string what;
    std::string bytes;
    OneFileRun whole;  // the frames its file really holds, in order
};

std::vector<WorldSample> WorldSamples(const WorldRecording& r, testkit::Mutator& rng) {
    std::vector<WorldSample> out;
    const std::size_t header = r.v3 ? 64 : 24;
    const std::size_t blocks = r.at.size() - 1;
    auto somewhere = [&](std::size_t length) {
        // Past the file header (a file whose header is lost is another case), anywhere else.
        const std::size_t room = r.whole.size() > header + length ? r.whole.size() - header - length : 1;
        return header + rng.Below(room);
    };
    // Clusters of zeros, 512 bytes to 64 KiB, on the card's clusters and not.
    for (int aligned = 0; aligned < 2; ++aligned) {
        const std::size_t length = std::min<std::size_t>(512 + rng.Below(65536 - 512 + 1), r.whole.size() / 2);
        std::size_t from = somewhere(length);
        if (aligned) from = std::max<std::size_t>(from / 4096 * 4096, 4096);  // a card's cluster
        std::string bytes = r.whole;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), std::min(length, bytes.size() - from), '\0');
        out.push_back({(aligned ? "zeros on a cluster at " : "zeros at ") + std::to_string(from) + ", " +
                           std::to_string(length) + " bytes",
                       bytes, r.reference});
    }
    // A block written again at another place: right after itself (a retried
    // write), or in front of another block.
    {
        const std::size_t k = rng.Below(blocks), j = rng.Below(blocks + 1);
        const std::string copy = r.whole.substr(r.at[k], r.at[k + 1] - r.at[k]);
        out.push_back({"block " + std::to_string(k + 1) + " written twice",
                       r.whole.substr(0, r.at[k + 1]) + copy + r.whole.substr(r.at[k + 1]), r.reference});
        out.push_back({"block " + std::to_string(k + 1) + " copied in before block " + std::to_string(j + 1),
                       r.whole.substr(0, r.at[j]) + copy + r.whole.substr(r.at[j]), r.reference});
    }
    // Byte ranges overwritten with other data, two records long at least: a
    // record of which only a few bytes changed is no damage any reader can see.
    for (int i = 0; i < 2; ++i) {
        const std::size_t record = r.v3 ? 80 : 20;
        const std::size_t length = 2 * record + rng.Below(4096);
        const std::size_t from = somewhere(length);
        std::string bytes = r.whole;
        for (std::size_t b = from; b < std::min(from + length, bytes.size()); ++b) bytes[b] = static_cast<char>(rng.Next());
        out.push_back({"overwritten at " + std::to_string(from) + ", " + std::to_string(length) + " bytes", bytes,
                       r.reference});
    }
    return out;
}

TEST(LossProperty, DamageAsCardsMakeIt) {
    const std::initializer_list<Replay> replays = {
        {295, "overwritten at 175195, 170 bytes", "records beside damage with 64-bit times no clock shows are its bytes"},
    };
    for (const Pick& pick : Picks(12, replays)) {
        const int i = pick.recording;
        const int failed = Failures();
        testkit::Mutator rng = RecordingRng(0xCA2DC0DE, i);
        const bool v3 = i % 2 == 1;
        const std::string name = "recording " + std::to_string(i) + (v3 ? " (version 3)" : " (version 2)");
        const WorldRecording r = MakeWorld(rng, v3, kIdBase, 1000);
        if (Failures() > failed) continue;
        std::vector<WorldSample> samples = WorldSamples(r, rng);
        // A second recording, a day later, joined to the first: its frames are
        // frames too, but the file is no longer the first one whole.
        const WorldRecording later = MakeWorld(rng, v3, kJoinedBase, 1000 + 86400000);
        WorldSample joined{"a second recording joined", r.whole + later.whole, r.reference};
        joined.whole.ids.insert(joined.whole.ids.end(), later.reference.ids.begin(), later.reference.ids.end());
        joined.whole.lines.insert(joined.whole.lines.end(), later.reference.lines.begin(), later.reference.lines.end());
        samples.push_back(joined);
        // A whole recording whose clock was set back or forward while it recorded.
        for (const std::int64_t jump : {-static_cast<std::int64_t>(1 + rng.Below(10000)) * 1000,
                                        static_cast<std::int64_t>(1 + rng.Below(10000)) * 1000}) {
            const std::uint32_t at = static_cast<std::uint32_t>(1 + rng.Below(r.reference.ids.size() - 1));
            testkit::Mutator same(static_cast<std::uint64_t>(i) + 1);
            const WorldRecording set = MakeWorld(same, v3, kIdBase, 1000, at, jump);
            samples.push_back({"clock set by " + std::to_string(jump) + " us at frame " + std::to_string(at),
                               set.whole, set.reference});
        }
        for (const WorldSample& s : samples) {
            if (!pick.Takes(s.what)) continue;
            SCOPED_TRACE(name + ": " + s.what);
            const OneFileRun run = ConvertOneFile(s.bytes);
            ExpectTrueAccount(run, s.whole);
            if (Failures() > failed) break;  // the first failing sample names the case that replays it
        }
        if (Leave(failed)) return;
    }
}

// ---- a logger's frames --------------------------------------------------------

// A logger's recording: standard identifiers 0x100-0x7FF on channel 0, 1 ms
// apart, in blocks of 100 (version 2) or 200 frames (version 3, plain or
// compressed). Its frames are told apart by their lines (time, identifier,
// data), not by their identifiers.
struct LoggerRecording {
    bool v3 = false;
    std::size_t perBlock = 0;
    std::string whole;
    std::vector<std::size_t> at;  // block offsets, then the end
    std::vector<std::string> lines;  // the output line of each frame, in the file's order
    std::vector<std::int64_t> ms;    // the time the logger gave each frame, UTC milliseconds, in the file's order
};

// A clock set while the logger recorded: from frame `from` up to `to` (or
// the end) its times are `micros` off. Settings add up.
struct Shift {
    std::size_t from, to;
    std::int64_t micros;
};

// `packing`: 0 version 2, 1 version 3 plain blocks, 2 version 3 compressed.
// `rings`: version-2 blocks whose rings wrapped, as a logger's do.
LoggerRecording MakeLogger(testkit::Mutator& rng, int packing, const std::vector<Shift>& clock = {},
                           bool rings = false) {
    LoggerRecording r;
    r.v3 = packing != 0;
    const std::size_t count = 1500 + rng.Below(1501);
    const auto seed = static_cast<std::uint32_t>(rng.Next());
    bool doubt = false;  // a version-2 step that reads two ways
    if (r.v3) {
        std::vector<rg::V3Frame> frames = rg::MakeLoggerV3Frames(count, seed, kT0);
        for (const Shift& shift : clock)
            for (std::size_t i = shift.from; i < std::min(shift.to, count); ++i)
                frames[i].time = static_cast<std::uint64_t>(static_cast<std::int64_t>(frames[i].time) + shift.micros);
        for (const rg::V3Frame& f : frames) r.ms.push_back(static_cast<std::int64_t>(f.time / 1000));
        r.perBlock = 200;
        const rg::V3File file = rg::LoggerV3File(frames, r.perBlock, packing == 2);
        r.whole = rg::BuildV3(file);
        r.at = rg::BlockOffsetsV3(file);
    } else {
        std::vector<rg::V2Frame> frames = rg::MakeLoggerV2Frames(count, seed);
        // 100 us from the header's time, on 32 bits as the logger counts them.
        for (const Shift& shift : clock)
            for (std::size_t i = shift.from; i < std::min(shift.to, count); ++i)
                frames[i].time = static_cast<std::uint32_t>(frames[i].time + shift.micros / 100);
        // Each read from the ticks of the frame before it (the first's, the
        // start): a step of less than a day either way as it is (a clock set
        // back before the start lies before it), one of days as a pause; a
        // clock set further than a word holds (years) is only what its word
        // holds. A step back of an hour or more, or one of days, reads two
        // ways, and the run says so.
        std::int64_t near = 0;
        for (const rg::V2Frame& f : frames) {
            constexpr std::int64_t kSpan = std::int64_t{1} << 32, kDay = 864000000, kHour = 36000000;
            const std::int64_t w = f.time;
            const std::int64_t on = ((w - near) % kSpan + kSpan) % kSpan;
            const std::int64_t ticks = on <= kDay ? near + on : kSpan - on <= kDay ? near + on - kSpan : near + on;
            doubt = doubt || (on > kDay && kSpan - on >= kHour);
            near = ticks;
            const std::int64_t us = static_cast<std::int64_t>(kStartUtc) * 1000000 + ticks * 100;
            r.ms.push_back(us >= 0 ? us / 1000 : -((-us + 999) / 1000));
        }
        r.perBlock = 100;
        rg::V2File file = rg::LoggerV2File(frames, r.perBlock, static_cast<std::uint64_t>(kDeviceStart) * 1000);
        if (rings)
            for (rg::V2Block& block : file.blocks)
                block.wrapAt = rng.Below(2) == 1 ? static_cast<std::uint32_t>(rng.Below(block.frames.size())) : 0;
        r.whole = rg::BuildV2(file);
        r.at = rg::BlockOffsetsV2(file);
    }
    const OneFileRun reference = ConvertOneFile(r.whole);
    EXPECT_EQ(reference.code, doubt ? kXportTimesInDoubt : kXportOk) << reference.issues;
    EXPECT_EQ(reference.lines.size(), count);
    r.lines = reference.lines;
    return r;
}

struct LoggerSample {
    std::string what;
    std::string bytes;
    std::vector<bool> whole;  // per block: left whole by the damage
};

void PutLe32At(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
}

std::vector<LoggerSample> LoggerSamples(const LoggerRecording& r, testkit::Mutator& rng) {
    const std::size_t blocks = r.at.size() - 1;
    const std::size_t header = r.v3 ? 64 : 24, blockHeader = r.v3 ? 12 : 8;
    // Blocks the bytes [from, to) leave whole; other data reaching a block's
    // end may have begun in its last record, for all a reader can tell.
    auto untouched = [&](std::size_t from, std::size_t to) {
        std::vector<bool> whole;
        for (std::size_t k = 0; k < blocks; ++k) whole.push_back(r.at[k + 1] < from || r.at[k] >= to);
        return whole;
    };
    auto cluster = [&](std::size_t size) {  // a card-aligned place of the file, past its header
        const std::size_t clusters = r.whole.size() / size;
        return size * (1 + rng.Below(clusters > 1 ? clusters - 1 : 1));
    };
    std::vector<LoggerSample> out;
    for (const std::size_t size : {std::size_t{4096}, std::size_t{8192} << rng.Below(2)}) {
        const std::size_t at = cluster(4096);
        std::string bytes = r.whole;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min(size, bytes.size() - at), '\0');
        out.push_back({(size == 4096 ? "a cluster of zeros at " : "a hole of zeros at ") + std::to_string(at) + ", " +
                           std::to_string(size) + " bytes",
                       bytes, untouched(at, at + size)});
    }
    {
        // Part of a cluster holding a copy of an earlier cluster of the file.
        const std::size_t at = cluster(4096);
        const std::size_t back = 4096 * (1 + rng.Below(std::max<std::size_t>(at / 4096, 1)));
        const std::size_t length = 512 + rng.Below(3585);
        std::string bytes = r.whole;
        if (back <= at) bytes.replace(at, std::min(length, bytes.size() - at), r.whole.substr(at - back, length));
        out.push_back({"a copy of " + std::to_string(length) + " bytes from " + std::to_string(at - std::min(back, at)) +
                           " at " + std::to_string(at),
                       bytes, untouched(at, at + length)});
    }
    {
        // 45 bytes of other data over a block header.
        const std::size_t k = 1 + rng.Below(blocks - 1);
        const std::size_t at = r.at[k] - rng.Below(45);
        std::string bytes = r.whole;
        for (std::size_t b = at; b < at + 45; ++b) bytes[b] = static_cast<char>(rng.Next());
        out.push_back({"45 bytes at " + std::to_string(at), bytes, untouched(at - 1, at + 45)});
    }
    {
        // One to seven bytes put in.
        const std::size_t at = header + rng.Below(r.whole.size() - header);
        const std::size_t count = 1 + rng.Below(7);
        std::string put(count, '\0');
        for (char& c : put) c = static_cast<char>(rng.Next());
        std::vector<bool> whole = untouched(at, at + 1);
        for (std::size_t k = 0; k < blocks; ++k)
            if (r.at[k + 1] >= at && r.at[k + 1] < at + blockHeader) whole[k] = false;
        out.push_back({std::to_string(count) + " bytes put in at " + std::to_string(at),
                       r.whole.substr(0, at) + put + r.whole.substr(at), whole});
    }
    {
        // A retried write: a block again right after itself, the header counting it.
        const std::size_t k = rng.Below(blocks);
        const std::string block = r.whole.substr(r.at[k], r.at[k + 1] - r.at[k]);
        std::string bytes = r.whole.substr(0, r.at[k + 1]) + block + r.whole.substr(r.at[k + 1]);
        if (r.v3) {
            PutLe32At(bytes, 60, static_cast<std::uint32_t>(bytes.size() - 64));
        } else {
            PutLe32At(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 24 - 8 * (blocks + 1)));
            PutLe32At(bytes, 16, static_cast<std::uint32_t>(r.at[blocks - 1] + block.size()));
        }
        out.push_back({"block " + std::to_string(k + 1) + " written again after itself", bytes,
                       std::vector<bool>(blocks, true)});
        out.push_back({"block " + std::to_string(k + 1) + " appended", r.whole + block, std::vector<bool>(blocks, true)});
    }
    {
        // A header that last counted m blocks, and a block behind them gone.
        const std::size_t m = 1 + rng.Below(blocks - 2);
        const std::size_t gone = m + 1 + rng.Below(blocks - m - 1);
        std::string bytes = r.whole.substr(0, r.at[gone]) + r.whole.substr(r.at[gone + 1]);
        if (r.v3) PutLe32At(bytes, 60, static_cast<std::uint32_t>(r.at[m] - 64));
        else PutLe32At(bytes, 4, static_cast<std::uint32_t>(m * r.perBlock * 20));
        std::vector<bool> whole(blocks, true);
        whole[gone] = false;
        out.push_back({"header counting " + std::to_string(m) + " blocks, block " + std::to_string(gone + 1) + " gone",
                       bytes, whole});
    }
    if (r.v3) {
        std::string bytes = r.whole;
        for (std::size_t b = 0; b < 64; ++b) bytes[b] = static_cast<char>(rng.Next());
        out.push_back({"the file header overwritten", bytes, std::vector<bool>(blocks, true)});
    }
    // (Drawn last: the samples before it stay those the replays name.)
    if (r.whole.size() >= 4 * 4096) {
        // Two clusters swapped: a card's file table listing them in the wrong order.
        std::size_t a = cluster(4096), b = cluster(4096);
        if (a > b) std::swap(a, b);
        if (b >= a + 4096 && b + 4096 <= r.whole.size()) {
            std::string bytes = r.whole;
            bytes.replace(a, 4096, r.whole.substr(b, 4096));
            bytes.replace(b, 4096, r.whole.substr(a, 4096));
            std::vector<bool> whole = untouched(a, a + 4096);
            const std::vector<bool> other = untouched(b, b + 4096);
            for (std::size_t k = 0; k < blocks; ++k) whole[k] = whole[k] && other[k];
            out.push_back({"clusters at " + std::to_string(a) + " and " + std::to_string(b) + " swapped", bytes, whole});
        }
    }
    return out;
}

// The account of a damaged logger file against its frames: plain success
// only with every line; otherwise the damaged result, each line one of the
// file's and none twice, every frame of a block left whole, no output but
// its channel's, and the frames lacking those the damage lines count.
void ExpectLoggerAccount(const OneFileRun& run, const LoggerRecording& r, const std::vector<bool>& whole) {
    if (run.code == kXportOk) {
        EXPECT_EQ(run.lines, r.lines) << "plain success without every frame";
    } else if (run.code != kXportStaleHeader) {  // a stale header: a loss behind it cannot be told
        EXPECT_EQ(run.code, kXportDamaged) << run.issues;
    }
    EXPECT_EQ(run.outputs, std::vector<std::string>{"CAN0_CHANNEL/CH0_rec.csv"}) << "an output of frames made up";
    std::map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < r.lines.size(); ++i) place[r.lines[i]] = i;
    std::vector<bool> given(r.lines.size(), false);
    for (const std::string& line : run.lines) {
        const auto it = place.find(line);
        ASSERT_NE(it, place.end()) << "made up: " << line << "\n" << run.issues;
        ASSERT_FALSE(given[it->second]) << "twice: " << line << "\n" << run.issues;
        given[it->second] = true;
    }
    for (std::size_t k = 0; k < whole.size(); ++k) {
        if (!whole[k]) continue;
        for (std::size_t i = k * r.perBlock; i < std::min(r.lines.size(), (k + 1) * r.perBlock); ++i)
            ASSERT_TRUE(given[i]) << "frame " << i << " of block " << k + 1 << ", left whole, is missing\n" << run.issues;
    }
    std::uint64_t counted = 0;
    if (CountedLoss(run.issues, &counted)) {
        EXPECT_EQ(counted, r.lines.size() - run.lines.size()) << run.issues;
    } else {
        EXPECT_LE(counted, r.lines.size() - run.lines.size()) << run.issues;
    }
}

TEST(LossProperty, ALoggersFramesAsCardsDamageThem) {
    const std::initializer_list<Replay> replays = {
        {34, "4 bytes put in", "records of the last block read 4 bytes off their grid"},
        {72, "45 bytes at 30141", "a header hit by 45 bytes: the block before is read whole only when the records behind it prove the header alone was hit"},
        {150, "45 bytes at 44173", "a header hit by 45 bytes with a record of no clock's time behind it: no frame made up"},
        {19, "a copy of 3792 bytes from 4096 at 77824", "records of a plain version-3 block that repeat the file's own are no frames, nor the one the copy began in"},
        {69, "a copy of 1872 bytes from 32768 at 159744", "a copy of the file's own records in a plain version-3 block: no frame twice"},
        {97, "a copy of 2762 bytes from 4096 at 131072", "a copy of the file's own records in a plain version-3 block is damage, not a clock set back"},
        {155, "a copy of 3963 bytes from 16384 at 90112", "a copy of the file's own records in a plain version-3 block is damage, not a clock set back"},
        {157, "a copy of 1860 bytes from 65536 at 139264", "a copy of the file's own records in a plain version-3 block is damage, not a clock set back"},
        {314, "a copy of 3897 bytes from 0 at 12288", "the file's last time is no time that records read off their grid agree on"},
        {317, "a copy of 1146 bytes from 28672 at 81920", "a copy of the file's own records in a plain version-3 block is damage, not a clock set back"},
        {96, "block 22 written again after itself", "the last version-2 block written again, the header counting it: its count unknown, not a block lost"},
    };
    for (const Pick& pick : Picks(8, replays)) {
        const int i = pick.recording;
        const int failed = Failures();
        testkit::Mutator rng = RecordingRng(0x10661E5, i);
        const bool v3 = i % 2 == 1;
        const std::string name = "recording " + std::to_string(i) + (v3 ? " (version 3)" : " (version 2)");
        const LoggerRecording r = MakeLogger(rng, v3 ? 1 + static_cast<int>(rng.Below(2)) : 0);
        if (Failures() > failed) continue;
        for (const LoggerSample& s : LoggerSamples(r, rng)) {
            if (!pick.Takes(s.what)) continue;
            SCOPED_TRACE(name + ": " + s.what);
            ExpectLoggerAccount(ConvertOneFile(s.bytes), r, s.whole);
            if (Failures() > failed) break;  // the first failing sample names the case that replays it
        }
        if (Leave(failed)) return;
    }
}

// The text of a line's time, UTC milliseconds: "2023-01-02_03:04:05.678".
std::string TimeText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[48];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d_%02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// ---- a bus as loggers record it -------------------------------------------------

// A logger's recording of a bus (periodic messages at several rates, status
// frames whose payload never changes, counters or not, a few microseconds
// of jitter or none), its clock set back by whole seconds, falling to
// 2000-01-01 twice, or left alone; a version-2 header starting at any
// millisecond. Frames repeat byte for byte: told apart by nothing but their
// place in the file.
LoggerRecording MakeBusLogger(testkit::Mutator& rng, int packing, std::string* what) {
    constexpr std::uint64_t kY2000 = 946684800ull * 1000000;
    rg::BusSpec spec;
    spec.seed = static_cast<std::uint32_t>(rng.Next());
    spec.messages = 4 + rng.Below(12);
    static const std::uint32_t kRates[] = {10, 20, 50, 100, 1000};
    spec.periodsMs.clear();
    for (std::size_t k = 0, n = 1 + rng.Below(3); k < n; ++k) spec.periodsMs.push_back(kRates[rng.Below(5)]);
    spec.counters = rng.Below(2) == 1;
    spec.jitterUs = rng.Below(2) == 1 ? 5 + static_cast<std::uint32_t>(rng.Below(16)) : 0;
    const std::size_t count = 1500 + rng.Below(1501);
    const std::vector<rg::BusFrame> bus = rg::RecordBus(spec, count);
    // The clock's settings fall on whole 10 ms of the bus, inside the recording.
    const std::uint64_t span = bus.back().at;
    auto somewhen = [&] { return (1 + rng.Below(std::max<std::uint64_t>(span / 10000, 2) - 1)) * 10000; };
    std::vector<rg::ClockSet> sets;
    switch (rng.Below(4)) {
    case 0: *what = "clock left alone"; break;
    case 1: {
        const std::int64_t by = -static_cast<std::int64_t>(1 + rng.Below(60)) * 1000000;
        sets.push_back({somewhen(), by});
        *what = "clock set back " + std::to_string(-by / 1000000) + " s";
        break;
    }
    case 2: {
        std::uint64_t a = somewhen(), b = somewhen();
        if (a > b) std::swap(a, b);
        sets.push_back({a, -1000000});
        sets.push_back({b, -1000000});
        *what = "clock set back 1 s twice";
        break;
    }
    default: {
        std::uint64_t a = somewhen(), b = somewhen();
        if (a > b) std::swap(a, b);
        sets.push_back({a, 0, kY2000});
        if (b != a) sets.push_back({b, 0, kY2000});
        *what = "clock falls to 2000-01-01 twice";
        break;
    }
    }
    *what += ", " + std::to_string(spec.messages) + " messages, jitter " + std::to_string(spec.jitterUs) + " us" +
             (spec.counters ? ", counters" : "");
    // A version-2 header starts at any millisecond, the recording's frames after it.
    const std::uint64_t headerMs = static_cast<std::uint64_t>(kDeviceStart) * 1000 + rng.Below(1000);
    const std::vector<std::uint64_t> utc = rg::ClockTimes(bus, packing == 0 ? (headerMs - 28800000) * 1000 : kT0, sets);
    LoggerRecording r;
    r.v3 = packing != 0;
    for (const std::uint64_t t : utc) r.ms.push_back(static_cast<std::int64_t>(t / 1000));
    if (r.v3) {
        r.perBlock = 200;
        const rg::V3File file = rg::LoggerV3File(rg::BusV3Frames(bus, utc), r.perBlock, packing == 2);
        r.whole = rg::BuildV3(file);
        r.at = rg::BlockOffsetsV3(file);
    } else {
        r.perBlock = 100;
        const std::vector<rg::V2Frame> frames = rg::BusV2Frames(bus, utc, headerMs);
        rg::V2File file = rg::LoggerV2File(frames, r.perBlock, headerMs);
        for (rg::V2Block& block : file.blocks)
            block.wrapAt = rng.Below(2) == 1 ? static_cast<std::uint32_t>(rng.Below(block.frames.size())) : 0;
        r.whole = rg::BuildV2(file);
        r.at = rg::BlockOffsetsV2(file);
        // A version-2 record holds 100 us after the header's start, on 32
        // bits: its line shows the time its clock gave it, in those units
        // (a clock set back past the start, before it).
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const auto us = static_cast<std::int64_t>((headerMs - 28800000) * 1000) +
                            static_cast<std::int64_t>(static_cast<std::int32_t>(frames[k].time)) * 100;
            r.ms[k] = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
        }
    }
    // The undamaged file: plain success but for the note of a clock set
    // back, and every frame with the time the logger gave it.
    const OneFileRun reference = ConvertOneFile(r.whole);
    EXPECT_EQ(reference.code, kXportOk) << reference.issues;
    EXPECT_EQ(reference.lines.size(), count);
    for (std::size_t k = 0; k < std::min(count, reference.lines.size()); ++k) {
        EXPECT_EQ(reference.lines[k].substr(0, reference.lines[k].find(',')), TimeText(r.ms[k])) << "frame " << k;
        if (testing::Test::HasFailure()) break;
    }
    r.lines = reference.lines;
    return r;
}

// The account of a damaged bus recording: plain success only with every
// line; otherwise the damaged result, its lines the file's, no line more
// often than the file holds it (a cluster out of place gives its frames out
// of the file's order), every line of a block left whole there, and the
// frames lacking those the damage lines count.
void ExpectBusAccount(const OneFileRun& run, const LoggerRecording& r, const std::vector<bool>& whole) {
    if (run.code == kXportOk) {
        // Every frame, in the order the file holds them (clusters swapped hold them in another).
        EXPECT_EQ(run.lines.size(), r.lines.size()) << "plain success without every frame";
    } else if (run.code != kXportStaleHeader) {  // a stale header: a loss behind it cannot be told
        EXPECT_EQ(run.code, kXportDamaged) << run.issues;
    }
    // Outputs of channel 0 only, new ones beginning where the clock fell before their start.
    for (const std::string& output : run.outputs)
        EXPECT_EQ(output.rfind("CAN0_CHANNEL/CH0_rec", 0), 0u) << "an output of frames made up: " << output;
    std::map<std::string, std::ptrdiff_t> held, kept;  // the file's lines, and those of the blocks left whole
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        ++held[r.lines[i]];
        if (whole[std::min(i / r.perBlock, whole.size() - 1)]) ++kept[r.lines[i]];
    }
    for (const std::string& line : run.lines) {
        ASSERT_GT(held[line]--, 0) << "made up or more often than the file holds it: " << line << "\n" << run.issues;
        --kept[line];
    }
    for (const auto& [line, left] : kept) ASSERT_LE(left, 0) << "of a block left whole, missing: " << line << "\n" << run.issues;
    std::uint64_t counted = 0;
    if (CountedLoss(run.issues, &counted)) {
        EXPECT_EQ(counted, r.lines.size() - run.lines.size()) << run.issues;
    } else {
        EXPECT_LE(counted, r.lines.size() - run.lines.size()) << run.issues;
    }
}

TEST(LossProperty, ABusRecordedAsLoggersDoAsCardsDamageIt) {
    const std::initializer_list<Replay> replays = {
        {127, "block 11 appended", "a block appended behind a version-3 header's length: blocks the bus repeats byte for byte are frames"},
        {111, "block 18 written again after itself", "the last version-2 block written again, the header counting it: its count unknown"},
    };
    for (const Pick& pick : Picks(12, replays)) {
        const int i = pick.recording;
        const int failed = Failures();
        testkit::Mutator rng = RecordingRng(0xB05B05, i);
        const int packing = i % 3;
        std::string what;
        const LoggerRecording r = MakeBusLogger(rng, packing, &what);
        const std::string name = "recording " + std::to_string(i) +
                                 (packing == 0 ? " (version 2, " : packing == 1 ? " (version 3 plain, " : " (version 3 compressed, ") +
                                 what + ")";
        if (Failures() > failed) {
            ADD_FAILURE() << name << ": the undamaged file";
            if (Leave(failed)) return;
            continue;
        }
        for (const LoggerSample& s : LoggerSamples(r, rng)) {
            if (!pick.Takes(s.what)) continue;
            SCOPED_TRACE(name + ": " + s.what);
            ExpectBusAccount(ConvertOneFile(s.bytes), r, s.whole);
            if (Failures() > failed) break;  // the first failing sample names the case that replays it
        }
        if (Leave(failed)) return;
    }
}

TEST(LossProperty, AClusterOfZerosReadsTrueInAnOutsideReader) {
    // A version-2 card that lost a 4 KiB cluster, converted to ASC and read
    // by python-can: no frame the logger did not write (bytes behind zeros
    // once read as an extended 0x8000000 of no data), and every frame of
    // the blocks the zeros left whole, with its time.
    const std::vector<rg::V2Frame> frames = rg::MakeLoggerV2Frames(3000, 7);
    const rg::V2File file = rg::LoggerV2File(frames, 100, static_cast<std::uint64_t>(kDeviceStart) * 1000);
    const std::vector<std::size_t> at = rg::BlockOffsetsV2(file);
    const std::size_t zeros = 5 * 4096;  // a card-aligned cluster inside block 11
    std::string bytes = rg::BuildV2(file);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(zeros), 4096, '\0');
    SourceFolder dir;
    ASSERT_TRUE(testkit::WriteFile(dir.src + "/rec.CRF", bytes));
    EXPECT_EQ(Convert(Params(dir.src, dir.dir.file("out"), kExportAsc)), kXportDamaged);
    const char* read = R"(
import can, sys
m = list(can.ASCReader(sys.argv[1]))
for x in m:
    print(round((x.timestamp - m[0].timestamp) * 1e6), '%X' % x.arbitration_id, int(x.is_extended_id), x.dlc, x.data.hex())
)";
    std::istringstream seen(RunPython(read, {dir.dir.file("out/CAN0_CHANNEL/CH0_rec.asc")}));
    // Each frame the logger wrote by what python-can shows of it, with its
    // time after the first frame's.
    std::map<std::string, std::size_t> written;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        std::string data;
        for (std::size_t b = 0; b < frames[k].dlc; ++b) data += plat::Format("%02x", frames[k].data[b]);
        written[plat::Format("%X 0 %u ", frames[k].id, frames[k].dlc) + data] = k;
    }
    std::vector<bool> given(frames.size(), false);
    for (std::string line; std::getline(seen, line);) {
        const std::size_t space = line.find(' ');
        const auto it = written.find(line.substr(space + 1));
        ASSERT_NE(it, written.end()) << "made up: " << line;
        ASSERT_FALSE(given[it->second]) << "twice: " << line;
        given[it->second] = true;
        EXPECT_EQ(line.substr(0, space), std::to_string((frames[it->second].time - frames[0].time) * 100ull)) << line;
    }
    for (std::size_t k = 0; k + 1 < at.size(); ++k) {
        if (at[k + 1] >= zeros && at[k] < zeros + 4096) continue;  // hit by the zeros
        for (std::size_t i = k * 100; i < (k + 1) * 100; ++i) EXPECT_TRUE(given[i]) << "frame " << i << " of block " << k + 1;
    }
}

TEST(LossProperty, AVersion2HeaderStartingAtAnyMillisecondGivesEveryFrameItsTime) {
    // A logger's version-2 file whose header starts at 03:04:05.437 (its
    // clock's milliseconds, as every logger's file does): each frame's time
    // is the header's start plus its own, to the 100 us a record holds, read
    // by outside readers with absolute times (the ASC date line and BLF's
    // start plus each offset; TRC's start time plus its offsets).
    rg::BusSpec bus;
    bus.counters = true;
    bus.periodsMs = {10, 20, 100};
    const std::vector<rg::BusFrame> frames = rg::RecordBus(bus, 600);
    const std::uint64_t headerMs = static_cast<std::uint64_t>(kDeviceStart) * 1000 + 437;
    const std::vector<std::uint64_t> utc = rg::ClockTimes(frames, (headerMs - 28800000) * 1000);
    const rg::V2File file = rg::LoggerV2File(rg::BusV2Frames(frames, utc, headerMs), 100, headerMs);
    SourceFolder dir;
    ASSERT_TRUE(testkit::WriteFile(dir.src + "/rec.CRF", rg::BuildV2(file)));
    std::string expected;
    for (std::size_t k = 0; k < frames.size(); ++k)
        expected += plat::Format("%llu %X\n", static_cast<unsigned long long>(utc[k] / 100 * 100), frames[k].id);
    const char* read = R"(
import can, sys, re, datetime
path = sys.argv[1]
if path.endswith('.asc'):
    m = [(x.timestamp, x.arbitration_id) for x in can.ASCReader(path, relative_timestamp=False)]
elif path.endswith('.blf'):
    m = [(x.timestamp, x.arbitration_id) for x in can.BLFReader(path)]
else:
    # TRC: the start time (local time), then each line's offset in ms.
    text = open(path, encoding='latin-1').read()
    at = re.search(r'Start time: (\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+)', text).groups()
    start = datetime.datetime(*map(int, at), tzinfo=datetime.timezone.utc).timestamp()
    m = []
    for line in text.splitlines():
        f = line.split()
        if line.startswith(';') or len(f) < 5: continue
        m.append((start + float(f[1]) / 1000, int(f[4], 16)))
for t, i in m:
    print(round(t * 1e6), '%X' % i)
)";
    for (const int type : {kExportAsc, kExportBlf, kExportTrc}) {
        SCOPED_TRACE(type);
        const std::string out = dir.dir.file("out" + std::to_string(type));
        FrameXportParams p = Params(dir.src, out, type);
        p.relativeTime = 0;
        EXPECT_EQ(Convert(p), kXportOk);
        const std::string ext = type == kExportAsc ? ".asc" : type == kExportBlf ? ".blf" : ".trc";
        EXPECT_EQ(RunPython(read, {out + "/CAN0_CHANNEL/CH0_rec" + ext}), expected);
    }
}

TEST(LossProperty, AClockThatLeavesTheRecordingsTimesLosesNoFrame) {
    // Whole recordings whose logger's clock fell back to 2000-01-01, jumped
    // a year for a hundred frames, went back before the first frame, was set
    // back twice by a few seconds (a drifting clock set right twice), fell
    // to 2000-01-01 twice and was set right after each (the clock's battery
    // lost twice), or fell to 2000-01-01 and was set to it again while
    // there: plain success, and every frame comes out with the time the
    // logger gave it, in the file's order.
    constexpr std::int64_t kY2000 = 946684800ll * 1000000;
    constexpr std::int64_t kYear = 366ll * 24 * 3600 * 1000000;
    constexpr std::size_t kEnd = 100000;
    for (const Pick& pick : Picks(18, {}, 1)) {  // each a clock of its own: all of them in every build
        const int i = pick.recording;
        const int failed = Failures();
        testkit::Mutator rng = RecordingRng(0xC10C4, i);
        const int packing = i % 3;
        // Two places among the first 1,500 frames (a recording holds more), a < b.
        const std::size_t a = 1 + rng.Below(700), b = a + 2 + rng.Below(700);
        auto toY2000 = [&](std::size_t k) { return kY2000 - static_cast<std::int64_t>(kT0 + k * 1000); };
        auto seconds = [&](std::size_t low, std::size_t high) {
            return static_cast<std::int64_t>(low * 1000 + rng.Below((high - low) * 1000 + 1)) * 1000;
        };
        const std::vector<std::pair<std::string, std::vector<Shift>>> clocks = {
            {"falls back to 2000-01-01", {{a, kEnd, toY2000(a)}}},
            {"jumps a year for 100 frames", {{a, a + 100, kYear}}},
            {"goes back before the first frame", {{a, kEnd, -seconds(10, 3600)}}},
            {"set back twice by a few seconds", {{a, kEnd, -seconds(2, 5)}, {b, kEnd, -seconds(2, 5)}}},
            {"falls to 2000-01-01 twice, set right after each",
             {{a, a + 1 + rng.Below(b - a - 1), toY2000(a)}, {b, b + 1 + rng.Below(600), toY2000(b)}}},
            {"falls to 2000-01-01, and to it again while there",
             {{a, kEnd, toY2000(a)}, {b, kEnd, -static_cast<std::int64_t>(b - a) * 1000}}},
        };
        const auto& [what, clock] = clocks[static_cast<std::size_t>(i / 3) % clocks.size()];
        std::string where;
        for (const Shift& shift : clock)
            where += " [" + std::to_string(shift.from) + ", " + std::to_string(shift.to) + ") " + std::to_string(shift.micros) + " us";
        SCOPED_TRACE("recording " + std::to_string(i) + (packing == 0 ? " (version 2): " : packing == 1 ? " (version 3 plain): " : " (version 3 compressed): ") + what + where);
        // The same frames, once with the clock right: their lines but the times.
        testkit::Mutator same = rng;
        const LoggerRecording plain = MakeLogger(same, packing, {}, true);
        const LoggerRecording set = MakeLogger(rng, packing, clock, true);
        EXPECT_EQ(set.lines.size(), plain.lines.size());
        for (std::size_t k = 0; k < std::min(plain.lines.size(), set.lines.size()) && Failures() == failed; ++k) {
            const std::size_t comma = plain.lines[k].find(',');
            EXPECT_EQ(plain.lines[k].substr(0, comma), TimeText(plain.ms[k])) << "frame " << k;
            EXPECT_EQ(set.lines[k], TimeText(set.ms[k]) + plain.lines[k].substr(comma)) << "frame " << k;
        }
        if (Leave(failed)) return;
    }
}

}  // namespace

}  // namespace fxtest
