// The configuration transfer dialog against the fake device manager: the
// worker's messages in order, the result poll with a hand-driven wait, the DBC
// pass and its cancel, and what the window shows.
#include "app/kit/CtrlTexts.h"
#include "foundation/LangResource.h"
#include "app/pages/device/DialogDataSetGetProgress.h"

#include "app/comm/DeviceDbcMgr.h"
#include "app/comm/tests/DbcTestLink.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/TextChecks.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace shelltest {
using Dlg = CDialogDataSetGetProgress;

namespace {

// A configuration with a scripted DBC channel list and upload result.
class ScriptCfg : public RecordingCfg {
public:
    using RecordingCfg::RecordingCfg;
    static inline std::vector<CANFDDbcChannelCfg> dbcList;
    static inline int uploadResult = 1;
    // What a readable device holds, set beside what was sent (NotRead: as it reads).
    static inline ConfigHeld held = ConfigHeld::Same;
    int UploadFromDevice(int) override { return uploadResult; }
    ConfigHeld CheckHeldByDevice() override {
        if (held == ConfigHeld::CannotRead) return held;
        ByteBuffer image;
        return GetDeviceMgr()->ReadDeviceConfig(image) ? held : ConfigHeld::NotRead;
    }
    int SetParam(int id, const void*, int) override { return id == ParamDbcRebuild ? 1 : 0; }
    int GetParam(int id, void* data, int) override {
        if (id != ParamDbcList || !data) return 0;
        *static_cast<std::vector<CANFDDbcChannelCfg>*>(data) = dbcList;
        return 1;
    }
};

struct Msg {
    int kind, value;
    QStringList lines;
    bool operator==(const Msg& o) const { return kind == o.kind && value == o.value && lines == o.lines; }
};
std::ostream& operator<<(std::ostream& os, const Msg& m) {
    os << "(" << m.kind << ", 0x" << std::hex << m.value << std::dec;
    for (const QString& l : m.lines) os << ", " << l.toStdString();
    return os << ")";
}
Msg S(int code) { return {Dlg::kKindState, code, {}}; }
Msg R(int flags) { return {Dlg::kKindResult, flags, {}}; }
Msg L(int present, QStringList lines = {}) { return {Dlg::kKindLog, present, lines}; }
std::wstring T(UINT id) { return LoadLangString(id); }

struct Outcome {
    std::vector<Msg> messages;
    std::wstring log, state;
    int waits = 0;
    bool closedByItself = false;
    bool dbcButtonEnabled = false;
    bool closedEarly = false;  // Esc before the end ended the dialog
};

class TransferDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::EnsureQtApp();
        global = std::make_unique<CGenGlobal>();
        for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(c, [](int i) -> std::unique_ptr<IDeviceCfg> { return std::make_unique<ScriptCfg>(i); });
        CDeviceCfgMgr::GetInstance()->Init();
        Select(0, DevConnUsb);
        devices.deviceImage = "[GEN]\n";
        devices.keepsWrittenImage = false;  // each test says what the device holds
        Log().clear();
    }
    void TearDown() override {
        for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(c, nullptr);
        CDeviceCfgMgr::GetInstance()->Init();
        CPageManager::GetInstance().Clear();
        ScriptCfg::dbcList.clear();
        ScriptCfg::uploadResult = 1;
        ScriptCfg::held = ConfigHeld::Same;
        RecordingCfg::downloadResult = 1;
        Log().clear();
    }
    void Select(int model, int kind) {
        devices.device.Model = model;
        devices.device.ConnKind = kind;
        devices.device.Mac = kind == DevConnTervixFdNet ? L"00:14:97:12:34:22" : L"";
        CDeviceCfgMgr::GetInstance()->SetCurrent(model);
    }

    // Serves the window's events until the worker has ended and Close may be
    // pressed (a bounded loop: a worker that never ends fails the test).
    static void AwaitTheRunsEnd(Dlg& dlg) {
        for (int i = 0; i < 20000 && !dlg.IsCloseAllowed(); ++i) {
            QCoreApplication::processEvents();
            if (!dlg.IsCloseAllowed()) QThread::msleep(1);
        }
    }
    // Runs the dialog to its end; the user presses Close unless it closes by itself.
    Outcome Run(int direction, bool autoClose = false, int canCount = 4,
                std::function<Dlg::WaitResult(plat::Event&)> wait = nullptr) {
        Outcome out;
        Dlg dlg(nullptr, &dbc);
        dlg.m_direction = direction;
        dlg.m_autoClose = autoClose ? 1 : 0;
        dlg.m_canCount = canCount;
        dlg.SetLocalClock([] { return plat::MakeSystemTime(2024, 1, 2, 3, 4, 5, 67); });
        dlg.SetStopWait([&out, wait](plat::Event& stop, std::chrono::milliseconds) {
            ++out.waits;  // one poll second, without the second
            if (wait) return wait(stop);
            return stop.IsSet() ? Dlg::WaitResult::Signalled : Dlg::WaitResult::TimedOut;
        });
        QObject::connect(&dlg, &Dlg::progressMessage, &dlg,
                         [&out](int k, int v, const Dlg::SaidLines& said) {
                             QStringList lines;  // as said when the message came
                             for (const auto& say : said) lines << QString::fromStdWString(say());
                             out.messages.push_back({k, v, lines});
                         },
                         Qt::QueuedConnection);
        bool finished = false;
        QObject::connect(&dlg, &QDialog::finished, &dlg, [&] { finished = true; });
        current = &dlg;
        modal.hook = [&](QDialog&) {
            dlg.reject();  // Esc while the worker runs does nothing
            out.closedEarly = finished;
            AwaitTheRunsEnd(dlg);
            // The window and this recorder each take their own copy of the end
            // message, posted one after the other: the recorder's may come later.
            const auto ended = [&out] { return !out.messages.empty() && out.messages.back() == S(Dlg::kStateEnded); };
            for (int i = 0; i < 20000 && !ended(); ++i) {
                QCoreApplication::processEvents();
                if (!ended()) QThread::msleep(1);
            }
            QCoreApplication::processEvents();
            out.closedByItself = finished;
            out.dbcButtonEnabled = dlg.Ctrl<QPushButton>(Dlg::IDC_DBC_MANAGER)->isEnabled();
            if (!shot.empty()) testkit::ShotIfAsked(&dlg, shot);
            if (atEnd) atEnd(dlg);
            if (!finished) dlg.Ctrl<QPushButton>(Dlg::IDC_CLOSE)->click();
            return dlg.result();
        };
        dlg.DoModal();
        EXPECT_TRUE(finished);
        current = nullptr;
        out.log = dlg.LogText();
        out.state = dlg.StateText();
        return out;
    }
    std::wstring Line(UINT id) const { return L"[03:04:05.067]:" + T(id) + L"\r\n"; }
    std::wstring ChannelLine(int ch, UINT id) const {
        return L"[03:04:05.067]:" + T(313) + L" " + std::to_wstring(ch) + L" " + T(id) + L"\r\n";
    }
    std::string DbcFile() {
        testkit::WriteFile(folder.file("ch.dbc"), "VERSION \"\"\n");
        return folder.file("ch.dbc");
    }

    ProgramFolder folder;
    std::unique_ptr<CGenGlobal> global;
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr installDevices{&devices};
    ScriptedModal modal;
    dbctest::ScriptedDbcLink link;
    CDeviceDbcMgr dbc{std::make_shared<dbctest::NoCodec>(), &link};
    Dlg* current = nullptr;
    std::string shot;  // the picture the next run takes at its end, when pictures are asked for
    std::function<void(Dlg&)> atEnd;  // what the user does once the run has ended, before Close
};

