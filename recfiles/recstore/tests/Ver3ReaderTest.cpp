#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <optional>

#include <malloc.h>

#include <cstring>

namespace rectest {
namespace gen = testkit::recgen;

namespace {

struct OpenedV3 {
    testkit::TempDir dir;
    Handle handle{DTU_KIND_RECORD_READER};
    DTU_Ver3Header header{};
    bool headerOk = false;
    explicit OpenedV3(const std::string& bytes) {
        testkit::WriteFile(dir.file("record.CRF"), bytes);
        EXPECT_TRUE(OpenFile(handle, dir.file("record.CRF")));
        EXPECT_EQ(DTU_GetDataType(handle), 1);
        headerOk = DTU_GetVer3HeaderInfo(handle, &header);
    }
};

gen::V3Block Block(std::size_t frames, std::uint32_t seed, bool compressed) {
    gen::V3Block block;
    block.frames = gen::MakeV3Frames(frames, seed);
    block.compressed = compressed;
    return block;
}

// The one damaged range the reads named: its block, kind, offset and count,
// and its length when given.
struct OneDamage {
    std::uint32_t block, kind;
    std::uint64_t offset;
    std::uint32_t framesLost;
};
void ExpectOnlyDamage(int handle, const OneDamage& expected, std::optional<std::uint64_t> length = std::nullopt) {
    const auto damage = DamageOf(handle);
    ASSERT_EQ(damage.size(), 1u) << [&] { std::string t; for (auto& d : damage) t += std::to_string(d.block) + " kind " + std::to_string(d.kind) + " at " + std::to_string(d.offset) + " lost " + std::to_string(d.framesLost) + "\n"; return t; }();
    EXPECT_EQ(damage[0].block, expected.block);
    EXPECT_EQ(damage[0].kind, expected.kind);
    EXPECT_EQ(damage[0].offset, expected.offset);
    EXPECT_EQ(damage[0].framesLost, expected.framesLost);
    if (length) {
        EXPECT_EQ(damage[0].length, *length);
    }
}

gen::V3File FileOf(std::initializer_list<gen::V3Block> blocks) {
    gen::V3File file;
    file.tmFirst = 1700000000;
    file.tmEnd = 1700000100;
    file.tmStart = 1699999990;
    file.blocks = blocks;
    return file;
}

}  // namespace

TEST(Ver3Reader, ReadsBackExactlyForEveryBufferSize) {
    struct Layout {
        const char* what;
        gen::V3File file;
    };
    const Layout layouts[] = {
        {"plain", FileOf({Block(10, 1, false), Block(3, 2, false), Block(25, 3, false)})},
        {"zlib", FileOf({Block(10, 1, true), Block(3, 2, true), Block(25, 3, true)})},
        {"mixed", FileOf({Block(10, 1, false), Block(7, 2, true), Block(4, 3, false), Block(30, 4, true)})},
    };
    for (const Layout& layout : layouts) {
        std::string expected = gen::RecordingOrderV3(layout.file);
        for (std::uint32_t size : {1u, 79u, 80u, 100u, 812u, 1000u, 4096u, 5242880u}) {
            SCOPED_TRACE(std::string(layout.what) + " " + std::to_string(size));
            OpenedV3 f(gen::BuildV3(layout.file));
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(ReadAll(f.handle, size).data, expected);
            EXPECT_TRUE(DamageOf(f.handle).empty());
        }
    }
}

TEST(Ver3Reader, HeaderIsHandedOutWithLengthRepaired) {
    gen::V3File file = FileOf({Block(12, 1, false), Block(5, 2, true)});
    for (std::size_t i = 0; i < file.reserved.size(); ++i) file.reserved[i] = static_cast<std::uint8_t>(i + 1);
    file.tmOffs = 7;
    file.items = 17;
    const std::string body = gen::BuildV3(file).substr(64);
    struct Case {
        std::optional<std::uint32_t> stored;
        std::uint32_t expected;
    };
    const std::uint32_t real = static_cast<std::uint32_t>(body.size());
    for (Case c : {Case{std::nullopt, real}, Case{0u, real}, Case{0xFFFFFFFFu, real}, Case{real + 1, real},
                   Case{real - 100, real - 100}}) {
        SCOPED_TRACE(c.expected);
        file.len = c.stored;
        OpenedV3 f(gen::BuildV3(file));
        ASSERT_TRUE(f.headerOk);
        EXPECT_EQ(f.header.len, c.expected);
        EXPECT_EQ(f.header.ver, 3);
        EXPECT_EQ(f.header.type, file.type);
        EXPECT_EQ(f.header.tm_first, file.tmFirst);
        EXPECT_EQ(f.header.tm_end, file.tmEnd);
        EXPECT_EQ(f.header.tm_start, file.tmStart);
        EXPECT_EQ(f.header.tm_offs, 7u);
        EXPECT_EQ(f.header.items, 17u);
        EXPECT_EQ(std::memcmp(f.header.reserved, file.reserved.data(), 36), 0);
    }
    // 1,064 bytes with len 0xFFFFFFFF: 1,000.
    gen::V3File small;
    small.len = 0xFFFFFFFFu;
    OpenedV3 f(gen::BuildV3(small) + std::string(1000, '\0'));
    EXPECT_EQ(f.header.len, 1000u);
}

TEST(Ver3Reader, PlainBlocksSplitIntoLeftovers) {
    // Three plain blocks of 800 record bytes, read with 1,000 bytes.
    gen::V3File file = FileOf({Block(10, 1, false), Block(10, 2, false), Block(10, 3, false)});
    OpenedV3 f(gen::BuildV3(file));
    ReadResult read = ReadAll(f.handle, 1000);
    EXPECT_EQ(read.lengths, (std::vector<std::uint32_t>{1000, 1000, 400}));
    EXPECT_EQ(read.data, gen::RecordingOrderV3(file));
}

TEST(Ver3Reader, CompressedReadsInflateBeyondTheCallerBuffer) {
    gen::V3File file = FileOf({Block(200, 1, true), Block(100, 2, true)});
    OpenedV3 f(gen::BuildV3(file));
    std::vector<char> buffer(500, 'x');
    std::uint32_t consumed = 0, length = 0;
    std::uint8_t compressed = 0;
    ASSERT_TRUE(DTU_ReadAsFrm(f.handle, buffer.data(), 500, &consumed, &length, &compressed));
    EXPECT_EQ(compressed, 1);
    std::string expected = gen::RecordingOrderV3(file);
    ASSERT_GE(length, 16000u);
    EXPECT_EQ(std::string(static_cast<const char*>(DTU_GetUnCompressData(f.handle)), length),
              expected.substr(0, length));
    EXPECT_EQ(consumed, length + 12 * (length == expected.size() ? 2 : 1));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(500, 'x'));
}

