// The identifier-range pages of the mini (19) and network (36) loggers: the
// checks of a typed range, the limits in their order, and what each page
// stores: the mini page sorted in one list, the network page per channel.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/CanIdRange.h"
#include "app/kit/ReportList.h"
#include "app/pages/filter/CanFilterKB0.h"
#include "app/pages/filter/CanFilterNetDev.h"
#include "app/pages/filter/IdRangeFilterIds.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include <map>

#include <gtest/gtest.h>

namespace {

constexpr int kMiniTwo = 1;   // two channels, 128 ranges
constexpr int kMiniOne = 5;   // one channel, 64 ranges
constexpr int kNetFour = 8;   // four channels, 256 ranges
constexpr int kNetTwo = 10;   // two channels

// The order is channel, frame type (0 standard, 1 extended), first and last identifier; a single
// identifier has both ends equal.
CanIdRange R(int ch, int ext, std::uint32_t s, std::uint32_t l) { return CanIdRange{ch, ext, s, l}; }

// Opens the page that fits the model: the mini page for models 1 and 5, the network page for the
// others. Both are handled through their common base class, so one test body can run on either.
struct Ranges {
    explicit Ranges(int model) : h(model) {
        page = &dynamic_cast<CIdRangeFilterPage&>(h.Open(model == kMiniTwo || model == kMiniOne ? IDD_CANFILTER_KB0_PAGE
                                                                                              : IDD_CANFILTER_NET_PAGE));
        list = h.Ctrl<CReportList>(IDC_RANGE_LIST);
    }
    void Add(int mode, const QString& first, const QString& last = "0") {
        // The mode has to be chosen before the ends are typed, because it decides whether the edit
        // for the last identifier is enabled. Modes 0 and 1 are a standard single identifier and a
        // standard range, 2 and 3 the same for extended frames.
        h.Choose(IDC_RANGE_MODE, static_cast<DWORD>(mode));
        h.Type(IDC_RANGE_FIRST, first);
        if (mode == 1 || mode == 3) h.Type(IDC_RANGE_LAST, last);
        h.Click(IDC_RANGE_ADD);
    }
    // Counts the ranges the page holds for a channel, whether or not that channel is the one on
    // display.
    size_t Shown(int ch) const { return page->Slots().Slot(ch).size(); }
    testkit::PageHarness h;
    CIdRangeFilterPage* page = nullptr;
    CReportList* list = nullptr;
};

TEST(IdRangeFilter, TypedRangesAreCheckedAndShown) {
    struct Case {
        int mode;
        const char* first;
        const char* last;
        const wchar_t* message;  // null: added
    };
    // The typed numbers are hexadecimal and sit at the edges: 7FF is the highest standard
    // identifier and is added, 800 is one too many, and 20000000 is one above the extended maximum
    // 1FFFFFFF. In the third case 0x100 is greater than 0xFF, so the ends are the wrong way round.
    const Case cases[] = {
        {0, "7FF", "", nullptr},
        {0, "800", "", L"输入的标准帧起始ID超出范围,正常范围[0-0x7ff]"},
        {3, "100", "FF", L"起始值不能大于终止值!"},
        {2, "20000000", "", L"输入的扩展帧起始ID超出范围,正常范围[0-0x1fffffff]"},
        {1, "10", "800", L"输入的标准帧结束ID超出范围,正常范围[0-0x7ff]"},
    };
    for (int model : {kMiniTwo, kNetFour}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.first);
            // A new harness for each case, so message boxes and rows from the case before cannot
            // be counted again.
            Ranges r(model);
            r.h.Cfg().SetFltList(0, {}, 0, 1);
            r.h.Load();
            r.Add(c.mode, c.first, c.last);
            if (!c.message) {
                EXPECT_TRUE(r.h.boxes.shown.empty());
                EXPECT_EQ(r.list->RowCount(), 1);
                continue;
            }
            EXPECT_EQ(r.list->RowCount(), 0);
            ASSERT_EQ(r.h.boxes.shown.size(), 1u);
            EXPECT_EQ(r.h.boxes.shown[0].text, c.message);
            EXPECT_EQ(r.h.boxes.shown[0].caption, LoadLangString(301));
        }
    }
    // A group range with equal ends shows as a single identifier; the edits show "%X".
    Ranges r(kNetFour);
    r.h.Cfg().SetFltList(0, {}, 0, 1);
    r.h.Load();
    // The page starts in a single-identifier mode, where the last identifier cannot be typed; the
    // add in mode 3 below enables the edit.
    EXPECT_FALSE(r.h.Ctrl<QWidget>(IDC_RANGE_LAST)->isEnabled());
    r.Add(3, "abc", "abc");
    EXPECT_TRUE(r.h.Ctrl<QWidget>(IDC_RANGE_LAST)->isEnabled());
    ASSERT_EQ(r.list->RowCount(), 1);
    EXPECT_EQ(r.list->Text(0, 1), QString::fromWCharArray(L"扩展帧单ID"));
    EXPECT_EQ(r.list->Text(0, 2), "ABC");
    EXPECT_EQ(r.h.Text(IDC_RANGE_FIRST), "ABC");
}

