// The device manager's USB routes against simulated loggers: every operation
// over usbvci and TERVIX-KB0, the lock, the retry rule, model detection,
// passwords and device arrival.
#include "app/comm/DeviceMgr.h"

#include "app/device/DeviceNotify.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/usbsim/UsbDeviceSim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace {

// True while the thread sleeps in the kernel's wait for a lock (a futex).
bool WaitsOnALock(pid_t thread) {
    // The kernel lists a process's threads under task by their kernel thread id, which is why the
    // caller passes that id and not a std::thread id.
    const std::string text = testkit::ReadFile("/proc/self/task/" + std::to_string(thread) + "/syscall");
    // For a blocked thread the text starts with the system call number in decimal, and strtol
    // stops after it. A thread on the processor reads "running", which gives 0 and so no match. An
    // empty text means the file could not be read, for instance because the thread has ended.
    return !text.empty() && std::strtol(text.c_str(), nullptr, 10) == SYS_futex;
}

using usbsim::CUsbDeviceSim;
using usbsim::SimStore;

// Goes both into the manager's device.ini and to openssl. The two must agree, or the password
// records could not match. 32 hex digits make the 16 bytes of an AES-128 key.
constexpr const char* kKeyHex = "000102030405060708090A0B0C0D0E0F";

// Gives each test a fresh manager wired to simulated libraries. The fixture keeps its own pointers
// to them, so a test can plug loggers, script failures and count calls behind the manager's back.
class UsbRouteTest : public ::testing::Test {
protected:
    // The config file, the program directory and the runtime directory are in place before the
    // manager is built, so whatever it looks up from its constructor on is found in the temporary
    // directory.
    void SetUp() override {
        std::filesystem::create_directories(dir_.file("config"));
        testkit::WriteFile(dir_.file("config/device.ini"), std::string("[Device]\r\nCipherKey=") + kKeyHex + "\r\n");
        plat::SetProgramDirForTesting(dir_.path());
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        DeviceMgrTransports t;
        t.usbvci = logger_;
        t.mini = mini_;
        t.usb = presence_;
        mgr_ = std::make_unique<CDeviceMgr>(std::move(t));
    }
    void TearDown() override {
        // The manager goes first, while the directories and libraries it was given still exist.
        mgr_.reset();
        plat::SetProgramDirForTesting("");
    }
    // Goes through the manager's own selection, so its side effects, such as closing index 0 of
    // the previous model, happen here too. Fields other than model and kind keep their defaults.
    void Select(int model, int kind = DevConnUsb) {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = kind;
        mgr_->SetCurrentDevice(&d);
    }
    // Walks the whole command history and keeps the latest match. An empty result means that the
    // code was not sent, or was sent without a payload; the password test uses this to show that
    // nothing went out.
    std::vector<BYTE> LastPayload(CUsbDeviceSim& sim, BYTE code) {
        std::vector<BYTE> last;
        for (const auto& c : sim.Commands())
            if (c.code == code) last = c.payload;
        return last;
    }

    testkit::TempDir dir_;
    std::shared_ptr<testkit::SimVciApi> logger_ = std::make_shared<testkit::SimVciApi>(false);
    std::shared_ptr<testkit::SimVciApi> mini_ = std::make_shared<testkit::SimVciApi>(true);
    // Built from the two libraries above, so it must stay declared after them: members are
    // initialised in the order of declaration.
    std::shared_ptr<testkit::SimUsbPresence> presence_ = std::make_shared<testkit::SimUsbPresence>(logger_, mini_);
    std::unique_ptr<CDeviceMgr> mgr_;
};

