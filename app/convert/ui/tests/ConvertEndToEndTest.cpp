// The page with the real export library: a folder of generated record files
// scanned, one file unchecked, the rest converted to ASC, and the output read
// back: its frame lines counted; the bar and the log of a run stopped, of one
// that failed, of one "abort" ended at a damaged file and of one that cannot
// make its target folder on a read-only disk.
#include "ConvertUiTestUtil.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ui/AdvancedSetting.h"
#include "app/convert/ui/InfoDisplayDlg.h"
#include "app/convert/ui/ListCtrlEx.h"
#include "app/convert/ConvertSettingsFile.h"
#include "app/comm/SigCodecModule.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "recfiles/framexport/FrameXportMgr.h"
#include "app/convert/tests/ConvertTestUtil.h"
#include "app/kit/RangeSlider.h"
#include "app/kit/ReportList.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TabHost.h"
#include "testkit/ForeignTexts.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/SpanShapes.h"
#include "testkit/VirtualScreen.h"
#include "testkit/diskroom/DiskRoom.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageChecks.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QProgressBar>
#include <QRadioButton>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace convui {
namespace fs = std::filesystem;

namespace {

// Whether a row of the message log (after its time stamp) is the text.
bool HasLogRow(const CDataConverter& page, const std::wstring& text) {
    const CListCtrlEx* log = page.InfoPanel()->List();
    for (int row = 0; row < log->RowCount(); ++row)
        if (log->RowText(row).mid(15).toStdWString() == text) return true;
    return false;
}

// The page on the export library as the program loads it.
std::shared_ptr<CFrameXportModule> RealLibrary() {
    auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    EXPECT_TRUE(module->IsLoaded()) << module->Error();
    return module;
}

// The source folder scanned into `rows` rows, the format and the target chosen.
void ScanAndChoose(ConvPage& c, const std::string& src, int rows, int type, const std::string& dst) {
    CDataConverter& page = *c.page;
    c.Scan(convtest::W(src));
    ASSERT_EQ(page.FileList()->List()->RowCount(), rows);
    auto* combo = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    combo->setCurrentIndex(combo->findData(type));
    emit combo->activated(combo->currentIndex());
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));
}

// A choice on the advanced tab, as the user makes it there.
void ChooseAdvanced(CDataConverter& page, int radio) {
    page.UpperTabs()->setCurrentIndex(1);
    page.Advanced()->Ctrl<QRadioButton>(radio)->click();
    page.UpperTabs()->setCurrentIndex(0);
}

// Frame lines of an ASC file ("<time> <channel> <id> Rx d <len> <bytes>").
int AscFrames(const std::string& path) {
    std::istringstream in(testkit::ReadFile(path));
    int frames = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.find(" Rx ") != std::string::npos)
            ++frames;
    return frames;
}

// Starts the conversion the page is set up for and waits for its end: the
// ASC frames its outputs hold (-1 when it did not end in success).
int ConvertToAsc(ConvPage& c, CDataConverter& page, const std::string& dst) {
    c.h.boxes.answers = {IDNO};
    c.h.Click(IDC_CONV_START);
    if (!testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound)) return -1;
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";
    if (c.h.boxes.Texts() != std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) return -1;
    int converted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dst))
        if (entry.path().extension() == ".asc") converted += AscFrames(entry.path().string());
    return converted;
}

TEST(ConvertEndToEnd, ScanUncheckConvertToAsc) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    using convtest::Frame;
    convtest::WriteV3(src + "/a.CRF", {Frame(t0, 0x100, {1, 2}), Frame(t0 + 1000000, 0x101, {3})});
    convtest::WriteV3(src + "/b.CRF", {Frame(t0 + 2000000, 0x200, {4})});
    convtest::WriteV3(src + "/c.CRF", {Frame(t0 + 3000000, 0x300, {5}), Frame(t0 + 3500000, 0x301, {6}),
                                       Frame(t0 + 4000000, 0x302, {7})});

    const auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    ConvPage c({}, CFrameXportModule::Factory(module));
    CDataConverter& page = c.Open();
    ASSERT_TRUE(page.State().IsBound());
    c.Scan(convtest::W(src));
    CReportList* list = page.FileList()->List();
    ASSERT_EQ(list->RowCount(), 3);
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->Text(row, 0).endsWith(QStringLiteral("b.CRF"))) list->SetChecked(row, false);

    auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    type->setCurrentIndex(type->findData(kExportAsc));
    emit type->activated(type->currentIndex());
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));
    ChooseAdvanced(page, IDC_ADV_PER_SOURCE);

    c.h.boxes.answers = {IDNO};
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    ASSERT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";

    EXPECT_EQ(AscFrames(dst + "/CAN0_CHANNEL/CH0_a.asc"), 2);
    EXPECT_EQ(AscFrames(dst + "/CAN0_CHANNEL/CH0_c.asc"), 3);
    EXPECT_FALSE(fs::exists(dst + "/CAN0_CHANNEL/CH0_b.asc")) << "the unchecked file is not converted";
}