TEST(Ver3Reader, ABlockWhoseHeaderAloneIsDamagedIsReadAndNamed) {
    // The second of four blocks with a header a logger never writes, its
    // stored bytes whole: its records lie between the headers around it
    // (plain), or its stream ends where the next block begins (compressed).
    // They are read, and the header named: its length alone (its flags
    // held), or the whole header (other bytes over its length may reach on
    // into its first record; a header that does not say its block is plain
    // tells not how many records the bytes held). A stream that does not
    // inflate is named with the frames it declared, and its block skipped.
    gen::V3Block good1 = Block(6, 1, true), good2 = Block(4, 2, false), good3 = Block(9, 3, true);
    const std::string g1 = gen::EncodeV3(good1.frames), g2 = gen::EncodeV3(good2.frames),
                      g3 = gen::EncodeV3(good3.frames), own = gen::EncodeV3(Block(5, 9, false).frames);
    const std::uint64_t damagedAt = 64 + gen::BuildV3Block(good1).size();
    auto with = [](bool compressed, std::optional<std::uint32_t> flags, std::optional<std::uint32_t> rawLen,
                   std::optional<std::uint32_t> len) {
        gen::V3Block block = Block(5, 9, compressed);
        block.flags = flags;
        block.rawLen = rawLen;
        block.len = len;
        return block;
    };
    auto shortBy = [](gen::V3Block block, std::uint32_t bytes) {
        block.len = static_cast<std::uint32_t>(gen::BuildV3Block(block).size() - 12 - bytes);
        if (!block.compressed) block.rawLen = block.len;
        return block;
    };
    gen::V3Block corrupt = Block(5, 9, true);
    corrupt.corruptStream = true;
    constexpr std::nullopt_t none = std::nullopt;
    struct Case {
        const char* what;
        gen::V3Block damaged;
        std::size_t from;  // its first record read (5: none)
        std::uint32_t kind;
        std::uint32_t framesLost;
    };
    const Case cases[] = {
        {"compress 2", with(true, 2, none, none), 0, DTU_DAMAGE_HEADER, 0},
        {"encrypt 1", with(false, 0x10, none, none), 0, DTU_DAMAGE_HEADER, 0},
        {"res not 0", with(false, 0x100, none, none), 0, DTU_DAMAGE_HEADER, 0},
        {"plain raw_len above len", with(false, none, 320, none), 0, DTU_DAMAGE_LENGTH, 0},
        {"raw_len beyond any block", with(true, none, 0xFFFFFF00u, none), 0, DTU_DAMAGE_LENGTH, 0},
        {"zero lengths (a header of zeros)", with(false, none, 0, 0), 0, DTU_DAMAGE_ZEROS, 0},
        {"flags 7, a length into a block", with(false, 7, none, 100), 1, DTU_DAMAGE_RECORDS, DTU_FRAMES_UNKNOWN},
        {"flags 7, a length past the end", with(false, 7, none, 1u << 30), 1, DTU_DAMAGE_RECORDS, DTU_FRAMES_UNKNOWN},
        {"plain length past the end", with(false, none, 80u << 12, 80u << 12), 0, DTU_DAMAGE_LENGTH, 0},
        {"deflated length past the end", with(true, none, none, 1u << 20), 0, DTU_DAMAGE_LENGTH, 0},
        // (Its records would not fit where its header sizes them: counted.)
        {"raw_len too small", with(true, none, 160, none), 5, DTU_DAMAGE_INFLATE, 5},
        {"raw_len too large", with(true, none, 480, none), 0, DTU_DAMAGE_LENGTH, 0},
        {"deflated length 10 short", shortBy(Block(5, 9, true), 10), 0, DTU_DAMAGE_LENGTH, 0},
        {"deflated length 100 short", shortBy(Block(5, 9, true), 100), 0, DTU_DAMAGE_LENGTH, 0},
        {"plain length 3 records short", shortBy(Block(5, 9, false), 240), 0, DTU_DAMAGE_LENGTH, 0},
        {"corrupt zlib stream", corrupt, 5, DTU_DAMAGE_INFLATE, 5},
    };
    for (const Case& c : cases) {
        for (std::uint32_t size : {100u, 5242880u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size));
            OpenedV3 f(gen::BuildV3(FileOf({good1, c.damaged, good2, good3})));
            EXPECT_EQ(ReadAll(f.handle, size).data, g1 + own.substr(c.from * 80) + g2 + g3);
            const auto damage = DamageOf(f.handle);
            ASSERT_EQ(damage.size(), 1u);
            EXPECT_EQ(damage[0].block, 2u);
            EXPECT_EQ(damage[0].offset, damagedAt);
            EXPECT_EQ(damage[0].kind, c.kind);
            EXPECT_EQ(damage[0].framesLost, c.framesLost);
        }
    }
}

