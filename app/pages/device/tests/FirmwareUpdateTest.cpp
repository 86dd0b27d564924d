// The firmware update page: the checks before an image is sent, the password
// gate, the two timers (progress with its stall and failure counts, the
// verification states of each device type), cancelling a cloud upgrade,
// closing while busy, and device changes.
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/pages/device/FirmwareUpdate.h"
#include "app/pages/device/FirmwareUpdateIds.h"
#include "app/pages/device/tests/BusyTopic.h"
#include "app/pages/logic/DeviceJobRules.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/VirtualScreen.h"
#include "testkit/fakes/ScriptedPasswordPrompt.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageHarness.h"

#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kLogger = 0;     // USB logger, device type 32
constexpr int kFdUsb = 22;     // CAN FD USB logger, device type 77
constexpr int kFdNet = 15;     // TERVIXFD network logger
constexpr std::int64_t kMiB = 1024 * 1024;

using Prompt = testkit::ScriptedPasswordPrompt;

std::wstring T(UINT id) { return LoadLangString(id); }

struct Fw {
    // Opened, and the device's answer whether it is there.
    explicit Fw(int model = kLogger) : h(model), page(h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE)) {
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
    }
    // A file of that size (sparse when large); its first bytes count up.
    std::string Image(std::int64_t size) {
        const std::string path = dir.file("fw" + std::to_string(size) + ".bin");
        std::string head(static_cast<size_t>(std::min<std::int64_t>(size, 16)), '\0');
        for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(i + 1);
        testkit::WriteFile(path, head);
        fs::resize_file(path, static_cast<std::uintmax_t>(size));
        return path;
    }
    void Update(const std::string& path) {
        h.Type(IDC_FW_PATH, QString::fromStdString(path));
        h.Click(IDC_FW_UPDATE);
    }
    // An update under way, its progress timer running.
    void Started() {
        Update(Image(8));
        ASSERT_TRUE(page.IsUpdating());
    }
    // A tick, and the device's answer to it.
    bool Fire(int timer) {
        const bool fired = h.timers.Fire(&page, timer);
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
        return fired;
    }
    bool Running(int timer) const { return h.timers.IsRunning(const_cast<CFirmwareUpdate*>(&page), timer); }
    std::wstring Status() const { return h.Text(IDC_FW_STATUS).toStdWString(); }
    int Progress() const { return h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(); }
    testkit::FakeDeviceManager& Dev() { return h.Devices(); }

    testkit::TempDir dir;
    BusyTopic busy;
    testkit::PageHarness h;
    CFirmwareUpdate& page;
};

