#include "app/shell/frame/MainFrame.h"

#include "app/shell/navigation/ConfigTree.h"
#include "foundation/Utility.h"
#include "app/device/DeviceHolds.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/navigation/ProjectModuleNode.h"
#include "app/shell/settings/ResourceText.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/shell/frame/StatusLine.h"
#include "app/device/DeviceCommandRules.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "app/shell/tests/ShellTestKit.h"
#include "app/shell/update/DialogCheckUpdate.h"
#include "app/kit/FileProblem.h"
#include "app/kit/MessageBoxHost.h"
#include "foundation/LangResource.h"
#include "app/config/DeviceCfgMgr.h"
#include "testkit/ForeignTexts.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include "app/shell/bars/DevListBtn.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/CodePage.h"
#include "platform/QtFileNames.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <optional>
#include <cstring>
#include <system_error>

#include <algorithm>
#include <set>

namespace shelltest {

namespace {

class ScriptedPrompt : public IDevicePasswordPrompt {
public:
    ScriptedPrompt() : m_previous(SetDevicePasswordPrompt(this)) {}
    ~ScriptedPrompt() override { SetDevicePasswordPrompt(m_previous); }
    bool confirm = true;
    std::wstring typed = L"pw";
    bool AskPassword(std::wstring& password) override {
        Log().push_back("Prompt");
        password = typed;
        return confirm;
    }

private:
    IDevicePasswordPrompt* m_previous;
};

std::wstring Str(UINT id) { return LoadLangString(id); }

// Position of the first log entry equal to text; -1 when missing.
int At(const std::string& text) {
    auto it = std::find(Log().begin(), Log().end(), text);
    return it == Log().end() ? -1 : static_cast<int>(it - Log().begin());
}

class MainFrameTest : public ShellFrameFixture {
protected:
    MainFrameTest() : ShellFrameFixture({10, 12, 13, 30, 36, 43, 44}) {}

    void Switch(int model, int kind = DevConnUsb) {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = kind;
        frame->SwitchDeviceType(d, FALSE);
    }
    QString CurrentPageId() const { return frame->CurrentPage() ? frame->CurrentPage()->objectName() : QString(); }
    bool BoxShown(UINT id) const {
        return std::any_of(boxes.shown.begin(), boxes.shown.end(), [&](const auto& b) { return b.text == Str(id); });
    }
    // The text of the last box that begins with the text of id; empty when none.
    std::wstring BoxStartingWith(UINT id) const {
        for (auto it = boxes.shown.rbegin(); it != boxes.shown.rend(); ++it)
            if (it->text.starts_with(Str(id))) return it->text;
        return std::wstring();
    }
};

// The TERVIX network logger the tests choose.
DevConnectInfo TervixNetDevice(const wchar_t* ip = L"192.0.2.7") {
    DevConnectInfo d;
    d.Model = 8;
    d.ConnKind = DevConnTervixNet;
    d.Ip = ip;
    return d;
}

TEST_F(MainFrameTest, StartsWithTheFirstPageOfModelZeroAndOnlyItsPagesBuilt) {
    EXPECT_EQ(CurrentPageId(), "10");
    // The pages of the model the window opens on; the others wait until they are needed.
    EXPECT_EQ(CPageManager::GetInstance().GetPageIds(),
              (std::vector<int>{10, 12, 13, 14, 15, 16, 17, 26, 37, 38, 39}));
    EXPECT_EQ(CPageManager::GetInstance().GetPage(22), nullptr);
    // A page without its module shows its title only, the tab carries the module name.
    QWidget* empty = CPageManager::GetInstance().GetPage(15);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(frame->Tabs()->tabText(frame->PageTabIndex(empty)), QString::fromStdWString(GetModuleName(15)));
    EXPECT_TRUE(frame->windowTitle().contains(QString::fromStdWString(Str(341))));
    EXPECT_TRUE(frame->IsStatusPollerRunning());
    EXPECT_FALSE(frame->IsUpdateCheckRunning());  // the setting is off
    // Another model's pages come with that model.
    Switch(3);
    EXPECT_NE(CPageManager::GetInstance().GetPage(22), nullptr);
}

// Without an update server the automatic check never starts: nothing to ask,
// nothing to fail at every start.
TEST_F(MainFrameTest, NoUpdateServerNoAutomaticCheck) {
    frame.reset();
    global->UpdateAutoCheck = 1;
    ASSERT_TRUE(global->UpdateServer.empty());
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    EXPECT_FALSE(frame->IsUpdateCheckRunning());
}

TEST_F(MainFrameTest, CloseCutsTheAutomaticUpdateCheckShort) {
    frame.reset();
    global->UpdateAutoCheck = 1;
    global->UpdateServer = L"127.0.0.1:1";
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    EXPECT_TRUE(frame->IsUpdateCheckRunning());  // waiting out its first 30 s
    EXPECT_TRUE(frame->CloseSequence());
    // Ended and joined within the close, not left behind.
    EXPECT_FALSE(frame->IsUpdateCheckRunning());
}

TEST_F(MainFrameTest, ModelSwitchRebuildsTheTreeAndRestoresTheLastPage) {
    CConfigTree* tree = frame->Tree();
    ASSERT_NE(tree->FindModuleItem(12), nullptr);
    tree->setCurrentItem(tree->FindModuleItem(12));
    EXPECT_EQ(tree->Workspace().OnClick(QPoint(), 0), 12);
    EXPECT_EQ(CurrentPageId(), "12");

    Switch(8, DevConnTervixNet);
    EXPECT_EQ(tree->FindModuleItem(12), nullptr);
    EXPECT_EQ(CurrentPageId(), "30");
    EXPECT_NE(At("Load:30"), -1);
    EXPECT_EQ(CDeviceCfgMgr::GetInstance()->GetCurrent(), 8);

    Log().clear();
    Switch(0);
    EXPECT_EQ(CurrentPageId(), "12");
    EXPECT_NE(At("Load:10"), -1);
    EXPECT_EQ(At("Load:30"), -1);  // pages of other models stay as they are

    // A click on a category opens nothing.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(tree->Workspace().OnClick(QPoint(), 0), 0);
    EXPECT_EQ(CurrentPageId(), "12");

    Switch(25);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(CurrentPageId(), "10");
}

// Arrow keys in the tree open the page they come to, as a click does; a
// category opens nothing, and the track viewer starts only on Enter.
TEST_F(MainFrameTest, TheTreeFollowsTheKeyboardAsItFollowsTheMouse) {
    frame->show();
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), testkit::kHangBoundMs));
    CConfigTree* tree = frame->Tree();
    tree->setFocus();
    ASSERT_EQ(CurrentPageId(), "10");
    auto press = [&](Qt::Key key) {
        ASSERT_EQ(QApplication::focusWidget(), tree);  // the tree keeps the keyboard
        QTest::keyClick(QApplication::focusWidget(), key);
    };
    // Model 0: Hardware CAN(10) LIN(15) DI(16) DO(17) Filters(12), Logging Triggers(13).
    press(Qt::Key_Down);
    EXPECT_EQ(CurrentPageId(), "15");
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) press(key);
    EXPECT_EQ(CurrentPageId(), "12");
    press(Qt::Key_Down);  // the category "Logging"
    EXPECT_EQ(tree->currentItem(), tree->FindModuleItem(1));
    EXPECT_EQ(CurrentPageId(), "12");
    press(Qt::Key_Down);
    EXPECT_EQ(CurrentPageId(), "13");
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(CurrentPageId(), "12");
    EXPECT_EQ(tree->Workspace().GetLastModule(0), 12);

    QString started;
    CLaunchOnlineGPSTrackNode::SetLauncher([&](const QString& p) { return started = p, true; });
    Switch(3);
    tree->setFocus();
    tree->setCurrentItem(tree->FindModuleItem(22));
    press(Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), tree->FindModuleItem(28));
    EXPECT_TRUE(started.isEmpty());
    press(Qt::Key_Return);
    EXPECT_TRUE(started.endsWith("/trackview"));
    CLaunchOnlineGPSTrackNode::SetLauncher(nullptr);
    press(Qt::Key_Down);
    EXPECT_EQ(CurrentPageId(), "26");
}

TEST_F(MainFrameTest, ChoosingTheSelectedUsbModelAgainDoesNothing) {
    frame->OnDeviceModelChosen(0, DevConnUsb, 0);
    EXPECT_EQ(At("Load:10"), -1);
    EXPECT_EQ(frame->GetCommandFlag(), 0);
}

TEST_F(MainFrameTest, ChoosingANetworkDeviceFetchesItsConfiguration) {
    std::vector<ConfigTransferJob> jobs;
    int flagDuringChoice = -1;
    GetShellDialogs().searchNetDevices = [&](QWidget*, DevConnectInfo& d) {
        flagDuringChoice = frame->GetCommandFlag();
        d.Model = 8;
        d.ConnKind = DevConnTervixNet;
        d.Ip = L"192.0.2.7";
        return true;
    };
    GetShellDialogs().configTransfer = [&](QWidget*, const ConfigTransferJob& job) {
        jobs.push_back(job);
        return IDOK;
    };
    frame->OnDeviceModelChosen(0, DevConnUsb, 13);
    EXPECT_EQ(flagDuringChoice, 1);
    EXPECT_EQ(frame->GetCommandFlag(), 0);
    EXPECT_EQ(devices.listeningKind, DevConnTervixNet);
    EXPECT_TRUE(frame->TitleText().endsWith("(IP: 192.0.2.7)"));
    QCoreApplication::processEvents();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].direction, kTransferUpload);
    EXPECT_TRUE(jobs[0].closeWhenDone);
    EXPECT_EQ(jobs[0].canCount, 4);

    // A cancelled cloud list closes the cloud device unless one is in use.
    frame->OnDeviceModelChosen(8, DevConnTervixNet, 14);
    EXPECT_EQ(devices.cloudCloseCalls, 1);
}

