#include "app/comm/NetSession.h"
#include "app/comm/tests/NetFakeFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const std::uint8_t kMacA[6] = {0, 1, 2, 3, 4, 5};
const std::uint8_t kMacB[6] = {0, 1, 2, 3, 4, 6};

NetPacketRecord AnswerFor(const CNetSession& s, std::uint16_t index, std::uint8_t status = 0, const std::uint8_t* mac = kMacA) {
    NetPacketRecord a;
    a.direction = 1;
    a.cmd = s.Cmd();
    a.sub = s.Sub();
    a.seq = s.Seq();
    a.index = index;
    a.count = 1;
    a.last = 1;
    a.status = status;
    a.tick = plat::TickCount();
    std::copy(mac, mac + 6, a.mac);
    return a;
}

}  // namespace

TEST(NetSession, PayloadSplitting) {
    struct Case {
        NetFamily family;
        int length;
        std::vector<int> sizes;  // payload size of each request packet
        int single;
    };
    const NetFamily T = NetFamily::Tervix, F = NetFamily::TervixFd;
    const Case cases[] = {
        {T, 0, {0}, 1},
        {F, 0, {0}, 1},
        {T, 1024, {1024}, 1},
        {F, 1024, {1024}, 1},
        {F, 1025, {1024, 1, 0}, 0},
        {T, 2048, {1024, 1024}, 0},
        {F, 2048, {1024, 1024, 0}, 0},  // the empty closing packet
        {T, 2049, {1024, 1024, 1}, 0},
        {F, 2049, {1024, 1024, 1, 0}, 0},
    };
    for (const auto& c : cases) {
        const std::string name = (c.family == T ? "tervix " : "fd ") + std::to_string(c.length);
        CNetSession s(c.family, 3, 2, 9);
        const auto data = nettest::Pattern(static_cast<size_t>(c.length));
        ASSERT_TRUE(s.SetPayload(data.data(), c.length)) << name;
        EXPECT_EQ(s.IsSingleRequest(), c.single) << name;
        ASSERT_EQ(s.GetRequestCount(), static_cast<int>(c.sizes.size())) << name;
        const int dataPackets = std::max(1, (c.length + 1023) / 1024);
        for (int i = 0; i < s.GetRequestCount(); ++i) {
            const auto r = *s.GetRequest(i);
            EXPECT_EQ(static_cast<int>(r.payload.size()), c.sizes[i]) << name << " #" << i;
            EXPECT_EQ(r.length, c.family == T ? r.payload.size() + 2 : r.payload.size()) << name;
            EXPECT_EQ(r.count, dataPackets) << name;
            EXPECT_EQ(r.index, i) << name;
            EXPECT_EQ(r.last, i >= dataPackets - 1 ? 1 : 0) << name << " #" << i;
            EXPECT_EQ(r.status, c.family == T ? 0 : 0xFF) << name;
            if (c.family == T) {
                EXPECT_EQ(r.number, i) << name;
            }
            if (i < dataPackets && !r.payload.empty()) {
                EXPECT_EQ(r.payload[0], data[static_cast<size_t>(i) * 1024]) << name;
            }
        }
    }
}

TEST(NetSession, SequenceAndKeys) {
    CNetSessionMgr table(NetFamily::TervixFd);
    table.SetSequence(249);
    std::vector<std::uint8_t> seqs;
    for (int i = 0; i < 8; ++i) {
        auto s = table.CreateSession(2, 1);
        EXPECT_EQ(s->GetKey(), 0x0102u | std::uint32_t(s->Seq()) << 16);
        seqs.push_back(s->Seq());
    }
    EXPECT_EQ(seqs, (std::vector<std::uint8_t>{249, 250, 251, 252, 253, 254, 255, 0}));
    // A key that is still live hands back the same session.
    table.SetSequence(0);
    auto again = table.CreateSession(2, 1);
    EXPECT_EQ(again, table.FindSession(0x000102));
    EXPECT_EQ(table.SessionCount(), 8u);
    table.RemoveSession(again);
    EXPECT_EQ(table.FindSession(0x000102), nullptr);
    // Search sessions are chosen by key: any sub for TERVIX, sub 0 only for TERVIXFD.
    CNetSessionMgr tervix(NetFamily::Tervix);
    EXPECT_TRUE(tervix.CreateSession(1, 3)->IsSearch());
    EXPECT_FALSE(table.CreateSession(1, 1)->IsSearch());
    EXPECT_TRUE(table.CreateSession(1, 0)->IsSearch());
}

