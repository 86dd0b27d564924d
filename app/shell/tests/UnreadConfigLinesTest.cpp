// The lines of a configuration file that a load cannot read, as the user
// meets them: named when a file is opened, named at start-up for a default
// file, and a default file with such lines kept beside before the defaults
// are saved over it.
#include "app/shell/frame/MainFrame.h"

#include <cstring>

#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgIni.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniChannelSections.h"
#include "app/config/UnreadLinesText.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "app/shell/tests/ShellTestKit.h"
#include "foundation/Utility.h"
#include "testkit/OutsideReaders.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // For people to look at (LS_SHOTS_DIR): the box that `open` (a File > Open)
    // shows, opened once in Chinese and once in English, and the screen
    // under it.
    void ShotBoxes(const std::string& name, const std::function<void()>& open) {
        const char* dir = std::getenv("LS_SHOTS_DIR");
        if (!dir || !*dir) return;
        const auto before = CLangResource::Current();
        for (const std::string language : {"zh", "en"}) {
            if (language == "en") {
                auto english = std::make_shared<CLangResource>();
                ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
                CLangResource::SetCurrent(english);
            }
            boxes.shown.clear();
            open();
            ASSERT_EQ(boxes.shown.size(), 1u);
            // The box as the user gets it: its caption and icon too.
            auto box = CQtMessageBoxHost::CreateBox(frame.get(), boxes.shown[0].caption, boxes.Texts()[0],
                                                    boxes.shown[0].style);
            box->show();
            QCoreApplication::processEvents();
            const QString file = QString("%1/%2-%3").arg(dir, QString::fromStdString(name), QString::fromStdString(language));
            EXPECT_TRUE(box->grab().save(file + ".png"));
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file + "-screen.png"));
        }
        CLangResource::SetCurrent(before);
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

std::string ShippedFile(int model) {
    return testkit::ReadFile(testkit::SourceDir() + "/app/files/config/" + PathToNative(GetModelDefaultConfigFile(model)));
}

// The line of the box that names a setting: the one that begins with `name`;
// empty when the box names none so.
std::wstring LineNaming(const std::wstring& box, const std::wstring& name) {
    for (size_t from = 0; from <= box.size();) {
        const size_t end = std::min(box.find(L'\n', from), box.size());
        const std::wstring line = box.substr(from, end - from);
        if (line.rfind(name, 0) == 0) return line;
        from = end + 1;
    }
    return {};
}

// The 1-based number of the line that `at` stands in.
std::wstring LineNumberAt(const std::string& text, size_t at) {
    return std::to_wstring(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1);
}

// A file cut inside a value ("LPort=1080" cut to "LPort=10"): the box names the
// line with the value the configuration now holds, and a save and an export
// write that value. The cut line is no proof of its value: LPort takes the
// value of a missing key, 1080.
TEST_F(UnreadConfigLinesTest, AValueCutShortIsNamedWithTheValueASaveWrites) {
    constexpr int kKa1 = 2;
    OpenFrame();
    const std::string whole = ShippedFile(kKa1);
    const size_t lport = whole.find("LPort=1080\r\n", whole.find("[NET]\r\n"));
    ASSERT_NE(lport, std::string::npos);
    const std::string path = folder.file("ka1-cut.dtu");
    testkit::WriteFile(path, whole.substr(0, lport + 8));  // "LPort=10"
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::wstring named = L"第" + LineNumberAt(whole, lport) + L"行 [NET] LPort：";
    EXPECT_EQ(LineNaming(boxes.Texts()[0], named),
              named + L"最后一行没有行尾，文件可能不完整（被截断）；现取值为 1080")
        << QString::fromStdWString(boxes.Texts()[0]).toStdString();

    const std::string saved = folder.file("saved.dtu"), exported = folder.file("exported.ccfg");
    picker.next = PathFromNative(saved);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    picker.next = PathFromNative(exported);
    frame->ExecuteCommand(ID_EXPORT_CONFIG);
    EXPECT_EQ(testkit::ReadIniWithConfigParser(saved)["NET/LPort"], "1080");
    EXPECT_EQ(testkit::ReadIniWithConfigParser(exported)["NET/LPort"], "1080");
    ShotBoxes("unread-value-cut", [&] {
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    });
}

