// The conversion page with a scripted manager: what each state enables, the
// checks before a run, how every result is told, the file list and the log,
// a flood of messages while the window stays responsive, and closing during
// a run.
#include "ConvertUiTestUtil.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ConvertText.h"
#include "app/convert/ui/AdvancedSetting.h"
#include "app/convert/ui/DialogTimerIDSelect.h"
#include "app/convert/ui/DialogTimerIDSelectIds.h"
#include "app/convert/ui/InfoDisplayDlg.h"
#include "app/convert/ui/ListCtrlEx.h"
#include "app/kit/KitMessages.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"
#include "app/kit/UiSeams.h"
#include "platform/CodePage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <filesystem>

namespace convui {
namespace fs = std::filesystem;

namespace {

// The second file has no times, which lets the file list test compare the text for a missing
// range, "[ , ]", with that of a full one.
const std::vector<SourceFileInfo> kThreeFiles = {
    {L"/data/run1/0001.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:01"},
    {L"/data/run1/0002.CRF", "", ""},
    {L"/data/run1/0003.CRF", "2016-02-19 17:40:02", "2016-02-19 17:50:00"},
};

// Call this only once something has been logged: on an empty log the row index handed on is -1.
std::wstring LastLogRow(const CDataConverter& page) {
    const CListCtrlEx* log = page.InfoPanel()->List();
    return log->RowText(log->RowCount() - 1).toStdWString();
}

// A row as the log writes it: ">hh:mm:ss.mmm  " and the text.
bool IsLogRow(const std::wstring& row, const std::wstring& text) {
    // The stamp is matched by its shape alone, since the time itself differs from run to run. It
    // is one ">", twelve characters of time and two spaces, 15 in all, which is why the text is
    // compared from position 15. The comparison is exact, so a row with anything added after the
    // text fails.
    static const QRegularExpression stamp(QStringLiteral("^>\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    const QString q = QString::fromStdWString(row);
    return stamp.match(q).hasMatch() && q.mid(15) == QString::fromStdWString(text);
}

// Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal is
// emitted by hand to reach whatever the page does on a real choice. The index is looked up by the
// item's data, so the order of the list does not matter.
void ChooseType(CDataConverter& page, int type) {
    auto* combo = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    combo->setCurrentIndex(combo->findData(type));
    emit combo->activated(combo->currentIndex());
}

// The tests fill this by position: {true, false, true} means Start on, Stop off, panels on.
struct Enabled {
    bool start, stop, panels;
};

// The buttons are found by object name, which is the decimal resource id, and only among the
// page's direct children, so a control of the same name deeper in a tab cannot be taken for them.
// The trace text tells which of the many calls failed.
void ExpectEnabled(const CDataConverter& page, Enabled e, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(page.findChild<QPushButton*>(QString::number(IDC_CONV_START), Qt::FindDirectChildrenOnly)->isEnabled(),
              e.start);
    EXPECT_EQ(page.findChild<QPushButton*>(QString::number(IDC_CONV_STOP), Qt::FindDirectChildrenOnly)->isEnabled(),
              e.stop);
    EXPECT_EQ(page.General()->isEnabled(), e.panels);
    EXPECT_EQ(page.Advanced()->isEnabled(), e.panels);
}

TEST(DataConverter, EnablingFollowsTheStateOnly) {
    ConvPage c;
    c.fake.files = kThreeFiles;
    CDataConverter& page = c.Open();
    ExpectEnabled(page, {true, false, true}, "idle");

    // With the gate closed the scan cannot finish, so the scanning state holds still while it is
    // examined. Without it the scan could be over before the first check.
    c.fake.scanGate.Close();
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_SRC), "/data/run1");
    EXPECT_EQ(c.fake.scans, 0) << "a folder typed by hand waits for Refresh";
    page.General()->Ctrl<QPushButton>(IDC_GEN_REFRESH)->click();
    EXPECT_EQ(page.State().Phase(), ConvertPhase::Scanning);
    ExpectEnabled(page, {false, false, false}, "scanning");
    EXPECT_TRUE(c.h.timers.IsRunning(&page, CDataConverter::kAnimationTimer));
    c.fake.scanGate.Open();
    ASSERT_TRUE(c.WaitIdle());
    // The animation must end with the scan; it was running while the gate was closed.
    EXPECT_FALSE(c.h.timers.IsRunning(&page, CDataConverter::kAnimationTimer));
    ExpectEnabled(page, {true, false, true}, "scanned");

    // The held run goes on until Stop is clicked below, so the checks in between do not race with
    // its end.
    c.StartHeld();
    ASSERT_EQ(page.State().Phase(), ConvertPhase::Converting);
    ExpectEnabled(page, {false, true, false}, "converting");
    // Back and forth between the upper tabs: the general page's refresh enables nothing.
    page.UpperTabs()->setCurrentIndex(1);
    page.UpperTabs()->setCurrentIndex(0);
    ExpectEnabled(page, {false, true, false}, "converting after a tab switch");

    c.h.Click(IDC_CONV_STOP);
    ExpectEnabled(page, {false, false, false}, "stopping");
    page.UpperTabs()->setCurrentIndex(1);
    page.UpperTabs()->setCurrentIndex(0);
    ExpectEnabled(page, {false, false, false}, "stopping after a tab switch");
    EXPECT_FALSE(page.State().IsIdle()) << "Start must wait for the worker's end";
    ASSERT_TRUE(c.WaitIdle());
    ExpectEnabled(page, {true, false, true}, "finished");
    // Exactly one start shows that the tab switches began no second run. For stops only a lower
    // bound is asked, so a request that is repeated does not fail the test.
    EXPECT_EQ(c.fake.starts, 1);
    EXPECT_GE(c.fake.stops, 1);
}

TEST(DataConverter, WithoutTheLibraryStartStaysOffAndTheLogSaysWhy) {
    // The second argument takes the place of the library's loader: it returns null and hands back
    // an error text, which must turn up in the log.
    ConvPage c({}, [](std::string* error) -> IFrameXport* {
        *error = "libframexport.so: cannot open shared object file";
        return nullptr;
    });
    CDataConverter& page = c.Open();
    ExpectEnabled(page, {false, false, true}, "unbound");
    const std::wstring row = LastLogRow(page);
    // Both parts are searched for rather than compared as a whole row, so the stamp and the
    // wording that joins them are free to change.
    EXPECT_NE(row.find(LoadLangString(IDS_CONV_NO_LIBRARY)), std::wstring::npos);
    EXPECT_NE(row.find(L"cannot open shared object file"), std::wstring::npos);
    c.Scan(L"/data/run1");  // nothing to scan with, nothing breaks
    EXPECT_EQ(page.FileList()->List()->RowCount(), 0);
}

TEST(DataConverter, StartChecksOfMatAndTimedFormats) {
    testkit::TempDir dir;
    ConvPage c;
    CDataConverter& page = c.Open();

    // MAT without DBC: the dialog opens (on the choice and on Start); Cancel ends silently.
    c.h.modal.hook = [](QDialog&) { return IDCANCEL; };
    // Choosing the type already opens the dialog, so the hook has to be set before this line.
    ChooseType(page, kOutputMat);
    c.h.Click(IDC_CONV_START);
    EXPECT_EQ(c.h.modal.runs.size(), 2u);
    EXPECT_TRUE(c.h.boxes.shown.empty());
    // No init means that the cancelled start never got as far as the library.
    EXPECT_EQ(c.fake.inits, 0);

    struct Case {
        int type;
        std::wstring folder;
        UINT text;
    };
    const std::string empty = dir.file("empty");
    fs::create_directories(empty);
    // The two refusals differ: no folder at all gives text 551, while a folder that exists but
    // holds nothing gives 643. The second needs a real directory, which is why one is created
    // above.
    const Case cases[] = {{kExportCsvMulti, L"", 551}, {kExportCsvSingle, plat::Utf8ToWide(empty), 643}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        // The boxes pile up over the whole test, so they are cleared to let the count of one speak
        // for this case alone.
        c.h.boxes.shown.clear();
        ChooseType(page, k.type);
        TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_SRC), QString::fromStdWString(k.folder));
        c.h.Click(IDC_CONV_START);
        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        EXPECT_EQ(c.h.boxes.shown[0].text, LoadLangString(k.text));
        EXPECT_EQ(c.h.boxes.shown[0].caption, LoadLangString(IDS_APP_CAPTION));
    }

