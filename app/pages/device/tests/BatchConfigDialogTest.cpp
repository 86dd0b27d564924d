// The batch configuration dialog: its password gate against the fake device
// manager, and its runs over the program's device and cloud managers with a
// scripted cloud library.
#include "app/device/ConfigResultPoll.h"
#include "app/device/DeviceUtility.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogBatchConfig.h"
#include "app/pages/device/DialogBatchConfigIds.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "app/pages/device/tests/CloudFixture.h"
#include "testkit/fakes/CallGate.h"
#include "testkit/fakes/ScriptedPasswordPrompt.h"
#include "platform/CodePage.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/TextChecks.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/VirtualScreen.h"
#include "app/kit/CtrlTexts.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace batch_config {

namespace {

using cloudtest::Account;
using cloudtest::CloudFixture;
using cloudtest::DeviceRow;
using testkit::ClickIn;

constexpr int kKE2 = 12;

using Prompt = testkit::ScriptedPasswordPrompt;

SYSTEMTIME LogTime() {
    SYSTEMTIME t{};
    t.wHour = 10;
    t.wMinute = 2;
    t.wSecond = 3;
    t.wMilliseconds = 4;
    return t;
}

// Waits until the window has logged the end of `runs` runs.
bool RunsLogged(CDialogBatchConfig& dlg, int runs) {
    return CloudFixture::Pump([&] {
        int ends = 0;
        const std::wstring ended = LoadLangString(IDS_RUN_ENDED);  // "下发批量传输结束..." in Chinese
        for (std::size_t at = dlg.LogText().find(ended); at != std::wstring::npos; at = dlg.LogText().find(ended, at + 1))
            ++ends;
        return ends >= runs && dlg.GetState() == CSafeThread::STATE_IDLE;
    });
}

// The result poll's clock, owned by the test: every one-second wait of the
// worker is a tick here that ends at once (or when the stop is raised).
// onTick runs on the worker at each tick, before the device is asked.
class PollClock {
public:
    ConfigPollStopWait Wait() {
        return [this](plat::Event& stop, std::chrono::milliseconds timeout) {
            const int tick = ++ticks;
            if (timeout != std::chrono::milliseconds(1000)) oddWaits.fetch_add(1);
            if (onTick) onTick(tick);
            return stop.IsSet() ? ConfigPollWait::Signalled : ConfigPollWait::TimedOut;
        };
    }
    std::atomic<int> ticks{0};
    std::atomic<int> oddWaits{0};
    std::function<void(int)> onTick;
};

TEST(BatchConfigGateTest, PasswordGateBeforeARun) {
    struct Case {
        const char* name;
        int kind;
        std::optional<int> state;
        std::optional<std::wstring> typed;  // nullopt: the prompt is cancelled
        int asked;
        std::vector<std::wstring> messages;
        bool runs;
    };
    const std::wstring refused = L"密码验证失败，请确保软件和设备通信正常并输入正确的密码!";
    const std::wstring enter = L"请输入正确的设备密码!";
    const Case cases[] = {
        {"network, right password", DevConnTervixFdNet, std::nullopt, L"pw", 1, {}, true},
        {"network, wrong password", DevConnTervixFdNet, std::nullopt, L"bad", 1, {refused}, false},
        {"network, cancelled", DevConnTervixFdNet, std::nullopt, std::nullopt, 1, {enter}, false},
        {"USB, right password", DevConnUsb, 0x0101, L"pw", 1, {}, true},
        {"USB, wrong password", DevConnUsb, 0x0101, L"bad", 1, {refused}, false},
        {"USB, cancelled", DevConnUsb, 0x0101, std::nullopt, 1, {enter}, false},
        {"USB, password off", DevConnUsb, 0x0001, std::nullopt, 0, {}, true},
        {"cloud: no state, nothing asked", DevConnCloud, std::nullopt, std::nullopt, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::PageHarness h(kKE2);
        Prompt prompt;
        prompt.answer = c.typed;
        auto& dev = h.Devices();
        dev.device.ConnKind = c.kind;
        dev.passwordState = c.state;
        dev.acceptedPasswords = {L"pw"};
        PollClock clock;
        CDialogBatchConfig dlg;
        dlg.SetStopWait(clock.Wait());
        dlg.EnsureBuilt();
        ClickIn(&dlg, IDC_START);
        EXPECT_EQ(prompt.asked, c.asked);
        EXPECT_EQ(h.boxes.Texts(), c.messages);
        if (c.runs) {
            // Nothing picked: the run is the result poll alone.
            ASSERT_TRUE(RunsLogged(dlg, 1));
            EXPECT_NE(dlg.LogText().find(L"下发批量传输开始..."), std::wstring::npos);
        } else {
            EXPECT_EQ(dlg.GetState(), CSafeThread::STATE_IDLE);
            EXPECT_TRUE(dlg.LogText().empty());
        }
    }
}

TEST(BatchConfigGateTest, AnAcceptedPasswordIsNotAskedAgainWhileTheDeviceSaysSo) {
    testkit::PageHarness h(kKE2);
    Prompt prompt;
    prompt.answer = L"pw";
    auto& dev = h.Devices();
    dev.device.ConnKind = DevConnUsb;
    dev.passwordState = 0x010101;
    dev.acceptedPasswords = {L"pw"};
    PollClock clock;
    CDialogBatchConfig dlg;
    dlg.SetStopWait(clock.Wait());
    dlg.EnsureBuilt();
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(RunsLogged(dlg, 1));
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(RunsLogged(dlg, 2));
    EXPECT_EQ(prompt.asked, 1);
}

class BatchConfigTest : public ::testing::Test, public CloudFixture {
protected:
    BatchConfigTest() : CloudFixture(kKE2) {
        // The batch command is there while a cloud logger of the model is the program's device.
        DevConnectInfo current;
        current.Model = kKE2;
        current.ConnKind = DevConnCloud;
        current.CloudId = L"CURRENT";
        devices.SetCurDevice(current);
        dlg.SetLocalClock(LogTime);
        dlg.SetStopWait(clock.Wait());
        nvx->handlers[NVX_CMD_SET_CFG] = [this](NVX_DeviceHandle handle, void* in, void*) {
            const auto* data = static_cast<const NVX_Buffer*>(in);
            const int index = static_cast<int>(handle >> 8) - 1;
            if (index == 0) gate.Pass();
            std::lock_guard lock(writtenLock);
            written.push_back({index, std::string(data->data, data->size)});
            const auto it = results.find(index);
            // A device that took the write holds it, unless it keeps what it had.
            if (it == results.end() && !keepsOld.count(index)) nvx->config[handle] = std::string(data->data, data->size);
            return it == results.end() ? 0 : it->second;
        };
    }

    // Picks the account's rows through the cloud devices dialog in batch mode.
    void Pick(const std::vector<int>& rows) { PickIn(dlg, rows); }
    void PickIn(CDialogBatchConfig& batch, const std::vector<int>& rows) {
        h.modal.hook = [this, rows](QDialog& d) {
            auto& pick = dynamic_cast<CDialogCloudDevices&>(d);
            EXPECT_EQ(pick.batchMode, 1);
            h.timers.Fire(&pick, cloud_devices::kFirstRefreshTimer);
            EXPECT_TRUE(Settle(pick));
            for (int row : rows) pick.Ctrl<CReportList>(cloud_devices::IDC_LIST)->SetChecked(row, true);
            ClickIn(&pick, IDOK);
            EXPECT_TRUE(Settle(pick));
            return pick.result();
        };
        ClickIn(&batch, IDC_PICK);
    }
    std::vector<std::pair<int, std::string>> Written() {
        std::lock_guard lock(writtenLock);
        return written;
    }
    CReportList* List() { return dlg.Ctrl<CReportList>(IDC_LIST); }
    QStringList Outcome(int row) { return OutcomeIn(dlg, row); }
    static QStringList OutcomeIn(CDialogBatchConfig& batch, int row) {
        const auto* list = batch.Ctrl<CReportList>(IDC_LIST);
        return {list->Text(row, kStatusColumn), list->Text(row, kReasonColumn)};
    }

    PollClock clock;
    CDialogBatchConfig dlg{&cloud};
    testkit::CallGate gate;
    std::map<int, int> results;  // by device index; written before a run starts
    std::set<int> keepsOld;      // devices that acknowledge a write and keep their configuration
    std::mutex writtenLock;
    std::vector<std::pair<int, std::string>> written;
};

TEST_F(BatchConfigTest, EveryTickedRowGetsItsOwnOutcome) {
    std::vector<DeviceRow> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({"D" + std::to_string(i)});
    rows.push_back({"PB", "TERVIXFD-PB1"});
    nvx->userData = Account(rows);
    for (int i = 1; i <= 14; ++i) results[i] = i;
    results[15] = 18;
    dlg.EnsureBuilt();
    std::vector<int> all(21);
    for (int i = 0; i < 21; ++i) all[static_cast<size_t>(i)] = i;
    Pick(all);
    ASSERT_EQ(List()->RowCount(), 21);
    EXPECT_EQ(List()->Text(0, 0), "1");
    EXPECT_EQ(List()->Text(0, 1), "TERVIX-KE2");
    EXPECT_EQ(List()->Text(20, 1), "TERVIXFD-PB1");
    EXPECT_EQ(List()->Text(19, 2), "D19");
    for (int row = 0; row < 21; ++row) EXPECT_TRUE(List()->IsChecked(row)) << row;

    List()->SetChecked(17, false);
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(RunsLogged(dlg, 1));

    std::set<int> writtenTo;
    for (const auto& [index, image] : Written()) {
        writtenTo.insert(index);
        EXPECT_NE(image.find("["), std::string::npos);  // the INI form of the configuration
    }
    EXPECT_EQ(writtenTo.count(17), 0u);  // unticked
    EXPECT_EQ(writtenTo.count(20), 0u);  // another model
    EXPECT_EQ(writtenTo.size(), 19u);

    // Each written device held what it was sent at the first poll.
    EXPECT_EQ(Outcome(0), (QStringList{"成功", ""}));
    const char* reasons[] = {"下发失败", "HTTPS通讯失败", "用户登录失败", "mqtt连接服务器失败", "没有设备",
                             "设备未打开", "设备ID无效", "不支持的命令/DEVCTRL", "执行cmd命令/DevCtrl的arg参数无效",
                             "NIMBRA_CMD_DATA中申请的缓冲区太小，不够存放请求的数据",
                             "执行需要设备响应的命令，设备响应超时",
                             "执行需要设备响应的命令，接收到响应，但是响应信息表示失败", "设备配置失败", "设备当前不在线"};
    for (int row = 1; row <= 14; ++row) EXPECT_EQ(Outcome(row), (QStringList{"失败", reasons[row - 1]})) << row;
    EXPECT_EQ(Outcome(15), (QStringList{"失败", "未知错误"}));
    EXPECT_EQ(Outcome(16), (QStringList{"成功", ""}));
    EXPECT_EQ(Outcome(17), (QStringList{"", ""}));
    EXPECT_EQ(Outcome(20), (QStringList{"失败", "不支持选中的设备，请选择其他设备!"}));

    const std::wstring& log = dlg.LogText();
    EXPECT_EQ(log.rfind(L"[10:02:03.004]:下发批量传输开始...\r\n[10:02:03.004]:序号:1 已下发\r\n"
                        L"[10:02:03.004]:序号:2 设置失败\r\n",
                        0),
              0u);
    EXPECT_NE(log.find(L"序号:21 设置失败"), std::wstring::npos);
    EXPECT_EQ(log.find(L"序号:18 "), std::wstring::npos);
    // The last row, then what each device written holds, then the end.
    const std::wstring last = L"[10:02:03.004]:序号:21 设置失败\r\n[10:02:03.004]:查询设备配置结果\r\n"
                              L"[10:02:03.004]:序号:1 设备中的配置与下发的相同\r\n"
                              L"[10:02:03.004]:序号:17 设备中的配置与下发的相同\r\n"
                              L"[10:02:03.004]:序号:19 设备中的配置与下发的相同\r\n"
                              L"[10:02:03.004]:序号:20 设备中的配置与下发的相同\r\n"
                              L"[10:02:03.004]:设备配置成功!\r\n[10:02:03.004]:下发批量传输结束...\r\n";
    ASSERT_GT(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_EQ(clock.ticks.load(), 1);
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_START)->isEnabled());
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_STOP)->isEnabled());

    testkit::ShotIfAsked(&dlg, "batch_config_zh");
    h.SetLanguage(testkit::UiLanguage::English);
    testkit::ShotIfAsked(&dlg, "batch_config_en");
}