// The 32 hex digits openssl makes of a password block under the test key.
std::string OpensslPasswordHex(const testkit::TempDir& dir, const std::string& password) {
    // One AES block is 16 bytes: longer passwords are cut and shorter ones filled with zero bytes.
    // Since the block is exactly full, openssl runs with -nopad; its padding would add a second
    // block.
    std::string block = password.substr(0, 16);
    block.resize(16, '\0');
    testkit::WriteFile(dir.file("block.bin"), block);
    // The cipher text is binary, so od turns it into hex. Its -v option prints repeated lines in
    // full instead of folding them into an asterisk.
    const auto r = testkit::RunCommand("openssl enc -aes-128-ecb -nopad -K " + std::string(kKeyHex) + " -in " +
                                       testkit::ShellQuote(dir.file("block.bin")) + " | od -An -tx1 -v");
    // Drops the spaces and line breaks of od and raises the digits to upper case, the form the
    // manager sends.
    std::string hex;
    for (char c : r.out)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

}  // namespace

TEST_F(UsbRouteTest, FreshManagerAndDeviceCount) {
    EXPECT_EQ(mgr_->GetCurDevice().Model, 0);
    EXPECT_EQ(mgr_->GetConnKind(), DevConnUsb);
    EXPECT_EQ(mgr_->GetCurIndex(), 0);
    EXPECT_EQ(mgr_->IsDeviceOpen(0), 0);
    EXPECT_EQ(mgr_->GetDeviceCount(), 0);
    logger_->Plug(0);
    logger_->Plug(1);
    EXPECT_EQ(mgr_->GetDeviceCount(), 2);
    EXPECT_EQ(mgr_->GetFoundInterfaceCount(), 2);
    // Both loggers are still plugged in, so the count of 0 comes from the model and not from the
    // bus.
    Select(8);  // a network model has no USB interface
    EXPECT_EQ(mgr_->GetDeviceCount(), 0);
    Select(8, DevConnTervixNet);
    // The same model counts as one device once its connection is a network one, whatever is
    // plugged in over USB.
    EXPECT_EQ(mgr_->GetDeviceCount(), 1);
    // On a network device opening only sets the flag.
    EXPECT_EQ(mgr_->OpenDevice(3), TRUE);
    EXPECT_EQ(mgr_->IsDeviceOpen(3), 1);
    EXPECT_EQ(mgr_->GetCurIndex(), 3);
    // Neither the counting nor the opening of the network device reached the USB library.
    EXPECT_EQ(logger_->OpenCalls(), 0);
}

