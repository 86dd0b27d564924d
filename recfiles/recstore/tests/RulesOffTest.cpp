// Damaged recordings read with each judgment of the card model switched off
// in turn, its answer fixed yes and then no, built with the library's sources
// under AddressSanitizer and UBSan: a judgment decides what the bytes are,
// never how far they are read. Nothing may read outside the file's bytes or
// its buffers, crash, or read forever, whatever a judgment decides.
// LS_RULES_OFF_ROUNDS=n damages each recording n times as often; the files
// are dealt to LS_RULES_OFF_PARTS entries (LS_RULES_OFF_PART), all of them
// read when unset.
#include "recfiles/recstore/RuleSeam.h"
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <tuple>

namespace rectest {
namespace {

const char* RuleName(recstore::Rule rule) { return recstore::RowOf(rule).name; }

// Recordings of a bus damaged as cards damage them. (Small: a judgment
// switched off may read every byte as a block's start.)
std::vector<std::pair<std::string, std::string>> DamagedFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    const int rounds = testkit::EnvCount("LS_RULES_OFF_ROUNDS", 1);
    testkit::Mutator rng(0x5EA3);
    for (const int packing : {kV2, kV3Plain, kV3Compressed, kV3Mixed})
        for (const std::size_t perBlock : {5, 200}) {
            const std::vector<gen::BusFrame> bus = gen::RecordBus({3, 12, {10, 100}, true}, 800);
            const Recording r =
                BusRecording(bus, gen::ClockTimes(bus, kFirstMicros, {{600000, -1000000}}), packing, kHeaderTime, perBlock, perBlock);
            const std::string name = std::string(PackingName(packing)) + ", blocks of " + std::to_string(perBlock);
            const std::size_t size = r.bytes.size(), h = r.v3 ? 64 : 24;
            // (Clusters where the file holds a few, else smaller pieces: a
            // compressed recording of a constant bus is a few hundred bytes.)
            std::size_t grain = 4096;
            while (grain > 64 && (size - h) / grain < 4) grain /= 2;
            for (int round = 0; round < rounds; ++round) {
                auto at = [&](std::size_t g) { return h + g * rng.Below((size - h) / g - 1); };
                const std::size_t a = at(grain), b = at(grain), x = at(1);
                files.emplace_back(name + ", cluster of zeros", Zeroed(r.bytes, a, grain));
                files.emplace_back(name + ", bytes over a header", Overwritten(r.bytes, r.at[1 + rng.Below(r.at.size() - 2)], 12, rng.Next()));
                files.emplace_back(name + ", bytes overwritten", Overwritten(r.bytes, x, 1 + rng.Below(300), rng.Next()));
                files.emplace_back(name + ", clusters swapped", Swapped(r.bytes, std::min(a, b), a == b ? a + grain : std::max(a, b), grain));
                files.emplace_back(name + ", own bytes again", CopiedOver(r.bytes, h, a, grain));
                files.emplace_back(name + ", bytes put in", r.bytes.substr(0, x) + std::string(1 + rng.Below(9), '\x5A') + r.bytes.substr(x));
                files.emplace_back(name + ", bytes lost", r.bytes.substr(0, x) + r.bytes.substr(std::min(size, x + 1 + rng.Below(700))));
                files.emplace_back(name + ", cut", r.bytes.substr(0, x));
                files.emplace_back(name + ", zeros behind", r.bytes + std::string(200000, '\0'));
                files.emplace_back(name + ", other bytes behind", Overwritten(r.bytes + std::string(70000, '\0'), size, 70000, rng.Next()));
                files.emplace_back(name + ", mutated", rng.Mutate(r.bytes, size + 4096));
            }
        }
    return files;
}

// Reads the file to its end into `buffer` (the engine's read size), in
// pieces and not; false when the reads do not end. (One buffer serves every
// read: filling megabytes anew for each was a fifth of the test's time.)
bool ReadToTheEnd(const std::string& path, std::vector<char>& buffer) {
    for (const bool pieces : {false, true}) {
        Handle h(DTU_KIND_RECORD_READER);
        if (!OpenFile(h, path)) continue;
        std::uint64_t sum = 0;
        const DTU_PieceSink sink = [](void* context, const void* data, std::uint32_t length, std::uint32_t) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (std::uint32_t k = 0; k < length; k += 79) *static_cast<std::uint64_t*>(context) += bytes[k];
        };
        bool ended = false;
        for (int reads = 0; reads < 1000 && !ended; ++reads) {
            const DTU_ReadResult got =
                DTU_ReadRecords(h, buffer.data(), static_cast<std::uint32_t>(buffer.size()), pieces ? sink : nullptr, &sum);
            if (!pieces && got.data)
                for (std::uint32_t k = 0; k < got.length; k += 79) sum += static_cast<const unsigned char*>(got.data)[k];
            ended = got.end != DTU_READ_MORE || got.length == 0;
        }
        DTU_DamagedBlock d{};
        for (std::uint32_t k = 0; DTU_GetDamagedBlock(h, k, &d); ++k) sum += d.offset;
        if (!ended) return false;
    }
    return true;
}

}  // namespace

