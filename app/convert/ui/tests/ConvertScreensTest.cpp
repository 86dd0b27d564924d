// The conversion page and its dialogs in both languages: every bound text is
// there, no text is cut, no two controls overlap, with each tab shown. With
// CONVERT_SHOTS=<folder> the same views are saved as pictures from a virtual
// screen (after a scan and during a run), for people to look at.
#include "ConvertUiTestUtil.h"

#include "app/convert/ui/AdvancedSetting.h"
#include "app/convert/ui/DialogTimerIDSelect.h"
#include "app/convert/ui/DialogTimerIDSelectIds.h"
#include "app/convert/ui/InfoDisplayDlg.h"
#include "app/convert/ui/ListCtrlEx.h"
#include "app/convert/ui/MatFileSettingDialog.h"
#include "app/convert/ui/MatFileSettingDialogIds.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "recfiles/framexport/XportLog.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageChecks.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

namespace convui {

namespace {

// Each line gets its own newline and indent in front, so the result can follow a label directly in
// a failure message. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

// The indexes of the upper and lower tab to show together; the name goes into failure labels and
// picture file names.
struct View {
    int upper, lower;
    const char* name;
};
// Index 0 is paired with 0 and 1 with 1, so two views bring up both indexes of each tab host
// without going through all four combinations.
constexpr View kViews[] = {{0, 0, "general_files"}, {1, 1, "advanced_log"}};

// Works on the host's bound texts rather than on a view, so it is called once per language,
// outside the loop over the tabs. EXPECT lets the remaining hosts be checked after one fails.
void CheckHost(const CCtrlHost& host, const char* what) {
    const auto empty = testkit::EmptyBoundTexts(host);
    EXPECT_TRUE(empty.empty()) << what << Join(empty);
}

// Judges the widget as it is laid out at the moment of the call. The caller has to choose the tab,
// set the size and show the widget first.
void CheckShown(QWidget& w, const std::string& what) {
    const auto clipped = testkit::ClippedTexts(&w);
    EXPECT_TRUE(clipped.empty()) << what << Join(clipped);
    const auto overlaps = testkit::OverlappingControls(&w);
    EXPECT_TRUE(overlaps.empty()) << what << Join(overlaps);
}

// The page after a scan of two files, with a run going on when `running`.
void ShowPage(ConvPage& c, bool running) {
    // The scripted manager answers a scan with this list whatever folder it is asked for, so the
    // list must be in place before Scan.
    c.fake.files = {{L"/data/run1/0001.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:01"},
                    {L"/data/run1/0002.CRF", "2016-02-19 17:40:02", "2016-02-19 17:50:00"}};
    c.Open();
    c.Scan(L"/data/run1");
    if (running) {
        // Runs on the worker inside Start, ahead of the gate: the message and the 42 per cent are
        // sent first, and only then is the run held.
        c.fake.work = [](IFrameXport::IOnTransDataListener* l) {
            l->OnMessage(L"Reading: /data/run1/0001.CRF");
            l->OnProgress(42.0);
        };
        c.StartHeld();
        // That the worker is held at the gate does not mean that its message is in the list yet.
        // Waiting for a row keeps callers from looking at an empty log.
        testkit::WaitUntilQt([&] { return c.page->InfoPanel()->List()->RowCount() > 0; });
    }
}

// Pending layout and paint events are handled before the grab, or the picture could show an older
// state. A picture that cannot be saved, for instance because the folder is missing, fails the
// test.
void Shoot(QWidget& w, const std::string& file) {
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString::fromStdString(file))) << file;
}

// For a run begun with StartHeld and not stopped: opening the gate lets Start return. Call it
// before the ConvPage goes out of scope, because the worker is still inside the page's manager
// until then.
void Finish(ConvPage& c) {
    c.fake.startGate.Open();
    c.WaitIdle();
}