// Whatever way the device was found: the manager reads the answers of that
// way alone, a cloud device held before stays open only when the chosen one
// is the cloud's, the title names its address and its configuration is fetched.
TEST_F(MainFrameTest, AChosenDeviceListensOnItsOwnProtocolAndIsFetched) {
    struct Case {
        const char* name;
        int entry;  // of the device menu
        DevConnectInfo found;
        int cloudHandle;  // after the choice; 7 before
        const char* title;
    };
    auto device = [](int model, int kind, const wchar_t* ip, const wchar_t* id) {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = kind;
        d.Ip = ip;
        d.CloudId = id;
        return d;
    };
    const Case cases[] = {
        {"TERVIXFD network", kChoiceNetworkDevice, device(15, DevConnTervixFdNet, L"192.0.2.9", L""), 0,
         "(IP: 192.0.2.9)"},
        {"cloud", kChoiceCloudDevice, device(12, DevConnCloud, L"", L"KE2-0042"), 7, "(ID: KE2-0042)"},
    };
    std::vector<ConfigTransferJob> jobs;
    GetShellDialogs().configTransfer = [&](QWidget*, const ConfigTransferJob& job) {
        jobs.push_back(job);
        return IDOK;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pick = [&c](QWidget*, DevConnectInfo& d) { return d = c.found, true; };
        GetShellDialogs().searchNetDevices = pick;
        GetShellDialogs().cloudDevices = pick;
        devices.listeningKind = DevConnNone;
        devices.cloudHandle = 7;
        jobs.clear();
        frame->OnDeviceModelChosen(0, DevConnUsb, c.entry);
        EXPECT_EQ(devices.listeningKind, c.found.ConnKind);
        EXPECT_EQ(devices.cloudHandle, c.cloudHandle);
        EXPECT_TRUE(frame->TitleText().endsWith(c.title)) << frame->TitleText().toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].direction, kTransferUpload);
        Switch(0);
    }
}

// The cloud devices dialog opened again, the user logs out there (or in as
// another account) and closes it: the logger of the account left is no longer
// open. The window lets go of it: its id leaves the title, its commands go
// grey, and the status line says why.
TEST_F(MainFrameTest, ALoggerOfACloudAccountLeftIsLetGo) {
    GetShellDialogs().configTransfer = [](QWidget*, const ConfigTransferJob&) { return IDOK; };
    DevConnectInfo logger;
    logger.Model = 12;
    logger.ConnKind = DevConnCloud;
    logger.CloudId = L"KE2-0042";
    GetShellDialogs().cloudDevices = [&logger](QWidget*, DevConnectInfo& d) { return d = logger, true; };
    devices.cloudHandle = 7;
    frame->OnDeviceModelChosen(0, DevConnUsb, kChoiceCloudDevice);
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->TitleText().endsWith("(ID: KE2-0042)")) << frame->TitleText().toStdString();
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->Action(ID_DEVICE_INFO)->isEnabled());

    GetShellDialogs().cloudDevices = [this](QWidget*, DevConnectInfo&) {
        // Logged out in the dialog: the library closed every device it held,
        // and the account says so.
        devices.cloudHandle = 0;
        devices.deviceCount = 0;
        PostDeviceChange(DEVICE_CLOUD_ACCOUNT_LEFT, 0, L"");
        return false;
    };
    frame->OnDeviceModelChosen(12, DevConnCloud, kChoiceCloudDevice);
    QCoreApplication::processEvents();
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->TitleText().contains("KE2-0042")) << frame->TitleText().toStdString();
    EXPECT_FALSE(frame->Action(ID_DEVICE_INFO)->isEnabled());
    EXPECT_EQ(frame->StatusText().toStdWString(), Str(IDS_CLOUD_DEVICE_LET_GO));
}

// Every family alike: the whole window switches, not only the pages (which
// would leave the tree, the title and the device on the old model beside
// pages of the new one).
TEST_F(MainFrameTest, OpeningAConfigurationFileSwitchesTheWorkspaceToItsModel) {
    struct Case {
        const char* name;
        std::string content;
        int model;  // -1: not a configuration
        int selectedAfter;
        int firstPage;  // of the tree after the open
    };
    const Case cases[] = {
        {"INI of a network model", "[GEN]\nDevType=8\n", 8, 8, 30},
        {"INI of a USB model", "[GEN]\nDevType=3\n", 3, 3, 10},
        {"JSON of a CAN FD USB model", R"({"DevType": 50})", 22, 22, 43},
        {"JSON of a CAN FD network model", R"({"DevName": "x"})", 15, 15, 43},
        {"no configuration", "hello", -1, 15, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        boxes.shown.clear();
        const std::string path = folder.file("cfg.dtu");
        testkit::WriteFile(path, c.content);
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        if (c.model < 0) {
            // The failure names the file and says why it was refused.
            EXPECT_EQ(BoxStartingWith(IDS_LOAD_FAILED),
                      Str(IDS_LOAD_FAILED) + L"\n" + picker.next + L"\n" + Str(IDS_NOT_A_CONFIGURATION));
        } else {
            EXPECT_NE(At("LoadFromFile:" + std::to_string(c.model)), -1);
            EXPECT_TRUE(boxes.shown.empty());
        }
        // One model everywhere: selection, configuration, title, model button, tree and pages.
        const QString name = QString::fromStdWString(Str(static_cast<UINT>(GetModelNameStringId(c.selectedAfter))));
        EXPECT_EQ(frame->GetSelectedModel(), c.selectedAfter);
        EXPECT_EQ(CDeviceCfgMgr::GetInstance()->GetCurrent(), c.selectedAfter);
        EXPECT_EQ(frame->TitleText(), name);
        EXPECT_EQ(frame->DeviceButton()->text(), name);
        EXPECT_NE(frame->Tree()->FindModuleItem(c.firstPage), nullptr);
        EXPECT_EQ(CurrentPageId(), QString::number(c.firstPage));
    }
    // A file the configuration refuses changes nothing.
    RecordingCfg::loadResult = false;
    boxes.shown.clear();
    Log().clear();
    testkit::WriteFile(folder.file("cfg.dtu"), "[GEN]\nDevType=3\n");
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_FALSE(BoxStartingWith(IDS_LOAD_FAILED).empty());
    EXPECT_EQ(frame->GetSelectedModel(), 15);
    EXPECT_EQ(CDeviceCfgMgr::GetInstance()->GetCurrent(), 15);
    EXPECT_EQ(At("Load:43"), -1);

    // A file that cannot be read gives the reason in the user's language.
    boxes.shown.clear();
    picker.next = PathFromNative(folder.file("gone.dtu"));
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_EQ(BoxStartingWith(IDS_LOAD_FAILED), Str(IDS_LOAD_FAILED) + L"\n" + picker.next + L"\n" + Str(IDS_FILE_MISSING));
}

TEST_F(MainFrameTest, OpeningAFileOfTheShownModelKeepsItsDevice) {
    frame->SwitchDeviceType(TervixNetDevice(), FALSE);
    Log().clear();
    devices.closeCalls = 0;
    testkit::WriteFile(folder.file("kw.dtu"), "[GEN]\nDevType=8\n");
    picker.next = PathFromNative(folder.file("kw.dtu"));
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_LT(At("LoadFromFile:8"), At("Load:30"));
    EXPECT_EQ(frame->GetSelectedDevice().ConnKind, DevConnTervixNet);
    EXPECT_TRUE(frame->TitleText().endsWith("(IP: 192.0.2.7)"));
    EXPECT_EQ(devices.closeCalls, 0);
}

// A page that holds the device name of the shown model's configuration, as a
// user edits it: the edit lives in the page until the page is saved.
class NamePage : public CFormPage {
public:
    NamePage(int pageId, QWidget* parent) : CFormPage(pageId, 0, parent) {}
    std::wstring name;
    void LoadConfig() override { name = CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetDevName(); }
    void SaveConfig() override { CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetDevName(name); }
};

TEST_F(MainFrameTest, OpeningAnotherModelsFileKeepsTheEditInItsOwnModel) {
    // The real configurations, and pages of a USB and of a network model that carry an edit.
    frame.reset();
    RegisterDeviceCfgFamilies();
    CDeviceCfgMgr* cfgs = CDeviceCfgMgr::GetInstance();
    cfgs->Init();
    for (int id : {10, 30}) RegisterPageFactory(id, [id](QWidget* parent) { return new NamePage(id, parent); });
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    frame->OpenStartPage();
    auto page = [](int id) { return dynamic_cast<NamePage*>(CPageManager::GetInstance().GetPage(id)); };
    ASSERT_TRUE(page(10));
    page(10)->name = L"edited";  // typed on KC1's page, not saved

    const std::string file = folder.file("ke1.dtu");
    std::string text = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/defconfigke1.dtu");
    const size_t name = text.find("DevName=");
    ASSERT_NE(name, std::string::npos);
    text.replace(name, text.find("\r\n", name) - name, "DevName=from file");
    testkit::WriteFile(file, text);
    picker.next = PathFromNative(file);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(frame->GetSelectedModel(), 8);
    ASSERT_TRUE(page(30));
    EXPECT_EQ(page(30)->name, L"from file");
    EXPECT_EQ(cfgs->GetCfg(0)->GetDevName(), L"edited");
    // The model's own default file is neither read over the file's data nor written.
    std::wstring configDir;
    ASSERT_TRUE(GetConfigDirectory(configDir));
    EXPECT_FALSE(std::filesystem::exists(PathToNative(configDir + GetModelDefaultConfigFile(8))));

    // Save writes a file of the shown model.
    picker.next = PathFromNative(folder.file("saved.dtu"));
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    EXPECT_EQ(DetectConfigFileType(picker.next), 8);

    // Back on KC1 the edit is there.
    frame->DeviceButton()->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(0)));
    EXPECT_EQ(frame->GetSelectedModel(), 0);
    EXPECT_EQ(page(10)->name, L"edited");
}

