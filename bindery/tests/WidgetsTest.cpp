// The check combo box, pop-up menus built from menu data and the small
// widget helpers.
#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "bindery/qt/BindingContext.h"
#include "bindery/qt/CCheckComboBox.h"
#include "bindery/qt/PopMenuSupport.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/MenuData.h"
#include "bindery/vm/Navigator.h"
#include "LogCapture.h"
#include "QtForms.h"
#include "QtGuard.h"

using base::Value;
using binderytest::FormVm;

namespace {

// Each line in names is the name of another field, and that field's value decides whether the
// option is checked: brp = 1 gives a checked item, tseg1 = false an unchecked one.
struct Flags : FormVm {
    int brp = 1;
    bool tseg1 = false;
    int tseg2 = 0;
    std::string names = "brp\ntseg1\ntseg2";
    Flags() {
        InstallField("brp", &brp);
        InstallField("tseg1", &tseg1);
        InstallField("tseg2", &tseg2);
        InstallField("names", &names);
    }
};

// The check state is kept in the item's user data, so it can be read without painting or opening
// the box.
bool Checked(CCheckComboBox& box, int i) { return box.itemData(i, Qt::UserRole).toBool(); }

// Returns an entry with one reference. The tests push it into a parent's childs and never release
// it themselves; releasing the root is enough.
vm::MenuData* Entry(const char* text, const char* command, const char* arg = "") {
    auto* m = new vm::MenuData();
    m->text = text;
    m->command = command;
    m->commandArg = arg;
    return m;
}

}  // namespace

TEST(CheckComboBoxTest, OptionsFromTheViewModelAndTheirFlags) {
    auto* vm = new Flags();
    CCheckComboBox box;
    box.bindToVm(vm, "{names}");
    ASSERT_EQ(box.count(), 3);
    EXPECT_TRUE(Checked(box, 0));
    EXPECT_FALSE(Checked(box, 1));

    // Watches for index changes while the options are rebuilt. Refilling a combo box moves its
    // current index, and that must not reach listeners as if a user had made a choice.
    QSignalSpy changed(&box, qOverload<int>(&QComboBox::currentIndexChanged));
    vm->SetPropW("names", Value("tseg2\n\nbrp"));  // the empty entry gets no item and no position
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.options(), (QStringList{"tseg2", "brp"}));
    EXPECT_EQ(changed.count(), 0);

    // Position 1 is "brp" because the empty entry was skipped. The toggle writes the property, 1
    // to 0, and the item follows.
    box.updateIndexStatus(1);  // toggles "brp" through the view model
    EXPECT_EQ(vm->brp, 0);
    EXPECT_FALSE(Checked(box, 1));
    // Any value other than zero counts as checked, so 7 does as well as 1.
    vm->SetPropW("tseg2", Value(7));
    EXPECT_TRUE(Checked(box, 0));
    vm->SetPropW("count", Value(3));  // not an option: nothing moves
    EXPECT_TRUE(Checked(box, 0));

    box.updateIndexStatus(5);  // outside the items: ignored
    box.updateIndexStatus(-1);
    box.setItemChecked(9, true);
    EXPECT_EQ(vm->brp, 0);
    vm->Unref();
}

TEST(CheckComboBoxTest, DesignedItemsAndClicksOnTheBoxArea) {
    auto* vm = new Flags();
    // Set before binding, to show that the first check state is read from the view model and not
    // only taken from later changes.
    vm->tseg1 = true;
    // Created on the heap so that the test can delete it early and then look at the view model's
    // reference count.
    auto* box = new CCheckComboBox();
    // Calls the base class directly, the way items set in a form arrive. An empty rule keeps these
    // items, and "nosuch", which has no property behind it, stays unchecked.
    box->QComboBox::addItems({"tseg1", "nosuch"});
    {
        binderytest::LogCapture log;  // the empty rule is refused by the parser
        box->bindToVm(vm, "");
    }
    EXPECT_TRUE(Checked(*box, 0));
    EXPECT_FALSE(Checked(*box, 1));
    EXPECT_EQ(box->getIconWidth(), 22);

    box->resize(200, 24);
    // The click toggles the current item, so the index has to be set first.
    box->setCurrentIndex(0);
    // The fixed size of 200 by 24 makes the point predictable: y = 12 is half the height and x =
    // 22 equals the icon width. The click turns tseg1 from true to false.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(22, 12));
    EXPECT_FALSE(vm->tseg1);
    EXPECT_FALSE(Checked(*box, 0));
    delete box;  // gives its reference back
    EXPECT_EQ(vm->RefCount(), 1);
    vm->Unref();
}

TEST(CheckComboBoxTest, BoundThroughTheBindingContext) {
    QDialog root;
    auto* box = binderytest::Make<CCheckComboBox>(&root, "flags", {{"binding.options", "{names}"}});
    // The new view model is handed over here; the test keeps no reference to release.
    vm::BindingContext::CreateAndBind(&root, new Flags());
    EXPECT_EQ(box->count(), 3);
}

