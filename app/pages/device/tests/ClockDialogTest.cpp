// The device clock dialog against the fake device manager: the date range,
// the texts of each tick, the automatic read, what the two set buttons send,
// the password gate and the failure messages.
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "app/pages/device/DialogSetRealTime.h"
#include "app/pages/device/DialogSetRealTimeIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace set_real_time {

namespace {

using testkit::PageHarness;

constexpr int kUsbModel = 3;
constexpr int kFdNetModel = 15;

// The dialog with a computer clock the test sets.
struct OpenedClock {
    explicit OpenedClock(PageHarness& h) : harness(h) {
        dlg.SetLocalClock([this] { return now; });
        dlg.EnsureBuilt();
    }
    // A tick, and the device's answer to it.
    void Tick() {
        EXPECT_TRUE(harness.timers.Fire(&dlg, kTimerClock));
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
    }
    QString Text(int id) { return dlg.Ctrl<QLabel>(id)->text(); }
    void Pick(QDate date, QTime time) {
        dlg.Ctrl<CDatePicker>(IDC_CALENDAR)->setSelectedDate(date);
        dlg.Ctrl<QTimeEdit>(IDC_TIME)->setTime(time);
    }
    PageHarness& harness;
    SYSTEMTIME now = plat::MakeSystemTime(2024, 3, 5, 7, 8, 9, 250);
    CDialogSetRealTime dlg;
};

TEST(ClockDialogTest, PickerRange) {
    PageHarness h(kUsbModel);
    OpenedClock open(h);
    auto* picker = open.dlg.Ctrl<CDatePicker>(IDC_CALENDAR);
    EXPECT_EQ(picker->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(picker->maximumDate(), QDate(2037, 12, 31));
    EXPECT_EQ(picker->firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(picker->selectedDate(), QDate(2024, 3, 5));  // the computer's day at the start

    picker->setSelectedDate(QDate(2000, 1, 1));
    picker->setSelectedDate(QDate(1999, 12, 31));
    EXPECT_EQ(picker->selectedDate(), QDate(2000, 1, 1));
    picker->setSelectedDate(QDate(2037, 12, 31));
    picker->setSelectedDate(QDate(2038, 1, 1));
    EXPECT_EQ(picker->selectedDate(), QDate(2037, 12, 31));
}

TEST(ClockDialogTest, TicksRefreshTheTexts) {
    PageHarness h(kUsbModel);
    OpenedClock open(h);
    EXPECT_EQ(h.timers.running.at({&open.dlg, kTimerClock}).milliseconds, 800);
    EXPECT_EQ(open.Text(IDC_PC_TIME), "系统时间:  2024/03/05 07:08:09");
    EXPECT_EQ(open.Text(IDC_DATE_TEXT), "2024/03/05");
    EXPECT_EQ(open.Text(IDC_TIME_TEXT), "07:08:09");

    open.now = plat::MakeSystemTime(2024, 12, 31, 23, 59, 58);
    open.Tick();
    EXPECT_EQ(open.Text(IDC_PC_TIME), "系统时间:  2024/12/31 23:59:58");
    // Unchecked: the device is not asked.
    EXPECT_EQ(h.Devices().CallCount("GetDeviceTime"), 0);

    testkit::TickIn(&open.dlg, IDC_AUTO_READ, true);
    h.Devices().deviceTime = plat::MakeSystemTime(2023, 1, 2, 3, 4, 5);
    open.Tick();
    EXPECT_EQ(open.Text(IDC_DEVICE_TIME), "设备时间:  2023/01/02 03:04:05");
    // A failed read says nothing and keeps the last time; the computer's clock goes on.
    h.Devices().deviceTime = std::nullopt;
    open.now = plat::MakeSystemTime(2025, 1, 1, 0, 0, 1);
    open.Tick();
    EXPECT_EQ(open.Text(IDC_DEVICE_TIME), "设备时间:  2023/01/02 03:04:05");
    EXPECT_EQ(open.Text(IDC_PC_TIME), "系统时间:  2025/01/01 00:00:01");
    EXPECT_EQ(h.Devices().CallCount("GetDeviceTime"), 2);
    EXPECT_TRUE(h.boxes.shown.empty());

    h.SetLanguage(testkit::UiLanguage::English);
    open.Tick();
    EXPECT_EQ(open.Text(IDC_PC_TIME), "PC time:  2025/01/01 00:00:01");
}

TEST(ClockDialogTest, SetSendsWhatIsShown) {
    PageHarness h(kUsbModel);
    OpenedClock open(h);
    open.Pick(QDate(2031, 7, 4), QTime(18, 30, 5));
    EXPECT_EQ(open.Text(IDC_DATE_TEXT), "2031/07/04");
    EXPECT_EQ(open.Text(IDC_TIME_TEXT), "18:30:05");
    testkit::ClickIn(&open.dlg, IDC_SET);
    ASSERT_EQ(h.Devices().setTimeCalls.size(), 1u);
    SYSTEMTIME sent = h.Devices().setTimeCalls[0];
    EXPECT_EQ(sent.wMilliseconds, 0);
    sent.wDayOfWeek = 0;
    EXPECT_EQ(sent, plat::MakeSystemTime(2031, 7, 4, 18, 30, 5, 0));

    // "Now": the computer's time at the click, milliseconds included.
    open.now = plat::MakeSystemTime(2026, 2, 3, 4, 5, 6, 789);
    testkit::ClickIn(&open.dlg, IDC_SET_NOW);
    ASSERT_EQ(h.Devices().setTimeCalls.size(), 2u);
    EXPECT_EQ(h.Devices().setTimeCalls[1], open.now);
    // Each time the device took is confirmed, in a plain box.
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设备时间已设置为 2031/07/04 18:30:05。",
                                                          L"设备时间已设置为 2026/02/03 04:05:06。"}));
    for (const auto& box : h.boxes.shown) EXPECT_NE(box.caption, L"提示");
}

