// The page's settings as a user's last session left them beside the program
// (config.ini, signals.txt), the recordings of a bus that never carried one
// message, and the export library in this process: a DBC file that no longer
// loads (one of two gone), a signals file that is missing, a chosen message
// or a timed identifier that never came on the bus. In both languages, no run
// ends "Conversion succeeded" with an output asked for missing or a chosen
// signal absent; each says what it lacks.
#include "ConvertUiTestUtil.h"

#include "app/convert/ConvertJob.h"
#include "app/convert/ui/DialogTimerIDSelect.h"
#include "app/convert/ui/DialogTimerIDSelectIds.h"
#include "app/kit/ReportList.h"
#include "app/convert/tests/ConvertTestUtil.h"
#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "recfiles/framexport/FrameXportMgr.h"
#include "recfiles/framexport/XportLog.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageChecks.h"
#include "app/kit/MessageBoxHost.h"
#include "app/convert/ui/AdvancedSetting.h"

#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace convui {
namespace {

namespace fs = std::filesystem;

// The bus's eight messages 0x100..0x107 and 0x1FF, which it never carries.
std::string VerdictPageDbc() {
    std::string dbc = "VERSION \"\"\n\n";
    for (const int id : {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x1FF})
        dbc += plat::Format("BO_ %d M%X: 8 Ecu\n SG_ S%X : 32|32@1+ (1,0) [0|0] \"\" Dash\n\n", id, id, id);
    return dbc;
}

// A user's last session: the output type, the DBC files named (a path that
// no longer loads among them or not), the signals file (none: missing), and
// the timed recording's last identifier (0x108: one the bus never carried).
struct Session {
    const char* what;
    int type;
    std::vector<std::string> dbcs;  // names below the session's folder; "gone.dbc" is not there
    const char* chosen;             // signals.txt, null when missing
    std::uint32_t lastTimed;
    int code;                         // the result the run ends with; 0: none starts
    std::vector<int> keys;            // the library's lines the box holds (XportLog keys)
};

// The library's line of `key` as the language chosen now says it, filled with `what`.
std::wstring LibraryLine(int key, const std::wstring& what) {
    const std::wstring text = framexport::XportSettings::Instance().GetString(key);
    switch (key) {
    case framexport::kMsgIdsNeverCame: return plat::WFormat(text.c_str(), 0u, 1u, what.c_str());
    case framexport::kMsgChosenNeverCame: return plat::WFormat(text.c_str(), what.c_str(), L"S1FF");
    default: return plat::WFormat(text.c_str(), what.c_str());
    }
}

void ChooseBothLanguages(ConvPage& c, testkit::UiLanguage language) {
    ASSERT_TRUE(plat::WriteProfileString(c.h.Folder() + "/language/config.ini", L"LAST", L"Sel",
                                         language == testkit::UiLanguage::English ? L"1" : L"0"));
    c.h.SetLanguage(language);
}

// The files of a session: the recording of the bus (the eight messages in
// turn, 1 ms apart, each with its frame's number, and an error frame after
// every 50), its timed configuration, the DBC, and beside the program
// config.ini and signals.txt as the session left them.
struct SessionFiles {
    testkit::TempDir dir;
    std::string src = dir.file("rec"), dst = dir.file("out");