TEST(IdRangeFilter, LimitsInTheirOrder) {
    // Index 5: one channel; the 65th range is the channel's (709).
    Ranges one(kMiniOne);
    std::vector<CanIdRange> full;
    // The loaded identifiers run from 0 to 63, and the 0x7F (127) typed afterwards is not among
    // them, so the refusal can only come from the number of ranges.
    for (int i = 0; i < 64; ++i) full.push_back(R(0, 0, i, i));
    one.h.Cfg().SetFltList(0, full, 1, 1);
    one.h.Load();
    one.Add(0, "7F");
    EXPECT_EQ(one.h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_RANGE_CHANNEL_FULL)}));

    // Index 1: 100 ranges on CAN0 and 28 on CAN1 fill the device of 128.
    Ranges mini(kMiniTwo);
    std::vector<CanIdRange> loaded;
    for (int i = 0; i < 100; ++i) loaded.push_back(R(0, 0, i, i));
    for (int i = 0; i < 28; ++i) loaded.push_back(R(1, 0, i, i));
    mini.h.Cfg().SetFltList(0, loaded, 1, 1);
    mini.h.Load();
    ASSERT_EQ(mini.Shown(0), 100u);
    // CAN1 holds just 28 ranges of its own, so the refusal here comes from the total: 100 + 28 =
    // 128.
    mini.h.Choose(IDC_RANGE_CHANNEL, 1);
    mini.Add(0, "7F");
    EXPECT_EQ(mini.h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_RANGE_DEVICE_FULL)}));
    EXPECT_EQ(mini.Shown(1), 28u);

    // Index 8 takes 64 on each of its four channels.
    Ranges net(kNetFour);
    // The network page stores one list per channel, so each of the four is emptied by itself.
    for (int ch = 0; ch < 4; ++ch) net.h.Cfg().SetFltList(static_cast<unsigned>(ch), {}, 0, 1);
    net.h.Load();
    for (DWORD ch = 0; ch < 4; ++ch) {
        net.h.Choose(IDC_RANGE_CHANNEL, ch);
        // Typed in base 16, as the page reads it: 10 goes in as "a" and 63 as "3f". Four rounds of
        // 64 make the device's 256 without a message.
        for (int i = 0; i < 64; ++i) net.Add(0, QString::number(i, 16));
    }
    EXPECT_TRUE(net.h.boxes.shown.empty());
    // Channel 3 now has its 64 and the device its 256, so both limits are reached at once. The
    // channel's message is the one expected, which fixes the order of the two checks.
    net.Add(0, "7F");
    EXPECT_EQ(net.h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_RANGE_CHANNEL_FULL)}));
}

TEST(IdRangeFilter, MiniPageSavesOneSortedList) {
    Ranges r(kMiniTwo);
    // One list under index 0 carries the ranges of all channels, given out of order, with one for
    // a channel the model does not have.
    r.h.Cfg().SetFltList(0, {R(1, 0, 5, 5), R(0, 1, 0x10, 0x10), R(2, 0, 1, 1), R(0, 0, 0x20, 0x30)}, 0, 1);
    r.h.Load();
    EXPECT_EQ(r.h.Ctrl<QComboBox>(IDC_RANGE_CHANNEL)->count(), 2);
    // Shares its number with the extended 0x10 already loaded, so the sort has a tie to settle by
    // frame type.
    r.Add(0, "10");
    r.h.Tick(IDC_RANGE_ENABLE, true);
    r.h.Save();
    std::vector<CanIdRange> saved;
    int enable = 0, mode = 0;
    r.h.Cfg().GetFltList(0, saved, &enable, &mode);
    EXPECT_EQ(enable, 1);
    // Sorted by channel, then by first identifier; the frame type only settles ties. That is why
    // the extended 0x10 comes before the standard 0x20.
    const std::vector<std::pair<int, std::uint32_t>> want = {{0, 0x10}, {0, 0x10}, {0, 0x20}, {1, 5}};
    ASSERT_EQ(saved.size(), want.size());  // CAN2 is not a channel of the model
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(saved[i].Chnl, want[i].first);
        EXPECT_EQ(saved[i].IdS, want[i].second);
    }
    EXPECT_EQ(saved[0].Ext, 0);  // standard before extended
    EXPECT_EQ(saved[1].Ext, 1);
}

