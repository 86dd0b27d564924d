// The table models over view models: Qt's model contract while rows come and
// go, cell roles, edits, sorting, column widths, header widgets and delegate
// editors; the high-table model beside it.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <memory>

#include "bindery/qt/HighTableModelOverViewModel.h"
#include "bindery/qt/ItemDelegates.h"
#include "bindery/qt/QHeaderViewExt.h"
#include "bindery/qt/TableModelOverViewModel.h"
#include "bindery/vm/ViewModelArrayExt.h"
#include "bindery/vm/ViewModelHTable.h"
#include "LogCapture.h"
#include "QtForms.h"
#include "QtGuard.h"

using base::Value;
using binderytest::FnCommand;
using binderytest::Settle;
using binderytest::WaitFor;

namespace {

// A row whose fields are installed by address under the names the column rules use. The colours
// are left out until Colour is called, because a row without such a property must show no
// background.
struct ModelRow : vm::ViewModelItem {
    int brp;
    std::string name;
    int checked = 0;
    std::string colour;
    std::string colour2;
    std::string kinds = "one\ntwo\nthree";
    ModelRow(int brp, std::string name) : brp(brp), name(std::move(name)) {
        // The parameters hide the members of the same name, so this-> is needed: without it the
        // address of a parameter would be installed, which is dead once the constructor returns.
        InstallField("brp", &this->brp);
        InstallField("name", &this->name);
        InstallField("checked", &checked);
        InstallField("kinds", &kinds);
    }
    void Colour(const std::string& all, const std::string& column2) {
        colour = all;
        colour2 = column2;
        if (!all.empty()) InstallField("tableBackgroundColor", &colour);
        // The number in the property name is the zero-based column it colours; the plain name
        // colours the rest of the row. CellRoles checks both.
        if (!column2.empty()) InstallField("tableBackgroundColor2", &colour2);
    }
};

// A list that sorts through its "Sort" command (or fails to) and filters by a
// minimum brp.
struct Rows : vm::ViewModelArrayExt {
    std::string brp_filter;
    bool sortFails = false;
    std::vector<std::string> sortArgs;
    std::string brp_options;
    Rows() {
        InstallField("brp_filter", &brp_filter);
        InstallField("brp_options", &brp_options);
        RegisterCommand("Sort", new FnCommand([this](const std::string& args) {
                            // The argument is recorded before the outcome is decided, so failed
                            // sorts are listed too. With sortFails set, the rows are not touched.
                            sortArgs.push_back(args);
                            return !sortFails && Sort(args);
                        }));
    }
    bool FilterOne(vm::ViewModel* row, const std::string& filter) override {
        // The filter must begin with a number, since std::stoi throws on any other text, the empty
        // one included.
        return static_cast<ModelRow*>(row)->brp >= std::stoi(filter);
    }
    ModelRow* At(int i) const { return static_cast<ModelRow*>(Get(i)); }
};

// A list of rows, its view and the model between them. The view is the only owner kept here: its
// end takes the model along, which lets go of the rows. Rows and model are therefore usable only
// while the view lives.
struct ModelTable {
    std::unique_ptr<QTableView> view{new QTableView()};
    Rows* rows = new Rows();
    TableModelOverViewModel* model = nullptr;

    explicit ModelTable(const char* columns, int n = 3) {
        // Values fall while names rise: three rows are r0 with 30, r1 with 20 and r2 with 10.
        // Sorting upwards by brp thus has to move rows.
        for (int i = 0; i < n; ++i) rows->Add(new ModelRow(10 * (n - i), "r" + std::to_string(i)), -1);
        // The rules must be on the view before Create, which reads them from this property.
        view->setProperty("binding.value", QString::fromUtf8(columns));
        model = TableModelOverViewModel::Create(rows, view.get());
        // The model holds its own reference; the view's end releases it.
        rows->Unref();
    }
    QVariant Data(int r, int c, int role = Qt::DisplayRole) { return model->data(model->index(r, c), role); }
};

// Three columns: a text, a number, and the row's own index, which is no field of ModelRow.
const char kColumns[] = "{name, Title=Name}\n{brp, Title=BRP, Align=right}\n{_index_}";

// Runs the calls queued so far, a 0 ms single shot among them: one queued after
// them runs after them.
void RunQueuedCalls() {
    bool reached = false;
    QMetaObject::invokeMethod(qApp, [&] { reached = true; }, Qt::QueuedConnection);
    // ASSERT_TRUE leaves only this helper, which has to return void for it; the calling test goes
    // on with the failure recorded.
    ASSERT_TRUE(WaitFor([&] { return reached; }));
}

}  // namespace