// What the window shows of a run: the log (and its box) and the state line.
struct Said {
    std::wstring log, state;
    QString box;
    bool operator==(const Said& o) const { return log == o.log && state == o.state && box == o.box; }
};
std::ostream& operator<<(std::ostream& os, const Said& s) {
    return os << plat::WideToUtf8(s.state) << "\n" << plat::WideToUtf8(s.log);
}
Said SaidBy(Dlg& dlg) { return {dlg.LogText(), dlg.StateText(), dlg.Ctrl<QPlainTextEdit>(Dlg::IDC_LOG)->toPlainText()}; }

// Switches the language as the menu does: the resources, then every open window.
void UseLanguage(bool english) {
    if (english) {
        auto resource = std::make_shared<CLangResource>();
        ASSERT_TRUE(resource->Load(testkit::BinDir() + "/language/en_us.xml"));
        CLangResource::SetCurrent(resource);
    } else {
        CLangResource::SetCurrent(nullptr);
    }
    CBaseDlg::UpdateAllLanguages();
}

}  // namespace

TEST_F(TransferDialogTest, DownloadOverUsbPostsItsStatesInOrderAndPollsOnce) {
    const Outcome o = Run(kTransferDownload);
    EXPECT_FALSE(o.closedEarly);
    EXPECT_FALSE(o.closedByItself);
    // Downloaded once the device has confirmed it.
    EXPECT_EQ(o.messages, (std::vector<Msg>{S(1), S(5), S(6), S(10), R(5), S(9), S(2)}));
    EXPECT_EQ(o.waits, 1);
    EXPECT_EQ(devices.writtenImages.size(), 1u);
    EXPECT_EQ(o.log, Line(1243) + Line(1245) + Line(1254) + Line(1247) + Line(1253));
    EXPECT_EQ(o.state, T(1253));
    EXPECT_FALSE(o.dbcButtonEnabled);  // no DBC pass off the TERVIXFD network
}

