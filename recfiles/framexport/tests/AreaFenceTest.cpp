// Under AddressSanitizer the room of an area beyond its items, and the whole
// of an area on the run's shelf, are fenced: a write past what an area holds,
// or into an area given back, is reported like any other overrun, though the
// sanitizer never saw the area made. Other builds have no fence to test.
#include "recfiles/framexport/RunMemory.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

#ifdef PLAT_FENCE_AREAS
constexpr bool kFenced = true;
#else
constexpr bool kFenced = false;
#endif
constexpr const char* kReport = "AddressSanitizer: use-after-poison";

void Touch(char* at) { *static_cast<volatile char*>(at) = 1; }

// Each area as its owner sees it after its last resize: the last item may be
// written, the byte after it not.
TEST(AreaFence, AWritePastTheItemsIsReported) {
    if (!kFenced) GTEST_SKIP() << "only an AddressSanitizer build fences areas";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(plat::RawArea<char>&)> make;
    };
    const Case cases[] = {
        {"mapped", [](plat::RawArea<char>& a) { a.MapFromSystem(), a.Resize(1000); }},
        {"mapped, grown where it lies", [](plat::RawArea<char>& a) { a.MapFromSystem(), a.Resize(100), a.Resize(3001); }},
        {"mapped, shrunk where it lies", [](plat::RawArea<char>& a) { a.MapFromSystem(), a.Resize(4000), a.Resize(3000); }},
        {"mapped, moved", [](plat::RawArea<char>& a) { a.MapFromSystem(), a.Resize(100), a.Resize(70001); }},
        {"in large pages", [](plat::RawArea<char>& a) { a.Resize((std::size_t{5} << 20) + 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::RawArea<char> area;
        c.make(area);
        Touch(area.data());
        Touch(area.data() + area.size() - 1);
        EXPECT_DEATH(Touch(area.data() + area.size()), kReport);
    }
}

// An area given back waits on the shelf untouched; lent again, its bytes are
// the borrower's.
TEST(AreaFence, AnAreaOnTheShelfIsNotToBeTouched) {
    if (!kFenced) GTEST_SKIP() << "only an AddressSanitizer build fences areas";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    framexport::RunMemory memory;
    memory.Reserve(std::uint64_t{1} << 20);  // the shelf keeps what the run reserved
    plat::RawArea<char> area = memory.Borrow(5000);
    char* const at = area.data();
    const std::size_t size = area.size();
    memory.GiveBack(std::move(area));
    EXPECT_DEATH(Touch(at), kReport);
    EXPECT_DEATH(Touch(at + size - 1), kReport);

    plat::RawArea<char> again = memory.Borrow(5000);
    ASSERT_EQ(again.data(), at) << "the shelf did not lend it again";
    Touch(again.data());
    Touch(again.data() + again.size() - 1);
    memory.GiveBack(std::move(again));
}

}  // namespace
