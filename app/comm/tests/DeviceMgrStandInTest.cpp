// The two stand-ins of the device manager: the no-device manager that answers
// until the real one is installed, and testkit's scripted fake that page and
// dialog tests drive.
#include "app/config/IDeviceMgr.h"

#include "testkit/fakes/FakeDeviceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

// Put into an int output before a call, so that a write of 0 or of a small state value shows up as
// a change.
constexpr int kUntouched = 0x5A5A;

}  // namespace

// Runs one table of calls through the IDeviceMgr interface under three connection kinds, which
// shows that the answers do not depend on the selected device.
TEST(NoDeviceMgr, EveryDeviceOperationFailsWithoutTouchingItsOutput) {
    CNoDeviceMgr none;
    // op makes one call, checks its own output and hands back what the call returned; result is
    // the return value it must have, and name serves the failure trace.
    struct Row {
        const char* name;
        std::function<int(IDeviceMgr&)> op;
        int result;
    };
    // Wraps a call with an int output so that the output is seeded and checked around it. The call
    // is captured by copy, because the argument is a temporary that is gone once the table is
    // built, while the returned lambda runs later.
    auto untouchedInt = [](const std::function<int(IDeviceMgr&, int*)>& call) {
        return [call](IDeviceMgr& m) {
            int out = kUntouched;
            const int r = call(m, &out);
            EXPECT_EQ(out, kUntouched);
            return r;
        };
    };
    // A result of 0 stands for failure and, in the size and count rows, for nothing to read. The
    // cloud record list at the end is the exception: it returns 1 and changes its output.
    const std::vector<Row> rows = {
        {"ConnectDevice", [](IDeviceMgr& m) { DevConnectInfo d = m.GetCurDevice(); return m.ConnectDevice(&d); }, 0},
        {"SetDeviceTime", [](IDeviceMgr& m) { return m.SetDeviceTime(plat::MakeSystemTime(2024, 1, 1, 0, 0, 0)); }, 0},
        {"GetDeviceTime", [](IDeviceMgr& m) {
             // The seed date is far from the present, so a manager that filled in the current time
             // would change the year.
             SYSTEMTIME st = plat::MakeSystemTime(1999, 9, 9, 9, 9, 9);
             const int r = m.GetDeviceTime(&st);
             EXPECT_EQ(st.wYear, 1999);
             return r;
         }, 0},
        {"GetMobileNetStatus", [](IDeviceMgr& m) {
             BYTE b[4] = {7, 7, 7, 7};
             const int r = m.GetMobileNetStatus(b);
             EXPECT_EQ(b[0], 7);
             return r;
         }, 0},
        {"GetCloudSN", [](IDeviceMgr& m) {
             char sn[33] = "keep";
             const int r = m.GetCloudSN(sn);
             EXPECT_STREQ(sn, "keep");
             return r;
         }, 0},
        {"GetNetDevInfo", [](IDeviceMgr& m) { NetDevInfo i; return m.GetNetDevInfo(&i); }, 0},
        {"GetDeviceLogSize", [](IDeviceMgr& m) { return m.GetDeviceLogSize(); }, 0},
        {"GetDeviceLog", [](IDeviceMgr& m) { char b[4]; return m.GetDeviceLog(b, 4); }, 0},
        {"ClearDeviceLog", [](IDeviceMgr& m) { return m.ClearDeviceLog(); }, 0},
        {"SetPasswordEnable", [](IDeviceMgr& m) { return m.SetPasswordEnable(1, L"pw"); }, 0},
        {"ChangePassword", [](IDeviceMgr& m) { return m.ChangePassword(L"a", L"b"); }, 0},
        {"GetPasswordResetData", [](IDeviceMgr& m) {
             std::wstring d = L"keep";
             const int r = m.GetPasswordResetData(&d);
             EXPECT_EQ(d, L"keep");
             return r;
         }, 0},
        {"SetPasswordResetCode", [](IDeviceMgr& m) { return m.SetPasswordResetCode(L"code"); }, 0},
        {"GetGbt32960ConfigSize", [](IDeviceMgr& m) { return m.GetGbt32960ConfigSize(); }, 0},
        {"GetGbt32960Config", [](IDeviceMgr& m) { char b[4]; return m.GetGbt32960Config(b, 4); }, 0},
        {"SetGbt32960Config", [](IDeviceMgr& m) { return m.SetGbt32960Config("{}", 2); }, 0},
        {"GetDeviceFileList", [](IDeviceMgr& m) {
             // Two records go in and two must remain: a failed file listing leaves the caller's
             // list alone, unlike the cloud record list below, which is emptied.
             std::vector<DevFileRecord> f(2);
             const int r = m.GetDeviceFileList(f);
             EXPECT_EQ(f.size(), 2u);
             return r;
         }, 0},
        {"ReadDeviceFile", [](IDeviceMgr& m) { BYTE d[80]; return m.ReadDeviceFile({"/a", 1}, d, 80); }, 0},
        {"SetMassStorage", [](IDeviceMgr& m) { return m.SetMassStorage(1); }, 0},
        {"UpdateFirmware", [](IDeviceMgr& m) { const BYTE i[2] = {1, 2}; return m.UpdateFirmware(i, 2, L"/fw"); }, 0},
        {"GetFirmwareUpdateProgress", untouchedInt([](IDeviceMgr& m, int* o) { return m.GetFirmwareUpdateProgress(o); }), 0},
        {"GetFirmwareUpdateState", untouchedInt([](IDeviceMgr& m, int* o) { return m.GetFirmwareUpdateState(o); }), 0},
        {"CancelFirmwareUpdate", [](IDeviceMgr& m) { return m.CancelFirmwareUpdate(); }, 0},
        {"StartNetSearch", [](IDeviceMgr& m) { return m.StartNetSearch(3); }, 0},
        {"GetNetSearchResultCount", [](IDeviceMgr& m) { return m.GetNetSearchResultCount(); }, 0},
        {"GetNetSearchResults", [](IDeviceMgr& m) { DevConnectInfo d[2]; return m.GetNetSearchResults(d, 2); }, 0},
        {"SetNetBindAddress", [](IDeviceMgr& m) { return m.SetNetBindAddress(L""); }, 0},
        {"OpenCloudDevice", [](IDeviceMgr& m) { return m.OpenCloudDevice(0, 15); }, 0},
        {"OpenCloudBatchDevice", [](IDeviceMgr& m) { return m.OpenCloudBatchDevice(0); }, 0},
        // "No cloud device open", with the list emptied.
        {"GetCloudRecordFileList", [](IDeviceMgr& m) {
             // Starts with three entries so that the emptying can be seen; an empty list would
             // pass without being touched.
             std::vector<NVX_RecFileEntry> files(3);
             const int r = m.GetCloudRecordFileList(0, 100, files);
             EXPECT_TRUE(files.empty());
             return r;
         }, 1},
    };
    for (const int kind : {DevConnUsb, DevConnTervixFdNet, DevConnCloud}) {
        DevConnectInfo d;
        d.Model = 16;
        d.ConnKind = kind;
        d.Mac = L"00:14:97:00:00:01";
        // The device is given a model, a kind and a MAC, so the failures that follow are not due
        // to a blank selection.
        none.SetCurDevice(d);
        for (const Row& row : rows) {
            // The table's checks sit in shared lambdas, so a failure's source line alone would not
            // tell which row and kind it came from.
            SCOPED_TRACE(std::string(row.name) + " kind " + std::to_string(kind));
            EXPECT_EQ(row.op(none), row.result);
        }
        none.SetAddressText(L"00:14:97:00:00:02");
        // The text just set is dropped, and the MAC of the selected device is not offered in its
        // place.
        EXPECT_EQ(none.GetAddressText(), L"");
    }
    // The installed stand-in until a manager comes.
    EXPECT_NE(dynamic_cast<CNoDeviceMgr*>(GetDeviceMgr()), nullptr);
}