// One rule and its fixed answer a test: a header trusted wherever it is found
// reads nearly every byte as a block's start, and takes the longest on its own.
class RulesOff : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RulesOff, NoJudgmentReadsOutsideTheFile) {
    static const std::vector<std::pair<std::string, std::string>> files = DamagedFiles();
    testkit::TempDir dir;
    const std::string path = dir.file("damaged.CRF");
    const auto [ruleIndex, answer] = GetParam();
    const auto rule = static_cast<recstore::Rule>(ruleIndex);
    recstore::RulesOff() = {rule, answer};
    std::vector<char> buffer(5u << 20);
    const auto began = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!testkit::InEnvPart("LS_RULES_OFF_PARTS", "LS_RULES_OFF_PART", i)) continue;
        const auto& [what, bytes] = files[i];
        SCOPED_TRACE(std::string(RuleName(rule)) + (answer ? " always" : " never") + ": " + what);
        ASSERT_TRUE(testkit::WriteFile(path, bytes));
        const auto read = std::chrono::steady_clock::now();
        EXPECT_TRUE(ReadToTheEnd(path, buffer));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - read).count();
        if (took > 1.0) std::fprintf(stderr, "  %s: %.1f s\n", what.c_str(), took);
    }
    std::fprintf(stderr, "%s %s: %.1f s\n", RuleName(rule), answer ? "always" : "never",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    recstore::RulesOff() = {};
}

// An undamaged recording the whole-file check would send to the plain
// reading, read judged: what a damaged file's judged reading promises
// outside its damage, every record in its place and no frame named lost
// (the zeros behind the chain may be named, as zeros). Buses that send two
// frames at once every 50 s, version 2: a cluster's edge in the record
// after a pause was taken for the records giving out there, in rings of 20
// (90: 265 of 5,616 frames lost) and blocks of 5 (216: 1,040 of 1,832).
// The last block before the zeros behind the chain, its records a quiet
// bus's that step on by seconds, was taken for no frames where the zeros
// lie off the records' grid: blocks of 5 (235, 1261), 20 (22, 85, 109) and
// 512 (45, 128, 408: 143 of 1,680 lost). Zeros behind on the grid were read
// as a block's records, named a header never brought up to date (13, 45),
// a length lost and a frame with it (21).
TEST(RulesOffWhole, AnUndamagedRecordingReadJudgedKeepsEveryRecord) {
    recstore::RulesOff() = {recstore::Rule::kWhole, false};
    for (const std::uint32_t seed : {13u, 21u, 22u, 45u, 85u, 90u, 109u, 128u, 216u, 235u, 408u, 1261u}) {
        const WholeShape s = ShapeOfSeed(seed);
        SCOPED_TRACE(s.what);
        const Account a = ReadAccount(s.bytes);
        EXPECT_EQ(a.records.size(), s.r.records.size()) << a.Damage();
        EXPECT_TRUE(a.records == s.r.records);
        for (const DTU_DamagedBlock& d : a.damage)
            EXPECT_TRUE(d.kind == DTU_DAMAGE_ZEROS && d.offset >= s.r.at.back() && d.framesLost == 0) << a.Damage();
    }
    recstore::RulesOff() = {};
}

