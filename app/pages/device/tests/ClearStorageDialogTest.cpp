// The clear storage dialog against the fake device manager: it closes when
// the device reports its storage clean, and says so when the device is gone or
// the limit passed without the end being seen; it waits through failed reads.
#include "app/pages/device/DialogClearStorage.h"
#include "app/pages/device/DialogClearStorageIds.h"
#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QLabel>

#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace clear_storage {

namespace {

using testkit::PageHarness;

DevStatusBytes Cleaning(BYTE state) {
    DevStatusBytes s;
    s.Bytes[2] = state;
    return s;
}

// The status of a CAN FD logger: no clean state, byte 2 left 0.
DevStatusBytes NoCleanState() {
    DevStatusBytes s = Cleaning(0);
    s.CleanStateKnown = false;
    return s;
}

struct OpenedClear {
    explicit OpenedClear(PageHarness& h) : harness(h) {
        dlg.EnsureBuilt();
        QObject::connect(&dlg, &QDialog::finished, [this](int) { ++closed; });
    }
    void Tick(int id = kTimerPoll) {
        EXPECT_TRUE(harness.timers.Fire(&dlg, id));
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
    }
    std::string Text() { return testkit::TextIn(&dlg, IDC_STATUS).toStdString(); }
    PageHarness& harness;
    CDialogClearStorage dlg;
    int closed = 0;
};

TEST(ClearStorageDialogTest, ClosesShortlyAfterTheDeviceIsClean) {
    PageHarness h(3);
    OpenedClear open(h);
    EXPECT_EQ(open.Text(), "正在清除...");
    EXPECT_EQ(h.timers.running.at({&open.dlg, kTimerPoll}).milliseconds, 1000);
    EXPECT_FALSE(open.dlg.windowFlags() & Qt::WindowCloseButtonHint);

    h.Devices().status.Queue({Cleaning(1)});
    h.Devices().status = Cleaning(0);
    open.Tick();
    EXPECT_EQ(open.Text(), "正在清除...");
    open.Tick();
    EXPECT_EQ(open.Text(), "清除完成...");
    EXPECT_EQ(open.closed, 0);
    EXPECT_EQ(h.timers.running.at({&open.dlg, kTimerClose}).milliseconds, 50);
    open.Tick(kTimerClose);
    EXPECT_EQ(open.closed, 1);
    EXPECT_TRUE(h.timers.running.empty());
    EXPECT_TRUE(h.boxes.shown.empty());
}

// The wait ends in one of four ways, and the window tells them apart: a
// finished clear shows its text and closes by itself; a device gone before the
// end was seen, no end reported within the limit, or a status that tells no
// clean state at all, stops the asking and stays open saying so until the
// user closes it. Each in both languages.
TEST(ClearStorageDialogTest, EachEndOfTheWaitIsSaidForWhatItIs) {
    // In the language shown when asked.
    const auto noEnd = [] {
        return plat::WideToUtf8(
            FillPlaceholders(LoadLangString(IDS_CLEAR_STORAGE_NO_END), {std::to_wstring(kMaxTicks * kPollMs / 1000)}));
    };
    struct End {
        const char* name;
        std::function<void(testkit::FakeDeviceManager&)> arrange;  // what the device answers
        std::function<void(testkit::FakeDeviceManager&)> beforeLast;  // and then, before the last tick
        int ticks;        // the window's ticks until the end
        int statusReads;  // the device's status asked this often
        std::function<std::string()> text;
        bool closesByItself;
    };
    const End ends[] = {
        {"cleared",
         [](testkit::FakeDeviceManager& d) {
             d.status.Queue({Cleaning(1)});
             d.status = Cleaning(0);
         },
         {}, 2, 2, [] { return plat::WideToUtf8(LoadLangString(IDS_CLEAR_STORAGE_CLEARED)); }, true},
        {"device_gone",
         [](testkit::FakeDeviceManager& d) {
             d.status = Cleaning(1);
         },
         [](testkit::FakeDeviceManager& d) { d.deviceCount = 0; }, 2, 1, [] { return plat::WideToUtf8(LoadLangString(IDS_CLEAR_STORAGE_DEVICE_GONE)); }, false},
        {"still_clearing", [](testkit::FakeDeviceManager& d) { d.status = Cleaning(1); }, {}, kMaxTicks, kMaxTicks - 1,
         noEnd, false},
        {"status_unread", [](testkit::FakeDeviceManager& d) { d.status = std::nullopt; }, {}, kMaxTicks, kMaxTicks - 1,
         noEnd, false},
        {"no_clean_state", [](testkit::FakeDeviceManager& d) { d.status = NoCleanState(); }, {}, 1, 1,
         [] { return plat::WideToUtf8(LoadLangString(IDS_CLEAR_STORAGE_NOT_TOLD)); }, false},
    };
    std::set<std::string> shownEnds;
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(end.name) + " " + tag);
            PageHarness h(3);
            h.SetLanguage(language);
            end.arrange(h.Devices());
            OpenedClear open(h);
            // On the screen at the size it opens with, as the program shows it.
            open.dlg.show();
            for (int i = 1; i < end.ticks; ++i) open.Tick();
            EXPECT_EQ(open.closed, 0);
            EXPECT_EQ(open.Text(), plat::WideToUtf8(LoadLangString(IDS_CLEAR_STORAGE_CLEARING)));
            if (end.beforeLast) end.beforeLast(h.Devices());
            open.Tick();
            EXPECT_EQ(open.Text(), end.text());
            EXPECT_EQ(h.Devices().CallCount("GetDeviceStatus"), end.statusReads);
            shownEnds.insert(open.Text());
            const auto problems = testkit::DialogLookProblems(&open.dlg, open.dlg, language == testkit::UiLanguage::English);
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
            testkit::ShotIfAsked(&open.dlg, std::string("clear_storage_end_") + end.name + "_" + tag);
            EXPECT_TRUE(h.boxes.shown.empty());
            if (end.closesByItself) {
                EXPECT_EQ(open.closed, 0);
                EXPECT_EQ(h.timers.running.at({&open.dlg, kTimerClose}).milliseconds, kCloseDelayMs);
                open.Tick(kTimerClose);
                EXPECT_EQ(open.closed, 1);
                EXPECT_TRUE(h.timers.running.empty());
                continue;
            }
            // Nothing more is asked; the words stay until the user closes the window.
            EXPECT_TRUE(h.timers.running.empty());
            QApplication::processEvents();
            EXPECT_EQ(open.closed, 0);
            EXPECT_EQ(open.Text(), end.text());
            testkit::ClickIn(&open.dlg, IDOK);
            EXPECT_EQ(open.closed, 1);
        }
    }
    // Four endings, each in two languages: eight texts, no two alike.
    EXPECT_EQ(shownEnds.size(), 8u);
}

TEST(ClearStorageDialogTest, TheButtonClosesAtAnyTime) {
    PageHarness h(3);
    h.Devices().status = Cleaning(1);
    OpenedClear open(h);
    open.Tick();
    testkit::ClickIn(&open.dlg, IDOK);
    EXPECT_EQ(open.closed, 1);
    EXPECT_TRUE(h.timers.running.empty());
}

}  // namespace

namespace {

// Pictures to look at (LS_SHOTS_DIR, under Xvfb).
// Each language: texts fit, controls do not overlap, no text is empty and
// the English one holds no Chinese (LS_SHOTS_DIR: pictures for a look).
TEST(ClearStorageDialogTest, LooksRightInBothLanguages) {
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        PageHarness h(3);
        h.SetLanguage(language);
        OpenedClear open(h);
        const auto problems = testkit::DialogLookProblems(&open.dlg, open.dlg, language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        testkit::ShotIfAsked(&open.dlg, std::string("clear_storage_") + name);
    }
}

}  // namespace

}  // namespace clear_storage