// Folders and names as users name them, through the page. The folders come
// from the settings file as the program wrote it (in the legacy code page
// where their letters fit it, as an earlier version wrote them, else UTF-8
// with a mark): the source folder is scanned at the start (its file listed by
// its name), the DBC file in a folder of such a name is loaded, and the runs
// into a target folder of the name (the DBC-decoded CSV, MAT with the page's
// codec, ASC with the name as the output's name text) convert every frame with
// result 0 and open that folder; every file lies on disk under the name's
// UTF-8 bytes, and the close stores the folders as typed.
TEST(ConvertEndToEnd, FoldersAndNamesOfAnyScript) {
    const auto codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    ASSERT_TRUE(codec->IsLoaded());
    const auto library = RealLibrary();
    testkit::TempDir dir;
    const std::uint64_t t0 = 1455874201ull * 1000000;
    constexpr int kCycles = 6;
    std::vector<std::string> mats;  // read by scipy at the end
    for (std::size_t i = 0; i < testkit::FolderNames().size(); ++i) {
        const std::string name = plat::WideToUtf8(testkit::FolderNames()[i]);
        const std::string leaf = name.substr(name.rfind('/') + 1);
        SCOPED_TRACE(name);
        const std::string out = dir.file("out" + std::to_string(i));
        const std::string src = dir.file("src/" + name), dst = out + "/" + name, dbc = dir.file("dbc/" + name);
        fs::create_directories(src);
        fs::create_directories(dbc);
        // Cycles of 100 ms: 0x100 with a counter, then 0x200 with a level; a timed recording of both.
        std::vector<convtest::rg::V3Frame> frames;
        for (int k = 0; k < kCycles; ++k) {
            const auto count = static_cast<std::uint8_t>(k);
            frames.push_back(convtest::Frame(t0 + k * 100000ull, 0x100, {count, 0, 0, 0, 0, 0, 0, 0}));
            frames.push_back(convtest::Frame(t0 + k * 100000ull + 10000 + (k % 3) * 100, 0x200, {0xC8, 0x00}));
        }
        convtest::WriteV3(src + "/" + leaf + ".CRF", frames);
        ASSERT_TRUE(testkit::WriteFile(src + "/" + leaf + ".ini",
                                       "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=2\r\n"
                                       "[TRG0]\r\nIdS=256\r\n[TRG1]\r\nIdS=512\r\n"));
        const std::string dbcFile = dbc + "/" + leaf + ".dbc";
        ASSERT_TRUE(testkit::WriteFile(dbcFile, "VERSION \"\"\n\n"
                                                "BO_ 256 Engine: 8 Ecu\n SG_ Count : 0|8@1+ (1,0) [0|255] \"\" Dash\n\n"
                                                "BO_ 512 Body: 2 Ecu\n SG_ Level : 0|16@1+ (0.5,0) [0|0] \"\" Dash\n"));

        ConvPage c(codec, CFrameXportModule::Factory(library));
        const std::string settings = c.h.Folder() + "/config.ini";
        const std::pair<const wchar_t*, std::string> folders[] = {
            {L"srcpath", src}, {L"dstpath", dst}, {L"dbcpath", dbcFile}};
        for (const auto& [key, value] : folders)
            ASSERT_TRUE(plat::WriteProfileString(settings, L"PATH", key, convtest::W(value)));
        ASSERT_TRUE(plat::WriteProfileString(settings, L"SEL", L"nto", std::to_wstring(kExportCsvDbc)));
        ASSERT_TRUE(testkit::WriteFile(c.h.Folder() + "/signals.txt", "Body:Level;Engine:Count;"));
        CDataConverter& page = c.Open();
        CReportList* list = page.FileList()->List();
        ASSERT_EQ(list->RowCount(), 1);
        EXPECT_EQ(list->Text(0, 0).toStdWString(), convtest::W(src + "/" + leaf + ".CRF"));

        const auto run = [&](int type) {
            auto* combo = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
            combo->setCurrentIndex(combo->findData(type));
            emit combo->activated(combo->currentIndex());
            c.h.boxes.shown.clear();
            c.h.desktop.folders.clear();
            c.h.boxes.answers = {IDYES};
            c.h.Click(IDC_CONV_START);
            ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
            EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";
            EXPECT_EQ(c.h.desktop.folders, std::vector<std::wstring>{convtest::W(dst)});
        };
        run(kExportCsvDbc);
        run(kExportMat);
        // Letters beyond a keyboard's keys come as an input method commits them.
        auto* nameEdit = page.General()->Ctrl<QLineEdit>(IDC_GEN_NAME);
        TypeInto(nameEdit, "");
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromStdString(leaf));
        QApplication::sendEvent(nameEdit, &commit);
        ASSERT_EQ(nameEdit->text().toStdString(), leaf);
        auto* mode = page.General()->Ctrl<QComboBox>(IDC_GEN_NAME_MODE);
        mode->setCurrentIndex(mode->findData(1));  // the name text and a number
        emit mode->activated(mode->currentIndex());
        run(kExportAsc);

        // The listing's bytes are the name's UTF-8 bytes; every frame is there.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), out).string());
        std::sort(files.begin(), files.end());
        const std::string channel = name + "/CAN0_CHANNEL/CH0_";
        // (Named after the target folder, then after the name text.)
        const std::string named = channel + leaf + "0";
        EXPECT_EQ(files, (std::vector<std::string>{named + ".asc", named + ".csv", named + ".mat"}));
        const std::string csv = testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_" + leaf + "0.csv");
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + kCycles) << "a row a cycle";
        EXPECT_EQ(AscFrames(dst + "/CAN0_CHANNEL/CH0_" + leaf + "0.asc"), 2 * kCycles);
        mats.push_back(dst + "/CAN0_CHANNEL/CH0_" + leaf + "0.mat");

        // The close stores the folders as typed.
        page.Release();
        const ConvertSettings stored = LoadConvertSettings(settings);
        EXPECT_EQ(plat::WideToUtf8(stored.general.srcDir), src);
        EXPECT_EQ(plat::WideToUtf8(stored.general.dstDir), dst);
        EXPECT_EQ(plat::WideToUtf8(stored.general.dbcPath), dbcFile);
    }
    std::string samples;
    for (std::size_t i = 0; i < mats.size(); ++i)
        samples += "[('Count', " + std::to_string(kCycles) + "), ('Level', " + std::to_string(kCycles) + ")]\n";
    EXPECT_EQ(testkit::RunPython("import sys, scipy.io\nfor path in sys.argv[1:]:\n    m = scipy.io.loadmat(path)\n"
                                 "    print(sorted((k, m[k].shape[0]) for k in m if not k.startswith('__')))",
                                 mats).out,
              samples);
}

