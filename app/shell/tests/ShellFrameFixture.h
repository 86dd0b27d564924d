#pragma once
// A main frame over recording configurations and pages, fake devices and
// scripted boxes, modal runs and pickers, in a program folder of its own: the
// fixture of the tests that drive the frame; and the whole program started so.
#include "app/shell/frame/MainFrame.h"
#include "app/shell/start/ConfigToolApp.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace shelltest {

// What a test of the frame holds: the program folder, fake devices, scripted
// boxes, modal runs and pickers, the settings and the frame.
struct ShellFrameWorld {
    ProgramFolder folder;
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr installDevices{&devices};
    ScriptedBoxes boxes;
    ScriptedModal modal;
    ScriptedPicker picker;
    std::unique_ptr<CGenGlobal> global;
    std::unique_ptr<CMainFrame> frame;
};

// The program as a user starts it, in a program folder of its own, with fake devices.
struct StartedProgram {
    ProgramFolder folder;
    testkit::TempDir lockDir;
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr install{&devices};
    CGenGlobal global;
    CConfigToolApp app;
    bool Start() {
        global.LoadLanguageList();
        return app.InitInstance(QString::fromStdString(lockDir.path()));
    }
};

class ShellFrameFixture : public ::testing::Test, protected ShellFrameWorld {
protected:
    explicit ShellFrameFixture(std::initializer_list<int> pages) : m_pages(pages) {}

    void SetUp() override {
        testkit::EnsureQtApp();
        global = std::make_unique<CGenGlobal>();
        InstallRecordingCfgs();
        for (int id : m_pages) RegisterPageFactory(id, [id](QWidget* parent) { return new RecordingPage(id, parent); });
        StartFrame();
        Log().clear();
    }
    void TearDown() override {
        frame.reset();
        GetShellDialogs() = CShellDialogs();
        for (int id : m_pages) RegisterPageFactory(id, nullptr);
        RecordingPage::refuseClose = -1;
        RecordingCfg::loadResult = RecordingCfg::saveResult = true;
        for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(c, nullptr);
        CDeviceCfgMgr::GetInstance()->Init();
        Log().clear();
    }
    // A new frame, as at a start of the program: the previous one goes first.
    void StartFrame() {
        frame.reset();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->OpenStartPage();
    }

private:
    std::vector<int> m_pages;
};

}  // namespace shelltest