    SessionFiles(ConvPage& c, const Session& s) {
        fs::create_directories(src);
        const std::uint64_t t0 = 1455874201ull * 1000000;
        std::vector<convtest::rg::V3Frame> frames;
        for (std::uint32_t i = 0; i < 400; ++i) {
            frames.push_back(convtest::Frame(t0 + i * 1000ull, 0x100 + i % 8,
                                             {1, 2, 3, 4, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0}));
            if (i % 50 == 49) {
                frames.push_back(convtest::Frame(t0 + i * 1000ull + 500, 0, {0xE1, 0x04}));
                frames.back().flags = 0x80;
            }
        }
        convtest::WriteV3(src + "/a.CRF", frames);
        EXPECT_TRUE(testkit::WriteFile(src + "/dev.ini",
                                       plat::Format("[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=10\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\n"
                                                    "IdL=%u\r\nOp=6\r\nChnl=0\r\n",
                                                    s.lastTimed)));
        EXPECT_TRUE(testkit::WriteFile(dir.file("net.dbc"), VerdictPageDbc()));
        std::string dbcPath;
        for (const std::string& name : s.dbcs) dbcPath += (dbcPath.empty() ? "" : "&") + dir.file(name);
        EXPECT_TRUE(testkit::WriteFile(c.h.Folder() + "/config.ini",
                                       plat::Format("[PATH]\r\nsrcpath=%s\r\ndstpath=%s\r\ndbcpath=%s\r\n[SEL]\r\nnto=%d\r\n"
                                                    "dbctype=1\r\n",
                                                    src.c_str(), dst.c_str(), dbcPath.c_str(), s.type)));
        fs::remove(c.h.Folder() + "/signals.txt");
        if (s.chosen) {
            EXPECT_TRUE(testkit::WriteFile(c.h.Folder() + "/signals.txt", s.chosen));
        }
    }
};

// The library in this process: it reads its language where the page's program folder is.
FrameXportFactory InProcessLibrary() {
    return [](std::string*) -> IFrameXport* { return new framexport::CFrameXportMgr(); };
}

// Start pressed: the timed identifiers offered are taken as they are, the
// MAT dialog is left as it was; the texts of the boxes the run showed.
std::vector<std::wstring> PressStart(ConvPage& c) {
    c.h.modal.hook = [&](QDialog& d) {
        if (auto* ids = dynamic_cast<CDialogTimerIDSelect*>(&d)) {
            c.h.timers.Fire(ids, kTimerIdFillTimer);
            ids->Ctrl<QPushButton>(IDC_TIMERID_OK)->click();
            return ids->result();
        }
        return static_cast<int>(IDCANCEL);
    };
    c.h.boxes.shown.clear();
    c.h.Click(IDC_CONV_START);
    EXPECT_TRUE(testkit::WaitUntilQt([&] { return c.page->State().IsIdle(); }, testkit::kHangBound));
    return c.h.boxes.Texts();
}

// Each box the page showed, as the user sees it: no text cut, no control on
// another; a picture of it when LS_SHOTS_DIR is set.
void CheckBoxesShown(ConvPage& c, const std::string& name) {
    for (std::size_t i = 0; i < c.h.boxes.shown.size(); ++i) {
        const auto& shown = c.h.boxes.shown[i];
        auto box = CQtMessageBoxHost::CreateBox(c.page, shown.caption, shown.text, shown.style);
        box->show();
        QApplication::processEvents();
        EXPECT_EQ(testkit::ClippedTexts(box.get()), std::vector<std::string>{}) << name;
        EXPECT_EQ(testkit::OverlappingControls(box.get()), std::vector<std::string>{}) << name;
        testkit::ShotIfAsked(box.get(), name + "_" + std::to_string(i));
    }
}

const Session kSessions[] = {
    {"MAT, its DBC moved since", kExportMat, {"gone.dbc"}, "M100:S100;", 0x107, kXportDbcMissing,
     {framexport::kMsgDbcNotLoaded}},
    {"MAT, one of two DBC files gone", kExportMat, {"net.dbc", "gone.dbc"}, "M100:S100;", 0x107, kXportDbcMissing,
     {framexport::kMsgDbcNotLoaded}},
    {"MAT, the signals file missing", kExportMat, {"net.dbc"}, nullptr, 0x107, 0, {}},
    {"MAT, a chosen message never on the bus", kExportMat, {"net.dbc"}, "M100:S100;M1FF:S1FF;", 0x107,
     kXportChosenMissing, {framexport::kMsgChosenNeverCame}},
    {"CSV of identifier columns, a timed identifier never on the bus", kExportCsvMulti, {}, nullptr, 0x108,
     kXportChosenMissing, {framexport::kMsgIdsNeverCame}},
    {"CSV of one column, the same", kExportCsvSingle, {}, nullptr, 0x108, kXportChosenMissing,
     {framexport::kMsgIdsNeverCame}},
    {"DBC-decoded CSV, its DBC moved since", kExportCsvDbc, {"gone.dbc"}, nullptr, 0x107, kXportDbcMissing,
     {framexport::kMsgDbcNotLoaded}},
    {"DBC-decoded CSV, a timed identifier never on the bus", kExportCsvDbc, {"net.dbc"}, nullptr, 0x108,
     kXportChosenMissing, {framexport::kMsgIdsNeverCame}},
};

bool HasChineseText(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t ch) { return ch >= 0x4E00 && ch <= 0x9FFF; });
}

TEST(ConvertVerdict, NoRunSucceedsWithAnAskedOutputOrChosenSignalMissing) {
    const auto codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    ASSERT_TRUE(codec->IsLoaded());
    for (const testkit::UiLanguage language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English})
        for (const Session& s : kSessions) {
            const bool english = language == testkit::UiLanguage::English;
            SCOPED_TRACE(std::string(s.what) + (english ? ", English" : ", Chinese"));
            ConvPage c(codec, InProcessLibrary());
            SessionFiles files(c, s);
            CDataConverter& page = c.Open();
            ChooseBothLanguages(c, language);
            ASSERT_EQ(page.FileList()->List()->RowCount(), 1);
            const std::vector<std::wstring> boxes = PressStart(c);
            std::wstring all;
            for (const std::wstring& box : boxes) all += box + L"\n";
            SCOPED_TRACE(plat::WideToUtf8(all));
            for (const std::wstring& box : boxes) {
                EXPECT_EQ(box.find(LoadLangString(IDS_CONV_OPEN_FOLDER)), std::wstring::npos) << "a success box";
                EXPECT_EQ(english, !HasChineseText(box)) << "a box in the other language";
            }
            CheckBoxesShown(c, std::string("verdict_") + (english ? "en_" : "zh_") + std::to_string(&s - kSessions));
            if (s.code == 0) {
                // Named before anything starts, and the MAT dialog offered: left, nothing runs.
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0], LoadLangString(10530011) + L"\n" + plat::Utf8ToWide(c.h.Folder() + "/signals.txt"));
                EXPECT_FALSE(fs::exists(files.dst));
                continue;
            }
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind(ConvertResultText(s.code) + L"\n", 0), 0u);
            for (const int key : s.keys) {
                const std::wstring what = key == framexport::kMsgDbcNotLoaded   ? plat::Utf8ToWide(files.dir.file("gone.dbc"))
                                          : key == framexport::kMsgIdsNeverCame ? L"0x108"
                                                                                : L"M1FF";
                EXPECT_NE(boxes[0].find(LibraryLine(key, what)), std::wstring::npos) << plat::WideToUtf8(LibraryLine(key, what));
            }
            if (s.code == kXportDbcMissing) {
                EXPECT_FALSE(fs::exists(files.dst + "/CAN0_CHANNEL"));
                EXPECT_EQ(boxes[0].find(plat::Utf8ToWide(files.dir.file("net.dbc"))), std::wstring::npos);
            }
        }
}

