#include "app/kit/BaseDlg.h"
#include "app/kit/ComboTable.h"
#include "app/shell/navigation/ConfigTree.h"
#include "app/kit/CtrlUtility.h"
#include "app/shell/bars/DevListBtn.h"
#include "app/kit/FormPage.h"
#include "app/kit/HexEdit.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/navigation/PageManager.h"
#include "app/kit/RangeSlider.h"
#include "app/shell/settings/ResourceText.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/UiSeams.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace shelltest {

namespace {

// Types text as key presses that carry the characters (any character, not only keyboard keys).
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // ASCII letters and digits get a real key code, since Qt's codes for them equal the
        // upper-case character: 'a' (0x61) is sent as 0x41, Qt::Key_A. Other characters, such as
        // '=' or 'é', go out as Key_unknown, so a filter can recognise them only by the event's
        // text.
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 && c.isLetterOrNumber() ? c.toUpper().unicode() : int(Qt::Key_unknown),
                        Qt::NoModifier, QString(c));
        // sendEvent delivers synchronously, which is why the event can live on the stack.
        QApplication::sendEvent(w, &press);
    }
}

// A drag step as the window system delivers it: the button held down.
void Move(QWidget* w, int x) {
    // A move is not caused by a button, hence NoButton first; LeftButton in the held-buttons
    // argument is what marks it as a drag. The height stays at 9, inside the 20-pixel sliders used
    // below.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 9), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

class PageKitTest : public ::testing::Test {
protected:
    // Qt widgets cannot be constructed before a QApplication exists, so this has to run ahead of
    // each test body.
    void SetUp() override { testkit::EnsureQtApp(); }
};

// Edits ------------------------------------------------------------------------------------

TEST_F(PageKitTest, AsciiAndCustomEditsFilterTyping) {
    CASCIIEdit ascii;
    ascii.ExcludeIniChars();
    Type(&ascii, "a=b#[c]\\;");
    // '=', '#', the backslash and ';' are dropped, while the square brackets get through.
    EXPECT_EQ(ascii.text(), "ab[c]");
    Type(&ascii, QString::fromUtf8("é"));
    EXPECT_EQ(ascii.text(), "ab[c]");
    QTest::keyClick(&ascii, Qt::Key_Backspace);
    EXPECT_EQ(ascii.text(), "ab[c");

    CCustomEdit custom;
    Type(&custom, "abc1");
    // With no allowed characters added yet, everything typed is refused, digits included.
    EXPECT_EQ(custom.text(), "");
    custom.AddAllowedChars(L"0123456789.-");
    Type(&custom, "-1.5x");
    EXPECT_EQ(custom.text(), "-1.5");
    // Ctrl+V pastes unfiltered.
    QApplication::clipboard()->setText("zz");
    QTest::keyClick(&custom, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(custom.text(), "-1.5zz");
}

TEST_F(PageKitTest, HexEditFiltersTypingAndPaste) {
    CHexEdit edit;
    edit.SetMaxChars();
    Type(&edit, "1f g");
    // The space and the 'g' are skipped one by one; a bad character does not end the input.
    EXPECT_EQ(edit.text(), "1f");
    edit.clear();
    QApplication::clipboard()->setText("12 3g4");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // Pasted text is filtered rather than rejected as a whole: "12 3g4" loses its space and 'g'
    // and leaves 1234.
    EXPECT_EQ(edit.text(), "1234");
    QApplication::clipboard()->setText("56789abcdef");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // Four digits are already present, so only 5678 of the eleven pasted ones fit.
    EXPECT_EQ(edit.text(), "12345678");  // the 8-character limit holds for pasted digits too
    edit.setText("123456789A");
    // Text set from code is brought under the limit as well: of ten digits the first eight remain.
    edit.SetMaxChars();
    EXPECT_EQ(edit.text(), "12345678");
}

TEST_F(PageKitTest, CanDataEditFormatsPairs) {
    CCANDataEdit edit;
    edit.SetMaxBytes(8);
    // Eight bytes take 16 digits plus 7 separating spaces, 23 characters.
    EXPECT_EQ(edit.maxLength(), 23);
    QTest::keyClicks(&edit, "123");
    // The third digit opens a new pair, so a space is inserted before it and the cursor moves on
    // to 4, behind the digit.
    EXPECT_EQ(edit.text(), "12 3");
    EXPECT_EQ(edit.cursorPosition(), 4);
    // Leaving the field completes a lone digit with a leading zero, so 3 becomes 03 and keeps its
    // value instead of turning into 30.
    edit.OnEnKillFocus();
    EXPECT_EQ(edit.text(), "12 03");
    edit.setText("5");
    edit.OnEnKillFocus();
    EXPECT_EQ(edit.text(), "05");

    edit.setText("12 03 ff");
    BYTE data[64] = {};
    int count = 0;
    EXPECT_TRUE(edit.GetData(data, &count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[1], 0x03);
    EXPECT_EQ(data[2], 0xFF);

    // Formatting drops the spaces and regroups what is left in twos without checking for hex
    // digits: "1:2" splits into "1:" and "2", and "1 23 4567" into 12, 34, 56 and a single 7.
    EXPECT_EQ(FormatCanDataText("1:2"), "1: 2");
    EXPECT_EQ(FormatCanDataText("1 23 4567"), "12 34 56 7");
    BYTE runs[4] = {};
    // The comma ends a run, so "abc,1" gives two bytes.
    EXPECT_EQ(ParseCanDataText("abc,1", 100, runs, 4), 2);
    EXPECT_EQ(runs[0], 0xBC);  // a long run keeps its last two digits
    EXPECT_EQ(runs[1], 0x01);
}

// Range slider ---------------------------------------------------------------------------------------

TEST_F(PageKitTest, RangeSliderGeometryAndDrags) {
    CRangeSlider slider;
    slider.resize(200, 20);
    slider.SetSelection(0.25, 0.75);
    slider.grab();  // paint once: the thumbs exist from then on
    // The track is the width less one thumb on each side: 200 - 2 * 15 = 170. The left thumb
    // starts at 0.25 * 170 = 42.5, rounded to 43; the right one at 15 + 0.75 * 170 = 142.5,
    // rounded to 143.
    EXPECT_EQ(slider.ThumbWidth(), 15);
    EXPECT_EQ(slider.TrackLength(), 170);
    // Thumbs drawn at 43..58 and 143..158, kept inset by one and two pixels.
    EXPECT_EQ(slider.LeftThumbRect(), QRect(QPoint(44, 1), QPoint(55, 17)));
    EXPECT_EQ(slider.RightThumbRect(), QRect(QPoint(144, 1), QPoint(155, 17)));

    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    // Drag the left thumb past the right one: it stops at the right value.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(50, 9));
    // The drag covers 190 - 50 = 140 pixels, about 0.82 of the track. Added to 0.25 that would be
    // 1.07, so the right value at 0.75 is what stops it.
    Move(&slider, 190);
    EXPECT_DOUBLE_EQ(slider.Left(), 0.75);
    Move(&slider, -50);
    EXPECT_DOUBLE_EQ(slider.Left(), 0.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-50, 9));
    // The count is asserted first because last() needs a non-empty list. The signal's argument
    // tells what moved: 0 the left end, 1 the right end, 2 both.
    ASSERT_GE(spy.count(), 2);
    EXPECT_EQ(spy.last().at(0).toInt(), 0);

    // Drag the middle far right: the width stays, the right end meets the maximum.
    slider.SetSelection(0.25, 0.75);
    // The slider is never shown, so no paint comes by itself after the selection changes; grab()
    // forces one.
    slider.grab();
    // x = 100 lies between the thumbs, which end at 58 and start at 143, so the press takes hold
    // of the whole range. Only 0.25 is free on the right, which turns 0.25..0.75 into 0.5..1.0
    // however far the mouse goes.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(100, 9));
    Move(&slider, 400);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, 9));
    EXPECT_DOUBLE_EQ(slider.Right(), 1.0);
    EXPECT_DOUBLE_EQ(slider.Left(), 0.5);
    EXPECT_EQ(spy.last().at(0).toInt(), 2);
}

