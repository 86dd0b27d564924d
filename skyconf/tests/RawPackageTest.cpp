/*
 * Checks the raw package format from both sides: what BuildRawPackage and Device::BuildRawPkt
 * produce goes through ParseRawPackage, and an outside Python CRC settles what a round trip
 * cannot, since a builder and a parser sharing one mistake would still agree. A built package
 * starts at its header, while the parser takes the received form with four bytes in front, so the
 * tests add those before parsing. The other tests pin how versions compare, which models have the
 * file store, and the byte layout of the interface's records.
 */
#include "skyconf/RawPackage.h"

#include "skyconf/Communication.h"
#include "skyconf/Device.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The range constructor keeps zero bytes, so a binary package reaches the file whole.
std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Each byte depends on its index and the seed alone, so a failure repeats. Seed 7 starts 0, 17,
// 33, from 7 >> 3, 138 >> 3 and 269 >> 3.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 131 + seed) >> 3);
    return v;
}

}  // namespace

// An independent CRC-16/MODBUS (crcmod) reads each package's length from its
// header, checks the first (16 + L) mod 65536 bytes and compares with the last two.
TEST(RawPackageTest, CrcAgreesWithAnIndependentImplementation) {
    testkit::TempDir dir;
    // The number of checked bytes wraps within this list: 65519 gives 65535, 65520 gives 0, 65535
    // gives 15, and 65536 gives 16, the header alone.
    const std::uint32_t lengths[] = {0, 1, 100, 65519, 65520, 65535, 65536};
    std::vector<std::string> files;
    for (std::uint32_t length : lengths) {
        RawPackageHeader h;
        h.serial = static_cast<std::uint8_t>(length);
        h.type = kRawFirmware;
        h.control = kRawControlFirmware;
        h.total = 7;
        h.number = 3;
        const auto data = Pattern(length, length);
        const auto package = BuildRawPackage(h, data.data(), length);
        // The 16-byte header and the two CRC bytes add 18 to the data, also when there is no data.
        ASSERT_EQ(package.size(), length + 18u);
        const std::string path = dir.file("p" + std::to_string(length));
        ASSERT_TRUE(testkit::WriteFile(path, Bytes(package)));
        files.push_back(path);

        // The received form (four leading bytes) reads back.
        std::vector<std::uint8_t> received = {9, 9, 9, 9};
        // The leading bytes are 9 here and 0 in the tests below, so the parser must not judge a
        // package by them.
        received.insert(received.end(), package.begin(), package.end());
        RawPackageHeader back;
        const std::uint8_t* at = nullptr;
        ASSERT_EQ(ParseRawPackage(received.data(), received.size(), &back, &at), RawParse::kOk) << length;
        EXPECT_EQ(back.length, length);
        EXPECT_EQ(back.total, 7u);
        EXPECT_EQ(back.number, 3u);
        EXPECT_EQ(back.serial, h.serial);
        // 4 leading bytes and 16 of header make 20. The pointer leads into the caller's buffer,
        // not to a copy, so it is valid only as long as that buffer.
        EXPECT_EQ(at, received.data() + 20);
    }
    const std::string script =
        "import crcmod.predefined, sys\n"
        "f = crcmod.predefined.mkCrcFun('modbus')\n"
        "for path in sys.argv[1:]:\n"
        "    b = open(path, 'rb').read()\n"
        "    n = int.from_bytes(b[12:16], 'big')\n"
        "    assert len(b) == n + 18\n"
        "    print('%d %d' % (n, f(b[:(16 + n) % 65536]) == int.from_bytes(b[-2:], 'big')))\n";
    // The script prints one line per file in argument order, which lets the loop below pair each
    // line with its length.
    auto r = testkit::RunPython(script, files);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    for (std::uint32_t length : lengths) {
        std::uint32_t n = 0;
        int ok = 0;
        ASSERT_TRUE(out >> n >> ok);
        EXPECT_EQ(n, length);
        EXPECT_EQ(ok, 1) << "data length " << length;
    }
}

TEST(RawPackageTest, MalformedPackagesAreRefused) {
    RawPackageHeader h;
    h.type = kRawRecordFile;
    const auto data = Pattern(10, 1);
    auto sent = BuildRawPackage(h, data.data(), 10);
    std::vector<std::uint8_t> good = {0, 0, 0, 0};
    // The received form has 4 + 16 + 10 + 2 = 32 bytes. An index in the cases is the package
    // offset plus 4: 25 is the sixth data byte, and 16 to 19 are the length field.
    good.insert(good.end(), sent.begin(), sent.end());
    RawPackageHeader out;
    const std::uint8_t* at = nullptr;
    struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        RawParse expected;
    } cases[] = {
        {"19 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 19), RawParse::kTooShort},
        {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), RawParse::kBadLength},
        {"one byte more", [&] { auto v = good; v.push_back(0); return v; }(), RawParse::kBadLength},
        {"data changed", [&] { auto v = good; v[25] ^= 1; return v; }(), RawParse::kBadCrc},
        {"length 2^32-1", [&] { auto v = good; v[16] = v[17] = v[18] = v[19] = 0xFF; return v; }(), RawParse::kBadLength},
    };
    // Overwriting the length field spoils the CRC as well, so expecting kBadLength there fixes the
    // order of the checks: length first, then CRC.
    for (const auto& c : cases) EXPECT_EQ(ParseRawPackage(c.bytes.data(), c.bytes.size(), &out, &at), c.expected) << c.name;
    // A package without data parses at 22 bytes, so a size of 30 is not what makes this too short:
    // the null pointer is.
    EXPECT_EQ(ParseRawPackage(nullptr, 30, &out, &at), RawParse::kTooShort);
}

