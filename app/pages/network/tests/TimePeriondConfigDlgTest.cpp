// The time-period filter dialog: periods that must end after they start, the
// channel list in text order, the caption, and the record it returns.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/network/TimePeriondConfigDlg.h"
#include "app/pages/network/TimePeriondConfigDlgIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

// The dialog is driven in two ways: from a hook that runs while it is modal, and without being
// run, just built and looked at. This helper sets both pickers by code for the first. Refused
// periods leave the dialog open with a message box, and an accepted one ends it and fills the
// filter, in seconds since midnight.
void SetTimes(CTimePeriondConfigDlg& dlg, QTime start, QTime end) {
    testkit::CtrlIn<QTimeEdit>(&dlg, IDC_TP_START)->setTime(start);
    testkit::CtrlIn<QTimeEdit>(&dlg, IDC_TP_END)->setTime(end);
}

TEST(TimePeriondConfigDlg, PeriodsMustEndAfterTheyStart) {
    testkit::PageHarness h(20);
    CTimePeriondConfigDlg dlg(L"", 12);
    // DoModal runs this hook in place of a user, so the clicks and checks happen while the dialog
    // is open.
    h.modal.hook = [&](QDialog&) {
        SetTimes(dlg, QTime(8, 0), QTime(8, 0));
        testkit::ClickIn(&dlg, IDOK);
        // The end must be later on the same day: 22:00 to 06:00 is refused just like two equal
        // times, so a period cannot run over midnight.
        SetTimes(dlg, QTime(22, 0), QTime(6, 0));
        testkit::ClickIn(&dlg, IDOK);
        EXPECT_EQ(dlg.result(), 0) << "still open";
        SetTimes(dlg, QTime(23, 0, 40), QTime(23, 59, 59));
        testkit::ChooseIn(&dlg, IDC_TP_CONDITION, 1);
        testkit::ChooseIn(&dlg, IDC_TP_CHANNEL, 10);
        testkit::ClickIn(&dlg, IDOK);
        return dlg.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(h.boxes.shown.size(), 2u);
    for (const auto& box : h.boxes.shown) {
        EXPECT_EQ(box.text, LoadLangString(IDS_TP_NOT_BEFORE_END));
        EXPECT_EQ(box.caption, LoadLangString(1285));
    }
    // Seconds of the pickers do not count.
    EXPECT_EQ(dlg.GetFilter(), (TimePeriodFilter{1, 23 * 3600, 23 * 3600 + 59 * 60, 10}));
    EXPECT_EQ(dlg.windowTitle().toStdWString(), LoadLangString(17300000));
}

TEST(TimePeriondConfigDlg, ShowsTheFilterWithItsTitle) {
    testkit::PageHarness h(20);
    // 3600 + 120 seconds is 01:02, the time expected in the start picker below.
    CTimePeriondConfigDlg dlg(TimePeriodFilter{1, 3600 + 120, 7200, 2}, L"时间段滤波", 12);
    dlg.EnsureBuilt();
    EXPECT_EQ(dlg.windowTitle(), QString::fromStdWString(L"时间段滤波"));
    auto* channels = testkit::CtrlIn<QComboBox>(&dlg, IDC_TP_CHANNEL);
    ASSERT_EQ(channels->count(), 12);
    EXPECT_EQ(channels->itemText(1), "1");
    EXPECT_EQ(channels->itemText(2), "10");
    // Text order puts 0, 1, 10 and 11 before 2, so channel 2 sits at index 4. The filter holds the
    // channel number, not the place in the list.
    EXPECT_EQ(channels->itemText(4), "2");
    EXPECT_EQ(channels->currentText(), "2");
    EXPECT_EQ(testkit::CtrlIn<QTimeEdit>(&dlg, IDC_TP_START)->time(), QTime(1, 2));
    EXPECT_EQ(testkit::CtrlIn<QTimeEdit>(&dlg, IDC_TP_START)->displayFormat(), "HH:mm");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_TP_CONDITION).toStdWString(), LoadLangString(648));

    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        h.SetLanguage(lang);
        EXPECT_EQ(dlg.windowTitle(), QString::fromStdWString(L"时间段滤波")) << "the caller's title stays";
        // The new texts need a new size and a processed layout before clipping and overlaps can be
        // measured.
        dlg.adjustSize();
        QCoreApplication::processEvents();
        EXPECT_EQ(testkit::ClippedTexts(&dlg), std::vector<std::string>{});
        EXPECT_EQ(testkit::OverlappingControls(&dlg), std::vector<std::string>{});
        testkit::ShotIfAsked(&dlg, std::string("dialog173_") + tag);
    }
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_TP_CONDITION), "Out of range");
}

}  // namespace