// Numbers a classic file holds that its settings cannot hold as written: each
// named with what the file holds and the value held, which a save writes.
// The values held are those of the format's reading rules: the low bits of a
// number for a narrower setting, the decimal prefix (0 for none).
TEST_F(UnreadConfigLinesTest, ANumberOutOfItsRangeIsNamedWithTheValueHeld) {
    OpenFrame();
    std::string text = Kd3File();
    const size_t can0 = text.find("[CAN0]\r\n"), can1 = text.find("[CAN1]\r\n");
    text.replace(text.find("BpsBRP=5\r\n", can0), 8, "BpsBRP=-5");
    text.replace(text.find("BpsSeg1=3\r\n", can0), 9, "BpsSeg1=abc");
    text.replace(text.find("BpsBRP=7\r\n", can1), 8, "BpsBRP=99999999999");
    // A port of 0 is taken as the default port: a number of its range, held otherwise by its rule.
    text.replace(text.find("LPort=1080\r\n", text.find("[NET]\r\n")), 10, "LPort=0");
    const std::string path = folder.file("kd3-numbers.dtu");
    testkit::WriteFile(path, text);
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::wstring box = boxes.Texts()[0];
    EXPECT_EQ(LineNaming(box, L"[CAN0] BpsBRP："), L"[CAN0] BpsBRP：文件中的值 -5 超出该配置项的取值范围；现取值为 65531")
        << QString::fromStdWString(box).toStdString();
    EXPECT_EQ(LineNaming(box, L"[CAN0] BpsSeg1："), L"[CAN0] BpsSeg1：文件中的值 abc 不是数字；现取值为 0");
    EXPECT_EQ(LineNaming(box, L"[CAN1] BpsBRP："),
              L"[CAN1] BpsBRP：文件中的值 99999999999 超出该配置项的取值范围；现取值为 65535");
    EXPECT_EQ(LineNaming(box, L"[NET] LPort："), L"[NET] LPort：文件中的值为 0，该配置项按其规则另取其值；现取值为 1080");
    EXPECT_EQ(StoredBrp(0), 65531);
    EXPECT_EQ(StoredBrp(1), 65535);

    const std::string saved = folder.file("saved.dtu");
    picker.next = PathFromNative(saved);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    const testkit::IniAsRead read = testkit::ReadIniWithConfigParser(saved);
    EXPECT_EQ(read["CAN0/BpsBRP"], "65531");
    EXPECT_EQ(read["CAN0/BpsSeg1"], "0");
    EXPECT_EQ(read["CAN1/BpsBRP"], "65535");
    EXPECT_EQ(read["NET/LPort"], "1080");
    ShotBoxes("unread-numbers", [&] {
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    });
}