TEST(Ver3Reader, ReadsPastARunOfDamagedBlocks) {
    // Only damaged blocks within the reach of one read, then good ones: the read
    // goes on to them instead of reporting the end of the data. (Those whose
    // headers alone were hit are read.)
    gen::V3Block bad1 = Block(5, 7, true), bad2 = Block(3, 8, true), bad3 = Block(4, 9, false);
    bad1.corruptStream = true;
    bad2.flags = 0x20;
    bad3.flags = 0x300;
    gen::V3Block good = Block(6, 1, true), tail = Block(2, 2, false);
    for (std::uint32_t size : {80u, 5242880u}) {
        SCOPED_TRACE(size);
        OpenedV3 f(gen::BuildV3(FileOf({bad1, bad2, bad3, good, tail})));
        EXPECT_EQ(ReadAll(f.handle, size).data, gen::EncodeV3(bad2.frames) + gen::EncodeV3(bad3.frames) +
                                                    gen::EncodeV3(good.frames) + gen::EncodeV3(tail.frames));
        const auto damage = DamageOf(f.handle);
        ASSERT_EQ(damage.size(), 3u);
        EXPECT_EQ(damage[0].block, 1u);
        EXPECT_EQ(damage[0].offset, 64u);
        EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_INFLATE});
        EXPECT_EQ(damage[1].block, 2u);
        EXPECT_EQ(damage[2].block, 3u);
        EXPECT_EQ(damage[2].offset, 64 + gen::BuildV3Block(bad1).size() + gen::BuildV3Block(bad2).size());
    }
    // A file without damage reports none; a reopen forgets what the last file had.
    OpenedV3 f(gen::BuildV3(FileOf({bad1, good})));
    ReadAll(f.handle, 5242880);
    EXPECT_EQ(DamageOf(f.handle).size(), 1u);
    testkit::WriteFile(f.dir.file("clean.CRF"), gen::BuildV3(FileOf({good, tail})));
    ASSERT_TRUE(OpenFile(f.handle, f.dir.file("clean.CRF")));
    EXPECT_EQ(ReadAll(f.handle, 5242880).data, gen::EncodeV3(good.frames) + gen::EncodeV3(tail.frames));
    EXPECT_TRUE(DamageOf(f.handle).empty());
}