TEST(ConvertVerdict, FramesAFormatCannotHoldLeaveASuccessThatNamesThem) {
    // The page starts with "abort": error frames to TRC end nothing; every
    // other frame is there, and the success box names the error frames
    // before it asks to open the folder.
    for (const testkit::UiLanguage language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        const bool english = language == testkit::UiLanguage::English;
        SCOPED_TRACE(english ? "English" : "Chinese");
        const Session trc{"TRC", kExportTrc, {}, nullptr, 0x107, kXportFormatLimits, {}};
        ConvPage c({}, InProcessLibrary());
        SessionFiles files(c, trc);
        CDataConverter& page = c.Open();
        ChooseBothLanguages(c, language);
        ASSERT_EQ(page.Advanced()->GetSettingInfo().failAbort, 1);
        c.h.boxes.answers = {IDNO};
        const std::vector<std::wstring> boxes = PressStart(c);
        ASSERT_EQ(boxes.size(), 1u);
        const framexport::XportSettings& texts = framexport::XportSettings::Instance();
        const std::wstring named =
            plat::WFormat(texts.GetString(framexport::kMsgFramesDropped).c_str(), plat::Utf8ToWide(files.src + "/a.CRF").c_str(),
                          8ull, texts.GetString(framexport::kMsgDropErrorFrame).c_str());
        EXPECT_EQ(boxes[0], ConvertResultText(kXportFormatLimits) + L"\n" + named + L"\n" + LoadLangString(10530008));
        EXPECT_EQ(c.h.boxes.shown[0].style, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
        EXPECT_EQ(english, !HasChineseText(boxes[0]));
        CheckBoxesShown(c, std::string("verdict_limits_") + (english ? "en" : "zh"));
        // Every data frame has its line; comment lines begin with ';'.
        int frameLines = 0;
        for (const auto& entry : fs::recursive_directory_iterator(files.dst)) {
            if (entry.path().extension() != ".trc") continue;
            std::istringstream trcLines(testkit::ReadFile(entry.path().string()));
            for (std::string line; std::getline(trcLines, line);) frameLines += !line.empty() && line[0] != ';' && line != "\r";
        }
        EXPECT_EQ(frameLines, 400);
    }
}

// Pictures for a look (LS_SHOTS_DIR): the page at the size its window first
// opens with, after a run whose outputs lack a chosen identifier, and after
// one whose format left error frames out, in both languages.
TEST(ConvertVerdict, PicturesForALook) {
    if (!std::getenv("LS_SHOTS_DIR")) GTEST_SKIP() << "set LS_SHOTS_DIR to a folder for the pictures";
    RUN_ON_VIRTUAL_SCREEN("CONVERT_VERDICT_ON_XVFB", "1366x768x24");
    const Session shown[] = {kSessions[4], {"TRC", kExportTrc, {}, nullptr, 0x107, kXportFormatLimits, {}}};
    for (const testkit::UiLanguage language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English})
        for (const Session& s : shown) {
            const std::string tag = std::string(s.type == kExportTrc ? "limits" : "missing") +
                                    (language == testkit::UiLanguage::English ? "_en" : "_zh");
            ConvPage c({}, InProcessLibrary());
            SessionFiles files(c, s);
            CDataConverter& page = c.Open();
            ChooseBothLanguages(c, language);
            testkit::FirstWindow window(kModel);
            window.SetLanguage(language);
            window.Show(IDD_DATACONVERTER_PAGE, &page);
            c.h.boxes.answers = {IDNO};
            PressStart(c);
            window.Settle();
            const auto problems = window.LookProblems(language == testkit::UiLanguage::English);
            EXPECT_TRUE(problems.empty());
            window.ShotIfAsked("conversion_verdict_" + tag);
            CheckBoxesShown(c, "conversion_verdict_box_" + tag);
        }
}

}  // namespace
}  // namespace convui
