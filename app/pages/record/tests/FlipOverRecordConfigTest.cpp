// The flip-over page: adding ranges with its checks and messages, the
// per-channel lists, and the INI file an outside reader sees.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/CanIdRange.h"
#include "app/kit/ReportList.h"
#include "app/pages/record/FlipOverRecordConfig.h"
#include "app/pages/record/FlipOverRecordConfigIds.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

constexpr int kTwoChannels = 10;   // a network logger with two CAN channels
// A model number as well, not a count: Flip hands it to the harness, and the page derives its
// channels from the model.
constexpr int kFourChannels = 8;

// Builds a range from s to l, both included. A single identifier is written with s equal to l.
CanIdRange FlipRange(int ch, int ext, std::uint32_t s, std::uint32_t l) {
    CanIdRange r;
    r.Chnl = ch;
    r.Ext = ext;
    r.IdS = s;
    r.IdL = l;
    return r;
}

// Opens the page for one model and works it through its controls, so the tests go through the same
// checks as a user.
struct Flip {
    explicit Flip(int model) : h(model), page(h.OpenAs<CFlipOverRecordConfig>(IDD_FLIPOVER_PAGE)) {}
    // The kind comes first because it decides whether the end edit is enabled. Without an end that
    // edit is not touched, as the single kinds need.
    void Add(DWORD kind, const QString& start, const QString& end = QString()) {
        h.Choose(IDC_FLIPOVER_KIND, kind);
        h.Type(IDC_FLIPOVER_START, start);
        if (!end.isEmpty()) h.Type(IDC_FLIPOVER_END, end);
        h.Click(IDC_FLIPOVER_ADD);
    }
    std::vector<std::wstring> Messages() const { return h.boxes.Texts(); }
    // Must stay declared before page: members are initialised in this order, and page refers to an
    // object that h opens.
    testkit::PageHarness h;
    CFlipOverRecordConfig& page;
};

// Puts the limit where the message has its "%x". A text without that mark makes replace throw, so
// a wrong message ID fails the test instead of passing unnoticed.
std::wstring Formatted(UINT id, const wchar_t* max) {
    std::wstring t = LoadLangString(id);
    return t.replace(t.find(L"%x"), 2, max);
}