TEST(PopMenuSupportTest, ConvertBuildsActionsThatRunCommands) {
    auto* vm = new FormVm();
    vm->AddCommand("open");
    auto* tree = new vm::MenuData();
    tree->childs.push_back(Entry("Open", "open", "a b"));
    auto* sep = new vm::MenuData();
    sep->separator = 1;
    tree->childs.push_back(sep);
    auto* sub = Entry("More", "");
    sub->childs.push_back(Entry("Missing", "nosuch"));
    tree->childs.push_back(sub);

    // Declared before both menus, so it is destroyed after them and their actions.
    PopMenuSupport support(nullptr, vm, false);
    QMenu menu;
    PopMenuSupport::Convert(&menu, tree, &support, vm);
    QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    ASSERT_NE(actions[2]->menu(), nullptr);
    // The view model has no command "nosuch", so the entry is still shown but cannot be chosen.
    EXPECT_FALSE(actions[2]->menu()->actions()[0]->isEnabled());
    // The argument travels on the action itself, which lets trigger() run "open" with "a b".
    EXPECT_EQ(actions[0]->property("prop_command_arg").toString(), "a b");
    actions[0]->trigger();
    EXPECT_EQ(vm->runs, (std::vector<std::string>{"open(a b)"}));

    QMenu single;
    tree->separator = 1;  // a separator root: one separator, no children
    PopMenuSupport::Convert(&single, tree, &support, vm);
    ASSERT_EQ(single.actions().size(), 1);
    EXPECT_TRUE(single.actions()[0]->isSeparator());
    tree->Unref();
    vm->Unref();
}

TEST(PopMenuSupportTest, OnlyTheFirstSupportServesAWidget) {
    struct Asked : vm::ViewModel {
        int asked = 0;
        bool GetContextMenuData(const std::string&, vm::MenuData&) override {
            ++asked;
            return false;  // no menu: nothing modal opens
        }
    };
    auto* a = new Asked();
    auto* b = new Asked();
    QWidget w;
    PopMenuSupport first, second;
    EXPECT_TRUE(first.InitContextMenu(&w, a));
    // Also returns true, although the first support keeps serving the widget; the result does not
    // tell which one won.
    EXPECT_TRUE(second.InitContextMenu(&w, b));
    EXPECT_EQ(w.contextMenuPolicy(), Qt::CustomContextMenu);
    // Stands in for a right click. The handlers run before emit returns, so the counters can be
    // read at once.
    emit w.customContextMenuRequested(QPoint(1, 1));
    EXPECT_EQ(a->asked, 1);
    EXPECT_EQ(b->asked, 0);
    // An action is not a widget and has no context menu policy, so it is refused.
    QAction action(nullptr);
    EXPECT_FALSE(first.InitContextMenu(&action, a));
    a->Unref();
    b->Unref();
}

TEST(WidgetHelpersTest, PlacementSizeAndProperties) {
    QWidget w;
    w.resize(100, 50);
    w.move(30, 40);
    // A negative x cancels the whole move; the valid y = 5 is not applied on its own.
    HandlePos(&w, -1, 5, false);
    EXPECT_EQ(w.pos(), QPoint(30, 40));
    HandlePos(&w, 7, 8, false);
    EXPECT_EQ(w.pos(), QPoint(7, 8));
    QCursor::setPos(10, 10);
    if (QCursor::pos() == QPoint(10, 10)) {  // platforms without a cursor keep it elsewhere
        HandlePos(&w, 0, 0, true);
        EXPECT_EQ(w.pos(), QPoint(0, 0));
    }
    // A size with a zero in it is ignored as a whole, so the width does not become 120 either.
    HandleWindowSize(&w, 120, 0);
    EXPECT_EQ(w.size(), QSize(100, 50));
    vm::NavigatorRequest* request = new vm::NavigatorRequest("x");
    request->SetWindowSize(120, 60);
    HandleWindowSize(&w, request);
    EXPECT_EQ(w.size(), QSize(120, 60));
    request->Unref();

    auto* vm = new FormVm();
    // The last argument is returned when the property does not exist; "count" exists and gives its
    // own 5.
    EXPECT_EQ(GetPropInt(vm, "count", -1), 5);
    EXPECT_EQ(GetPropInt(vm, "nosuch", -1), -1);
    EXPECT_TRUE(SetPropInt(vm, "count", 8));
    EXPECT_EQ(vm->count, 8);
    vm->Unref();
    EXPECT_EQ(ConvertHtmlToPlainText("<p>a<b>b</b></p>"), "ab");
}

TEST(WidgetHelpersTest, FlagsOfBoundColumns) {
    struct OneWayVm : vm::ViewModel {
        bool IsPropOneWay(const std::string& name) const override { return name == "ro"; }
    };
    std::vector<vm::DataBinding*> rules;
    // Each line becomes the rule of one column, 0 to 3. Column 4 has no rule, which is the last
    // row of the table.
    vm::DataBindingParser::FromString("{rw, Check=on}\n{rw, Mode=OneWay}\n{ro}\n{rw, Mode=Once}", rules);
    auto* row = new OneWayVm();
    struct Cells : QAbstractTableModel {
        int rowCount(const QModelIndex&) const override { return 1; }
        int columnCount(const QModelIndex&) const override { return 5; }
        QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    } cells;
    // Column 2 has a two-way rule, but the row object calls "ro" one-way: with the row it gets the
    // same 0x2C as the OneWay and Once columns, without it 0x22. Leaving out the row also changes
    // column 0, from 0x3F to 0x33.
    const struct {
        int column;
        bool withRow;
        int flags;
    } cases[] = {{0, true, 0x3F}, {0, false, 0x33}, {1, true, 0x2C}, {2, true, 0x2C}, {2, false, 0x22},
                 {3, true, 0x2C}, {4, true, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(ToFlags(rules, cells.index(0, c.column), c.withRow ? row : nullptr), c.flags);
    }
    // The vector holds plain pointers, so each parsed rule has to be released by hand.
    for (vm::DataBinding* r : rules) r->Unref();
    row->Unref();
}
