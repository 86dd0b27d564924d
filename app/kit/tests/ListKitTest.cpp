// The list editor, the report list and the checkable tree.
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/CheckTree.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"
#include "app/kit/ReportList.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/SeamFakes.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ListKit : public ::testing::Test {
protected:
    // Qt widgets can only be built once the application object exists.
    void SetUp() override { testkit::EnsureQtApp(); }
};

// The id alone decides whether two rules are duplicates; the flag is the row's tick.
struct Rule {
    int id = 0;
    bool on = false;
};

// An item dialog: one edit for the id, OK.
class RuleDlg : public CBaseDlg {
public:
    // Keeps a reference, so the rule must outlive the dialog.
    explicit RuleDlg(Rule& rule) : CBaseDlg(900), m_rule(rule) {}
    // The tests find the edit by this number as its object name, "10".
    static constexpr int IDC_ID = 10;

protected:
    void BuildDialog() override { AddCtrl<QLineEdit>(IDC_ID); }
    BOOL OnDialogInit() override { return Ctrl<QLineEdit>(IDC_ID)->setText(QString::number(m_rule.id)), TRUE; }
    // The rule is written only on OK, and before the base class ends the dialog, so the caller
    // finds it filled when DoModal returns. Text that is no number reads as 0.
    void done(int r) override {
        if (r == IDOK) m_rule.id = Ctrl<QLineEdit>(IDC_ID)->text().toInt();
        CBaseDlg::done(r);
    }

private:
    Rule& m_rule;
};

// A page wired as a real one would be: the list, the six standard buttons and an editor over a
// plain vector that the tests can read directly.
class ListPage : public CFormPage {
public:
    ListPage() : CFormPage(40, 0) {
        list = AddCtrl<CReportList>(1231);
        for (int id : {IDC_LIST_ADD, IDC_LIST_DELETE, IDC_LIST_MODIFY, IDC_LIST_UP, IDC_LIST_DOWN, IDC_LIST_CLEAR})
            AddCtrl<QPushButton>(id);
        // Each pair is the text id of the title and the width asked for.
        static constexpr ReportColumn columns[] = {{516, 60}, {315, 80}};
        list->SetColumns(columns);
        // Gives only the id, in hexadecimal; it lands in column 1, as column 0 shows the row's
        // number counted from 1. A first rule of 0x10 reads "1", "10".
        editor.Attach(*this, list, [](const Rule& r) { return QStringList{QString::number(r.id, 16)}; },
                      {.maxCount = 3});
        editor.SetSame([](const Rule& a, const Rule& b) { return a.id == b.id; });
        // Returning false drops the edit, so a cancelled dialog changes nothing.
        editor.SetItemDialog([](Rule& r, bool) {
            RuleDlg dlg(r);
            return dlg.DoModal() == IDOK;
        });
        editor.SetCheck([](const Rule& r) { return r.on; }, [](Rule& r, bool on) { r.on = on; });
        // The editor works on this very vector. A test that assigns to it directly must call
        // Rebuild before the list shows the new items.
        editor.SetItems(&rules);
    }
    // Goes through the button itself, so a disabled button would ignore it just as it ignores a
    // user.
    void Click(int id) { Ctrl<QPushButton>(id)->click(); }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const Rule& r : rules) ids.push_back(r.id);
        return ids;
    }
    CReportList* list;
    CListEditor<Rule> editor;
    std::vector<Rule> rules;
};

