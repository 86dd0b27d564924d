// A handle released while a call on it still runs: the call finishes on its
// file object, which goes only when the call ends. Built with the library's
// sources and AddressSanitizer, so that a use after free fails the test; the
// library's own trace, seen through the debugger output, is the moment a read
// is under way.
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "platform/DebugOutput.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <string>

namespace rectest {
namespace gen = testkit::recgen;

namespace {

// Releases `handle` from inside the first trace line that holds `marker`.
class ReleaseWhenTraced {
public:
    ReleaseWhenTraced(int handle, std::string marker) : handle_(handle), marker_(std::move(marker)) {
        plat::SetDebugSink([this](const std::string& line) {
            if (!released_ && line.find(marker_) != std::string::npos) {
                released_ = true;
                DTU_Release(handle_);
            }
        });
    }
    ~ReleaseWhenTraced() { plat::SetDebugSink({}); }
    bool released() const { return released_; }

private:
    int handle_;
    std::string marker_;
    bool released_ = false;
};

}  // namespace

TEST(HandleLifetime, AReleaseDuringAReadLetsTheReadFinish) {
    gen::V3File file;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) file.blocks.push_back({gen::MakeV3Frames(20, seed), seed != 2});
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("record.CRF"), gen::BuildV3(file));
    const int handle = DTU_Create(DTU_KIND_RECORD_READER);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(OpenFile(handle, dir.file("record.CRF")));

    ReleaseWhenTraced release(handle, "GetItemInfo");
    std::string buffer(5242880, '\0');
    std::uint32_t consumed = 0, length = 0;
    std::uint8_t compressed = 0;
    EXPECT_TRUE(DTU_ReadAsFrm(handle, buffer.data(), 5242880, &consumed, &length, &compressed));
    ASSERT_TRUE(release.released());
    EXPECT_EQ(length, 60u * 80u);
    // The slot is empty now, and free for the next handle.
    EXPECT_EQ(DTU_IsFileOpened(handle), 0);
    EXPECT_FALSE(DTU_ReadAsFrm(handle, buffer.data(), 5242880, &consumed, &length, &compressed));
    EXPECT_EQ(DTU_Create(DTU_KIND_PLAIN), handle);
    DTU_Release(handle);
}

}  // namespace rectest