// Folders and files named in other pages, as an archive made on Windows
// unpacks them: a GBK source folder and a Latin-1 folder in it, holding two
// Latin-1 names a letter apart, a GBK name and a name of no page; a GBK target
// folder. Each folder picked as the folder picker gives it (by its bytes);
// each file a row of its own, shown readably, converted from its own bytes
// into an output named after it; both folders stored by their bytes.
TEST(ConvertEndToEnd, NamesInOtherPagesAreRowsOfTheirOwnAndConvertWhole) {
    testkit::TempDir dir;
    const std::string base = dir.file(""), src = base + "\xCA\xFD\xBE\xDD", dst = base + "\xCA\xE4\xB3\xF6/Ergebnis_K\xF6ln";
    const std::string below = src + "/Messdaten_M\xE4rz";
    fs::create_directories(below);
    const std::wstring shownBelow = convtest::W(base) + L"数据/Messdaten_März/";
    const struct {
        std::string name;
        std::wstring shown;
        int frames;
    } files[] = {{"M\xE4rz", L"März", 3}, {"M\xF6rz", L"Mörz", 5}, {"\x81\xFF", L"%81%FF", 9}, {"\xB2\xE2\xCA\xD4", L"测试", 7}};  // in the list's order
    for (const auto& file : files) {
        std::vector<convtest::rg::V3Frame> frames;
        for (int k = 0; k < file.frames; ++k)
            frames.push_back(convtest::Frame(1455874201ull * 1000000 + k * 1000ull, 0x100, {static_cast<std::uint8_t>(k)}));
        convtest::WriteV3(below + "/" + file.name + ".CRF", frames);
    }

    ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
    CDataConverter& page = c.Open();
    c.h.files.nextFolder = plat::PathFromNative(src);
    page.General()->Ctrl<QAbstractButton>(IDC_GEN_SRC_BROWSE)->click();
    ASSERT_TRUE(c.WaitIdle());
    EXPECT_EQ(page.General()->Ctrl<QLineEdit>(IDC_GEN_SRC)->text().toStdWString(), convtest::W(base) + L"数据");
    CReportList* list = page.FileList()->List();
    ASSERT_EQ(list->RowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list->Text(row, 0).toStdWString(), shownBelow + files[row].shown + L".CRF") << row;
    c.h.files.nextFolder = plat::PathFromNative(dst);
    page.General()->Ctrl<QAbstractButton>(IDC_GEN_DST_BROWSE)->click();
    EXPECT_EQ(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST)->text().toStdWString(), convtest::W(base) + L"输出/Ergebnis_Köln");
    auto* combo = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    combo->setCurrentIndex(combo->findData(kExportAsc));
    emit combo->activated(combo->currentIndex());
    ChooseAdvanced(page, IDC_ADV_PER_SOURCE);

    c.h.boxes.answers = {IDYES};
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";
    ASSERT_EQ(c.h.desktop.folders.size(), 1u);
    EXPECT_EQ(plat::PathToNative(c.h.desktop.folders[0]), dst);
    // Each file's frames in the output named after it, as python-can reads them.
    std::vector<std::string> outputs;
    std::string expected;
    for (const auto& file : files) {
        outputs.push_back(dst + "/CAN0_CHANNEL/CH0_" + plat::WideToUtf8(file.shown) + ".asc");
        expected += std::to_string(file.frames) + "\n";
    }
    EXPECT_EQ(testkit::RunPython("import sys, can\nfor path in sys.argv[1:]:\n    print(sum(1 for m in can.ASCReader(path)))",
                                 outputs).out,
              expected);
    // The log names the files as the list does.
    const CListCtrlEx* log = page.InfoPanel()->List();
    bool named = false;
    for (int row = 0; row < log->RowCount(); ++row) {
        const std::wstring text = log->RowText(row).toStdWString();
        EXPECT_EQ(text.find(L'\xFFFD'), std::wstring::npos) << plat::WideToUtf8(text);
        named = named || text.find(shownBelow + L"测试.CRF") != std::wstring::npos;
    }
    EXPECT_TRUE(named);

    // The close stores both folders by their bytes: the next start finds them.
    const std::string settings = c.h.Folder() + "/config.ini";
    page.Release();
    const ConvertSettings stored = LoadConvertSettings(settings);
    EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(stored.general.srcDir)), testkit::EscapedBytes(src));
    EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(stored.general.dstDir)), testkit::EscapedBytes(dst));
}

// A login whose name the legacy code page lacks: with the target left empty,
// the run writes into ~/CANData under that home folder.
TEST(ConvertEndToEnd, TheDefaultTargetUnderAHomeOfAnyName) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), home = dir.file("home/j\xC3\xB6rg");  // jörg
    fs::create_directories(src);
    fs::create_directories(home);
    convtest::WriteV3(src + "/a.CRF", {convtest::Frame(1455874201ull * 1000000, 0x100, {1, 2}),
                                       convtest::Frame(1455874201ull * 1000000 + 1000, 0x101, {3})});
    const char* before = std::getenv("HOME");
    const std::string kept = before ? before : "";
    setenv("HOME", home.c_str(), 1);
    {
        ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
        CDataConverter& page = c.Open();
        ScanAndChoose(c, src, 1, kExportAsc, "");
        EXPECT_EQ(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST)->text().toStdString(), home + "/CANData");
        c.h.boxes.answers = {IDNO};
        c.h.Click(IDC_CONV_START);
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
        EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";
        EXPECT_EQ(AscFrames(home + "/CANData/CAN0_CHANNEL/CH0_CANData0.asc"), 2);
    }
    if (before) setenv("HOME", kept.c_str(), 1);
    else unsetenv("HOME");
}

