// Handles, load results and the exported interface of libsigbase.so.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/tests/DbcFixture.h"
#include "testkit/TestUtil.h"

namespace {

const char* kSmallDbc =
    "BU_: A\n"
    "BO_ 100 M: 8 A\n"
    " SG_ S : 0|8@1+ (1,0) [0|255] \"\" A\n";

uint32_t MessageCount(SIGBASE_Handle h) {
    uint32_t n = 12345;
    EXPECT_EQ(SIGBASE_GetMessageCount(h, &n), SIGBASE_OK);
    return n;
}

}  // namespace

TEST(SigBaseApi, HandlesCountUpAndAreNeverReused) {
    SIGBASE_Handle a = 0, b = 0, c = 0;
    ASSERT_EQ(SIGBASE_Init(&a), SIGBASE_OK);
    ASSERT_EQ(SIGBASE_Init(&b), SIGBASE_OK);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, a + 1);
    ASSERT_EQ(SIGBASE_Uninit(a), SIGBASE_OK);
    EXPECT_EQ(SIGBASE_Uninit(a), SIGBASE_BAD_HANDLE);
    ASSERT_EQ(SIGBASE_Init(&c), SIGBASE_OK);
    EXPECT_EQ(c, b + 1);
    SIGBASE_Uninit(b);
    SIGBASE_Uninit(c);
}

TEST(SigBaseApi, LoadResults) {
    DbcFixture db(kSmallDbc);
    ASSERT_EQ(db.loadStatus, SIGBASE_OK);
    ASSERT_EQ(MessageCount(db.handle), 1u);

    // The empty path is refused before the old content goes.
    EXPECT_EQ(SIGBASE_Load(db.handle, "", nullptr, nullptr), SIGBASE_NO_FILE);
    EXPECT_EQ(SIGBASE_Load(db.handle, nullptr, nullptr, nullptr), SIGBASE_NO_FILE);
    EXPECT_EQ(MessageCount(db.handle), 1u);

    testkit::TempDir dir;
    EXPECT_EQ(SIGBASE_Load(db.handle, dir.file("missing.dbc").c_str(), nullptr, nullptr), SIGBASE_NO_FILE);
    EXPECT_EQ(MessageCount(db.handle), 0u);

    ASSERT_EQ(db.Reload(kSmallDbc), SIGBASE_OK);
    EXPECT_EQ(SIGBASE_Load(db.handle, dir.path().c_str(), nullptr, nullptr), SIGBASE_NO_FILE);  // a folder
    EXPECT_EQ(MessageCount(db.handle), 0u);

    ASSERT_EQ(db.Reload(kSmallDbc), SIGBASE_OK);
    EXPECT_EQ(db.Reload(""), SIGBASE_EMPTY_FILE);
    EXPECT_EQ(MessageCount(db.handle), 0u);

    ASSERT_EQ(db.Reload(kSmallDbc), SIGBASE_OK);
    EXPECT_EQ(SIGBASE_Unload(db.handle), SIGBASE_OK);
    EXPECT_EQ(SIGBASE_Unload(db.handle), SIGBASE_OK);
    EXPECT_EQ(MessageCount(db.handle), 0u);
    const SIGBASE_Message* m = nullptr;
    EXPECT_EQ(SIGBASE_GetMessageByIndex(db.handle, 0, &m), SIGBASE_NOT_FOUND);
    EXPECT_EQ(m, nullptr);
}

