/*
 * Gives each test a library wired to a simulated device at index 0, with both ends reachable from
 * the test. SetUp writes the key file and redirects the folders first, then attaches the simulator
 * to the backend and builds the library over it. Tests drive lib_ and inspect or disturb sim_,
 * which the backend shares, so a change made through sim_ reaches the device the library is
 * talking to. SetUp does not open the device; a test calls OpenDevice for that.
 */
#pragma once
// A library instance over simulated devices, with a test device key in a
// scratch program folder and lock files in a scratch runtime folder.
#include "testkit/TestUtil.h"
#include "testkit/usbsim/UsbDeviceSim.h"
#include "usbvci/VciLibrary.h"

#include "platform/ProgramDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vcitest {

// Must spell the same 16 bytes as TestKey, where byte i has the value i: the library reads this
// text from device.ini and the simulator gets the array.
constexpr const char* kTestKeyHex = "000102030405060708090A0B0C0D0E0F";

inline std::array<BYTE, 16> TestKey() {
    std::array<BYTE, 16> key{};
    for (int i = 0; i < 16; ++i) key[i] = static_cast<BYTE>(i);
    return key;
}

inline VciTimeouts ShortTimeouts() {
    VciTimeouts t;
    // Tests that provoke a missing answer wait these times out in full, so they are kept to 300
    // ms.
    t.write = t.longWrite = t.header = t.payload = t.slot = t.dataWrite = 300;
    t.recvRetry = 20;
    return t;
}

class SimFixture : public ::testing::Test {
protected:
    // The profile is kept as a reference, so the object passed in must outlive the fixture.
    explicit SimFixture(const VciProfile& profile = kLoggerProfile) : profile_(profile) {}

    void SetUp() override {
        std::filesystem::create_directories(dir_.file("config"));
        testkit::WriteFile(dir_.file("config/device.ini"),
                           std::string("[Device]\r\nCipherKey=") + kTestKeyHex + "\r\n");
        plat::SetProgramDirForTesting(dir_.path());
        // The final 1 replaces a value already in the environment; otherwise lock files would land
        // in the user's real runtime folder.
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        sim_ = MakeSim(600);
        backend_->Attach(0, sim_);
        lib_ = std::make_unique<CVciLibrary>(profile_, backend_);
        lib_->SetTimeouts(ShortTimeouts());
    }

    void TearDown() override {
        // The library goes first, while its program folder and the scratch directory still exist.
        lib_.reset();
        plat::SetProgramDirForTesting("");
    }

    std::shared_ptr<usbsim::CUsbDeviceSim> MakeSim(WORD fwVersion) {
        auto sim = std::make_shared<usbsim::CUsbDeviceSim>(profile_.family);
        sim->Access([&](usbsim::SimStore& s) {
            s.info.fwVersion = fwVersion;
            s.key = TestKey();
        });
        return sim;
    }

    void SetVersion(WORD fwVersion) {
        sim_->Access([&](usbsim::SimStore& s) { s.info.fwVersion = fwVersion; });
    }

    // Opens device 0 and forgets the traffic of the open.
    void OpenDevice(WORD fwVersion = 600) {
        SetVersion(fwVersion);
        // A failed ASSERT leaves only this helper; the calling test continues and may report
        // follow-up failures.
        ASSERT_EQ(lib_->OpenDevice(32, 0, 0), 1u);
        sim_->ClearTraffic();
    }

    // Late-answer tests need room between the host's give-up and the answer.
    void UseHeaderTimeout(DWORD ms) {
        // Starts again from the short values, so only the header time changes. With 1000 here and
        // an answer delayed by 1500, the answer comes about 500 ms after the host gave up.
        VciTimeouts t = ShortTimeouts();
        t.header = ms;
        lib_->SetTimeouts(t);
    }

    // Whether another process, with a library and device of its own, opens
    // device index 0 (while this one may hold it).
    bool OpensInAnotherProcess() {
        const pid_t pid = fork();
        if (pid == 0) {
            auto backend = std::make_shared<usbsim::CSimUsbBackend>();
            backend->Attach(0, MakeSim(518));
            CVciLibrary child(profile_, backend);
            child.SetTimeouts(ShortTimeouts());
            const DWORD opened = child.OpenDevice(32, 0, 0);
            // The explicit close matters because _exit runs no destructors. _exit also keeps the
            // child from going through the parent's copied test state and exit handlers.
            child.CloseDevice(32, 0);
            _exit(opened == 1 ? 0 : 1);
        }
        // Should waitpid fail, -1 remains, which does not read as a normal exit, so the result is
        // false.
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    DWORD Get(DWORD code, void* data, DWORD channel = 0) { return lib_->GetReference(32, 0, channel, code, data); }
    DWORD Set(DWORD code, void* data, DWORD channel = 0) { return lib_->SetReference(32, 0, channel, code, data); }
    std::vector<BYTE> Codes() const { return sim_->CommandCodes(); }

    const VciProfile& profile_;
    testkit::TempDir dir_;
    std::shared_ptr<usbsim::CSimUsbBackend> backend_ = std::make_shared<usbsim::CSimUsbBackend>();
    std::shared_ptr<usbsim::CUsbDeviceSim> sim_;
    std::unique_ptr<CVciLibrary> lib_;
};

}  // namespace vcitest