TEST(FakeDeviceManager, ScriptsAnswersAndRecordsCalls) {
    testkit::FakeDeviceManager fake;
    // Declared after the fake, so it is destroyed first and the installation ends while the fake
    // still exists.
    testkit::ScopedDeviceMgr installed(&fake);
    IDeviceMgr& mgr = *GetDeviceMgr();

    // One answer for every call, or queued answers first.
    fake.firmwareProgress = 37;
    // The queue is used up before the standing answer: the first call gives 10, the second has no
    // answer and returns 0, and the third falls back to 37.
    fake.firmwareProgress.Queue({10, std::nullopt});
    int progress = -1;
    EXPECT_EQ(mgr.GetFirmwareUpdateProgress(&progress), 1);
    EXPECT_EQ(progress, 10);
    EXPECT_EQ(mgr.GetFirmwareUpdateProgress(&progress), 0);
    EXPECT_EQ(progress, 10);  // no answer leaves the output
    EXPECT_EQ(mgr.GetFirmwareUpdateProgress(&progress), 1);
    EXPECT_EQ(progress, 37);

    // Arguments are kept, calls logged in order.
    fake.ClearCalls();
    const SYSTEMTIME st = plat::MakeSystemTime(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(mgr.SetDeviceTime(st), 1);
    EXPECT_EQ(mgr.ChangePassword(L"old", L"new"), 1);
    const BYTE image[3] = {1, 2, 3};
    EXPECT_EQ(mgr.UpdateFirmware(image, 3, L"/fw.bin"), 1);
    EXPECT_EQ(mgr.OpenCloudDevice(4, 16), 1);
    // Opening with 4 as the first argument succeeded, and the handle then reads 5.
    EXPECT_EQ(mgr.GetCloudHandle(), 5);
    // The three progress reads were dropped by ClearCalls, and GetCloudHandle is absent although
    // it was called, so the log holds operations but not that getter.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"SetDeviceTime", "ChangePassword", "UpdateFirmware",
                                                        "OpenCloudDevice"}));
    // An assertion, because the next line reads element 0 and would run past the end of an empty
    // list.
    ASSERT_EQ(fake.setTimeCalls.size(), 1u);
    EXPECT_EQ(fake.setTimeCalls[0].wSecond, 9);
    EXPECT_EQ(fake.changePasswordCalls[0].newPassword, L"new");
    EXPECT_EQ(fake.firmwareCalls[0].image, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(fake.firmwareCalls[0].path, L"/fw.bin");
    EXPECT_EQ(fake.cloudOpenCalls[0].model, 16);

    // A switched-on password shows in the next state read.
    fake.passwordState = 0x0001;
    EXPECT_EQ(mgr.SetPasswordEnable(1, L"pw"), 1);
    int state = 0;
    ASSERT_EQ(mgr.GetPasswordState(&state), TRUE);
    // The scripted 0x0001 is kept and enabling adds 0x0100, which gives 0x0101.
    EXPECT_EQ(state, 0x0101);

    // Search answers leave the fake as they are taken.
    DevConnectInfo found;
    found.Mac = L"00:14:97:00:00:01";
    fake.AddSearchResult(found);
    fake.AddSearchResult(found);
    // Room for one of the two queued results, so one is taken and the count afterwards is 1.
    DevConnectInfo out[1];
    EXPECT_EQ(mgr.GetNetSearchResults(out, 1), 1);
    EXPECT_EQ(mgr.GetNetSearchResultCount(), 1);

    // The address text follows the manager's rule.
    fake.device.Mac = L"00:14:97:00:00:09";
    mgr.SetAddressText(L"00:14:97:00:00:0a");
    // The text is returned in upper case, 0a becoming 0A, and it wins over the device's own MAC
    // ending in 09.
    EXPECT_EQ(mgr.GetAddressText(), L"00:14:97:00:00:0A");
    DevConnectInfo other = fake.device;
    other.Mac = L"00:14:97:00:00:0B";
    mgr.SetCurDevice(other);
    // Selecting a device with a different MAC replaces the text set by hand with the new device's
    // MAC.
    EXPECT_EQ(mgr.GetAddressText(), L"00:14:97:00:00:0B");
}

