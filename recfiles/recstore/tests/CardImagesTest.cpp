// Record files as loggers and cards left them, kept as byte images in the
// outside test data (cards/, its README says what each must give): read in
// place, each held to what its bytes prove.
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace rectest {

namespace {

std::string CardImagePath(const std::string& name) { return testkit::TestDataDir() + "/cards/" + name + "/00000001.CRF"; }

std::uint32_t ImageLe32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
    return v;
}

// The whole records of the block whose header lies at file offset `at`, as
// written: a version-2 ring from its oldest, a version-3 block inflated;
// those the file's end leaves whole when it cuts the block.
std::vector<std::string> ImageBlock(const std::string& bytes, std::size_t at, bool v3) {
    std::vector<std::string> out;
    const std::size_t size = v3 ? 80 : 20, data = at + (v3 ? 12 : 8);
    std::string records;
    if (v3) {
        const std::uint32_t flags = ImageLe32(bytes, at), raw = ImageLe32(bytes, at + 4), stored = ImageLe32(bytes, at + 8);
        if (flags == 1) {
            records.resize(raw);
            uLongf length = raw;
            if (uncompress(reinterpret_cast<Bytef*>(records.data()), &length,
                           reinterpret_cast<const Bytef*>(bytes.data() + data), stored) != Z_OK)
                return out;
        } else {
            records = bytes.substr(data, std::min<std::size_t>(stored, bytes.size() - data));
        }
    } else {
        const std::uint32_t offs = ImageLe32(bytes, at), length = ImageLe32(bytes, at + 4);
        const std::string ring = bytes.substr(data, length);
        records = ring.substr(offs) + ring.substr(0, offs);
    }
    for (std::size_t k = 0; k + size <= records.size(); k += size) out.push_back(records.substr(k, size));
    return out;
}

// The blocks of the chain from the first, up to where it ends or a header of zeros begins.
std::vector<std::size_t> ImageChain(const std::string& bytes, bool v3) {
    std::vector<std::size_t> at;
    const std::size_t head = v3 ? 12 : 8;
    for (std::size_t k = v3 ? 64 : 24; k + head <= bytes.size();) {
        const std::uint32_t stored = ImageLe32(bytes, k + (v3 ? 8 : 4));
        if (stored == 0 || k + head + stored > bytes.size()) break;
        at.push_back(k);
        k += head + stored;
    }
    return at;
}

bool ImageCanFrame(const std::string& record) {
    const bool v3 = record.size() == 80;
    const std::uint32_t id = ImageLe32(record, v3 ? 8 : 4);
    const std::uint32_t flags = v3 ? static_cast<std::uint8_t>(record[12]) : static_cast<std::uint8_t>(record[8]);
    return (id >> 29) != 1 && (id >> 29) != 2 && (flags & 0x80) == 0;
}

// Whether `part` lies in `all` in its order.
bool InOrderAmong(const std::vector<std::string>& part, const std::vector<std::string>& all) {
    std::size_t k = 0;
    for (const std::string& record : all)
        if (k < part.size() && record == part[k]) ++k;
    return k == part.size();
}

struct CardImage {
    const char* name;
    bool v3;
    // The blocks (file offsets) whose records must come out; none: every block of the chain.
    std::vector<std::size_t> intact;
    // Before them, plain records [from, to) of a block whose header was lost.
    std::pair<std::size_t, std::size_t> headless;
    std::size_t records;  // of those blocks, whole
    std::size_t canFrames;
    bool damaged;         // a line of damage must be named (else none may be)
};

}  // namespace

TEST(CardImages, EachImageGivesWhatItsBytesProve) {
    const CardImage images[] = {
        {"undamaged-v2-quiet-bus-10h-rings-of-5", false, {}, {}, 3600, 3600, false},
        {"undamaged-v2-quiet-bus-40h-rings-of-20", false, {}, {}, 14400, 14400, false},
        {"undamaged-v2-last-record-ends-in-zeros", false, {}, {}, 1221, 1204, false},
        {"zeros-behind-v3-plain", true, {}, {}, 1270, 1260, false},
        {"power-loss-v2-header-never-updated", false, {}, {}, 174, 174, true},
        // (the second block cut by the end after 90 whole records)
        {"power-cut-v3-plain-mid-block", true, {64, 41036}, {}, 602, 602, true},
        // (the blocks before the lost cluster, and those wholly behind it)
        {"lost-cluster-v3-compressed", true, {64, 767, 1501, 2209, 2969, 9056, 10021}, {}, 441, 437, true},
        // (the first block's header and first records were in the lost sector:
        // its records wholly behind it, then the block behind it)
        {"first-sector-lost-v3-mixed", true, {41036}, {556, 41036}, 739, 739, true},
    };
    for (const CardImage& image : images) {
        SCOPED_TRACE(image.name);
        const std::string path = CardImagePath(image.name);
        const std::string bytes = testkit::ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        std::vector<std::string> expected;
        for (std::size_t at = image.headless.first; at + 80 <= image.headless.second; at += 80) expected.push_back(bytes.substr(at, 80));
        for (std::size_t at : image.intact.empty() ? ImageChain(bytes, image.v3) : image.intact) {
            const std::vector<std::string> block = ImageBlock(bytes, at, image.v3);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        ASSERT_EQ(expected.size(), image.records);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), ImageCanFrame)), image.canFrames);

        const Account a = ReadAccountAt(path);
        ASSERT_TRUE(a.header);
        if (image.damaged) {
            EXPECT_TRUE(InOrderAmong(expected, a.records)) << a.records.size() << " read\n" << a.Damage();
            EXPECT_FALSE(a.damage.empty());
        } else {
            EXPECT_TRUE(a.records == expected) << a.records.size() << " read\n" << a.Damage();
            EXPECT_EQ(a.Damage(), "");
        }
    }
}