// The rows of the message log in the language chosen now: those of the
// library (the reads, the damage it met, what it left) and the page's own.
std::vector<std::wstring> LogRows(const CDataConverter& page) {
    std::vector<std::wstring> rows;
    const CListCtrlEx* log = page.InfoPanel()->List();
    for (int row = 0; row < log->RowCount(); ++row) rows.push_back(log->RowText(row).mid(15).toStdWString());
    return rows;
}

bool HasChinese(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
}

// The language the library says its messages in, as the shell keeps it.
void ChooseLibraryLanguage(ConvPage& c, testkit::UiLanguage language) {
    ASSERT_TRUE(plat::WriteProfileString(c.h.Folder() + "/language/config.ini", L"LAST", L"Sel",
                                         language == testkit::UiLanguage::English ? L"1" : L"0"));
    c.h.SetLanguage(language);
}

TEST(ConvertEndToEnd, ALanguageSwitchSaysTheLogsRowsAgain) {
    // A run that met a damaged block, its log in Chinese; after a switch to
    // English every row says it in English, and back again.
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 100; ++i) frames.push_back(convtest::Frame(t0 + i * 1000, 0x100, {1}));
    convtest::rg::V3File file;
    file.tmStart = static_cast<std::uint32_t>(t0 / 1000000);
    convtest::rg::V3Block block;
    block.compressed = true;
    block.frames = frames;
    convtest::rg::V3Block damaged = block;
    damaged.corruptStream = true;
    for (auto& f : damaged.frames) f.time += 200000;
    file.blocks = {block, damaged};
    ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", convtest::rg::BuildV3(file)));

    // The library's code in this process: it reads its language where the
    // page's program folder is (the library loaded from the build folder
    // would read it from there, which every test process shares).
    ConvPage c({}, [](std::string*) -> IFrameXport* { return new framexport::CFrameXportMgr(); });
    CDataConverter& page = c.Open();
    ScanAndChoose(c, src, 1, kExportTxt, dst);
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    const std::vector<std::wstring> chinese = LogRows(page);
    const std::wstring reading = L"正在读: " + convtest::W(src + "/a.CRF");
    ASSERT_NE(std::find(chinese.begin(), chinese.end(), reading), chinese.end());
    ASSERT_TRUE(std::any_of(chinese.begin(), chinese.end(), [](const std::wstring& r) { return r.rfind(L"数据块损坏: ", 0) == 0; }));

    ChooseLibraryLanguage(c, testkit::UiLanguage::English);
    const std::vector<std::wstring> english = LogRows(page);
    ASSERT_EQ(english.size(), chinese.size());
    for (const std::wstring& row : english) EXPECT_FALSE(HasChinese(row)) << plat::WideToUtf8(row);
    EXPECT_NE(std::find(english.begin(), english.end(), L"Reading: " + convtest::W(src + "/a.CRF")), english.end());
    EXPECT_TRUE(std::any_of(english.begin(), english.end(), [](const std::wstring& r) { return r.rfind(L"Damaged block: ", 0) == 0; }));

    ChooseLibraryLanguage(c, testkit::UiLanguage::Chinese);
    EXPECT_EQ(LogRows(page), chinese);
}

// A range narrowed on the general tab is what a conversion takes, also after
// the user looked at the advanced tab and switched the language.
TEST(ConvertEndToEnd, ANarrowedRangeHoldsAcrossTabAndLanguage) {
    convtest::PinTimeZone("UTC");
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // One frame a second for 100 s.
    const std::uint64_t t0 = 1455874201ull * 1000000;
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 100; ++i) frames.push_back(convtest::Frame(t0 + i * 1000000, 0x100, {1}));
    convtest::WriteV3(src + "/a.CRF", frames);

    ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
    CDataConverter& page = c.Open();
    ScanAndChoose(c, src, 1, kExportAsc, dst);

    // The scan found 0 s .. 99 s; the left thumb to the middle chooses 49 s up to
    // the end, the last second included: frames 49 .. 99, with the lower bound
    // in the range and the upper one out.
    auto* slider = page.General()->Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
    slider->SetSelection(0.5, 1.0);
    emit slider->rangeChanged(0);
    page.UpperTabs()->setCurrentIndex(1);
    page.UpperTabs()->setCurrentIndex(0);
    c.h.SetLanguage(testkit::UiLanguage::English);

    const int converted = ConvertToAsc(c, page, dst);
    EXPECT_EQ(converted, 51);
}

// A version-2 recording of more blocks than its header's last-block offset
// leaves room for in the payload's length (a file offset against a length)
// spans its first and last frames on the bar: a range from 10 s after its
// start to the bar's end converts every frame from then on.
TEST(ConvertEndToEnd, ARangeFromTheStartOfAVersion2RecordingToTheBarsEndTakesEveryFrameAfterIt) {
    convtest::PinTimeZone("UTC");
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // 251 blocks of 100 frames, one every 10 ms from 0.1 s after the start: 251.09 s.
    const std::uint64_t start = (1455874201ull + 28800) * 1000;
    const auto frames = convtest::rg::MakeLoggerV2Frames(25100, 7, 1000, 100);
    ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", convtest::rg::BuildV2(convtest::rg::LoggerV2File(frames, 100, start))));

    ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
    CDataConverter& page = c.Open();
    ScanAndChoose(c, src, 1, kExportAsc, dst);
    auto* slider = page.General()->Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
    slider->SetSelection(10.5 / 251.0, 1.0);
    emit slider->rangeChanged(0);

    const int converted = ConvertToAsc(c, page, dst);
    // Frames 990 on: 10.0 s after the start's second and later.
    EXPECT_EQ(converted, 25100 - 990);
}

