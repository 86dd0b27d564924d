/*
 * Pins how percentage shares of storage are scaled to 100, which share absorbs what rounding
 * leaves over, and how defaults and source events set the shares. A case builds a model, puts
 * values and on/off states into it through Apply, calls ScaleTo100 or ApplyDefaults, and compares
 * chosen shares through Expect. Recorder and StorageUse models hold different sets of rows and
 * hand the remainder out in different orders, so each has its own table of cases. The expected
 * numbers depend on the rounding in ScaleShare, which the last test checks on its own.
 */
#include "app/config/StorageShares.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of a case's input. A share can carry a value while it is off, and several cases rely on
// that: an off Ethernet share still weighs on the result, an off CAN share does not.
struct Set {
    StorageKind kind;
    int index;
    int value;
    bool on = true;
};
// One expected share. A case checks just the shares it lists, so a change in an unlisted one shows
// up only through Total() where a test compares that too.
struct Want {
    StorageKind kind;
    int index;
    int value;
};

// ASSERT_TRUE needs a function returning void and on failure leaves only this helper: the calling
// test still goes on to scale and compare, so the first failure reported is the one to read.
void Apply(CStorageShareModel& m, const std::vector<Set>& sets) {
    for (const Set& s : sets) {
        // A refused value means the case names a share this model does not have.
        ASSERT_TRUE(m.SetValue(s.kind, s.index, s.value)) << s.kind << "/" << s.index;
        m.SetOn(s.kind, s.index, s.on);
    }
}

void Expect(const CStorageShareModel& m, const std::vector<Want>& wants) {
    for (const Want& w : wants) EXPECT_EQ(m.Value(w.kind, w.index), w.value) << w.kind << "/" << w.index;
}

// A network recorder with 2 CAN, 1 UART, LIN, GPS and 2 Ethernet channels; video
// and Ethernet switched off unless a case switches them on.
CStorageShareModel NetRecorder(int can = 2) {
    // LIN, GPS and the bus mirror stay on with a share of 0, which is why they can receive a
    // remainder in cases that do not mention them.
    CStorageShareModel m = CStorageShareModel::Recorder({can, 1, true, true, false, 2});
    for (int i = 0; i < 4; ++i) m.SetOn(StorageVideo, i, false);
    for (int i = 0; i < 2; ++i) m.SetOn(StorageEth, i, false);
    return m;
}

// 30 of 140 is 21.43 and becomes 21, 10 of 140 is 7.14 and becomes 7. That sums to 4 x 21 + 7 + 7
// = 98, and GPS takes the missing 2, ending at 9.
TEST(StorageSharesTest, ScalingExample) {
    CStorageShareModel m = NetRecorder(4);
    Apply(m, {{StorageCan, 0, 30}, {StorageCan, 1, 30}, {StorageCan, 2, 30}, {StorageCan, 3, 30},
              {StorageLin, 0, 10}, {StorageGps, 0, 10}});
    EXPECT_EQ(m.Total(), 140);
    m.ScaleTo100();
    Expect(m, {{StorageCan, 0, 21}, {StorageCan, 1, 21}, {StorageCan, 2, 21}, {StorageCan, 3, 21},
               {StorageLin, 0, 7}, {StorageGps, 0, 9}});
    EXPECT_EQ(m.Total(), 100);
}