// A CAN FD document with CAN0's "Enable" missing, a "BRP" written twice (5
// before 1), the "Cloud" object written twice, a DBC flag its triggers do
// not give and a filter rule with one end of a pair: each named with the
// value held (the first of two counts), and jq reads that value in the saved
// file; the rule keeps only what it can use.
TEST_F(UnreadConfigLinesTest, ADocumentsMissingAndDoubledMembersAreNamedWithTheValuesHeld) {
    constexpr int kFd = 15;
    OpenFrame();
    std::string text = ShippedFile(kFd);
    const size_t can0 = text.find("\"CAN0\":");
    const std::string enable = "\t\t\t\"Enable\":\t1,\n";
    text.erase(text.find(enable, can0), enable.size());
    const size_t brp = text.find("\"BRP\":\t1", text.find("\"NominalBaud\":", can0));
    text.insert(brp, "\"BRP\":\t5,\n\t\t\t\t");
    const size_t cloud = text.find("\t\"Cloud\":");
    const size_t cloudEnd = text.find("\t},\n", cloud) + 4;
    std::string otherCloud = text.substr(cloud, cloudEnd - cloud);
    otherCloud.replace(otherCloud.find("\"Enable\":\t0"), 11, "\"Enable\":\t1");
    text.insert(cloud, otherCloud);
    // A DBC flag set by hand: the flags follow the triggers, and no trigger decodes CAN0.
    const size_t dbc0 = text.find("\"Enable\":\t0", text.find("\"CAN0\":", text.find("\"DBC\":")));
    text.replace(dbc0, 11, "\"Enable\":\t1");
    // A filter rule with an identifier range of one end and a data pattern without its mask.
    const size_t rules = text.find("\"Rules\":\t{", text.find("\"Filter\":")) + 10;
    text.insert(rules, "\n\t\t\t\"Rule0\":\t{\"Err\": 0, \"Chn\": 0, \"BeginID\": 256, \"FilterData\": [1]}");
    const std::string path = folder.file("fd.json");
    testkit::WriteFile(path, text);
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // These and nothing else: the second "Cloud" is named with the first.
    EXPECT_EQ(boxes.Texts()[0], LoadLangString(4830) + L"\n" + picker.next +
                                    L"\nCAN/CAN0/Enable：文件中没有这个成员；现取值为 0"
                                    L"\nCAN/CAN0/NominalBaud/BRP：在文件中出现了两次，采用第一个；现取值为 5"
                                    L"\nFilter/Rules/Rule0/BeginID：不被采用：文件中缺少与之配对的成员"
                                    L"\nFilter/Rules/Rule0/FilterData：不被采用：文件中缺少与之配对的成员"
                                    L"\nCloud：在文件中出现了两次，采用第一个"
                                    L"\nDBC/CAN0/Enable：文件中的值为 1，该配置项按其规则另取其值；现取值为 0");

    const std::string saved = folder.file("saved.json");
    picker.next = PathFromNative(saved);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    EXPECT_EQ(testkit::RunJq("[.CAN.CAN0.Enable, .CAN.CAN0.NominalBaud.BRP, .Cloud.Enable, .DBC.CAN0.Enable]", saved).out,
              "[0,5,1,0]\n");
    EXPECT_EQ(testkit::RunJq(".Filter.Rules.Rule0", saved).out, "{\"Err\":0,\"Chn\":0}\n");
    ShotBoxes("unread-members", [&] {
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    });
}

// The byte-order mark some editors put before the text is the mark: read as
// text it ran into "[CAN0]", CAN0's settings took their defaults, and the box
// named eight lines of garbled text before the first section.
TEST_F(UnreadConfigLinesTest, AFileBehindAByteOrderMarkLoadsWhole) {
    OpenFrame();
    const std::string path = folder.file("kd3-marked.dtu");
    testkit::WriteFile(path, "\xEF\xBB\xBF" + Kd3File());
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    EXPECT_TRUE(boxes.shown.empty()) << QString::fromStdWString(boxes.Texts().at(0)).toStdString();
    EXPECT_EQ(StoredBrp(0), 5);
    EXPECT_EQ(StoredBrp(1), 7);
    EXPECT_EQ(frame->GetSelectedModel(), kKd3);
}