TEST(IdRangeFilter, NetworkPageKeepsEntryOrderAndPerChannelSwitchAndMode) {
    Ranges r(kNetTwo);
    // The two channels start with opposite settings, channel 0 off in mode 1 and channel 1 on in
    // mode 0, and each is turned round below. A value kept for the wrong channel would therefore
    // show.
    r.h.Cfg().SetFltList(0, {R(0, 0, 9, 9)}, 0, 1);
    r.h.Cfg().SetFltList(1, {}, 1, 0);
    r.h.Load();
    EXPECT_TRUE(r.h.Ctrl<QWidget>(IDC_RANGE_LISTMODE)->isVisible());
    r.Add(0, "3");
    r.Add(1, "1", "2");
    r.h.Tick(IDC_RANGE_ENABLE, true);
    r.h.Choose(IDC_RANGE_LISTMODE, 0);
    // Channel 0's edits have to be kept at this switch, before the controls take on channel 1's
    // stored values; the file check at the end relies on it.
    r.h.Choose(IDC_RANGE_CHANNEL, 1);
    EXPECT_TRUE(r.h.Ctrl<QAbstractButton>(IDC_RANGE_ENABLE)->isChecked());
    EXPECT_EQ(r.h.Text(IDC_RANGE_LISTMODE), QString::fromWCharArray(L"黑名单"));
    r.h.Tick(IDC_RANGE_ENABLE, false);
    r.h.Choose(IDC_RANGE_LISTMODE, 1);
    r.Add(2, "1FFFFFFF");

    // An outside reader sees the ranges in the order of entry, channel by channel.
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(r.h.SavedDocumentFile("net.dtu"));
    ASSERT_TRUE(ini.ok) << ini.error;
    std::map<int, std::string> ranges;  // by the number of their [FltN] section
    for (const auto& e : ini.entries) {
        // Accepts sections named Flt followed by digits alone; the length test guarantees at least
        // one digit for stoi. Looking only at the Chnl key visits each range once, and the other
        // keys are then fetched by name.
        if (e.section.size() < 4 || e.section.compare(0, 3, "Flt") != 0 ||
            e.section.find_first_not_of("0123456789", 3) != std::string::npos || e.key != "Chnl")
            continue;
        const std::string s = e.section + "/";
        ranges[std::stoi(e.section.substr(3))] = ini[s + "Chnl"] + ":" + ini[s + "Ext"] + ":" + ini[s + "IdS"] + "-" + ini[s + "IdL"];
    }
    std::vector<std::string> seen;
    for (const auto& [n, text] : ranges) seen.push_back(text);
    // 9 stays ahead of 3 and 1-2, so nothing is sorted on this page. The file holds decimal
    // numbers: the typed 1FFFFFFF comes out as 536870911.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:0:9-9", "0:0:3-3", "0:0:1-2", "1:1:536870911-536870911"}));
    EXPECT_EQ(ini["CAN0/FltEn"] + "/" + ini["CAN0/FltMode"], "1/0");
    EXPECT_EQ(ini["CAN1/FltEn"] + "/" + ini["CAN1/FltMode"], "0/1");
}

TEST(IdRangeFilter, DeleteAndClear) {
    Ranges r(kNetTwo);
    r.h.Cfg().SetFltList(0, {R(0, 0, 1, 1), R(0, 0, 2, 2), R(0, 0, 3, 3)}, 0, 1);
    r.h.Cfg().SetFltList(1, {R(1, 0, 7, 7)}, 0, 1);
    r.h.Load();
    r.list->SelectRow(1);
    r.h.Click(IDC_RANGE_DELETE);
    EXPECT_EQ(r.list->RowCount(), 2);
    EXPECT_EQ(r.list->Text(1, 2), "3");
    // The first column is a running number and not part of the range: once the middle row is gone,
    // identifier 3 moves up and is numbered 2. The selection stays on the same index, which is now
    // that row.
    EXPECT_EQ(r.list->Text(1, 0), "2");
    EXPECT_EQ(r.list->SelectedRow(), 1);
    r.h.Click(IDC_RANGE_CLEAR);
    EXPECT_EQ(r.list->RowCount(), 0);
    EXPECT_EQ(r.Shown(1), 1u);  // only the shown channel is cleared
}

}  // namespace
