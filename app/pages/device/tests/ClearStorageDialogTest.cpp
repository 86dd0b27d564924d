// The clear storage dialog against the fake device manager: it closes when
// the device reports its storage clean, when the device is gone and after 300
// ticks, and waits through failed reads.
#include "app/pages/device/DialogClearStorage.h"
#include "app/pages/device/DialogClearStorageIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace clear_storage {

namespace {

using testkit::PageHarness;

DevStatusBytes Cleaning(BYTE state) {
    DevStatusBytes s;
    s.Bytes[2] = state;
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
    QString Text() { return testkit::TextIn(&dlg, IDC_STATUS); }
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

TEST(ClearStorageDialogTest, FailedReadsWaitUntilTheLimit) {
    PageHarness h(3);
    h.Devices().status = std::nullopt;
    OpenedClear open(h);
    for (int i = 1; i < kMaxTicks; ++i) open.Tick();
    EXPECT_EQ(open.closed, 0);
    EXPECT_EQ(open.Text(), "正在清除...");
    EXPECT_EQ(h.Devices().CallCount("GetDeviceStatus"), kMaxTicks - 1);
    open.Tick();
    EXPECT_EQ(open.closed, 1);
    EXPECT_EQ(h.Devices().CallCount("GetDeviceStatus"), kMaxTicks - 1);
    EXPECT_TRUE(h.boxes.shown.empty());
}

TEST(ClearStorageDialogTest, GoneDeviceAndTheButtonClose) {
    {
        PageHarness h(0);
        h.Devices().status = Cleaning(1);
        OpenedClear open(h);
        open.Tick();
        EXPECT_EQ(open.closed, 0);
        h.Devices().deviceCount = 0;
        open.Tick();
        EXPECT_EQ(open.closed, 1);
    }
    PageHarness h(3);
    h.Devices().status = Cleaning(1);
    OpenedClear open(h);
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