// The box leads with what the load cost: a section missing (its settings on
// their defaults) and a value held otherwise come before a key no model reads
// and the text before the first section, whatever their order in the file;
// what "... and n more" leaves out costs the least. It is a warning in the
// language of the screen, with the warning's icon.
TEST_F(UnreadConfigLinesTest, TheBoxLeadsWithWhatTheLoadCost) {
    OpenFrame();
    std::string text = Kd3File();
    const size_t gps = text.find("[GPS]\r\n");
    const size_t next = text.find("\r\n[", gps + 7) + 2;
    text.erase(gps, next - gps);
    text.replace(text.find("BpsBRP=5\r\n"), 8, "BpsBRP=x5");
    text.insert(text.find("[CAN1]\r\n") + 8, "Colour=blue\r\n");
    std::string before;
    for (int i = 0; i < 9; ++i) before += "garbage " + std::to_string(i) + "\r\n";
    const std::string path = folder.file("kd3-costs.dtu");
    testkit::WriteFile(path, before + text);
    picker.next = PathFromNative(path);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    std::vector<std::wstring> lines;
    const std::wstring box = boxes.Texts()[0];
    for (size_t from = 0; from <= box.size();) {
        const size_t end = std::min(box.find(L'\n', from), box.size());
        lines.push_back(box.substr(from, end - from));
        from = end + 1;
    }
    ASSERT_GE(lines.size(), 6u) << QString::fromStdWString(box).toStdString();
    EXPECT_EQ(lines[2].rfind(L"[GPS]：", 0), 0u) << QString::fromStdWString(box).toStdString();
    EXPECT_EQ(lines[3].rfind(L"[CAN0] BpsBRP：", 0), 0u) << QString::fromStdWString(box).toStdString();
    EXPECT_EQ(lines[4].rfind(L"[CAN1] Colour：", 0), 0u) << QString::fromStdWString(box).toStdString();
    EXPECT_EQ(lines.back(), FillPlaceholders(LoadLangString(4797), {L"4"}));
    EXPECT_EQ(boxes.shown[0].caption, L"警告");
    EXPECT_EQ(boxes.shown[0].style, MB_ICONWARNING);
    ShotBoxes("unread-costs", [&] {
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    });
}

// An INI value holding '=' is read up to it, as the devices read it: the box
// names the line with the whole text the file holds and the value held, read
// as the file's texts read (here UTF-8 throughout: no mojibake of the legacy
// code page), and a save writes the value held.
TEST_F(UnreadConfigLinesTest, AValueHoldingAnEqualsSignIsNamedWithTheValueHeld) {
    constexpr int kKe2 = 12;
    OpenFrame();
    std::string text = ShippedFile(kKe2);
    const size_t path = text.find("RPath=", text.find("[FTrans]\r\n"));
    ASSERT_NE(path, std::string::npos);
    const std::string value = "/\xE4\xB8\x8A\xE4\xBC\xA0/run=7/";  // /上传/run=7/ in UTF-8
    text.replace(path + 6, text.find("\r\n", path) - path - 6, value);
    const std::string file = folder.file("ke2-equals.dtu");
    testkit::WriteFile(file, text);
    picker.next = PathFromNative(file);
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::wstring named = L"第" + LineNumberAt(text, path) + L"行 [FTrans] RPath：";
    EXPECT_EQ(LineNaming(boxes.Texts()[0], named),
              named + L"值中含有“=”，只读到它之前：/\u4e0a\u4f20/run=7/；现取值为 /\u4e0a\u4f20/run")
        << QString::fromStdWString(boxes.Texts()[0]).toStdString();
    const std::string saved = folder.file("ke2-saved.dtu");
    picker.next = PathFromNative(saved);
    frame->ExecuteCommand(ID_SAVE_PROJECT_CONFIG);
    EXPECT_NE(testkit::ReadFile(saved).find("\r\nRPath=/\xE4\xB8\x8A\xE4\xBC\xA0/run\r\n"), std::string::npos);
    ShotBoxes("unread-equals", [&] {
        picker.next = PathFromNative(file);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    });
}