TEST_F(UsbRouteTest, EveryOperationOverUsbvci) {
    // 800 is the firmware version of the simulated logger; it comes back in the board information
    // below.
    auto sim = logger_->Plug(0, 800);
    sim->Access([](SimStore& s) {
        s.log = "log line\n";
        s.files = {{"/rec/a.bin", {1, 2, 3}, std::nullopt}};
        s.gbtDocument = {'g', 'b'};
    });
    const SYSTEMTIME st = plat::MakeSystemTime(2023, 4, 5, 6, 7, 8);
    // No OpenDevice call comes before this: the manager opens index 0 by itself, as the next check
    // shows.
    ASSERT_EQ(mgr_->SetDeviceTime(st), 1);
    EXPECT_EQ(mgr_->IsDeviceOpen(0), 1);  // opened on demand
    EXPECT_EQ(sim->Access([](SimStore& s) { return s.clock; }), (std::array<WORD, 6>{2023, 4, 5, 6, 7, 8}));
    SYSTEMTIME back;
    ASSERT_EQ(mgr_->GetDeviceTime(&back), 1);
    EXPECT_EQ(back.wYear, 2023);
    EXPECT_EQ(back.wSecond, 8);

    const std::string image = "[GEN]\r\nDevType=0\r\n";
    ASSERT_EQ(mgr_->SetDeviceConfig(image.data(), static_cast<int>(image.size())), 1);
    // Size first, then content: the caller allocates exactly what the size call reported and
    // passes that length on. The device log and the GB/T document below are read by the same two
    // steps.
    ASSERT_EQ(mgr_->GetDeviceConfigSize(), static_cast<int>(image.size()));
    std::string read(image.size(), '\0');
    ASSERT_EQ(mgr_->GetDeviceConfig(read.data(), static_cast<int>(read.size())), 1);
    EXPECT_EQ(read, image);
    ByteBuffer whole;
    EXPECT_EQ(mgr_->ReadDeviceConfig(whole), 0);  // the INI models read in two steps

    EXPECT_EQ(mgr_->SetRealTimeTransfer(TRUE), TRUE);
    EXPECT_EQ(mgr_->SetRecording(1), TRUE);
    EXPECT_EQ(sim->Access([](SimStore& s) { return s.recording; }), 1);
    DevStatusBytes status;
    ASSERT_EQ(mgr_->GetDeviceStatus(&status), TRUE);
    // The last two bytes are 0xFF over this library; a mini logger fills them with values of its
    // own, 3 and 7 in the mini test.
    EXPECT_EQ(std::vector<BYTE>(status.Bytes, status.Bytes + 6), (std::vector<BYTE>{1, 2, 0, 1, 0xFF, 0xFF}));
    EXPECT_EQ(mgr_->ClearDeviceStorage(), TRUE);
    EXPECT_EQ(sim->Access([](SimStore& s) { return s.storageClears; }), 1);
    char sn[33];
    ASSERT_EQ(mgr_->GetCloudSN(sn), 1);
    EXPECT_STREQ(sn, "CLOUD-0001");
    BYTE mobile[4];
    ASSERT_EQ(mgr_->GetMobileNetStatus(mobile), 1);
    EXPECT_EQ(mobile[0], 4);
    const int logSize = mgr_->GetDeviceLogSize();
    // "log line" and its line break make 9 bytes. Asserted, because the buffer below is sized by
    // it.
    ASSERT_EQ(logSize, 9);
    std::string log(logSize, '\0');
    ASSERT_EQ(mgr_->GetDeviceLog(log.data(), logSize), 1);
    EXPECT_EQ(log, "log line\n");
    EXPECT_EQ(mgr_->ClearDeviceLog(), 1);

    BoardInfoRecord board{};
    ASSERT_EQ(mgr_->ReadBoardInfo(&board), TRUE);
    EXPECT_EQ(board.fw_Version, 800);
    // As the library fills them: 256, then 0.
    EXPECT_EQ(board.dr_Version, 256);
    EXPECT_EQ(board.in_Version, 0);
    EXPECT_EQ(mgr_->SetMassStorage(1), 1);
    EXPECT_EQ(sim->Access([](SimStore& s) { return s.massStorage; }), 1);
    const std::string gbt = "{\"a\":1}";
    ASSERT_EQ(mgr_->SetGbt32960Config(gbt.data(), static_cast<int>(gbt.size())), 1);
    // The 7 bytes just written replace the 2-byte document the simulator started with, so a size
    // of 2 would mean that the write was lost.
    ASSERT_EQ(mgr_->GetGbt32960ConfigSize(), static_cast<int>(gbt.size()));
    std::string gbtBack(gbt.size(), '\0');
    EXPECT_EQ(mgr_->GetGbt32960Config(gbtBack.data(), static_cast<int>(gbtBack.size())), 1);
    EXPECT_EQ(gbtBack, gbt);
    int fwState = -1;
    EXPECT_EQ(mgr_->GetFirmwareUpdateState(&fwState), 1);
    EXPECT_EQ(fwState, 1);

    std::vector<DevFileRecord> files;
    ASSERT_EQ(mgr_->GetDeviceFileList(files), 1);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Path, "/rec/a.bin");
    EXPECT_EQ(files[0].Size, 3u);
    // The file has 3 bytes, but a destination under 80 is refused, so the buffer is larger than
    // the data.
    std::vector<BYTE> dest(80);
    ASSERT_EQ(mgr_->ReadDeviceFile(files[0], dest.data(), 80), 1);
    EXPECT_EQ(std::vector<BYTE>(dest.begin(), dest.begin() + 3), (std::vector<BYTE>{1, 2, 3}));
    sim->Access([](SimStore& s) { s.files.clear(); });
    // The list now holds two stale records. With no files on the logger the call must still
    // succeed and clear them, or a caller would show files that are gone.
    files.push_back({});
    ASSERT_EQ(mgr_->GetDeviceFileList(files), 1);
    EXPECT_TRUE(files.empty());

    // Not served for this device type: nothing is sent.
    const auto before = sim->Commands().size();
    EXPECT_EQ(mgr_->RestoreFactory(), FALSE);
    EXPECT_EQ(mgr_->RestartDevice(), FALSE);
    MiniDevInfo mini;
    EXPECT_EQ(mgr_->GetDevInfo(&mini), FALSE);
    // A FALSE result alone could also come from a logger that refused; the unchanged command count
    // shows that it was not asked.
    EXPECT_EQ(sim->Commands().size(), before);
}