// File > Save, Export and Open of a configuration in folders and under names
// of any script, with the real configurations of an INI and a JSON model:
// every file lies on disk under the name's UTF-8 bytes, is named so on the
// status bar and opens again.
TEST_F(MainFrameTest, ConfigurationFilesInFoldersOfAnyName) {
    frame.reset();
    RegisterDeviceCfgFamilies();
    CDeviceCfgMgr::GetInstance()->Init();
    StartFrame();
    for (const auto& [model, extension] : {std::pair{3, ".dtu"}, std::pair{22, ".json"}}) {
        Switch(model);
        for (const std::wstring& wide : testkit::FolderNames()) {
            const std::string name = plat::WideToUtf8(wide), leaf = name.substr(name.rfind('/') + 1);
            SCOPED_TRACE(name + extension);
            const std::string dir = folder.file("files/" + std::to_string(model) + "/" + name);
            std::filesystem::create_directories(dir);
            boxes.shown.clear();
            picker.next = PathFromNative(dir + "/" + leaf + extension);
            frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
            EXPECT_EQ(frame->StatusText().toStdWString(), L"配置已保存到 " + picker.next);
            picker.next = PathFromNative(dir + "/" + leaf + ".ccfg");
            frame->ExecuteCommand(ID_EXPORT_CONFIG);
            EXPECT_EQ(frame->StatusText().toStdWString(), L"配置已导出到 " + picker.next);
            std::vector<std::string> listed;
            for (const auto& e : std::filesystem::directory_iterator(dir))
                listed.push_back(e.path().filename().string());
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, (std::vector<std::string>{leaf + ".ccfg", leaf + extension}));
            picker.next = PathFromNative(dir + "/" + leaf + extension);
            frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
            EXPECT_EQ(frame->GetSelectedModel(), model);
            EXPECT_TRUE(boxes.shown.empty()) << plat::WideToUtf8(boxes.shown.empty() ? L"" : boxes.shown[0].text);
        }
    }
}

// A folder and a file named in another page: saved to and opened from by
// their bytes, said readably, and where the next picker starts, also after a
// restart.
TEST_F(MainFrameTest, ConfigurationFilesNamedInAnotherPage) {
    frame.reset();
    RegisterDeviceCfgFamilies();
    CDeviceCfgMgr::GetInstance()->Init();
    StartFrame();
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        const std::string dir = folder.file("files/" + name.bytes);
        std::filesystem::create_directories(dir);
        boxes.shown.clear();
        const std::string path = dir + "/" + name.bytes + ".dtu";
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
        EXPECT_EQ(frame->StatusText().toStdString(), "配置已保存到 " + folder.file("files/" + name.shown + "/" + name.shown + ".dtu"));
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        frame.reset();
        StartFrame();
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        EXPECT_EQ(testkit::EscapedBytes(PathToNative(picker.starts.back())), testkit::EscapedBytes(dir));
        EXPECT_TRUE(boxes.shown.empty()) << plat::WideToUtf8(boxes.shown.empty() ? L"" : boxes.shown[0].text);
        // A file that is no configuration is named readably.
        testkit::WriteFile(dir + "/" + name.bytes + ".json", "");
        picker.next = PathFromNative(dir + "/" + name.bytes + ".json");
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(plat::WideToUtf8(boxes.shown[0].text).find(folder.file("files/" + name.shown + "/" + name.shown + ".json")),
                  std::string::npos) << plat::WideToUtf8(boxes.shown[0].text);
    }
}

// The program unpacked into a folder named in another page (as an archive
// made on Windows unpacks it): it keeps where the user was in its own folder
// across a restart, and starts the track viewer from there.
TEST_F(MainFrameTest, TheProgramInAFolderNamedInAnotherPage) {
    const std::string program = folder.file("\xB3\xCC\xD0\xF2") + "/";  // GBK
    std::filesystem::create_directories(program);
    for (const char* part : {"language", "ico"}) {
        std::error_code error;
        std::filesystem::copy(folder.file(part), program + part, std::filesystem::copy_options::recursive, error);
    }
    plat::InstallQtFileNames();  // as the program does at its start
    plat::SetProgramDirForTesting(program);
    frame.reset();
    StartFrame();
    testkit::TempDir projects;
    picker.next = PathFromNative(projects.file("saved.dtu"));
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    frame.reset();
    StartFrame();
    picker.next.clear();
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_EQ(picker.starts.back(), PathFromNative(projects.path()));
    EXPECT_TRUE(std::filesystem::is_regular_file(program + "layout.ini"));
    EXPECT_EQ(testkit::EscapedBytes(plat::NativeFromQt(CLaunchOnlineGPSTrackNode::ViewerPath())),
              testkit::EscapedBytes(program + "trackview"));
}

TEST_F(MainFrameTest, SaveAndExportSaveThePagesFirst) {
    picker.next = PathFromNative(folder.file("project"));
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    ASSERT_NE(At("SaveToFile:0"), -1);
    EXPECT_LT(At("Save:10"), At("SaveToFile:0"));
    frame->ExecuteCommand(ID_EXPORT_CONFIG);
    ASSERT_NE(At("ExportDeviceFile:0"), -1);
    EXPECT_EQ(picker.filters.back(), Str(IDS_FILTER_PRECONFIG) + L"|*.ccfg|" + Str(IDS_FILTER_INI) + L"|*.ini|" +
                                         Str(IDS_FILTER_ALL_FILES) + L"|*.*||");
    EXPECT_TRUE(boxes.shown.empty());

    // Failures name the file and give the reason in the user's language.
    RecordingCfg::saveResult = false;
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    frame->ExecuteCommand(ID_EXPORT_CONFIG);
    const std::wstring reason = Str(IDS_FILE_DISK_FULL);
    EXPECT_EQ(BoxStartingWith(IDS_SAVE_FAILED), Str(IDS_SAVE_FAILED) + L"\n" + picker.next + L".dtu\n" + reason);
    EXPECT_EQ(BoxStartingWith(IDS_EXPORT_FAILED), Str(IDS_EXPORT_FAILED) + L"\n" + picker.next + L".ccfg\n" + reason);
    EXPECT_EQ(boxes.shown.back().caption, L"错误");  // in the language of the screen

    // A cancelled picker does nothing.
    Log().clear();
    picker.next.clear();
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    EXPECT_TRUE(Log().empty());

    frame->ExecuteCommand(ID_SAVE_DEFAULT_CONFIG);
    EXPECT_LT(At("Save:10"), At("SaveDefault:0"));
    EXPECT_NE(At("SaveDefault:8"), -1);
}

// A saved or exported file is named on the status bar; a failure is a box,
// and the status bar no longer claims the earlier save.
TEST_F(MainFrameTest, SaveAndExportSayWhereTheFileWentOnTheStatusBar) {
    picker.next = PathFromNative(folder.file("project"));
    frame->Action(ID_SAVE_PROJECT_CONFIG)->trigger();
    EXPECT_EQ(frame->StatusText().toStdWString(), L"配置已保存到 " + picker.next + L".dtu");
    frame->Action(ID_EXPORT_CONFIG)->trigger();
    EXPECT_EQ(frame->StatusText().toStdWString(), L"配置已导出到 " + picker.next + L".ccfg");
    EXPECT_TRUE(boxes.shown.empty());

    RecordingCfg::saveResult = false;
    frame->Action(ID_SAVE_PROJECT_CONFIG)->trigger();
    EXPECT_EQ(BoxStartingWith(IDS_SAVE_FAILED).substr(0, Str(IDS_SAVE_FAILED).size()), Str(IDS_SAVE_FAILED));
    EXPECT_TRUE(frame->StatusText().isEmpty());
    RecordingCfg::saveResult = true;
    frame->Action(ID_EXPORT_CONFIG)->trigger();
    RecordingCfg::saveResult = false;
    frame->Action(ID_EXPORT_CONFIG)->trigger();
    EXPECT_FALSE(BoxStartingWith(IDS_EXPORT_FAILED).empty());
    EXPECT_TRUE(frame->StatusText().isEmpty());

    // A file opened since (of another model, then of the model shown): the
    // window no longer holds what the line named, and the line goes. A file
    // that cannot be opened changes nothing the window holds.
    RecordingCfg::saveResult = true;
    const std::string opened = folder.file("opened.dtu");
    for (const char* devType : {"8", "3", "3"}) {
        SCOPED_TRACE(devType);
        frame->Action(ID_SAVE_PROJECT_CONFIG)->trigger();
        ASSERT_EQ(frame->StatusText().toStdWString(), L"配置已保存到 " + picker.next + L".dtu");
        testkit::WriteFile(opened, std::string("[GEN]\nDevType=") + devType + "\n");
        picker.next = PathFromNative(opened);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        EXPECT_EQ(frame->GetSelectedModel(), std::atoi(devType));
        EXPECT_TRUE(frame->StatusText().isEmpty()) << frame->StatusText().toStdString();
        picker.next = PathFromNative(folder.file("project"));
    }
    frame->Action(ID_SAVE_PROJECT_CONFIG)->trigger();
    picker.next = PathFromNative(folder.file("gone.dtu"));
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_FALSE(BoxStartingWith(IDS_LOAD_FAILED).empty());
    EXPECT_EQ(frame->StatusText().toStdWString(), L"配置已保存到 " + PathFromNative(folder.file("project")) + L".dtu");
    picker.next = PathFromNative(folder.file("project"));

    // In English too.
    RecordingCfg::saveResult = true;
    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
    CLangResource::SetCurrent(english);
    frame->Action(ID_SAVE_PROJECT_CONFIG)->trigger();
    EXPECT_EQ(frame->StatusText().toStdWString(), L"Configuration saved to " + picker.next + L".dtu");
}