// Each recording whose header cannot name its last frame spans its earliest
// to its latest frame on the bar; a range narrowed from the left, the right
// thumb left at the bar's end, converts every frame from its start on,
// whatever the run's box says of the file.
TEST(ConvertEndToEnd, ARangeNarrowedFromTheLeftTakesEveryFrameAfterItsStartOnEveryShape) {
    convtest::PinTimeZone("UTC");
    const std::uint32_t startUtc = 1455874201u;
    for (const convtest::rg::SpanShape& shape : convtest::rg::SpanShapes(startUtc)) {
        SCOPED_TRACE(shape.name);
        testkit::TempDir dir;
        const std::string src = dir.file("rec"), dst = dir.file("out");
        fs::create_directories(src);
        ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", shape.bytes));
        const auto [earliest, latest] = std::minmax_element(shape.utcUs.begin(), shape.utcUs.end());

        ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
        CDataConverter& page = c.Open();
        ScanAndChoose(c, src, 1, kExportAsc, dst);
        const CGeneralSettingModel& model = page.General()->Model();
        EXPECT_EQ(model.RangeStartText() + L" .. " + model.RangeEndText(), convtest::W(convtest::rg::UtcSecondText(*earliest) + " .. " + convtest::rg::UtcSecondText(*latest)));
        auto* slider = page.General()->Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
        slider->SetSelection(0.25, 1.0);
        emit slider->rangeChanged(0);
        // The left thumb's second: a quarter of the bar's seconds on from its start.
        const std::int64_t first = *earliest >= 0 ? *earliest / 1000000 : -((-*earliest + 999999) / 1000000);
        const std::int64_t last = *latest / 1000000;
        const std::int64_t from = (first + (last - first) / 4) * 1000;  // ms
        const auto after = std::count_if(shape.utcUs.begin(), shape.utcUs.end(), [&](std::int64_t us) { return us / 1000 >= from; });

        c.h.boxes.answers = {IDNO};
        c.h.Click(IDC_CONV_START);
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
        int converted = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dst))
            if (entry.path().extension() == ".asc") converted += AscFrames(entry.path().string());
        EXPECT_EQ(converted, after) << plat::WideToUtf8(c.h.boxes.Texts().empty() ? L"" : c.h.boxes.Texts().back());
    }
}

// A damaged run's log: each file read is named once, the run closes with one
// line, and after a language switch every line is in the language shown,
// the block written twice too.
TEST(ConvertEndToEnd, ADamagedRunsLogSaysEachLineOnceInTheLanguageShown) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // Two files of 80,000 frames (reads of 5 MiB: two a file); the second
    // holds a block written twice, right behind its like (a retried write),
    // and a block that does not inflate.
    const std::uint64_t t0 = 1455874201ull * 1000000;
    for (const char* name : {"a.CRF", "b.CRF"}) {
        convtest::rg::V3File file;
        file.tmStart = file.tmFirst = static_cast<std::uint32_t>(t0 / 1000000);
        for (std::uint64_t i = 0; i < 80000; ++i) {
            if (i % 2000 == 0) file.blocks.emplace_back().compressed = false;
            file.blocks.back().frames.push_back(convtest::Frame(t0 + i * 1000, 0x100 + i % 7, {1, 2, 3}));
        }
        file.tmEnd = file.tmFirst + 80;
        if (name[0] == 'b') {
            file.blocks.insert(file.blocks.begin() + 5, file.blocks[4]);
            file.blocks[9].compressed = true;
            file.blocks[9].corruptStream = true;
        }
        ASSERT_TRUE(testkit::WriteFile(src + "/" + name, convtest::rg::BuildV3(file)));
    }
    ConvPage c({}, [](std::string*) -> IFrameXport* { return new framexport::CFrameXportMgr(); });
    CDataConverter& page = c.Open();
    ScanAndChoose(c, src, 2, kExportTxt, dst);
    ChooseAdvanced(page, IDC_ADV_IGNORE);
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    const std::vector<std::wstring> chinese = LogRows(page);
    std::wstring all;
    for (const std::wstring& row : chinese) all += row + L"\n";
    for (const char* name : {"a.CRF", "b.CRF"})
        EXPECT_EQ(std::count(chinese.begin(), chinese.end(), L"正在读: " + convtest::W(src + "/" + name)), 1) << plat::WideToUtf8(all);
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    const std::wstring verdict = c.h.boxes.shown[0].text.substr(0, c.h.boxes.shown[0].text.find(L'\n'));
    EXPECT_EQ(std::count_if(chinese.begin(), chinese.end(), [&](const std::wstring& r) { return r.rfind(verdict, 0) == 0; }), 1)
        << plat::WideToUtf8(all);
    EXPECT_TRUE(std::any_of(chinese.begin(), chinese.end(), [](const std::wstring& r) { return r.find(L"数据块被重复写入") != std::wstring::npos; }))
        << plat::WideToUtf8(all);

    ChooseLibraryLanguage(c, testkit::UiLanguage::English);
    const std::vector<std::wstring> english = LogRows(page);
    ASSERT_EQ(english.size(), chinese.size());
    for (const std::wstring& row : english) EXPECT_FALSE(HasChinese(row)) << plat::WideToUtf8(row);
    EXPECT_TRUE(std::any_of(english.begin(), english.end(), [](const std::wstring& r) { return r.find(L"the block was written twice") != std::wstring::npos; }));
    ChooseLibraryLanguage(c, testkit::UiLanguage::Chinese);
    EXPECT_EQ(LogRows(page), chinese);
}