// Two limits apply: 79 falls under the fixed minimum of 80, and 199 passes that but is one byte
// short of the 200-byte file. Both are refused before the library is called.
TEST_F(UsbRouteTest, FileReadRefusesShortDestinations) {
    logger_->Plug(0);
    DevFileRecord file{"/rec/b.bin", 200};
    std::vector<BYTE> dest(200);
    EXPECT_EQ(mgr_->ReadDeviceFile(file, dest.data(), 79), 0);
    EXPECT_EQ(mgr_->ReadDeviceFile(file, dest.data(), 199), 0);
    EXPECT_EQ(logger_->Calls(19), 0);
}

// A failed library call is repeated once and then given up. The file count and the password
// verification are exceptions and get a single try.
TEST_F(UsbRouteTest, RetryRule) {
    logger_->Plug(0, 800);
    // ref is the number of the library call that is made to fail, failures how often in a row, and
    // calls how many times the manager must have made it by the end.
    struct Case {
        const char* what;
        DWORD ref;
        int failures;
        std::function<int(CDeviceMgr&)> op;
        int result;
        int calls;
    };
    // In the first row the failure is followed by a good second call, so 1 comes back after 2
    // calls. In the second row both tries fail and there is no third, so the result is 0, again
    // after 2 calls.
    const std::vector<Case> cases = {
        {"fails once, then succeeds", 4, 1, [](CDeviceMgr& m) { return m.GetDeviceConfigSize() >= 0 ? 1 : 0; }, 1, 2},
        {"fails twice", 5, 2, [](CDeviceMgr& m) { return static_cast<int>(m.SetRecording(0)); }, 0, 2},
        {"file count once", 17, 1, [](CDeviceMgr& m) { std::vector<DevFileRecord> f; return m.GetDeviceFileList(f); }, 0, 1},
        {"password state retried", 22, 1, [](CDeviceMgr& m) { int s = 0; return static_cast<int>(m.GetPasswordState(&s)); }, 1, 2},
        {"password verify once", 24, 1, [](CDeviceMgr& m) { return m.VerifyPassword(L"pw"); }, 0, 1},
    };
    for (const Case& c : cases) {
        // Counts start from zero for each row, so calls made by earlier rows do not add to the
        // expected number.
        logger_->ClearCalls();
        logger_->FailNext(c.ref, c.failures);
        EXPECT_EQ(c.op(*mgr_), c.result) << c.what;
        EXPECT_EQ(logger_->Calls(c.ref), c.calls) << c.what;
        // Clears failures that were not used up, which could otherwise hit a later row: a password
        // verification, for example, also depends on the password state.
        logger_->FailNext(c.ref, 0);
    }
}