TEST(RawPackageTest, FirmwareImagesAreCutIntoPackagesOf64KiB) {
    Communication comm;
    Device device(Communication::MakeHandle(1, 0), comm);
    // A full last package is not followed by an empty one, one byte beyond 65536 starts a second,
    // and an empty image gives no package at all.
    struct {
        std::size_t image;
        std::vector<std::uint32_t> sizes;
    } cases[] = {
        {1, {1}}, {65536, {65536}}, {65537, {65536, 1}}, {131072, {65536, 65536}}, {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const auto image = Pattern(c.image, 7);
        std::vector<std::vector<std::uint8_t>> packages;
        ASSERT_EQ(device.BuildRawPkt(&packages, image.data(), image.size()), c.sizes.size());
        std::size_t offset = 0;
        for (std::size_t n = 0; n < packages.size(); ++n) {
            std::vector<std::uint8_t> received = {0, 0, 0, 0};
            received.insert(received.end(), packages[n].begin(), packages[n].end());
            RawPackageHeader h;
            const std::uint8_t* data = nullptr;
            ASSERT_EQ(ParseRawPackage(received.data(), received.size(), &h, &data), RawParse::kOk);
            EXPECT_EQ(h.type, kRawFirmware);
            EXPECT_EQ(h.control, kRawControlFirmware);
            EXPECT_EQ(h.total, c.sizes.size());
            EXPECT_EQ(h.number, n + 1);
            ASSERT_EQ(h.length, c.sizes[n]);
            // For a full package the CRC spans 16 bytes, the header, so kOk does not vouch for the
            // data. Comparing with the image at the running offset also shows that the pieces are
            // in order, without gap or overlap.
            EXPECT_TRUE(std::equal(data, data + h.length, image.begin() + static_cast<std::ptrdiff_t>(offset)));
            offset += h.length;
        }
        // Each package has its own serial.
        if (packages.size() == 2) {
            // A built package has no leading bytes, so its serial is byte 0.
            EXPECT_NE(packages[0][0], packages[1][0]);
        }
    }
}

TEST(RawPackageTest, VersionsAndTheFileStoreModels) {
    // Parts compare as numbers (10 > 9), a leading v of either case is ignored, and missing parts
    // count as 0. An empty part is skipped, not read as 0: "1..2" equals "1.2".
    struct {
        const char* a;
        const char* b;
        int order;
    } versions[] = {
        {"V3.60.01", "v3.60", 1}, {"v3.60.0", "v3.60", 0}, {"V3.59", "v3.60", -1}, {"v1.00.22", "v1.00.21", 1},
        {"1..2", "1.2", 0},       {"", "0", 0},            {"v10.0", "v9.99", 1},
    };
    for (const auto& v : versions) EXPECT_EQ(Device::CompareVersions(v.a, v.b), v.order) << v.a << " " << v.b;

    // Type, model and firmware decide together. The rows bracket the first version accepted, 3.60
    // after 3.59 and 1.00.22 after 1.00.21; some models pass with no version, and TERVIX-KD2 under
    // tervix-kgy fails even at v9.
    struct {
        const char* devtype;
        const char* model;
        const char* fw;
        bool store;
    } models[] = {
        {"tervix-kgx", "TERVIX-KD2", "V3.60.01", true}, {"tervix-kgx", "TERVIX-KD2", "V3.59", false},
        {"tervix-kgx", "TERVIX-KD3", "v3.60", true},    {"can-common", "TERVIXFD-PB1", "v1.00.21", false},
        {"can-common", "TERVIXFD-PB2", "v1.00.22", true}, {"can-common", "TERVIXFD-PC2", "", true},
        {"tervix-kgy", "TERVIX-KE2", "", true},          {"tervix-kgy", "TERVIX-KD2", "v9", false},
    };
    for (const auto& m : models) {
        NVX_DeviceInfo info{};
        std::snprintf(info.devtype, sizeof(info.devtype), "%s", m.devtype);
        std::snprintf(info.model, sizeof(info.model), "%s", m.model);
        std::snprintf(info.FwVer, sizeof(info.FwVer), "%s", m.fw);
        EXPECT_EQ(Device::SupportsServerFileTransfer(info), m.store) << m.devtype << " " << m.model << " " << m.fw;
    }
}

TEST(RawPackageTest, RecordLayouts) {
    // A wrong size stops the build. The offsets below catch what a size cannot, such as two fields
    // of equal size changing places.
    static_assert(sizeof(NVX_DeviceInfo) == 442);
    static_assert(sizeof(NVX_UserData) == 44332);
    static_assert(sizeof(NVX_RecFileEntry) == 272);
    static_assert(sizeof(NVX_RecFileList) == 27212);
    EXPECT_EQ(offsetof(NVX_RecFileList, stopTime), 4u);
    EXPECT_EQ(offsetof(NVX_RecFileEntry, time), 4u);
    EXPECT_EQ(offsetof(NVX_UserData, deviceCount), 44328u);
}