// A network logger's failed read or set names the logger and what the request found.
TEST(ClockDialogTest, NetworkFailuresNameTheDeviceAndWhy) {
    PageHarness h(kFdNetModel);
    h.Devices().device.ConnKind = DevConnTervixNet;  // no password asked
    h.Devices().device.Ip = L"192.168.7.9";
    h.Devices().deviceTime = std::nullopt;
    h.Devices().setTimeResult = 0;
    OpenedClock open(h);
    DeviceReplyDetail late;
    late.lateMs = 3000;
    late.waitMs = 2000;
    DeviceReplyDetail garbled;
    garbled.unreadableBytes = 37;
    const struct {
        DeviceReply reply;
        DeviceReplyDetail detail;
        std::wstring why;
    } cases[] = {
        {DeviceReply::NoAnswer, {}, L"地址为192.168.7.9的设备没有应答，请检查设备是否开机以及网络连接是否正常!"},
        {DeviceReply::Late, late,
         L"地址为192.168.7.9的设备有应答，但应答来得太晚：它上次的应答在请求3.0秒后才到，本程序只等待2.0秒。请检查网络延迟!"},
        {DeviceReply::Garbled, garbled,
         L"地址为192.168.7.9的设备有应答，但收到的内容无法读取（37个字节组不成可读的数据包）。请检查设备与计算机之间的网络!"},
    };
    for (const auto& c : cases) {
        h.boxes.shown.clear();
        h.Devices().lastReply = c.reply;
        h.Devices().lastReplyDetail = c.detail;
        testkit::ClickIn(&open.dlg, IDC_READ);
        testkit::ClickIn(&open.dlg, IDC_SET_NOW);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"获取时间失败\n" + c.why, L"设置时间失败\n" + c.why}));
    }
    // The boxes as the user sees them, in both languages (LS_SHOTS_DIR: pictures for a look).
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        h.SetLanguage(language);
        h.boxes.shown.clear();
        h.Devices().lastReply = DeviceReply::Late;
        h.Devices().lastReplyDetail = late;
        testkit::ClickIn(&open.dlg, IDC_READ);
        h.Devices().setTimeResult = 1;
        testkit::ClickIn(&open.dlg, IDC_SET_NOW);
        h.Devices().setTimeResult = 0;
        ASSERT_EQ(h.boxes.shown.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            auto box = CQtMessageBoxHost::CreateBox(&open.dlg, h.boxes.shown[i].caption, h.boxes.shown[i].text, MB_OK);
            testkit::ShotIfAsked(box.get(), std::string("device_clock_box") + std::to_string(i) + "_" + name);
        }
    }
}