// The bar tells how far a run got: the library's last report before the
// run was stopped, or before a write failed, not its end.
TEST(ConvertEndToEnd, TheBarOfAStoppedOrFailedRunShowsHowFarItGot) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // 24 MiB: five reads. Stopped at the first report of 30 per cent.
    ASSERT_GT(convtest::rg::WriteLargeV3File(src + "/big.CRF", 24ull << 20, 4096, false), 0u);
    const auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    std::unique_ptr<convtest::GatedXport> gated;  // outlives the page, which releases it
    ConvPage c({}, [&](std::string* error) -> IFrameXport* {
        IFrameXport* real = module->CreateManager(error);
        if (real) gated = std::make_unique<convtest::GatedXport>(real, convtest::GatedXport::At::Progress30);
        return gated.get();
    });
    CDataConverter& page = c.Open();
    auto* bar = page.findChild<QProgressBar*>(QString::number(IDC_CONV_PROGRESS));
    ASSERT_NE(bar, nullptr);
    ScanAndChoose(c, src, 1, kExportTxt, dst);

    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return bar->value() >= 30; }, testkit::kHangBound));
    const int reached = bar->value();
    c.h.Click(IDC_CONV_STOP);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    EXPECT_EQ(bar->value(), reached) << "stopped";
    EXPECT_TRUE(c.h.boxes.shown.empty());
    // The log names the file the Stop cut. Each output is whole (as many
    // frames as the split allows) or named as the one the Stop cut, kept as
    // far as it got; the log counts the whole ones.
    EXPECT_TRUE(HasLogRow(page, L"只转换了一部分: " + convtest::W(src + "/big.CRF")));
    const std::size_t perFile = static_cast<std::size_t>(page.Advanced()->GetSettingInfo().frameCount);
    int whole = 0, cut = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dst)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = testkit::ReadFile(entry.path().string());
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (lines == perFile + 1) {
            ++whole;
        } else {
            ++cut;
            EXPECT_LT(lines, perFile + 1);
            EXPECT_TRUE(HasLogRow(page, L"转换已停止, 文件不完整, 已保留: " + convtest::W(entry.path().string())));
        }
    }
    EXPECT_GE(cut, 1);  // one for each channel the file holds
    EXPECT_TRUE(HasLogRow(page, L"保留的完整输出文件: " + std::to_wstring(whole) + L" 个"));

    // Two files; the output of the first is a full disk: the run fails at the
    // end of the first file, before half the way.
    fs::remove_all(src);
    fs::remove_all(dst);
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 200; ++i) frames.push_back(convtest::Frame(t0 + i * 1000, 0x100, {1, 2, 3}));
    convtest::WriteV3(src + "/a.CRF", frames);
    for (auto& f : frames) f.time += 1000000;
    convtest::WriteV3(src + "/b.CRF", frames);
    fs::create_directories(dst + "/CAN0_CHANNEL");
    ASSERT_EQ(symlink("/dev/full", (dst + "/CAN0_CHANNEL/CH0_a.txt").c_str()), 0);
    c.Scan(convtest::W(src));
    ASSERT_EQ(page.FileList()->List()->RowCount(), 2);
    ChooseAdvanced(page, IDC_ADV_PER_SOURCE);
    c.h.boxes.shown.clear();
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].text.rfind(ConvertResultText(kXportDiskFull), 0), 0u);
    EXPECT_NE(c.h.boxes.shown[0].text.find(convtest::W(dst + "/CAN0_CHANNEL/CH0_a.txt")), std::wstring::npos);
    EXPECT_GT(bar->value(), 0) << "failed";
    EXPECT_LT(bar->value(), 50) << "failed";
    // Beside the bar's "how far", the box says why (the write that failed),
    // then what is left of the run: nothing.
    EXPECT_EQ(c.h.boxes.shown[0].text.rfind(ConvertResultText(kXportDiskFull) + L"\n写文件失败 (磁盘空间不足)", 0), 0u)
        << plat::WideToUtf8(c.h.boxes.shown[0].text);
    EXPECT_NE(c.h.boxes.shown[0].text.find(L"\n保留的完整输出文件: 0 个\n"), std::wstring::npos);
    EXPECT_NE(c.h.boxes.shown[0].text.find(L"未转换: " + convtest::W(src + "/b.CRF")), std::wstring::npos);
}

// A target folder the run must make on a read-only disk ends the run with the
// folder named. The disk is a tmpfs mounted read-only in a user and mount
// namespace made for it (a read-only disk holds for every user, root too):
// the test runs itself again in there.
TEST(ConvertEndToEnd, ATargetFolderOnAReadOnlyDiskIsNamed) {
    const char* disk = std::getenv("LS_TEST_READ_ONLY_DISK");
    if (!disk) {
        if (testkit::RunCommand("unshare -rm true 2>/dev/null").exitCode != 0)
            GTEST_SKIP() << "no user and mount namespace can be made here";
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        const std::string script =
            "d=$(mktemp -d) && mount -t tmpfs -o ro,size=64k tmpfs \"$d\" || exit 250; "
            "LS_TEST_READ_ONLY_DISK=\"$d\" \"$0\" --gtest_filter=ConvertEndToEnd.ATargetFolderOnAReadOnlyDiskIsNamed 2>&1; "
            "rc=$?; umount \"$d\"; rmdir \"$d\"; exit $rc";
        const testkit::CommandResult r =
            testkit::RunCommand("unshare -rm sh -c " + testkit::ShellQuote(script) + " " + testkit::ShellQuote(self));
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = std::string(disk) + "/cards/out";
    fs::create_directories(src);
    convtest::WriteV3(src + "/a.CRF", {convtest::Frame(1455874201ull * 1000000, 0x100, {1})});
    ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
    CDataConverter& page = c.Open();
    ScanAndChoose(c, src, 1, kExportTxt, dst);
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    const std::wstring named = L"无法创建文件夹 (磁盘为只读): " + convtest::W(dst);
    EXPECT_EQ(c.h.boxes.shown[0].text, ConvertResultText(kXportOpenFailed) + L"\n" + named +
                                           L"\n保留的完整输出文件: 0 个\n未转换: " + convtest::W(src + "/a.CRF"));
    EXPECT_TRUE(HasLogRow(page, named));
    EXPECT_FALSE(fs::exists(dst));
}

// With "abort" chosen, a damaged file ends the run: the box says so, names
// the damage and the file it left out, and the bar stays where the library
// left it, short of the file not reached.
TEST(ConvertEndToEnd, ARunAbortedAtADamagedFileNamesWhatItLeftOut) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    convtest::rg::V3File damaged;
    damaged.tmStart = damaged.tmFirst = damaged.tmEnd = static_cast<std::uint32_t>(t0 / 1000000);
    for (int b = 0; b < 2; ++b) {
        convtest::rg::V3Block block;
        for (std::uint64_t i = 0; i < 50; ++i)
            block.frames.push_back(convtest::Frame(t0 + (b * 50 + i) * 1000, 0x100, {1, 2}));
        block.compressed = true;
        block.corruptStream = b == 1;
        damaged.blocks.push_back(block);
    }
    ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", convtest::rg::BuildV3(damaged)));
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 200; ++i) frames.push_back(convtest::Frame(t0 + 1000000 + i * 1000, 0x100, {1}));
    convtest::WriteV3(src + "/b.CRF", frames);

    ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
    CDataConverter& page = c.Open();
    auto* bar = page.findChild<QProgressBar*>(QString::number(IDC_CONV_PROGRESS));
    ASSERT_NE(bar, nullptr);
    ScanAndChoose(c, src, 2, kExportTxt, dst);
    ChooseAdvanced(page, IDC_ADV_ABORT);

    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    const std::wstring& box = c.h.boxes.shown[0].text;
    // Why first (the damaged block), then what was kept and the file left out.
    EXPECT_EQ(box.rfind(ConvertResultText(kXportEndedAtDamage) + L"\n数据块损坏: " + convtest::W(src + "/a.CRF") + L" 第2块", 0), 0u)
        << plat::WideToUtf8(box);
    const std::wstring leftOut = L"未转换: " + convtest::W(src + "/b.CRF");
    EXPECT_NE(box.find(L"\n保留的完整输出文件: 1 个\n" + leftOut), std::wstring::npos) << plat::WideToUtf8(box);
    EXPECT_TRUE(HasLogRow(page, leftOut));
    EXPECT_FALSE(fs::exists(dst + "/CAN0_CHANNEL/CH0_b.txt"));
    EXPECT_LT(bar->value(), 100) << "b.CRF was not converted";
}

