// A command a network logger carries out but answers only after the program
// has stopped waiting (a mobile link, a busy router), or whose answer is lost.
// Each command runs as the user gives it (the main window's erase, pause,
// resume and restart, the clock dialog's set, the network set-up's write)
// against a fake logger of each UDP family that does what it is asked and
// holds its answer back. The program's wait ends on a clock the test owns, at
// the moment the logger holds the answer; the answer goes out when the test
// lets it. What the program says is compared with what the logger did (its
// own record) and with the state the program read back of it, in both
// languages; then the late answer comes and the status bar says what it was.
#include "app/comm/DeviceMgr.h"
#include "app/comm/NetSession.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/device/DialogSetRealTime.h"
#include "app/pages/device/DialogSetRealTimeIds.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogNetDeviceNetConfigIds.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "foundation/EventBus.h"
#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "testkit/QtTestApp.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace latetest {

using namespace nettest;
using testkit::ClickIn;

constexpr int kTervixModel = 8;  // TERVIX-KE1
constexpr int kFdModel = 16;     // TERVIXFD-PB1

enum class Way { Tervix, TervixFd };
enum class Command { Erase, Resume, Pause, Restart, SetClock, NetSettings };
enum class Answer {
    LateDone,     // done, its answer comes after the wait
    LateRefused,  // not done, and its answer saying so comes after the wait
    Lost,         // done, its answer never comes: the program stops listening when its life is over
    ReadLateToo,  // done, and the read of its state goes unanswered in time as well
    HoldsOther,   // done, but the settings it holds afterwards are not those written
};

// The words of a row, in one language.
struct Words {
    std::wstring box;     // the message the command ends with
    std::wstring status;  // the status bar once the late answer has come, or the request's life has ended
};

struct Row {
    const char* name;
    Command command;
    Way way;
    Answer answer;
    std::vector<std::string> deeds;  // what the logger did of it, in its own words
    Words zh, en;
};

const std::wstring kListeningZh = L"本程序继续等待它的应答，应答到达时会显示在状态栏中。";
const std::wstring kListeningEn = L"The program goes on listening for its answer; the status bar tells it when it comes.";

class LateAnswerRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        tervixFake = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0, 0x11, kTervixModel);
        tervixEndpoint = MakeEndpoint(tervixFake->Port(), {"127.0.0.2"});
        tervix = std::make_unique<CTERVIXNetProtocol>(tervixEndpoint.get());
        fdFake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x21, 108);
        fdEndpoint = MakeEndpoint(fdFake->Port(), {"127.0.0.3"});
        fd = std::make_unique<CTERVIXFDNetProtocol>(fdEndpoint.get());
        DeviceMgrTransports t;
        t.tervix = tervix.get();
        t.tervixFd = fd.get();
        devices = std::make_unique<CDeviceMgr>(std::move(t));
    }
    void TearDown() override {
        for (FakeNetDevice* f : {tervixFake.get(), fdFake.get()}) {
            f->SetOnHeld(nullptr);
            f->ReleaseHeldAnswers();
        }
        GetShellDialogs().clearStorage = nullptr;
        devices.reset();
    }

    FakeNetDevice& Fake(Way way) { return way == Way::Tervix ? *tervixFake : *fdFake; }
    DevConnectInfo Logger(Way way) const {
        DevConnectInfo d;
        const bool fdFamily = way == Way::TervixFd;
        const FakeNetDevice& fake = fdFamily ? *fdFake : *tervixFake;
        d.Model = fdFamily ? kFdModel : kTervixModel;
        d.ConnKind = fdFamily ? DevConnTervixFdNet : DevConnTervixNet;
        d.Mac = fake.MacText();
        d.Ip = plat::Utf8ToWide(fake.Opts().ip);
        return d;
    }
    // The request of a command, and how long the program waits for its answer.
    static std::pair<int, int> RequestOf(Command c, Way way) {
        const bool fdFamily = way == Way::TervixFd;
        switch (c) {
        case Command::Erase:
        case Command::Resume:
        case Command::Pause: return fdFamily ? std::pair{33, 1} : std::pair{5, 2};
        case Command::Restart: return {5, 0};
        case Command::SetClock: return fdFamily ? std::pair{33, 0} : std::pair{5, 2};
        case Command::NetSettings: return {2, 2};
        }
        return {0, 0};
    }
    static std::uint32_t WaitOf(Command c, Way way) {
        const bool control = way == Way::TervixFd && (c == Command::Resume || c == Command::Pause);
        return control ? CTERVIXFDNetProtocol::kControlWaitMs : NetResponseWaitMs();
    }

    testkit::TempDir runtime;
    ShortLimits limits{2000, 30000};  // the program's own limits, on the test's clock
    // The program's waits run on the test's clock: an answer held back makes
    // the program give up at once, and every other answer comes in time
    // however loaded the machine.
    TestNetClock netClock;
    std::unique_ptr<FakeNetDevice> tervixFake, fdFake;
    std::unique_ptr<CUdpEndpoint> tervixEndpoint, fdEndpoint;
    std::unique_ptr<CTERVIXNetProtocol> tervix;
    std::unique_ptr<CTERVIXFDNetProtocol> fd;
    std::unique_ptr<CDeviceMgr> devices;
};

