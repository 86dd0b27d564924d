// Support pieces: the log destination, the key/value list, threads and the
// bounded analysis queue.
#include "SigCodecTestUtil.h"

#include "dbc/sigcodec/CommandInfo.h"
#include "dbc/sigcodec/DBCControl.h"
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/KqThread.h"
#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sigtest {

namespace {

// Runs first: the library starts out logging to its own file, never to the
// standard output of the program that loaded it.
TEST(CodecLog, LinesGoToTheLibraryLogNotStandardOutput) {
    testkit::TempDir dir;
    const std::string log = kq::LibraryLogPath();
    const std::size_t before = testkit::ReadFile(log).size();
    testing::internal::CaptureStdout();
    { Handle withSendThread(0, 0); }
    {
        Handle h;
        LoadText(h, dir, "", "empty.dbc");
        LoadText(h, dir, "VERSION \"\"\nBA_DEF_ BO_ \"Odd\" WHATEVER;\nBO_ 1 M: 8 Ecu\n", "odd.dbc");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string text = testkit::ReadFile(log).substr(before);
    EXPECT_NE(text.find("[0] Thread "), std::string::npos) << text;
    EXPECT_NE(text.find(" Enter\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[3] (1) Fail to load file: "), std::string::npos) << text;
}

TEST(CodecLog, AFileTakesErrorsButNotThreadLines) {
    testkit::TempDir dir;
    const std::string path = dir.file("codec.log");
    testkit::WriteFile(path, "earlier\n");
    SIGCODEC_SetLogFile(1, path.c_str());
    { Handle withSendThread(0, 0); }
    {
        Handle h;
        LoadText(h, dir, "", "empty.dbc");
    }
    const std::string text = testkit::ReadFile(path);
    EXPECT_EQ(text.rfind("earlier\n", 0), 0u);  // appended
    EXPECT_EQ(text.find("Thread "), std::string::npos);
    EXPECT_NE(text.find("DBCImpl.cpp:"), std::string::npos);
    EXPECT_NE(text.find("[3] (1) Fail to load file: "), std::string::npos) << text;

    // Disabling closes the file: nothing is logged any more.
    SIGCODEC_SetLogFile(0, nullptr);
    {
        Handle h;
        LoadText(h, dir, "", "again.dbc");
    }
    EXPECT_EQ(testkit::ReadFile(path), text);

    // An empty path means the library's own log, with level-0 lines dropped;
    // disabling while on it leaves logging on. Standard output stays silent.
    const std::string log = kq::LibraryLogPath();
    const std::size_t before = testkit::ReadFile(log).size();
    SIGCODEC_SetLogFile(1, "");
    SIGCODEC_SetLogFile(0, nullptr);
    testing::internal::CaptureStdout();
    { Handle withSendThread(0, 0); }
    {
        Handle h;
        LoadText(h, dir, "", "third.dbc");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string added = testkit::ReadFile(log).substr(before);
    EXPECT_EQ(added.find("Thread "), std::string::npos);
    EXPECT_NE(added.find("Fail to load file: "), std::string::npos) << added;
}

TEST(CommandInfo, GrowsByHalfItsUseAndKeepsPairsInOrder) {
    const kq::Ref<kq::CommandInfo> held = kq::CommandInfo::Make();
    ASSERT_TRUE(held);
    kq::CommandInfo& list = *held;
    EXPECT_FALSE(list.Append(nullptr, "v"));
    std::uint32_t capacity = list.Capacity(), used = 0;
    EXPECT_EQ(capacity, 128u);
    for (int i = 0; i < 100; ++i) {
        const std::string key = plat::Format("key%07d", i), value = plat::Format("val%07d", i);
        const std::uint32_t needed = 22;
        if (used + needed > capacity) capacity = used + used / 2 + needed;
        ASSERT_TRUE(list.Append(key.c_str(), value.c_str()));
        used += needed;
        ASSERT_EQ(list.Capacity(), capacity) << i;
    }
    int seen = 0;
    list.ForEach([&](std::uint32_t index, std::string_view k, std::string_view v) {
        EXPECT_EQ(index, static_cast<std::uint32_t>(seen));
        EXPECT_EQ(k, plat::Format("key%07d", seen));
        EXPECT_EQ(v, plat::Format("val%07d", seen));
        ++seen;
    });
    EXPECT_EQ(seen, 100);
    EXPECT_TRUE(list.Reset());
    EXPECT_EQ(list.Used(), 0u);
    list.SetName(std::string(130, 'n'));
    EXPECT_EQ(list.Name(), std::string(128, 'n'));
}

// A list is made with one reference, lives while any holder keeps one, and is deleted by
// the release of the last.
TEST(CommandInfo, LivesWhileItIsHeld) {
    struct Probe : kq::RefObj<Probe> {
        explicit Probe(int* deleted) : deleted_(deleted) {}
        ~Probe() override { ++*deleted_; }
        int* deleted_;
    };
    int deleted = 0;
    Probe* probe = new Probe(&deleted);
    EXPECT_EQ(probe->RefCount(), 1);
    probe->AddRef();
    probe->Release();
    EXPECT_EQ(deleted, 0);
    probe->Release();
    EXPECT_EQ(deleted, 1);

    kq::Ref<kq::CommandInfo> first = kq::CommandInfo::Make();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->RefCount(), 1);
    {
        kq::Ref<kq::CommandInfo> second = first;
        EXPECT_EQ(first->RefCount(), 2);
        kq::Ref<kq::CommandInfo> moved = std::move(second);
        EXPECT_EQ(first->RefCount(), 2);
    }
    EXPECT_EQ(first->RefCount(), 1);
    static_assert(!std::is_constructible_v<kq::CommandInfo>, "made by Make only");
}

TEST(KqThread, StartsJoinsAndRefusesANullEntry) {
    kq::Thread t;
    EXPECT_FALSE(t.Start(nullptr, nullptr));
    EXPECT_FALSE(t.Started());
    EXPECT_FALSE(t.Join());
    int value = 0;
    ASSERT_TRUE(t.Start([](void* c) { return *static_cast<int*>(c) = 42; }, &value));
    EXPECT_TRUE(t.Join());
    EXPECT_EQ(value, 42);
    // An exception leaving the entry ends the thread normally.
    ASSERT_TRUE(t.Start([](void*) -> int { throw 1; }, nullptr));
    EXPECT_TRUE(t.Join());
}

TEST(AnalysisQueue, TheJobBeyondTheLimitDropsTheOldest) {
    sigcodec::AnalysisQueue queue;
    for (std::uint32_t i = 0; i < sigcodec::AnalysisQueue::kLimit; ++i) {
        sigcodec::AnalysisJob job;
        job.value1 = i;
        ASSERT_FALSE(queue.Push(std::move(job)));
    }
    sigcodec::AnalysisJob last;
    last.value1 = 100000;
    EXPECT_TRUE(queue.Push(std::move(last)));
    EXPECT_EQ(queue.Size(), sigcodec::AnalysisQueue::kLimit);
    sigcodec::AnalysisJob front;
    ASSERT_TRUE(queue.Take(front));
    EXPECT_EQ(front.value1, 1u);
}


// Decimal texts read to the same double, and end at the same character, as the
// C library's strtod reads them: short ones, long ones, ones past 2^53 and
// seeded random ones with and without a point.
TEST(CodecNumbers, DecimalTextsReadAsStrtodReadsThem) {
    std::vector<std::string> texts = {"0.5", "-40", "5.", ".5", "0.1", "-0", "007.250", "+3",
                                      "9007199254740993", "9007199254740992.5", "123456789012345678901",
                                      "0.30000000000000004", "1.5e", "1e5", "2.5E-3 x", "12|8"};
    std::uint64_t state = 79;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(state >> 33);
    };
    for (int k = 0; k < 20000; ++k) {
        std::string s = next() % 4 == 0 ? "-" : "";
        const unsigned length = 1 + next() % 24;
        const unsigned point = next() % (length + 2);  // past the end: none
        for (unsigned i = 0; i < length; ++i) s += i == point ? '.' : static_cast<char>('0' + next() % 10);
        texts.push_back(s);
    }
    for (const std::string& s : texts) {
        double ours = 0;
        size_t used = 0;
        const bool read = kq::ScanDouble(s, &ours, &used);
        char* end = nullptr;
        const double theirs = std::strtod(s.c_str(), &end);
        ASSERT_EQ(read, end != s.c_str()) << s;  // "." and "-." are no number
        if (!read) continue;
        EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << s << ": " << ours << " against " << theirs;
        EXPECT_EQ(used, static_cast<size_t>(end - s.c_str())) << s;
    }
}

}  // namespace
}  // namespace sigtest
