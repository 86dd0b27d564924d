/*
 * Checks the logic behind the network device search: the clock that paces the broadcasts, the
 * result list without repeats, the choice of the local adapter and the single checked row. The
 * pieces share no state, so each test builds its own objects. The clock counts ticks and leaves
 * sending to its caller, and CSingleRowCheck likewise reports which row to uncheck instead of
 * touching a list.
 */
#include "app/pages/logic/NetSearchRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DevConnectInfo Found(int model, const wchar_t* mac, const wchar_t* ip, const wchar_t* sn = L"SN1") {
    DevConnectInfo d;
    d.Model = model;
    // Models from 15 on are entered as the FD kind of network connection, the lower ones as the
    // plain kind.
    d.ConnKind = model >= 15 ? DevConnTervixFdNet : DevConnTervixNet;
    d.Mac = mac;
    d.Ip = ip;
    d.SerialNo = sn;
    d.DevName = L"name";
    return d;
}

NetAdapterInfo Adapter(const wchar_t* description, const wchar_t* mac, const wchar_t* ip) {
    NetAdapterInfo a;
    a.Description = description;
    a.Mac = mac;
    a.Ip = ip;
    return a;
}

TEST(NetSearchRulesTest, ClockBroadcastsAtFiveAndTenAndStopsAtFifteen) {
    CNetSearchClock clock;
    ASSERT_TRUE(clock.Start());
    EXPECT_FALSE(clock.Start());  // a press during a search does nothing
    std::vector<int> broadcasts;
    int finishedAt = 0;
    // The bound of 20 ends the loop even if the clock never reports its end; the checks below
    // would then fail instead of the test hanging.
    for (int tick = 1; tick <= 20 && !finishedAt; ++tick) {
        const CNetSearchClock::Step step = clock.Tick();
        EXPECT_EQ(step.progress, tick);
        if (step.broadcast) broadcasts.push_back(tick);
        if (step.finished) finishedAt = tick;
    }
    EXPECT_EQ(broadcasts, (std::vector<int>{5, 10}));
    EXPECT_EQ(finishedAt, 15);
    EXPECT_FALSE(clock.Running());
    EXPECT_EQ(clock.Tick().progress, 0);  // a stray tick after the end
    ASSERT_TRUE(clock.Start());
    EXPECT_EQ(clock.Tick().progress, 1);
}

TEST(NetSearchRulesTest, ResultsWithoutRepeats) {
    std::vector<DevConnectInfo> results;
    // A device is the same when model, MAC, IP and serial number all agree. Each of the three
    // variants below changes one of them and is added, giving 1 + 3 = 4 entries; name and
    // connection kind do not count.
    const DevConnectInfo a = Found(8, L"00:14:97:00:00:01", L"192.168.0.5");
    for (int i = 0; i < 3; ++i) AddFoundDevice(results, a);  // one device answering three broadcasts
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(AddFoundDevice(results, Found(8, L"00:14:97:00:00:01", L"192.168.0.6")));  // same MAC, other IP
    EXPECT_TRUE(AddFoundDevice(results, Found(8, L"00:14:97:00:00:01", L"192.168.0.5", L"SN2")));
    EXPECT_TRUE(AddFoundDevice(results, Found(15, L"00:14:97:00:00:01", L"192.168.0.5")));
    EXPECT_EQ(results.size(), 4u);

    DevConnectInfo sameButName = a;
    sameButName.DevName = L"other";
    sameButName.ConnKind = DevConnTervixFdNet;
    EXPECT_TRUE(IsSameFoundDevice(a, sameButName));

    // The index counts from 0 and the first column from 1, so index 1 shows "2".
    const auto row = FoundDeviceRowTexts(1, a);
    EXPECT_EQ(row[0], L"2");
    EXPECT_EQ(row[1], L"TERVIX-KE1");
    EXPECT_EQ(row[2], L"192.168.0.5");
    EXPECT_EQ(row[3], L"00:14:97:00:00:01");
    EXPECT_EQ(row[4], L"SN1");
    EXPECT_EQ(row[5], L"name");
}

TEST(NetSearchRulesTest, AdapterChoice) {
    const std::vector<NetAdapterInfo> adapters = {
        Adapter(L"VMware Virtual Ethernet", L"005056C00001", L"192.168.56.1"),
        Adapter(L"Intel Ethernet", L"A0B1C2D3E4F5", L"10.0.0.7"),
        Adapter(L"Wireless LAN", L"0C0D0E0F1011", L"192.168.1.20"),
    };
    struct Case {
        const char* what;
        std::optional<std::wstring> preferred;
        int pick;
    };
    // The preferred text may be any part of a description: "Wireless" finds "Wireless LAN".
    // Without a hit, or without a preference, adapter 0 is passed over as virtual and 1 is taken.
    const Case cases[] = {
        {"first start: the empty text is in every description", std::wstring(), 0},
        {"stored description", std::wstring(L"Wireless"), 2},
        {"description gone: first real adapter", std::wstring(L"Bluetooth"), 1},
        {"no valid selection: first real adapter", std::nullopt, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PickAdapter(adapters, c.preferred), c.pick) << c.what;

    // Nothing in these descriptions says virtual, so the adapters are recognised by the start of
    // their MAC, 005056. If there are no others, the first is still chosen; -1 is left for an
    // empty list.
    const std::vector<NetAdapterInfo> onlyVirtual = {Adapter(L"v1", L"005056000001", L"1.1.1.1"),
                                                     Adapter(L"v2", L"00505600000A", L"1.1.1.2")};
    EXPECT_EQ(PickAdapter(onlyVirtual, std::nullopt), 0);
    EXPECT_EQ(PickAdapter({}, std::nullopt), -1);
    EXPECT_EQ(AdapterEntryText(adapters[1]), L"Intel Ethernet (10.0.0.7)");
    // begin and end come from two separate calls, so both must refer to the same lasting storage.
    EXPECT_EQ(ComboValues({NetSearchKindOptions().begin(), NetSearchKindOptions().end()}),
              (std::vector<DWORD>{1, 2, 3}));
}

TEST(NetSearchRulesTest, OneRowChecked) {
    CSingleRowCheck check;
    EXPECT_EQ(check.OnCheckChanged(2, true), -1);
    // The return value is the row the caller has to uncheck, or -1. Unchecking it raises another
    // change event for row 2, which must not clear the new row 4.
    EXPECT_EQ(check.OnCheckChanged(4, true), 2);  // the second check unchecks the first
    EXPECT_EQ(check.CheckedRow(), 4);
    EXPECT_EQ(check.OnCheckChanged(2, false), -1);  // the unchecking it caused
    EXPECT_EQ(check.CheckedRow(), 4);
    EXPECT_EQ(check.OnCheckChanged(4, false), -1);
    EXPECT_EQ(check.CheckedRow(), -1);
    EXPECT_EQ(check.OnCheckChanged(1, true), -1);
    // Row 1 was checked; after Reset it is forgotten, so the next check has no row to uncheck.
    check.Reset();
    EXPECT_EQ(check.OnCheckChanged(0, true), -1);
}

}  // namespace