// A file whose header the logger did not update before it lost power, every
// block of it read, ends no run, though "abort" is chosen: both outputs hold
// every frame, and the warning names the stale header without claiming a
// loss: whether blocks behind it were lost cannot be told.
TEST(ConvertEndToEnd, AStaleHeaderThatLostNothingEndsNoRun) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    convtest::rg::V3File stale;
    stale.tmStart = static_cast<std::uint32_t>(t0 / 1000000);
    for (std::uint64_t i = 0; i < 2000; ++i) {
        if (i % 500 == 0) stale.blocks.emplace_back().compressed = true;
        stale.blocks.back().frames.push_back(convtest::Frame(t0 + i * 1000, 0x100, {1}));
    }
    stale.len = static_cast<std::uint32_t>(convtest::rg::BlockOffsetsV3(stale)[2] - 64);  // counts two blocks
    ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", convtest::rg::BuildV3(stale)));
    convtest::rg::V3File whole;
    whole.tmStart = stale.tmStart + 10;
    for (std::uint64_t i = 0; i < 60000; ++i) {
        if (i % 2000 == 0) whole.blocks.emplace_back().compressed = true;
        whole.blocks.back().frames.push_back(convtest::Frame(t0 + 10000000 + i * 100, 0x200, {2}));
    }
    ASSERT_TRUE(testkit::WriteFile(src + "/b.CRF", convtest::rg::BuildV3(whole)));

    ConvPage c({}, CFrameXportModule::Factory(RealLibrary()));
    CDataConverter& page = c.Open();
    ScanAndChoose(c, src, 2, kExportAsc, dst);
    ASSERT_TRUE(page.Advanced()->Ctrl<QRadioButton>(IDC_ADV_ABORT)->isChecked()) << "abort is the default";
    ChooseAdvanced(page, IDC_ADV_PER_SOURCE);

    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    const std::wstring& box = c.h.boxes.shown[0].text;
    EXPECT_EQ(box.rfind(L"转换完成, 已读到的数据全部转换, 但有文件的文件头未更新, 其后是否有数据块丢失无法判断\n", 0), 0u)
        << plat::WideToUtf8(box);
    EXPECT_NE(box.find(L"文件头未更新, 只计入此块之前的块"), std::wstring::npos) << plat::WideToUtf8(box);
    EXPECT_EQ(box.find(L"未转换"), std::wstring::npos) << plat::WideToUtf8(box);
    const char* script = R"(
import can, sys
for path in sys.argv[1:]:
    print(sum(1 for m in can.ASCReader(open(path, encoding='gbk'))))
)";
    const testkit::CommandResult counted = testkit::RunPython(
        script, {dst + "/CAN0_CHANNEL/CH0_a.asc", dst + "/CAN0_CHANNEL/CH0_b.asc"}, " 2>&1");
    EXPECT_EQ(counted.out, "2000\n60000\n");
}

