// A bounded, seeded mutation run over both record-file readers, built with the
// library's sources under AddressSanitizer and UBSan: every mutated file opens,
// hands out its headers and is read to its end with a small and a large buffer.
// Nothing may crash, read outside its buffers or read forever; the damaged
// ranges a reader reports stay inside the file.
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/Mutation.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rectest {
namespace gen = testkit::recgen;

namespace {

std::string Version3Seed() {
    gen::V3File file;
    file.tmFirst = 1700000000;
    file.tmEnd = 1700000100;
    file.tmStart = 1699999990;
    for (std::uint32_t seed = 1; seed <= 5; ++seed)
        file.blocks.push_back({gen::MakeV3Frames(3 + seed, seed), seed % 2 == 1});
    return gen::BuildV3(file);
}

std::string Version2Seed() {
    gen::V2File file;
    file.time = 1672628645000;
    file.blocks.push_back({gen::MakeV2Frames(7, 1)});
    gen::V2Block wrapped{gen::MakeV2Frames(6, 2)};
    wrapped.wrapAt = 2;
    file.blocks.push_back(wrapped);
    return gen::BuildV2(file);
}

// Reads the open file to its end; false when the reads do not end.
bool ReadToTheEnd(int handle, std::vector<char>& buffer, std::uint64_t fileSize) {
    const auto bufferSize = static_cast<std::uint32_t>(buffer.size());
    std::uint64_t sum = 0;
    // Every read delivers or consumes something, or ends the data.
    const std::uint64_t bound = fileSize + 10;
    for (std::uint64_t reads = 0; reads < bound; ++reads) {
        std::uint32_t consumed = 0, length = 0;
        std::uint8_t compressed = 0;
        if (!DTU_ReadAsFrm(handle, buffer.data(), bufferSize, &consumed, &length, &compressed)) return true;
        if (length == 0 && !compressed) return true;
        const auto* data = compressed ? static_cast<const unsigned char*>(DTU_GetUnCompressData(handle))
                                      : reinterpret_cast<const unsigned char*>(buffer.data());
        if (!data) return true;
        for (std::uint32_t i = 0; i < length; i += 79) sum += data[i];  // touch what was handed out
        if (length) sum += data[length - 1];
    }
    return sum == sum + 1;  // never: the reads went on for too long
}

}  // namespace

TEST(RecordMutation, BoundedRunOverBothReaders) {
    const std::string seeds[] = {Version3Seed(), Version2Seed()};
    const std::vector<std::string> pieces = {std::string("\x03\x00", 2), std::string("\x02\x00", 2),
                                             std::string("\x01\x00\x00\x00", 4), std::string(12, '\0'),
                                             std::string(80, '\xFF'), std::string("\x78\x9C", 2)};
    testkit::Mutator mutator(0x5EC0BD, pieces);
    testkit::TempDir dir;
    const std::string path = dir.file("mutated.CRF");
    Handle reader(DTU_KIND_RECORD_READER);
    ASSERT_GE(reader.id(), 0);
    // The read sizes of a caller that reads frame by frame and of the export engine.
    std::vector<char> small(100), large(5242880);
    for (int i = 0; i < 2500; ++i) {
        const std::string& seed = seeds[i % 2];
        const std::string bytes = i < 2 ? seed : mutator.Mutate(seed, 256 * 1024);
        // Mutated whatever the part, so that each file is the same in every part
        // (LS_RECORD_MUTATION_PARTS, LS_RECORD_MUTATION_PART).
        if (!testkit::InEnvPart("LS_RECORD_MUTATION_PARTS", "LS_RECORD_MUTATION_PART", static_cast<std::size_t>(i))) continue;
        ASSERT_TRUE(testkit::WriteFile(path, bytes));
        for (std::vector<char>* buffer : {&small, &large}) {
            if (!OpenFile(reader, path)) continue;
            if (DTU_GetDataType(reader) == 1) {
                DTU_Ver3Header header{};
                DTU_GetVer3HeaderInfo(reader, &header);
            } else {
                DTU_Ver2Header header{};
                DTU_GetVer2HeaderInfo(reader, &header);
            }
            ASSERT_TRUE(ReadToTheEnd(reader, *buffer, bytes.size())) << "iteration " << i;
            DTU_DamagedBlock damaged{};
            for (std::uint32_t k = 0; DTU_GetDamagedBlock(reader, k, &damaged); ++k) {
                // A block the end of the file took whole is named where it began: at the end.
                // Every damaged range lies inside the file.
                ASSERT_LE(damaged.offset + damaged.length, bytes.size()) << "iteration " << i;
                ASSERT_GE(damaged.block, 1u) << "iteration " << i;
            }
            DTU_Close(reader);
        }
    }
}

}  // namespace rectest