TEST(ConvertScreens, TextsFitInBothLanguages) {
    // One page serves both languages, so the second pass checks a page whose texts were switched
    // while it was open, not one built in that language.
    ConvPage c;
    ShowPage(c, false);
    CDataConverter& page = *c.page;
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        c.h.SetLanguage(lang);
        const std::string tag = lang == testkit::UiLanguage::Chinese ? "zh " : "en ";
        CheckHost(page, "page");
        CheckHost(*page.General(), "general");
        CheckHost(*page.Advanced(), "advanced");
        CheckHost(*page.FileList(), "file list");
        CheckHost(*page.InfoPanel(), "log");
        for (const View& v : kViews) {
            page.UpperTabs()->setCurrentIndex(v.upper);
            page.LowerTabs()->setCurrentIndex(v.lower);
            // The size hint is raised to at least 800 by 560, each side on its own: a hint of 700
            // by 600 gives 800 by 600. It is asked for again in each view, since language and tab
            // can change it.
            page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
            QApplication::processEvents();
            CheckShown(page, tag + v.name);
        }
        page.UpperTabs()->setCurrentIndex(0);

        // No codec is given, as no DBC file is read here. Both dialogs live for one pass of the
        // loop, so each language gets newly built ones.
        CMatFileSettingDialog mat(nullptr, &page);
        mat.EnsureBuilt();
        // show() returns at once, whereas exec() would wait for somebody to close the dialog.
        mat.show();
        CheckHost(mat, "MAT dialog");
        CheckShown(mat, tag + "MAT dialog");
        CDialogTimerIDSelect ids(&page);
        ids.EnsureBuilt();
        ids.show();
        CheckHost(ids, "identifier dialog");
        CheckShown(ids, tag + "identifier dialog");
    }
}

// In the main window at the size it first opens with, both tabs of settings
// leave the source file list in view, no text is cut and nothing needs a
// sideways scroll (LS_SHOTS_DIR: pictures for a look).
TEST(ConvertScreens, TheFileListIsInViewAtTheFirstWindowSize) {
    RUN_ON_VIRTUAL_SCREEN("CONVERT_FIT_ON_XVFB", "1366x768x24");
    ConvPage c;
    ShowPage(c, false);
    CDataConverter& page = *c.page;
    // Declared after the ConvPage, so the window is destroyed before the harness that opened the
    // page.
    testkit::FirstWindow window(kModel);
    window.Show(IDD_DATACONVERTER_PAGE, &page);
    // Choosing an output type below may bring up a modal dialog. It is answered with Cancel, so
    // the test does not wait for a user.
    c.h.modal.hook = [](QDialog&) { return IDCANCEL; };
    // The row height is taken from row 0, so the scan must have filled the list already. With a
    // header of 24 and rows of 20 pixels, the least height would be 84, even though only two files
    // are listed.
    CReportList* list = page.FileList()->List();
    // The header and three rows at least.
    const int least = list->header()->sizeHint().height() + 3 * list->sizeHintForRow(0);
    struct Shown {
        int upper, type;
        const char* name;
    };
    const Shown views[] = {{0, 0, "general"}, {0, kOutputCsvDbc, "general_dbc"}, {1, 0, "advanced"}};
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        // The page's harness and the window around it are told of the language separately; one
        // call does not stand in for the other.
        c.h.SetLanguage(lang);
        window.SetLanguage(lang);
        for (const Shown& v : views) {
            SCOPED_TRACE(std::string(tag) + " " + v.name);
            // The type box is on the general tab, and the view before may have left another tab in
            // front. The view's own tab is chosen only after the type is set.
            page.UpperTabs()->setCurrentIndex(0);
            auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
            // The type is looked up by its stored value, not by its place in the box. findData
            // gives -1 for a value the box lacks, and that index would clear the choice.
            type->setCurrentIndex(type->findData(v.type));
            // Qt sends activated only when a user chooses an item, not for setCurrentIndex, so it
            // is emitted by hand to let the page react as it would to a user.
            emit type->activated(type->currentIndex());
            page.UpperTabs()->setCurrentIndex(v.upper);
            page.LowerTabs()->setCurrentIndex(0);
            EXPECT_GE(window.HeightInView(list), least);
            EXPECT_FALSE(window.ScrollsSideways());
            const auto problems = window.LookProblems(lang == testkit::UiLanguage::English);
            EXPECT_TRUE(problems.empty()) << Join(problems);
            window.ShotIfAsked(std::string("conversion_") + v.name + "_" + tag);
        }
    }
}