// A quiet bus's recording, version 2, a sector or a cluster of the card
// lost (zeros) or the file cut, read judged: the records the damage left
// whole are kept. The first records behind zeros, a bus that steps on by
// seconds with its ring's write position or its clock set back among them,
// were no frames to the search for the next block: up to 102 records behind
// were lost (1261), or read out of their place (72, 90, 147: after 1,934 of
// 2,400). The block the end cut kept only the records before the bus's first
// pause (408: 2 read of 333 whole; 93, blocks of 2,000 of a busy bus that
// fell quiet: 21 lost). The intact records right beside zeros, a bus whose
// every step is longer than a busy bus's pause, were taken for bytes the
// damage reached: one or two beside each sector or cluster lost, or the last
// part-filled sector (24, 26, 40, 45, 128, 138, 249, 620, 1057: "+560 lost
// 28" where 27 records were touched); where the last block holds too few
// records to tell the bus's steps, those of the blocks before tell them
// (72, 147, 534: one record before the zeros lost). Zeros over the place a
// block's length gives the next header and on over the headers behind (a
// sector over blocks of 5 or 20, a cluster over blocks of 100 or 512) took
// the block's own records before them for bytes of no grid, a quiet bus's
// steps too long to hold one: up to 406 intact records lost (408; 40, 138,
// 534, 620, 72, 90), or the records behind read out of their place (42,
// 147, 216, 236, 433), or in the order of a ring written from the step
// where the bus's clock was set on past where the reader's times wrap (249).
// Zeros from among a block's records on to the end of
// the file, the file header naming a block behind it last (a cluster, the
// last part-filled sector): the block's records before them lost (128: 406)
// or the one the zeros began in read as a frame of its time alone (109, 236,
// 435). A file cut inside the header behind a whole block, its header as
// written or as of an earlier block: the bus's records, stepping on by more
// than they run on in time for, were no frames from the block's second on
// (1057, 1330: 19 lost; 1261, 534, 1024: 4). A file cut inside a block in
// which the bus's clock was set back, its header as of an earlier block: the
// block's records from the second on were no frames (24: 251 lost; 45: 361).
// A cluster of zeros from among the records of a file's one block, blocks
// of 2,000, on into the zeros behind the chain, the file header naming that
// block last: its records from the second on were no frames (100: 816 lost,
// 198: 1,431). A sector of zeros over a block header of a bus heard every
// 15 s, its clock set: the records before the zeros were taken for bytes
// they reach (117: 91 lost).
TEST(RulesOffWhole, AQuietBusDamagedReadJudgedKeepsWhatTheDamageLeftWhole) {
    recstore::RulesOff() = {recstore::Rule::kWhole, false};
    constexpr std::size_t kLastSector = 1;  // `at`: the file's last, part-filled sector zeroed
    const struct {
        std::uint32_t seed;
        std::size_t at, zeros;  // zeros 0: cut at `at`
        std::size_t asOf = 0;   // the header as of this block (0: as written)
    } cases[] = {{72, 16384, 4096},   {85, 4096, 4096},  {85, 35328, 512},   {90, 16384, 4096},  {147, 67072, 512},
                 {216, 28672, 4096},  {235, 20992, 512}, {1261, 8192, 512},  {24, 19456, 512},   {26, 45056, 4096},
                 {40, 36352, 512},    {45, 29184, 512},  {45, 45056, 4096},  {128, 9216, 512},   {138, 43008, 512},
                 {249, 10752, 512},   {620, 21504, 512}, {1057, 7168, 512},  {1057, 45056, 4096}, {40, kLastSector, 1},
                 {72, kLastSector, 1}, {138, kLastSector, 1}, {147, kLastSector, 1}, {534, kLastSector, 1},
                 {26, 43881, 0},      {45, 18833, 0},    {93, 91811, 0},     {128, 2005, 0},     {249, 9246, 0},
                 {408, 6739, 0},      {40, 77824, 4096}, {138, 45056, 4096}, {147, 118784, 4096}, {236, 102400, 4096},
                 {408, 28672, 4096},  {534, 8192, 4096}, {620, 16384, 4096}, {42, 512, 512},     {72, 46080, 512},
                 {90, 61952, 512},    {216, 13824, 512}, {236, 97792, 512},  {433, 44032, 512},  {1057, 27365, 0},
                 {1261, 1429, 0},     {534, 12342, 0, 14}, {1024, 199286, 0, 535}, {1330, 15121, 0, 28},
                 {24, 25605, 0, 2},   {45, 38021, 0, 2},   {128, 28672, 4096},  {109, 4096, 4096},  {236, kLastSector, 1},
                 {435, kLastSector, 1}, {249, 16384, 4096}, {100, 16384, 4096}, {198, 28672, 4096}, {117, 70144, 512}};
    for (const auto& c : cases) {
        const WholeShape s = ShapeOfSeed(c.seed);
        const std::size_t at = c.at == kLastSector ? s.bytes.size() / 512 * 512 : c.at;
        const std::size_t to = c.at == kLastSector ? s.bytes.size() : c.zeros != 0 ? at + c.zeros : s.bytes.size();
        const std::string bytes = c.asOf != 0 ? HeaderAsOfBlock(s.bytes, s.r, c.asOf) : s.bytes;
        SCOPED_TRACE(s.what + ": " + (c.asOf != 0 ? "its header as of block " + std::to_string(c.asOf) + ", " : "") +
                     (c.zeros != 0 ? std::to_string(to - at) + " zeros at " : "cut at ") + std::to_string(at));
        ASSERT_LT(at, to);
        const Account a = ReadAccount(c.zeros != 0 ? Zeroed(bytes, at, to - at) : bytes.substr(0, at));
        ExpectOnlyTouchedLost(a, Touched(s.r, {{at, to}}));
    }
    recstore::RulesOff() = {};
}