TEST(ClockDialogTest, Failures) {
    PageHarness h(kUsbModel);
    OpenedClock open(h);
    h.Devices().setTimeResult = 0;
    testkit::ClickIn(&open.dlg, IDC_SET);
    testkit::ClickIn(&open.dlg, IDC_SET_NOW);
    h.Devices().deviceTime = std::nullopt;
    testkit::ClickIn(&open.dlg, IDC_READ);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设置时间失败", L"设置时间失败", L"获取时间失败"}));
    for (const auto& box : h.boxes.shown) EXPECT_NE(box.caption, L"提示");  // plain boxes

    h.boxes.shown.clear();
    h.Devices().deviceTime = plat::MakeSystemTime(2024, 3, 5, 7, 8, 9);
    testkit::ClickIn(&open.dlg, IDC_READ);
    EXPECT_EQ(open.Text(IDC_DEVICE_TIME), "设备时间:  2024/03/05 07:08:09");
    EXPECT_TRUE(h.boxes.shown.empty());
}

TEST(ClockDialogTest, PasswordGate) {
    PageHarness h(kFdNetModel);
    h.Devices().device.ConnKind = DevConnTervixFdNet;
    OpenedClock open(h);

    // Cancelled prompt: nothing sent, nothing shown.
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    testkit::ClickIn(&open.dlg, IDC_SET);
    testkit::ClickIn(&open.dlg, IDC_SET_NOW);
    EXPECT_TRUE(h.Devices().setTimeCalls.empty());
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(h.modal.runs.size(), 2u);

    // A refused password: its message, nothing sent; the right one sends.
    h.Devices().acceptedPasswords = {L"right"};
    QString typed = "wrong";
    h.modal.hook = [&typed](QDialog& d) {
        auto& prompt = dynamic_cast<CDialogPasswdInput&>(d);
        prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setText(typed);
        prompt.Ctrl<QPushButton>(IDOK)->click();
        return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    testkit::ClickIn(&open.dlg, IDC_SET);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码验证失败，请确保软件和设备通信正常并输入正确的密码!"}));
    EXPECT_TRUE(h.Devices().setTimeCalls.empty());
    typed = "right";
    testkit::ClickIn(&open.dlg, IDC_SET);
    EXPECT_EQ(h.Devices().setTimeCalls.size(), 1u);
}

}  // namespace

namespace {

// Pictures to look at (LS_SHOTS_DIR, under Xvfb).
// Each language: texts fit, controls do not overlap, no text is empty and
// the English one holds no Chinese (LS_SHOTS_DIR: pictures for a look).
TEST(ClockDialogTest, LooksRightInBothLanguages) {
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        PageHarness h(kUsbModel);
        h.SetLanguage(language);
        h.Devices().deviceTime = plat::MakeSystemTime(2024, 3, 5, 7, 8, 9);
        OpenedClock open(h);
        testkit::ClickIn(&open.dlg, IDC_READ);
        const auto problems = testkit::DialogLookProblems(&open.dlg, open.dlg, language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        testkit::ShotIfAsked(&open.dlg, std::string("device_clock_") + name);
    }
}

}  // namespace

}  // namespace set_real_time