// Tries each kind at or just past its limit, such as 7FF and 800. The range 100 to FF lies within
// the extended limits, so only the order of its ends can be refused.
TEST(FlipOverRecordConfig, AddChecksTheRangesOfEachKind) {
    struct Case {
        DWORD kind;
        const char* start;
        const char* end;
        UINT message;          // 0: added
        const wchar_t* max;
    };
    const Case cases[] = {
        {kFlipStdSingle, "7FF", "", 0, nullptr},
        {kFlipStdSingle, "800", "", IDS_FLIP_STD_START_RANGE, L"7ff"},
        {kFlipStdRange, "10", "800", IDS_FLIP_STD_END_RANGE, L"7ff"},
        {kFlipExtSingle, "20000000", "", IDS_FLIP_EXT_START_RANGE, L"1fffffff"},
        {kFlipExtRange, "1", "1FFFFFFF", 0, nullptr},
        {kFlipExtRange, "1", "20000000", IDS_FLIP_EXT_END_RANGE, L"1fffffff"},
        {kFlipExtRange, "100", "FF", IDS_FLIP_START_GT_END, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A new page for each case keeps the list and the messages free of earlier ones.
        Flip f(kFourChannels);
        f.Add(c.kind, c.start, c.end);
        if (!c.message) {
            EXPECT_TRUE(f.Messages().empty());
            ASSERT_EQ(f.page.ChannelList(0).size(), 1u);
            // The kind is not compared with a stored field but worked out again from the range
            // that was added.
            EXPECT_EQ(CFlipOverRecordConfig::KindOf(f.page.ChannelList(0)[0]), c.kind);
            continue;
        }
        EXPECT_TRUE(f.page.ChannelList(0).empty());
        ASSERT_EQ(f.Messages().size(), 1u);
        // The message about the order of the ends names no limit, so its text is compared as it
        // is.
        EXPECT_EQ(f.Messages()[0], c.max ? Formatted(c.message, c.max) : LoadLangString(c.message));
        EXPECT_EQ(f.h.boxes.shown[0].caption, LoadLangString(301));  // the default caption
    }
}

TEST(FlipOverRecordConfig, RowsShowTheRangesAndTheEndEditFollowsTheKind) {
    Flip f(kFourChannels);
    EXPECT_FALSE(f.h.Ctrl<QLineEdit>(IDC_FLIPOVER_END)->isEnabled());
    f.Add(kFlipStdRange, "1a", "2b");
    EXPECT_TRUE(f.h.Ctrl<QLineEdit>(IDC_FLIPOVER_END)->isEnabled());
    // The range before this one ended at 2B; a single identifier must take its end from the start
    // and not from that entry.
    f.Add(kFlipExtSingle, "abc");
    EXPECT_FALSE(f.h.Ctrl<QLineEdit>(IDC_FLIPOVER_END)->isEnabled());
    auto* list = f.h.Ctrl<CReportList>(IDC_FLIPOVER_LIST);
    ASSERT_EQ(list->RowCount(), 2);
    // Rows are numbered from 1 here, so row 1 shows "2".
    EXPECT_EQ(list->Text(1, 0), "2");
    EXPECT_EQ(list->Text(0, 1).toStdWString(), LoadLangString(IDS_FLIP_STD_RANGE));
    EXPECT_EQ(list->Text(0, 2), "1A");
    EXPECT_EQ(list->Text(1, 3), "ABC");  // a single identifier: end = start
    EXPECT_EQ(f.h.Text(IDC_FLIPOVER_START), "ABC");  // rewritten as "%X"
    EXPECT_EQ(list->SelectedRow(), 1);
}

TEST(FlipOverRecordConfig, SixtyFourRangesPerChannel) {
    Flip f(kFourChannels);
    // Adds 0 to 3F in hexadecimal, 64 different identifiers. 7F is not among them, so its refusal
    // below comes from the full channel and not from a repeated range.
    for (int i = 0; i < 64; ++i) f.Add(kFlipStdSingle, QString::number(i, 16));
    EXPECT_TRUE(f.Messages().empty());
    f.Add(kFlipStdSingle, "7F");
    EXPECT_EQ(f.page.ChannelList(0).size(), 64u);
    EXPECT_EQ(f.Messages(), (std::vector<std::wstring>{LoadLangString(IDS_FLIP_CHANNEL_FULL)}));
    // The limit counts per channel: channel 1 takes the same 7F, and the number of messages stays
    // at one.
    f.h.Choose(IDC_FLIPOVER_CHANNEL, 1);
    f.Add(kFlipStdSingle, "7F");
    EXPECT_EQ(f.page.ChannelList(1).size(), 1u);
    EXPECT_EQ(f.Messages().size(), 1u);
}

// The ranges are put straight into the configuration, past the page's own checks. On a model with
// two channels the combo offers only those two, and saving leaves out the ranges of channels 2 and
// 30.
TEST(FlipOverRecordConfig, ChannelsAboveTheModelsCountAreDropped) {
    Flip f(kTwoChannels);
    f.h.Cfg().SetFlipOverList(
        {FlipRange(0, 0, 1, 1), FlipRange(2, 1, 5, 9), FlipRange(0, 0, 3, 3), FlipRange(30, 0, 4, 4)});
    f.h.Load();
    EXPECT_EQ(f.page.ChannelCount(), 2);
    EXPECT_EQ(f.page.ChannelList(0).size(), 2u);
    EXPECT_EQ(f.page.ChannelList(2).size(), 1u);  // kept while the page holds it
    EXPECT_EQ(f.h.Ctrl<QComboBox>(IDC_FLIPOVER_CHANNEL)->count(), 2);
    f.h.Save();
    std::vector<CanIdRange> saved;
    f.h.Cfg().GetFlipOverList(saved);
    ASSERT_EQ(saved.size(), 2u);
    // The second range of channel 0 now comes right after the first, so the order within a channel
    // survives the save.
    EXPECT_EQ(saved[1].IdS, 3u);
}

// Channels 0 and 3 each hold one range beside the two of channel 1, so a clear that reached too
// far would show on either side.
TEST(FlipOverRecordConfig, ClearEmptiesTheShownChannelOnly) {
    Flip f(kFourChannels);
    f.h.Cfg().SetFlipOverList(
        {FlipRange(0, 0, 1, 1), FlipRange(1, 0, 2, 2), FlipRange(1, 0, 3, 3), FlipRange(3, 0, 4, 4)});
    f.h.Load();
    f.h.Choose(IDC_FLIPOVER_CHANNEL, 1);
    EXPECT_EQ(f.h.Ctrl<CReportList>(IDC_FLIPOVER_LIST)->RowCount(), 2);
    f.h.Click(IDC_FLIPOVER_CLEAR);
    EXPECT_TRUE(f.page.ChannelList(1).empty());
    EXPECT_EQ(f.page.ChannelList(0).size(), 1u);
    EXPECT_EQ(f.page.ChannelList(3).size(), 1u);
    EXPECT_TRUE(f.Messages().empty());

    // Delete the first of two rows: the other one moves up and is selected.
    f.h.Choose(IDC_FLIPOVER_CHANNEL, 0);
    f.Add(kFlipStdSingle, "5");
    auto* list = f.h.Ctrl<CReportList>(IDC_FLIPOVER_LIST);
    // Adding selects the new row, so the first one has to be picked before the delete.
    list->SelectRow(0);
    f.h.Click(IDC_FLIPOVER_DELETE);
    ASSERT_EQ(f.page.ChannelList(0).size(), 1u);
    EXPECT_EQ(f.page.ChannelList(0)[0].IdS, 5u);
    EXPECT_EQ(list->SelectedRow(), 0);
    EXPECT_EQ(list->Text(0, 0), "1");
}

// Reads the saved file with a parser that shares no code with the application, so a mistake made
// alike in writing and reading cannot hide.
TEST(FlipOverRecordConfig, SavedIniReadsBackThroughConfigparser) {
    Flip f(kFourChannels);
    f.h.Tick(IDC_FLIPOVER_ENABLE, true);
    f.Add(kFlipStdRange, "100", "1FF");
    f.h.Choose(IDC_FLIPOVER_CHANNEL, 3);
    f.Add(kFlipExtSingle, "1ABCDEF");
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(f.h.SavedDocumentFile("flip.dtu"));
    ASSERT_TRUE(ini.ok) << ini.error;
    EXPECT_EQ(ini["FlipOver/Enable"], "1");
    EXPECT_EQ(ini["FlipOver/Count"], "2");
    // The file holds decimal numbers: 0x100 to 0x1FF is 256 to 511, and 0x1ABCDEF is 28036591 at
    // both ends.
    const std::vector<std::vector<std::string>> ranges = {{"0", "0", "256", "511"}, {"3", "1", "28036591", "28036591"}};
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Sections are numbered through all channels, so the range of channel 3 is FlipOver1.
        const std::string s = "FlipOver" + std::to_string(i) + "/";
        EXPECT_EQ((std::vector<std::string>{ini[s + "Chnl"], ini[s + "Ext"], ini[s + "IdS"], ini[s + "IdL"]}), ranges[i]);
    }
}

}  // namespace