TEST(FakeDeviceManager, HoldsFileReadsAndLogFetchesAtTheirGates) {
    testkit::FakeDeviceManager fake;
    fake.fileContents["/rec/a.bin"] = "abc";
    fake.deviceLog = std::string("line\n");
    fake.readFileGate.Close();
    fake.logGate.Close();
    // The async policy forces a thread of its own. A deferred task would not start until get(),
    // and the wait for it to reach the gate would not be met.
    auto read = std::async(std::launch::async, [&] {
        // 80 bytes are needed even for a 3-byte file, as the refusal of 79 below shows. The filler
        // keeps unwritten bytes from passing for file content.
        std::vector<BYTE> dest(80, 0xEE);
        return fake.ReadDeviceFile({"/rec/a.bin", 3}, dest.data(), 80) ? std::string(dest.begin(), dest.begin() + 3)
                                                                        : std::string("failed");
    });
    auto log = std::async(std::launch::async, [&] { return fake.GetDeviceLogSize(); });
    ASSERT_TRUE(fake.readFileGate.WaitHeld());
    ASSERT_TRUE(fake.logGate.WaitHeld());
    // A read is counted before it passes the gate, so a test can see a call that is still held.
    EXPECT_EQ(fake.CallCount("ReadDeviceFile"), 1);
    fake.readFileGate.Open();
    fake.logGate.Open();
    EXPECT_EQ(read.get(), "abc");
    // The size call fetches the log, and the GetDeviceLog calls below copy out of what it fetched.
    EXPECT_EQ(log.get(), 5);
    char text[5];
    EXPECT_EQ(fake.GetDeviceLog(text, 4), 0);  // too small for the fetched log
    EXPECT_EQ(fake.GetDeviceLog(text, 5), 1);
    EXPECT_EQ(std::string(text, 5), "line\n");

    // Short destinations are refused before the gate, as the manager does.
    BYTE small[79];
    EXPECT_EQ(fake.ReadDeviceFile({"/rec/a.bin", 3}, small, 79), 0);
    // Still 1, from the first read: the short one was turned away earlier.
    EXPECT_EQ(fake.readFileGate.Reached(), 1);
    // Fails the next read alone; the one after it finds the queue empty and succeeds again.
    fake.readFileResult.Queue({0});
    BYTE dest[80];
    EXPECT_EQ(fake.ReadDeviceFile({"/rec/a.bin", 3}, dest, 80), 0);
    EXPECT_EQ(fake.ReadDeviceFile({"/rec/a.bin", 3}, dest, 80), 1);
    // The held read, the refused short one, the scripted failure and the last success: refused and
    // failed reads are recorded too.
    EXPECT_EQ(fake.readFileCalls.size(), 4u);
}
