// Per-handle signal subscriptions, decoding restricted to them, and their use from two
// threads at once (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/tests/DbcFixture.h"

namespace {

const char* kDbc =
    "BU_: ECU\n"
    "BO_ 100 Engine: 8 ECU\n"
    " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" ECU\n"
    " SG_ Temp : 16|8@1- (1,-40) [-40|215] \"C\" ECU\n"
    " SG_ Gear : 24|4@1+ (1,0) [0|15] \"\" ECU\n"
    "\n"
    "BO_ 200 Brake: 8 ECU\n"
    " SG_ Pressure : 0|16@1+ (1,0) [0|65535] \"\" ECU\n"
    " SG_ Active : 16|1@1+ (1,0) [0|1] \"\" ECU\n";

// Lists the handle's subscriptions in a form that ignores order. A multiset keeps duplicates, so a
// signal subscribed twice would show up as an extra element; a set would hide it. The names are
// copied into strings, so the result stays usable after a reload.
std::multiset<std::pair<uint32_t, std::string>> Subscribed(SIGBASE_Handle h) {
    // Goes in as the capacity of the array and comes back as the number of entries. 64 is ample,
    // as the database has five signals.
    int32_t n = 64;
    std::vector<SIGBASE_SignalRef> items(64);
    EXPECT_EQ(SIGBASE_GetSubscribedSignals(h, items.data(), &n), SIGBASE_OK);
    std::multiset<std::pair<uint32_t, std::string>> out;
    for (int32_t i = 0; i < n; ++i) out.emplace(items[i].messageId, items[i].signalName);
    return out;
}

using Subs = std::multiset<std::pair<uint32_t, std::string>>;

}  // namespace

// Subscribing and unsubscribing both skip entries they cannot use and still return SIGBASE_OK, so
// a caller who needs to know what took effect has to read the list back.
TEST(Subscriptions, TableRules) {
    DbcFixture db(kDbc);
    ASSERT_EQ(db.loadStatus, SIGBASE_OK);
    const SIGBASE_SignalRef items[] = {
        {100, "Speed"}, {100, "Speed"},  // twice: one subscription
        {200, "Active"},                 // another message, same call
        {100, "NoSuchSignal"}, {999, "Speed"},
    };
    ASSERT_EQ(SIGBASE_SubscribeSignals(db.handle, items, 5), SIGBASE_OK);
    EXPECT_EQ(Subscribed(db.handle), (Subs{{100, "Speed"}, {200, "Active"}}));

    int32_t n = 0;
    // A capacity of 0 with a null array is the way to ask for the size: the call reports that the
    // array is too small and puts the needed count in n.
    EXPECT_EQ(SIGBASE_GetSubscribedSignals(db.handle, nullptr, &n), SIGBASE_ARRAY_TOO_SMALL);
    EXPECT_EQ(n, 2);
    // A negative capacity is treated like 0.
    n = -1;
    EXPECT_EQ(SIGBASE_GetSubscribedSignals(db.handle, nullptr, &n), SIGBASE_ARRAY_TOO_SMALL);
    EXPECT_EQ(n, 2);

    // Three entries that match no subscription: a known signal that was not subscribed, an unknown
    // message, and a name in the wrong case.
    const SIGBASE_SignalRef unknown[] = {{100, "Temp"}, {300, "Speed"}, {100, "speed"}};
    ASSERT_EQ(SIGBASE_UnsubscribeSignals(db.handle, unknown, 3), SIGBASE_OK);
    EXPECT_EQ(Subscribed(db.handle), (Subs{{100, "Speed"}, {200, "Active"}}));

    const SIGBASE_SignalRef brake[] = {{200, "Active"}};
    ASSERT_EQ(SIGBASE_UnsubscribeSignals(db.handle, brake, 1), SIGBASE_OK);
    EXPECT_EQ(Subscribed(db.handle), (Subs{{100, "Speed"}}));

    // A count of zero or less is accepted and does nothing, even though the array holds valid
    // entries.
    EXPECT_EQ(SIGBASE_SubscribeSignals(db.handle, items, 0), SIGBASE_OK);
    EXPECT_EQ(SIGBASE_SubscribeSignals(db.handle, items, -3), SIGBASE_OK);
    EXPECT_EQ(Subscribed(db.handle), (Subs{{100, "Speed"}}));

    ASSERT_EQ(SIGBASE_UnsubscribeAllSignals(db.handle), SIGBASE_OK);
    EXPECT_TRUE(Subscribed(db.handle).empty());
}