TEST(Ver3Reader, CutLastBlock) {
    gen::V3Block first = Block(6, 1, true);
    const std::string g1 = gen::EncodeV3(first.frames);
    // Whether the header counts the cut block or not, what the logger wrote
    // after it nothing tells: the least it lost is its own records.
    for (bool counted : {true, false}) {
        SCOPED_TRACE(counted);
        {
            // Plain, cut after 3.5 of 8 records: its 3 whole records are delivered.
            gen::V3Block last = Block(8, 2, false);
            gen::V3File file = FileOf({first, last});
            if (!counted) file.len = 0;
            file.cutBytes = 360;
            for (std::uint32_t size : {80u, 200u, 5242880u}) {
                OpenedV3 f(gen::BuildV3(file));
                EXPECT_EQ(ReadAll(f.handle, size).data, g1 + gen::EncodeV3(last.frames).substr(0, 240)) << size;
                // (A header whose length and count were never written is named first.)
                auto damage = DamageOf(f.handle);
                ASSERT_EQ(damage.size(), counted ? 1u : 2u);
                if (!counted) {
                    EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_STALE});
                }
                damage.erase(damage.begin(), damage.end() - 1);
                EXPECT_EQ(damage[0].block, 2u);
                EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_CUT});
                EXPECT_EQ(damage[0].framesLost, 5u);  // 4.5 records missing
                EXPECT_EQ(damage[0].flags, std::uint32_t{DTU_LOST_AT_LEAST});
            }
        }
        {
            // Compressed and cut: what came before is delivered, then the data end.
            gen::V3File file = FileOf({first, Block(30, 3, true)});
            if (!counted) file.len = 0;
            file.cutBytes = 20;
            OpenedV3 f(gen::BuildV3(file));
            EXPECT_EQ(ReadAll(f.handle, 5242880).data, g1);
            auto damage = DamageOf(f.handle);
            ASSERT_EQ(damage.size(), counted ? 1u : 2u);
            damage.erase(damage.begin(), damage.end() - 1);
            EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_CUT});
            EXPECT_EQ(damage[0].framesLost, 30u);
            EXPECT_EQ(damage[0].flags, std::uint32_t{DTU_LOST_AT_LEAST});
        }
    }
}

TEST(Ver3Reader, PlainReadNeverInflatesPastTheCallerBuffer) {
    // A plain block that nearly fills the request ends the survey; the
    // compressed block behind it does not fit in the rest of the caller's
    // buffer and waits for the next read.
    gen::V3Block plain = Block(13, 1, false);  // 1,040 bytes
    gen::V3Block packed = Block(100, 2, true);
    gen::V3File file = FileOf({plain, packed});
    OpenedV3 f(gen::BuildV3(file));
    const std::uint32_t size = 1050;
    std::vector<char> buffer(size + 10000, '\x5A');
    std::uint32_t consumed = 0, length = 0;
    std::uint8_t compressed = 0;
    ASSERT_TRUE(DTU_ReadAsFrm(f.handle, buffer.data(), size, &consumed, &length, &compressed));
    EXPECT_EQ(compressed, 0);
    EXPECT_EQ(length, 1040u);
    EXPECT_EQ(std::string(buffer.data() + size, 10000), std::string(10000, '\x5A'));
    std::string rest = ReadAll(f.handle, size).data;
    EXPECT_EQ(std::string(buffer.data(), 1040) + rest, gen::RecordingOrderV3(file));
}

