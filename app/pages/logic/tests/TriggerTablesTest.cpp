/*
 * Checks the tables of trigger events and actions, the host that passes a record to the page of
 * its type, and the coding of GPS positions. Saving runs through the page first and then sets
 * Type, so the host's choice stands whatever the page wrote. A position travels as text, as
 * degrees and as a 32-bit value with a sign bit, and the tests follow it in both directions. The
 * last test sends a whole trigger through the JSON document and back.
 */
#include "app/pages/logic/TriggerTables.h"

#include "app/config/DeviceCfgFDJson.h"
#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(TriggerTablesTest, TypesNameTheirTextsAndOthersNameNothing) {
    struct Case {
        int type;
        const wchar_t* eventName;
        const wchar_t* actionName;
    };
    // Events go up to type 10 but actions only to 7, so 8 to 10 have an event name and an empty
    // action name. Types outside the tables give empty texts, not an error.
    const Case cases[] = {
        {0, L"", L""},
        {1, L"DI触发", L"DO输出"},
        {3, L"按键触发", L"蜂鸣器控制"},
        {5, L"SD卡插拔触发", L"记录触发消息"},
        {7, L"周期报文超时触发", L"VIN获取"},
        {8, L"DBC信号触发", L""},
        {9, L"定时触发", L""},
        {10, L"VIN触发", L""},
        {11, L"", L""},
        {-1, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(GetTriggerEventName(c.type), c.eventName);
        EXPECT_EQ(GetTriggerActionName(c.type), c.actionName);
        // The description must be empty exactly when the name is, so a row with just one of the
        // two texts fails here.
        EXPECT_EQ(GetTriggerEventDesc(c.type).empty(), std::wstring(c.eventName).empty());
        EXPECT_EQ(GetTriggerActionDesc(c.type).empty(), std::wstring(c.actionName).empty());
    }
    EXPECT_EQ(GetTriggerEventDesc(9), L"上电开始定时，达到定时时间触发");
    EXPECT_EQ(GetTriggerActionDesc(7), L"该动作用于控制开始或停止获取VIN码");
}

