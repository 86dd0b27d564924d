// The two setting panels on the page: the naming preview and its checks,
// the target folder's default, the DBC controls, the time range after a scan
// and a thumb move; the advanced tab's limits, and leaving it with a frame
// count it corrected.
#include "ConvertUiTestUtil.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ConvertSettingsFile.h"
#include "app/convert/ConvertText.h"
#include "platform/CodePage.h"
#include "app/convert/ui/AdvancedSetting.h"
#include "app/kit/KitMessages.h"
#include "app/kit/RangeSlider.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"

#include "app/kit/UiSeams.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/TestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

#include <functional>
#include <iterator>

namespace convui {
namespace fs = std::filesystem;

namespace {

// Picks the entry by its stored data value, not by its row. Qt sends activated only when a user
// picks an entry, so setCurrentIndex alone would leave the panel's handler for a user's choice
// uncalled; the signal is therefore emitted by hand. A value the combo doesn't hold gives
// findData's -1, which clears the selection and is passed on as the index.
void Choose(CCtrlHost& host, int id, int value) {
    auto* combo = host.Ctrl<QComboBox>(id);
    combo->setCurrentIndex(combo->findData(value));
    emit combo->activated(combo->currentIndex());
}

std::wstring Label(CCtrlHost& host, int id) { return host.Ctrl<QLabel>(id)->text().toStdWString(); }

TEST(GeneralSetting, PreviewNameCheckAndTargetDefault) {
    ConvPage c;
    CGeneralSettingEx& g = *c.Open().General();
    TypeInto(g.Ctrl<QLineEdit>(IDC_GEN_DST), "/data/out/run1");
    TypeInto(g.Ctrl<QLineEdit>(IDC_GEN_NAME), "ab");
    // With "ab" typed and the target folder ending in run1, mode 0 is expected to join ab, run1
    // and 001 into abrun1001, while mode 1 leaves the folder name out. The time in mode 2 is fixed
    // sample text, so the check doesn't depend on the clock.
    const std::pair<int, const wchar_t*> previews[] = {{0, L"abrun1001"}, {1, L"ab001"}, {2, L"ab2015-11-02_17-17-30"}};
    for (const auto& [mode, preview] : previews) {
        Choose(g, IDC_GEN_NAME_MODE, mode);
        EXPECT_EQ(Label(g, IDC_GEN_PREVIEW), preview) << mode;
    }

    // The colon is dropped and the letters on both sides of it are kept, with one message for the
    // whole edit.
    TypeInto(g.Ctrl<QLineEdit>(IDC_GEN_NAME), "a:b");
    EXPECT_EQ(g.Ctrl<QLineEdit>(IDC_GEN_NAME)->text(), QStringLiteral("ab"));
    // An ASSERT, as the next lines read element 0 and must not run on an empty list.
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].text, LoadLangString(IDS_GEN_BAD_NAME));
    EXPECT_EQ(c.h.boxes.shown[0].caption, LoadLangString(IDS_APP_CAPTION));

    // An emptied target falls back to the default both in the edit and in the settings handed out,
    // so the two can't drift apart.
    TypeInto(g.Ctrl<QLineEdit>(IDC_GEN_DST), "");
    EXPECT_EQ(g.Ctrl<QLineEdit>(IDC_GEN_DST)->text().toStdWString(), DefaultTargetFolder());
    EXPECT_EQ(g.GetSettingInfo().dstDir, DefaultTargetFolder());
}