TEST_F(TransferDialogTest, ResultPollEndings) {
    struct Case {
        const char* name;
        int model, kind, deviceCount;
        bool readable;
        bool downloadOk;
        ConfigHeld held;  // what a readable device holds
        std::function<Dlg::WaitResult(plat::Event&)> wait;
        std::vector<Msg> tail;  // after (1,5) (1,6)
        int waits;
    };
    auto failing = +[](plat::Event&) { return Dlg::WaitResult::Failed; };
    const auto same = ConfigHeld::Same;
    const Case cases[] = {
        // The result follows the device's confirmation: before it, nothing says success.
        {"device holds what was sent", 0, DevConnUsb, 1, true, true, same, nullptr, {S(10), R(5), S(9), S(2)}, 1},
        {"USB device unplugged", 0, DevConnUsb, 0, true, true, same, nullptr, {S(10), R(1), S(8), S(2)}, 1},
        // The device took the whole write: not confirmed, which is no failure.
        {"never readable: 30 s, sent, not confirmed", 0, DevConnUsb, 1, false, true, same, nullptr, {S(10), S(16), S(2)}, 30},
        {"holds another configuration: 30 s", 0, DevConnUsb, 1, true, true, ConfigHeld::Differs, nullptr,
         {S(10), R(1), S(14), S(2)}, 30},
        {"cannot be read back: sent, not confirmed", 0, DevConnUsb, 1, true, true, ConfigHeld::CannotRead, nullptr,
         {S(10), S(15), S(2)}, 1},
        {"the wait fails: unconfirmed", 0, DevConnUsb, 1, true, true, same, failing, {S(10), S(2)}, 1},
        // It reads its configuration back like every other logger: confirmed the same way.
        {"TERVIXFD USB model", 22, DevConnUsb, 1, true, true, same, nullptr, {S(10), R(5), S(9), S(2)}, 1},
        {"TERVIXFD network device", 16, DevConnTervixFdNet, 1, true, true, same, nullptr, {S(10), R(5), S(9), S(2)}, 1},
        {"download failed: no poll", 0, DevConnUsb, 1, true, false, same, nullptr, {R(1), S(2)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.model, c.kind);
        devices.deviceCount = c.deviceCount;
        if (c.readable) devices.deviceImage = "{}";
        else devices.deviceImage.reset();
        devices.setConfigResult = c.downloadOk ? 1 : 0;
        ScriptCfg::held = c.held;
        const DevConnectInfo before = devices.device;
        const Outcome o = Run(kTransferDownload, false, 4, c.wait);
        // The stage's end ("configuration downloaded") only after a download the device took.
        std::vector<Msg> expect{S(1), S(5)};
        if (c.downloadOk) expect.push_back(S(6));
        expect.insert(expect.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(o.messages, expect);
        EXPECT_EQ(o.waits, c.waits);
        // The poll asks the device as it was selected: its address stays.
        EXPECT_EQ(devices.device.Mac, before.Mac);
        if (!c.downloadOk) {
            EXPECT_EQ(o.state, T(436));
            EXPECT_EQ(o.log, Line(1243) + Line(436));
        }
        // The endings the poll adds say what came in both languages, in the state line and the log.
        if (c.held != same) {
            const UINT said = c.held == ConfigHeld::Differs ? 4930 : 4931;
            EXPECT_EQ(o.state, T(said));
            EXPECT_NE(o.log.find(Line(said)), std::wstring::npos);
            const std::string tag = c.held == ConfigHeld::Differs ? "transfer_holds_other" : "transfer_not_confirmed";
            shot = tag + "_zh";
            Run(kTransferDownload, false, 4, c.wait);
            auto english = std::make_shared<CLangResource>();
            ASSERT_TRUE(english->Load(testkit::BinDir() + "/language/en_us.xml"));
            CLangResource::SetCurrent(english);
            shot = tag + "_en";
            const Outcome en = Run(kTransferDownload, false, 4, c.wait);
            CLangResource::SetCurrent(nullptr);
            shot.clear();
            EXPECT_EQ(en.state, c.held == ConfigHeld::Differs ? L"The device holds another configuration!"
                                                             : L"Sent, not confirmed: it cannot be read back!");
        }
    }
}

// A device that restarts once it has taken the configuration reports none
// for a while. Nothing says the download succeeded before the device confirms
// it: back at the fifth poll, the download ends done after its confirmation;
// away for the whole poll, it ends sent and not confirmed (it took the write),
// and no line claims success or failure.
TEST_F(TransferDialogTest, NothingSaysSuccessBeforeTheDeviceConfirms) {
    for (const int backAt : {5, 0}) {  // 0: it never comes back
        SCOPED_TRACE(backAt);
        devices.deviceImage.reset();  // restarting: no configuration to report
        int polls = 0;
        const Outcome o = Run(kTransferDownload, false, 4, [&](plat::Event&) {
            if (++polls == backAt) devices.deviceImage = "[GEN]\n";
            return Dlg::WaitResult::TimedOut;
        });
        const std::vector<Msg> tail = backAt ? std::vector<Msg>{S(10), R(5), S(9), S(2)}
                                             : std::vector<Msg>{S(10), S(16), S(2)};
        std::vector<Msg> expect{S(1), S(5), S(6)};
        expect.insert(expect.end(), tail.begin(), tail.end());
        EXPECT_EQ(o.messages, expect);
        EXPECT_EQ(o.waits, backAt ? backAt : Dlg::kPollSeconds);
        if (backAt) {
            EXPECT_EQ(o.log, Line(1243) + Line(1245) + Line(1254) + Line(1247) + Line(1253));
            EXPECT_EQ(o.state, T(1253));
        } else {
            EXPECT_EQ(o.log, Line(1243) + Line(1245) + Line(1254) + Line(5307));
            EXPECT_EQ(o.state, T(5307));
        }
    }
}

TEST_F(TransferDialogTest, DbcPassTowardsATervixFdNetworkDevice) {
    Select(16, DevConnTervixFdNet);
    // Channel 0 has a file, channel 1 is not in use, channel 2 is in use
    // without a file; channel 20 shows its own number (the field is wide enough).
    ScriptCfg::dbcList.assign(21, CANFDDbcChannelCfg{});
    for (int ch : {0, 2, 20}) ScriptCfg::dbcList[ch].Enable = 1;
    dbc.SetChannelFile(0, DbcSourcePc, DbcFile());
    dbc.SetChannelFile(20, DbcSourcePc, folder.file("gone.dbc"));
    const Outcome o = Run(kTransferDownload);
    std::vector<Msg> expect{S(1), S(3), R(0x00F), L(1)};
    for (int ch = 1; ch < 21; ++ch) {
        const bool inUse = ch == 2 || ch == 20;
        expect.push_back(R(ch << 8 | (inUse ? 0x0B : 0x09)));
        if (ch == 20) expect.push_back(L(1, {Q(T(313) + L" 20" + T(1223))}));
        else expect.push_back(L(inUse ? 1 : 0));
    }
    for (const Msg& m : {S(4), S(5), S(6), S(10), R(5), S(9), S(2)}) expect.push_back(m);
    EXPECT_EQ(o.messages, expect);
    EXPECT_TRUE(o.dbcButtonEnabled);
    // The file went out announced; the channel without a file sent nothing.
    const auto ex = link.Exchanges();
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[1].payload, "VERSION \"\"\n");
    const std::wstring& log = o.log;
    EXPECT_NE(log.find(ChannelLine(0, 1231)), std::wstring::npos);
    EXPECT_NE(log.find(ChannelLine(1, 1235)), std::wstring::npos);
    EXPECT_NE(log.find(ChannelLine(2, 1237)), std::wstring::npos);
    // The manager's failure text follows the channel's result line.
    EXPECT_NE(log.find(ChannelLine(20, 1237) + L"[03:04:05.067]:" + T(313) + L" 20" + T(1223)), std::wstring::npos);
}

TEST_F(TransferDialogTest, CancelDuringTheDbcPassSkipsTheConfiguration) {
    Select(16, DevConnTervixFdNet);
    ScriptCfg::dbcList.assign(3, CANFDDbcChannelCfg{1, 0});
    dbc.SetChannelFile(0, DbcSourcePc, DbcFile());
    link.before = [this](const dbctest::Exchange&) {
        // The user presses Cancel while channel 0 is on its way.
        QMetaObject::invokeMethod(current, [this] { current->Ctrl<QPushButton>(Dlg::IDC_CANCEL)->click(); },
                                  Qt::BlockingQueuedConnection);
    };
    const Outcome o = Run(kTransferDownload);
    ASSERT_GE(o.messages.size(), 7u);
    const std::vector<Msg> head{S(1), S(3), R(0x00F), L(1), S(11), S(4)};
    EXPECT_EQ(std::vector<Msg>(o.messages.begin(), o.messages.begin() + 6), head);
    // Either the window had seen the cancel before the stage (skipped) or the stage sees it.
    const std::vector<Msg> rest(o.messages.begin() + 6, o.messages.end());
    EXPECT_TRUE(rest == std::vector<Msg>{S(2)} || rest == (std::vector<Msg>{S(11), S(2)}));
    EXPECT_TRUE(devices.writtenImages.empty());
    EXPECT_NE(o.log.find(T(1189)), std::wstring::npos);
}

TEST_F(TransferDialogTest, UploadWithAutoCloseReloadsThePages) {
    RegisterRecordingPages({10});
    CPageManager::GetInstance().RegisterPage(10, new RecordingPage(10, nullptr));
    const Outcome o = Run(kTransferUpload, /*autoClose=*/true);
    EXPECT_TRUE(o.closedByItself);
    EXPECT_EQ(o.messages, (std::vector<Msg>{S(1), S(5), S(6), R(4), S(2)}));
    EXPECT_EQ(o.log, Line(1244) + Line(1246) + Line(438));
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Load:10"), Log().end());
    delete CPageManager::GetInstance().GetPage(10);
    UnregisterPages({10});

    // A failed upload reloads nothing and says so, also that the pages kept
    // what they held; a dialog that was to close by itself stays open for it.
    Log().clear();
    ScriptCfg::uploadResult = 0;
    const Outcome failed = Run(kTransferUpload, /*autoClose=*/true);
    EXPECT_FALSE(failed.closedByItself);
    EXPECT_EQ(failed.state, T(437));
    EXPECT_EQ(failed.log, Line(1244) + Line(437) + Line(4815));
    EXPECT_TRUE(Log().empty());
}

// A configuration that does not come from a cloud device says why, as the
// cloud library told it, below the failure.
TEST_F(TransferDialogTest, AFailedCloudUploadSaysWhy) {
    Select(15, DevConnCloud);
    ScriptCfg::uploadResult = 0;
    devices.lastReply = DeviceReply::CloudFailed;
    devices.lastReplyDetail.cloudResult = 14;
    const Outcome failed = Run(kTransferUpload);
    EXPECT_EQ(failed.state, T(437));
    EXPECT_EQ(failed.log, Line(1244) + Line(437) + Line(4815) + L"[03:04:05.067]:云端设备没有完成请求：设备当前不在线（错误代码 14）\r\n");
}

// A language switch says again every line the program wrote, each at the
// time it came, and the state line: read as the same transfer made in that
// language; switched back, as it was. The cloud's answer is named by its code.
TEST_F(TransferDialogTest, ASwitchSaysTheLogAndTheStateAgain) {
    struct Case {
        const char* name;
        int model, kind, direction;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"DBC pass with a manager's failure, then a confirmed download", 16, DevConnTervixFdNet, kTransferDownload,
         [this] {
             ScriptCfg::dbcList.assign(21, CANFDDbcChannelCfg{});
             for (int ch : {0, 2, 20}) ScriptCfg::dbcList[ch].Enable = 1;
             dbc.SetChannelFile(0, DbcSourcePc, DbcFile());
             dbc.SetChannelFile(20, DbcSourcePc, folder.file("gone.dbc"));
         }},
        {"a cloud upload that failed, and why", 15, DevConnCloud, kTransferUpload,
         [this] {
             ScriptCfg::uploadResult = 0;
             devices.lastReply = DeviceReply::CloudFailed;
             devices.lastReplyDetail.cloudResult = 14;
         }},
        {"a download no device answered", 0, DevConnUsb, kTransferDownload,
         [this] {
             devices.setConfigResult = 0;
             devices.lastReply = DeviceReply::NoAnswer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.model, c.kind);
        c.setUp();
        Said english, back;
        atEnd = [&](Dlg& dlg) {
            UseLanguage(true);
            english = SaidBy(dlg);
            testkit::ShotIfAsked(&dlg, std::string("transfer_switched_en_") + std::to_string(c.model));
            UseLanguage(false);
            back = SaidBy(dlg);
            testkit::ShotIfAsked(&dlg, std::string("transfer_switched_back_zh_") + std::to_string(c.model));
        };
        const Outcome chinese = Run(c.direction);
        atEnd = nullptr;
        ASSERT_FALSE(chinese.log.empty());
        EXPECT_EQ(back.log, chinese.log);
        EXPECT_EQ(back.state, chinese.state);
        EXPECT_FALSE(testkit::HasChinese(QString::fromStdWString(english.log + english.state))) << english;

        // The same transfer made in English.
        c.setUp();
        UseLanguage(true);
        Said made;
        atEnd = [&made](Dlg& dlg) { made = SaidBy(dlg); };
        Run(c.direction);
        atEnd = nullptr;
        UseLanguage(false);
        EXPECT_EQ(english, made);
    }
}

// What the frame learns of a transfer: whether the configuration travelled.
TEST_F(TransferDialogTest, TheRunSaysWhetherTheConfigurationTravelled) {
    modal.hook = [](QDialog& d) {
        auto& dlg = static_cast<Dlg&>(d);
        bool finished = false;
        QObject::connect(&dlg, &QDialog::finished, &dlg, [&finished] { finished = true; });
        AwaitTheRunsEnd(dlg);
        QCoreApplication::processEvents();
        if (!finished) dlg.Ctrl<QPushButton>(Dlg::IDC_CLOSE)->click();
        return dlg.result();
    };
    ConfigTransferJob job;
    job.direction = kTransferUpload;
    job.closeWhenDone = true;
    EXPECT_EQ(RunConfigTransferDialog(nullptr, job, &dbc), 1);
    ScriptCfg::uploadResult = 0;
    EXPECT_EQ(RunConfigTransferDialog(nullptr, job, &dbc), 0);
    job.direction = kTransferDownload;
    RecordingCfg::downloadResult = 0;
    EXPECT_EQ(RunConfigTransferDialog(nullptr, job, &dbc), 0);
}

TEST_F(TransferDialogTest, UploadDbcPassIsBoundByTheChannelCount) {
    Select(16, DevConnTervixFdNet);
    ScriptCfg::dbcList.assign(3, CANFDDbcChannelCfg{1, 0});
    link.infoAnswer = "{\"Size\":0,\"MD5\":\"\"}";  // no file on the device
    const Outcome o = Run(kTransferUpload, false, /*canCount=*/2);
    // The channel's log lines come before its result.
    EXPECT_EQ(o.messages, (std::vector<Msg>{S(1), S(5), S(6), R(4), S(3), L(1), R(0x00E), L(1), R(0x10E), S(4), S(2)}));
    EXPECT_NE(o.log.find(ChannelLine(1, 1232)), std::wstring::npos);
    EXPECT_EQ(link.Exchanges().size(), 2u);
}

}  // namespace shelltest