    // A timed recording whose identifiers the user all clears: 1195.
    const std::string timed = dir.file("timed");
    fs::create_directories(timed);
    // The trigger's range includes both ends: IdS=256 to IdL=258 gives 256, 257 and 258, which the
    // last check of this test expects as 0x100, 0x101 and 0x102. TmPd=50 is the period expected
    // there.
    testkit::WriteFile(timed + "/device.ini",
                       "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=50\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\nIdL=258\r\nOp=6\r\nChnl=0\r\n");
    c.h.boxes.shown.clear();
    ChooseType(page, kExportCsvMulti);
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_SRC), QString::fromStdString(timed));
    c.h.modal.hook = [&](QDialog& d) {
        // The cast to a reference throws if another dialog is opened, so the wrong dialog cannot
        // pass unnoticed.
        auto& ids = dynamic_cast<CDialogTimerIDSelect&>(d);
        // The fill timer is fired by hand, before the boxes are touched, so the test does not have
        // to wait for it.
        c.h.timers.Fire(&ids, kTimerIdFillTimer);
        ids.Ctrl<QCheckBox>(IDC_TIMERID_SELECT_ALL)->click();  // clears every box
        ids.Ctrl<QPushButton>(IDC_TIMERID_OK)->click();
        return ids.result();
    };
    c.h.Click(IDC_CONV_START);
    ASSERT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_NO_EXPORT_ID)});
    EXPECT_EQ(c.fake.inits, 0);

    // The same with the identifiers kept: the run gets them and the period.
    c.h.modal.hook = [&](QDialog& d) {
        // Here OK is clicked with the boxes left as the dialog filled them, so all three
        // identifiers stay chosen.
        c.h.timers.Fire(&d, kTimerIdFillTimer);
        dynamic_cast<CDialogTimerIDSelect&>(d).Ctrl<QPushButton>(IDC_TIMERID_OK)->click();
        return d.result();
    };
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(c.WaitIdle());
    // This is the first init of the whole test: none of the refused starts above has reached the
    // library.
    ASSERT_EQ(c.fake.inits, 1);
    EXPECT_EQ(c.fake.lastParams.timedPeriod, 50u);
    EXPECT_EQ(c.fake.lastParams.exportIds[0], (std::vector<std::uint32_t>{0x100, 0x101, 0x102}));
}