TEST_F(PageKitTest, RangeSliderNormalisesAndSteps) {
    CRangeSlider slider;
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    // Each end is clamped to 0..1 by itself and reported by its own signal, left before right.
    slider.SetSelection(-0.5, 2.0);
    EXPECT_DOUBLE_EQ(slider.Left(), 0.0);
    EXPECT_DOUBLE_EQ(slider.Right(), 1.0);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
    slider.SetSelection(0.8, 0.2);
    EXPECT_DOUBLE_EQ(slider.Left(), 0.8);  // the order is the caller's business
    EXPECT_DOUBLE_EQ(slider.Right(), 0.2);

    slider.resize(120, 20);  // t = 15, L = 90
    slider.SetSelection(0.5, 0.5);
    slider.grab();
    spy.clear();
    QTest::keyClick(&slider, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(slider.Right(), 0.5);  // never below the left end
    // A plain arrow key moves both ends by one pixel of track: 0.5 * 90 = 45 becomes 46, hence
    // 46/90 and the signal argument 2.
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_NEAR(slider.Left(), 46.0 / 90.0, 1e-12);
    EXPECT_EQ(spy.last().at(0).toInt(), 2);
    const int before = spy.count();
    // Both ends now meet at 46/90, and this key is expected to change nothing, so no signal may
    // follow.
    QTest::keyClick(&slider, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(spy.count(), before);
}

// Combos, texts and dialogs -----------------------------------------------------------------------------

constexpr ComboItem kFrameKinds[] = {{0, 449}, {1, 450}};

TEST_F(PageKitTest, CombosAndBoundTextsFollowTheLanguage) {
    ProgramFolder folder;
    CFormPage page(10, 101);
    auto* combo = page.AddCtrl<QComboBox>(1001);
    auto* label = page.AddCtrl<QLabel>(1002);
    // Each table entry pairs an item's data with its text id, so the selected entry with data 1
    // shows text 450.
    page.BindCombo(combo, kFrameKinds, 1);
    page.BindText(label, 434);
    EXPECT_EQ(combo->currentText(), QStringLiteral("扩展帧"));
    EXPECT_EQ(GetComboSelData(combo), 1u);
    EXPECT_EQ(page.Ctrl<QLabel>(1002), label);

    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
    CLangResource::SetCurrent(english);
    // Bound texts are read again from the current resource, so SetCurrent has to come first. The
    // refill must also keep the selection, which is why the data is compared again along with the
    // new text.
    page.UpdateLanguage();
    EXPECT_EQ(combo->currentText(), QStringLiteral("Extended frame"));
    EXPECT_EQ(GetComboSelData(combo), 1u);
    EXPECT_EQ(label->text(), QStringLiteral("Show the program version"));
}

// Smallest dialog that exercises the base class: one label bound to its template text, and
// counters showing that the init and destroy hooks run once per modal run.
class HookedDialog : public CBaseDlg {
public:
    HookedDialog() : CBaseDlg(182) {}
    int inits = 0, destroys = 0;

protected:
    void BuildDialog() override {
        AddCtrl<QLabel>(1232);
        BindTemplateText(1232);
    }
    BOOL OnDialogInit() override { return ++inits, TRUE; }
    BOOL OnDialogDestroy() override { return ++destroys, TRUE; }
};

TEST_F(PageKitTest, BaseDialogRunsThroughTheModalRunnerAndFollowsTheLanguage) {
    ProgramFolder folder;
    ScriptedModal modal;
    HookedDialog dlg;
    // Takes the place of the modal event loop, which would otherwise wait for a user. It closes
    // the dialog and returns the same code that DoModal is expected to hand back.
    modal.hook = [](QDialog& d) {
        d.done(IDCANCEL);
        return IDCANCEL;
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(modal.runs, std::vector<QString>{"182"});
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.destroys, 1);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("检查更新"));
    EXPECT_EQ(dlg.Ctrl<QLabel>(1232)->text(), QStringLiteral("清空"));

    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
    CLangResource::SetCurrent(english);
    // The dialog is closed by now but the object still exists, and the update must reach it all
    // the same.
    CBaseDlg::UpdateAllLanguages();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(dlg.Ctrl<QLabel>(1232)->text(), QStringLiteral("Clear"));
}

TEST_F(PageKitTest, FileFiltersBecomeQtFilters) {
    // The input alternates names and patterns, separated by '|' and ended by "||". A pattern
    // already in the name is not repeated, and "*.*" becomes "*", which also matches files without
    // a dot.
    EXPECT_EQ(FileFilterToQt(L"TERVIX Config Files(*.dtu)|*.dtu|All Files(*.*)|*.*||"),
              L"TERVIX Config Files (*.dtu);;All Files (*)");
    // Names without their patterns get them once; several patterns stay together.
    EXPECT_EQ(FileFilterToQt(L"配置文件|*.dtu;*.json|所有文件|*.*||"), L"配置文件 (*.dtu *.json);;所有文件 (*)");
    // The default extension is added only where the path has none, so .json is left alone.
    EXPECT_EQ(WithDefaultExt(L"/tmp/a", L"dtu"), L"/tmp/a.dtu");
    EXPECT_EQ(WithDefaultExt(L"/tmp/a.json", L"dtu"), L"/tmp/a.json");
}

// Registry and tree ------------------------------------------------------------------------------------------

class RegistryTest : public PageKitTest {
protected:
    class Host : public IPageHost {
    public:
        std::vector<int> added;
        QWidget* shown = nullptr;
        std::vector<std::unique_ptr<QWidget>> pages;
        // The host takes ownership: the unique_ptr deletes the page together with the host. The
        // ids are kept in call order, which lets the test check the order of building.
        void AddPageFrame(int id, QWidget* page, const QString&) override {
            added.push_back(id);
            pages.emplace_back(page);
        }
        void SetPageTitle(QWidget*, const QString&) override {}
        BOOL ShowPageFrame(QWidget* page) override {
            shown = page;
            return TRUE;
        }
    };
    void TearDown() override {
        // The page manager is a singleton, so its pages, the registered ids and the log would
        // otherwise carry over into the next test. The host is a local of the test body and has
        // already deleted its pages by this point.
        CPageManager::GetInstance().Clear();
        UnregisterPages({10, 12, 30});
        Log().clear();
    }
};

TEST_F(RegistryTest, PagesLoadAndSaveByTheModelsPageList) {
    RegisterRecordingPages({10, 12, 30});
    Host host;
    CPageManager& pages = CPageManager::GetInstance();
    pages.RegisterAllPages(&host);
    EXPECT_TRUE(host.added.empty()) << "pages are built when first needed";

    Log().clear();
    pages.LoadPages(0);
    // Loading model 0 builds eleven pages, but only the recording ones write to the log, so 10 and
    // 12 appear; 30 belongs to model 8.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Load:10", "Load:12"}));
    // The model's pages, all of them before any loads, in the table's order.
    EXPECT_EQ(host.added, (std::vector<int>{10, 15, 16, 17, 12, 13, 14, 26, 37, 38, 39}));
    Log().clear();
    pages.SavePages(8);
    EXPECT_TRUE(Log().empty()) << "model 8's pages were never built";
    pages.LoadPages(8);
    Log().clear();
    pages.SavePages(8);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Save:30"}));
    Log().clear();
    // Neither model leads to a load of a recording page; 25 is also what ChosenModelFromCommand
    // returns for a command it does not know.
    pages.LoadPages(25);
    pages.LoadPages(13);
    EXPECT_TRUE(Log().empty());

    EXPECT_FALSE(pages.ShowPage(11));
    EXPECT_TRUE(pages.ShowPage(12));
    EXPECT_EQ(host.shown, pages.GetPage(12));
    EXPECT_TRUE(pages.ShowPage(57));  // showing builds a page
    // Module ids run from 0 to 57, so 58 is the first one past the end.
    EXPECT_FALSE(pages.RegisterPage(58, pages.GetPage(10)));
    EXPECT_TRUE(pages.IsSamePageGroup(pages.GetPage(10), pages.GetPage(57)));
    QWidget outsider;
    EXPECT_FALSE(pages.IsSamePageGroup(pages.GetPage(10), &outsider));
}

TEST_F(PageKitTest, ModuleNamesAndTheTrackViewerNode) {
    EXPECT_EQ(GetModuleName(52), L"记录模式");  // stands out of order in the table
    EXPECT_EQ(GetModuleName(58), L"");
    EXPECT_EQ(CreateModuleImageList().size(), 58u);

    CConfigTree tree;
    tree.InitImageList();
    tree.Workspace().SetDeviceType(3);
    QTreeWidgetItem* track = tree.FindModuleItem(28);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->parent(), tree.FindModuleItem(2));
    EXPECT_TRUE(tree.FindModuleItem(2)->font(0).bold());
    EXPECT_FALSE(track->font(0).bold());
    QString started;
    // The comma expression stores the path and then returns true, reporting a successful launch
    // without starting a program.
    CLaunchOnlineGPSTrackNode::SetLauncher([&](const QString& p) { return started = p, true; });
    // OnClick is given an empty point below, so the node has to be made current beforehand.
    tree.setCurrentItem(track);
    EXPECT_EQ(tree.Workspace().OnClick(QPoint(), 0), 28);
    // The launcher is static and captures the local string by reference, so it must be reset
    // before the test returns.
    CLaunchOnlineGPSTrackNode::SetLauncher(nullptr);
    EXPECT_TRUE(started.endsWith("/trackview"));
    // The last module is kept per device type: type 3 remembers the click on 28, while type 1,
    // never clicked here, reports 18.
    EXPECT_EQ(tree.Workspace().GetLastModule(3), 28);
    EXPECT_EQ(tree.Workspace().GetLastModule(1), 18);
}