// What the library says of a card of 20 files, /card/00.CRF .. /card/19.CRF,
// in its own texts of either language.
struct CardLines {
    // Handed on with each lookup in TextOf, so the lines follow the language of the case being
    // shown.
    bool chinese = true;
    std::wstring Text(int key) const { return framexport::XportSettings::TextOf(key, chinese); }
    static std::wstring Source(int i) { return plat::WFormat(L"/card/%02d.CRF", i); }
    // The library text itself is the format, so this suits only keys whose text takes exactly one
    // string. Reading and Writing append their path instead.
    std::wstring Line(int key, const std::wstring& what) const { return plat::WFormat(Text(key).c_str(), what.c_str()); }
    std::wstring Reading(int i) const { return Text(framexport::kMsgReading) + Source(i); }
    std::wstring Writing(int i) const {
        return Text(framexport::kMsgWriting) + plat::WFormat(L"/media/out/CAN0_CHANNEL/CH0_%02d.txt", i);
    }
    std::wstring Damage(int i) const {
        // Zeroed first, so the fields not set below hold no chance values.
        DTU_DamagedBlock block{};
        block.block = 3;
        block.kind = DTU_DAMAGE_INFLATE;
        block.offset = 1048640;
        block.framesLost = 500;
        block.length = 4096;
        // The arguments must keep the order and types of the placeholders in the library text. The
        // lost frames go in as text, not as a number, while the offset and the length are widened
        // to match a 64-bit placeholder.
        return plat::WFormat(Text(framexport::kMsgDamagedBlock).c_str(), Source(i).c_str(), block.block,
                             static_cast<unsigned long long>(block.offset), Text(framexport::kMsgDamageInflate).c_str(),
                             std::to_wstring(block.framesLost).c_str(), static_cast<unsigned long long>(block.length));
    }
    std::wstring Kept(unsigned whole) const { return plat::WFormat(Text(framexport::kMsgKeptWhole).c_str(), whole); }
    // The files from `first` on, left out.
    void Left(int first, std::vector<std::wstring>& lines) const {
        // Appends and does not clear: Left(6) adds 14 lines, for 06 to 19, and Left(0) adds all
        // 20.
        for (int i = first; i < 20; ++i) lines.push_back(Line(framexport::kMsgSourceLeftOut, Source(i)));
    }
};