TEST(DataConverter, EveryResultIsLoggedAndShown) {
    ConvPage c;
    CDataConverter& page = c.Open();
    const std::wstring caption = LoadLangString(IDS_CONV_CAPTION);
    // Code 0 is left out because success is told differently, by a question about opening the
    // folder.
    for (int code = 1; code <= 16; ++code) {
        SCOPED_TRACE(code);
        c.fake.code = code;
        c.h.boxes.shown.clear();
        c.h.Click(IDC_CONV_START);
        ASSERT_TRUE(c.WaitIdle());
        EXPECT_TRUE(IsLogRow(LastLogRow(page), ConvertResultText(code)));
        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        EXPECT_EQ(c.h.boxes.shown[0].text, ConvertResultText(code));
        EXPECT_EQ(c.h.boxes.shown[0].caption, caption);
    }
    // The fake's code still holds 16 from the loop, but with init failing the text expected is
    // 555, told in the log and in a box like the others.
    c.fake.initOk = false;
    c.h.boxes.shown.clear();
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(c.WaitIdle());
    EXPECT_TRUE(IsLogRow(LastLogRow(page), LoadLangString(555)));
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(555)});
    EXPECT_EQ(page.LowerTabs()->currentIndex(), 1) << "Start shows the messages";
}

// The issues reported by the library are added to the message box, one to a line, below its
// leading line.
TEST(DataConverter, DamageAndFailedWritesNameTheirFiles) {
    ConvPage c;
    CDataConverter& page = c.Open();
    std::vector<std::wstring> many;
    // Twelve blocks are two more than the box lists: it shows ten and then a line that counts the
    // remaining 2. The verdict put in front is not counted among the ten.
    for (int i = 1; i <= 12; ++i) many.push_back(L"/rec/a.CRF 第" + std::to_wstring(i) + L"块");
    std::wstring listed;
    for (int i = 0; i < 10; ++i) listed += L"\n" + many[static_cast<std::size_t>(i)];
    struct Case {
        int code;
        std::vector<std::wstring> issues;
        std::wstring box;
        UINT style;
    };
    // The library's verdict leads a damaged run's lines.
    const std::wstring verdict = L"转换完成, 但有 3 帧未转换";
    std::vector<std::wstring> judged = many;
    judged.insert(judged.begin(), verdict);
    // The disk full case has to stay last, because the check after the loop reads the last row of
    // the log.
    const Case cases[] = {
        // Damaged sources: a warning that names each block, never the success box.
        {kXportDamaged, {verdict, L"/rec/a.CRF 第2块"}, verdict + L"\n/rec/a.CRF 第2块", MB_OK | MB_ICONWARNING},
        {kXportDamaged, judged, verdict + listed + L"\n" + FormatCountText(LoadLangString(IDS_CONV_MORE_ISSUES), 2),
         MB_OK | MB_ICONWARNING},
        // A full disk names the file it could not write.
        {kXportDiskFull, {L"/out/CH0_a.blf"}, ConvertResultText(kXportDiskFull) + L"\n/out/CH0_a.blf", MB_OK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        c.fake.code = k.code;
        c.fake.issues = k.issues;
        c.h.boxes.shown.clear();
        c.h.Click(IDC_CONV_START);
        ASSERT_TRUE(c.WaitIdle());
        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        EXPECT_EQ(c.h.boxes.shown[0].text, k.box);
        EXPECT_EQ(c.h.boxes.shown[0].style, k.style);
        // None of these results may open the target folder.
        EXPECT_TRUE(c.h.desktop.folders.empty());
    }
    // The row holds the result text alone: the match is exact, so the file named in the box must
    // not be part of it.
    EXPECT_TRUE(IsLogRow(LastLogRow(page), ConvertResultText(kXportDiskFull)));
}

TEST(DataConverter, SuccessOpensTheTargetFolderOnlyWhenItExists) {
    testkit::TempDir dir;
    ConvPage c;
    CDataConverter& page = c.Open();
    const std::string there = dir.file("out");
    fs::create_directories(there);
    struct Case {
        std::string target;
        int answer;
        bool opened;
    };
    // The question is asked in all three cases; the folder opens only on Yes and only if it is
    // there. The third path is never created, so its Yes opens nothing.
    const Case cases[] = {{there, IDYES, true}, {there, IDNO, false}, {dir.file("gone"), IDYES, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target + (k.answer == IDYES ? " yes" : " no"));
        TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(k.target));
        c.h.desktop.folders.clear();
        c.h.boxes.shown.clear();
        // The answer has to be in place before the click, because the question comes up while
        // WaitIdle waits for the run's end.
        c.h.boxes.answers = {k.answer};
        c.h.Click(IDC_CONV_START);
        ASSERT_TRUE(c.WaitIdle());
        EXPECT_TRUE(IsLogRow(LastLogRow(page), FormatCountText(LoadLangString(542), 0)));
        ASSERT_EQ(c.h.boxes.shown.size(), 1u);
        EXPECT_EQ(c.h.boxes.shown[0].text, LoadLangString(IDS_CONV_OPEN_FOLDER));
        EXPECT_EQ(c.h.boxes.shown[0].style, MB_YESNO | MB_ICONINFORMATION);
        EXPECT_EQ(c.h.desktop.folders, k.opened ? std::vector<std::wstring>{plat::Utf8ToWide(k.target)}
                                                : std::vector<std::wstring>{});
    }
}