// After a failed USB call the manager tells, on the calling thread, whether
// the logger said nothing in time, answered something that does not read, or
// refused; before any exchange (no logger) it cannot tell.
TEST_F(UsbRouteTest, LastReplyTellsASilentLoggerFromAnUnreadableAnswer) {
    using usbsim::SimFault;
    // fault is laid on the command named by code; result is what the operation returns, and reply
    // what LastReply must say right after it.
    struct Case {
        const char* what;
        BYTE code;
        SimFault fault;
        std::function<int(CDeviceMgr&)> op;
        int result;
        DeviceReply reply;
    };
    auto status = [](CDeviceMgr& m) {
        DevStatusBytes s;
        return static_cast<int>(m.GetDeviceStatus(&s));
    };
    auto logSize = [](CDeviceMgr& m) { return m.GetDeviceLogSize(); };
    // Failing rows use Times(-1) so that the retry meets the fault as well; a fault that struck
    // once would be hidden by a good second try. The log page row zeroes bytes 8 to 11 of an
    // otherwise whole page, so the page arrives but contradicts its log. The good log row returns
    // 5, the length of "hello".
    const std::vector<Case> cases = {
        {"answered", usbsim::kStatus, SimFault(), status, 1, DeviceReply::Answered},
        {"swallowed", usbsim::kStatus, SimFault().Swallow().Times(-1), status, 0, DeviceReply::NoAnswer},
        {"wrong start mark", usbsim::kStatus, SimFault().BadStartMark().Times(-1), status, 0, DeviceReply::Unreadable},
        {"status cut short", usbsim::kStatus, SimFault().PayloadSize(2).Times(-1), status, 0, DeviceReply::Unreadable},
        {"clock cut short", usbsim::kGetClock, SimFault().PayloadSize(5).Times(-1),
         [](CDeviceMgr& m) {
             SYSTEMTIME t;
             return m.GetDeviceTime(&t);
         },
         0, DeviceReply::Unreadable},
        {"recording refused", usbsim::kRecord, SimFault().Status(1).Times(-1),
         [](CDeviceMgr& m) { return static_cast<int>(m.SetRecording(1)); }, 0, DeviceReply::Refused},
        {"log page that does not fit its log", usbsim::kLogPage,
         SimFault().Edit([](std::vector<BYTE>& p) { std::fill(p.begin() + 8, p.begin() + 12, BYTE{0}); }).Times(-1),
         logSize, 0, DeviceReply::Unreadable},
        {"log read whole", usbsim::kLogPage, SimFault(), logSize, 5, DeviceReply::Answered},
        // Last: its late answers come during whatever is asked next.
        {"too late", usbsim::kStatus, SimFault().Delay(1500).Times(-1), status, 0, DeviceReply::NoAnswer},
    };
    Select(3);
    auto sim = logger_->Plug(0, 800);
    sim->Access([](SimStore& s) { s.log = "hello"; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault of the previous row must be gone before the new one is set, as several rows
        // use the same command.
        sim->ClearFaults();
        sim->SetFault(c.code, c.fault);
        EXPECT_EQ(c.op(*mgr_), c.result);
        // Read straight after the operation and on the same thread, since a further call would
        // replace the answer and another thread has its own.
        EXPECT_EQ(mgr_->LastReply(), c.reply);
        // Another thread made no call: it has nothing to tell.
        EXPECT_EQ(std::async(std::launch::async, [&] { return mgr_->LastReply(); }).get(), DeviceReply::Unknown);
    }
    // Unplugged: the library never reached a logger.
    sim->ClearFaults();
    logger_->Unplug(0);
    // Index 0 is still open from the rows above. Closing it forces the next call to open again,
    // which fails with no logger there.
    mgr_->CloseDevice(0);
    EXPECT_EQ(status(*mgr_), 0);
    // The last row left NoAnswer behind; Unknown shows that a call which reaches no logger does
    // not leave that older answer standing.
    EXPECT_EQ(mgr_->LastReply(), DeviceReply::Unknown);
}

// Holds one thread inside a library call, starts a second, and uses the recorded order to show
// that the second did not enter the library until the first had left it.
TEST_F(UsbRouteTest, SecondThreadWaitsForTheUsbLock) {
    logger_->Plug(0, 800);
    // Opened up front, so that neither thread has to open the device while the order is being
    // recorded.
    ASSERT_EQ(mgr_->OpenDevice(0), TRUE);
    std::mutex m;
    std::condition_variable cv;
    bool firstInside = false, release = false;
    std::vector<std::string> order;
    // Runs on the calling thread within the library call, so a block here keeps the manager's USB
    // lock held. Call 5 is the status read that blocks, and call 13 the serial number read that
    // must come later.
    logger_->SetBeforeCall([&](DWORD ref) {
        std::unique_lock lock(m);
        if (ref == 5) {
            firstInside = true;
            order.push_back("status in");
            cv.notify_all();
            // The wait gives up m while it sleeps; otherwise the main thread could not take it to
            // set release.
            cv.wait(lock, [&] { return release; });
            order.push_back("status out");
        } else if (ref == 13) {
            order.push_back("cloud sn in");
        }
    });
    auto first = std::async(std::launch::async, [&] {
        DevStatusBytes s;
        return mgr_->GetDeviceStatus(&s);
    });
    {
        std::unique_lock lock(m);
        // From here on the first thread is known to be inside the call, so the second cannot get
        // ahead of it.
        cv.wait(lock, [&] { return firstInside; });
    }
    // Written by the second thread and polled by this one, hence atomic; 0 means that the thread
    // has not started yet.
    std::atomic<pid_t> secondThread{0};
    auto second = std::async(std::launch::async, [&] {
        secondThread = static_cast<pid_t>(::syscall(SYS_gettid));
        char sn[33];
        return mgr_->GetCloudSN(sn);
    });
    // The first lets go only once the second caller sleeps on the lock.
    ASSERT_TRUE(testkit::WaitUntil([&] { return secondThread != 0 && WaitsOnALock(secondThread); }));
    {
        // The flag changes under the mutex, so it cannot slip in between the waiter's check and
        // its sleep, where the notification would be lost.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(first.get(), TRUE);
    EXPECT_EQ(second.get(), 1);
    // The hook refers to locals of this test, while the library lives on in the fixture, so it is
    // taken out before they go.
    logger_->SetBeforeCall(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"status in", "status out", "cloud sn in"}));
}