namespace {

// Every read of a file: its result, bytes and the damage noted, by either call.
struct Reads {
    std::vector<bool> results;
    std::vector<std::string> data;
    std::vector<DTU_DamagedBlock> damage;
    std::uint32_t largestPiece = 0;
    int keptReads = 0, unkeptReads = 0;  // reads in pieces that said they keep every piece, and not
};

Reads ReadWhole(const std::string& path, std::uint32_t bufferSize) {
    Reads r;
    Handle h(DTU_KIND_RECORD_READER);
    EXPECT_TRUE(OpenFile(h, path));
    std::vector<char> buffer(bufferSize);
    for (int i = 0; i < 1000; ++i) {
        std::uint32_t consumed = 0, length = 0;
        std::uint8_t compressed = 0;
        const bool ok = DTU_ReadAsFrm(h, buffer.data(), bufferSize, &consumed, &length, &compressed);
        r.results.push_back(ok);
        if (!ok) break;
        const char* data = compressed ? static_cast<const char*>(DTU_GetUnCompressData(h)) : buffer.data();
        r.data.emplace_back(data, length);
    }
    r.damage = DamageOf(h);
    return r;
}

Reads ReadPieces(const std::string& path, std::uint32_t bufferSize, std::uint32_t workers, std::uint32_t pieceBytes) {
    Reads r;
    Handle h(DTU_KIND_RECORD_READER);
    EXPECT_TRUE(OpenFile(h, path));
    DTU_SetParam(h, DTU_PARAM_WORKERS, &workers);
    if (pieceBytes != 0) DTU_SetParam(h, DTU_PARAM_PIECE_BYTES, &pieceBytes);
    std::vector<char> buffer(bufferSize);
    // The pieces of the last read as they are at its end, when the reads
    // since the open delivered the file's last records: they stay so.
    std::vector<std::pair<const char*, std::string>> last;
    auto unchanged = [](const std::vector<std::pair<const char*, std::string>>& pieces) {
        for (const auto& [at, bytes] : pieces)
            if (std::memcmp(at, bytes.data(), bytes.size()) != 0) return false;
        return true;
    };
    for (int i = 0; i < 1000; ++i) {
        std::uint32_t consumed = 0, length = 0;
        // What the sink got, and the two pieces before as it got them: their
        // bytes stay as they were until the second piece after them is taken;
        // every piece of the read, when the reader says it keeps them.
        struct Got {
            int handle = -1;
            std::string joined;
            const char* before[2] = {nullptr, nullptr};
            std::string beforeBytes[2];
            std::uint32_t largest = 0;
            std::uint32_t kept = 0;
            std::vector<std::pair<const char*, std::string>> pieces;
        } got;
        got.handle = h;
        auto sink = [](void* context, const void* data, std::uint32_t n, std::uint32_t) {
            EXPECT_EQ(n % 80, 0u);  // whole records only
            auto& g = *static_cast<Got*>(context);
            for (int k = 0; k < 2; ++k) {
                if (g.before[k]) {
                    EXPECT_EQ(std::memcmp(g.before[k], g.beforeBytes[k].data(), g.beforeBytes[k].size()), 0);
                }
            }
            std::uint32_t kept = 0;
            EXPECT_TRUE(DTU_GetParam(g.handle, DTU_GETPARAM_V3_PIECES_KEPT, &kept));
            if (!g.pieces.empty()) {
                EXPECT_EQ(kept, g.kept);  // the same for the whole read
            }
            g.kept = kept;
            if (kept) {
                for (const auto& [at, bytes] : g.pieces) EXPECT_EQ(std::memcmp(at, bytes.data(), bytes.size()), 0);
            }
            g.before[1] = g.before[0];
            g.beforeBytes[1].swap(g.beforeBytes[0]);
            g.before[0] = static_cast<const char*>(data);
            g.beforeBytes[0].assign(g.before[0], n);
            g.pieces.emplace_back(g.before[0], g.beforeBytes[0]);
            g.joined.append(g.before[0], n);
            g.largest = std::max(g.largest, n);
        };
        const bool ok = DTU_ReadInPieces(h, buffer.data(), bufferSize, &consumed, &length, sink, &got);
        EXPECT_TRUE(unchanged(last)) << "read " << i;
        if (!got.pieces.empty()) {
            EXPECT_TRUE(!got.kept || unchanged(got.pieces)) << "read " << i;
            (got.kept ? r.keptReads : r.unkeptReads) += 1;
        }
        std::uint32_t all = 0;
        EXPECT_TRUE(DTU_GetParam(h, DTU_GETPARAM_V3_READ_ALL, &all));
        if (!last.empty()) {
            EXPECT_TRUE(got.pieces.empty()) << "a read after the last records, read " << i;
        }
        if (all) {
            // As they are now: a read of many pieces filled some of its batches twice.
            last = got.pieces;
            for (auto& [at, bytes] : last) bytes.assign(at, bytes.size());
        }
        r.results.push_back(ok);
        if (!ok) break;
        EXPECT_EQ(got.joined.size(), length);
        r.data.push_back(got.joined);
        r.largestPiece = std::max(r.largestPiece, got.largest);
    }
    r.damage = DamageOf(h);
    return r;
}

}  // namespace