TEST(DataConverter, TheBarShowsHowFarTheRunGot) {
    ConvPage c;
    CDataConverter& page = c.Open();
    auto* bar = page.findChild<QProgressBar*>(QString::number(IDC_CONV_PROGRESS));
    ASSERT_NE(bar, nullptr);
    // The fraction is cut off, not rounded: 37.6 shows as 37. A value of 38 would mean that the
    // page had begun to round.
    c.fake.work = [](IFrameXport::IOnTransDataListener* l) { l->OnProgress(37.6); };
    struct Case {
        const char* what;
        int code;
        bool stopped;
        int bar;
    };
    // Only a success fills the bar to 100, though the last progress reported was 37.6. The stopped
    // run also has code 0, so the stop must outweigh the code. As the first case leaves the bar at
    // 100, the 37 after it also shows that a new run brings the bar back down.
    const Case cases[] = {
        {"succeeded", 0, false, 100},
        {"damaged, the library did not say it got through", kXportDamaged, false, 37},
        {"failed writing", 3, false, 37},
        {"stopped", 0, true, 37},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.fake.code = k.code;
        c.h.boxes.answers = {IDNO};
        if (k.stopped) {
            c.StartHeld();
            // The progress should be on the bar before Stop is clicked, or the value tested
            // afterwards would depend on timing.
            ASSERT_TRUE(testkit::WaitUntilQt([&] { return bar->value() == 37; }));
            c.h.Click(IDC_CONV_STOP);
        } else {
            c.h.Click(IDC_CONV_START);
        }
        ASSERT_TRUE(c.WaitIdle());
        EXPECT_EQ(bar->value(), k.bar);
    }
}