TEST_F(PageKitTest, DeviceMenuMarksTheCurrentEntryAndMapsChoices) {
    // Built without a parent, the menu has no Qt owner, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(BuildDeviceMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 15);
    EXPECT_TRUE(menu->actions()[12]->isSeparator());
    CheckCurrentDeviceMenuItem(menu.get(), 9, 1);
    EXPECT_TRUE(menu->actions()[1]->isChecked());  // KC2 over USB
    // Marking a new entry must also clear the previous one, so both are checked.
    CheckCurrentDeviceMenuItem(menu.get(), 15, 4);
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    EXPECT_TRUE(menu->actions()[14]->isChecked());  // cloud device
    CheckCurrentDeviceMenuItem(menu.get(), 8, 2);
    EXPECT_TRUE(menu->actions()[13]->isChecked());  // network device
    // The mapping is no plain offset: these two commands are 23 apart, their models only 9. An
    // unknown command falls back to 25.
    EXPECT_EQ(ChosenModelFromCommand(32818), 13);
    EXPECT_EQ(ChosenModelFromCommand(32841), 22);
    EXPECT_EQ(ChosenModelFromCommand(12345), 25);

    CDevListBtn button;
    std::vector<int> chosen;
    button.SetChosenHandler([&](int, int, int m) { chosen.push_back(m); });
    button.OnCommandChosen(32828);
    // Command 0 must not reach the handler, so 14, from the call before, stays the only entry.
    button.OnCommandChosen(0);
    EXPECT_EQ(chosen, std::vector<int>{14});
}

}  // namespace

}  // namespace shelltest