TEST(TableModelTest, KeepsQtModelContractThroughEveryChange) {
    ModelTable t(kColumns);
    // In Warning mode the tester logs a broken contract instead of stopping the program, and the
    // message handler of the Qt guard turns that log line into a test failure. It checks at each
    // signal of the model, so most steps below need no assertion of their own.
    QAbstractItemModelTester tester(t.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    t.rows->Add(new ModelRow(5, "added"), 1);
    t.rows->Add(new ModelRow(7, "end"), -1);
    // The rows are now 30, 5, 20, 10, 7. Two go from the front, which leaves 20, 10, 7.
    t.rows->Remove(0, 2);
    EXPECT_EQ(t.model->rowCount(), 3);
    t.model->sort(1, Qt::AscendingOrder);
    // Sorted upwards the rows are 7, 10, 20, so the filter "9" that follows hides the first and
    // leaves two.
    EXPECT_EQ(t.Data(0, 1).toInt(), 7);
    t.rows->Filter("9");
    EXPECT_EQ(t.model->rowCount(), 2);
    t.rows->Filter("0");
    t.rows->Reset();
    EXPECT_EQ(t.model->rowCount(), 0);
    t.rows->UpdateViewModel();
    t.rows->Add(new ModelRow(1, "again"), -1);
    t.rows->UpdateViewModel();
    // The refreshes are announced from queued calls, so the event loop has to run while the tester
    // is still watching.
    Settle();
}

TEST(TableModelTest, AddUnderAFilterAnnouncesOnlyTheVisibleRows) {
    ModelTable t(kColumns);  // brp 30, 20, 10
    QAbstractItemModelTester tester(t.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(t.model, &QAbstractItemModel::rowsInserted);
    // Shows 30 and 20 and hides 10, hence the count of 2 that visible starts from.
    ASSERT_TRUE(t.rows->Filter("15"));
    struct Case {
        std::vector<int> brps;
        int index;
        int firstShown;  // -1: nothing shown, nothing announced
        int lastShown;
    };
    // The views know only shown rows, so the expected numbers count those. 40 at index 1 gives 30,
    // 40, 20 and is announced as row 1. Of 1, 50, 2, 60 put at the front, 50 and 60 become rows 0
    // and 1. The first and last batches are hidden entirely.
    const Case cases[] = {
        {{5}, -1, -1, -1},
        {{40}, 1, 1, 1},
        {{1, 50, 2, 60}, 0, 0, 1},
        {{3, 4}, 2, -1, -1},
    };
    int visible = 2;
    for (const Case& c : cases) {
        std::vector<vm::ViewModel*> add;
        for (int brp : c.brps) add.push_back(new ModelRow(brp, "n" + std::to_string(brp)));
        inserted.clear();
        ASSERT_TRUE(t.rows->Add(add, c.index)) << c.brps.front();
        if (c.firstShown < 0) {
            EXPECT_EQ(inserted.count(), 0) << c.brps.front();
            continue;
        }
        // One announcement covers the batch, even where hidden rows lie between the shown ones, as
        // with 50, 2, 60.
        ASSERT_EQ(inserted.count(), 1) << c.brps.front();
        // Argument 0 of the signal is the parent; 1 and 2 are the first and last new row.
        EXPECT_EQ(inserted[0][1].toInt(), c.firstShown);
        EXPECT_EQ(inserted[0][2].toInt(), c.lastShown);
        // The count grows from 2 to 3 with the second case and to 5 with the third.
        visible += c.lastShown - c.firstShown + 1;
        EXPECT_EQ(t.model->rowCount(), visible);
    }
    EXPECT_EQ(t.Data(0, 1).toInt(), 50);
    EXPECT_EQ(t.Data(1, 1).toInt(), 60);
    // The three rows at the start and batches of 1, 1, 4 and 2 make 11, of which 5 are shown.
    EXPECT_EQ(t.rows->GetAllItems().size(), 11u);  // the hidden rows are kept
    ASSERT_TRUE(t.rows->Filter("0"));
    EXPECT_EQ(t.model->rowCount(), 11);
}

// Views hold their persistent indexes from the start of a layout change to its end,
// so one left open (a failed sort, a dropped "sorted") would keep them stale.
TEST(TableModelTest, SortSendsDirectionAndPathAndAlwaysClosesTheLayoutChange) {
    ModelTable t(kColumns);
    QSignalSpy about(t.model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy done(t.model, &QAbstractItemModel::layoutChanged);
    t.model->sort(1, Qt::AscendingOrder);
    t.model->sort(0, Qt::DescendingOrder);
    t.rows->sortFails = true;
    t.model->sort(1, Qt::DescendingOrder);
    // The command gets a direction and the column's path: 1 stands for ascending, 0 for
    // descending. The third call is listed although it failed.
    EXPECT_EQ(t.rows->sortArgs, (std::vector<std::string>{"1:brp", "0:name", "0:brp"}));
    EXPECT_EQ(about.count(), 3);
    EXPECT_EQ(done.count(), 3);

    t.rows->UnRegisterCommand("Sort");  // no command at all
    t.model->sort(0, Qt::AscendingOrder);
    // This calls the list directly, past the command, so sortFails has no say in it. With the call
    // before it, the three pairs become five.
    t.rows->Sort("1:name");  // sorted by the program: still announced as a pair
    EXPECT_EQ(about.count(), 5);
    EXPECT_EQ(done.count(), 5);
}

TEST(TableModelTest, CellRoles) {
    // Column 0 is plain text, 1 a combo box, 2 a number with a check box, 3 and 4 the row index
    // left-aligned and centred, 5 a button. The column numbers in the checks below refer to this
    // order.
    ModelTable t("{name, Title=Name}\n{brp, Widget=ComboBox, Options=kinds}\n{brp, Align=center, Check=checked}\n"
            "{_index_}\n{_index_, Align=center}\n{name, Widget=Button, Title=Run}");
    t.rows->At(1)->Colour("red", "#00ff00");
    t.rows->At(2)->checked = 1;

    EXPECT_EQ(t.Data(0, 0), QVariant("r0"));
    // A left-aligned index comes as text padded with spaces, while a centred one stays a number.
    EXPECT_EQ(t.Data(1, 3), QVariant("  1"));
    EXPECT_EQ(t.Data(2, 4), QVariant(2));
    EXPECT_FALSE(t.Data(0, 1, Qt::EditRole).isValid());  // widget cells have no plain edit value
    // The value behind a widget cell is available under the user role, unformatted.
    EXPECT_EQ(t.Data(0, 1, Qt::UserRole), QVariant(30));
    EXPECT_EQ(t.Data(0, 0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(t.Data(0, 2, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // The row holds 1, which is reported as Qt::Checked, whose own value is 2.
    EXPECT_EQ(t.Data(2, 2, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(t.Data(0, 2, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The colour for column 2 wins over the one for the row, which column 0 of the same row shows.
    EXPECT_EQ(t.Data(1, 2, Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(t.Data(1, 0, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(t.Data(0, 0, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(t.Data(9, 0).isValid());

    EXPECT_EQ(t.model->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_FALSE(t.model->headerData(5, Qt::Horizontal).isValid());  // button columns show no title
    // The row header counts from 1, unlike the "_index_" column, which counts from 0.
    EXPECT_EQ(t.model->headerData(0, Qt::Vertical).toInt(), 1);

    int checkable = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                    Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
    // The flags are compared as a whole, so a flag too many fails as well as one missing.
    EXPECT_EQ(int(t.model->flags(t.model->index(0, 2))), checkable);
    // The column pass, run from a timer, makes "_index_" one-way.
    EXPECT_TRUE(WaitFor([&] { return !(t.model->flags(t.model->index(0, 3)) & Qt::ItemIsEditable); }));
    // This check has to come after the wait above, as the column is still editable until the pass
    // has run.
    EXPECT_FALSE(t.model->setData(t.model->index(0, 3), 5));
}

TEST(TableModelTest, EditsWriteThroughTheRuleAndMoveTheCurrentRow) {
    ModelTable t("{name}\n{brp, Mode=OneWay}\n{brp, Check=checked}");
    // Starting at row 0 makes it visible that the edit in row 2 moved the current row.
    t.rows->SetCurrent(0);
    EXPECT_TRUE(t.model->setData(t.model->index(2, 0), "edited"));
    EXPECT_EQ(t.rows->At(2)->name, "edited");
    EXPECT_EQ(t.rows->GetCurrent(), 2);
    // A one-way column refuses the edit, and the row keeps its 20.
    EXPECT_FALSE(t.model->setData(t.model->index(1, 1), 99));
    EXPECT_EQ(t.rows->At(1)->brp, 20);
    // The check role writes the field named by Check, not the column's own brp. Qt::Checked, which
    // is 2, is stored as 1 here; a column with a check box in its header keeps the 2.
    EXPECT_TRUE(t.model->setData(t.model->index(1, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(t.rows->At(1)->checked, 1);
}

TEST(TableModelTest, CurrentRowFollowsBothWays) {
    ModelTable t(kColumns);
    // The view must be shown and laid out, since the click below aims at the rectangle of a cell.
    t.view->show();
    t.rows->SetCurrent(2);
    EXPECT_EQ(t.view->currentIndex().row(), 2);
    // The click tests the way from view to list; SetCurrent above tested the way from list to
    // view.
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, t.view->visualRect(t.model->index(1, 0)).center());
    EXPECT_EQ(t.rows->GetCurrent(), 1);

    std::vector<int> selected;
    t.view->selectionModel()->select(t.model->index(2, 0), QItemSelectionModel::Select);
    // Two cells of row 2 are selected, yet the row is listed once. Select adds to the selection,
    // so row 1 from the click stays in it.
    t.view->selectionModel()->select(t.model->index(2, 1), QItemSelectionModel::Select);
    EXPECT_TRUE(t.rows->GetSelectRows(selected));
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
}

TEST(TableModelTest, RebindReplacesRulesOnlyForItsView) {
    ModelTable t(kColumns);
    t.view->setObjectName("results");
    QSignalSpy reset(t.model, &QAbstractItemModel::modelReset);
    // A name that is not the view's object name leaves the model alone, without a reset.
    t.rows->Rebind("other", "{name}");
    EXPECT_EQ(t.model->columnCount(), 3);
    EXPECT_EQ(reset.count(), 0);
    // Empty rules for the right view do reset the model but keep the three columns it had.
    t.rows->Rebind("results", "");
    EXPECT_EQ(t.model->columnCount(), 3);
    EXPECT_EQ(reset.count(), 1);
    t.rows->Rebind("results", "{name}");
    EXPECT_EQ(t.model->columnCount(), 1);
    EXPECT_EQ(reset.count(), 2);
}

// Loading the model's own value into the rich-text editor is no edit: written back
// it would replace the value by its HTML form. What the user types is written.
TEST(TableModelTest, RichEditorWritesTypedTextButNotTheLoadedValue) {
    ModelTable t("{name, Widget=RichEdit}", 1);
    // The delegate is installed by the column pass, some time after Create. An editor opened
    // before that would come from the view's default delegate.
    ASSERT_TRUE(WaitFor([&] { return qobject_cast<RichEditDelegate*>(t.view->itemDelegateForColumn(0)) != nullptr; }));
    const QModelIndex cell = t.model->index(0, 0);
    t.view->openPersistentEditor(cell);
    auto* edit = qobject_cast<QTextEdit*>(t.view->indexWidget(cell));
    ASSERT_NE(edit, nullptr);
    // Assigning the member tells nobody, so the refresh on the next line is what brings the new
    // value to the editor.
    t.rows->At(0)->name = "changed";
    t.rows->UpdateViewModel();  // the view loads its open editors again
    RunQueuedCalls();
    EXPECT_EQ(edit->toPlainText(), "changed");
    // Had the load been taken for an edit, the field would now hold HTML instead of the plain
    // word.
    EXPECT_EQ(t.rows->At(0)->name, "changed");
    // One typed key reaches the row at once, without closing the editor, and it is written in the
    // HTML form that the checks below look for.
    QTest::keyClicks(edit, "!");
    const std::string typed = t.rows->At(0)->name;
    EXPECT_NE(typed.find("<html>"), std::string::npos) << typed;
    EXPECT_NE(typed.find('!'), std::string::npos) << typed;
}

TEST(TableModelTest, ColumnWidthsFromTheAvailableWidth) {
    // A width below 1 is a share of the available width, and one from 1 upwards is in pixels.
    // Width=1 is therefore one pixel and not the whole width.
    ModelTable t("{name, Width=0.25}\n{brp, Width=80}\n{brp, Width=1}\n{name}");
    // The view is 440 wide and this header takes 40, which leaves 400; a quarter of that is the
    // 100 expected below.
    t.view->verticalHeader()->setFixedWidth(40);
    // A scroll bar that comes and goes would change the width to be shared out.
    t.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The style's default minimum would keep column 2 wider than the one pixel it asks for.
    t.view->horizontalHeader()->setMinimumSectionSize(1);
    t.view->resize(440, 200);
    t.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.view.get(), testkit::kHangBoundMs));
    t.rows->Rebind("", t.view->property("binding.value").toString().toStdString());  // the pass runs again at this size
    // The pass runs later from the event loop, so the first width is waited for; the others can
    // then be read directly.
    ASSERT_TRUE(WaitFor([&] { return t.view->columnWidth(0) == 100; }));
    EXPECT_EQ(t.view->columnWidth(1), 80);
    EXPECT_EQ(t.view->columnWidth(2), 1);
}

TEST(TableModelTest, HeaderWidgetsWriteAndFollowTheirProperty) {
    ModelTable t(
        "{name, Title=Name, TitleWidget=Edit, TitleFilter=brp_filter}\n{brp, Title=BRP, Check=checked, "
        "TitleWidget=CheckBox}\n{brp}");
    auto* header = qobject_cast<QHeaderViewExt*>(t.view->horizontalHeader());
    ASSERT_NE(header, nullptr);
    // Title widgets raise the header to 50; the rebind at the end, whose rules have none, brings
    // it back to 30.
    EXPECT_EQ(header->height(), 50);
    // The widget stands in place of the title, so the model gives no text although the rule has
    // Title=Name.
    EXPECT_FALSE(t.model->headerData(0, Qt::Horizontal).isValid());
    auto* edit = qobject_cast<QLineEdit*>(header->TitleWidget(0));
    ASSERT_NE(edit, nullptr);
    // A column without TitleWidget has none to return.
    EXPECT_EQ(header->TitleWidget(2), nullptr);

    QTest::keyClicks(edit, "12");
    // Typing writes the property straight away; no Enter and no change of focus is needed.
    EXPECT_EQ(t.rows->brp_filter, "12");
    // SetPropW announces the change, and that is what the edit follows. Assigning brp_filter
    // itself would leave it at "12".
    t.rows->SetPropW("brp_filter", Value("7"));
    EXPECT_EQ(edit->text(), "7");

    auto* check = qobject_cast<QCheckBox*>(header->TitleWidget(1));
    ASSERT_NE(check, nullptr);
    // The header's check box sets the Check field of all three rows, each to 1.
    check->setChecked(true);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.rows->At(r)->checked, 1) << r;
    EXPECT_TRUE(t.model->setData(t.model->index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(t.rows->At(0)->checked, 2);  // the header column stores the state as given

    t.rows->Rebind("", "{name}\n{brp}");
    EXPECT_EQ(header->height(), 30);
    Settle();
}

// Option lists and column titles are the view model's UTF-8 texts, read as UTF-8 whichever
// way they arrive: a change event read byte by byte (Latin-1) would show other options
// than the refresh that reads the same property.
TEST(TableModelTest, HeaderOptionsAndTitlesReadAsUtf8) {
    ModelTable t(
        "{name, Title=名称, TitleWidget=ComboBox, TitleFilter=brp_filter, TitleFilterOptions=brp_options}\n"
        "{brp, Title=波特率}");
    auto* header = qobject_cast<QHeaderViewExt*>(t.view->horizontalHeader());
    ASSERT_NE(header, nullptr);
    auto* box = qobject_cast<QComboBox*>(header->TitleWidget(0));
    ASSERT_NE(box, nullptr);
    // The box is read afresh at each call, so one helper serves the states before and after a
    // refresh.
    auto items = [box] {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };
    t.rows->SetPropW("brp_options", Value("甲\n乙"));  // a change event
    EXPECT_EQ(items(), QStringList({QString::fromUtf8("甲"), QString::fromUtf8("乙")}));
    // The member is assigned directly, so the box keeps its two options until the refresh on the
    // next line.
    t.rows->brp_options = "丙";
    t.rows->EmitPropChange("", Value(), Value());  // a refresh of every property
    EXPECT_EQ(items(), QStringList({QString::fromUtf8("丙")}));
    EXPECT_EQ(t.model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("波特率"));
}

TEST(TableModelTest, HeaderWithWidgetsKeepsTheSortStateOfTheHeaderItReplaces) {
    // Section -1 means that no column is marked as sorted, a state the new header must keep as
    // well.
    const std::pair<int, Qt::SortOrder> states[] = {{-1, Qt::AscendingOrder}, {2, Qt::AscendingOrder},
                                                    {1, Qt::DescendingOrder}};
    for (const auto& [section, order] : states) {
        std::unique_ptr<QTableView> view(new QTableView());
        view->setSortingEnabled(true);
        // The state has to be on the old header before Create, which is where the header gets
        // replaced.
        view->horizontalHeader()->setSortIndicator(section, order);
        Rows* rows = new Rows();
        rows->Add(new ModelRow(1, "a"), -1);
        // TitleWidget is what calls for a QHeaderViewExt in place of the view's own header.
        view->setProperty("binding.value", "{name, TitleWidget=Edit, TitleFilter=brp_filter}\n{brp}\n{name}");
        ASSERT_NE(TableModelOverViewModel::Create(rows, view.get()), nullptr);
        auto* header = qobject_cast<QHeaderViewExt*>(view->horizontalHeader());
        ASSERT_NE(header, nullptr) << section;
        EXPECT_EQ(header->sortIndicatorSection(), section);
        EXPECT_EQ(header->sortIndicatorOrder(), order) << section;
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_TRUE(rows->sortArgs.empty()) << section;  // replacing the header sorts nothing
        // The test keeps its own reference up to here because it reads sortArgs above. The model's
        // one goes with the view at the end of the round.
        rows->Unref();
    }
}

TEST(TableModelTest, DelegateEditors) {
    ModelTable t("{brp, Widget=ComboBox, Options=kinds}\n{name, Widget=Button, Title=Go}\n{name, Widget=Edit}");
    std::vector<std::string> runs;
    // A button cell runs the row's command of the same name as the column's path. Only row 1 gets
    // one, so only that row may show a button.
    t.rows->At(1)->RegisterCommand("name", new FnCommand([&](const std::string& a) {
                                       runs.push_back(a);
                                       return true;
                                   }));
    // The row started with 30, which is no index into the three options; 1 selects "two".
    t.rows->At(0)->brp = 1;
    // Editors open when their cells are painted, so the view has to be large enough to show all
    // three rows and columns.
    t.view->resize(600, 300);
    t.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.view.get(), testkit::kHangBoundMs));
    // The column pass installs the delegates; painting opens the editors.
    ASSERT_TRUE(WaitFor([&] { return t.view->indexWidget(t.model->index(0, 0)) != nullptr; }));

    auto* combo = qobject_cast<QComboBox*>(t.view->indexWidget(t.model->index(0, 0)));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);  // an integer value selects by index
    combo->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, so after setCurrentIndex the
    // test has to emit it.
    emit combo->activated(2);
    // The integer field gets the index of the option and not its text "three".
    EXPECT_EQ(t.rows->At(0)->brp, 2);

    EXPECT_EQ(t.view->indexWidget(t.model->index(0, 1)), nullptr);  // row 0 has no command "name"
    auto* button = qobject_cast<QPushButton*>(t.view->indexWidget(t.model->index(1, 1)));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Go");
    button->click();
    EXPECT_EQ(runs, (std::vector<std::string>{"1"}));

    auto* edit = qobject_cast<QLineEdit*>(t.view->indexWidget(t.model->index(2, 2)));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "z");
    // The key lands behind the text already loaded, and the row has it at once.
    EXPECT_EQ(t.rows->At(2)->name, "r2z");
    Settle();
}

namespace {

// A high table of n rows whose cells hold "r<row>c<column>" under the name
// "cell" and accept writes.
struct Grid : vm::ViewModelHTable {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> sorts;
    explicit Grid(int n) {
        for (int r = 0; r < n; ++r)
            cells.push_back({"r" + std::to_string(r) + "c0", "r" + std::to_string(r) + "c1"});
        RegisterCommand("Sort", new FnCommand([this](const std::string& a) {
                            // Reports failure on purpose, after recording the argument, so that
                            // the test can check that a failed sort still ends its layout change.
                            sorts.push_back(a);
                            return false;
                        }));
    }
    int Size() override { return static_cast<int>(cells.size()); }
    bool GetCellProp(int r, int c, const std::string& name, base::Value& out) override {
        if (name != "cell" || r < 0 || r >= Size() || c < 0) return false;
        // Reading folds higher columns onto the two stored ones, so a third column shows the first
        // one's text. Writing below is stricter and takes columns 0 and 1 only.
        out.Str(cells[r][c % 2].c_str());
        return true;
    }
    bool SetCellProp(int r, int c, const std::string& name, const base::Value& v) override {
        // A value without text is refused too. The checks come before the cell is touched, as a
        // bad index would reach past the vectors.
        if (name != "cell" || r < 0 || r >= Size() || c < 0 || c > 1 || !v.Str()) return false;
        cells[r][c] = v.Str();
        return true;
    }
    void Append() {
        // The call has to come before the row is stored: with two rows it names row 2 as both the
        // first and the last new one. AfterAdd closes the pair.
        BeforeAdd(Size(), Size());
        cells.push_back({"new", "new"});
        AfterAdd();
    }
};

// A high-table model over a grid of n rows in a view of its own.
struct HighTable {
    std::unique_ptr<QTableView> view{new QTableView()};
    Grid* grid;
    HighTableModelOverViewModel* model;
    HighTable(const char* columns, int n) : grid(new Grid(n)) {
        view->setProperty("binding.value", columns);
        // Create may return null, and then nothing but the test's own reference kept the grid
        // alive. Tests therefore check model before they use grid.
        model = HighTableModelOverViewModel::Create(grid, view.get());
        grid->Unref();  // the model holds its own reference
    }
};

}  // namespace

TEST(HighTableModelTest, CellsRowsAndSorting) {
    std::unique_ptr<QTableView> view(new QTableView());
    view->setProperty("binding.value", "{cell, Title=Cell}\n{_index_}\n{cell, Widget=table}");
    Grid* grid = new Grid(2);
    auto* model = HighTableModelOverViewModel::Create(grid, view.get());
    grid->Unref();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);

    EXPECT_EQ(model->data(model->index(1, 0)), QVariant("r1c0"));
    // The index comes as a number here without any alignment set, whereas the other table model
    // pads it as text.
    EXPECT_EQ(model->data(model->index(1, 1)).toUInt(), 1u);
    // A widget cell has no display text; its value is found under the user role, as the next line
    // checks.
    EXPECT_FALSE(model->data(model->index(1, 2)).isValid());
    EXPECT_TRUE(model->data(model->index(1, 2), Qt::UserRole).isValid());
    EXPECT_GE(view->verticalHeader()->minimumSectionSize(), 50);
    // A column without a title is headed by its path.
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "_index_");

    // The edit in row 1 must move the current row away from here.
    grid->SetCurrent(0);
    EXPECT_TRUE(model->setData(model->index(1, 0), "typed"));
    EXPECT_EQ(grid->cells[1][0], "typed");
    EXPECT_EQ(grid->GetCurrent(), 1);

    grid->Append();
    EXPECT_EQ(model->rowCount(), 3);
    grid->Update();

    // The spy is created just before the sort, so the one layout change it counts is the sort's.
    QSignalSpy done(model, &QAbstractItemModel::layoutChanged);
    model->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(grid->sorts, (std::vector<std::string>{"0:cell"}));
    EXPECT_EQ(done.count(), 1);  // the command failed; the layout change still ends
    Settle(80);
}

TEST(HighTableModelTest, CreateRefusesMissingPieces) {
    binderytest::LogCapture log;
    QTableView view;
    Grid* grid = new Grid(1);
    // The view carries no "binding.value" property, so there are no rules to build a model from.
    // The log names the condition that failed.
    EXPECT_EQ(HighTableModelOverViewModel::Create(grid, &view), nullptr);
    EXPECT_NE(log.Take().find("qv.isValid()"), std::string::npos);
    EXPECT_EQ(TableModelOverViewModel::Create(nullptr, &view), nullptr);
    EXPECT_NE(log.Take().find("vm != NULL && table != NULL"), std::string::npos);
    // No model took the grid over, so the test gives back its own reference.
    grid->Unref();
}

namespace {

// Translates two column titles in the context that holds the view models' texts.
class TitleTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string means no translation, and Qt then falls back to the source text. That is
        // how "BRP" and "cell" stay as written below.
        if (QByteArray(context) != "QObject") return QString();
        if (QByteArray(source) == "Name") return QString("名称");
        if (QByteArray(source) == "_index_") return QString("序号");
        return QString();
    }
    // A translator without loaded data counts as empty, and installTranslator reports failure for
    // an empty one. This one makes its texts in code and has to say otherwise.
    bool isEmpty() const override { return false; }
};

}  // namespace

// Column titles follow the language like every other text of the view models.
TEST(TableModelTest, ColumnTitlesGoThroughTheTranslators) {
    TitleTranslator translator;
    // Installed before the models are created, so the titles find it whether they are looked up
    // then or at each request.
    QCoreApplication::installTranslator(&translator);
    ModelTable t(kColumns);
    EXPECT_EQ(t.model->headerData(0, Qt::Horizontal).toString().toStdString(), "名称");
    EXPECT_EQ(t.model->headerData(1, Qt::Horizontal).toString(), "BRP");  // no translation: as written
    HighTable h("{cell}\n{_index_}", 1);
    ASSERT_NE(h.model, nullptr);
    EXPECT_EQ(h.model->headerData(0, Qt::Horizontal).toString(), "cell");
    EXPECT_EQ(h.model->headerData(1, Qt::Horizontal).toString().toStdString(), "序号");  // the path stands in for a title
    // Other tests expect the titles untranslated.
    QCoreApplication::removeTranslator(&translator);
}

// The columns change inside the reset, so that no view sees them half done: the old
// ones up to the reset's start, the new ones from its end. Both table models.
TEST(TableModelTest, RebindChangesTheColumnsInsideTheReset) {
    auto columnsAroundReset = [](QAbstractItemModel* model, vm::ViewModel* vm) {
        std::vector<int> seen;
        // Called directly at each signal, so it sees the column count at that very moment and not
        // the one after Rebind has returned.
        auto seeColumns = [&] { seen.push_back(model->columnCount()); };
        auto before = QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, seeColumns);
        auto after = QObject::connect(model, &QAbstractItemModel::modelReset, seeColumns);
        vm->Rebind("", "{name}");
        // Both connections refer to seen, which ends with this function, so they must not outlive
        // it.
        QObject::disconnect(before);
        QObject::disconnect(after);
        return seen;
    };
    ModelTable t(kColumns);
    // Three columns at the start of the reset and one at its end. New rules applied too early
    // would give 1, 1, applied too late 3, 3.
    EXPECT_EQ(columnsAroundReset(t.model, t.rows), (std::vector<int>{3, 1}));

    HighTable h("{cell}\n{_index_}", 1);
    ASSERT_NE(h.model, nullptr);
    EXPECT_EQ(columnsAroundReset(h.model, h.grid), (std::vector<int>{2, 1}));
}

// An empty table has no cell to announce: index(0, 0) to index(-1, -1) would name
// cells that do not exist. Both table models.
TEST(TableModelTest, RefreshAnnouncesTheCellsOnlyOfATableThatHasThem) {
    for (int n : {0, 2}) {
        ModelTable t(kColumns, n);
        HighTable h("{cell}\n{_index_}", n);
        ASSERT_NE(h.model, nullptr);
        QAbstractItemModelTester tableTester(t.model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QAbstractItemModelTester highTester(h.model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy table(t.model, &QAbstractItemModel::dataChanged);
        QSignalSpy high(h.model, &QAbstractItemModel::dataChanged);
        t.rows->UpdateViewModel();  // announced from a queued call
        // The first model announces from a queued call, so its spy would still be empty without
        // this.
        RunQueuedCalls();
        h.grid->Update();  // announced at once
        ASSERT_EQ(table.count(), n ? 1 : 0) << n;
        ASSERT_EQ(high.count(), n ? 1 : 0) << n;
        // With no rows there is no last cell to compare.
        if (!n) continue;
        // Argument 1 is the bottom right cell: two rows by three columns end at (1, 2), and the
        // high table's two by two at (1, 1).
        EXPECT_EQ(table[0][1].toModelIndex(), t.model->index(1, 2));
        EXPECT_EQ(high[0][1].toModelIndex(), h.model->index(1, 1));
    }
}