TEST(Ver3Reader, ReadsInPiecesDeliverWhatWholeReadsDeliver) {
    auto blocks = [](int n, int corrupt, int plainEvery) {
        gen::V3File file = FileOf({});
        for (int b = 0; b < n; ++b) {
            gen::V3Block block = Block(800, static_cast<std::uint32_t>(b + 1), plainEvery == 0 || b % plainEvery != 0);
            block.corruptStream = b == corrupt && block.compressed;
            file.blocks.push_back(block);
        }
        return file;
    };
    struct Layout {
        const char* what;
        gen::V3File file;
        bool sound = false;  // every block inflates: no piece is read block by block
    };
    // A piece holds 1 MiB of records: 17 blocks and more make several.
    gen::V3File cut = blocks(20, -1, 0);
    cut.cutBytes = 5000;
    gen::V3File stale = blocks(20, -1, 0);
    stale.len = static_cast<std::uint32_t>(gen::BlockOffsetsV3(stale)[9] - 64);
    gen::V3File twice = blocks(20, -1, 0);
    twice.blocks.insert(twice.blocks.begin() + 11, twice.blocks[4]);
    gen::V3File late = blocks(7, -1, 3);  // its plain blocks: 0, 3 and 6
    late.blocks[3].frames[100].time += 3 * 86400ull * 1000000;  // days after the file's last time
    int kept = 0, unkept = 0;
    const Layout layouts[] = {
        {"deflated, several pieces", blocks(20, -1, 0), true},
        {"deflated, many pieces", blocks(60, -1, 0), true},
        {"a block that does not inflate in a later piece", blocks(20, 18, 0)},
        {"the first block does not inflate", blocks(20, 0, 0)},
        {"plain blocks among deflated ones", blocks(20, -1, 7)},
        {"cut by the end of the file", cut},
        {"a header that counts only 9 blocks", stale},
        {"a block written twice", twice},
        {"a record whose time lies outside the file's", late},
    };
    testkit::TempDir dir;
    for (const Layout& layout : layouts) {
        const std::string path = dir.file("r.CRF");
        ASSERT_TRUE(testkit::WriteFile(path, gen::BuildV3(layout.file)));
        for (std::uint32_t bufferSize : {300000u, 5242880u}) {
            const Reads whole = ReadWhole(path, bufferSize);
            // Pieces smaller than the reader's own (two blocks of 64,000 bytes) deliver the same.
            for (auto [workers, pieceBytes] : {std::pair{1u, 0u}, {4u, 0u}, {4u, 128u << 10}}) {
                SCOPED_TRACE(std::string(layout.what) + ", buffer " + std::to_string(bufferSize) + ", workers " +
                             std::to_string(workers) + ", piece bytes " + std::to_string(pieceBytes));
                const Reads pieces = ReadPieces(path, bufferSize, workers, pieceBytes);
                kept += pieces.keptReads;
                unkept += pieces.unkeptReads;
                EXPECT_EQ(pieces.results, whole.results) << layout.what << " " << bufferSize << " " << workers;
                EXPECT_TRUE(pieces.data == whole.data) << layout.what << " " << bufferSize << " " << workers;
                if (pieceBytes != 0 && layout.sound) {
                    EXPECT_LE(pieces.largestPiece, pieceBytes) << layout.what;
                }
                ASSERT_EQ(pieces.damage.size(), whole.damage.size()) << layout.what;
                for (std::size_t i = 0; i < whole.damage.size(); ++i)
                    EXPECT_EQ(std::memcmp(&pieces.damage[i], &whole.damage[i], sizeof(DTU_DamagedBlock)), 0)
                        << layout.what << " " << i;
            }
        }
    }
    // Reads of a few pieces, which keep them all, and of many, which do not.
    EXPECT_GT(kept, 0);
    EXPECT_GT(unkept, 0);
}

TEST(Ver3Reader, AShortRecordingsReaderKeepsNoMoreThanItsFile) {
    // A card holds hundreds of short recordings, read beside each other by
    // readers that keep their areas from file to file: what a reader keeps
    // after a short file (counted by the allocator, while it stays open) is
    // of that file's size, not of the reader's largest areas.
    gen::V3File file = FileOf({Block(200, 1, true)});  // 16,000 bytes of records
    const std::string bytes = gen::BuildV3(file);
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("r.CRF"), bytes));
    Handle h(DTU_KIND_RECORD_READER);
    ASSERT_TRUE(OpenFile(h, dir.file("r.CRF")));
    const std::uint32_t workers = 1;
    DTU_SetParam(h, DTU_PARAM_WORKERS, &workers);
    std::vector<char> buffer(1u << 20);
    auto heldByAllocator = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    std::size_t delivered = 0;
    auto sink = [](void* context, const void*, std::uint32_t n, std::uint32_t) {
        *static_cast<std::size_t*>(context) += n;
    };
    const std::size_t before = heldByAllocator();
    std::uint32_t consumed = 0, length = 0;
    ASSERT_TRUE(DTU_ReadInPieces(h, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &consumed, &length,
                                 sink, &delivered));
    const std::size_t after = heldByAllocator();
    EXPECT_EQ(delivered, 16000u);
    // Besides the records and the file: the thread's decompressor and the reader's pool, made once.
    EXPECT_LE(after - std::min(after, before), 16000u + bytes.size() + (24u << 10)) << "kept " << after - before;
}