// The remainder is 100 minus the sum of the rounded shares and can have either sign. GPS comes
// first; with GPS off, an enabled Ethernet or video share goes before the bus mirror. A share has
// to be large enough to give up a negative remainder, so a mirror at 0 is passed over there.
TEST(StorageSharesTest, RecorderRemainderOrder) {
    struct Case {
        const char* name;
        std::vector<Set> sets;
        std::vector<Want> wants;
    };
    // Three shares of 1 become 33 each and leave 1 over. With Ethernet at 100, 140 in total gives
    // 71 + 14 + 14 = 99, so Ethernet ends at 72. An off Ethernet share counts in the total but
    // keeps its value: in "LIN", 60 + 43 + 14 = 117, and LIN gives up 17 to reach 26. In "nobody
    // can take it" the shares stay at 100 + 50 + 11 + 11 = 172, since neither CAN share can cover
    // 72.
    const Case cases[] = {
        {"GPS first", {{StorageCan, 0, 1}, {StorageCan, 1, 1}, {StorageUart, 0, 1}},
         {{StorageGps, 0, 1}, {StorageCan, 0, 33}, {StorageBusMirror, 0, 0}}},
        {"bus mirror when GPS is off", {{StorageGps, 0, 0, false}, {StorageCan, 0, 1}, {StorageCan, 1, 1}, {StorageUart, 0, 1}},
         {{StorageBusMirror, 0, 1}, {StorageCan, 0, 33}}},
        {"enabled Ethernet", {{StorageGps, 0, 0, false}, {StorageEth, 0, 100, true}, {StorageCan, 0, 20}, {StorageCan, 1, 20}},
         {{StorageEth, 0, 72}, {StorageCan, 0, 14}, {StorageCan, 1, 14}}},
        {"enabled video", {{StorageGps, 0, 0, false}, {StorageVideo, 0, 90, true}, {StorageCan, 0, 20}, {StorageCan, 1, 20}},
         {{StorageVideo, 0, 70}, {StorageCan, 0, 15}}},
        {"LIN", {{StorageGps, 0, 0, false}, {StorageEth, 0, 60, false}, {StorageLin, 0, 60}, {StorageCan, 0, 20}},
         {{StorageLin, 0, 26}, {StorageCan, 0, 14}, {StorageEth, 0, 60}}},
        {"CAN", {{StorageGps, 0, 0, false}, {StorageLin, 0, 0, false}, {StorageEth, 0, 60, false}, {StorageCan, 0, 60}, {StorageCan, 1, 20}},
         {{StorageCan, 0, 26}, {StorageCan, 1, 14}}},
        {"UART", {{StorageGps, 0, 0, false}, {StorageLin, 0, 0, false}, {StorageCan, 0, 0, false}, {StorageCan, 1, 0, false},
                  {StorageEth, 0, 60, false}, {StorageUart, 0, 60}},
         {{StorageUart, 0, 40}}},
        {"nobody can take it", {{StorageGps, 0, 0, false}, {StorageEth, 0, 100, false}, {StorageEth, 1, 50, true},
                                {StorageCan, 0, 20}, {StorageCan, 1, 20}},
         {{StorageEth, 0, 100}, {StorageEth, 1, 50}, {StorageCan, 0, 11}, {StorageCan, 1, 11}, {StorageBusMirror, 0, 0}}},
        {"an off share scales to 0", {{StorageGps, 0, 10}, {StorageCan, 0, 45}, {StorageCan, 1, 25, false}, {StorageUart, 0, 45}},
         {{StorageCan, 1, 0}, {StorageCan, 0, 45}, {StorageGps, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStorageShareModel m = NetRecorder();
        Apply(m, c.sets);
        m.ScaleTo100();
        Expect(m, c.wants);
    }
}

// Here the order is GPS, LIN, DI 0, DI 1, then CAN. Each case switches off the receivers before
// the one it tests.
TEST(StorageSharesTest, StorageUseRemainderOrder) {
    struct Case {
        const char* name;
        std::vector<Set> sets;
        std::vector<Want> wants;
    };
    // Three equal shares round to 33 each, so every case has exactly 1 left to hand out.
    const std::vector<Set> ones = {{StorageCan, 0, 1}, {StorageCan, 1, 1}, {StorageCan, 2, 1}};
    // Takes its argument by value, so the shared rows can be put in front of a case's own without
    // changing ones.
    auto with = [&](std::vector<Set> extra) {
        extra.insert(extra.begin(), ones.begin(), ones.end());
        return extra;
    };
    const Case cases[] = {
        {"GPS", ones, {{StorageGps, 0, 1}, {StorageCan, 0, 33}}},
        {"LIN", with({{StorageGps, 0, 0, false}}), {{StorageLin, 0, 1}, {StorageCan, 0, 33}}},
        {"DI0", with({{StorageGps, 0, 0, false}, {StorageLin, 0, 0, false}}), {{StorageDi, 0, 1}}},
        {"DI1", with({{StorageGps, 0, 0, false}, {StorageLin, 0, 0, false}, {StorageDi, 0, 0, false}}), {{StorageDi, 1, 1}}},
        {"CAN", with({{StorageGps, 0, 0, false}, {StorageLin, 0, 0, false}, {StorageDi, 0, 0, false}, {StorageDi, 1, 0, false}}),
         {{StorageCan, 0, 34}, {StorageCan, 1, 33}, {StorageCan, 2, 33}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStorageShareModel m = CStorageShareModel::StorageUse({3, 1, 2, true});
        Apply(m, c.sets);
        m.ScaleTo100();
        Expect(m, c.wants);
        EXPECT_EQ(m.Total(), 100);
    }
}

// Twelve CAN shares of 6 and four UART shares of 2 (total 80) all round up: 8 and 3
// make 108, and no single share can give up 8 and stay above 0.
TEST(StorageSharesTest, AnExcessNoShareCanTakeIsSpreadOverTheShares) {
    CStorageShareModel m = CStorageShareModel::Recorder({12, 4, false, false, false, 0});
    for (int i = 0; i < 12; ++i) m.SetValue(StorageCan, i, 6);
    for (int i = 0; i < 4; ++i) m.SetValue(StorageUart, i, 2);
    m.ScaleTo100();
    EXPECT_EQ(m.Total(), 100);
    Expect(m, {{StorageCan, 0, 7}, {StorageCan, 7, 7}, {StorageCan, 8, 8}, {StorageCan, 11, 8}, {StorageUart, 0, 3}});
}

// An off CAN share does not count, so its 25 leaves a total of 0. Scaling then stops before
// touching anything, and the 25 survives, whereas with a total above 0 an off CAN share is set to
// 0.
TEST(StorageSharesTest, ZeroTotalChangesNothing) {
    CStorageShareModel m = CStorageShareModel::StorageUse({2, 1, 1, true});
    Apply(m, {{StorageCan, 0, 25, false}});
    m.ScaleTo100();
    Expect(m, {{StorageCan, 0, 25}, {StorageCan, 1, 0}, {StorageGps, 0, 0}});
    CStorageShareModel r = NetRecorder();
    r.ScaleTo100();
    EXPECT_EQ(r.Total(), 0);
}

// The defaults for type 3 add up to 100 as they are: 30 + 30 + 10 + 20 + 10. Its single DI gets
// 20, while a model with two DI gives each 10, as SourceEvents shows.
TEST(StorageSharesTest, Defaults) {
    CStorageShareModel use = CStorageShareModel::StorageUseForType(3);
    use.ApplyDefaults();
    Expect(use, {{StorageCan, 0, 30}, {StorageCan, 1, 30}, {StorageLin, 0, 10}, {StorageDi, 0, 20}, {StorageGps, 0, 10}});
    EXPECT_FALSE(use.Has(StorageDi, 1));  // type 3 has one DI
    EXPECT_FALSE(use.Has(StorageCan, 2));

    // Type 15: 4 CAN x 20, 4 UART x 2, LIN 10, GPS 10 = 108, scaled back to 100.
    CStorageShareModel rec = CStorageShareModel::RecorderForType(15);
    // A signal share counts in Total(), so it has to be 0 for the sum of 108 to hold.
    rec.SetValue(StorageSignal, 0, 0);
    rec.ApplyDefaults();
    // Rounding gives 4 x 19 + 4 x 2 + 9 + 9 = 102, and GPS gives up the extra 2, ending at 7.
    // DefaultShare still reports the unscaled 20 and 2 afterwards.
    EXPECT_EQ(rec.Total(), 100);
    Expect(rec, {{StorageCan, 0, 19}, {StorageUart, 0, 2}, {StorageLin, 0, 9}, {StorageGps, 0, 7}});
    EXPECT_EQ(rec.DefaultShare(StorageCan), 20);
    EXPECT_EQ(rec.DefaultShare(StorageUart), 2);
    EXPECT_EQ(CStorageShareModel::Recorder({0, 0, false, false, true, 0}).DefaultShare(StorageCan), 80);
}

// Switching a source on fills in the default share only where none was typed; a share already set,
// such as the 35, is kept. The result is false when the model has no row for the source, for
// example CAN 4 on a recorder with CAN 0 to 3.
TEST(StorageSharesTest, SourceEvents) {
    CStorageShareModel rec = CStorageShareModel::RecorderForType(15);  // 4 CAN
    rec.SetOn(StorageCan, 2, false);
    EXPECT_TRUE(rec.OnSourceEvent(StorageCan, 2, true));
    EXPECT_EQ(rec.Value(StorageCan, 2), 20);
    rec.SetValue(StorageCan, 3, 35);
    EXPECT_TRUE(rec.OnSourceEvent(StorageCan, 3, false));
    EXPECT_FALSE(rec.IsOn(StorageCan, 3));
    EXPECT_EQ(rec.Value(StorageCan, 3), 35);  // off keeps the typed share
    EXPECT_TRUE(rec.OnSourceEvent(StorageCan, 3, true));
    EXPECT_EQ(rec.Value(StorageCan, 3), 35);
    EXPECT_TRUE(rec.OnSourceEvent(StorageGps, 5, true));  // the recorder's GPS row answers any index
    EXPECT_EQ(rec.Value(StorageGps, 0), 10);
    EXPECT_FALSE(rec.OnSourceEvent(StorageDi, 0, true));
    EXPECT_FALSE(rec.OnSourceEvent(StorageCan, 4, true));

    CStorageShareModel use = CStorageShareModel::StorageUseForType(0);  // 2 CAN, 1 LIN, 2 DI, no GPS
    EXPECT_TRUE(use.OnSourceEvent(StorageDi, 1, true));
    EXPECT_EQ(use.Value(StorageDi, 1), 10);
    EXPECT_TRUE(use.OnSourceEvent(StorageCan, 0, true));
    EXPECT_EQ(use.Value(StorageCan, 0), 30);
    EXPECT_FALSE(use.OnSourceEvent(StorageUart, 0, true));
    EXPECT_FALSE(use.OnSourceEvent(StorageDi, 2, true));
    EXPECT_FALSE(use.OnSourceEvent(StorageGps, 0, true));
}

TEST(StorageSharesTest, UsbRecorderAndCounting) {
    // With GPS and LIN off and no bus mirror, Ethernet or video row to take it, the 1 left over
    // from 3 x 33 goes to the first CAN share.
    CStorageShareModel usb = CStorageShareModel::RecorderForType(22);
    for (StorageKind k : {StorageVideo, StorageSignal, StorageEth, StorageBusMirror}) EXPECT_FALSE(usb.Has(k, 0)) << k;
    EXPECT_TRUE(usb.Has(StorageCan, 1));
    EXPECT_TRUE(usb.Has(StorageUart, 0));
    Apply(usb, {{StorageCan, 0, 1}, {StorageCan, 1, 1}, {StorageUart, 0, 1}, {StorageGps, 0, 0, false}, {StorageLin, 0, 0, false}});
    usb.ScaleTo100();
    Expect(usb, {{StorageCan, 0, 34}, {StorageCan, 1, 33}, {StorageUart, 0, 33}});

    CStorageShareModel net = NetRecorder();
    // The 4 on the switched-off video share is the one value missing from the expected sum of 65.
    Apply(net, {{StorageEth, 1, 7, false}, {StorageSignal, 0, 5}, {StorageVideo, 2, 4, false}, {StorageBusMirror, 0, 3},
                {StorageCan, 0, 50}});
    EXPECT_EQ(net.Total(), 7 + 5 + 3 + 50);  // Ethernet counts enabled or not; video only when enabled

    EXPECT_EQ(EthStorageChannels(19), 6);
    EXPECT_EQ(EthStorageChannels(20), 6);
    EXPECT_EQ(EthStorageChannels(21), 2);
    EXPECT_TRUE(CStorageShareModel::RecorderForType(19).Has(StorageEth, 5));
    EXPECT_FALSE(CStorageShareModel::RecorderForType(21).Has(StorageEth, 2));
    for (int t : {0, 1, 3, 4, 7, 9}) EXPECT_FALSE(StorageUseOffersBlf(t)) << t;
    for (int t : {2, 6, 8, 10, 11, 12}) EXPECT_TRUE(StorageUseOffersBlf(t)) << t;
}

TEST(StorageSharesTest, RoundingHalvesAwayFromZero) {
    struct Case {
        std::int64_t value, total;
        int want;
    };
    // 1 of 8 is 12.5 and gives 13; a negative value or a negative total gives -13, not -12. A
    // total of 0 returns the value unchanged instead of dividing by it.
    const Case cases[] = {{1, 8, 13}, {3, 8, 38}, {1, 3, 33}, {2, 3, 67}, {-1, 8, -13}, {1, -8, -13}, {5, 0, 5}};
    for (const Case& c : cases) EXPECT_EQ(ScaleShare(c.value, c.total), c.want) << c.value << "/" << c.total;
}

}  // namespace