TEST(NetSession, AcceptingAnswers) {
    CNetSession s(NetFamily::TervixFd, 2, 1, 7);
    s.SetMac(kMacA, 6);
    s.SetPayload(nullptr, 0);
    NetBytes bytes;
    // An answer before its request went out is not stored.
    EXPECT_EQ(s.AcceptResponsePacket(AnswerFor(s, 0)), 1);
    EXPECT_EQ(s.GetResponseCount(), 0);
    ASSERT_TRUE(s.BuildRequest(0, bytes));
    auto other = AnswerFor(s, 0);
    other.seq = 8;
    EXPECT_EQ(s.AcceptResponsePacket(other), 0);
    EXPECT_EQ(s.AcceptResponsePacket(AnswerFor(s, 0, 0, kMacB)), 0);  // another device
    EXPECT_EQ(s.AcceptResponsePacket(AnswerFor(s, 1)), 1);             // beyond the requests: dropped
    EXPECT_EQ(s.GetResponseCount(), 0);
    EXPECT_EQ(s.AcceptResponsePacket(AnswerFor(s, 0)), 1);
    EXPECT_EQ(s.AcceptResponsePacket(AnswerFor(s, 0, 9)), 1);  // a duplicate replaces nothing
    EXPECT_EQ(s.GetResponseCount(), 1);
    EXPECT_EQ(s.WaitResponse(0), 0);
    EXPECT_EQ(s.IsComplete(), 1);

    // With the all-ones MAC any device's answer counts.
    CNetSession any(NetFamily::Tervix, 5, 1, 1);
    any.SetPayload(nullptr, 0);
    any.BuildRequest(0, bytes);
    EXPECT_EQ(any.AcceptResponsePacket(AnswerFor(any, 0, 0, kMacB)), 1);
    EXPECT_EQ(any.GetResponseCount(), 1);
}

// The answer comes from another thread while the requester waits (or just
// before): the wait ends with it, whatever the machine's load, as the window
// is far longer than any delivery. A request nobody answers times out.
TEST(NetSession, WaitResults) {
    std::optional<nettest::ShortLimits> limits(std::in_place, nettest::kAnswerWaitMs, 30000);
    struct Case {
        NetFamily family;
        std::uint8_t status;
        int result;
    };
    for (const Case c : {Case{NetFamily::Tervix, 0, 0}, Case{NetFamily::Tervix, 5, 1},
                         Case{NetFamily::TervixFd, 0, 0}, Case{NetFamily::TervixFd, 5, 5}}) {
        CNetSession s(c.family, 5, 1, 2);
        s.SetMac(kMacA, 6);
        s.SetPayload(nullptr, 0);
        EXPECT_EQ(s.WaitResponse(1), kNetWaitNoRequest);
        EXPECT_EQ(s.WaitResponse(0), kNetWaitNotSent);
        NetBytes bytes;
        s.BuildRequest(0, bytes);
        std::thread device([&] { s.AcceptResponsePacket(AnswerFor(s, 0, c.status)); });
        EXPECT_EQ(s.WaitResponse(0), c.result);
        device.join();
    }
    limits.emplace(20, 30000);
    CNetSession silent(NetFamily::TervixFd, 5, 1, 3);
    silent.SetPayload(nullptr, 0);
    NetBytes bytes;
    silent.BuildRequest(0, bytes);
    EXPECT_EQ(silent.WaitResponse(0), kNetWaitTimedOut);
    EXPECT_EQ(silent.IsRequestTimedOut(0), 1);
}

TEST(NetSession, Expiry) {
    nettest::ShortLimits limits(20, 40);
    CNetSessionMgr table(NetFamily::Tervix);
    auto sent = table.CreateSession(5, 1);
    sent->SetPayload(nullptr, 0);
    NetBytes bytes;
    sent->BuildRequest(0, bytes);
    auto unsent = table.CreateSession(5, 2);
    unsent->SetPayload(nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(sent->IsStale());
    table.ExpireSessions();
    // The unsent one has no activity to age; the requester removes it itself.
    EXPECT_EQ(table.FindSession(sent->GetKey()), nullptr);
    EXPECT_EQ(table.FindSession(unsent->GetKey()), unsent);
    // A session the table dropped is still whole for whoever holds it.
    EXPECT_EQ(sent->GetRequestCount(), 1);
}