// The read that follows the choice of a network device fails: the window says
// so, the title marks the pages as not the device's, and a Write asks first.
// A Write the user confirms, or a read that works, ends the mark.
TEST_F(MainFrameTest, AFailedReadAfterChoosingADeviceIsSaidAndAWriteAsksFirst) {
    GetShellDialogs().searchNetDevices = [](QWidget*, DevConnectInfo& d) { return d = TervixNetDevice(), true; };
    int readResult = 0;
    GetShellDialogs().configTransfer = [&](QWidget* parent, const ConfigTransferJob& job) {
        if (job.direction == kTransferUpload) return readResult;
        return RunPlainConfigTransfer(parent, job);
    };
    const QString marker = QString::fromStdWString(Str(IDS_TITLE_CONFIG_NOT_READ));
    frame->OnDeviceModelChosen(0, DevConnUsb, kChoiceNetworkDevice);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->IsConfigNotFromDevice());
    EXPECT_TRUE(frame->windowTitle().endsWith(marker)) << frame->windowTitle().toStdString();
    EXPECT_EQ(frame->StatusText().toStdWString(), Str(IDS_CONFIG_NOT_READ));

    // Declined: nothing is sent.
    boxes.answers = {IDNO};
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, Str(IDS_ASK_WRITE_NOT_READ));
    EXPECT_EQ(boxes.shown.back().style & 0x0F, MB_YESNO);
    EXPECT_EQ(boxes.shown.back().style & 0x300, MB_DEFBUTTON2);  // Enter does not overwrite
    EXPECT_TRUE(devices.writtenImages.empty());
    EXPECT_TRUE(frame->IsConfigNotFromDevice());
    // Confirmed: written, and the device now holds what the pages show.
    boxes.answers = {IDYES};
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_EQ(devices.writtenImages.size(), 1u);
    EXPECT_FALSE(frame->IsConfigNotFromDevice());
    EXPECT_FALSE(frame->windowTitle().endsWith(marker));
    EXPECT_TRUE(frame->StatusText().isEmpty()) << frame->StatusText().toStdString();  // the line goes with the mark

    // A later read that works ends the mark too; so does another device.
    frame->OnDeviceModelChosen(8, DevConnTervixNet, kChoiceNetworkDevice);
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->IsConfigNotFromDevice());
    readResult = 1;
    frame->ExecuteCommand(ID_GET_DEVICE_CONFIG);
    EXPECT_FALSE(frame->IsConfigNotFromDevice());
    EXPECT_TRUE(frame->StatusText().isEmpty()) << frame->StatusText().toStdString();
    boxes.shown.clear();
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(devices.writtenImages.size(), 2u);
}

// Save as default names where the defaults went; the status line's texts come
// again in the new language after a switch.
TEST_F(MainFrameTest, SaveAsDefaultSaysSoAndTheStatusLineFollowsTheLanguage) {
    std::wstring configDir;
    ASSERT_TRUE(GetConfigDirectory(configDir));
    picker.next = PathFromNative(folder.file("project"));
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    frame->ExecuteCommand(ID_SAVE_DEFAULT_CONFIG);
    EXPECT_EQ(frame->StatusText().toStdWString(), L"默认配置已保存到 " + configDir);

    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
    CLangResource::SetCurrent(english);
    frame->OnLanguageChanged(0x0409);
    EXPECT_EQ(frame->StatusText().toStdWString(), L"Default configurations saved to " + configDir);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    CLangResource::SetCurrent(nullptr);
    frame->OnLanguageChanged(0x0804);
    EXPECT_EQ(frame->StatusText().toStdWString(), L"配置已保存到 " + picker.next + L".dtu");

    // A default that cannot be written is named with the reason; no line claims the save.
    RecordingCfg::saveResult = false;
    frame->ExecuteCommand(ID_SAVE_DEFAULT_CONFIG);
    EXPECT_EQ(BoxStartingWith(IDS_SAVE_FAILED), Str(IDS_SAVE_FAILED) + L"\n" + configDir + GetModelDefaultConfigFile(0) +
                                                    L"\n" + Str(IDS_FILE_DISK_FULL));
    EXPECT_TRUE(frame->StatusText().isEmpty());
}

// A build that lays a newer shipped default beside the one the user saved is
// told on the status line at the next start, once.
TEST_F(MainFrameTest, ANewerShippedDefaultBesideTheSavedOneIsToldOnce) {
    std::wstring configDir;
    ASSERT_TRUE(GetConfigDirectory(configDir));
    const std::string dir = PathToNative(configDir);
    std::filesystem::create_directories(dir);
    testkit::WriteFile(dir + "defconfigkd3.dtu", "[GEN]\r\nDevType=3\r\nDevName=mine\r\n");
    testkit::WriteFile(dir + "defconfigkd3.shipped.dtu", "[GEN]\r\nDevType=3\r\n");
    testkit::WriteFile(dir + "defconfigka1.dtu", "[GEN]\r\nDevType=0\r\n");
    testkit::WriteFile(dir + "defconfigka1.shipped.dtu", "[GEN]\r\nDevType=0\r\n");  // the same: nothing to tell
    testkit::WriteFile(dir + "defconfigkb1.shipped.dtu", "[GEN]\r\nDevType=1\r\n");  // nothing saved beside it
    auto start = [&] {
        StartFrame();
        return frame->StatusText().toStdWString();
    };
    std::wstring told = Str(IDS_SHIPPED_DEFAULT_BESIDE);
    told.replace(told.find(L"%s"), 2, configDir + L"defconfigkd3.shipped.dtu");
    EXPECT_EQ(start(), told);
    EXPECT_TRUE(start().empty());
    // A later build lays it anew.
    const auto when = std::filesystem::last_write_time(dir + "defconfigkd3.shipped.dtu");
    std::filesystem::last_write_time(dir + "defconfigkd3.shipped.dtu", when + std::chrono::seconds(10));
    EXPECT_EQ(start(), told);
}

// A long status text is cut in its pane, whole in its tip: the window keeps its
// width and never asks for more than the screen.
TEST_F(MainFrameTest, ALongStatusTextDoesNotWidenTheWindow) {
    frame->resize(900, 600);
    frame->show();
    QCoreApplication::processEvents();
    const int width = frame->width();
    const QString longText = QString(QStringLiteral("配置已保存到 /home/user/")) + QString(400, QLatin1Char('x'));
    frame->ShowStatus(longText);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->width(), width);
    EXPECT_LT(frame->minimumSizeHint().width(), 900);
    EXPECT_EQ(frame->StatusText(), longText);
    EXPECT_TRUE(frame->StatusLine()->IsElided());
    EXPECT_EQ(frame->StatusLine()->toolTip(), longText);
    frame->ShowStatus(QStringLiteral("short"));
    EXPECT_TRUE(frame->StatusLine()->toolTip().isEmpty());
}

// A network device that stops answering is said lost, not missing, on the
// greyed commands; its texts go with it when another device is chosen.
TEST_F(MainFrameTest, ALostDeviceIsNotCalledMissingAndItsTextsGoWithIt) {
    DevConnectInfo net = TervixNetDevice();
    frame->SwitchDeviceType(net, FALSE);
    frame->NoteDeviceReply(DeviceReply::NoAnswer);
    frame->NoteDeviceReply(DeviceReply::NoAnswer);
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->IsConnectionLost());
    QAction* clock = frame->Action(ID_SET_REALTIME_CLOCK);
    GetShellDialogs().setRealTimeClock = [](QWidget*) {};
    frame->UpdateCommandUI();
    EXPECT_FALSE(clock->isEnabled());
    const QString lost = frame->StatusText();
    EXPECT_TRUE(lost.contains(QStringLiteral("192.0.2.7"))) << lost.toStdString();
    EXPECT_EQ(clock->statusTip(), lost);
    EXPECT_FALSE(clock->toolTip().contains(QString::fromStdWString(Str(IDS_NO_DEVICE_HINT))));

    // A device that answers late says so; another device chosen, that text goes.
    DeviceReplyDetail late;
    late.lateMs = 900;
    late.waitMs = 500;
    frame->NoteDeviceReply(DeviceReply::Late, late);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->StatusText().isEmpty());
    net.Ip = L"192.0.2.8";
    frame->SwitchDeviceType(net, FALSE);
    EXPECT_TRUE(frame->StatusText().isEmpty());
    // A text of the user's own stays.
    frame->ShowStatus(QStringLiteral("kept"));
    frame->SwitchDeviceType(net, FALSE);
    EXPECT_EQ(frame->StatusText(), QStringLiteral("kept"));
}

// While an operation holds the device (a firmware update, a copy of record
// files, another window's work) the device drop-down is grey and its tip says
// which; a choice made all the same changes nothing and the status line says
// why, until the hold ends. Once it ends, the drop-down is back.
TEST_F(MainFrameTest, TheDeviceDropDownIsGreyWhileAnOperationHoldsTheDevice) {
    constexpr UINT kFirmwareJob = 5304, kCopyJob = 5305;
    struct Case {
        const char* what;
        UINT job;
        std::wstring why;
    };
    const Case cases[] = {
        {"firmware update", kFirmwareJob, FillPlaceholders(Str(IDS_DEVLIST_HELD), {Str(kFirmwareJob)})},
        {"record-file copy", kCopyJob, FillPlaceholders(Str(IDS_DEVLIST_HELD), {Str(kCopyJob)})},
        {"another window", 0, Str(IDS_DEVLIST_BUSY)},
    };
    Switch(0);
    CDevListBtn* button = frame->DeviceButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceHold hold = CDeviceHold::Take(c.job);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().endsWith(QString::fromStdWString(c.why))) << button->toolTip().toStdString();
        button->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(1)));
        EXPECT_EQ(frame->GetSelectedModel(), 0);
        EXPECT_EQ(frame->StatusText().toStdWString(), c.why);
        hold.Release();
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), QString::fromStdWString(Str(static_cast<UINT>(GetModelNameStringId(0)))));
        // The line spoke of the hold: it went with it.
        EXPECT_TRUE(frame->StatusText().isEmpty()) << frame->StatusText().toStdString();
    }
    button->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(1)));
    EXPECT_EQ(frame->GetSelectedModel(), 1);
}

