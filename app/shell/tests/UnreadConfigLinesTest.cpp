// The lines of a configuration file that a load cannot read, as the user
// meets them: named when a file is opened, named at start-up for a default
// file, and a default file with such lines kept beside before the defaults
// are saved over it.
#include "app/shell/frame/MainFrame.h"

#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/frame/ShellIds.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniChannelSections.h"
#include "app/config/UnreadLinesText.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "app/shell/tests/ShellTestKit.h"
#include "foundation/Utility.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace shelltest {

namespace {

constexpr int kKd3 = 7;

class UnreadConfigLinesTest : public ::testing::Test, protected ShellFrameWorld {
protected:
    void SetUp() override {
        testkit::EnsureQtApp();
        global = std::make_unique<CGenGlobal>();
        RegisterDeviceCfgFamilies();
        CDeviceCfgMgr::GetInstance()->Init();
    }
    void TearDown() override {
        frame.reset();
        GetShellDialogs() = CShellDialogs();
        for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(c, nullptr);
        CDeviceCfgMgr::GetInstance()->Init();
    }
    void OpenFrame() {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->OpenStartPage();
        QCoreApplication::processEvents();
    }
    int StoredBrp(int channel) const {
        CanBitTiming timing;
        CDeviceCfgMgr::GetInstance()->GetCfg(kKd3)->GetCanTiming(static_cast<unsigned>(channel), &timing);
        return timing.BpsBRP;
    }
};

// "[CAN1]" with a space or a NUL after it is CAN1; an indented one is named,
// with the keys it poured into CAN0, instead of CAN1 taking its defaults
// without a word.
TEST_F(UnreadConfigLinesTest, OpeningAFileNamesTheLinesItCouldNotRead) {
    OpenFrame();
    ASSERT_TRUE(boxes.shown.empty());
    const std::string path = folder.file("kd3.dtu");
    for (const std::string& stray : {std::string(" "), std::string(1, '\0')}) {
        boxes.shown.clear();
        testkit::WriteFile(path, "[GEN]\r\nDevType=7\r\n[CAN0]\r\nBpsBRP=5\r\n[CAN1]" + stray + "\r\nBpsBRP=7\r\n");
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(StoredBrp(0), 5);
        EXPECT_EQ(StoredBrp(1), 7);
    }

    testkit::WriteFile(path, "[GEN]\r\nDevType=7\r\n[CAN0]\r\nBpsBRP=5\r\n [CAN1]\r\nBpsBRP=7\r\nFltCNT\r\n");
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], LoadLangString(4830) + L"\n" + picker.next +
                                    L"\n第5行 [CAN0] [CAN1]：不是“键=值”的形式"
                                    L"\n第6行 [CAN0] BpsBRP：该键在本节中重复出现，前面的值未被采用"
                                    L"\n第7行 [CAN0] FltCNT：不是“键=值”的形式");
    EXPECT_EQ(frame->GetSelectedModel(), kKd3);
    if (const char* dir = std::getenv("LS_SHOTS_DIR"); dir && *dir) {
        const auto shot = [dir](QWidget* box, const char* name) {
            box->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(box->grab().save(QString("%1/%2.png").arg(dir, name)));
        };
        auto zh = CQtMessageBoxHost::CreateBox(frame.get(), L"", boxes.Texts()[0], MB_OK | MB_ICONWARNING);
        shot(zh.get(), "unread-lines-zh");
        auto english = std::make_shared<CLangResource>();
        ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
        CLangResource::SetCurrent(english);
        auto en = CQtMessageBoxHost::CreateBox(
            frame.get(), L"", UnreadFileText(picker.next, CDeviceCfgMgr::GetInstance()->GetCfg(kKd3)->UnreadLines()),
            MB_OK | MB_ICONWARNING);
        shot(en.get(), "unread-lines-en");
    }
}

// A default file the user saved, damaged since: named at start-up, and kept
// beside as it was before the defaults are saved over it.
TEST_F(UnreadConfigLinesTest, ADamagedDefaultFileIsNamedAndKeptBesideBeforeItIsSavedOver) {
    const std::wstring written = GetDefaultConfigPath(kKd3);
    std::filesystem::create_directories(std::filesystem::path(PathToNative(written)).parent_path());
    const std::string damaged = "[GEN]\r\nDevType=7\r\n[CAN0]\r\nBpsBRP=5\r\n\x01[CAN1]\r\nBpsBRP=7\r\n";
    ASSERT_TRUE(testkit::WriteFile(PathToNative(written), damaged));
    OpenFrame();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::wstring text = boxes.Texts()[0];
    EXPECT_EQ(text.rfind(LoadLangString(4830) + L"\n" + written + L"\n", 0), 0u) << QString::fromStdWString(text).toStdString();
    EXPECT_NE(text.find(L"第5行 [CAN0] \\x01[CAN1]：不是“键=值”的形式"), std::wstring::npos);
    EXPECT_NE(text.find(L"保存默认配置时，原文件将保留为 " + DefaultKeptAsidePath(kKd3)), std::wstring::npos);

    frame->ExecuteCommand(ID_SAVE_DEFAULT_CONFIG);
    EXPECT_EQ(testkit::ReadFile(PathToNative(DefaultKeptAsidePath(kKd3))), damaged);
    const std::string saved = testkit::ReadFile(PathToNative(written));
    EXPECT_NE(saved, damaged);
    EXPECT_NE(saved.find("[CAN1]\r\n"), std::string::npos);
}

}  // namespace

}  // namespace shelltest