TEST(DataConverter, AStoppedRunIsNoSuccess) {
    ConvPage c;
    CDataConverter& page = c.Open();
    c.StartHeld();
    c.h.Click(IDC_CONV_STOP);
    ASSERT_TRUE(c.WaitIdle());
    // Said as a stop, after how long: not the button's own text with a number.
    EXPECT_TRUE(IsLogRow(LastLogRow(page), FormatCountText(LoadLangString(IDS_CONV_STOPPED), 0)));
    // A stop shows no box at all, neither a result nor the question about the folder.
    EXPECT_TRUE(c.h.boxes.shown.empty());
}

TEST(DataConverter, FileListChecksReachTheSelection) {
    ConvPage c;
    c.fake.files = kThreeFiles;
    CDataConverter& page = c.Open();
    c.Scan(L"/data/run1");
    CReportList* list = page.FileList()->List();
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(list->Text(1, 1), QStringLiteral("[ , ]"));
    EXPECT_EQ(list->Text(0, 1), QStringLiteral("[2016-02-19 17:30:01 , 2016-02-19 17:40:01]"));
    // After a scan every file is selected. The entries follow the rows, so index 1 below is the
    // second file.
    EXPECT_EQ(page.Params().fileSelected, (std::vector<std::uint8_t>{1, 1, 1}));

    list->SetChecked(1, false);  // the row's box, as a click sets it
    EXPECT_EQ(page.Params().fileSelected, (std::vector<std::uint8_t>{1, 0, 1}));
    auto* header = static_cast<CCheckHeader*>(list->header());
    // The first round starts from the mixed state {1, 0, 1} and must clear it. Setting the
    // header's box does not stand for a click here, so the signal is emitted as well. Ending on
    // false leaves all files off for the next step.
    for (bool on : {false, true, false}) {
        header->SetChecked(on);
        emit header->Clicked(on);
        EXPECT_EQ(page.Params().fileSelected, std::vector<std::uint8_t>(3, on ? 1 : 0)) << on;
    }
    list->SetChecked(2, true);
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(c.WaitIdle());
    // The count stays that of the files scanned, 3, although only one is ticked; the flags {0, 0,
    // 1} tell which one is wanted.
    EXPECT_EQ(c.fake.lastParams.fileCount, 3);
    EXPECT_EQ(c.fake.lastParams.fileSelected, (std::vector<std::uint8_t>{0, 0, 1}));

    // The log's menu item empties it.
    CListCtrlEx* log = page.InfoPanel()->List();
    page.InfoPanel()->OnRecvText(L"text");
    EXPECT_TRUE(IsLogRow(LastLogRow(page), L"text"));
    log->ClearAction()->trigger();
    EXPECT_EQ(log->RowCount(), 0);

    // A line feed ends a row: it is never shown as part of one.
    struct Case {
        std::wstring text;
        std::vector<std::wstring> rows;
    };
    // A feed at the end opens no empty row after it, "\r\n" counts as one break with no "\r" left
    // in the text, and an empty line in the middle keeps its row, so "a\n\nb" gives three.
    const Case cases[] = {{L"done 3 s\n", {L"done 3 s"}}, {L"one\r\ntwo\n", {L"one", L"two"}}, {L"a\n\nb", {L"a", L"", L"b"}}};
    for (const Case& k : cases) {
        log->ClearAction()->trigger();
        page.InfoPanel()->OnRecvText(k.text);
        // This has to stop the test on a mismatch, since the loop below uses the log's row number
        // as an index into the expected rows.
        ASSERT_EQ(log->RowCount(), static_cast<int>(k.rows.size())) << plat::WideToUtf8(k.text);
        for (int row = 0; row < log->RowCount(); ++row)
            EXPECT_TRUE(IsLogRow(log->RowText(row).toStdWString(), k.rows[static_cast<std::size_t>(row)])) << row;
    }

    // A row wider than the log is shown whole, scrolled to, not cut off with
    // "...": the end of a damage line holds its count of frames lost.
    log->ClearAction()->trigger();
    // The 120 extra characters make the row wider than the log's window, without which no
    // scrolling would be needed.
    const std::wstring wide = L"Damaged block: /data/run1/0001.CRF block 3 (offset 1048640): invalid block header, "
                              L"skipped, frames lost: 800 " + std::wstring(120, L'x');
    page.InfoPanel()->OnRecvText(wide);
    // Work that Qt has queued, such as layout, gets its turn before the widths are read.
    QCoreApplication::processEvents();
    // The width is measured with the log's own font and includes the stamp, so the check does not
    // depend on the fonts installed.
    const int needed = log->fontMetrics().horizontalAdvance(log->RowText(0));
    EXPECT_GE(log->header()->sectionSize(0), needed);
    EXPECT_GT(log->horizontalScrollBar()->maximum(), 0);
}