TEST_F(LateAnswerRoadTest, ACommandAnsweredAfterTheWaitIsSaidMayHaveBeenDoneAndItsLateAnswerIsTold) {
    const std::wstring t = L"127.0.0.2", f = L"127.0.0.3";
    const auto zhLead = [](const std::wstring& at, const std::wstring& done) {
        return L"地址为" + at + L"的设备没有及时应答：它可能已经" + done;
    };
    const auto enLead = [](const std::wstring& at, const std::wstring& done) {
        return L"The device at " + at + L" did not answer in time: it may have " + done;
    };
    const auto zhLate = [](const std::wstring& at, const std::wstring& command, const std::wstring& s, bool done) {
        return L"地址为" + at + L"的设备对“" + command + L"”的应答在请求" + s + L"秒后才到：" +
               (done ? L"它已执行。" : L"它没有执行。");
    };
    const auto enLate = [](const std::wstring& at, const std::wstring& command, const std::wstring& s, bool done) {
        return L"The device at " + at + L" answered “" + command + L"” " + s + L" s after the request: " +
               (done ? L"it has done it." : L"it did not do it.");
    };
    const auto zh = [&](const std::wstring& lead, const std::wstring& state, const std::wstring& late) {
        return Words{lead + (state.empty() ? L"" : L"\n" + state) + L"\n" + kListeningZh, late};
    };
    const auto en = [&](const std::wstring& lead, const std::wstring& state, const std::wstring& late) {
        return Words{lead + (state.empty() ? L"" : L"\n" + state) + L"\n" + kListeningEn, late};
    };
    const std::wstring erasingZh = L"它现在报告：正在清除存储。", erasingEn = L"It now reports that it is erasing its storage.";
    const std::wstring loggingZh = L"它现在报告：正在记录。", loggingEn = L"It now reports that it is logging.";
    const std::wstring idleZh = L"它现在报告：未在记录。", idleEn = L"It now reports that it is not logging.";
    const std::wstring clockZh = L"它的时钟现在是2024/03/05 07:08:09。", clockEn = L"Its clock now reads 2024/03/05 07:08:09.";
    const std::wstring heldZh = L"它现在的网络设置就是所写入的设置。", heldEn = L"It now holds the network settings written.";
    const std::wstring otherZh = L"它现在的网络设置与所写入的不同。",
                       otherEn = L"It now holds other network settings than those written.";

    const Row rows[] = {
        {"erase, TERVIX", Command::Erase, Way::Tervix, Answer::LateDone, {"erase storage"},
         zh(zhLead(t, L"清空了其存储。"), erasingZh, zhLate(t, L"清空设备存储", L"2.0", true)),
         en(enLead(t, L"erased its storage."), erasingEn, enLate(t, L"Erase Device Storage", L"2.0", true))},
        // A CAN FD logger's status tells nothing of an erase: nothing read is said.
        {"erase, TERVIXFD", Command::Erase, Way::TervixFd, Answer::LateDone, {"erase storage"},
         zh(zhLead(f, L"清空了其存储。"), L"", zhLate(f, L"清空设备存储", L"2.0", true)),
         en(enLead(f, L"erased its storage."), L"", enLate(f, L"Erase Device Storage", L"2.0", true))},
        {"resume, TERVIX", Command::Resume, Way::Tervix, Answer::LateDone, {"resume recording"},
         zh(zhLead(t, L"恢复了记录。"), loggingZh, zhLate(t, L"恢复记录", L"2.0", true)),
         en(enLead(t, L"resumed logging."), loggingEn, enLate(t, L"Resume Logging", L"2.0", true))},
        // A CAN FD logger is given longer to start or stop logging.
        {"resume, TERVIXFD", Command::Resume, Way::TervixFd, Answer::LateDone, {"resume recording"},
         zh(zhLead(f, L"恢复了记录。"), loggingZh, zhLate(f, L"恢复记录", L"20.0", true)),
         en(enLead(f, L"resumed logging."), loggingEn, enLate(f, L"Resume Logging", L"20.0", true))},
        {"pause, TERVIX", Command::Pause, Way::Tervix, Answer::LateDone, {"pause recording"},
         zh(zhLead(t, L"暂停了记录。"), idleZh, zhLate(t, L"暂停记录", L"2.0", true)),
         en(enLead(t, L"paused logging."), idleEn, enLate(t, L"Pause Logging", L"2.0", true))},
        {"pause, TERVIXFD", Command::Pause, Way::TervixFd, Answer::LateDone, {"pause recording"},
         zh(zhLead(f, L"暂停了记录。"), idleZh, zhLate(f, L"暂停记录", L"20.0", true)),
         en(enLead(f, L"paused logging."), idleEn, enLate(f, L"Pause Logging", L"20.0", true))},
        // Nothing of a restart can be read.
        {"restart, TERVIXFD", Command::Restart, Way::TervixFd, Answer::LateDone, {"restart"},
         zh(zhLead(f, L"重启。"), L"", zhLate(f, L"设备重启", L"2.0", true)),
         en(enLead(f, L"restarted."), L"", enLate(f, L"Restart Device", L"2.0", true))},
        {"clock set, TERVIX", Command::SetClock, Way::Tervix, Answer::LateDone, {"set clock 2024-03-05T07:08:09.010"},
         zh(zhLead(t, L"把时钟设为2024/03/05 07:08:09。"), clockZh, zhLate(t, L"设置实时时钟", L"2.0", true)),
         en(enLead(t, L"set its clock to 2024/03/05 07:08:09."), clockEn, enLate(t, L"Set Device Clock", L"2.0", true))},
        {"clock set, TERVIXFD", Command::SetClock, Way::TervixFd, Answer::LateDone, {"set clock 2024-03-05T07:08:09.010"},
         zh(zhLead(f, L"把时钟设为2024/03/05 07:08:09。"), clockZh, zhLate(f, L"设置实时时钟", L"2.0", true)),
         en(enLead(f, L"set its clock to 2024/03/05 07:08:09."), clockEn, enLate(f, L"Set Device Clock", L"2.0", true))},
        {"network settings, TERVIX", Command::NetSettings, Way::Tervix, Answer::LateDone, {"take network settings"},
         zh(zhLead(t, L"采用了所写入的网络设置。"), heldZh, zhLate(t, L"写入网络设置", L"2.0", true)),
         en(enLead(t, L"taken the network settings written."), heldEn, enLate(t, L"Write network settings", L"2.0", true))},
        {"network settings, TERVIXFD", Command::NetSettings, Way::TervixFd, Answer::LateDone, {"take network settings"},
         zh(zhLead(f, L"采用了所写入的网络设置。"), heldZh, zhLate(f, L"写入网络设置", L"2.0", true)),
         en(enLead(f, L"taken the network settings written."), heldEn, enLate(f, L"Write network settings", L"2.0", true))},
        {"network settings, TERVIX, other settings held", Command::NetSettings, Way::Tervix, Answer::HoldsOther,
         {"take network settings"},
         zh(zhLead(t, L"采用了所写入的网络设置。"), otherZh, zhLate(t, L"写入网络设置", L"2.0", true)),
         en(enLead(t, L"taken the network settings written."), otherEn, enLate(t, L"Write network settings", L"2.0", true))},
        // The answer is lost on its way: the read tells what the logger did,
        // and once the request's life is over the status bar says none came.
        {"erase, TERVIX, answer lost", Command::Erase, Way::Tervix, Answer::Lost, {"erase storage"},
         zh(zhLead(t, L"清空了其存储。"), erasingZh,
            L"地址为127.0.0.2的设备对“清空设备存储”在30.0秒内都没有应答：不知道它是否已执行。"),
         en(enLead(t, L"erased its storage."), erasingEn,
            L"The device at 127.0.0.2 gave no answer to “Erase Device Storage” within 30.0 s either: whether it did it "
            L"is not known.")},
        // The logger did not do it, and says so late.
        {"resume, TERVIXFD, refused late", Command::Resume, Way::TervixFd, Answer::LateRefused, {},
         zh(zhLead(f, L"恢复了记录。"), idleZh, zhLate(f, L"恢复记录", L"20.0", false)),
         en(enLead(f, L"resumed logging."), idleEn, enLate(f, L"Resume Logging", L"20.0", false))},
        // The read of its settings gets no answer in time either; the late
        // answer to the write comes after both waits.
        {"network settings, TERVIX, read late too", Command::NetSettings, Way::Tervix, Answer::ReadLateToo,
         {"take network settings"},
         zh(zhLead(t, L"采用了所写入的网络设置。"),
            L"也无法读取它现在的状态：地址为127.0.0.2的设备没有应答，请检查设备是否开机以及网络连接是否正常!",
            zhLate(t, L"写入网络设置", L"4.0", true)),
         en(enLead(t, L"taken the network settings written."),
            L"What it holds now could not be read either: The device at 127.0.0.2 did not answer. Check that it is "
            L"switched on and reachable over the network!",
            enLate(t, L"Write network settings", L"4.0", true))},
    };

    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        const bool english = language == testkit::UiLanguage::English;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (english ? ", English" : ", Chinese"));
            const Words& words = english ? r.en : r.zh;
            FakeNetDevice& fake = Fake(r.way);
            const DevConnectInfo logger = Logger(r.way);
            // Past the life of every earlier row's sessions and late answers.
            netClock.Move(120000);
            // The logger as the row finds it: logging for a pause, idle otherwise.
            const int loggingBefore = r.command == Command::Pause ? 1 : 0;
            tervixFake->SetParam("RecordState", std::to_string(loggingBefore));
            tervixFake->SetParam("StorageCleanState", "0");
            tervixFake->SetParam("DateTime", "2023-01-01T00:00:00.000");
            fdFake->SetStatusJson(R"({"DateTime":"2023-01-01T00:00:00.000","Recorder":{"RecordState":)" +
                                  std::to_string(loggingBefore) + R"(,"StorageState":1}})");
            if (r.answer == Answer::LateRefused) fdFake->SetStatusFor(33, 1);
            else fdFake->ClearStatusFor(33);

            testkit::PageHarness h(logger.Model);
            testkit::ScopedDeviceMgr use(devices.get());
            h.SetLanguage(language);
            devices->ListenFor(logger.ConnKind);
            devices->SetCurrentDevice(&logger);
            CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, logger.Model, 1);
            int clearStorageShown = 0;
            GetShellDialogs().clearStorage = [&](QWidget*) { ++clearStorageShown; };
            GetShellDialogs().configTransfer = [](QWidget*, const ConfigTransferJob&) { return IDOK; };
            auto frame = std::make_unique<CMainFrame>();
            ASSERT_TRUE(frame->Create());
            frame->SwitchDeviceType(logger, FALSE);
            frame->SetRecordingState(loggingBefore);
            // As while a dialog is open: the poller asks the logger nothing meanwhile.
            frame->SetCommandFlag(1);

            // The logger does what it is asked and holds its answer; the
            // program's wait for it ends as the answer is held.
            const auto [cmd, sub] = RequestOf(r.command, r.way);
            fake.HoldAnswersTo(cmd, sub);
            if (r.answer == Answer::ReadLateToo) fake.HoldAnswersTo(2, 1);
            const std::uint32_t wait = WaitOf(r.command, r.way);
            fake.SetOnHeld([this, wait, &fake, other = r.answer == Answer::HoldsOther] {
                // A logger that changed what it took: its address differs from the one written.
                if (other) fake.SetNetInfoText("DHCP=0\r\nIP=10.1.2.3\r\nMask=255.255.255.0\r\n");
                netClock.Move(wait + 1);
            });
            const std::size_t deedsBefore = fake.Deeds().size();
            h.boxes.shown.clear();

            std::unique_ptr<CDialogSetRealTime> clock;
            std::unique_ptr<CDialogNetDeviceNetConfig> setup;
            switch (r.command) {
            case Command::Erase:
                h.boxes.answers = {IDOK};  // "erase the device's storage?"
                frame->ExecuteCommand(ID_CLEAR_STORAGE);
                break;
            case Command::Resume: frame->ExecuteCommand(ID_RESUME_RECORD); break;
            case Command::Pause: frame->ExecuteCommand(ID_PAUSE_RECORD); break;
            case Command::Restart: frame->ExecuteCommand(ID_RESTART_DEVICE); break;
            case Command::SetClock:
                clock = std::make_unique<CDialogSetRealTime>();
                clock->SetLocalClock([] { return plat::MakeSystemTime(2024, 3, 5, 7, 8, 9, 10); });
                clock->EnsureBuilt();
                ClickIn(clock.get(), set_real_time::IDC_SET_NOW);
                break;
            case Command::NetSettings: {
                NetInfoRecord info;
                info.Device = logger;
                info.Ip = L"192.168.1.20";
                info.Mask = L"255.255.255.0";
                info.Gateway = L"192.168.1.1";
                info.Dns = L"192.168.1.1";
                setup = std::make_unique<CDialogNetDeviceNetConfig>(info);
                setup->EnsureBuilt();
                ClickIn(setup.get(), net_setup::IDC_WRITE);
                break;
            }
            }

            // What was said, against what the logger did and what was read of it.
            std::vector<std::wstring> boxes = h.boxes.Texts();
            if (r.command == Command::Erase && !boxes.empty()) boxes.erase(boxes.begin());  // the question
            EXPECT_EQ(boxes, std::vector<std::wstring>{words.box});
            const std::string tag = english ? "en" : "zh";
            if (r.answer == Answer::ReadLateToo) {
                // The longest words, in the box the user sees.
                auto box = CQtMessageBoxHost::CreateBox(setup.get(), LoadLangString(1285), words.box, MB_OK | MB_ICONINFORMATION);
                testkit::ShotIfAsked(box.get(), "late_answer_box_" + tag);
            }
            const std::vector<std::string> deeds = fake.Deeds();
            EXPECT_EQ(std::vector<std::string>(deeds.begin() + static_cast<std::ptrdiff_t>(std::min(deedsBefore, deeds.size())),
                                               deeds.end()),
                      r.deeds);
            EXPECT_EQ(fake.HeldAnswers(), r.answer == Answer::ReadLateToo ? 2 : 1);
            switch (r.command) {
            case Command::Erase:
                // A logger seen erasing took the erase: its end is waited for as after an answer.
                EXPECT_EQ(clearStorageShown, r.way == Way::Tervix ? 1 : 0);
                break;
            case Command::Resume:
            case Command::Pause:
                // The main window follows the state read.
                EXPECT_EQ(frame->GetRecordingState(), r.deeds.empty() ? loggingBefore : 1 - loggingBefore);
                break;
            case Command::SetClock:
                EXPECT_TRUE(testkit::TextIn(clock.get(), set_real_time::IDC_DEVICE_TIME).endsWith("2024/03/05 07:08:09"));
                break;
            default: break;
            }

            // The late answer comes, or the request's life ends without it
            // (seen at the next request); the status bar tells which.
            fake.SetOnHeld(nullptr);
            if (r.answer == Answer::Lost) {
                netClock.Move(30000);
                DevStatusBytes status;
                EXPECT_TRUE(devices->GetDeviceStatus(&status));
            } else {
                ASSERT_GE(fake.ReleaseHeldAnswers(), 1);
            }
            {
                const QString expected = QString::fromStdWString(words.status);
                const bool told = testkit::WaitUntilQt([&] { return frame->StatusText() == expected; });
                ASSERT_TRUE(told) << frame->StatusText().toStdString();
                if (r.command == Command::Resume || r.command == Command::Pause) {
                    EXPECT_EQ(frame->GetRecordingState(), r.deeds.empty() ? loggingBefore : 1 - loggingBefore);
                }
                if (r.answer == Answer::ReadLateToo || r.answer == Answer::Lost) {
                    frame->resize(1366, 768);
                    const char* kind = r.answer == Answer::Lost ? "late_answer_none_" : "late_answer_status_";
                    testkit::ShotIfAsked(frame.get(), kind + tag);
                }
            }
            fake.StopHolding();
            setup.reset();
            clock.reset();
            frame.reset();
            GetShellDialogs().configTransfer = nullptr;
        }
    }
}

}  // namespace latetest
