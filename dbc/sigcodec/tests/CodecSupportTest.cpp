// Support pieces: the log destination, the key/value list, threads and the
// bounded analysis queue.
#include "SigCodecTestUtil.h"

#include "dbc/sigcodec/CommandInfo.h"
#include "dbc/sigcodec/DBCControl.h"
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/KqThread.h"
#include "platform/NumText.h"

#include <gtest/gtest.h>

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
    kq::CommandInfo list;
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

}  // namespace

}  // namespace sigtest