namespace {

// What a damaged byte image must give: the records the plain reading of the
// file as the logger wrote it gives (`undamaged`: that image; none: the
// damaged file's own chain, read as written), less only those whose bytes or
// block header the damaged bytes `lost` touch, in order, nothing made up;
// the damage named, every count true or "at least" no more than was lost.
struct JudgedImage {
    const char* name;
    bool v3;
    const char* undamaged;
    Ranges lost;
    std::uint32_t kind;        // a kind of damage that must be among those named (0: any)
    std::size_t lostElsewhere;  // records lost beyond the file's bytes (the header's count past its end)
};

// The records of the chain of `bytes` in the plain reading's order, each
// with whether `lost` touches its bytes or its block's header.
std::vector<std::pair<std::string, bool>> ImageRecordsTouched(const std::string& bytes, bool v3, const Ranges& lost) {
    auto touches = [&](std::size_t from, std::size_t to) {
        return std::any_of(lost.begin(), lost.end(), [&](const auto& r) { return r.first < to && from < r.second; });
    };
    std::vector<std::pair<std::string, bool>> out;
    const std::size_t head = v3 ? 12 : 8, size = v3 ? 80 : 20;
    for (std::size_t at : ImageChain(bytes, v3)) {
        const std::uint32_t offs = v3 ? 0 : ImageLe32(bytes, at);
        const std::vector<std::string> records = ImageBlock(bytes, at, v3);
        const std::uint32_t stored = ImageLe32(bytes, at + (v3 ? 8 : 4));
        const bool packed = v3 && ImageLe32(bytes, at) == 1;
        for (std::size_t k = 0; k < records.size(); ++k) {
            // (A ring's k-th record from its oldest lies at its write position on.)
            const std::size_t place = at + head + (packed ? 0 : (offs + k * size) % stored);
            const bool hit = touches(at, at + head) || (packed ? touches(at + head, at + head + stored) : touches(place, place + size));
            out.emplace_back(records[k], hit);
        }
    }
    return out;
}

// Reads the image and holds it to what its bytes prove (a void function: an assertion ends one image alone).
void ExpectKeptAsWritten(const JudgedImage& image) {
    const std::string path = CardImagePath(image.name);
    const std::string bytes = testkit::ReadFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const std::string written = image.undamaged ? testkit::ReadFile(CardImagePath(image.undamaged)) : bytes;
    ASSERT_EQ(written.size(), bytes.size());
    const auto undamaged = ImageRecordsTouched(written, image.v3, image.lost);
    ASSERT_FALSE(undamaged.empty());

    ExpectOnlyTouchedLost(ReadAccountAt(path), undamaged, image.lostElsewhere, image.kind);
}

}  // namespace

TEST(CardImages, EachDamagedImageKeepsEveryRecordTheDamageLeftWhole) {
    const JudgedImage images[] = {
        // (every byte written, the header never brought up to date, every ring wrapped)
        {"power-loss-v2-quiet-bus-10h-rings-of-5-wrapped", false, nullptr, {}, DTU_DAMAGE_STALE, 0},
        // (one sector of the 40-hour recording read as zeros)
        {"lost-sector-v2-quiet-bus-40h-rings-of-20", false, "undamaged-v2-quiet-bus-40h-rings-of-20", {{113152, 113664}}, 0, 0},
        // (cut right behind its first block: the header counts 4,234 records)
        {"cut-v3-mixed-after-first-block", true, nullptr, {}, 0, 4233},
    };
    for (const JudgedImage& image : images) {
        SCOPED_TRACE(image.name);
        ExpectKeptAsWritten(image);
    }
}

}  // namespace rectest