// The browse buttons pick a folder that is there: the picker offers folders
// only, has no button for a new folder, changes nothing on the disk, and its
// name field only shows what was chosen.
TEST(GeneralSetting, TheFolderPickerMakesNoFolder) {
    testkit::TempDir dir;
    fs::create_directories(dir.file("run1"));
    ConvPage c;
    CGeneralSettingEx& g = *c.Open().General();
    TypeInto(g.Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dir.file("run1")));
    for (const int browse : {IDC_GEN_SRC_BROWSE, IDC_GEN_DST_BROWSE}) {
        SCOPED_TRACE(browse);
        const bool english = browse == IDC_GEN_DST_BROWSE;  // a look at both languages (LS_SHOTS_DIR)
        c.h.SetLanguage(english ? testkit::UiLanguage::English : testkit::UiLanguage::Chinese);
        // The scripted picker is kept and put back right after the click, so that each round of
        // the loop starts from the same state.
        IFilePicker* scripted = SetFilePicker(nullptr);  // the program's own picker
        struct Seen {
            // Each field starts at the value that fails its check below. If no dialog is found,
            // the expectations fail instead of passing on untouched defaults.
            int dialogs = 0;
            bool newFolderButton = true;
            bool readOnly = false;
            bool foldersOnly = false;
            bool nameShownOnly = false;
        } seen;
        // Queued before the click, because the click doesn't return while the modal dialog is
        // open. The dialog's own event loop runs this lambda, which looks at the dialog and then
        // closes it.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                // topLevelWidgets also lists hidden windows, so only a visible file dialog is
                // counted.
                if (!dialog || !dialog->isVisible()) continue;
                ++seen.dialogs;
                const auto* button = dialog->findChild<QWidget*>(QStringLiteral("newFolderButton"));
                // A button that is missing and one that is hidden both count as no button. The
                // name field further down is judged the other way: if it is missing, the check
                // fails.
                seen.newFolderButton = button && button->isVisible();
                seen.readOnly = dialog->testOption(QFileDialog::ReadOnly);
                seen.foldersOnly = dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
                const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                seen.nameShownOnly = name && name->isReadOnly();
                testkit::ShotIfAsked(dialog, english ? "folder_picker_en" : "folder_picker_zh");
                // Ends the dialog's event loop, so that the click below can return; without it the
                // test would hang here. Rejecting also makes this the cancelled case, which the
                // last check relies on.
                dialog->reject();
            }
        });
        g.Ctrl<QAbstractButton>(browse)->click();
        SetFilePicker(scripted);
        EXPECT_EQ(seen.dialogs, 1);
        EXPECT_FALSE(seen.newFolderButton);
        EXPECT_TRUE(seen.readOnly);
        EXPECT_TRUE(seen.foldersOnly);
        EXPECT_TRUE(seen.nameShownOnly);
    }
    // Cancelled: the folder stays.
    EXPECT_EQ(g.Ctrl<QLineEdit>(IDC_GEN_DST)->text().toStdString(), dir.file("run1"));
}

// Runs through the type values 0 to 11 and expects the four DBC and protocol controls for
// kOutputCsvDbc alone. Every type is chosen in the same panel, so the controls must also go away
// again when a later type is picked.
TEST(GeneralSetting, DbcControlsOnlyForDecodedCsv) {
    ConvPage c;
    CGeneralSettingEx& g = *c.Open().General();
    c.h.modal.hook = [](QDialog&) { return IDCANCEL; };  // the MAT dialog of type 10
    for (int type = 0; type <= 11; ++type) {
        Choose(g, IDC_GEN_TYPE, type);
        // isVisibleTo asks whether the control would show if the panel did, so the result doesn't
        // depend on the panel itself being on screen.
        for (int id : {IDC_GEN_DBC, IDC_GEN_DBC_BROWSE, IDC_GEN_PROTOCOL_LABEL, IDC_GEN_PROTOCOL})
            EXPECT_EQ(g.Ctrl<QWidget>(id)->isVisibleTo(&g), type == kOutputCsvDbc) << type << " " << id;
    }
    // One entry for the whole loop: of the twelve types a single one opens a dialog, and it does
    // so once.
    EXPECT_EQ(c.h.modal.runs, std::vector<QString>{QString::number(186)}) << "choosing MAT opens its dialog";
}

