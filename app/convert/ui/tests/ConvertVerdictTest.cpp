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
#include "app/convert/ui/MatFileSettingDialogIds.h"
#include "app/convert/ui/DataConverterIds.h"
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

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>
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

// The library in this process, its reads going through `reads` (a test's
// hand in what happens on the disk while it reads).
FrameXportFactory LibraryReadingThrough(framexport::CFrameXportMgr::RecordReads reads) {
    return [reads](std::string*) -> IFrameXport* {
        auto* manager = new framexport::CFrameXportMgr();
        manager->SetRecordReads(reads);
        return manager;
    };
}

// The first part of a library text with a path in it: up to the path.
std::wstring TextBeforePath(int key) {
    const std::wstring text = framexport::XportSettings::Instance().GetString(key);
    return text.substr(0, text.find(L"%ls"));
}

TEST(ConvertVerdict, EachRunIsToldAsItEndedInBothLanguages) {
    // Runs that go wrong on the way as the world makes them: the target
    // folder taken while the run writes, a source gone before its turn (a
    // card pulled), every MAT signal unticked in the MAT settings, and a
    // success on a desktop without a program that opens folders. Each box
    // says what happened, in the language chosen, and fits.
    struct Case {
        const char* what;
        int type;
        std::function<FrameXportFactory(SessionFiles&)> library;
        std::function<void(ConvPage&, SessionFiles&)> before;
        std::function<void(ConvPage&, SessionFiles&, const std::wstring&)> check;
    };
    const auto plain = [](SessionFiles&) { return InProcessLibrary(); };
    const auto nothing = [](ConvPage&, SessionFiles&) {};
    const framexport::XportSettings& texts = framexport::XportSettings::Instance();
    const Case cases[] = {
        {"the output folder removed while the run writes", kExportCsv,
         [](SessionFiles& f) {
             // A recording of three reads: its output is open when the second begins.
             convtest::WriteV3(f.src + "/a.CRF", convtest::rg::MakeLoggerV3Frames(140000, 7, 1455874201ull * 1000000));
             auto reads = std::make_shared<int>(0);
             return LibraryReadingThrough([dst = f.dst, reads](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
                 if (++*reads == 2) fs::remove_all(dst);
                 return DTU_ReadRecords(reader, buffer, size, sink, context);
             });
         },
         nothing,
         [&](ConvPage& c, SessionFiles&, const std::wstring& box) {
             EXPECT_EQ(box.rfind(plat::WFormat(texts.GetString(framexport::kMsgLostCount).c_str(), 140000ull) + L"\n", 0), 0u)
                 << plat::WideToUtf8(box);
             EXPECT_NE(box.find(TextBeforePath(framexport::kMsgOutputGone)), std::wstring::npos);
             EXPECT_EQ(c.h.boxes.shown[0].style, static_cast<UINT>(MB_OK | MB_ICONWARNING));
         }},
        {"a source gone before its turn", kExportTrc,
         [](SessionFiles& f) {
             fs::copy_file(f.src + "/a.CRF", f.src + "/b.CRF");
             return LibraryReadingThrough([b = f.src + "/b.CRF"](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
                 fs::remove(b);
                 return DTU_ReadRecords(reader, buffer, size, sink, context);
             });
         },
         nothing,
         [](ConvPage&, SessionFiles& f, const std::wstring& box) {
             const std::wstring gone = plat::WFormat(framexport::XportSettings::Instance().GetString(framexport::kMsgSourceNotOpened).c_str(),
                                                     plat::Utf8ToWide(f.src + "/b.CRF").c_str());
             EXPECT_EQ(box.rfind(ConvertResultText(kXportReadFailed) + L"\n" + gone + L"\n", 0), 0u);
         }},
        {"every MAT signal unticked in the MAT settings", kExportMat, plain,
         [](ConvPage& c, SessionFiles&) {
             c.h.modal.hook = [&c](QDialog& d) {
                 c.h.timers.Fire(&d, kMatFillTimer);
                 // Every signal unticked: the box of all ticks them, a second click none.
                 auto* all = d.findChild<QCheckBox*>(QString::number(IDC_MAT_SELECT_ALL));
                 if (!all->isChecked()) all->click();
                 all->click();
                 testkit::ClickIn(&d, IDC_MAT_OK);
                 return d.result();
             };
             c.page->General()->OpenMatSetting();
         },
         [](ConvPage&, SessionFiles&, const std::wstring& box) { EXPECT_EQ(box, LoadLangString(IDS_CONV_NO_SIGNAL)); }},
        {"a success where no program opens folders", kExportTrc, plain,
         [](ConvPage& c, SessionFiles&) { c.h.desktop.opensFolders = false; },
         [](ConvPage& c, SessionFiles& f, const std::wstring& box) {
             EXPECT_EQ(box.rfind(ConvertResultText(kXportFormatLimits) + L"\n", 0), 0u);
             const std::wstring end = LoadLangString(IDS_CONV_DONE_IN) + L"\n" + plat::Utf8ToWide(f.dst);
             EXPECT_EQ(box.substr(box.size() - std::min(box.size(), end.size())), end);
             EXPECT_EQ(c.h.boxes.shown[0].style, static_cast<UINT>(MB_OK));
             EXPECT_TRUE(c.h.desktop.folders.empty());
         }},
    };
    const auto codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    ASSERT_TRUE(codec->IsLoaded());
    for (const testkit::UiLanguage language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English})
        for (const Case& k : cases) {
            const bool english = language == testkit::UiLanguage::English;
            SCOPED_TRACE(std::string(k.what) + (english ? ", English" : ", Chinese"));
            const Session s{k.what, k.type, {"net.dbc"}, nullptr, 0x107, 0, {}};
            // The page binds the library as it opens, after its session's files are laid.
            FrameXportFactory library;
            ConvPage c(codec, [&library](std::string* error) { return library(error); });
            SessionFiles files(c, s);
            library = k.library(files);
            c.Open();
            ChooseBothLanguages(c, language);
            k.before(c, files);
            const std::vector<std::wstring> boxes = PressStart(c);
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(english, !HasChineseText(boxes[0]));
            EXPECT_EQ(boxes[0].find(LoadLangString(IDS_CONV_OPEN_FOLDER)), std::wstring::npos);
            k.check(c, files, boxes[0]);
            CheckBoxesShown(c, std::string("told_") + (english ? "en_" : "zh_") + std::to_string(&k - cases));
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