// The ends of a run of a card of 20 files in the window at the size it first
// opens with, in both languages: the log of a run going on, of one stopped,
// of one that met damage, of one "abort" ended at a damaged file and of one
// whose target folder could not be made on a read-only disk, with the box
// each shows, which leads with why the run ended; no text is cut
// (LS_SHOTS_DIR: pictures for a look).
TEST(ConvertScreens, TheEndsOfARunAtTheFirstWindowSize) {
    RUN_ON_VIRTUAL_SCREEN("CONVERT_ENDS_ON_XVFB", "1366x768x24");
    struct End {
        const char* name;
        // The negative values are marks of this test only. The scripted manager returns 0 for
        // them, so the page never sees them as results.
        int code;  // -1: running, -2: stopped
        // What the library tells as the run goes (a Stop: the first line
        // before it, the rest after) and the issues it ends with.
        std::function<void(const CardLines&, std::vector<std::wstring>& told, std::vector<std::wstring>& issues)> lines;
    };
    const End ends[] = {
        {"running", -1, [](const CardLines& l, auto& told, auto&) { told = {l.Reading(0), l.Writing(0), l.Reading(1)}; }},
        {"stopped", -2,
         [](const CardLines& l, auto& told, auto& issues) {
             // Two lines for each of the files 00 to 05, twelve in all. The issues then treat 05
             // as the file the stop cut into: five files kept whole, 05 partly, and 06 to 19 left
             // out.
             for (int i = 0; i < 6; ++i) told.insert(told.end(), {l.Reading(i), l.Writing(i)});
             issues = {l.Line(framexport::kMsgOutputStopped, L"/media/out/CAN0_CHANNEL/CH0_05.txt"), l.Kept(5),
                       l.Line(framexport::kMsgSourcePartly, CardLines::Source(5))};
             l.Left(6, issues);
             // The scripted manager only hands its issues over when asked through GetIssues. For
             // the log to have them as well, they must also be told as messages.
             told.insert(told.end(), issues.begin(), issues.end());
         }},
        {"damaged", kXportDamaged,
         [](const CardLines& l, auto& told, auto& issues) {
             issues = {l.Damage(2)};
             // The run goes on past the damage through all 20 files. The damage line comes
             // straight after the two lines of file 02, which makes 41 lines.
             for (int i = 0; i < 20; ++i) {
                 told.insert(told.end(), {l.Reading(i), l.Writing(i)});
                 if (i == 2) told.push_back(issues[0]);
             }
         }},
        {"aborted", kXportEndedAtDamage,
         [](const CardLines& l, auto& told, auto& issues) {
             // Reading ends with file 02, so the issues are the damage, the count of files kept
             // and 17 files left out: 25 lines told in all.
             for (int i = 0; i < 3; ++i) told.insert(told.end(), {l.Reading(i), l.Writing(i)});
             issues = {l.Damage(2), l.Kept(3)};
             l.Left(3, issues);
             told.insert(told.end(), issues.begin(), issues.end());
         }},
        {"read_only", kXportOpenFailed,
         [](const CardLines& l, auto& told, auto& issues) {
             // Nothing is read or written in this run, so the lines told are just the issues, 22
             // of them: the folder with the system's reason for EROFS, the count of zero, and all
             // 20 files.
             issues = {plat::WFormat(l.Text(framexport::kMsgFolderNotCreated).c_str(), L"/media/card/out",
                                     framexport::XportSettings::ErrorTextOf(EROFS, l.chinese).c_str()),
                       l.Kept(0)};
             l.Left(0, issues);
             told = issues;
         }},
    };
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(tag) + " " + end.name);
            // A new page for each end, so that log rows, recorded boxes and the script of one run
            // do not reach the next.
            ConvPage c;
            c.h.SetLanguage(lang);
            ShowPage(c, false);
            CDataConverter& page = *c.page;
            testkit::FirstWindow window(kModel);
            window.SetLanguage(lang);
            window.Show(IDD_DATACONVERTER_PAGE, &page);
            std::vector<std::wstring> lines;
            // The issues are written straight into the scripted manager, which has to hold them
            // before the run ends.
            end.lines(CardLines{lang == testkit::UiLanguage::Chinese}, lines, c.fake.issues);
            c.fake.code = end.code < 0 ? 0 : end.code;
            const bool held = end.code < 0;
            // How many lines come before the gate. The stopped run has 12 + 3 + 14 = 29 lines: ten
            // are told first, for files 00 to 04, and the other 19 after the stop. The running one
            // tells a single line, a finished one all of them.
            const std::size_t before = end.code == -2 ? 10 : held ? 1 : lines.size();
            // The lines are captured by copy: the manager belongs to the ConvPage, declared
            // earlier, and so outlives these locals, and the worker calls the function from
            // another thread.
            c.fake.work = [lines, held, before](IFrameXport::IOnTransDataListener* l) {
                for (std::size_t i = 0; i < before; ++i) l->OnMessage(lines[i].c_str());
                l->OnProgress(held ? 27.0 : 37.0);
            };
            // Set for the stopped run only. It runs inside Start after the gate opens, so these
            // lines reach the page before Start returns.
            if (end.code == -2)
                c.fake.afterStop = [lines, before](IFrameXport::IOnTransDataListener* l) {
                    for (std::size_t i = before; i < lines.size(); ++i) l->OnMessage(lines[i].c_str());
                };
            if (held) {
                c.StartHeld();
                testkit::WaitUntilQt([&] { return page.InfoPanel()->List()->RowCount() > 0; });
                if (end.code == -2) {
                    // The stop has to reach the manager's Stop, which opens the gate. Until then
                    // Start does not return and the page cannot become idle.
                    c.h.Click(IDC_CONV_STOP);
                    c.WaitIdle();
                }
            } else {
                c.h.Click(IDC_CONV_START);
                c.WaitIdle();
            }
            window.Settle();
            const auto problems = window.LookProblems(lang == testkit::UiLanguage::English);
            EXPECT_TRUE(problems.empty()) << Join(problems);
            window.ShotIfAsked(std::string("conversion_end_") + end.name + "_" + tag);
            // The harness records a box's caption, text and style. A real box is built from them
            // here, so that its layout can be measured.
            for (const auto& shown : c.h.boxes.shown) {
                auto box = CQtMessageBoxHost::CreateBox(&page, shown.caption, shown.text, shown.style);
                box->show();
                EXPECT_TRUE(testkit::SettleWindow(box.get()));
                CheckShown(*box, std::string(tag) + " box of " + end.name);
                testkit::ShotIfAsked(box.get(), std::string("conversion_end_box_") + end.name + "_" + tag);
            }
            // Only the running case is still held here. It is let go last, so that the checks and
            // the picture above show a run in progress.
            if (end.code == -1) Finish(c);
        }
    }
}