TEST_F(UsbRouteTest, MiniLoggersGoThroughTheirOwnLibrary) {
    // A classic logger at index 0 and no mini logger: the mini model must not open it.
    logger_->Plug(0);
    Select(1);
    // Fails although index 0 is occupied in the classic library: the open went to the mini
    // library, which has nothing plugged in.
    EXPECT_EQ(mgr_->OpenDevice(0), FALSE);
    EXPECT_EQ(logger_->OpenCalls(), 0);
    EXPECT_EQ(mini_->OpenCalls(), 1);
    EXPECT_EQ(mini_->LastType(), 33u);

    // The earlier failed open leaves nothing behind: once a mini logger is there, the next
    // operation opens it on demand.
    auto sim = mini_->Plug(0, 300);
    const std::string image = "[GEN]\r\nDevType=1\r\n";
    ASSERT_EQ(mgr_->SetDeviceConfig(image.data(), static_cast<int>(image.size())), 1);
    EXPECT_EQ(sim->Access([](SimStore& s) { return std::string(s.config.begin(), s.config.end()); }), image);
    DevStatusBytes status;
    ASSERT_EQ(mgr_->GetDeviceStatus(&status), TRUE);
    EXPECT_EQ(std::vector<BYTE>(status.Bytes, status.Bytes + 6), (std::vector<BYTE>{1, 2, 0, 1, 3, 7}));
    // The classic logger was plugged in throughout, yet its library saw none of the calls with
    // this number.
    EXPECT_EQ(logger_->Calls(3), 0);
}

