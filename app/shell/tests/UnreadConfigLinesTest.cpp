// The lines of a configuration file that a load cannot read, as the user
// meets them: named when a file is opened, named at start-up for a default
// file, and a default file with such lines kept beside before the defaults
// are saved over it.
#include "app/shell/frame/MainFrame.h"

#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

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
    // As the program starts it: what the start tells comes once the window shows.
    void OpenFrame() {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->OpenStartPage();
        frame->show();
        QCoreApplication::processEvents();
    }
    int StoredBrp(int channel) const {
        CanBitTiming timing;
        CDeviceCfgMgr::GetInstance()->GetCfg(kKd3)->GetCanTiming(static_cast<unsigned>(channel), &timing);
        return timing.BpsBRP;
    }
};

// The shipped kd3 file with CAN0's BpsBRP at 5 and CAN1's at 7 (the default is 11).
std::string Kd3File() {
    std::string text = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/defconfigkd3.dtu");
    const size_t can0 = text.find("BpsBRP=11\r\n", text.find("[CAN0]\r\n"));
    const size_t can1 = text.find("BpsBRP=11\r\n", text.find("[CAN1]\r\n"));
    if (can0 == std::string::npos || can1 == std::string::npos) return {};
    text.replace(can1, 9, "BpsBRP=7");
    text.replace(can0, 9, "BpsBRP=5");
    return text;
}

// "[CAN1]" with a space or a NUL after it, or indented, is CAN1: read as a key
// it poured CAN1's keys into CAN0 (CAN0's BpsBRP became 7) while the box said
// they were not loaded. A line that is no "key=value" is named.
TEST_F(UnreadConfigLinesTest, OpeningAFileNamesTheLinesItCouldNotRead) {
    OpenFrame();
    ASSERT_TRUE(boxes.shown.empty());
    const std::string path = folder.file("kd3.dtu");
    const std::string clean = Kd3File();
    const size_t can1 = clean.find("[CAN1]\r\n");
    ASSERT_NE(can1, std::string::npos);
    const std::pair<size_t, std::string> strays[] = {
        {can1 + 6, " "}, {can1 + 6, std::string(1, '\0')}, {can1, " "}, {can1, "\t "}};
    for (const auto& [at, stray] : strays) {
        SCOPED_TRACE(testing::PrintToString(stray));
        boxes.shown.clear();
        std::string text = clean;
        text.insert(at, stray);
        testkit::WriteFile(path, text);
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        EXPECT_TRUE(boxes.shown.empty()) << QString::fromStdWString(boxes.Texts().at(0)).toStdString();
        EXPECT_EQ(StoredBrp(0), 5);
        EXPECT_EQ(StoredBrp(1), 7);
    }

    std::string text = clean;
    text.insert(can1 + 8, "FltCount\r\n");
    const std::wstring line = std::to_wstring(std::count(clean.begin(), clean.begin() + static_cast<long>(can1), '\n') + 2);
    testkit::WriteFile(path, text);
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], LoadLangString(4830) + L"\n" + picker.next + L"\n第" + line +
                                    L"行 [CAN1] FltCount：不是“键=值”的形式");
    EXPECT_EQ(StoredBrp(1), 7);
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

// A default file cut short that the load must refuse whole (a JSON document
// without its end): named at start-up, the model on its factory configuration,
// and the file kept beside before the defaults are saved over it.
TEST_F(UnreadConfigLinesTest, ADefaultFileRefusedWholeIsNamedAndKeptBeside) {
    constexpr int kFd = 16;
    const std::string whole = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/" +
                                                PathToNative(GetModelDefaultConfigFile(kFd)));
    const std::string cut = whole.substr(0, whole.size() / 2);
    const std::wstring written = GetDefaultConfigPath(kFd);
    std::filesystem::create_directories(std::filesystem::path(PathToNative(written)).parent_path());
    ASSERT_TRUE(testkit::WriteFile(PathToNative(written), cut));
    OpenFrame();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], LoadLangString(IDS_DEFAULT_NOT_READ) + L"\n" + written + L"\n" +
                                    FillPlaceholders(LoadLangString(IDS_DEFAULT_KEPT_ASIDE), {DefaultKeptAsidePath(kFd)}));

    frame->ExecuteCommand(ID_SAVE_DEFAULT_CONFIG);
    EXPECT_EQ(testkit::ReadFile(PathToNative(DefaultKeptAsidePath(kFd))), cut);
    const std::string saved = testkit::ReadFile(PathToNative(written));
    EXPECT_NE(saved, cut);
    EXPECT_EQ(saved.front(), '{');
}

}  // namespace

}  // namespace shelltest