// A card of 20 recordings of a bus on two channels, five of them with a
// block that does not inflate, converted to ASC with "ignore" and one output
// for all (the largest output file), onto a disk that fills before the run
// ends: the box leads with the writes that failed, then the whole files kept
// (none) and every file of the card as not converted, as the one output that
// held them is gone; the damage of the files converted before comes after.
// In both languages, in the window at the size it first opens with; no text
// is cut (LS_SHOTS_DIR: pictures of the page's log and of the box).
TEST(ConvertEndToEnd, AFullDiskOnACardOfTwentyLeadsWithTheWriteThatFailed) {
    RUN_ON_VIRTUAL_SCREEN("CONVERT_FULL_DISK_ON_XVFB", "1366x768x24");
    testkit::TempDir dir;
    const std::string src = dir.file("card");
    fs::create_directories(src);
    std::vector<std::wstring> sources;
    for (int i = 0; i < 20; ++i) {
        convtest::rg::BusSpec spec;
        spec.seed = static_cast<std::uint32_t>(3 + i);
        spec.counters = true;
        spec.periodsMs = {10, 20, 100};
        spec.jitterUs = 12;
        const auto bus = convtest::rg::RecordBus(spec, 1500);
        auto frames = convtest::rg::BusV3Frames(bus, convtest::rg::ClockTimes(bus, 1455874201ull * 1000000 + i * 60000000ull));
        for (auto& f : frames) f.channel = f.id > 0x400 ? 1 : 0;
        convtest::rg::V3File file = convtest::rg::LoggerV3File(frames, 500, true);
        if (i == 1 || i == 2 || i == 4 || i == 6 || i == 8) file.blocks[1].corruptStream = true;
        const std::string path = src + plat::Format("/%02d.CRF", i);
        ASSERT_TRUE(testkit::WriteFile(path, convtest::rg::BuildV3(file)));
        sources.push_back(convtest::W(path));
    }
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        SCOPED_TRACE(tag);
        const bool chinese = lang == testkit::UiLanguage::Chinese;
        // The library's code in this process, its language the page's folder's.
        ConvPage c({}, [](std::string*) -> IFrameXport* { return new framexport::CFrameXportMgr(); });
        CDataConverter& page = c.Open();
        ChooseLibraryLanguage(c, lang);
        testkit::FirstWindow window(kModel);
        window.SetLanguage(lang);
        window.Show(IDD_DATACONVERTER_PAGE, &page);
        ChooseAdvanced(page, IDC_ADV_BY_SIZE);
        ChooseAdvanced(page, IDC_ADV_IGNORE);
        // How much each output of a whole run holds (one per channel), then a
        // disk of three fifths of the smallest: neither output can be finished
        // before the disk fills, whichever of the two the run writes ahead.
        const std::string whole = dir.file(std::string("whole-") + tag), dst = dir.file(std::string("full-") + tag);
        ScanAndChoose(c, src, 20, kExportAsc, whole);
        c.h.Click(IDC_CONV_START);
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
        std::int64_t smallest = 0;
        for (auto& e : fs::recursive_directory_iterator(whole))
            if (e.is_regular_file() && (smallest == 0 || static_cast<std::int64_t>(e.file_size()) < smallest))
                smallest = static_cast<std::int64_t>(e.file_size());
        ASSERT_GT(smallest, 0);
        c.h.boxes.shown.clear();
        fs::create_directories(dst);
        TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));
        const std::size_t before = LogRows(page).size();
        DiskRoom_Set(dst.c_str(), smallest * 3 / 5);
        c.h.Click(IDC_CONV_START);
        const bool idle = testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound);
        DiskRoom_Set(nullptr, -1);
        ASSERT_TRUE(idle);

        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        const std::wstring& box = c.h.boxes.shown[0].text;
        std::vector<std::wstring> lines;
        for (std::size_t at = 0, end; at <= box.size(); at = end + 1) {
            end = std::min(box.find(L'\n', at), box.size());
            lines.push_back(box.substr(at, end - at));
        }
        const std::wstring removed = chinese ? L"写文件失败 (磁盘空间不足), 已删除不完整的文件: " + convtest::W(dst)
                                             : L"Writing failed (the disk is full); the incomplete file was removed: " +
                                                   convtest::W(dst);
        std::vector<std::wstring> expected = {ConvertResultText(kXportDiskFull)};
        std::size_t cause = 1;
        while (cause < lines.size() && lines[cause].rfind(removed, 0) == 0) expected.push_back(lines[cause++]);
        EXPECT_GE(cause, 2u) << plat::WideToUtf8(box);
        expected.push_back(chinese ? L"保留的完整输出文件: 0 个" : L"Whole output files kept: 0");
        for (const std::wstring& source : sources) {
            if (expected.size() == 11) break;  // ten issues, then how many more
            expected.push_back((chinese ? L"未转换: " : L"Not converted: ") + source);
        }
        // The run's log holds every file not converted, and the damage of those
        // read before the disk filled: the first two at least, of the five.
        const std::vector<std::wstring> all = LogRows(page);
        const std::vector<std::wstring> rows(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        for (const std::wstring& source : sources)
            EXPECT_NE(std::find(rows.begin(), rows.end(), (chinese ? L"未转换: " : L"Not converted: ") + source), rows.end())
                << plat::WideToUtf8(source);
        const auto damaged = std::count_if(rows.begin(), rows.end(), [&](const std::wstring& r) {
            return r.rfind(chinese ? L"数据块损坏: " : L"Damaged block: ", 0) == 0;
        });
        EXPECT_GE(damaged, 2);
        EXPECT_LE(damaged, 5);
        // Issues: the removed outputs, what was kept, 20 files, the damaged blocks.
        expected.push_back(chinese ? L"…另有 " + std::to_wstring(cause + 10 + static_cast<std::size_t>(damaged)) + L" 条未列出"
                                   : L"…and " + std::to_wstring(cause + 10 + static_cast<std::size_t>(damaged)) + L" more not listed");
        EXPECT_EQ(lines, expected) << plat::WideToUtf8(box);
        EXPECT_TRUE(fs::is_empty(dst + "/CAN0_CHANNEL") && fs::is_empty(dst + "/CAN1_CHANNEL"));

        window.Settle();
        const auto problems = window.LookProblems(!chinese);
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << (problems.empty() ? "" : problems[0]);
        window.ShotIfAsked(std::string("conversion_end_full_disk_") + tag);
        auto shown = CQtMessageBoxHost::CreateBox(&page, c.h.boxes.shown[0].caption, box, c.h.boxes.shown[0].style);
        shown->show();
        EXPECT_TRUE(testkit::SettleWindow(shown.get()));
        EXPECT_TRUE(testkit::ClippedTexts(shown.get()).empty());
        testkit::ShotIfAsked(shown.get(), std::string("conversion_end_box_full_disk_") + tag);
    }
}

}  // namespace

}  // namespace convui