TEST_F(ListKit, EditorAddsThroughTheItemDialogWithinItsLimits) {
    testkit::ScriptedMessages boxes;
    testkit::ScriptedModalRuns modal;
    int nextId = 0x10;
    // Plays the user: fills the edit in decimal, as the dialog reads it, and presses OK. With
    // nextId 0x10 it types "16", and the list shows "10".
    modal.hook = [&](QDialog& d) {
        d.findChild<QLineEdit*>("10")->setText(QString::number(nextId));
        d.done(IDOK);
        return IDOK;
    };
    ListPage page;
    for (int id : {0x10, 0x20, 0x20, 0x30, 0x40}) {
        nextId = id;
        page.Click(IDC_LIST_ADD);
    }
    EXPECT_EQ(page.Ids(), (std::vector<int>{0x10, 0x20, 0x30}));
    // The duplicate, then the fourth item: the two standard messages, and
    // the maximum is checked before the dialog opens.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{LoadLangString(770), LoadLangString(769)}));
    EXPECT_EQ(boxes.shown[0].caption, LoadLangString(1285));
    // Five clicks open four dialogs: the second 0x20 is refused only after its dialog, while 0x40
    // is stopped before one opens.
    EXPECT_EQ(modal.runs.size(), 4u);
    ASSERT_EQ(page.list->RowCount(), 3);
    EXPECT_EQ(page.list->Text(0, 0), "1");
    EXPECT_EQ(page.list->Text(2, 1), "30");
    EXPECT_EQ(page.list->SelectedRow(), 2);  // the new row

    // Cancelling the dialog adds nothing.
    page.Click(IDC_LIST_DELETE);
    // The deletion just before took the list from three items to two. At the maximum of three the
    // click would be stopped early and the cancel never reached.
    modal.hook = [](QDialog& d) { return d.done(IDCANCEL), IDCANCEL; };
    page.Click(IDC_LIST_ADD);
    EXPECT_EQ(page.Ids(), (std::vector<int>{0x10, 0x20}));
}