TEST(Ver3Reader, TheBlocksReadCostEightBytesEachAndCopiesAreStillFound) {
    // A reader notes every block it reads, to tell a block written twice;
    // cards hold recordings of tens of thousands of blocks. What it keeps
    // (counted by the allocator while the file stays open) grows by a few
    // bytes a block, and copies of blocks noted long before, or just before,
    // are found all the same.
    auto heldByAllocator = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    constexpr std::uint32_t kFrames = 16000;
    struct Held {
        std::size_t bytes;
        std::vector<DTU_DamagedBlock> damage;
    };
    // Each copy of block `first` put in behind block `second` (counted from 0 among the blocks written).
    auto readKeeping = [&](std::uint32_t framesPerBlock, const std::vector<std::pair<std::size_t, std::size_t>>& copies) {
        gen::V3File file = FileOf({});
        for (std::uint32_t k = 0; k < kFrames / framesPerBlock; ++k) {
            // A second a block: the blocks go on from each other in time.
            // Compressed: the records of plain ones are kept for copies of
            // their own (a grid a block), which this does not count.
            gen::V3Block block;
            block.compressed = true;
            block.frames = gen::MakeV3Frames(framesPerBlock, k + 1, 1700000000000000ull + k * 1000000ull);
            file.blocks.push_back(std::move(block));
        }
        const std::vector<gen::V3Block> written = file.blocks;
        for (auto it = copies.rbegin(); it != copies.rend(); ++it)
            file.blocks.insert(file.blocks.begin() + static_cast<std::ptrdiff_t>(it->second + 1), written[it->first]);
        OpenedV3 f(gen::BuildV3(file));
        const std::size_t before = heldByAllocator();
        const ReadResult read = ReadAll(f.handle, 1u << 20);
        EXPECT_EQ(read.data.size(), std::size_t{kFrames} * 80);
        return Held{heldByAllocator() - std::min(heldByAllocator(), before), DamageOf(f.handle)};
    };
    const Held few = readKeeping(1000, {});
    const Held many = readKeeping(1, {});
    EXPECT_TRUE(few.damage.empty());
    EXPECT_TRUE(many.damage.empty());
    const double perBlock = (static_cast<double>(many.bytes) - static_cast<double>(few.bytes)) / (kFrames - 16);
    // Eight bytes a block, at most twice that while the table has room to grow.
    EXPECT_LE(perBlock, 16.0) << "kept " << many.bytes << " bytes for " << kFrames << " blocks, " << few.bytes
                              << " for 16";

    // Copies of the first block and of one in the middle, put in where the
    // blocks around them go on from each other, and of the last, written
    // again right after itself: what shows them copies (equal bytes alone do not).
    const Held copied = readKeeping(1, {{0, 100}, {9000, 12000}, {kFrames - 1, kFrames - 1}});
    ASSERT_EQ(copied.damage.size(), 3u);
    const std::uint32_t numbers[] = {102, 12003, kFrames + 3};
    for (std::uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(copied.damage[k].kind, static_cast<std::uint32_t>(DTU_DAMAGE_DUPLICATE));
        EXPECT_EQ(copied.damage[k].block, numbers[k]);
    }
}

TEST(Ver3Loss, StaleHeaderLengthStillReadsEveryBlock) {
    // The logger lost power before it counted the last blocks in the header.
    const gen::V3File sound = FileOf({Block(10, 1, true), Block(7, 2, false), Block(12, 3, true), Block(5, 4, false)});
    const std::vector<std::size_t> at = gen::BlockOffsetsV3(sound);
    for (std::size_t counted = 1; counted <= 3; ++counted) {
        gen::V3File file = sound;
        file.len = static_cast<std::uint32_t>(at[counted] - 64);
        for (std::uint32_t size : {100u, 5242880u}) {
            SCOPED_TRACE(std::to_string(counted) + " " + std::to_string(size));
            OpenedV3 f(gen::BuildV3(file));
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(f.header.len, at[counted] - 64);  // handed out as the file has it
            EXPECT_EQ(ReadAll(f.handle, size).data, gen::RecordingOrderV3(file));
            const auto damage = DamageOf(f.handle);
            ASSERT_EQ(damage.size(), 1u);
            EXPECT_EQ(damage[0].block, counted + 1);
            EXPECT_EQ(damage[0].kind, std::uint32_t{DTU_DAMAGE_STALE});
            EXPECT_EQ(damage[0].offset, at[counted]);
            // What blocks behind its count were lost, nothing tells.
            EXPECT_EQ(damage[0].framesLost, DTU_FRAMES_UNKNOWN);
        }
    }
}