TEST(FirmwareUpdate, ImageChecksBeforeSending) {
    struct Case {
        const char* name;
        std::int64_t size;  // -1: no such file, -2: a folder
        int devices;
        UINT status;        // IDS_FW_STARTING: sent
    };
    const Case cases[] = {
        {"7 bytes", 7, 1, IDS_FW_INVALID},
        {"8 bytes", 8, 1, IDS_FW_STARTING},
        {"80 MiB", 80 * kMiB, 1, IDS_FW_STARTING},
        {"80 MiB and one byte", 80 * kMiB + 1, 1, IDS_FW_INVALID},
        {"missing file", -1, 1, IDS_FW_NO_FILE},
        {"a folder", -2, 1, IDS_FW_NO_FILE},
        {"no device", 8, 0, IDS_FW_NO_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fw f;
        f.Dev().deviceCount = c.devices;
        const std::string path = c.size >= 0 ? f.Image(c.size) : c.size == -1 ? f.dir.file("none.bin") : f.dir.path();
        f.Update(path);
        EXPECT_EQ(f.Status(), T(c.status));
        EXPECT_TRUE(f.h.boxes.shown.empty());
        const bool sent = c.status == IDS_FW_STARTING;
        ASSERT_EQ(f.Dev().firmwareCalls.size(), sent ? 1u : 0u);
        EXPECT_EQ(f.page.IsUpdating(), sent);
        EXPECT_EQ(f.Running(kFwProgressTimer), sent);
        EXPECT_EQ(f.busy.values, sent ? std::vector<int>{1} : std::vector<int>{});
        if (!sent) continue;
        const auto& call = f.Dev().firmwareCalls[0];
        EXPECT_EQ(static_cast<std::int64_t>(call.image.size()), c.size);
        EXPECT_EQ(call.image[0], 1);
        EXPECT_EQ(call.image[7], 8);
        EXPECT_EQ(call.path, QString::fromStdString(path).toStdWString());
    }
}

TEST(FirmwareUpdate, PasswordGateOfNetworkDevices) {
    struct Case {
        const char* name;
        std::optional<std::wstring> typed;
        bool sent;
        std::vector<std::wstring> boxes;
    };
    const Case cases[] = {
        {"refused", L"wrong", false, {T(817)}},
        {"cancelled", std::nullopt, false, {}},
        {"accepted", L"pw", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fw f(kFdNet);
        Prompt prompt;
        prompt.answer = c.typed;
        f.Dev().acceptedPasswords = {L"pw"};
        f.Update(f.Image(64));
        EXPECT_EQ(prompt.asked, 1);
        EXPECT_EQ(f.h.boxes.Texts(), c.boxes);
        EXPECT_EQ(f.Dev().firmwareCalls.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(f.page.IsUpdating(), c.sent);
    }
}

TEST(FirmwareUpdate, FailedSendSecondPressAndClosing) {
    Fw f;
    f.Dev().updateFirmwareResult = 0;
    f.Update(f.Image(8));
    EXPECT_EQ(f.Status(), T(IDS_FW_SEND_FAILED));
    ASSERT_EQ(f.h.boxes.shown.size(), 1u);
    EXPECT_EQ(f.h.boxes.shown[0].text, T(IDS_FW_SEND_FAILED));
    EXPECT_EQ(f.h.boxes.shown[0].caption, T(1285));
    EXPECT_FALSE(f.page.IsUpdating());
    EXPECT_EQ(f.page.CanClose(), TRUE);

    f.Dev().updateFirmwareResult = 1;
    f.h.Click(IDC_FW_UPDATE);
    EXPECT_EQ(f.Status(), T(IDS_FW_STARTING));
    f.h.Click(IDC_FW_UPDATE);
    EXPECT_EQ(f.Status(), T(IDS_FW_BUSY));
    EXPECT_EQ(f.Dev().firmwareCalls.size(), 2u);  // the refused send and the one that started
    EXPECT_EQ(f.page.CanClose(), FALSE);
    EXPECT_EQ(f.h.boxes.Texts().back(), T(IDS_FW_BUSY_CLOSE));
    EXPECT_EQ(f.busy.values, (std::vector<int>{1}));
}

// A progress that stands still ends the wait where the library tells nothing
// but that figure (the CAN FD USB loggers' plug-in), and says that it stood
// still, not that the transfer failed: the plug-in may still send. (The Part
// ends it as a failed transfer.) A transfer that bounds each piece itself (a
// USB logger's) is followed on, however long its figure stands still.
TEST(FirmwareUpdate, ProgressThatStandsStill) {
    for (const int model : {kFdUsb, kLogger}) {
        SCOPED_TRACE("model " + std::to_string(model));
        const bool givenUp = model == kFdUsb;
        Fw f(model);
        f.Started();
        // Another value first: the last value seen is kept across updates.
        f.Dev().firmwareProgress.Queue({5});
        f.Dev().firmwareProgress = 37;
        for (int i = 0; i < 1 + 1 + 120; ++i) ASSERT_TRUE(f.Fire(kFwProgressTimer)) << i;
        EXPECT_TRUE(f.Running(kFwProgressTimer));
        EXPECT_EQ(f.Progress(), 37);
        EXPECT_EQ(f.Status(), FillSpecs(T(IDS_FW_PROGRESS), {{L"%d", L"37"}}));
        EXPECT_TRUE(f.h.boxes.shown.empty());
        for (int i = 0; i < (givenUp ? 1 : 2 * CFirmwarePoll::kMaxSameProgress); ++i) f.Fire(kFwProgressTimer);
        EXPECT_EQ(f.Running(kFwProgressTimer), !givenUp);
        EXPECT_EQ(f.page.IsUpdating(), !givenUp);
        EXPECT_EQ(f.Status(), givenUp ? T(IDS_FW_STALLED) : FillSpecs(T(IDS_FW_PROGRESS), {{L"%d", L"37"}}));
        EXPECT_EQ(f.h.boxes.Texts(), (givenUp ? std::vector<std::wstring>{T(IDS_FW_STALLED)} : std::vector<std::wstring>{}));
        EXPECT_EQ(f.busy.values, (givenUp ? std::vector<int>{1, 0} : std::vector<int>{1}));
    }
}

// Reads that go unanswered end the wait, and say that the device did not
// answer. Where the read is the transfer's own state (a transfer that ends by
// itself: a USB logger's), the first read that finds no transfer going is its
// end: said at once as a failed transfer (the Part waits for more than 20 such
// reads, which tell nothing more).
TEST(FirmwareUpdate, FailedProgressReads) {
    for (const int model : {kFdUsb, kLogger}) {
        SCOPED_TRACE("model " + std::to_string(model));
        const bool counted = model == kFdUsb;
        Fw f(model);
        f.Started();
        std::vector<std::optional<int>> reads = {3};
        if (counted) {
            reads.assign(10, std::nullopt);
            reads.push_back(3);  // a success in between does not start the count again
            reads.insert(reads.end(), 10, std::nullopt);
        }
        f.Dev().firmwareProgress.Queue(reads);
        for (size_t i = 0; i < reads.size(); ++i) f.Fire(kFwProgressTimer);
        EXPECT_TRUE(f.Running(kFwProgressTimer));
        EXPECT_EQ(f.Progress(), 3);
        f.Fire(kFwProgressTimer);  // the 21st failure; the first one
        EXPECT_FALSE(f.Running(kFwProgressTimer));
        const UINT said = counted ? IDS_FW_NO_ANSWER_SENDING : IDS_FW_SEND_FAILED;
        EXPECT_EQ(f.Status(), T(said));
        EXPECT_EQ(f.h.boxes.Texts(), std::vector<std::wstring>{T(said)});
        EXPECT_EQ(f.busy.values, (std::vector<int>{1, 0}));
    }
}

TEST(FirmwareUpdate, VerificationStatesByDeviceType) {
    struct Case {
        int model;
        int state;
        UINT status;   // 0: unchanged
        bool ends;
        bool box;
    };
    const Case cases[] = {
        {kFdUsb, 4, IDS_FW_VERIFIED, true, false},   {kFdUsb, 2, IDS_FW_CHECKING, false, false},
        {kFdUsb, 3, IDS_FW_CHECK_FAILED, true, true}, {kFdUsb, 0, 0, false, false},
        {kLogger, 0, IDS_FW_VERIFIED, true, false},   {kLogger, 1, IDS_FW_CHECKING, false, false},
        {kLogger, 2, IDS_FW_CHECK_FAILED, true, true}, {kLogger, 4, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " state " + std::to_string(c.state));
        Fw f(c.model);
        f.Started();
        f.Dev().firmwareProgress = 100;
        f.Fire(kFwProgressTimer);
        EXPECT_FALSE(f.Running(kFwProgressTimer));
        ASSERT_TRUE(f.Running(kFwVerifyTimer));
        EXPECT_EQ(f.Status(), T(IDS_FW_SENT));
        EXPECT_EQ(f.Progress(), 100);
        f.Dev().firmwareState = c.state;
        f.Fire(kFwVerifyTimer);
        EXPECT_EQ(f.Status(), T(c.status ? c.status : IDS_FW_SENT));
        EXPECT_EQ(f.Running(kFwVerifyTimer), !c.ends);
        EXPECT_EQ(f.page.IsUpdating(), !c.ends);
        EXPECT_EQ(f.busy.values, (c.ends ? std::vector<int>{1, 0} : std::vector<int>{1}));
        EXPECT_EQ(f.h.boxes.Texts(), c.box ? std::vector<std::wstring>{T(c.status)} : std::vector<std::wstring>{});
    }
}

// A device that goes silent during its check ends the wait without a box;
// the status line says so rather than return to its first words as if
// nothing had happened.
TEST(FirmwareUpdate, FailedStateReadsEndTheCheckSayingSo) {
    Fw f(kFdUsb);  // whose failed progress reads are counted
    f.Started();
    f.Dev().firmwareProgress.Queue({std::nullopt, std::nullopt, 100});  // failures of the transfer do not carry over
    for (int i = 0; i < 3; ++i) f.Fire(kFwProgressTimer);
    ASSERT_TRUE(f.Running(kFwVerifyTimer));
    f.Dev().firmwareState = std::nullopt;
    for (int i = 0; i < 20; ++i) f.Fire(kFwVerifyTimer);
    EXPECT_TRUE(f.Running(kFwVerifyTimer));
    f.Fire(kFwVerifyTimer);
    EXPECT_FALSE(f.Running(kFwVerifyTimer));
    EXPECT_EQ(f.Status(), T(IDS_FW_CHECK_NO_ANSWER));
    EXPECT_TRUE(f.h.boxes.shown.empty());
    EXPECT_FALSE(f.page.IsUpdating());
    EXPECT_EQ(f.busy.values, (std::vector<int>{1, 0}));
}

TEST(FirmwareUpdate, CloudUpgradeCanBeCancelled) {
    Fw f;
    EXPECT_FALSE(f.h.Ctrl<QPushButton>(IDC_FW_CANCEL)->isVisible());
    f.Dev().device.ConnKind = DevConnCloud;
    f.h.Load();
    EXPECT_TRUE(f.h.Ctrl<QPushButton>(IDC_FW_CANCEL)->isVisible());
    f.Started();
    f.Dev().firmwareProgress = 40;
    f.Fire(kFwProgressTimer);
    EXPECT_EQ(f.Progress(), 40);
    f.h.Click(IDC_FW_CANCEL);
    EXPECT_EQ(f.Dev().CallCount("CancelFirmwareUpdate"), 1);
    EXPECT_EQ(f.Status(), T(IDS_FW_CANCELLED));
    EXPECT_EQ(f.Progress(), 0);
    EXPECT_FALSE(f.Running(kFwProgressTimer));
    EXPECT_FALSE(f.page.IsUpdating());
    EXPECT_EQ(f.busy.values, (std::vector<int>{1, 0}));
}

// Cancel is there while it can end the wait: through the whole update of a
// cloud device, whose transfer stops on it, and for every device while it
// checks an image it holds whole. A USB or network transfer cannot be
// stopped half way: there it has no Cancel. An update that has ended is not
// cancelled afterwards: Cancel is grey then.
TEST(FirmwareUpdate, CancelIsThereWhileItCanEndTheWait) {
    struct Case {
        const char* name;
        int kind;
        bool inTransfer;  // Cancel while the image goes
        bool inCheck;     // ... while the device checks it
    };
    const Case cases[] = {
        {"USB", DevConnUsb, false, true},
        {"TERVIX network", DevConnTervixNet, false, true},
        {"cloud", DevConnCloud, true, true},  // the device answers the upgrade's result query
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fw f(c.kind == DevConnTervixNet ? 8 : kLogger);
        f.Dev().device.ConnKind = c.kind;
        f.h.Load();
        auto* cancel = f.h.Ctrl<QPushButton>(IDC_FW_CANCEL);
        EXPECT_EQ(cancel->isVisible(), c.inTransfer);
        f.Started();
        EXPECT_EQ(cancel->isVisible(), c.inTransfer);
        f.Dev().firmwareProgress = 100;
        f.Dev().firmwareState = 1;  // checking
        f.Fire(kFwProgressTimer);
        ASSERT_EQ(f.Running(kFwVerifyTimer), c.inCheck);
        EXPECT_EQ(cancel->isVisible(), c.inCheck || c.inTransfer);
        if (!c.inCheck) continue;
        f.Fire(kFwVerifyTimer);
        EXPECT_EQ(f.Status(), T(IDS_FW_CHECKING));
        f.h.Click(IDC_FW_CANCEL);
        EXPECT_EQ(f.Status(), T(IDS_FW_CHECK_CANCELLED));
        EXPECT_EQ(f.Dev().CallCount("CancelFirmwareUpdate"), 0);  // nothing to stop on the device
        EXPECT_FALSE(f.Running(kFwVerifyTimer));
        EXPECT_FALSE(f.page.IsUpdating());
        EXPECT_EQ(cancel->isVisible(), c.inTransfer);
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_TRUE(f.h.boxes.shown.empty());
        EXPECT_EQ(f.busy.values, (std::vector<int>{1, 0}));
    }
}

// Cancel after an update has ended leaves its end as it was said: the bar,
// the words and the device.
TEST(FirmwareUpdate, CancelAfterTheEndChangesNothing) {
    Fw f;
    f.Dev().device.ConnKind = DevConnCloud;
    f.h.Load();
    f.Started();
    f.Dev().firmwareProgress = 100;
    f.Fire(kFwProgressTimer);
    f.Dev().firmwareState = 0;
    f.Fire(kFwVerifyTimer);
    ASSERT_EQ(f.Status(), T(IDS_FW_VERIFIED));
    ASSERT_FALSE(f.page.IsUpdating());
    f.page.Ctrl<QPushButton>(IDC_FW_CANCEL)->click();
    EXPECT_EQ(f.Status(), T(IDS_FW_VERIFIED));
    EXPECT_EQ(f.Progress(), 100);
    EXPECT_EQ(f.Dev().CallCount("CancelFirmwareUpdate"), 0);
    EXPECT_EQ(f.busy.values, (std::vector<int>{1, 0}));
}

// An image in a folder and under a name of another page: shown readably, sent
// from its own bytes, kept so, and where the next pick opens.
TEST(FirmwareUpdate, AnImageNamedInAnotherPageIsSentByItsBytes) {
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        Fw f;
        const std::string path = f.dir.file(name.bytes + "/" + name.bytes + ".bin");
        fs::create_directories(fs::path(path).parent_path());
        fs::rename(f.Image(8), path);
        f.h.files.next = plat::PathFromNative(path);
        f.h.Click(IDC_FW_BROWSE);
        EXPECT_EQ(f.h.Text(IDC_FW_PATH).toStdString(), f.dir.file(name.shown + "/" + name.shown + ".bin"));
        f.h.Save();
        f.h.Type(IDC_FW_PATH, "/elsewhere");
        f.h.Load();
        f.h.Click(IDC_FW_UPDATE);
        EXPECT_EQ(f.Status(), T(IDS_FW_STARTING));
        ASSERT_EQ(f.Dev().firmwareCalls.size(), 1u);
        EXPECT_EQ(f.Dev().firmwareCalls[0].image.size(), 8u);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(f.Dev().firmwareCalls[0].path)), testkit::EscapedBytes(path));
        f.h.files.next.clear();
        f.h.Click(IDC_FW_BROWSE);
        ASSERT_EQ(f.h.files.starts.size(), 2u);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(f.h.files.starts[1])), testkit::EscapedBytes(path));
    }
}