TEST(DataConverter, AFloodOfMessagesKeepsTheWindowResponsive) {
    constexpr int kMessages = 100000;
    ConvPage c;
    CDataConverter& page = c.Open();
    // The counter is atomic because the window's thread raises it while the worker reads it.
    std::atomic<int> beats{0};
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    heartbeat.start(1);
    std::atomic<bool> stalled{false};
    c.fake.work = [&](IFrameXport::IOnTransDataListener* l) {
        for (int i = 0; i < kMessages; ++i) {
            l->OnMessage(L"Writing: part");
            // This is true ten times, at i = 9999, 19999 and so on, and reports 10, 20 and up to
            // 100 percent.
            if (i % 10000 == 9999) {
                l->OnProgress(100.0 * (i + 1) / kMessages);
                // The window's own timer must get its turn while the messages flow.
                const int seen = beats;
                // The wait holds up the worker, not the window. If the messages kept the window's
                // thread from its timer, the count would not move within the bound and the run
                // would be marked as stalled.
                if (!testkit::WaitUntil([&] { return beats > seen; }, testkit::kHangBound)) stalled = true;
            }
        }
    };
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, testkit::kHangBound));
    EXPECT_FALSE(stalled);
    // Every message, then the result's line.
    EXPECT_EQ(page.InfoPanel()->List()->RowCount(), kMessages + 1);
}

TEST(DataConverter, ClosingDuringARun) {
    ConvPage c;
    CDataConverter& page = c.Open();
    c.StartHeld();

    // Answering No must leave the run untouched: still converting, with no stop asked for.
    c.h.boxes.answers = {IDNO};
    EXPECT_FALSE(page.CanClose());
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_CLOSE_RUNNING)});
    EXPECT_EQ(page.State().Phase(), ConvertPhase::Converting);
    EXPECT_EQ(c.fake.stops, 0);

    // Yes: the run is stopped and the wait ends with it, the event loop turning meanwhile.
    c.h.boxes.shown.clear();
    c.h.boxes.answers = {IDYES};
    bool waited = false;
    c.h.modal.hook = [&](QDialog& d) {
        // The hook plays a user who does nothing. The dialog must get its IDOK from the end of the
        // run, and the events processed here are what let that end arrive.
        waited = testkit::WaitUntilQt([&] { return d.result() == IDOK; }, testkit::kHangBound);
        return d.result();
    };
    EXPECT_TRUE(page.CanClose());
    EXPECT_TRUE(waited);
    EXPECT_TRUE(page.State().IsIdle());
    EXPECT_GE(c.fake.stops, 1);
    // The one box is the question about closing, as the list was cleared just before.
    EXPECT_EQ(c.h.boxes.shown.size(), 1u) << "no result box while closing";

    page.Release();
    // Start is off even though the page was idle before the release, when it would otherwise be
    // enabled.
    EXPECT_FALSE(page.findChild<QPushButton*>(QString::number(IDC_CONV_START), Qt::FindDirectChildrenOnly)->isEnabled());
}

}  // namespace

}  // namespace convui