TEST_F(UsbRouteTest, SelectingAnotherModelClosesIndexZeroOfThePrevious) {
    logger_->Plug(0);
    logger_->Plug(1);
    ASSERT_EQ(mgr_->OpenDevice(0), TRUE);
    ASSERT_EQ(mgr_->OpenDevice(1), TRUE);
    EXPECT_EQ(mgr_->GetCurIndex(), 1);
    // Leaves the first model and comes back, so that its open flags can be asked for again. Index
    // 0 was closed on the way out, and index 1 stayed open.
    Select(2);
    Select(0);
    EXPECT_EQ(mgr_->IsDeviceOpen(0), 0);
    EXPECT_EQ(mgr_->IsDeviceOpen(1), 1);
    // Opening an open index does not call the library again.
    const int opens = logger_->OpenCalls();
    EXPECT_EQ(mgr_->OpenDevice(1), TRUE);
    // The index was open already, so the success came from the manager's own flag and the
    // library's count did not move.
    EXPECT_EQ(logger_->OpenCalls(), opens);
}

// The model comes from DevType in the [GEN] section of the logger's configuration. A number that
// is no known model, such as 25, gives -1, and so does a DevType under another section.
TEST_F(UsbRouteTest, ModelDetection) {
    struct Case {
        std::string config;
        int model;
    };
    const std::vector<Case> cases = {
        {"[GEN]\r\nDevType=7\r\n", 7},
        {"[GEN]\r\nDevType=25\r\n", -1},
        {"[CAN0]\r\nDevType=3\r\n", -1},
    };
    auto sim = logger_->Plug(0);
    // A selection that differs from the results, with a serial number, so that any change to it by
    // the detection would show.
    DevConnectInfo current;
    current.Model = 9;
    current.ConnKind = DevConnUsb;
    current.SerialNo = L"S9";
    for (const Case& c : cases) {
        // Selected afresh for each row, so one row cannot influence the next.
        mgr_->SetCurrentDevice(&current);
        sim->Access([&](SimStore& s) { s.config.assign(c.config.begin(), c.config.end()); });
        const DevConnectInfo found = mgr_->DetectUsbDeviceModel();
        EXPECT_EQ(found.Model, c.model) << c.config;
        EXPECT_EQ(found.ConnKind, DevConnUsb);
        EXPECT_EQ(mgr_->GetCurDevice().Model, 9);
        EXPECT_EQ(mgr_->GetCurDevice().SerialNo, L"S9");
    }
    Select(3, DevConnTervixNet);
    // For a network device the selected model comes back as it is. The logger still holds the last
    // row's configuration, which would have given -1 had it been read.
    EXPECT_EQ(mgr_->DetectUsbDeviceModel().Model, 3);
}