TEST(Ver3Loss, ACutCountsOnlyTheFramesItCanKnow) {
    // Four blocks of 10 records; the header counts all of them.
    const gen::V3File file = FileOf({Block(10, 1, true), Block(10, 2, false), Block(10, 3, true), Block(10, 4, false)});
    const std::string whole = gen::BuildV3(file);
    const std::vector<std::size_t> at = gen::BlockOffsetsV3(file);
    const std::string g1 = gen::EncodeV3(file.blocks[0].frames), g2 = gen::EncodeV3(file.blocks[1].frames);
    constexpr std::uint32_t kUnknown = DTU_FRAMES_UNKNOWN;
    struct Case {
        const char* what;
        std::size_t size;  // of the file left (a cut counts the least it lost)
        std::string expected;
        std::uint32_t block, kind;
        std::uint64_t offset;
        std::uint32_t framesLost;
    };
    const Case cases[] = {
        // The blocks after the cut one are gone too: what they held the
        // header's count tells at least (each of its blocks a record at
        // least, and no fewer record bytes than stored): 10 and 9 of 20;
        // 7 and 12 of 27.
        {"inside block 3 (deflated)", at[2] + 40, g1 + g2, 3, DTU_DAMAGE_CUT, at[2], 19},
        {"inside block 2 (plain)", at[1] + 12 + 250, g1 + g2.substr(0, 240), 2, DTU_DAMAGE_CUT, at[1], 19},
        {"at the end of block 2", at[2], g1 + g2, 3, DTU_DAMAGE_MISSING, at[2], kUnknown},
        // The last block counted: its own records, and what followed it nothing tells.
        {"inside block 4 (plain)", at[3] + 12 + 250,
         g1 + g2 + gen::EncodeV3(file.blocks[2].frames) + gen::EncodeV3(file.blocks[3].frames).substr(0, 240), 4,
         DTU_DAMAGE_CUT, at[3], 7},
    };
    for (const Case& c : cases) {
        for (std::uint32_t size : {100u, 5242880u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size));
            OpenedV3 f(whole.substr(0, c.size));
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(ReadAll(f.handle, size).data, c.expected);
            ExpectOnlyDamage(f.handle, {c.block, c.kind, c.offset, c.framesLost});
        }
    }
}

TEST(Ver3Loss, DamageIsNamedWithItsRangeAndCount) {
    // A plain block of 20 records between two compressed ones; header times
    // as the logger writes them.
    const gen::V3File file = FileOf({Block(10, 1, true), Block(20, 2, false), Block(10, 3, true)});
    const std::string whole = gen::BuildV3(file);
    const std::vector<std::size_t> at = gen::BlockOffsetsV3(file);
    const std::string g1 = gen::EncodeV3(file.blocks[0].frames), g2 = gen::EncodeV3(file.blocks[1].frames),
                      g3 = gen::EncodeV3(file.blocks[2].frames);
    const std::size_t data = at[1] + 12;
    // Times a clock step put two days beyond the header's last are frames,
    // in a plain block as in an inflated one. (A step moves every frame
    // after it: one frame alone out and back is bytes over its time.)
    gen::V3File stepped = file;
    for (std::size_t k = 8; k < stepped.blocks[1].frames.size(); ++k)
        stepped.blocks[1].frames[k].time = (1700000100ull + 2 * 86400) * 1000000 + k;
    stepped.blocks[2].frames[4].time = (1700000100ull + 2 * 86400) * 1000000;
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
        std::uint32_t block, kind;
        std::uint64_t offset, length;
        std::uint32_t framesLost;
    };
    std::string zeros = whole;
    std::fill_n(zeros.begin() + static_cast<std::ptrdiff_t>(data + 5 * 80), 4 * 80, '\0');
    const Case cases[] = {
        // Zeros on records 5 to 8 of the plain block: those, where they lie.
        {"zeros in a plain block", zeros, g1 + g2.substr(0, 5 * 80) + g2.substr(9 * 80) + g3, 2, DTU_DAMAGE_ZEROS,
         data + 5 * 80, 4 * 80, 4},
        // Block 1 written again after block 2: its copy is left out. The
        // header counts all but the copy, so it took no block's place.
        {"written twice", whole.substr(0, at[2]) + whole.substr(at[0], at[1] - at[0]) + whole.substr(at[2]),
         g1 + g2 + g3, 3, DTU_DAMAGE_DUPLICATE, at[2], at[1] - at[0], 0},
    };
    {
        OpenedV3 f(gen::BuildV3(stepped));
        EXPECT_EQ(ReadAll(f.handle, 5242880).data, gen::RecordingOrderV3(stepped));
        EXPECT_TRUE(DamageOf(f.handle).empty());
    }
    for (const Case& c : cases) {
        for (std::uint32_t size : {100u, 5242880u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size));
            OpenedV3 f(c.bytes);
            ASSERT_TRUE(f.headerOk);
            EXPECT_EQ(ReadAll(f.handle, size).data, c.expected);
            ExpectOnlyDamage(f.handle, {c.block, c.kind, c.offset, c.framesLost}, c.length);
        }
    }
}

}  // namespace rectest