// Two operations that hold the device at once, ending in either order: the
// drop-down and the device commands stay grey until the last has ended, and
// the tip names the one still holding. A notice of a free device that no hold
// let go frees nothing.
TEST_F(MainFrameTest, TheDeviceIsFreeOnceTheLastOperationHoldingItHasEnded) {
    constexpr UINT kFirmwareJob = 5304, kCopyJob = 5305;
    const auto held = [](UINT job) { return QString::fromStdWString(FillPlaceholders(Str(IDS_DEVLIST_HELD), {Str(job)})); };
    struct Case {
        const char* what;
        UINT first, second;
        bool firstEndsFirst;
        QString whileOneLeft;  // the tip once one has ended
    };
    const Case cases[] = {
        {"firmware, then a copy; the copy ends first", kFirmwareJob, kCopyJob, false, held(kFirmwareJob)},
        {"firmware, then a copy; the firmware ends first", kFirmwareJob, kCopyJob, true, held(kCopyJob)},
        {"firmware, then a window; the window closes first", kFirmwareJob, 0, false, held(kFirmwareJob)},
        {"a window, then firmware; the window closes first", 0, kFirmwareJob, true, held(kFirmwareJob)},
        {"firmware, then a window; the firmware ends first", kFirmwareJob, 0, true,
         QString::fromStdWString(Str(IDS_DEVLIST_BUSY))},
    };
    Switch(0);
    CDevListBtn* button = frame->DeviceButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceHold first = CDeviceHold::Take(c.first);
        CDeviceHold second = CDeviceHold::Take(c.second);
        EXPECT_TRUE(button->toolTip().endsWith(c.first ? held(c.first) : held(c.second)))
            << button->toolTip().toStdString();
        CEventBus::GetInstance().Publish(EVT_DEVICE_BUSY, 0, 0);
        EXPECT_FALSE(button->isEnabled());
        (c.firstEndsFirst ? first : second).Release();
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
        EXPECT_EQ(frame->GetCommandFlag(), 1);
        EXPECT_TRUE(button->toolTip().endsWith(c.whileOneLeft)) << button->toolTip().toStdString();
        (c.firstEndsFirst ? second : first).Release();
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
        EXPECT_EQ(frame->GetCommandFlag(), 0);
        EXPECT_EQ(CDeviceHold::Count(), 0);
    }
}