TEST(TriggerTablesTest, TablesKeepComboOrderAndSpeakBothLanguages) {
    std::vector<int> events, actions;
    for (const TriggerTypeRow& r : TriggerEventTable()) events.push_back(r.type);
    for (const TriggerTypeRow& r : TriggerActionTable()) actions.push_back(r.type);
    // The order matters as well as the set, because the rows fill a combo box in table order.
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(actions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    EnglishScope english;
    EXPECT_EQ(GetTriggerEventName(4), L"GPS area trigger");
    for (const TriggerTypeRow& r : TriggerEventTable()) {
        EXPECT_FALSE(GetTriggerEventName(r.type).empty()) << r.type;
        EXPECT_FALSE(GetTriggerEventDesc(r.type).empty()) << r.type;
    }
    for (const TriggerTypeRow& r : TriggerActionTable()) {
        EXPECT_FALSE(GetTriggerActionName(r.type).empty()) << r.type;
        EXPECT_FALSE(GetTriggerActionDesc(r.type).empty()) << r.type;
    }
}

// A page as the host holds it: a window first, the record interface second.
struct Window {
    // The virtual destructor makes Window polymorphic, which a run-time cast from Window* to the
    // record interface beside it requires.
    virtual ~Window() = default;
};

// With the interface as second base, its part of the object lies at another address than the
// Window part. Treating the Window pointer as the interface without a proper cast would call
// through the wrong table.
struct DiPage : Window, ICANFDTriggerEventCfgIfc {
    CANFDTriggerEventCfg shown;
    int LoadFromRecord(const CANFDTriggerEventCfg& r) override {
        shown = r;
        return 1;
    }
    int SaveToRecord(CANFDTriggerEventCfg& r) override {
        r.Type = 99;  // a page may write Type; the host's choice wins
        r.DI = 1;
        r.Mode = 2;
        return 1;
    }
};

struct BuzzerPage : Window, ICANFDTriggerActionCfgIfc {
    int LoadFromRecord(const CANFDTriggerActionCfg&) override { return 1; }
    int SaveToRecord(CANFDTriggerActionCfg& r) override {
        r.Mode = 1;
        return 1;
    }
};

// Fills fields that belong to different event types, so that a save which resets the fields of
// other types shows up in the comparison of whole records.
CANFDTriggerEventCfg FullEvent() {
    CANFDTriggerEventCfg e;
    e.Type = 2;
    e.DI = 1;
    e.Mode = 2;
    e.Rules.Whitelist = 1;
    e.Rules.Rules.resize(2);
    e.Latitude = 5;
    e.Longitude = 6;
    e.Radius = 7;
    e.DwellTime = 8;
    e.IsIn = 1;
    e.Insert = 1;
    e.Msgs.resize(3);
    e.Signals.resize(1);
    e.Timing = 1000;
    return e;
}

TEST(TriggerTablesTest, HostSavesThroughThePageThenSetsTheType) {
    DiPage di;
    BuzzerPage buzzer;
    // Type 2 is registered with a null page. It has to behave like a type that is missing from the
    // map, which is why the loop below includes it.
    const std::map<int, Window*> events = {{1, &di}, {2, nullptr}};
    const std::map<int, Window*> actions = {{3, &buzzer}};

    // Types without a page: only Type changes.
    for (int type : {3, 6, 10, 2}) {
        CANFDTriggerEventCfg e = FullEvent();
        EXPECT_EQ(SaveThroughPage(events, type, e), 0);
        CANFDTriggerEventCfg want = FullEvent();
        // The return value 0 means no page took part, yet the type is still set.
        want.Type = type;
        EXPECT_EQ(e, want) << type;
    }
    for (int type : {5, 6}) {
        CANFDTriggerActionCfg a;
        a.DO = 1;
        a.Value = 1;
        a.Msgs.resize(2);
        a.Mode = 1;
        a.Record = 1;
        a.VinGet = 1;
        CANFDTriggerActionCfg want = a;
        want.Type = type;
        EXPECT_EQ(SaveThroughPage(actions, type, a), 0);
        EXPECT_EQ(a, want) << type;
    }

    CANFDTriggerEventCfg e = FullEvent();
    // Cleared first, so that the 1 found afterwards can only come from the page.
    e.DI = 0;
    EXPECT_EQ(SaveThroughPage(events, 1, e), 1);
    // The page wrote 99; finding 1 shows that the type is set after the page has saved.
    EXPECT_EQ(e.Type, 1);
    EXPECT_EQ(e.DI, 1);
    EXPECT_EQ(e.Timing, 1000u);  // fields of other types travel along

    CANFDTriggerActionCfg a;
    EXPECT_EQ(SaveThroughPage(actions, 3, a), 1);
    EXPECT_EQ(a.Type, 3);
    EXPECT_EQ(a.Mode, 1);

    EXPECT_EQ(LoadThroughPage(events, 1, FullEvent()), 1);
    // The record says type 2 although the page of type 1 was asked for: loading goes by the type
    // argument and hands the record over unchanged.
    EXPECT_EQ(di.shown, FullEvent());
    EXPECT_EQ(LoadThroughPage(events, 3, FullEvent()), 0);
    EXPECT_EQ(LoadThroughPage(actions, 1, a), 0);
}

TEST(TriggerTablesTest, GpsCentreCoding) {
    struct Case {
        double degrees;
        double limit;
        std::uint32_t coded;
    };
    // The code is the size in millionths of a degree, with kGpsSouthWestBit for negative values:
    // -12.5 becomes 12500000 plus the bit. Values beyond the limit are cut to it, so 95 is stored
    // as 90000000. 12.5000009 is 12500000.9 millionths and rounds up to 12500001, and -0.0000004
    // rounds to 0 and loses its sign.
    const Case cases[] = {
        {-12.5, kGpsLatitudeLimit, 12500000u | kGpsSouthWestBit},
        {12.5, kGpsLatitudeLimit, 12500000u},
        {95, kGpsLatitudeLimit, 90000000u},
        {-90, kGpsLatitudeLimit, 90000000u | kGpsSouthWestBit},
        {-45.5, kGpsLatitudeLimit, 45500000u | kGpsSouthWestBit},
        {-200, kGpsLongitudeLimit, 180000000u | kGpsSouthWestBit},
        {0.0000004, kGpsLongitudeLimit, 0u},
        {-0.0000004, kGpsLongitudeLimit, 0u},  // no negative zero
        {12.5000009, kGpsLatitudeLimit, 12500001u},  // nearest, not truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(EncodeGpsDegrees(c.degrees, c.limit), c.coded);
    }
    EXPECT_EQ(GpsDegreesFromText(L"95", kGpsLatitudeLimit), 90000000u);
    EXPECT_EQ(GpsDegreesFromText(L"-45.5", kGpsLatitudeLimit), 45500000u | kGpsSouthWestBit);
    EXPECT_EQ(GpsDegreesFromText(L"abc", kGpsLatitudeLimit), 0u);
    EXPECT_EQ(GpsDegreesText(12500000u | kGpsSouthWestBit, kGpsLatitudeLimit), L"-12.500000");
    EXPECT_EQ(GpsDegreesText(kGpsSouthWestBit, kGpsLatitudeLimit), L"0.000000");
    EXPECT_EQ(GpsDegreesText(95000000u, kGpsLatitudeLimit), L"90.000000");  // stored beyond the limit
    // A radius out of range is replaced by 500 rather than cut to the nearest end, and 10000 still
    // counts as inside. The dwell time works the same way with 0 as its replacement and 600 as
    // still valid.
    EXPECT_EQ(ShownGpsRadius(20000), 500u);
    EXPECT_EQ(ShownGpsRadius(10000), 10000u);
    EXPECT_EQ(ShownGpsDwellTime(700), 0u);
    EXPECT_EQ(ShownGpsDwellTime(600), 600u);
}

TEST(TriggerTablesTest, ShownCentreSavesBackUnchanged) {
    // Every coded value the page shows with "%.6f" must save back as itself.
    for (double limit : {kGpsLatitudeLimit, kGpsLongitudeLimit}) {
        const auto max = static_cast<std::uint32_t>(limit * 1000000);
        // The step keeps the run short, about 9000 values for latitude and 18000 for longitude,
        // while still varying the last digits.
        for (std::uint32_t m = 0; m <= max; m += 9973) {
            // For 0 the signed variant is left out: the bit alone is shown as 0.000000 and would
            // come back as 0 without it.
            for (std::uint32_t coded : {m, m ? (m | kGpsSouthWestBit) : 0u}) {
                ASSERT_EQ(GpsDegreesFromText(GpsDegreesText(coded, limit), limit), coded) << coded;
            }
        }
    }
}

TEST(TriggerTablesTest, NewTriggerAndStoredFormOfAGpsEvent) {
    const CANFDTriggerCfg fresh = NewEditorTrigger();
    EXPECT_EQ(fresh.Enable, 1);
    EXPECT_EQ(fresh.Repeat, 1);
    EXPECT_EQ(fresh.Event.Type, TrgEventKey);
    EXPECT_TRUE(fresh.Actions.empty());
    EXPECT_EQ(fresh.Event.Latitude, 0u);

    CANFDTriggerCfg t = fresh;
    t.Event.Type = TrgEventGpsArea;
    // Text goes in as the page would give it, so the document is tested with a sign bit in the
    // latitude and six decimals in the longitude.
    t.Event.Latitude = GpsDegreesFromText(L"-12.5", kGpsLatitudeLimit);
    t.Event.Longitude = GpsDegreesFromText(L"120.123456", kGpsLongitudeLimit);
    t.Event.Radius = 800;
    t.Event.DwellTime = 30;
    t.Event.IsIn = 1;
    CANFDTriggerActionCfg beep;
    beep.Type = TrgActionBuzzer;
    beep.Mode = 1;
    t.Actions.push_back(beep);

    CDeviceCfgFDJson cfg(15);
    cfg.SetTrigger({t});
    std::string doc;
    // The asserts stop the test when writing or reading fails, since got[0] would not exist then.
    ASSERT_EQ(cfg.ToJson(doc), 1);
    CDeviceCfgFDJson back(15);
    ASSERT_EQ(back.FromJson(doc), 1);
    std::vector<CANFDTriggerCfg> got;
    back.GetTrigger(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Event.DwellTime, 0u);  // the document has no place for it
    // Cleared in the expected copy, so that the comparison of the whole trigger, its action
    // included, can still be exact.
    t.Event.DwellTime = 0;
    EXPECT_EQ(got[0], t);
}

}  // namespace