TEST_F(UsbRouteTest, PasswordRecordsMatchOpenssl) {
    auto sim = logger_->Plug(0, 800);
    // Builds the record the logger should receive: one flag byte, 32 hex digits and a closing
    // zero, 34 bytes together.
    const auto Flagged = [&](BYTE flag, const std::string& pw) {
        const std::string hex = OpensslPasswordHex(dir_, pw);
        EXPECT_EQ(hex.size(), 32u);
        std::vector<BYTE> r{flag};
        r.insert(r.end(), hex.begin(), hex.end());
        r.push_back(0);
        return r;
    };
    int state = 0;
    ASSERT_EQ(mgr_->GetPasswordState(&state), TRUE);
    EXPECT_EQ(state, 0x0101);
    // 20 characters: the first 16 count.
    ASSERT_EQ(mgr_->VerifyPassword(L"abcdefghijklmnopqrst"), 1);
    EXPECT_EQ(LastPayload(*sim, usbsim::kPasswordVerify), Flagged(1, "abcdefghijklmnop"));
    // A null password is accepted and sent just like an empty one.
    ASSERT_EQ(mgr_->VerifyPassword(nullptr), 1);
    EXPECT_EQ(LastPayload(*sim, usbsim::kPasswordVerify), Flagged(1, ""));
    ASSERT_EQ(mgr_->ChangePassword(L"old", L"new"), 1);
    std::vector<BYTE> change = Flagged(1, "old");
    const auto second = Flagged(1, "new");
    // A change carries two full records back to back, the old password first, which makes 68
    // bytes.
    change.insert(change.end(), second.begin(), second.end());
    EXPECT_EQ(LastPayload(*sim, usbsim::kPasswordChange), change);

    // Enabling an enabled password sends nothing; disabling sends flag 0.
    EXPECT_EQ(mgr_->SetPasswordEnable(1, L"abc"), 0);
    EXPECT_TRUE(LastPayload(*sim, usbsim::kPasswordEnable).empty());
    ASSERT_EQ(mgr_->SetPasswordEnable(0, L"abc"), 1);
    EXPECT_EQ(LastPayload(*sim, usbsim::kPasswordEnable), Flagged(0, "abc"));

    std::wstring resetData;
    ASSERT_EQ(mgr_->GetPasswordResetData(&resetData), 1);
    EXPECT_EQ(resetData, std::wstring(129, L'R').substr(0, 129));
    // The record below has 129 bytes, so a code of 129 characters would leave no room for a
    // closing zero.
    EXPECT_EQ(mgr_->SetPasswordResetCode(std::wstring(129, L'x')), 0);
    ASSERT_EQ(mgr_->SetPasswordResetCode(L"UNLOCK-1"), 1);
    // The record has a fixed length: the 8 characters of the code are followed by zeros up to 129
    // bytes.
    std::vector<BYTE> code(129, 0);
    std::memcpy(code.data(), "UNLOCK-1", 8);
    EXPECT_EQ(LastPayload(*sim, usbsim::kResetCode), code);

    // A disabled password: the operations that need it send nothing.
    sim->Access([](SimStore& s) { s.passwordState = 0x0001; });
    // 0x0001 lacks the enabled bit 0x0100, so there is no password to check or change.
    EXPECT_EQ(mgr_->VerifyPassword(L"abc"), 0);
    EXPECT_EQ(mgr_->ChangePassword(L"a", L"b"), 0);
    // Other connections have no USB password.
    Select(15, DevConnTervixFdNet);
    ASSERT_EQ(mgr_->GetPasswordState(&state), TRUE);
    // The simulated logger holds 0x0001 at this point, so the answer for a network connection is
    // the manager's own and not read over USB.
    EXPECT_EQ(state, 0x101);
    EXPECT_EQ(mgr_->GetPasswordResetData(&resetData), 0);
    EXPECT_EQ(mgr_->SetPasswordResetCode(L"x"), 0);
}

namespace {
// Keeps the notifications in order of arrival, so the test can check both their number and their
// sequence.
struct Receiver : IDeviceNotifyReceiver {
    std::vector<std::pair<UINT, std::wstring>> events;
    void OnDeviceChange(UINT event, int type, const std::wstring& name) override {
        EXPECT_EQ(type, DBT_DEVTYP_DEVICEINTERFACE);
        events.emplace_back(event, name);
    }
};
}  // namespace

TEST_F(UsbRouteTest, ArrivalAndRemovalReachTheWindows) {
    // The notifications come through Qt's event loop, so an application object must exist before
    // events are processed.
    testkit::EnsureQtApp();
    Receiver receiver;
    RegisterDeviceNotify(&receiver);
    ASSERT_TRUE(mgr_->StartUsbWatch());
    presence_->Plug(false, 0);
    // The count follows the plugging at once; no events have been processed yet.
    EXPECT_EQ(mgr_->GetDeviceCount(), 1);
    presence_->Unplug(false, 0);
    // Delivers what is queued until both notifications are in. The limit of 100 rounds turns a
    // lost one into a failed check instead of an endless loop.
    for (int i = 0; i < 100 && receiver.events.size() < 2; ++i) QCoreApplication::processEvents();
    // The receiver was registered by address and lives on this stack frame, so it is taken off the
    // list before the assertion below can leave the test.
    UnregisterDeviceNotify(&receiver);
    mgr_->StopUsbWatch();
    ASSERT_EQ(receiver.events.size(), 2u);
    EXPECT_EQ(receiver.events[0].first, DBT_DEVICEARRIVAL);
    EXPECT_EQ(receiver.events[1].first, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(mgr_->GetDeviceCount(), 0);
}