// File > Open of another model's configuration while an operation holds the
// device: the file is not opened (nothing of it reaches a configuration), and
// a box names the file and says why and what to do. A file of the model shown
// opens as ever. Once the hold has ended, the other model's file opens.
TEST_F(MainFrameTest, AFileOfAnotherModelIsNotOpenedWhileAnOperationHoldsTheDevice) {
    constexpr UINT kFirmwareJob = 5304;
    Switch(15);
    const std::string other = folder.file("other.dtu"), same = folder.file("same.dtu");
    testkit::WriteFile(other, "[GEN]\nDevType=3\n");
    testkit::WriteFile(same, R"({"DevName": "x"})");
    const std::wstring model3 = Str(static_cast<UINT>(GetModelNameStringId(3)));
    struct Case {
        const char* what;
        UINT job;
        std::wstring reason;
    };
    const Case cases[] = {
        {"firmware update", kFirmwareJob, FillPlaceholders(Str(IDS_OPEN_HELD), {model3, Str(kFirmwareJob)})},
        {"another window", 0, FillPlaceholders(Str(IDS_OPEN_BUSY), {model3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceHold hold = CDeviceHold::Take(c.job);
        boxes.shown.clear();
        Log().clear();
        picker.next = PathFromNative(other);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        EXPECT_EQ(BoxStartingWith(IDS_OPEN_NOT_OPENED), Str(IDS_OPEN_NOT_OPENED) + L"\n" + picker.next + L"\n" + c.reason);
        // The box of the update's refusal in both languages, for a look.
        for (const char* language : {"zh_cn", "en_us"}) {
            const char* dir = std::getenv("LS_SHOTS_DIR");
            if (c.job == 0 || !dir) break;
            auto texts = std::make_shared<CLangResource>();
            ASSERT_TRUE(texts->Load(testkit::BinDir() + "/language/" + language + ".xml"));
            CLangResource::SetCurrent(texts);
            frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
            const auto& shown = boxes.shown.back();
            auto box = CQtMessageBoxHost::CreateBox(frame.get(), shown.caption, shown.text, shown.style);
            box->show();
            QApplication::processEvents();
            const std::string name = std::string(dir) + "/open_refused_during_update_" + language + ".png";
            EXPECT_TRUE(box->grab().save(QString::fromStdString(name)));
            CLangResource::SetCurrent(nullptr);
        }
        EXPECT_EQ(At("LoadFromFile:3"), -1);
        EXPECT_EQ(frame->GetSelectedModel(), 15);
        // The shown model's file is no change of model.
        boxes.shown.clear();
        picker.next = PathFromNative(same);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        EXPECT_NE(At("LoadFromFile:15"), -1);
        EXPECT_TRUE(boxes.shown.empty());
        // A choice in the drop-down made all the same is said on the status line, until the hold ends.
        frame->DeviceButton()->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(1)));
        EXPECT_FALSE(frame->StatusText().isEmpty());
        hold.Release();
        EXPECT_TRUE(frame->StatusText().isEmpty()) << frame->StatusText().toStdString();
    }
    boxes.shown.clear();
    picker.next = PathFromNative(other);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(frame->GetSelectedModel(), 3);
    // Five device changes later, nothing of the hold is said.
    for (int i = 0; i < 5; ++i) frame->OnDeviceChange(i % 2 ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0, L"usb");
    EXPECT_FALSE(frame->StatusText().contains(QString::fromStdWString(Str(kFirmwareJob))));
}

// Greyed Batch, Pause, Resume and Clear say why, in the tip and on the status
// line where the pointer rests; their icons grey with them.
TEST_F(MainFrameTest, GreyedRecordingAndBatchCommandsSayWhy) {
    GetShellDialogs().batchConfig = [](QWidget*) {};
    frame->SetRecordingState(0);
    frame->UpdateCommandUI();
    auto tip = [&](UINT cmd) { return frame->Action(cmd)->statusTip().toStdWString(); };
    std::wstring batch = Str(kGreyBatchNeedsCloud);
    batch.replace(batch.find(L"%s"), 2, Str(static_cast<UINT>(GetModelNameStringId(12))));
    EXPECT_EQ(tip(ID_BATCH_CONFIG), batch);
    EXPECT_EQ(tip(ID_PAUSE_RECORD), Str(kGreyRecordingPaused));
    EXPECT_TRUE(tip(ID_RESUME_RECORD).empty());
    EXPECT_TRUE(frame->Action(ID_PAUSE_RECORD)->toolTip().toStdWString().ends_with(Str(kGreyRecordingPaused)));
    frame->SetRecordingState(1);
    frame->UpdateCommandUI();
    EXPECT_EQ(tip(ID_RESUME_RECORD), Str(kGreyRecording));
    EXPECT_EQ(tip(ID_CLEAR_STORAGE), Str(kGreyPauseFirst));
    Switch(1);
    EXPECT_EQ(tip(ID_PAUSE_RECORD), Str(kGreyNoRecordControl));

    // A greyed button's picture is grey and faint; a live one's is not.
    for (UINT cmd : {ID_BATCH_CONFIG, ID_PAUSE_RECORD, ID_RESUME_RECORD}) {
        SCOPED_TRACE(cmd);
        const QIcon icon = frame->Action(cmd)->icon();
        const QImage live = icon.pixmap(32, 32, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage greyed = icon.pixmap(32, 32, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(greyed.isNull());
        int liveCover = 0, greyedCover = 0;
        bool allGrey = true;
        for (int y = 0; y < greyed.height(); ++y)
            for (int x = 0; x < greyed.width(); ++x) {
                const QRgb g = greyed.pixel(x, y);
                allGrey = allGrey && qRed(g) == qGreen(g) && qGreen(g) == qBlue(g);
                greyedCover = std::max(greyedCover, qAlpha(g));
                liveCover = std::max(liveCover, qAlpha(live.pixel(x, y)));
            }
        EXPECT_TRUE(allGrey);
        EXPECT_GT(liveCover, 200);
        EXPECT_LT(greyedCover, 100);
    }
}

// The status bar's lock indicators show their key's name while it is on.
TEST_F(MainFrameTest, LockIndicatorsFollowTheKeys) {
    plat::KeyboardLocks locks;
    frame->SetLockKeyReader([&locks] { return locks; });
    auto shown = [&](int id) { return frame->statusBar()->findChild<QLabel*>(QString::number(id))->text(); };
    EXPECT_EQ(shown(59137), QString());
    locks.caps = true;
    locks.scroll = true;
    frame->UpdateCommandUI();
    EXPECT_EQ(shown(59137), QStringLiteral("CAP"));
    EXPECT_EQ(shown(59138), QString());
    EXPECT_EQ(shown(59139), QStringLiteral("SCRL"));
    locks = {false, true, false};
    frame->UpdateCommandUI();
    EXPECT_EQ(shown(59137), QString());
    EXPECT_EQ(shown(59138), QStringLiteral("NUM"));
}

TEST_F(MainFrameTest, DownloadSavesPagesThenAsksThePasswordThenTransfers) {
    ScriptedPrompt prompt;
    devices.passwordState = 0x010101;  // supported, enabled, remembered once verified
    devices.acceptedPasswords = {L"pw"};

    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    ASSERT_NE(At("DownloadToDevice:0"), -1);
    EXPECT_LT(At("Save:13"), At("Prompt"));
    EXPECT_LT(At("Prompt"), At("DownloadToDevice:0"));
    ASSERT_EQ(devices.writtenImages.size(), 1u);
    EXPECT_EQ(devices.writtenImages[0], "[GEN]\nDevType=0\n");
    EXPECT_EQ(frame->GetPasswordVerified(), 1);
    EXPECT_EQ(frame->GetCommandFlag(), 0);

    // Verified once: not asked again until a device arrives or leaves.
    Log().clear();
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_EQ(At("Prompt"), -1);
    EXPECT_EQ(devices.writtenImages.size(), 2u);
    frame->OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_NE(At("Prompt"), -1);

    // A refused password and a cancel end the command before anything is sent.
    prompt.typed = L"wrong";
    frame->OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_TRUE(BoxShown(IDS_PASSWORD_REFUSED));
    prompt.confirm = false;
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_TRUE(BoxShown(IDS_PASSWORD_REQUIRED));
    EXPECT_EQ(devices.writtenImages.size(), 3u);
    EXPECT_EQ(frame->GetPasswordVerified(), 0);
}

TEST_F(MainFrameTest, DownloadWithoutPasswordAndUploadReloadsThePages) {
    int flagDuringTransfer = -1;
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);  // no password state: nothing asked
    EXPECT_EQ(devices.writtenImages.size(), 1u);

    devices.deviceImage = "[GEN]\nDevType=0\n";
    Log().clear();
    frame->ExecuteCommand(ID_GET_DEVICE_CONFIG);
    EXPECT_EQ(At("Save:10"), -1);  // the upload saves nothing first
    EXPECT_LT(At("UploadFromDevice:0"), At("Load:10"));

    GetShellDialogs().configTransfer = [&](QWidget*, const ConfigTransferJob&) {
        flagDuringTransfer = frame->GetCommandFlag();
        return IDOK;
    };
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_EQ(flagDuringTransfer, 1);
}

// A setting changed in the program (the check at start-up, ticked in Help >
// Check for updates) is written when the window closes. A settings file the
// user made read-only (mode 444) or marked unchangeable, or default
// configurations that cannot be written, are said then, in a box over the
// window with the file and the true reason; the settings file stays as it
// was, mode and all.
TEST_F(MainFrameTest, ASaveThatFailsAtTheCloseIsSaid) {
    enum class Settings { Writable, ReadOnly, Unchangeable };
    struct Case {
        const char* name;
        Settings settings;
        bool defaultsWritable;
    };
    const Case cases[] = {
        {"both written", Settings::Writable, true},
        {"settings file read-only", Settings::ReadOnly, true},
        {"settings file unchangeable", Settings::Unchangeable, true},
        {"default configurations refused", Settings::Writable, false},
    };
    const std::string settings = folder.file("logstudio.ini");
    const std::string before = "[Main]\r\nUpdateAutoCheck=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program starts on that file.
        frame.reset();
        global.reset();
        ::chmod(settings.c_str(), 0644);
        testkit::WriteFile(settings, before);
        global = std::make_unique<CGenGlobal>();
        StartFrame();
        boxes.shown.clear();
        std::optional<testkit::UnwritableFile> locked;
        if (c.settings == Settings::Unchangeable) {
            locked.emplace(settings);
            if (!locked->Made()) GTEST_SKIP() << "no way here to make a file unwritable";
        }
        if (c.settings == Settings::ReadOnly) {
            ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
        }
        RecordingCfg::saveResult = c.defaultsWritable;
        RecordingCfg::saveErrno = ENOSPC;
        // The user ticks the check at start-up and closes the dialog, then the window.
        modal.hook = [](QDialog& d) {
            auto& dlg = dynamic_cast<CDialogCheckUpdate&>(d);
            dlg.Ctrl<QCheckBox>(CDialogCheckUpdate::IDC_AUTO_CHECK)->click();
            dlg.accept();
            return dlg.result();
        };
        frame->OnCheckUpdate();
        ASSERT_EQ(global->UpdateAutoCheck, 1);
        EXPECT_TRUE(frame->close());
        RecordingCfg::saveResult = true;

        std::vector<std::wstring> expected;
        if (!c.defaultsWritable) {
            std::wstring configs;
            GetConfigDirectory(configs);
            expected.push_back(Str(IDS_SAVE_FAILED) + L"\n" + configs + GetModelDefaultConfigFile(0) + L"\n" +
                               Str(IDS_FILE_DISK_FULL));
        }
        // The reason is the file's own where the file refuses, the folder's where the folder does.
        const UINT reason = c.settings == Settings::ReadOnly ? IDS_FILE_READ_ONLY
                            : geteuid() == 0                ? IDS_FILE_CHANGE_LOCKED
                                                            : IDS_FILE_NO_WRITE_PERMISSION;
        if (c.settings != Settings::Writable)
            expected.push_back(Str(IDS_SETTINGS_NOT_SAVED) + L"\n" + PathFromNative(settings) + L"\n" + Str(reason));
        EXPECT_EQ(boxes.Texts(), expected);
        // The box in both languages, for a look.
        for (const char* language : {"zh_cn", "en_us"}) {
            if (c.settings == Settings::Writable || !std::getenv("LS_SHOTS_DIR")) break;
            auto texts = std::make_shared<CLangResource>();
            ASSERT_TRUE(texts->Load(testkit::BinDir() + "/language/" + language + ".xml"));
            CLangResource::SetCurrent(texts);
            const std::wstring text = Str(IDS_SETTINGS_NOT_SAVED) + L"\n" + PathFromNative(settings) + L"\n" + Str(reason);
            auto box = CQtMessageBoxHost::CreateBox(frame.get(), MessageBoxCaption(MSG_KIND_ERROR), text,
                                                    MB_OK | MB_ICONERROR);
            box->show();
            QApplication::processEvents();
            const std::string name = std::string("settings_not_saved_") +
                                     (c.settings == Settings::ReadOnly ? "read_only_" : "unchangeable_") + language;
            EXPECT_TRUE(box->grab().save(QString::fromStdString(std::string(std::getenv("LS_SHOTS_DIR")) + "/" + name + ".png")));
            CLangResource::SetCurrent(nullptr);
        }
        locked.reset();
        struct stat st {};
        ASSERT_EQ(::stat(settings.c_str(), &st), 0);
        if (c.settings == Settings::ReadOnly) {
            EXPECT_EQ(st.st_mode & 0777, 0444u);
        }
        ::chmod(settings.c_str(), 0644);
        const std::string after = testkit::ReadFile(settings);
        if (c.settings == Settings::Writable) {
            EXPECT_NE(after.find("UpdateAutoCheck=1\r\n"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(MainFrameTest, ClosingAsksEveryPageAndStopsWhenOneRefuses) {
    RecordingPage::refuseClose = 12;
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(At("SaveDefault:0"), -1);
    EXPECT_EQ(At("CanClose:13"), -1);  // the rest are not asked
    EXPECT_TRUE(frame->IsStatusPollerRunning());

    RecordingPage::refuseClose = -1;
    devices.foundInterfaces = 2;
    Log().clear();
    EXPECT_TRUE(frame->CloseSequence());
    EXPECT_FALSE(frame->IsStatusPollerRunning());
    const int lastQuestion = At("CanClose:13");  // pages never built are not asked
    ASSERT_NE(lastQuestion, -1);
    EXPECT_LT(lastQuestion, At("Save:10"));
    EXPECT_LT(At("Save:10"), At("SaveDefault:0"));
    EXPECT_LT(At("SaveDefault:0"), At("Release:10"));
    EXPECT_EQ(devices.closeCalls, 2);
    EXPECT_EQ(frame->Tree()->topLevelItemCount(), 0);
}

TEST_F(MainFrameTest, StatusPollSkipsWhileACommandRuns) {
    DevStatusBytes recording;
    recording.Bytes[0] = 1;
    devices.status = recording;
    frame->SetRecordingState(0);
    frame->SetCommandFlag(1);
    frame->PollDeviceStatus();
    EXPECT_EQ(frame->GetRecordingState(), 0);
    frame->SetCommandFlag(0);
    frame->PollDeviceStatus();
    EXPECT_EQ(frame->GetRecordingState(), 1);

    // A model without status polling never asks.
    Switch(1);
    recording.Bytes[0] = 0;
    devices.status = recording;
    frame->PollDeviceStatus();
    EXPECT_EQ(frame->GetRecordingState(), 1);
}

TEST_F(MainFrameTest, RecordingStateChangesOnlyWhenTheDeviceTakesTheCommand) {
    frame->SetRecordingState(1);
    devices.commandResult = FALSE;
    frame->ExecuteCommand(ID_PAUSE_RECORD);
    EXPECT_TRUE(BoxShown(IDS_OPERATION_FAILED));
    EXPECT_EQ(frame->GetRecordingState(), 1);
    devices.commandResult = TRUE;
    frame->ExecuteCommand(ID_PAUSE_RECORD);
    EXPECT_EQ(frame->GetRecordingState(), 0);
    EXPECT_EQ(devices.recordingCalls, (std::vector<int>{0, 0}));
}

TEST_F(MainFrameTest, CloudPauseAsksFirst) {
    DevConnectInfo cloud;
    cloud.Model = 15;
    cloud.ConnKind = DevConnCloud;
    frame->SwitchDeviceType(cloud, FALSE);
    frame->SetRecordingState(1);
    boxes.answers = {IDNO};
    frame->ExecuteCommand(ID_PAUSE_RECORD);
    EXPECT_TRUE(BoxShown(IDS_CLOUD_PAUSE_CONFIRM));
    EXPECT_TRUE(devices.recordingCalls.empty());
}

TEST_F(MainFrameTest, ClearStorageCancelledSendsNothing) {
    boxes.answers = {IDCANCEL};
    frame->ExecuteCommand(ID_CLEAR_STORAGE);
    EXPECT_EQ(devices.clearCalls, 0);
    int dialogs = 0;
    GetShellDialogs().clearStorage = [&](QWidget*) { ++dialogs; };
    frame->ExecuteCommand(ID_CLEAR_STORAGE);
    EXPECT_EQ(devices.clearCalls, 1);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(MainFrameTest, DeviceArrivalAndRemovalShowTheirOwnTexts) {
    devices.foundInterfaces = 3;
    // Reported from any thread, heard on the UI thread.
    PostDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    EXPECT_TRUE(frame->StatusText().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->StatusText(), QString::fromStdWString(Str(IDS_DEVICE_ARRIVED)));
    EXPECT_EQ(devices.closeCalls, 0);
    devices.deviceCount = 0;
    frame->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    EXPECT_EQ(frame->StatusText(), QString::fromStdWString(Str(IDS_DEVICE_REMOVED)));
    EXPECT_EQ(devices.closeCalls, 3);
    EXPECT_FALSE(frame->Action(ID_DEVICE_INFO)->isEnabled());

    // A device of another model greys the device commands out.
    devices.deviceCount = 1;
    devices.detectedUsbModel.Model = 3;
    frame->OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    EXPECT_FALSE(frame->Action(ID_GET_DEVICE_CONFIG)->isEnabled());
    Switch(3);
    EXPECT_TRUE(frame->Action(ID_GET_DEVICE_CONFIG)->isEnabled());
}

// The device commands greyed for want of a device say so where the user
// points: the tool bar button's and the Device menu entry's tip.
TEST_F(MainFrameTest, CommandsGreyedWithoutADeviceSayToConnectOne) {
    GetShellDialogs().setRealTimeClock = [](QWidget*) {};
    frame->show();
    devices.deviceCount = 0;
    frame->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    const QString hint = QString::fromStdWString(L"没有连接设备：请先连接所选型号的设备。");
    // The tip the user gets pointing at a widget.
    auto tipOver = [](QWidget* w, QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return shown;
    };
    QToolBar* standard = frame->findChild<QToolBar*>(QStringLiteral("Standard"));
    ASSERT_TRUE(standard);
    for (UINT cmd : {ID_SET_REALTIME_CLOCK, ID_DEVICE_INFO, ID_GET_DEVICE_CONFIG}) {
        SCOPED_TRACE(cmd);
        QAction* action = frame->Action(cmd);
        EXPECT_FALSE(action->isEnabled());
        QWidget* button = standard->widgetForAction(action);
        ASSERT_TRUE(button);
        const QString tip = tipOver(button, button->rect().center());
        EXPECT_TRUE(tip.contains(hint)) << tip.toStdString();
        EXPECT_TRUE(tip.startsWith(QString::fromStdWString(Str(cmd == ID_SET_REALTIME_CLOCK ? 421 : cmd == ID_DEVICE_INFO ? 432 : 423))));
        EXPECT_EQ(action->statusTip(), hint);
    }
    QMenu* deviceMenu = frame->Action(ID_DEVICE_LOG)->associatedWidgets().value(0) ? qobject_cast<QMenu*>(frame->Action(ID_DEVICE_LOG)->associatedWidgets().value(0)) : nullptr;
    ASSERT_TRUE(deviceMenu);
    deviceMenu->popup(frame->mapToGlobal(QPoint(40, 40)));
    EXPECT_TRUE(tipOver(deviceMenu, deviceMenu->actionGeometry(frame->Action(ID_SET_REALTIME_CLOCK)).center()).contains(hint));
    deviceMenu->hide();
    // Commands a device-less window can run carry no such hint.
    EXPECT_FALSE(frame->Action(ID_SAVE_PROJECT_CONFIG)->toolTip().contains(hint));

    // With a device the hint goes.
    devices.deviceCount = 1;
    frame->OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    QAction* clock = frame->Action(ID_SET_REALTIME_CLOCK);
    EXPECT_TRUE(clock->isEnabled());
    EXPECT_EQ(clock->toolTip().toStdWString(), Str(421));
    EXPECT_TRUE(clock->statusTip().isEmpty());
}

TEST_F(MainFrameTest, BusyEventHoldsTheDeviceCommands) {
    CDeviceHold hold = CDeviceHold::Take(0);
    EXPECT_EQ(frame->GetCommandFlag(), 1);
    EXPECT_FALSE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
    frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
    EXPECT_TRUE(devices.writtenImages.empty());
    hold.Release();
    EXPECT_TRUE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
}

TEST_F(MainFrameTest, FactoryRestoreAsksFirstAndSaysWhatWasResetAndWhatFailed) {
    const std::wstring reset = Str(IDS_FACTORY_PAGES_RESET);
    struct Case {
        const char* name;
        int model;
        int firstPage;  // reloaded with the factory values
        int kind;
        int deviceCount;
        int answer;      // to the question
        BOOL restored;   // the device's answer
        std::wstring report;  // text of the box after the question; empty: none
        int factoryCalls;
    };
    const Case cases[] = {
        {"cancelled", 0, 10, DevConnUsb, 1, IDCANCEL, TRUE, L"", 0},
        {"no USB device", 0, 10, DevConnUsb, 0, IDOK, TRUE, reset + L"\n" + Str(IDS_FACTORY_NO_DEVICE), 0},
        {"USB device restored", 0, 10, DevConnUsb, 1, IDOK, TRUE, reset + L"\n" + Str(IDS_FACTORY_DONE), 1},
        {"USB device refuses", 0, 10, DevConnUsb, 1, IDOK, FALSE, reset + L"\n" + Str(IDS_FACTORY_FAILED), 1},
        {"CAN FD network device refuses", 15, 43, DevConnTervixFdNet, 1, IDOK, FALSE,
         reset + L"\n" + Str(IDS_FACTORY_FAILED), 1},
    };
    devices.acceptedPasswords = {L""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Switch(c.model, c.kind);
        devices.deviceCount = c.deviceCount;
        devices.factoryCalls = 0;
        devices.commandResult = c.restored;
        boxes.shown.clear();
        boxes.answers = {c.answer};
        Log().clear();
        frame->ExecuteCommand(ID_RESTORE_FACTORY_CONFIG);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown[0].text, Str(IDS_FACTORY_CONFIRM));
        EXPECT_EQ(boxes.shown[0].style & 0x0F, MB_OKCANCEL);
        EXPECT_EQ(At("Load:" + std::to_string(c.firstPage)) != -1, c.answer == IDOK);
        EXPECT_EQ(devices.factoryCalls, c.factoryCalls);
        if (c.report.empty()) EXPECT_EQ(boxes.shown.size(), 1u);
        else if (boxes.shown.size() == 2u) EXPECT_EQ(boxes.shown[1].text, c.report);
        else ADD_FAILURE() << "boxes shown: " << boxes.shown.size();
    }

    // A network device that refuses gets the reset configuration downloaded instead.
    Switch(8, DevConnTervixNet);
    Log().clear();
    devices.factoryCalls = 0;
    devices.commandResult = FALSE;
    boxes.answers = {IDOK};
    frame->ExecuteCommand(ID_RESTORE_FACTORY_CONFIG);
    EXPECT_LT(At("ResetToDefaults:8"), At("Load:30"));
    EXPECT_LT(At("Load:30"), At("DownloadToDevice:8"));
    EXPECT_EQ(devices.factoryCalls, 1);

    // A cloud device is not asked to restore anything: the reset configuration is downloaded.
    Switch(12, DevConnCloud);
    Log().clear();
    devices.factoryCalls = 0;
    boxes.answers = {IDOK};
    frame->ExecuteCommand(ID_RESTORE_FACTORY_CONFIG);
    EXPECT_LT(At("ResetToDefaults:12"), At("DownloadToDevice:12"));
    EXPECT_EQ(devices.factoryCalls, 0);

    // A restored network device offers to fetch its configuration.
    Switch(15, DevConnTervixFdNet);
    devices.commandResult = TRUE;
    GetShellDialogs().configTransfer = [](QWidget*, const ConfigTransferJob& job) {
        Log().push_back("Transfer:" + std::to_string(job.direction));
        return IDOK;
    };
    boxes.shown.clear();
    boxes.answers = {IDOK, IDOK};
    Log().clear();
    frame->ExecuteCommand(ID_RESTORE_FACTORY_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, reset + L"\r\n" + Str(IDS_FACTORY_DONE) + L"\r\n" + Str(IDS_FACTORY_FETCH_HINT));
    EXPECT_NE(At("Transfer:" + std::to_string(kTransferUpload)), -1);
}

TEST_F(MainFrameTest, ModelMenuChecksTheChosenModel) {
    QMenu* models = frame->DeviceButton()->menu();
    ASSERT_TRUE(models);
    auto checked = [&] {
        emit models->aboutToShow();
        std::vector<UINT> commands;
        for (QAction* a : models->actions())
            if (a->isChecked()) commands.push_back(a->data().toUInt());
        return commands;
    };
    frame->DeviceButton()->OnCommandChosen(32810);
    EXPECT_EQ(checked(), std::vector<UINT>{32810});
    // The network search's set-up makes a found device the device manager's
    // current one; the user still works on the chosen model.
    DevConnectInfo found;
    found.Model = 8;
    found.ConnKind = DevConnTervixNet;
    devices.SetCurDevice(found);
    EXPECT_EQ(checked(), std::vector<UINT>{32810});
    // A network model opened from a file stands under the network entry.
    testkit::WriteFile(folder.file("ke1.dtu"), "[GEN]\nDevType=8\n");
    picker.next = PathFromNative(folder.file("ke1.dtu"));
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_EQ(checked(), std::vector<UINT>{32818});
}

TEST_F(MainFrameTest, DeviceInfoOnACanFdNetworkDeviceShowsItsPageThenTheBoard) {
    DevConnectInfo net;
    net.Model = 15;
    net.ConnKind = DevConnTervixFdNet;
    frame->SwitchDeviceType(net, FALSE);
    devices.acceptedPasswords = {L""};
    BoardInfoRecord board{};
    board.fw_Version = 0x0123;
    board.hw_Version = 0x1234;
    std::memcpy(board.str_Serial_Num, "SN0001", 6);
    board.further[0] = 5;
    board.further[1] = 7;
    devices.boardInfo = board;
    std::wstring fw, hw, sn;
    QString pageWhenShown;
    GetShellDialogs().deviceInfo = [&](QWidget*, const std::wstring& f, const std::wstring& h, const std::wstring& s) {
        fw = f, hw = h, sn = s;
        pageWhenShown = CurrentPageId();
    };
    frame->ExecuteCommand(ID_DEVICE_INFO);
    EXPECT_EQ(pageWhenShown, "43");
    EXPECT_EQ(fw, L"1.23.7");
    EXPECT_EQ(hw, L"12.34.5");
    EXPECT_EQ(sn, L"SN0001");

    devices.boardInfo = std::nullopt;
    frame->ExecuteCommand(ID_DEVICE_INFO);
    EXPECT_TRUE(BoxShown(IDS_DEVICE_INFO_FAILED));
}

// The board's versions as each way of reaching a device reports them.
TEST_F(MainFrameTest, DeviceInfoReadsTheBoardVersionsAsTheConnectionReportsThem) {
    struct Case {
        const char* name;
        int model, kind;
        std::uint16_t fw, hw, extra0;
        const wchar_t* fwText;
        const wchar_t* hwText;
    };
    const Case cases[] = {
        {"USB: BCD", 0, DevConnUsb, 0x0123, 0x1234, 0x0042, L"1.23", L"12.34"},
        {"TERVIX network: the build from the low byte of extra word 0", 8, DevConnTervixNet, 0x0123, 0x0105, 0x1142,
         L"1.23.42", L"1.05"},
        {"cloud: version words", 12, DevConnCloud, 0x8203, 0x0105, 0x0042, L"0.2.3", L"1.5"},
    };
    devices.acceptedPasswords = {L""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Switch(c.model, c.kind);
        BoardInfoRecord board{};
        board.fw_Version = c.fw;
        board.hw_Version = c.hw;
        board.further[0] = c.extra0;
        std::memcpy(board.str_Serial_Num, "SN0002", 6);
        devices.boardInfo = board;
        std::wstring fw, hw, sn;
        GetShellDialogs().deviceInfo = [&](QWidget*, const std::wstring& f, const std::wstring& h,
                                           const std::wstring& s) { fw = f, hw = h, sn = s; };
        frame->ExecuteCommand(ID_DEVICE_INFO);
        EXPECT_EQ(fw, c.fwText);
        EXPECT_EQ(hw, c.hwText);
        EXPECT_EQ(sn, L"SN0002");
    }
}

// The mnemonic letter of a menu text ("文件(&F)" and "&File" both give F); null without one.
QChar Mnemonic(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

// Every menu and item has a Latin mnemonic of its own within its menu; texts
// with Chinese in them write it after the text, as "文件(&F)".
void ExpectLatinMnemonics(const QList<QAction*>& actions, const QString& where) {
    static const QRegularExpression trailing(QStringLiteral("\\(&[A-Z]\\)(\\.\\.\\.)?$"));
    std::set<QChar> used;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QString text = a->text();
        const QChar m = Mnemonic(text);
        EXPECT_TRUE(m >= 'A' && m <= 'Z') << where.toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(used.insert(m).second) << where.toStdString() << ": " << text.toStdString() << " repeats its letter";
        const bool latinOnly = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!latinOnly) {
            EXPECT_TRUE(trailing.match(text).hasMatch()) << text.toStdString();
        }
        if (QMenu* sub = a->menu()) ExpectLatinMnemonics(sub->actions(), text);
    }
}

TEST_F(MainFrameTest, EveryMenuHasALatinMnemonicAndTheAcceleratorsShow) {
    for (const char* file : {"zh_cn.xml", "en_us.xml"}) {
        SCOPED_TRACE(file);
        auto language = std::make_shared<CLangResource>();
        ASSERT_TRUE(language->Load(folder.file(std::string("language/") + file)));
        CLangResource::SetCurrent(language);
        frame->OnLanguageChanged(0);
        ExpectLatinMnemonics(frame->menuBar()->actions(), QStringLiteral("menu bar"));
    }
    // The accelerators sit on the menu items, so the menus show them.
    EXPECT_EQ(frame->Action(ID_LOAD_PROJECT_CONFIG)->shortcut(), QKeySequence(QKeySequence::Open));
}

// The accelerator table holds Ctrl+O and Ctrl+N, for the framework's open and
// new: here Ctrl+O opens a configuration, the one file the program opens, and
// Ctrl+N, with no document to make, does nothing (no picker whose choice goes
// nowhere). Ctrl+S is the user's to give in the customise sheet.
TEST_F(MainFrameTest, AcceleratorsReachTheFileCommands) {
    frame->show();
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), testkit::kHangBoundMs));
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    // One picker opened (and was cancelled: nothing was loaded or saved).
    ASSERT_EQ(picker.filters.size(), 1u);
    EXPECT_NE(picker.filters[0].find(L"*.json"), std::wstring::npos);
    EXPECT_EQ(At("SaveToFile:0"), -1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrameTest, PickersOfferEveryConfigurationKindAndStartWhereTheUserWas) {
    // First time: the user's documents (or home), never the program's own folder.
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(picker.starts.size(), 1u);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(QString::fromStdWString(picker.starts[0]), QFileInfo(documents).isDir() ? documents : QDir::homePath());
    EXPECT_EQ(picker.filters[0], Str(IDS_FILTER_ALL_CONFIGS) + L"|*.dtu;*.json|" + Str(IDS_FILTER_INI_CONFIGS) + L"|*.dtu|" +
                                     Str(IDS_FILTER_JSON_CONFIGS) + L"|*.json|" + Str(IDS_FILTER_ALL_FILES) + L"|*.*||");

    // A CAN FD model saves JSON: its kind comes first and gives the extension.
    testkit::TempDir projects;
    picker.next = PathFromNative(projects.file("project"));
    Switch(22);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    EXPECT_EQ(picker.exts.back(), L"json");
    EXPECT_TRUE(picker.filters.back().starts_with(Str(IDS_FILTER_JSON_CONFIGS) + L"|*.json|"));
    Switch(0);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    EXPECT_EQ(picker.exts.back(), L"dtu");

    // The next picker starts in the folder used last, also after a restart.
    frame->ExecuteCommand(ID_EXPORT_CONFIG);
    EXPECT_EQ(picker.starts.back(), PathFromNative(projects.path()));
    frame.reset();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    picker.next.clear();
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_EQ(picker.starts.back(), PathFromNative(projects.path()));
}

TEST_F(MainFrameTest, ViewToolbarLeavesTheModelPickerAndBarsHaveNames) {
    frame->show();
    QToolBar* devList = frame->findChild<QToolBar*>(QStringLiteral("DevList"));
    QToolBar* standard = frame->findChild<QToolBar*>(QStringLiteral("Standard"));
    ASSERT_TRUE(devList && standard);
    frame->ExecuteCommand(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(standard->isVisible());
    EXPECT_TRUE(devList->isVisible());
    EXPECT_TRUE(frame->DeviceButton()->isVisible());
    frame->ExecuteCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(standard->isVisible());

    // The bars' context menu names them in the language, and cannot hide the picker.
    EXPECT_EQ(standard->windowTitle(), QString::fromStdWString(Str(IDS_TOOLBAR_STANDARD)));
    EXPECT_EQ(devList->windowTitle(), QString::fromStdWString(Str(IDS_TOOLBAR_DEVLIST)));
    std::unique_ptr<QMenu> context(frame->createPopupMenu());
    ASSERT_TRUE(context);
    QStringList shown;
    for (QAction* a : context->actions())
        if (a->isVisible()) shown << a->text();
    EXPECT_TRUE(shown.contains(standard->windowTitle()));
    EXPECT_FALSE(shown.contains(devList->windowTitle()));
    EXPECT_FALSE(shown.contains(QStringLiteral("DevList")));
}

TEST_F(MainFrameTest, CommandsThatOnlyOpenADialogWaitForIt) {
    frame->UpdateCommandUI();
    for (UINT cmd : {ID_PASSWORD_MANAGER, ID_DEVICE_LOG, ID_DBC_FILE_MANAGER, ID_SET_REALTIME_CLOCK}) {
        SCOPED_TRACE(cmd);
        EXPECT_FALSE(frame->Action(cmd)->isEnabled());
    }
    // The device button's menu, as it fills itself each time it opens.
    QMenu& models = *frame->DeviceButton()->menu();
    emit models.aboutToShow();
    auto entry = [&](int model) {
        for (QAction* a : models.actions())
            if (a->data().toUInt() == static_cast<UINT>(GetModelMenuCommandId(model))) return a;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_TRUE(entry(kChoiceNetworkDevice) && entry(kChoiceCloudDevice) && entry(0));
    EXPECT_FALSE(entry(kChoiceNetworkDevice)->isEnabled());
    EXPECT_FALSE(entry(kChoiceCloudDevice)->isEnabled());
    EXPECT_TRUE(entry(0)->isEnabled());

    // Filling a slot is all a dialog needs to do.
    int opened = 0;
    GetShellDialogs().passwordManager = [&](QWidget*) { ++opened; };
    GetShellDialogs().searchNetDevices = [](QWidget*, DevConnectInfo&) { return false; };
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->Action(ID_PASSWORD_MANAGER)->isEnabled());
    frame->ExecuteCommand(ID_PASSWORD_MANAGER);
    EXPECT_EQ(opened, 1);
    emit models.aboutToShow();
    EXPECT_TRUE(entry(kChoiceNetworkDevice)->isEnabled());
    EXPECT_FALSE(entry(kChoiceCloudDevice)->isEnabled());
}

}  // namespace

}  // namespace shelltest