TEST_F(BatchConfigTest, StopDuringAWriteThenRunAgain) {
    nvx->userData = Account({{"S0"}, {"S1"}, {"S2"}});
    dlg.EnsureBuilt();
    Pick({0, 1, 2});
    gate.Close();
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(Pump([this] { return dlg.Ctrl<QPushButton>(IDC_STOP)->isEnabled(); }));
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_PICK)->isEnabled());
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_START)->isEnabled());
    // The stop does not wait for the write in progress: the click is back
    // while the device still holds it, and the window goes on turning.
    ClickIn(&dlg, IDC_STOP);
    EXPECT_TRUE(dlg.StopRaised());
    EXPECT_EQ(gate.Held(), 1);
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_STOP)->isEnabled());
    cloudtest::LoopProbe probe;
    EXPECT_TRUE(Pump([&] { return probe.ticks >= 5; }));
    gate.Open();
    ASSERT_TRUE(RunsLogged(dlg, 1));
    // Written, but the run ended before its device was asked.
    EXPECT_EQ(Outcome(0), (QStringList{"已下发", ""}));
    EXPECT_EQ(Outcome(1), (QStringList{"失败", "用户取消"}));
    EXPECT_EQ(Outcome(2), (QStringList{"", ""}));
    EXPECT_EQ(Written().size(), 1u);
    const std::wstring& log = dlg.LogText();
    EXPECT_NE(log.find(L"序号:1 已下发\r\n[10:02:03.004]:用户取消\r\n[10:02:03.004]:下发批量传输结束..."),
              std::wstring::npos);

    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(RunsLogged(dlg, 2));
    EXPECT_EQ(Written().size(), 4u);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Outcome(row), (QStringList{"成功", ""})) << row;
}

