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
#include <cstdlib>

namespace convui {

namespace {

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

struct View {
    int upper, lower;
    const char* name;
};
constexpr View kViews[] = {{0, 0, "general_files"}, {1, 1, "advanced_log"}};

void CheckHost(const CCtrlHost& host, const char* what) {
    const auto empty = testkit::EmptyBoundTexts(host);
    EXPECT_TRUE(empty.empty()) << what << Join(empty);
}

void CheckShown(QWidget& w, const std::string& what) {
    const auto clipped = testkit::ClippedTexts(&w);
    EXPECT_TRUE(clipped.empty()) << what << Join(clipped);
    const auto overlaps = testkit::OverlappingControls(&w);
    EXPECT_TRUE(overlaps.empty()) << what << Join(overlaps);
}

// The page after a scan of two files, with a run going on when `running`.
void ShowPage(ConvPage& c, bool running) {
    c.fake.files = {{L"/data/run1/0001.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:01"},
                    {L"/data/run1/0002.CRF", "2016-02-19 17:40:02", "2016-02-19 17:50:00"}};
    c.Open();
    c.Scan(L"/data/run1");
    if (running) {
        c.fake.work = [](IFrameXport::IOnTransDataListener* l) {
            l->OnMessage(L"Reading: /data/run1/0001.CRF");
            l->OnProgress(42.0);
        };
        c.StartHeld();
        testkit::WaitUntilQt([&] { return c.page->InfoPanel()->List()->RowCount() > 0; });
    }
}

void Shoot(QWidget& w, const std::string& file) {
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString::fromStdString(file))) << file;
}

void Finish(ConvPage& c) {
    c.fake.startGate.Open();
    c.WaitIdle();
}