TEST(SigBaseApi, UnknownHandlesGiveNine) {
    SIGBASE_Handle released = 0;
    SIGBASE_Init(&released);
    SIGBASE_Uninit(released);
    uint32_t u = 0;
    int32_t n = 0;
    const SIGBASE_Message* m = nullptr;
    const SIGBASE_NetworkNode* node = nullptr;
    const SIGBASE_Signal* s = nullptr;
    const SIGBASE_Attribute* a = nullptr;
    SIGBASE_MessageData data{};
    uint8_t bytes[8] = {};
    SIGBASE_Frame frame{8, 100, 0, 0, bytes};
    SIGBASE_SignalRef ref{100, "S"};
    const std::vector<std::pair<const char*, std::function<SIGBASE_Status(SIGBASE_Handle)>>> calls = {
        {"Load", [](SIGBASE_Handle h) { return SIGBASE_Load(h, "x.dbc", nullptr, nullptr); }},
        {"Unload", [](SIGBASE_Handle h) { return SIGBASE_Unload(h); }},
        {"Uninit", [](SIGBASE_Handle h) { return SIGBASE_Uninit(h); }},
        {"GetMessageCount", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageCount(h, &u); }},
        {"GetMessageByIndex", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageByIndex(h, 0, &m); }},
        {"GetMessageById", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageById(h, 100, &m); }},
        {"GetMessageByPGN", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageByPGN(h, 0, &m); }},
        {"GetMessageCountByPGN", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageCountByPGN(h, 0, &u); }},
        {"GetNetworkNodeCount", [&](SIGBASE_Handle h) { return SIGBASE_GetNetworkNodeCount(h, &u); }},
        {"GetNetworkNodeByIndex", [&](SIGBASE_Handle h) { return SIGBASE_GetNetworkNodeByIndex(h, 0, &node); }},
        {"GetNetworkNodeByName", [&](SIGBASE_Handle h) { return SIGBASE_GetNetworkNodeByName(h, "A", &node); }},
        {"GetMessageByData", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageByData(h, &frame, &data); }},
        {"Decode", [&](SIGBASE_Handle h) { return SIGBASE_Decode(h, &frame, &data, 0); }},
        {"GetSignalByMessageName", [&](SIGBASE_Handle h) { return SIGBASE_GetSignalByMessageName(h, "M", "S", &s); }},
        {"GetSignalByMessageId", [&](SIGBASE_Handle h) { return SIGBASE_GetSignalByMessageId(h, 100, "S", &s); }},
        {"GetMessageAttribute", [&](SIGBASE_Handle h) { return SIGBASE_GetMessageAttribute(h, 100, "a", &a); }},
        {"GetSignalAttribute", [&](SIGBASE_Handle h) { return SIGBASE_GetSignalAttribute(h, 100, "S", "a", &a); }},
        {"GetNodeAttribute", [&](SIGBASE_Handle h) { return SIGBASE_GetNodeAttribute(h, "A", "a", &a); }},
        {"GetNetworkAttribute", [&](SIGBASE_Handle h) { return SIGBASE_GetNetworkAttribute(h, "a", &a); }},
        {"GetNetworkAttributeCount", [&](SIGBASE_Handle h) { return SIGBASE_GetNetworkAttributeCount(h, &u); }},
        {"GetNetworkAttributeByIndex", [&](SIGBASE_Handle h) { return SIGBASE_GetNetworkAttributeByIndex(h, 0, &a); }},
        {"SubscribeSignals", [&](SIGBASE_Handle h) { return SIGBASE_SubscribeSignals(h, &ref, 1); }},
        {"UnsubscribeSignals", [&](SIGBASE_Handle h) { return SIGBASE_UnsubscribeSignals(h, &ref, 1); }},
        {"UnsubscribeAllSignals", [&](SIGBASE_Handle h) { return SIGBASE_UnsubscribeAllSignals(h); }},
        {"GetSubscribedSignals", [&](SIGBASE_Handle h) { return SIGBASE_GetSubscribedSignals(h, nullptr, &n); }},
        {"SetSignalOrder", [&](SIGBASE_Handle h) { return SIGBASE_SetSignalOrder(h, 1); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(0), SIGBASE_BAD_HANDLE) << name << " with handle 0";
        EXPECT_EQ(call(released), SIGBASE_BAD_HANDLE) << name << " with a released handle";
    }
}

TEST(SigBaseApi, LibraryExportsExactlyTheSigbaseFunctions) {
    const std::string lib = testkit::BinDir() + "/libsigbase.so";
    auto r = testkit::RunCommand("nm -D --defined-only " + testkit::ShellQuote(lib));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "SIGBASE_Decode", "SIGBASE_Encode", "SIGBASE_GetMessageAttribute", "SIGBASE_GetMessageByData",
        "SIGBASE_GetMessageById", "SIGBASE_GetMessageByIndex", "SIGBASE_GetMessageByPGN", "SIGBASE_GetMessageCount",
        "SIGBASE_GetMessageCountByPGN", "SIGBASE_GetNetworkAttribute", "SIGBASE_GetNetworkAttributeByIndex",
        "SIGBASE_GetNetworkAttributeCount", "SIGBASE_GetNetworkNodeByIndex", "SIGBASE_GetNetworkNodeByName",
        "SIGBASE_GetNetworkNodeCount", "SIGBASE_GetNodeAttribute", "SIGBASE_GetSignalAttribute",
        "SIGBASE_GetSignalByMessageId", "SIGBASE_GetSignalByMessageName", "SIGBASE_GetSubscribedSignals",
        "SIGBASE_Init", "SIGBASE_Load", "SIGBASE_PhysicalToRaw", "SIGBASE_RawToPhysical", "SIGBASE_SetSignalOrder",
        "SIGBASE_SubscribeSignals", "SIGBASE_Uninit", "SIGBASE_Unload", "SIGBASE_UnsubscribeAllSignals",
        "SIGBASE_UnsubscribeSignals"};
    EXPECT_EQ(names, expected);
}