// A password holding '=' is named as any value, but its values are masked as
// its field masks them; a file whose texts read alike in the legacy page and in
// UTF-8 (é alone is the GBK bytes of 茅) opens in the legacy page and says so.
TEST_F(UnreadConfigLinesTest, APasswordIsNamedMaskedAndAReadingInDoubtIsSaid) {
    constexpr int kKe2 = 12;
    OpenFrame();
    struct Case {
        const char* key;
        std::string value;
        const char* shot;
    };
    const Case cases[] = {{"UPasswd=", "qx=zw", "unread-equals-password"}, {"RPath=", "/\xC3\xA9", "reading-in-doubt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        std::string text = ShippedFile(kKe2);
        const size_t at = text.find(std::string("\r\n") + c.key, text.find("[FTrans]\r\n")) + 2;
        ASSERT_NE(at, std::string::npos + 2);
        const size_t from = at + std::strlen(c.key);
        text.replace(from, text.find("\r\n", at) - from, c.value);
        const std::string file = folder.file(std::string(c.shot) + ".dtu");
        testkit::WriteFile(file, text);
        boxes.shown.clear();
        picker.next = PathFromNative(file);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        ASSERT_EQ(boxes.shown.size(), 1u);
        const std::string box = QString::fromStdWString(boxes.Texts()[0]).toStdString();
        if (c.value == "qx=zw") {
            EXPECT_NE(box.find("UPasswd"), std::string::npos) << box;
            EXPECT_EQ(box.find("qx"), std::string::npos) << box;
            EXPECT_EQ(box.find("zw"), std::string::npos) << box;
        } else {
            EXPECT_NE(box.find("CP936 (GBK)"), std::string::npos) << box;
            EXPECT_NE(box.find("UTF-8"), std::string::npos) << box;
        }
        ShotBoxes(c.shot, [&] {
            picker.next = PathFromNative(file);
            frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        });
    }
}

// Files cut before they tell their model: refused as cut, not as no
// configuration at all. A model line without its line end (a kw file cut
// right after "DevType=1") tells no model: read as model 1 it replaced that
// model's configuration and switched the window to it.
TEST_F(UnreadConfigLinesTest, AFileCutBeforeItTellsItsModelIsRefusedAsCut) {
    constexpr int kKb2 = 1, kKw = 10;
    OpenFrame();
    const std::wstring cutText = L"文件提前结束，可能在复制时（从存储卡或设备）被截断，无法确定其设备型号。请重新复制完整的文件后再打开。";
    const std::string kw = ShippedFile(kKw), kd3 = Kd3File(), fd = ShippedFile(16);
    struct Case {
        const char* what;
        std::string text;
        std::wstring reason;
    };
    const Case cases[] = {
        {"a kw file cut right after DevType=1", kw.substr(0, kw.find("DevType=10") + 9), cutText},
        {"a kd3 file cut before its GEN section", kd3.substr(0, kd3.find("[GEN]")), cutText},
        {"a CAN FD document cut in half", fd.substr(0, fd.size() / 2), cutText},
        {"an INI text of no configuration", "[Colours]\r\nSky=blue\r\n", L"该文件不是任何设备型号的配置文件。"},
    };
    std::string kb2Before;
    ASSERT_TRUE(dynamic_cast<CDeviceCfgIni*>(CDeviceCfgMgr::GetInstance()->GetCfg(kKb2)));
    kb2Before = dynamic_cast<CDeviceCfgIni*>(CDeviceCfgMgr::GetInstance()->GetCfg(kKb2))->BuildFileImage();
    const int shown = frame->GetSelectedModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        const std::string path = folder.file("cut.dtu");
        testkit::WriteFile(path, c.text);
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], LoadLangString(439) + L"\n" + picker.next + L"\n" + c.reason);
        EXPECT_EQ(frame->GetSelectedModel(), shown);
        EXPECT_EQ(dynamic_cast<CDeviceCfgIni*>(CDeviceCfgMgr::GetInstance()->GetCfg(kKb2))->BuildFileImage(), kb2Before);
    }
    ShotBoxes("config-cut-short", [&] {
        const std::string path = folder.file("cut.dtu");
        testkit::WriteFile(path, cases[0].text);
        picker.next = PathFromNative(path);
        frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    });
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