TEST(GeneralSetting, ScanShowsTheRangeAndAThumbNarrowsIt) {
    ConvPage c;
    // The files are out of time order and the last has no times. The range must run from the
    // earliest start, in a.CRF, to the latest end, in b.CRF, with c.CRF adding nothing.
    c.fake.files = {{L"/d/b.CRF", "2016-02-19 17:40:02", "2016-02-19 17:50:00"},
                    {L"/d/a.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:01"},
                    {L"/d/c.CRF", "", ""}};
    CDataConverter& page = c.Open();
    CGeneralSettingEx& g = *page.General();
    c.Scan(L"/d");
    EXPECT_EQ(Label(g, IDC_GEN_RANGE_START), L"2016-02-19 17:30:01");
    EXPECT_EQ(Label(g, IDC_GEN_RANGE_END), L"2016-02-19 17:50:00");
    EXPECT_EQ(Label(g, IDC_GEN_RANGE_HINT),
              LoadLangString(IDS_GEN_SELECTED) + L"[2016-02-19 17:30:01,2016-02-19 17:50:00]");
    EXPECT_EQ(g.GetSettingInfo().timeFilter, 0);

    auto* slider = g.Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
    // The selection is given as fractions of the bar, 0.0 to 1.0. The signal is emitted by hand so
    // that the panel takes the new position over into its settings.
    slider->SetSelection(0.5, 1.0);
    emit slider->rangeChanged(0);  // as a drag of the left thumb reports it
    const GeneralSettingInfo narrowed = g.GetSettingInfo();
    EXPECT_EQ(narrowed.timeFilter, 1);
    const std::int64_t start = *ParseDateTimeText(L"2016-02-19 17:30:01");
    const std::int64_t end = *ParseDateTimeText(L"2016-02-19 17:50:00");
    // In whole seconds: the range is 1199 s long, half of it is cut to 599, and 17:30:01 plus 599
    // s gives 17:40:00. The settings hold milliseconds, hence the factor 1000 below.
    const std::int64_t middle = start + (end - start) / 2;
    EXPECT_EQ(narrowed.startTimeMs, middle * 1000);
    EXPECT_EQ(narrowed.endTimeMs, kRangeOpenEnd) << "the right thumb at the bar's end bounds nothing";
    const std::wstring chosen = L"[" + LocalTimeText(middle) + L",2016-02-19 17:50:00]";
    EXPECT_EQ(Label(g, IDC_GEN_RANGE_HINT), LoadLangString(IDS_GEN_SELECTED) + chosen);

    // The narrowed range holds across what is no new choice of the data: a tab
    // switch, a language switch each way, a conversion.
    const std::function<void()> steps[] = {
        [&] {
            page.UpperTabs()->setCurrentIndex(1);
            page.UpperTabs()->setCurrentIndex(0);
        },
        [&] { c.h.SetLanguage(testkit::UiLanguage::English); },
        [&] { c.h.SetLanguage(testkit::UiLanguage::Chinese); },
        [&] {
            c.h.boxes.answers = {IDNO};
            c.h.Click(IDC_CONV_START);
            // Inside a lambda a failed ASSERT leaves only the lambda, so the loop's checks after
            // this step still run.
            ASSERT_TRUE(c.WaitIdle());
            EXPECT_EQ(c.fake.lastParams.startTimeMs, middle * 1000);
            EXPECT_EQ(c.fake.lastParams.endTimeMs, kRangeOpenEnd);
        },
    };
    // Runs parallel to steps: a step that is added or moved needs its name at the same index, as
    // the loop is bounded by the size of steps alone.
    const char* names[] = {"tab switch", "English", "Chinese", "conversion"};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(names[i]);
        steps[i]();
        // Read afresh after each step and compared with the values taken right after the thumb
        // move, so a step that shifts the range even slightly is caught.
        const GeneralSettingInfo after = g.GetSettingInfo();
        EXPECT_EQ(after.timeFilter, 1);
        EXPECT_EQ(after.startTimeMs, narrowed.startTimeMs);
        EXPECT_EQ(after.endTimeMs, narrowed.endTimeMs);
        EXPECT_EQ(after.startTimeText, narrowed.startTimeText);
        EXPECT_EQ(slider->Left(), 0.5);
        EXPECT_EQ(slider->Right(), 1.0);
        EXPECT_EQ(Label(g, IDC_GEN_RANGE_START), L"2016-02-19 17:30:01");
        EXPECT_EQ(Label(g, IDC_GEN_RANGE_END), L"2016-02-19 17:50:00");
        // "Selected" in the language now shown.
        EXPECT_EQ(Label(g, IDC_GEN_RANGE_HINT), LoadLangString(IDS_GEN_SELECTED) + chosen);
    }
    c.h.SetLanguage(testkit::UiLanguage::English);
    // rfind from position 0 can match only at the start, so this is a "begins with" test. It names
    // the English word outright, whereas the checks above take their text from LoadLangString.
    EXPECT_EQ(Label(g, IDC_GEN_RANGE_HINT).rfind(L"Selected", 0), 0u) << Label(g, IDC_GEN_RANGE_HINT);
    c.h.SetLanguage(testkit::UiLanguage::Chinese);

    // A rescan is a new choice: the whole range again, the filter off.
    g.Ctrl<QAbstractButton>(IDC_GEN_REFRESH)->click();
    // The labels and the slider are read only once the rescan is done.
    ASSERT_TRUE(c.WaitIdle());
    EXPECT_EQ(g.GetSettingInfo().timeFilter, 0);
    EXPECT_EQ(slider->Left(), 0.0);
    EXPECT_EQ(Label(g, IDC_GEN_RANGE_HINT),
              LoadLangString(IDS_GEN_SELECTED) + L"[2016-02-19 17:30:01,2016-02-19 17:50:00]");
    // So is another source folder typed by hand, even before its scan.
    slider->SetSelection(0.5, 1.0);
    // The rescan has switched the filter off, so the range is narrowed again. The ASSERT after it
    // makes sure the filter is on; otherwise the check for 0 could pass without the new folder
    // having done anything.
    emit slider->rangeChanged(0);
    ASSERT_EQ(g.GetSettingInfo().timeFilter, 1);
    TypeInto(g.Ctrl<QLineEdit>(IDC_GEN_SRC), "/e");
    EXPECT_EQ(g.GetSettingInfo().timeFilter, 0);
    EXPECT_EQ(slider->Left(), 0.0);
}