TEST(FirmwareUpdate, DeviceChangesBrowseAndLanguage) {
    Fw f;
    f.h.files.next = L"/images/new.bin";
    f.h.Click(IDC_FW_BROWSE);
    EXPECT_EQ(f.h.Text(IDC_FW_PATH), "/images/new.bin");
    EXPECT_EQ(f.h.files.filters, (std::vector<std::wstring>{kFirmwareFilter}));
    EXPECT_EQ(f.h.files.exts, (std::vector<std::wstring>{kFirmwareExt}));
    f.h.Save();
    f.h.Type(IDC_FW_PATH, "/elsewhere");
    f.h.Load();
    EXPECT_EQ(f.h.Text(IDC_FW_PATH), "/images/new.bin");

    f.Started();
    f.h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(f.Status(), T(IDS_FW_STARTING));
    EXPECT_NE(f.Status().find(L"update"), std::wstring::npos);

    // The device goes: the update button follows.
    f.Dev().deviceCount = 0;
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, 0, 0);
    EXPECT_TRUE(testkit::SettleDeviceAnswers());
    EXPECT_FALSE(f.h.Ctrl<QPushButton>(IDC_FW_UPDATE)->isEnabled());
    EXPECT_EQ(f.Status(), T(IDS_FW_STARTING));  // nothing else changes without a device
    // It comes back: the update it holds goes on, its progress as it was.
    f.Dev().deviceCount = 1;
    f.Dev().firmwareProgress = 20;
    f.Fire(kFwProgressTimer);
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, 0, 1);
    EXPECT_TRUE(testkit::SettleDeviceAnswers());
    EXPECT_TRUE(f.page.IsUpdating());
    EXPECT_EQ(f.Progress(), 20);
    EXPECT_TRUE(f.Running(kFwProgressTimer));
    // Another device becomes the program's: the update of the first goes on,
    // followed to its end and said of that device.
    const std::wstring first = DeviceTitleText(f.Dev().device);
    f.Dev().device.Model = 1;
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, 1, 1);
    EXPECT_TRUE(testkit::SettleDeviceAnswers());
    EXPECT_TRUE(f.page.IsUpdating());
    EXPECT_TRUE(f.Running(kFwProgressTimer));
    EXPECT_EQ(f.Status(), FillSpecs(T(IDS_FW_PROGRESS), {{L"%d", L"20"}}));
    f.Dev().firmwareProgress = 100;
    f.Fire(kFwProgressTimer);
    f.Dev().firmwareState = 0;
    f.Fire(kFwVerifyTimer);
    EXPECT_FALSE(f.page.IsUpdating());
    EXPECT_EQ(f.Status(), T(IDS_FW_VERIFIED));
    EXPECT_TRUE(f.h.boxes.shown.empty());
    EXPECT_EQ(f.h.Text(IDC_FW_DEVICE).toStdWString(), FillPlaceholders(T(IDS_FW_DEVICE), {first}));
    // The next change shows the device now chosen, ready for an update.
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, 1, 1);
    EXPECT_TRUE(testkit::SettleDeviceAnswers());
    EXPECT_EQ(f.Progress(), 0);
    EXPECT_EQ(f.Status(), T(IDS_FW_IDLE));
    EXPECT_EQ(f.h.Text(IDC_FW_DEVICE).toStdWString(), FillPlaceholders(T(IDS_FW_DEVICE), {DeviceTitleText(f.Dev().device)}));
}

