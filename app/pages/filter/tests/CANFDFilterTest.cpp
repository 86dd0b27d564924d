// The CAN FD filter page: switch, list mode and rules reach the document; the
// rule limit; the channel count the rule dialog offers.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlTexts.h"
#include "app/kit/ReportList.h"
#include "app/pages/filter/CANFDFilter.h"
#include "app/pages/filter/CANFDFilterIds.h"
#include "app/pages/filter/DialogCANFDFilterItem.h"
#include "app/pages/filter/DialogCANFDFilterItemIds.h"
#include "app/pages/logic/CANFDFilterRules.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Device model numbers handed to the harness; the tests below expect the rule dialog to offer 4
// channels for the first and 6 for the second.
constexpr int kFourChannels = 15;
constexpr int kSixChannels = 17;

// Asks for the saved document on each call, so a query made after further clicks sees their
// effect. The output keeps its closing newline, which is why the expected texts end in \n.
std::string Jq(testkit::PageHarness& h, const std::string& filter) {
    return testkit::RunJq(filter, h.SavedDocumentFile("fd.json")).out;
}

// Rule dialogs confirm what they open with and report the channels they offer.
void ConfirmRules(testkit::PageHarness& h, std::vector<int>* channelCounts) {
    // The hook holds a bare pointer to the caller's vector, so the vector has to live through
    // every click that opens a dialog.
    h.modal.hook = [channelCounts](QDialog& d) {
        if (auto* item = dynamic_cast<CDialogCANFDFilterItem*>(&d)) channelCounts->push_back(item->ChannelCount());
        FindCtrlAs<QAbstractButton>(&d, IDC_RULE_OK)->click();
        return IDOK;
    };
}

TEST(CANFDFilter, EmptyListSavesSwitchAndListMode) {
    testkit::PageHarness h(kFourChannels);
    CANFDFilterCfg none;
    // The stored mode starts at 1, so the 0 expected in the file can only come from the choice
    // made on the page.
    none.Whitelist = 1;
    h.Cfg().SetFilter(&none);
    auto& page = h.OpenAs<CCANFDFilter>(IDD_CANFD_FILTER_PAGE);
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_FDFILTER_LIST)->RowCount(), 0);
    h.Tick(IDC_FDFILTER_ENABLE, true);
    h.Choose(IDC_FDFILTER_LISTMODE, 0);
    EXPECT_EQ(Jq(h, ".Filter | [.Enable, .Whitelist, (.Rules | length)]"), "[1,0,0]\n");
    EXPECT_TRUE(page.Record().Rules.empty());
}

TEST(CANFDFilter, RulesAreEditedAndLimitedTo32) {
    testkit::PageHarness h(kFourChannels);
    h.OpenAs<CCANFDFilter>(IDD_CANFD_FILTER_PAGE);
    std::vector<int> counts;
    ConfirmRules(h, &counts);
    // One click more than the limit: the 33rd brings up a message box and no dialog, so counts
    // stops at 32 together with the rows.
    for (int i = 0; i < 33; ++i) h.Click(IDC_LIST_ADD);
    auto* list = h.Ctrl<CReportList>(IDC_FDFILTER_LIST);
    EXPECT_EQ(list->RowCount(), 32);
    EXPECT_EQ(counts.size(), 32u);
    EXPECT_EQ(counts.front(), 4);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(769)}));
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
    EXPECT_EQ(list->Text(0, 1), QString::fromWCharArray(L"CAN(FD)帧"));
    EXPECT_EQ(list->Text(0, 2), QString::fromWCharArray(L"任意通道"));
    // Row 31 is the last, so Down has no row beneath to move it past; the delete that follows must
    // still take exactly one row, 32 to 31.
    list->SelectRow(31);
    h.Click(IDC_LIST_DOWN);
    h.Click(IDC_LIST_DELETE);
    EXPECT_EQ(list->RowCount(), 31);
    EXPECT_EQ(Jq(h, ".Filter.Rules | length"), "31\n");
    h.Click(IDC_LIST_CLEAR);
    EXPECT_EQ(Jq(h, ".Filter.Rules | length"), "0\n");
}

TEST(CANFDFilter, ChannelCountIsTakenOnAddAndModify) {
    testkit::PageHarness h(kSixChannels);
    h.OpenAs<CCANFDFilter>(IDD_CANFD_FILTER_PAGE);
    std::vector<int> counts;
    ConfirmRules(h, &counts);
    CDeviceCfgMgr::GetInstance()->SetCurrent(25);  // no model: the last count stays (4 at first)
    h.Click(IDC_LIST_ADD);
    CDeviceCfgMgr::GetInstance()->SetCurrent(kSixChannels);
    h.Ctrl<CReportList>(IDC_FDFILTER_LIST)->SelectRow(0);
    h.Click(IDC_LIST_MODIFY);
    // The model is taken away again after a count of 6 was read, so the next add shows whether the
    // last count is kept or falls back to 4.
    CDeviceCfgMgr::GetInstance()->SetCurrent(25);
    h.Click(IDC_LIST_ADD);
    // The manager is one shared instance, so the harness's own model is put back rather than left
    // at 25.
    CDeviceCfgMgr::GetInstance()->SetCurrent(kSixChannels);
    EXPECT_EQ(counts, (std::vector<int>{4, 6, 6}));
}

}  // namespace