// Every shape cut anywhere, its header as written or as of an earlier
// block, read judged: what is read is what the cut left, as the whole-file
// check reads it. Quiet buses in blocks of 512 whose clock was set back in
// the block the end cut lost its records from the second on (24, 45).
TEST(RulesOffWhole, EveryShapeCutReadJudgedLosesOnlyWhatTheCutTook) {
    recstore::RulesOff() = {recstore::Rule::kWhole, false};
    for (std::uint32_t seed = 1; seed <= 48; ++seed) {
        const WholeShape s = ShapeOfSeed(seed);
        for (const Way way : {kStaleAndCut, kCut}) {
            const std::optional<DamagedShape> d = DamagedOneWay(s, seed, way);
            if (!d) continue;
            SCOPED_TRACE(s.what + ": " + d->what);
            ExpectOnlyTouchedLost(ReadAccount(d->bytes), Touched(s.r, d->touched), 0, d->kind);
        }
    }
    recstore::RulesOff() = {};
}

INSTANTIATE_TEST_SUITE_P(EachRule, RulesOff,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(recstore::Rule::kCount)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             std::string name = RuleName(static_cast<recstore::Rule>(std::get<0>(info.param)));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + (std::get<1>(info.param) ? "_always" : "_never");
                         });

}  // namespace rectest