TEST(Subscriptions, SubscribedOnlyDecode) {
    DbcFixture db(kDbc);
    // Little-endian layout: byte 2 is 0x50 = 80, which with offset -40 makes Temp 40. Gear is the
    // low half of byte 3, so 0x03 gives 3.
    TestFrame f(100, {0x10, 0x27, 0x50, 0x03, 0, 0, 0, 0});
    SIGBASE_SignalValue values[3] = {};

    // No subscription for the message: nothing decoded, the value pointer is cleared.
    SIGBASE_MessageData data{values, nullptr, 3};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &f.frame, &data, 1), SIGBASE_OK);
    EXPECT_EQ(data.values, nullptr);
    EXPECT_EQ(data.count, 0);
    // The message is still identified, so a caller can tell a frame without subscriptions from an
    // unknown one.
    EXPECT_EQ(data.message, db.Message(100));

    const SIGBASE_SignalRef items[] = {{100, "Temp"}, {100, "Gear"}};
    SIGBASE_SubscribeSignals(db.handle, items, 2);
    // Has to be set up again before each call, since count is the capacity going in and the number
    // decoded coming out. After the first call it is 0 and the value pointer is null.
    data = SIGBASE_MessageData{values, nullptr, 3};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &f.frame, &data, 7), SIGBASE_OK);  // any nonzero flag
    ASSERT_EQ(data.count, 2);
    std::map<std::string, double> decoded;
    // Collected by name, so the test does not depend on the order in which the values are written.
    for (int i = 0; i < data.count; ++i) decoded[values[i].signal->name] = values[i].physical;
    EXPECT_EQ(decoded, (std::map<std::string, double>{{"Temp", 40.0}, {"Gear", 3.0}}));

    // Without the flag every signal decodes.
    data = SIGBASE_MessageData{values, nullptr, 3};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &f.frame, &data, 0), SIGBASE_OK);
    EXPECT_EQ(data.count, 3);
}

// Subscriptions refer to signal records of the loaded file; a new load or an unload frees
// those records, so it also drops the subscriptions.
TEST(Subscriptions, LoadAndUnloadDropThem) {
    DbcFixture db(kDbc);
    const SIGBASE_SignalRef items[] = {{100, "Speed"}, {200, "Pressure"}};
    ASSERT_EQ(SIGBASE_SubscribeSignals(db.handle, items, 2), SIGBASE_OK);
    ASSERT_EQ(Subscribed(db.handle).size(), 2u);

    // The same text again: matching names do not carry subscriptions over to the new records.
    ASSERT_EQ(db.Reload(kDbc), SIGBASE_OK);
    EXPECT_TRUE(Subscribed(db.handle).empty());
    TestFrame f(100, {1, 0, 0, 0, 0, 0, 0, 0});
    SIGBASE_SignalValue values[3] = {};
    SIGBASE_MessageData data{values, nullptr, 3};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &f.frame, &data, 1), SIGBASE_OK);
    EXPECT_EQ(data.count, 0);

    ASSERT_EQ(SIGBASE_SubscribeSignals(db.handle, items, 2), SIGBASE_OK);
    ASSERT_EQ(SIGBASE_Unload(db.handle), SIGBASE_OK);
    // Listing after an unload still succeeds and gives an empty list; the helper checks the
    // status.
    EXPECT_TRUE(Subscribed(db.handle).empty());

    ASSERT_EQ(db.Reload(kDbc), SIGBASE_OK);
    ASSERT_EQ(SIGBASE_SubscribeSignals(db.handle, items, 2), SIGBASE_OK);
    // A failed load drops the subscriptions as well, so the caller has to subscribe again even
    // when the load returned an error.
    EXPECT_EQ(db.Reload(""), SIGBASE_EMPTY_FILE);
    EXPECT_TRUE(Subscribed(db.handle).empty());
}

// One thread changes the subscriptions while another decodes with them.
TEST(Subscriptions, ChangeWhileDecoding) {
    DbcFixture db(kDbc);
    ASSERT_EQ(db.loadStatus, SIGBASE_OK);
    constexpr int kRounds = 2000;
    // Written by both threads, hence atomic. It is checked on the main thread once both have
    // ended.
    std::atomic<bool> failed{false};

    std::thread changer([&] {
        const SIGBASE_SignalRef a[] = {{100, "Speed"}, {100, "Gear"}};
        const SIGBASE_SignalRef b[] = {{100, "Temp"}, {200, "Active"}};
        // The steps overlap at different periods, so the table keeps changing in size. Round 0
        // subscribes b, removes Speed and Gear, then clears everything; round 1 only adds Speed
        // and Gear.
        for (int i = 0; i < kRounds; ++i) {
            SIGBASE_SubscribeSignals(db.handle, (i & 1) ? a : b, 2);
            if (i % 3 == 0) SIGBASE_UnsubscribeSignals(db.handle, a, 2);
            if (i % 7 == 0) SIGBASE_UnsubscribeAllSignals(db.handle);
            SIGBASE_SignalRef out[8];
            int32_t n = 8;
            // Arrays a and b name four different signals between them, so a longer list would mean
            // a duplicate or a damaged table.
            if (SIGBASE_GetSubscribedSignals(db.handle, out, &n) != SIGBASE_OK || n > 4) failed = true;
        }
    });
    std::thread decoder([&] {
        TestFrame f(100, {0x10, 0x27, 0x50, 0x03, 0, 0, 0, 0});
        for (int i = 0; i < kRounds; ++i) {
            SIGBASE_SignalValue values[3] = {};
            SIGBASE_MessageData data{values, nullptr, 3};
            // The count may be anything from 0 to 3, depending on what the other thread has done
            // by then. Only the status, the upper bound and the signal pointers can be checked.
            if (SIGBASE_Decode(db.handle, &f.frame, &data, 1) != SIGBASE_OK || data.count > 3) failed = true;
            for (int k = 0; k < data.count; ++k)
                if (values[k].signal == nullptr) failed = true;
        }
    });
    // Both threads use db and failed by reference, so they have to end before this scope does.
    changer.join();
    decoder.join();
    EXPECT_FALSE(failed.load());
}