TEST_F(ListKit, EditorModifiesMovesDeletesAndClears) {
    testkit::ScriptedMessages boxes;
    testkit::ScriptedModalRuns modal;
    ListPage page;
    page.rules = {{1}, {2}, {3}};
    // The rules were assigned behind the editor's back, so the rows are built anew here, with the
    // first one selected.
    page.editor.Rebuild(0);

    // Modify (a double click too), refusing a duplicate of another row but not of itself.
    modal.hook = [](QDialog& d) {
        // The same answer serves both edits: 3 collides when row 0 is modified, but is row 2's own
        // id.
        d.findChild<QLineEdit*>("10")->setText("3");
        return d.done(IDOK), IDOK;
    };
    page.list->SelectRow(0);
    page.Click(IDC_LIST_MODIFY);
    // The dialog has already written 3 into the rule it was given, so a refused edit must not
    // leave that value in the list.
    EXPECT_EQ(page.Ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{LoadLangString(770)}));
    page.list->SelectRow(2);
    emit page.list->RowDoubleClicked(2);
    EXPECT_EQ(page.Ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(boxes.shown.size(), 1u);

    page.list->SelectRow(2);
    // The selection travels with the moved item, so repeated clicks carry the same rule on: 1,2,3
    // becomes 1,3,2 and then 3,1,2.
    page.Click(IDC_LIST_UP);
    EXPECT_EQ(page.Ids(), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(page.list->SelectedRow(), 1);
    page.Click(IDC_LIST_UP);
    page.Click(IDC_LIST_UP);  // already first: nothing
    EXPECT_EQ(page.Ids(), (std::vector<int>{3, 1, 2}));
    page.Click(IDC_LIST_DOWN);
    EXPECT_EQ(page.Ids(), (std::vector<int>{1, 3, 2}));

    page.list->SelectRow(2);
    page.Click(IDC_LIST_DELETE);  // the last row: the new last row is selected
    EXPECT_EQ(page.Ids(), (std::vector<int>{1, 3}));
    EXPECT_EQ(page.list->SelectedRow(), 1);
    // Deleting 1 from 1,3 leaves 3 in row 0, and the selection stays at that row.
    page.list->SelectRow(0);
    page.Click(IDC_LIST_DELETE);  // the row now at that place
    EXPECT_EQ(page.list->SelectedRow(), 0);
    EXPECT_EQ(page.list->Text(0, 1), "3");

    page.Click(IDC_LIST_CLEAR);  // no question
    EXPECT_TRUE(page.rules.empty());
    EXPECT_EQ(page.list->RowCount(), 0);
    // Still the one message from the refused duplicate: deleting and clearing asked nothing.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(ListKit, RowChecksFollowItemsAndRebuildingIsQuiet) {
    ListPage page;
    page.rules = {{1, true}, {2, false}};
    int announced = 0;
    // Connected before the rebuild, so that a tick set while the rows are filled would be counted.
    QObject::connect(page.list, &CReportList::RowCheckChanged, [&] { ++announced; });
    page.editor.Rebuild();
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(page.list->IsChecked(0));
    EXPECT_FALSE(page.list->IsChecked(1));
    page.list->SetChecked(1, true);  // a check made by code is announced and written back
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(page.rules[1].on);
}

TEST_F(ListKit, HeaderCheckFollowsRowsOrActsOnClicksOnly) {
    CReportList list;
    static constexpr ReportColumn columns[] = {{516, 80}, {315, 80}};
    list.SetColumns(columns);
    list.SetCheckBoxes(true);
    list.SetHeaderCheck(CReportList::HeaderCheck::FollowsRows);
    list.resize(300, 200);
    // The click below needs a header that has been laid out, hence the size and the showing.
    list.show();
    for (int i = 0; i < 3; ++i) list.AddRow({QString::number(i), "x"});
    EXPECT_FALSE(list.HeaderChecked());
    for (int i = 0; i < 3; ++i) list.SetChecked(i, true);
    EXPECT_TRUE(list.HeaderChecked());
    list.SetChecked(1, false);
    EXPECT_FALSE(list.HeaderChecked());

    // A click on the header's box ticks every row.
    auto* header = list.header();
    // Ten pixels from the left edge at half height, to hit the box in the first column's header.
    const QPoint box(10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(list.HeaderChecked());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.IsChecked(i));

    list.SetHeaderCheck(CReportList::HeaderCheck::ClicksOnly);
    // Starts as true because the header is ticked at this point: the click unticks it, and only an
    // announced false shows that the signal came.
    bool clicked = true;
    QObject::connect(&list, &CReportList::HeaderCheckClicked, [&](bool on) { clicked = on; });
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(clicked);
    EXPECT_FALSE(list.HeaderChecked());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.IsChecked(i));  // rows untouched
    list.SetChecked(0, false);
    // All rows are ticked again, which would tick the header in the FollowsRows mode.
    list.SetChecked(0, true);
    EXPECT_FALSE(list.HeaderChecked());  // rows do not move it

    list.SetMinColumnWidth(40);
    list.setColumnWidth(0, 5);
    EXPECT_GE(list.columnWidth(0), 40);
    // A row past the end selects the last one, here row 2 of three.
    list.SelectRow(99);
    EXPECT_EQ(list.SelectedRow(), 2);
}

TEST_F(ListKit, ColumnTitlesFollowTheLanguage) {
    testkit::TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    CFormPage page(40, 0);
    auto* list = page.AddCtrl<CReportList>(1231);
    static constexpr ReportColumn columns[] = {{449, 60}, {450, 80}};
    list->SetColumns(columns);
    // The list does not follow the language by itself; UpdateLanguage on the page runs this bound
    // function.
    page.BindRetext(list, [list] { list->RetextColumns(); });
    EXPECT_EQ(list->headerItem()->text(1), QString::fromUtf8("扩展帧"));
    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/en_us.xml"));
    // The new language has to be current before the page is updated, as the titles are loaded
    // again at that moment.
    CLangResource::SetCurrent(english);
    page.UpdateLanguage();
    EXPECT_EQ(list->headerItem()->text(1), "Extended frame");
    CLangResource::SetCurrent(nullptr);
    plat::SetProgramDirForTesting("");
}

