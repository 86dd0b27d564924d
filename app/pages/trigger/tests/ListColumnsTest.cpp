// The lists of the detection pages and of the trigger editor open with their
// documented column widths, wider only where a title of the language needs it.
#include "app/kit/ReportList.h"
#include "app/pages/trigger/CANFDTrigger.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "app/pages/trigger/TriggerTypePages.h"
#include "testkit/pages/PageHarness.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Opens six lists in both languages and compares each column with the larger of its documented
// width and the room its title needs. Each case names a model, the widths and a function that
// opens the list, either on a page of the harness or on a type page built directly. In the second
// case the function hands the page over through its second argument, as the list dies with its
// page.
struct ListCase {
    const char* name;
    int model;
    std::vector<int> widths;
    // The list, in a widget the function keeps alive.
    std::function<CReportList*(testkit::PageHarness&, std::unique_ptr<QWidget>&)> open;
};

// The list belongs to the page, so the page is passed on to `keep` before the bare pointer is
// returned. Moving the unique_ptr does not move the page itself, so `list` stays valid.
template <class Page>
CReportList* TypePageList(std::unique_ptr<QWidget>& keep, int listId) {
    auto page = std::make_unique<Page>(nullptr);
    // The word `template` is required because the type of `page` depends on the template
    // parameter.
    CReportList* list = page->template Ctrl<CReportList>(listId);
    keep = std::move(page);
    return list;
}

TEST(ListColumns, DocumentedWidthsWidenedOnlyForTheirTitles) {
    const ListCase cases[] = {
        {"data detection", 0, {40, 40, 60, 60, 60, 80, 80},
         [](testkit::PageHarness& h, auto&) { return h.Open(IDD_DATA_DETECT_PAGE).Ctrl<CReportList>(IDC_DETECT_LIST); }},
        {"time-out detection", 0, {40, 40, 80, 60, 80},
         [](testkit::PageHarness& h, auto&) { return h.Open(IDD_TIMEOUT_DETECT_PAGE).Ctrl<CReportList>(IDC_DETECT_LIST); }},
        {"trigger list", 15, {40, 80, 150, 200},
         [](testkit::PageHarness& h, auto&) { return h.Open(kCanFdTriggerPageId).Ctrl<CReportList>(IDC_FD_TRG_LIST); }},
        {"periodic frames", 15, {40, 40, 150, 100},
         [](testkit::PageHarness&, auto& keep) { return TypePageList<CDialogCANFDTriggerEventPeriodMsg>(keep, IDC_EVT_LIST); }},
        {"signal conditions", 15, {40, 40, 50, 100, 60, 100},
         [](testkit::PageHarness&, auto& keep) { return TypePageList<CDialogCANFDTriggerEventDBCSignals>(keep, IDC_EVT_LIST); }},
        {"frames to send", 15, {40, 40, 80, 140},
         [](testkit::PageHarness&, auto& keep) { return TypePageList<CDialogCANFDTriggerActionCANFDMsgs>(keep, IDC_ACT_LIST); }},
    };
    for (const ListCase& c : cases)
        for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
            SCOPED_TRACE(std::string(c.name) + (lang == testkit::UiLanguage::English ? " en" : " zh"));
            testkit::PageHarness h(c.model);
            // The language is set before the list is opened, so its columns are laid out with the
            // titles of that language.
            h.SetLanguage(lang);
            // Declared after the harness and therefore destroyed before it, so a kept page never
            // outlives the harness.
            std::unique_ptr<QWidget> keep;
            CReportList* list = c.open(h, keep);
            ASSERT_NE(list, nullptr);
            // A fatal check, because the loop below uses the column number as an index into
            // c.widths.
            ASSERT_EQ(list->columnCount(), static_cast<int>(c.widths.size()));
            for (int col = 0; col < list->columnCount(); ++col) {
                // With a documented 40 and a title that needs 52, 52 is expected; with a title
                // that needs 30, it stays 40.
                const int want = std::max(c.widths[static_cast<size_t>(col)], list->header()->sectionSizeHint(col));
                const std::string title = list->headerItem()->text(col).toStdString();
                // The last column also takes the room the list has left over.
                if (col + 1 == list->columnCount())
                    EXPECT_GE(list->columnWidth(col), want) << title;
                else
                    EXPECT_EQ(list->columnWidth(col), want) << title;
            }
        }
}

}  // namespace