// The page in the main window at a laptop's size, in both languages, with the
// words it has for a device: the device it updates at 41 %, still after
// another device was chosen, and the longest of its ends, a figure that stood
// still (a CAN FD USB logger, whose plug-in tells nothing but its figure). No
// text is cut (LS_SHOTS_DIR: pictures for a look).
TEST(FirmwareUpdate, FitsTheFirstWindow) {
    RUN_ON_VIRTUAL_SCREEN("FW_FIT_ON_XVFB", "1366x768x24");
    Fw f(kFdUsb);
    testkit::FirstWindow window(kFdUsb);
    window.Show(IDD_FIRMWARE_PAGE, &f.page);
    f.Started();
    f.Dev().firmwareProgress = 41;
    f.Fire(kFwProgressTimer);
    const std::wstring first = DeviceTitleText(f.Dev().device);
    const struct {
        const char* name;
        UINT status;
    } states[] = {{"sending", IDS_FW_PROGRESS}, {"other_chosen", IDS_FW_PROGRESS}, {"stalled", IDS_FW_STALLED}};
    for (const auto& state : states) {
        if (state.name == std::string("other_chosen")) {
            f.Dev().device.Model = 1;
            CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, 1, 1);
            EXPECT_TRUE(testkit::SettleDeviceAnswers());
        } else if (state.name == std::string("stalled")) {
            for (int i = 0; i <= CFirmwarePoll::kMaxSameProgress && f.page.IsUpdating(); ++i) f.Fire(kFwProgressTimer);
        }
        for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            SCOPED_TRACE(std::string(tag) + ", " + state.name);
            f.h.SetLanguage(language);
            window.SetLanguage(language);
            EXPECT_EQ(f.Status(), FillSpecs(T(state.status), {{L"%d", L"41"}}));
            EXPECT_EQ(f.h.Text(IDC_FW_DEVICE).toStdWString(), FillPlaceholders(T(IDS_FW_DEVICE), {first}));
            const auto problems = window.LookProblems(language == testkit::UiLanguage::English);
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
            window.ShotIfAsked(std::string("firmware_") + state.name + "_" + tag);
        }
    }
}

}  // namespace