TEST(ConvertScreens, TextsFitInBothLanguages) {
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
            page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
            QApplication::processEvents();
            CheckShown(page, tag + v.name);
        }
        page.UpperTabs()->setCurrentIndex(0);

        CMatFileSettingDialog mat(nullptr, &page);
        mat.EnsureBuilt();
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
    testkit::FirstWindow window(kModel);
    window.Show(IDD_DATACONVERTER_PAGE, &page);
    c.h.modal.hook = [](QDialog&) { return IDCANCEL; };
    CReportList* list = page.FileList()->List();
    // The header and three rows at least.
    const int least = list->header()->sizeHint().height() + 3 * list->sizeHintForRow(0);
    struct Shown {
        int upper, type;
        const char* name;
    };
    const Shown views[] = {{0, 0, "general"}, {0, kOutputCsvDbc, "general_dbc"}, {1, 0, "advanced"}};
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        c.h.SetLanguage(lang);
        window.SetLanguage(lang);
        for (const Shown& v : views) {
            SCOPED_TRACE(std::string(tag) + " " + v.name);
            page.UpperTabs()->setCurrentIndex(0);
            auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
            type->setCurrentIndex(type->findData(v.type));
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

// The ends of a run in the window at the size it first opens with, in both
// languages: the log of a run going on, of one stopped, of one that met
// damage, of one "abort" ended at a damaged file and of one whose target
// folder could not be made, with the box each shows; no text is cut
// (LS_SHOTS_DIR: pictures for a look).
TEST(ConvertScreens, TheEndsOfARunAtTheFirstWindowSize) {
    RUN_ON_VIRTUAL_SCREEN("CONVERT_ENDS_ON_XVFB", "1366x768x24");
    struct End {
        const char* name;
        int code;  // -1: running, -2: stopped
        std::vector<std::wstring> zh, en;  // what the library says in each language
    };
    const End ends[] = {
        {"running", -1, {L"正在读: /data/run1/0001.CRF"}, {L"Reading: /data/run1/0001.CRF"}},
        {"stopped",
         -2,
         {L"正在读: /data/run1/0001.CRF", L"转换已停止, 文件不完整, 已保留: /data/out/CAN0_CHANNEL/CH0_0001.txt",
          L"只转换了一部分: /data/run1/0001.CRF", L"未转换: /data/run1/0002.CRF", L"保留的完整输出文件: 0 个"},
         {L"Reading: /data/run1/0001.CRF",
          L"The conversion was stopped; this file is incomplete and was kept: /data/out/CAN0_CHANNEL/CH0_0001.txt",
          L"Converted only in part: /data/run1/0001.CRF", L"Not converted: /data/run1/0002.CRF",
          L"Whole output files kept: 0"}},
        {"damaged",
         kXportDamaged,
         {L"数据块损坏: /data/run1/0001.CRF 第3块 (偏移 1048640): 块头无效, 已跳过, 丢失帧数: 未知",
          L"文件头无法读取, 已跳过: /data/run1/0002.CRF"},
         {L"Damaged block: /data/run1/0001.CRF block 3 (offset 1048640): invalid block header, skipped, frames "
          L"lost: unknown",
          L"The file header cannot be read, file skipped: /data/run1/0002.CRF"}},
        {"aborted",
         kXportEndedAtDamage,
         {L"数据块损坏: /data/run1/0001.CRF 第3块 (偏移 1048640): 无法解压, 已跳过, 丢失帧数: 500",
          L"未转换: /data/run1/0002.CRF", L"保留的完整输出文件: 1 个"},
         {L"Damaged block: /data/run1/0001.CRF block 3 (offset 1048640): data do not decompress, skipped, frames "
          L"lost: 500",
          L"Not converted: /data/run1/0002.CRF", L"Whole output files kept: 1"}},
        {"read_only",
         kXportOpenFailed,
         {L"无法创建文件夹 (磁盘为只读): /media/card/out", L"未转换: /data/run1/0001.CRF", L"未转换: /data/run1/0002.CRF",
          L"保留的完整输出文件: 0 个"},
         {L"The folder could not be created (the disk is read-only): /media/card/out",
          L"Not converted: /data/run1/0001.CRF", L"Not converted: /data/run1/0002.CRF", L"Whole output files kept: 0"}},
    };
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(tag) + " " + end.name);
            ConvPage c;
            c.h.SetLanguage(lang);
            ShowPage(c, false);
            CDataConverter& page = *c.page;
            testkit::FirstWindow window(kModel);
            window.SetLanguage(lang);
            window.Show(IDD_DATACONVERTER_PAGE, &page);
            const std::vector<std::wstring>& lines = lang == testkit::UiLanguage::Chinese ? end.zh : end.en;
            // The library tells the lines as it meets them; the issues of a
            // run that did not get through lead with what was kept.
            c.fake.issues = lines;
            if (end.code != kXportDamaged) std::rotate(c.fake.issues.begin(), c.fake.issues.end() - 1, c.fake.issues.end());
            c.fake.code = end.code < 0 ? 0 : end.code;
            const bool held = end.code < 0;
            c.fake.work = [lines, held](IFrameXport::IOnTransDataListener* l) {
                for (std::size_t i = 0; i < (held ? 1 : lines.size()); ++i) l->OnMessage(lines[i].c_str());
                l->OnProgress(held ? 42.0 : 37.0);
            };
            if (end.code == -2)
                c.fake.afterStop = [lines](IFrameXport::IOnTransDataListener* l) {
                    for (std::size_t i = 1; i < lines.size(); ++i) l->OnMessage(lines[i].c_str());
                };
            if (held) {
                c.StartHeld();
                testkit::WaitUntilQt([&] { return page.InfoPanel()->List()->RowCount() > 0; });
                if (end.code == -2) {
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
            for (const auto& shown : c.h.boxes.shown) {
                auto box = CQtMessageBoxHost::CreateBox(&page, shown.caption, shown.text, shown.style);
                box->show();
                CheckShown(*box, std::string(tag) + " box of " + end.name);
                testkit::ShotIfAsked(box.get(), std::string("conversion_end_box_") + end.name + "_" + tag);
            }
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
                if (!running) page.LowerTabs()->setCurrentIndex(v.lower);
                page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
                Shoot(page, std::string(folder) + "/page_" + v.name + (running ? "_running_" : "_") + tag + ".png");
            }
            page.UpperTabs()->setCurrentIndex(0);
            if (running) continue;
            TimerIdInfo info;
            info.timedIdsAll[0] = {0x100, 0x101, 0x80000200u};
            info.timedIdsAll[2] = {0x7FF};
            CDialogTimerIDSelect ids(&page);
            ids.SetInfo(info);
            ids.EnsureBuilt();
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
            c.h.boxes.shown.clear();
            c.h.files.nextMany = {plat::Utf8ToWide(notes)};
            mat.Ctrl<QPushButton>(IDC_MAT_BROWSE)->click();
            if (c.h.boxes.shown.size() == 1) {
                const auto& shown = c.h.boxes.shown[0];
                auto box = CQtMessageBoxHost::CreateBox(&mat, shown.caption, shown.text, shown.style);
                box->show();
                Shoot(*box, std::string(folder) + "/box_not_dbc_" + tag + ".png");
            }
        }
        if (running) Finish(c);
    }
    // A run stopped at 42 per cent: the bar stays there, the log says so.
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        ConvPage c;
        c.h.SetLanguage(lang);
        ShowPage(c, true);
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
        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        const auto& shown = c.h.boxes.shown[0];
        auto box = CQtMessageBoxHost::CreateBox(&page, shown.caption, shown.text, shown.style);
        box->show();
        Shoot(*box, std::string(folder) + "/box_damaged_" + tag + ".png");
    }
}

}  // namespace

}  // namespace convui