TEST(ConvertScreens, PicturesForALook) {
    const char* folder = std::getenv("CONVERT_SHOTS");
    if (!folder) GTEST_SKIP() << "set CONVERT_SHOTS to a folder for the pictures";
    RUN_ON_VIRTUAL_SCREEN("CONVERT_SHOTS_ON_XVFB", "1600x1200x24");
    for (bool running : {false, true}) {
        ConvPage c;
        ShowPage(c, running);
        CDataConverter& page = *c.page;
        for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            c.h.SetLanguage(lang);
            for (const View& v : kViews) {
                page.UpperTabs()->setCurrentIndex(v.upper);
                // During a run the lower tab is left where the page has it, so the two running
                // pictures differ only in the upper tab.
                if (!running) page.LowerTabs()->setCurrentIndex(v.lower);
                page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
                Shoot(page, std::string(folder) + "/page_" + v.name + (running ? "_running_" : "_") + tag + ".png");
            }
            page.UpperTabs()->setCurrentIndex(0);
            // The dialogs do not depend on a run, so they are pictured with the idle page only.
            if (running) continue;
            TimerIdInfo info;
            info.timedIdsAll[0] = {0x100, 0x101, 0x80000200u};
            info.timedIdsAll[2] = {0x7FF};
            CDialogTimerIDSelect ids(&page);
            ids.SetInfo(info);
            ids.EnsureBuilt();
            // The dialog fills its list from a timer. Firing it by hand, after SetInfo and
            // EnsureBuilt, has the list filled before the picture without waiting on a clock.
            c.h.timers.Fire(&ids, kTimerIdFillTimer);
            ids.show();
            Shoot(ids, std::string(folder) + "/timer_ids_" + tag + ".png");
            const auto codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
            MatSettingInfo chosen;
            LoadMatDbcFiles(codec, {plat::Utf8ToWide(testkit::TestDataDir() + "/dbc/toyota_2017_ref_pt.dbc")}, chosen);
            CMatFileSettingDialog mat(codec, &page);
            mat.SetInfo(chosen);
            mat.EnsureBuilt();
            c.h.timers.Fire(&mat, kMatFillTimer);
            mat.show();
            Shoot(mat, std::string(folder) + "/mat_" + tag + ".png");
            // A file that is no DBC chosen in it.
            const std::string notes = std::string(folder) + "/frames.csv";
            testkit::WriteFile(notes, "Time,Channel,ID,DLC,Data\r\n0.000,0,0x100,2,01 02\r\n");
            // Emptied so that the count below covers only the box this click brings up.
            c.h.boxes.shown.clear();
            // The answer of the file chooser must be ready before the click that asks for it.
            c.h.files.nextMany = {plat::Utf8ToWide(notes)};
            mat.Ctrl<QPushButton>(IDC_MAT_BROWSE)->click();
            if (c.h.boxes.shown.size() == 1) {
                const auto& shown = c.h.boxes.shown[0];
                auto box = CQtMessageBoxHost::CreateBox(&mat, shown.caption, shown.text, shown.style);
                box->show();
                Shoot(*box, std::string(folder) + "/box_not_dbc_" + tag + ".png");
            }
        }
        // Both languages are pictured during the same held run, so it is let go only after the
        // inner loop.
        if (running) Finish(c);
    }
    // A run stopped at 42 per cent: the bar stays there, the log says so.
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        ConvPage c;
        c.h.SetLanguage(lang);
        ShowPage(c, true);
        // No afterStop is set, so once the gate opens Start returns without a further OnProgress,
        // and 42 remains the last value sent.
        c.h.Click(IDC_CONV_STOP);
        c.WaitIdle();
        CDataConverter& page = *c.page;
        page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
        Shoot(page, std::string(folder) + "/page_stopped_" + tag + ".png");
    }
    // A run that met damaged blocks: its log and the warning box it shows.
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        ConvPage c;
        ShowPage(c, false);
        c.h.SetLanguage(lang);
        // The library's own lines, in its language.
        const std::vector<std::wstring> issues =
            lang == testkit::UiLanguage::Chinese
                ? std::vector<std::wstring>{L"数据块损坏: /data/run1/0001.CRF 第3块 (偏移 1048640): 块头无效, 已跳过, 丢失帧数: 未知",
                                            L"文件头无法读取, 已跳过: /data/run1/0002.CRF"}
                : std::vector<std::wstring>{L"Damaged block: /data/run1/0001.CRF block 3 (offset 1048640): invalid "
                                            L"block header, skipped, frames lost: unknown",
                                            L"The file header cannot be read, file skipped: /data/run1/0002.CRF"};
        // The manager returns this code from Start and gives the issues through GetIssues; the
        // work below also sends the same lines to the log.
        c.fake.code = kXportDamaged;
        c.fake.issues = issues;
        c.fake.work = [issues](IFrameXport::IOnTransDataListener* l) {
            l->OnMessage(L"Reading: /data/run1/0001.CRF");
            for (const std::wstring& issue : issues) l->OnMessage(issue.c_str());
        };
        c.h.Click(IDC_CONV_START);
        c.WaitIdle();
        CDataConverter& page = *c.page;
        page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
        Shoot(page, std::string(folder) + "/page_damaged_" + tag + ".png");
        // The box is read by index next, so a wrong count has to end the test here. That also
        // leaves out any language still to come.
        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        const auto& shown = c.h.boxes.shown[0];
        auto box = CQtMessageBoxHost::CreateBox(&page, shown.caption, shown.text, shown.style);
        box->show();
        Shoot(*box, std::string(folder) + "/box_damaged_" + tag + ".png");
    }
}

}  // namespace

}  // namespace convui