TEST(AdvancedSetting, FrameCountIsCorrectedOnLeaving) {
    ConvPage c;
    CDataConverter& page = c.Open();
    CAdvancedSetting& a = *page.Advanced();
    // Index 1 is the advanced tab and index 0 the general one, here and in the tests below.
    page.UpperTabs()->setCurrentIndex(1);
    auto* frames = a.Ctrl<QLineEdit>(IDC_ADV_FRAMES);

    struct Case {
        const char* typed;
        // Empty where no message is expected.
        std::wstring message;
        const char* after;
    };
    // One count below the lower limit of 10000, one above the upper limit of 2000000 and one
    // between them. A count outside is set to the nearer limit and reported; 15000 stays as typed,
    // without a message.
    const Case cases[] = {
        {"9999", FormatCountText(LoadLangString(530), 10000), "10000"},
        {"3000000", LoadLangString(529), "2000000"},
        {"15000", L"", "15000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // The list of shown boxes grows over the whole test, so it is emptied for each case;
        // otherwise the check for exactly one message would count earlier ones.
        c.h.boxes.shown.clear();
        TypeInto(frames, k.typed);
        EXPECT_EQ(frames->text(), QString::fromLatin1(k.after));
        if (k.message.empty()) {
            EXPECT_TRUE(c.h.boxes.shown.empty());
        } else {
            ASSERT_EQ(c.h.boxes.shown.size(), 1u);
            EXPECT_EQ(c.h.boxes.shown[0].text, k.message);
            EXPECT_EQ(c.h.boxes.shown[0].caption, LoadLangString(IDS_CONV_CAPTION));
        }
    }

    // Leaving the tab with 9999 typed: the message, and the tab stays.
    c.h.boxes.shown.clear();
    // setText doesn't count as finished editing in Qt, so 9999 is still uncorrected when the tab
    // changes, and it is the tab change that has to catch it.
    frames->setText(QStringLiteral("9999"));
    page.UpperTabs()->setCurrentIndex(0);
    EXPECT_EQ(page.UpperTabs()->currentIndex(), 1);
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{FormatCountText(LoadLangString(530), 10000)});
    page.UpperTabs()->setCurrentIndex(0);  // now the count is right
    EXPECT_EQ(page.UpperTabs()->currentIndex(), 0);
}