TEST_F(ListKit, ColumnsGrowToShowTheirTitlesAndValues) {
    testkit::TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    CFormPage page(40, 0);
    auto* list = page.AddCtrl<CReportList>(1262);
    // Widths as narrow as the old templates had them: 40 pixels for an identifier, 60 for a kind.
    static constexpr ReportColumn columns[] = {{759, 40}, {761, 40}, {762, 60}, {764, 80}};
    list->SetColumns(columns);
    page.BindRetext(list, [list] { list->RetextColumns(); });
    // Compares with the bare width of the text, without margins, so it is the least a column must
    // have.
    auto shows = [list](int column, const QString& text) {
        return list->columnWidth(column) >= list->fontMetrics().horizontalAdvance(text);
    };
    const QStringList row{QStringLiteral("15"), QStringLiteral("0x1FFFFFFF"), QStringLiteral("标准帧"),
                          QStringLiteral("86400.000 s")};
    list->AddRow(row);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(shows(c, row[c])) << c;
    // Changing a row in place must widen a column just as adding one does: the English kind needs
    // more room than the Chinese one it replaces.
    list->SetRowTexts(0, {QStringLiteral("15"), QStringLiteral("0x1FFFFFFF"), QStringLiteral("Extended frame")});
    EXPECT_TRUE(shows(2, QStringLiteral("Extended frame")));

    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/en_us.xml"));
    CLangResource::SetCurrent(english);
    // Now the titles are what grows, so retitling has to measure them again too.
    page.UpdateLanguage();
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(shows(c, list->headerItem()->text(c))) << list->headerItem()->text(c).toStdString();
    // A column never grows past the bound: a long path is elided, not pushed off the list.
    list->AddRow({QString(400, QLatin1Char('x'))});
    // The width must be exactly the bound, which shows that the text was long enough to reach it.
    EXPECT_EQ(list->columnWidth(0), CReportList::kWidestAutoColumn);
    CLangResource::SetCurrent(nullptr);
    plat::SetProgramDirForTesting("");
}

TEST_F(ListKit, TreeCarriesUserChecksToChildrenOnly) {
    CCheckTree tree;
    QTreeWidgetItem* top = tree.AddItem(nullptr, "CAN0");
    QTreeWidgetItem* a = tree.AddItem(top, "a");
    QTreeWidgetItem* b = tree.AddItem(top, "b", 0, true);
    QTreeWidgetItem* deep = tree.AddItem(a, "deep");
    tree.expandAll();
    tree.resize(300, 300);
    tree.show();

    // Set by code: the children stay.
    top->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(CCheckTree::IsChecked(a));
    // Unticked again, so that the first press of space below ticks the item instead of clearing
    // it.
    top->setCheckState(0, Qt::Unchecked);

    // Ticked by the user (space on the current item): all descendants follow.
    std::vector<std::pair<QString, bool>> seen;
    QObject::connect(&tree, &CCheckTree::ItemCheckChanged, [&](QTreeWidgetItem* i, bool on, bool user) {
        // Changes carried down to descendants count as the user's too, which gives four in all:
        // CAN0, a, b and deep.
        if (user) seen.emplace_back(i->text(0), on);
    });
    // Space acts on the current item, so it must be set before the key is sent.
    tree.setCurrentItem(top);
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_TRUE(CCheckTree::IsChecked(top));
    EXPECT_TRUE(CCheckTree::IsChecked(a));
    EXPECT_TRUE(CCheckTree::IsChecked(b));
    EXPECT_TRUE(CCheckTree::IsChecked(deep));
    EXPECT_EQ(seen.size(), 4u);
    // Clearing is carried down like ticking, as far as the grandchild.
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_FALSE(CCheckTree::IsChecked(deep));
    EXPECT_FALSE(CCheckTree::IsChecked(b));
}

}  // namespace