TEST_F(BatchConfigTest, ClosingDuringAWriteStopsTheRunAndClosesWhenItEnds) {
    nvx->userData = Account({{"S0"}, {"S1"}});
    dlg.EnsureBuilt();
    Pick({0, 1});
    gate.Close();
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(Pump([this] { return dlg.IsRunning(); }));
    dlg.close();
    // Back at once, the window still there until the write in progress ends.
    EXPECT_TRUE(dlg.StopRaised());
    EXPECT_EQ(gate.Held(), 1);
    EXPECT_EQ(dlg.result(), 0);
    gate.Open();
    ASSERT_TRUE(RunsLogged(dlg, 1));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Written().size(), 1u);
}

// The batch is confirmed by the devices written, not by the device the
// program is connected to (which here holds a configuration all along): a
// run that wrote nothing says so; a device that acknowledged the write but
// keeps its old configuration, or never answers, is not called configured,
// and the last line counts the devices that confirmed.
TEST_F(BatchConfigTest, EachDeviceWrittenIsAskedWhatItHolds) {
    struct Case {
        const char* name;
        std::vector<int> failing;  // rows whose write fails
        std::set<int> keepOld;     // rows that acknowledge and keep their configuration
        std::set<int> silent;      // rows that never answer a read
        std::vector<QStringList> outcomes;
        std::vector<std::wstring> lines;  // after the poll begins, in order
        int ticks;
    };
    const Case cases[] = {
        {"every write fails", {0, 1, 2}, {}, {},
         {{"失败", "下发失败"}, {"失败", "下发失败"}, {"失败", "下发失败"}},
         {L"没有设备写入了配置，没有可确认的结果!"}, 0},
        {"one takes it, one keeps its old one, one is silent", {}, {1}, {2},
         {{"成功", ""}, {"失败", "设备中的配置与下发的不同"}, {"未确认", "设备未应答"}},
         {L"序号:1 设备中的配置与下发的相同", L"序号:2 设备中的配置与下发的不同", L"序号:3 已下发，未确认",
          L"已确认1台设备，共写入3台!"},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nvx->userData = Account({{"S0"}, {"S1"}, {"S2"}});
        nvx->config.clear();
        // The connected logger holds a configuration, whatever the batch does.
        nvx->config[cloud.GetHandle()] = "[GEN]\r\nDevType=12\r\n";
        results.clear();
        for (int row : c.failing) results[row] = 1;
        // A silent device stores nothing and answers no read.
        keepsOld = c.keepOld;
        keepsOld.insert(c.silent.begin(), c.silent.end());
        dlg.EnsureBuilt();
        Pick({0, 1, 2});
        // What each device held before; a silent one answers no read at all.
        for (const auto& [key, device] : dlg.Batch()) {
            (void)device;
            if (!c.silent.count(key)) nvx->config[testkit::ScriptedNvx::HandleOf(static_cast<std::uint32_t>(key))] = "[GEN]\r\nDevName=before\r\nDevType=12\r\n";
        }
        clock.ticks = 0;
        const int runs = static_cast<int>(&c - cases) + 1;
        ClickIn(&dlg, IDC_START);
        ASSERT_TRUE(RunsLogged(dlg, runs));
        for (int row = 0; row < 3; ++row) EXPECT_EQ(Outcome(row), c.outcomes[static_cast<size_t>(row)]) << row;
        const std::wstring& log = dlg.LogText();
        size_t at = log.rfind(L"查询设备配置结果");
        ASSERT_NE(at, std::wstring::npos);
        for (const std::wstring& line : c.lines) {
            const size_t next = log.find(line, at);
            EXPECT_NE(next, std::wstring::npos) << plat::WideToUtf8(line) << "\n" << plat::WideToUtf8(log);
            if (next != std::wstring::npos) at = next;
        }
        EXPECT_EQ(log.find(L"设备配置成功!"), std::wstring::npos) << plat::WideToUtf8(log);
        EXPECT_EQ(clock.ticks.load(), c.ticks);
        if (c.ticks == 30) {
            testkit::ShotIfAsked(&dlg, "batch_config_confirm_zh");
            h.SetLanguage(testkit::UiLanguage::English);
            testkit::ShotIfAsked(&dlg, "batch_config_confirm_en");
            h.SetLanguage(testkit::UiLanguage::Chinese);
        }
    }
}

// The run's lines in English, the run followed in the window as it goes.
TEST_F(BatchConfigTest, ThePollSpeaksTheLanguageShown) {
    h.SetLanguage(testkit::UiLanguage::English);
    nvx->userData = Account({{"S0"}});
    dlg.EnsureBuilt();
    Pick({0});
    dlg.show();
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(RunsLogged(dlg, 1));
    EXPECT_EQ(dlg.LogText(), L"[10:02:03.004]:Batch download started...\r\n"
                             L"[10:02:03.004]:No. 1: sent\r\n"
                             L"[10:02:03.004]:Checking whether the device has taken the configuration\r\n"
                             L"[10:02:03.004]:No. 1: the device holds the configuration sent\r\n"
                             L"[10:02:03.004]:The device has taken the configuration!\r\n"
                             L"[10:02:03.004]:Batch download finished...\r\n");
    EXPECT_EQ(Outcome(0), (QStringList{"Succeeded", ""}));
    testkit::ShotIfAsked(&dlg, "batch_config_poll_en");
}

// A language switch says again what the program wrote, each line at the time
// it came: the rows' status and reason, and every log line, read as the same
// run made in that language; switched back, as they were. What the devices
// and the cloud named (the device IDs) stays as it came.
TEST_F(BatchConfigTest, ASwitchSaysTheRowsAndTheLogAgain) {
    // One takes it, one keeps its old configuration, one never answers, one is offline.
    nvx->userData = Account({{"S0"}, {"S1"}, {"S2"}, {"S3"}});
    keepsOld = {1, 2};
    results[3] = 14;
    // What each device holds before: the second its old configuration, the third nothing it would tell.
    const auto holdBefore = [this](CDialogBatchConfig& batch) {
        for (const auto& [key, device] : batch.Batch()) {
            (void)device;
            const NVX_DeviceHandle handle = testkit::ScriptedNvx::HandleOf(static_cast<std::uint32_t>(key));
            if (key == 1) nvx->config[handle] = "[GEN]\r\nDevName=before\r\nDevType=12\r\n";
            else nvx->config.erase(handle);
        }
    };
    struct Shown {
        std::wstring log;
        QString box;
        std::vector<std::string> rows;  // status | reason | device ID
    };
    const auto shown = [](CDialogBatchConfig& batch) {
        Shown s{batch.LogText(), batch.Ctrl<QPlainTextEdit>(IDC_LOG)->toPlainText(), {}};
        for (int row = 0; row < 4; ++row)
            s.rows.push_back((OutcomeIn(batch, row) << batch.Ctrl<CReportList>(IDC_LIST)->Text(row, 2)).join('|').toStdString());
        return s;
    };
    const auto run = [&](CDialogBatchConfig& batch, int runs) {
        batch.SetLocalClock(LogTime);
        batch.SetStopWait(clock.Wait());
        batch.EnsureBuilt();
        PickIn(batch, {0, 1, 2, 3});
        holdBefore(batch);
        ClickIn(&batch, IDC_START);
        return RunsLogged(batch, runs);
    };
    ASSERT_TRUE(run(dlg, 1));
    dlg.show();
    const Shown chinese = shown(dlg);
    EXPECT_EQ(chinese.rows[1], "失败|设备中的配置与下发的不同|S1");
    EXPECT_EQ(chinese.rows[3], "失败|设备当前不在线|S3");
    EXPECT_EQ(chinese.box, EditLines(chinese.log));

    h.SetLanguage(testkit::UiLanguage::English);
    const Shown switched = shown(dlg);
    EXPECT_TRUE(testkit::ChineseTextsShown(&dlg).empty());
    EXPECT_FALSE(testkit::HasChinese(QString::fromStdWString(switched.log))) << plat::WideToUtf8(switched.log);
    testkit::ShotIfAsked(&dlg, "batch_config_switched_en");

    // The same run made in English.
    CDialogBatchConfig english{&cloud};
    ASSERT_TRUE(run(english, 1));
    const Shown made = shown(english);
    EXPECT_EQ(switched.log, made.log);
    EXPECT_EQ(switched.box, made.box);
    EXPECT_EQ(switched.rows, made.rows);
    EXPECT_EQ(switched.rows[0], "Succeeded||S0");

    h.SetLanguage(testkit::UiLanguage::Chinese);
    const Shown back = shown(dlg);
    EXPECT_EQ(back.log, chinese.log);
    EXPECT_EQ(back.box, chinese.box);
    EXPECT_EQ(back.rows, chinese.rows);
}

// On a laptop's screen the window shows every row's status and reason whole,
// opened in either language and switched to the other: no list and no window
// that scrolls sideways where the screen has room, no text cut.
TEST_F(BatchConfigTest, EveryRowShowsWholeOnALaptopScreenInEitherLanguage) {
    RUN_ON_VIRTUAL_SCREEN("BATCH_LOOK_ON_XVFB", "1366x768x24");
    std::vector<DeviceRow> rows;
    for (int i = 0; i < 18; ++i) rows.push_back({"D" + std::to_string(i)});
    rows.push_back({"PB", "TERVIXFD-PB1"});  // another model: refused
    nvx->userData = Account(rows);
    for (int i = 1; i <= 15; ++i) results[i] = i;  // every code the cloud names, and one beyond
    keepsOld = {16, 17};
    std::vector<int> all;
    for (int i = 0; i < 19; ++i) all.push_back(i);
    for (const auto opened : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        const bool english = opened == testkit::UiLanguage::English;
        SCOPED_TRACE(english ? "opened in English" : "opened in Chinese");
        h.SetLanguage(opened);
        nvx->config.clear();
        nvx->config[testkit::ScriptedNvx::HandleOf(16)] = "[GEN]\r\nDevName=before\r\nDevType=12\r\n";
        CDialogBatchConfig batch{&cloud};
        batch.SetLocalClock(LogTime);
        batch.SetStopWait(clock.Wait());
        batch.EnsureBuilt();
        batch.show();
        PickIn(batch, all);
        ClickIn(&batch, IDC_START);
        ASSERT_TRUE(RunsLogged(batch, 1));
        for (int pass = 0; pass < 2; ++pass) {
            const bool shownInEnglish = english != (pass == 1);
            SCOPED_TRACE(pass ? "switched" : "as run");
            ASSERT_TRUE(testkit::SettleWindow(&batch));
            std::vector<std::string> problems = testkit::ShownWindowProblems(&batch, shownInEnglish);
            for (int row = 0; row < 19; ++row)
                if (shownInEnglish && testkit::HasChinese(OutcomeIn(batch, row).join(' ')))
                    problems.push_back("row " + std::to_string(row) + ": " + OutcomeIn(batch, row).join('|').toStdString());
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
            testkit::ShotIfAsked(&batch, std::string("batch_config_rows_") + (english ? "en" : "zh") + (pass ? "_switched" : ""));
            if (pass == 0) h.SetLanguage(english ? testkit::UiLanguage::Chinese : testkit::UiLanguage::English);
        }
    }
}

// Stop during the result poll: the poll ends at the next tick, the log says
// the user cancelled and no result.
TEST_F(BatchConfigTest, StopDuringThePollEndsIt) {
    nvx->userData = Account({{"S0"}});
    keepsOld = {0};
    dlg.EnsureBuilt();
    Pick({0});
    testkit::CallGate pollGate;
    clock.onTick = [&pollGate](int tick) {
        if (tick == 5) pollGate.Pass();
    };
    pollGate.Close();
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(pollGate.WaitHeld());
    ASSERT_TRUE(Pump([&] { return dlg.Ctrl<QPushButton>(IDC_STOP)->isEnabled(); }));
    ClickIn(&dlg, IDC_STOP);
    pollGate.Open();
    ASSERT_TRUE(RunsLogged(dlg, 1));
    EXPECT_EQ(clock.ticks.load(), 5);
    EXPECT_EQ(dlg.LogText(), L"[10:02:03.004]:下发批量传输开始...\r\n[10:02:03.004]:序号:1 已下发\r\n"
                             L"[10:02:03.004]:查询设备配置结果\r\n"
                             L"[10:02:03.004]:用户取消\r\n[10:02:03.004]:下发批量传输结束...\r\n");
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_START)->isEnabled());
}

TEST_F(BatchConfigTest, ACancelledPickLeavesTheListEmpty) {
    nvx->userData = Account({{"S0"}});
    dlg.EnsureBuilt();
    Pick({0});
    ASSERT_EQ(List()->RowCount(), 1);
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    ClickIn(&dlg, IDC_PICK);
    EXPECT_EQ(List()->RowCount(), 0);
    EXPECT_TRUE(dlg.Batch().empty());
    ClickIn(&dlg, IDC_START);
    ASSERT_TRUE(RunsLogged(dlg, 1));
    EXPECT_TRUE(Written().empty());
}

}  // namespace

}  // namespace batch_config