TEST(AdvancedSetting, OutputTypeSetsTheLimits) {
    ConvPage c;
    CDataConverter& page = c.Open();
    CAdvancedSetting& a = *page.Advanced();
    c.h.modal.hook = [](QDialog&) { return IDCANCEL; };

    page.UpperTabs()->setCurrentIndex(1);
    // Splitting by size is chosen first, so that the later check for splitting by frames shows
    // that MAT moved the choice.
    a.Ctrl<QRadioButton>(IDC_ADV_BY_SIZE)->click();
    page.UpperTabs()->setCurrentIndex(0);
    // The hook cancels the MAT dialog, yet the type stays chosen: the limits read next are those
    // for MAT.
    Choose(*page.General(), IDC_GEN_TYPE, kOutputMat);
    page.UpperTabs()->setCurrentIndex(1);
    // For MAT the label names 20000000, ten times the upper limit that the frame count test meets
    // with the type set there.
    EXPECT_EQ(Label(a, IDC_ADV_FRAMES_LABEL), FormatCountText(LoadLangString(112), 20000000));
    EXPECT_TRUE(a.Ctrl<QRadioButton>(IDC_ADV_BY_FRAMES)->isChecked()) << "no split by size for MAT";
    EXPECT_FALSE(a.Ctrl<QRadioButton>(IDC_ADV_BY_SIZE)->isEnabled());

    page.UpperTabs()->setCurrentIndex(0);
    Choose(*page.General(), IDC_GEN_TYPE, kExportAsc);
    page.UpperTabs()->setCurrentIndex(1);
    // For ASC relative time is forced: it is checked, and both radio buttons are disabled, so the
    // user can't change it.
    EXPECT_TRUE(a.Ctrl<QRadioButton>(IDC_ADV_RELATIVE)->isChecked());
    EXPECT_FALSE(a.Ctrl<QRadioButton>(IDC_ADV_RELATIVE)->isEnabled());
    EXPECT_FALSE(a.Ctrl<QRadioButton>(IDC_ADV_ABSOLUTE)->isEnabled());
    EXPECT_EQ(a.GetSettingInfo().relativeTime, 1);

    // The identifier edit undoes what is no identifier.
    page.UpperTabs()->setCurrentIndex(0);
    Choose(*page.General(), IDC_GEN_TYPE, kExportTxt);
    page.UpperTabs()->setCurrentIndex(1);
    auto* id = a.Ctrl<QLineEdit>(IDC_ADV_TRIGGER_ID);
    // The edit must be usable again after the change from ASC to TXT before typing into it can
    // show anything.
    ASSERT_TRUE(id->isEnabled());
    // G is no hexadecimal digit, so it is dropped and 1F stays.
    TypeInto(id, "1FG");
    EXPECT_EQ(id->text(), QStringLiteral("1F"));
}

TEST(ConvertSettings, StoredAtReleaseAndTakenAtStart) {
    ConvPage c;
    // Written before the page opens, as the stored values are taken at that point. The same goes
    // for the fake file list, which the scan at the start reads.
    testkit::WriteFile(c.h.Folder() + "/config.ini",
                       "[PATH]\r\nsrcpath=/data/run1\r\n[SEL]\r\nnto=5\r\nbfrmcount=0\r\n[TRIGGER]\r\nmode=1\r\n");
    c.fake.files = {{L"/data/run1/a.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:01"}};
    CDataConverter& page = c.Open();
    // The stored folder is scanned at once; the stored type's limits apply (ASC: no trigger text).
    EXPECT_EQ(page.FileList()->List()->RowCount(), 1);
    // The file says mode=1, but the stored type 5 allows no trigger, so the setting handed out is
    // 0.
    EXPECT_EQ(page.Advanced()->GetSettingInfo().triggerMode, 0);
    EXPECT_EQ(page.Advanced()->GetSettingInfo().relativeTime, 1);

    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), "/data/out");
    // The settings are written here, so the file is read back only afterwards. It must hold the
    // newly typed target and still the type it started with.
    page.Release();
    const std::string ini = testkit::ReadFile(c.h.Folder() + "/config.ini");
    EXPECT_NE(ini.find("dstpath=/data/out"), std::string::npos) << ini;
    EXPECT_NE(ini.find("nto=5"), std::string::npos) << ini;
}

// A folder the legacy code page cannot hold is stored as chosen, without a word: the settings
// file turns UTF-8 with a mark, and the next start brings the folder back.
TEST(ConvertSettings, AFolderInAnyLanguageIsStoredAndTakenAtTheNextStart) {
    const std::wstring chosen = L"/데이터/Größe_Ø";  // no form in the legacy code page
    {
        ConvPage c;
        // The file starts out with another target in plain ASCII, so the release has to replace an
        // existing entry.
        testkit::WriteFile(c.h.Folder() + "/config.ini", "[PATH]\r\ndstpath=/data/older\r\n");
        CDataConverter& page = c.Open();
        page.General()->Ctrl<QLineEdit>(IDC_GEN_DST)->setText(QString::fromStdWString(chosen));
        page.Release();
        EXPECT_TRUE(c.h.boxes.shown.empty());
        // Reads the file back with the settings loader, in place of a second start. Both sides are
        // turned into UTF-8, so that a mismatch is printed as narrow text.
        EXPECT_EQ(plat::WideToUtf8(LoadConvertSettings(c.h.Folder() + "/config.ini").general.dstDir),
                  plat::WideToUtf8(chosen));
    }
}

}  // namespace

}  // namespace convui
