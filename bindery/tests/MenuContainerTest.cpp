// The menu container family: the item tree, paging and selection of the
// container, the entries' actions, the pop-up panel's grid, placement and
// outside-press rule, and the view-model push button.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "bindery/qt/CMenuContainer.h"
#include "bindery/qt/MenuContainerDialog.h"
#include "bindery/qt/MenuContainerItem.h"
#include "bindery/qt/QPushButtonEx.h"
#include "QtForms.h"
#include "QtGuard.h"

using base::Value;
using binderytest::FormVm;
using binderytest::WaitFor;

namespace {

struct MenuVm : FormVm {
    void* menu = nullptr;
    int selected = -1;
    bool power = false;
    int mode = 0;
    int choice = 0;
    std::string label = "start";
    MenuVm() {
        // The menu has a getter and no setter, so tests that swap it write the field themselves
        // and then emit the change.
        InstallAccessors<MenuVm>("menu", &MenuVm::GetMenu, nullptr);
        InstallField("mcix_selected", &selected);
        InstallField("power", &power);
        InstallField("mode", &mode);
        InstallField("pick", &choice);
        InstallField("label", &label);
        AddCommand("Run");
    }
    bool GetMenu(Value& out) const {
        // Hands out a bare pointer without taking a reference. The test has to keep the menu alive
        // for as long as this view model can be asked for it.
        out.Pointer(menu);
        return true;
    }
};

// Builds n commands named e0, e1 and so on, where entry i runs Run with i as its argument, so a
// logged "Run(6)" identifies the entry. The caller owns the one reference to the root; Fixture
// releases it for the menu it is given.
MenuContainerItem* Commands(int n, const char* perPage) {
    auto* root = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
    root->options["number_per_page"] = perPage;
    root->options["bt_next"] = "next";
    for (int i = 0; i < n; ++i) root->AddCommand("e" + std::to_string(i), "Run", std::to_string(i), "");
    return root;
}

// A container in a shown window, bound to a view model holding menu.
struct Fixture {
    std::unique_ptr<QWidget> window{new QWidget()};
    MenuVm* vm = new MenuVm();
    CMenuContainer* box;
    MenuContainerItem* menu;

    explicit Fixture(MenuContainerItem* m) : menu(m) {
        window->resize(600, 800);
        // The window is the Qt parent and deletes the container, so box is a plain pointer that is
        // valid only as long as the window.
        box = new CMenuContainer(window.get());
        box->setGeometry(500, 0, 100, 800);
        box->setProperty("binding.value", "{menu}");
        // The menu and the binding text are both in place before the bind, so the container can
        // read its entries as soon as it is bound.
        vm->menu = menu;
        box->bindToVm(vm);
        window->show();
    }
    ~Fixture() {
        // The window goes first and takes the container and any open panel with it, while the view
        // model and the menu they use still exist. Only then are those two released.
        window.reset();
        vm->Unref();
        menu->Unref();
    }
    // The index is a place on the current page, not an entry of the menu, and it is not checked:
    // it must be below the number of buttons.
    QPushButtonEx* Button(int i) { return box->Buttons()[static_cast<size_t>(i)]; }
    std::string Caption(int i) { return Button(i)->text().toStdString(); }
    // Selects by entry index through the view model, the way an application would, so the
    // container has to follow the property change.
    void Select(int i) { vm->SetPropW("mcix_selected", Value(i)); }
};

}  // namespace

TEST(MenuContainerItemTest, BuildersCompareAndCopy) {
    MenuContainerItem root(MenuContainerItem::KIND_BLANK);
    // Out-of-range sizes are pulled to the nearest limit rather than refused: 0 columns become 1
    // and 9 become 5, while icon rows are held between 1 and 10.
    EXPECT_EQ(root.AddTextDlg("t", {"a"}, "p", 0)->textColumns, 1);
    EXPECT_EQ(root.AddTextDlg("t", {"a"}, "p", 9)->textColumns, 5);
    EXPECT_EQ(root.AddIconDlg("i", {}, "p", 12)->iconRows, 10);
    EXPECT_EQ(root.AddIconDlg("i", {}, "p", -3)->iconRows, 1);
    EXPECT_TRUE(root.GetChilds()[3]->NeedArrow());
    EXPECT_FALSE(root.AddSwitch("s", "on.png", "off.png", "power")->NeedArrow());

    // Run on two roots to get equal trees that share no objects. The blank below the first child
    // makes the comparison and the copy go more than one level deep.
    auto build = [](MenuContainerItem& m) {
        m.options["number_per_page"] = "4";
        m.AddCommand("a", "Run", "1", "");
        m.AddUserDlg("b", "info", "");
        m.GetChilds()[0]->AddBlank();
    };
    MenuContainerItem one(MenuContainerItem::KIND_BLANK), two(MenuContainerItem::KIND_BLANK);
    build(one);
    build(two);
    EXPECT_TRUE(one.IsSame(&two));
    // Options belong to the comparison, so a menu that differs only in its page size counts as a
    // new one.
    two.options["number_per_page"] = "5";
    EXPECT_FALSE(one.IsSame(&two));

    MenuContainerItem copy(MenuContainerItem::KIND_COMMAND);
    copy.Clone(&one);
    EXPECT_TRUE(copy.IsSame(&one));
    // The copy has children of its own; sharing them would let a change in one tree reach the
    // other.
    EXPECT_NE(copy.GetChilds()[0], one.GetChilds()[0]);
    copy.Clone(&copy);
    EXPECT_TRUE(copy.IsSame(&one));
    // Swapped children differ.
    std::swap(copy.childs[0], copy.childs[1]);
    EXPECT_FALSE(copy.IsSame(&one));
    // A child cloned over its own parent keeps its content.
    copy.Clone(copy.GetChilds()[1]);
    // After the swap, index 1 holds the command "a" with its blank child. Cloning it replaces the
    // children of its own parent, so its content has to survive the removal of the node it is read
    // from.
    EXPECT_EQ(copy.text, "a");
    EXPECT_EQ(copy.GetChilds().size(), 1u);

    // Two children have the indices 0 and 1, so 2 is just past the end. The refusal leaves the
    // list as it was, and removing 1 still works.
    EXPECT_FALSE(one.Remove(2));
    EXPECT_TRUE(one.Remove(1));
    EXPECT_EQ(one.GetChilds().size(), 1u);
}

TEST(MenuContainerTest, PagesWithTheNextButton) {
    Fixture f(Commands(9, "4"));
    // With more entries than places, each page gives its last place to the next-page button. Four
    // places leave three for entries, so nine entries fill three pages that start at e0, e3 and
    // e6.
    EXPECT_EQ(f.box->PageCount(), 3);
    ASSERT_EQ(f.box->NextButton(), f.Button(3));
    EXPECT_EQ(f.Caption(3), "next(1/3)");
    EXPECT_EQ(f.Caption(0), "e0");
    EXPECT_EQ(f.Caption(2), "e2");
    // The first caption and the page label after each click; the third click wraps from the last
    // page to the first.
    const char* const pages[][2] = {{"e3", "next(2/3)"}, {"e6", "next(3/3)"}, {"e0", "next(1/3)"}};
    for (const auto& page : pages) {
        f.Button(3)->click();
        EXPECT_EQ(f.Caption(0), page[0]);
        EXPECT_EQ(f.Caption(3), page[1]);
        EXPECT_EQ(f.vm->selected, -1);  // the next-page button selects no entry
    }
    // A selection on another page turns to it; one out of range changes nothing.
    f.Select(7);
    // Pages count from zero here and from one in the caption. Entry 7 is 2 * 3 + 1, so it is on
    // page 2 as the button at place 1.
    EXPECT_EQ(f.box->CurrentPage(), 2);
    EXPECT_EQ(f.box->Selected(), f.Button(1));
    EXPECT_EQ(f.box->GetUISelect(), 7);
    f.Select(20);
    EXPECT_EQ(f.box->CurrentPage(), 2);
    EXPECT_EQ(f.box->Selected(), f.Button(1));
    // Clicking an entry runs its command and selects it.
    f.Button(0)->click();
    // The click lands on place 0 of page 2, and both the command and the stored selection must use
    // the entry index 2 * 3 + 0 = 6, not the place.
    EXPECT_EQ(f.vm->runs.back(), "Run(6)");
    EXPECT_EQ(f.vm->selected, 6);
}

TEST(MenuContainerTest, OnePageAndTheSmallestPage) {
    Fixture four(Commands(4, "4"));
    // Four entries fit four places exactly, so no place is given up for paging. The reduction to
    // three entries applies only when there is a second page.
    EXPECT_EQ(four.box->PageCount(), 1);
    EXPECT_EQ(four.box->NextButton(), nullptr);
    EXPECT_EQ(four.Caption(3), "e3");
    four.Select(3);
    EXPECT_EQ(four.box->Selected(), four.Button(3));

    // One entry per page: every page still has room for the next-page button.
    for (const char* perPage : {"1", "0", ""}) {
        // A size of 1, 0 or an empty text is raised to two places, one entry and the next-page
        // button. Three entries then need three pages.
        Fixture single(Commands(3, perPage));
        EXPECT_EQ(single.box->NumberPerPage(), 2);
        EXPECT_EQ(single.box->PageCount(), 3);
        EXPECT_EQ(single.Caption(1), "next(1/3)");
        single.Select(2);
        EXPECT_EQ(single.Caption(0), "e2");
    }
    // The raised minimum does not bring up a next-page button by itself; a single entry still
    // makes a single page.
    Fixture alone(Commands(1, "1"));
    EXPECT_EQ(alone.box->PageCount(), 1);
    EXPECT_EQ(alone.Caption(0), "e0");
}

TEST(MenuContainerTest, AnEqualBodyDoesNotRebuild) {
    Fixture f(Commands(3, "3"));
    f.Select(1);
    ASSERT_EQ(f.box->Selected(), f.Button(1));
    // A different object with equal content, so only a comparison by content, not by pointer, can
    // find that nothing changed.
    MenuContainerItem* same = Commands(3, "3");
    f.vm->menu = same;
    // The field was written directly, so the change has to be announced by hand. The empty values
    // carry no menu, which means the container has to read the property again.
    f.vm->EmitPropChange("menu", Value(), Value());
    EXPECT_EQ(f.box->Selected(), f.Button(1));  // untouched
    MenuContainerItem* other = Commands(2, "3");
    f.vm->menu = other;
    f.vm->EmitPropChange("menu", Value(), Value());
    // Two entries instead of three differ from the current body, so this time the buttons are
    // rebuilt.
    EXPECT_EQ(f.box->Body()->GetChilds().size(), 2u);
    EXPECT_EQ(f.box->Selected(), f.Button(1));  // the view model's selection again
    // The view model goes back to the fixture's menu before the other two are released, so that
    // its bare pointer does not outlive its target.
    f.vm->menu = f.menu;
    same->Unref();
    other->Unref();
}

TEST(MenuContainerTest, SwitchesAndIconSwitches) {
    auto* root = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
    root->options["number_per_page"] = "4";
    root->AddSwitch("power", "on.png", "off.png", "power");
    // Three icons make three states. Each click moves to the next one and wraps after the last, so
    // from 0 the property runs 1, 2, 0.
    root->AddSwitch("mode", std::vector<MenuContainerItemIcon>(3), "mode");
    root->AddBlank();
    Fixture f(root);
    // The picture comes from the property, which starts as false, before anything has been
    // clicked.
    EXPECT_EQ(f.Button(0)->Image(), "off.png");
    f.Button(0)->click();
    EXPECT_TRUE(f.vm->power);
    EXPECT_EQ(f.Button(0)->Image(), "on.png");
    f.Button(0)->click();
    EXPECT_FALSE(f.vm->power);
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i) {
        f.Button(1)->click();
        modes.push_back(f.vm->mode);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(f.Button(1)->SwitchSelect(), 0);
    f.vm->SetPropW("mode", Value(9));  // outside the icons: the first one shows
    EXPECT_EQ(f.Button(1)->SwitchSelect(), 0);
    // A blank entry keeps its place on the page as a button that cannot be clicked.
    EXPECT_FALSE(f.Button(2)->isEnabled());
}

TEST(MenuContainerTest, TextPanelOpensOnceAndClosesOnOtherEntries) {
    auto* root = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
    root->options["number_per_page"] = "4";
    root->AddTextDlg("pick", {"a", "b", "c", "d", "e", "f", "g"}, "pick", 3);
    root->AddCommand("run", "Run", "x", "");
    Fixture f(root);
    f.Button(0)->click();
    auto* panel = qobject_cast<MenuContainerDialog*>(f.box->CurrentDlg());
    ASSERT_NE(panel, nullptr);
    // The panel belongs to the window and not to the container, whose strip is only 100 pixels
    // wide and would clip it.
    EXPECT_EQ(panel->parentWidget(), f.window.get());
    f.Button(0)->click();
    EXPECT_EQ(f.box->CurrentDlg(), panel);

    // The choice follows the view model while the panel is open.
    EXPECT_TRUE(panel->Buttons()[0]->isChecked());
    f.vm->SetPropW("pick", Value(4));
    EXPECT_TRUE(panel->Buttons()[4]->isChecked());
    EXPECT_FALSE(panel->Buttons()[0]->isChecked());
    // A choice writes its index and closes the panel.
    panel->Buttons()[5]->click();
    EXPECT_EQ(f.vm->choice, 5);
    EXPECT_TRUE(panel->IsClosed());
    // The panel counts as closed at once, but the container lets go of it only later, when events
    // are processed, so this has to wait.
    EXPECT_TRUE(WaitFor([&] { return f.box->CurrentDlg() == nullptr; }));

    f.Button(0)->click();
    ASSERT_NE(f.box->CurrentDlg(), nullptr);
    // The pointer turns null when Qt deletes the panel, so the wait below can see the deletion
    // without touching a freed object.
    QPointer<QWidget> second = f.box->CurrentDlg();
    f.Button(1)->click();
    // Clicking another entry clears the container's panel within the click itself; only the
    // deletion of the widget comes later.
    EXPECT_EQ(f.box->CurrentDlg(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return second.isNull(); }));
}

TEST(MenuContainerTest, OutsidePressClosesThePanel) {
    auto* root = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
    root->options["number_per_page"] = "2";
    root->AddTextDlg("pick", {"a", "b"}, "pick", 2);
    Fixture f(root);
    auto* other = new QPushButton("other", f.window.get());
    // Placed at the lower left, away from the container at the right edge, so that a press on this
    // button lies outside both the panel and the entry that opened it.
    other->setGeometry(10, 700, 80, 30);
    other->show();
    f.Button(0)->click();
    auto* panel = qobject_cast<MenuContainerDialog*>(f.box->CurrentDlg());
    ASSERT_NE(panel, nullptr);
    // A press inside the panel, sent first to show that not every press closes it.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(panel->width() / 3, panel->height() / 2));
    EXPECT_FALSE(panel->IsClosed());
    QSignalSpy pressed(other, &QPushButton::pressed);
    QTest::mousePress(other, Qt::LeftButton);
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_EQ(pressed.count(), 1);  // the press still reaches its widget
    // Completes the click, so the button is not left pressed when the window is destroyed.
    QTest::mouseRelease(other, Qt::LeftButton);
}

// A second click with the mouse on the entry whose panel is open: the press lands on the
// entry's own button, which the panel faces, and the panel stays open; also after the window
// moved, which carries the button and the panel along.
TEST(MenuContainerTest, SecondMouseClickOnTheEntryKeepsItsPanel) {
    for (const QPoint moved : {QPoint(0, 0), QPoint(240, 130)}) {
        SCOPED_TRACE(moved.isNull() ? "the window in place" : "the window moved");
        auto* root = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
        root->options["number_per_page"] = "2";
        root->AddTextDlg("pick", {"a", "b"}, "pick", 2);
        root->AddCommand("run", "Run", "x", "");
        Fixture f(root);
        QTest::mouseClick(f.Button(0), Qt::LeftButton);
        QPointer<MenuContainerDialog> panel = qobject_cast<MenuContainerDialog*>(f.box->CurrentDlg());
        ASSERT_FALSE(panel.isNull());
        // Taken in screen coordinates, because moving the window leaves the button's position
        // inside the window unchanged.
        const QPoint before = f.Button(0)->mapToGlobal(QPoint(0, 0));
        f.window->move(f.window->pos() + moved);
        // Makes sure the window really moved. If the platform ignored the move, the second round
        // would only repeat the first and prove nothing.
        ASSERT_EQ(f.Button(0)->mapToGlobal(QPoint(0, 0)), before + moved);
        QTest::mousePress(f.Button(0), Qt::LeftButton);
        QTest::mouseRelease(f.Button(0), Qt::LeftButton);
        // Checked before the panel is used, since a press that closed it might already have
        // deleted it.
        ASSERT_FALSE(panel.isNull());
        EXPECT_FALSE(panel->IsClosed());
        EXPECT_EQ(f.box->CurrentDlg(), panel.data());
        // A mouse click on another entry still closes it.
        QTest::mouseClick(f.Button(1), Qt::LeftButton);
        // Closing and deleting are separate steps, so either state is accepted here. The container
        // itself must have let go already.
        EXPECT_TRUE(panel.isNull() || panel->IsClosed());
        EXPECT_EQ(f.box->CurrentDlg(), nullptr);
    }
}

// The open panel shows an entry of the container's menu, so it goes with the container:
// left open it would still answer the view model's changes from that menu.
TEST(MenuContainerTest, TheContainerClosesItsPanelWhenItGoes) {
    auto* root = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
    root->options["number_per_page"] = "2";
    root->AddTextDlg("pick", {"a", "b"}, "pick", 2);
    Fixture f(root);
    f.Button(0)->click();
    QPointer<MenuContainerDialog> panel = qobject_cast<MenuContainerDialog*>(f.box->CurrentDlg());
    ASSERT_FALSE(panel.isNull());
    ASSERT_FALSE(panel->IsClosed());
    // Deleting a child widget takes it off its parent's list, so the window does not delete the
    // container again at the end.
    delete f.box;
    EXPECT_TRUE(panel.isNull() || panel->IsClosed());
    // The panel belongs to the window, which is still there, so its deletion has to come from the
    // container's own clean-up once events are processed.
    EXPECT_TRUE(WaitFor([&] { return panel.isNull(); }));
}

namespace {

// A text-panel entry that tells when it is destroyed.
struct WatchedEntry : MenuContainerItem {
    // Points at a flag of the test, which has to outlive the entry because the destructor writes
    // to it.
    bool* gone;
    // The Add helpers build the entries themselves, so this derived type sets up its own fields
    // and goes in through the general Add.
    explicit WatchedEntry(bool* g) : MenuContainerItem(KIND_TEXT_DLG), gone(g) {
        text = "pick";
        texts = {"a", "b"};
        prop = "choiceIdx";
        textColumns = 2;
    }
    ~WatchedEntry() override { *gone = true; }
};

}  // namespace

// The container may drop its menu before the panel goes: the panel holds its entry.
TEST(MenuContainerDialogTest, HoldsItsEntryAfterTheMenuIsDropped) {
    QWidget parent;
    parent.resize(400, 300);
    FormVm* vm = new FormVm();
    bool gone = false;
    auto* menu = new MenuContainerItem(MenuContainerItem::KIND_BLANK);
    // The menu takes over the entry's first reference. The test keeps none, so the entry lives
    // only through the menu and, later, the panel.
    menu->Add(new WatchedEntry(&gone));
    {
        MenuContainerDialog panel(&parent, false);
        panel.SetMenuContainerItem(menu->GetChilds()[0], vm);
        // This drops the test's only reference to the menu. From here on the panel alone can be
        // keeping the entry alive.
        menu->Unref();
        EXPECT_FALSE(gone);
        vm->SetPropW("choiceIdx", Value(1));  // the panel reads its entry's property
        EXPECT_TRUE(panel.Buttons()[1]->isChecked());
        // Painting reads the entry as well, so it is also done after the menu has gone.
        panel.grab();
    }
    // The inner scope has destroyed the panel, and with it the last reference to the entry; a
    // leaked one would leave the flag false.
    EXPECT_TRUE(gone);
    vm->Unref();
}

TEST(MenuContainerDialogTest, GridOfTextsAndIcons) {
    QWidget parent;
    parent.resize(800, 600);
    MenuContainerItem root(MenuContainerItem::KIND_BLANK);
    const struct {
        MenuContainerItem* item;
        // For texts the last argument is the number of columns: 7 texts in 3 columns need 3 rows,
        // and 9 cells leave 2 empty. For icons it is the number of rows: 5 icons in 2 rows need 3
        // columns, and 6 cells leave 1 empty.
        int columns, rows, empty;
    } cases[] = {
        {root.AddTextDlg("t", {"1", "2", "3", "4", "5", "6", "7"}, "pick", 3), 3, 3, 2},
        {root.AddIconDlg("i", std::vector<MenuContainerItemIcon>(5), "pick", 1), 5, 1, 0},
        {root.AddIconDlg("i", std::vector<MenuContainerItemIcon>(5), "pick", 2), 3, 2, 1},
        // No icons: one empty column, nothing divided by zero.
        {root.AddIconDlg("i", {}, "pick", 2), 0, 0, 0},
    };
    FormVm* vm = new FormVm();
    for (const auto& c : cases) {
        MenuContainerDialog panel(&parent, false);
        panel.SetMenuContainerItem(c.item, vm);
        EXPECT_EQ(static_cast<int>(panel.ColumnWidths().size()), c.columns);
        EXPECT_EQ(panel.EmptyCells(), c.empty);
        EXPECT_EQ(panel.height(), panel.marginUp + panel.marginDown + panel.CellHeight() * c.rows);
        int sum = 0;
        for (int w : panel.ColumnWidths()) sum += w;
        // The width has one part more than the height: the strip for the pointer that faces the
        // button.
        EXPECT_EQ(panel.width(), panel.marginLeft + panel.marginRight + kMenuPointerStrip + sum);
    }
    // The filler starts where the eighth cell would, two empty cells wide.
    MenuContainerDialog panel(&parent, false);
    panel.SetMenuContainerItem(cases[0].item, vm);
    QRect seventh = panel.Buttons()[6]->geometry();
    // The right edge of a QRect is its last pixel, and one more pixel separates neighbouring
    // cells, so the next cell starts at right + 2. For the same reason a cell takes up its
    // button's width plus one.
    EXPECT_EQ(panel.EmptyCellsRect(), QRect(seventh.right() + 2, seventh.top(), 2 * (seventh.width() + 1),
                                            seventh.height() + 1));
    EXPECT_EQ(panel.Buttons()[1]->geometry().left(), panel.marginLeft + panel.ColumnWidths()[0]);
    // With three columns, the button at index 3 is the first of the second row, one cell height
    // below the top margin.
    EXPECT_EQ(panel.Buttons()[3]->geometry().top(), panel.marginUp + panel.CellHeight());
    panel.grab();  // paints the frame, grid and filler
    vm->Unref();
}

TEST(MenuContainerDialogTest, StaysInsideItsParentAndKeepsFacingTheButton) {
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    MenuContainerItem root(MenuContainerItem::KIND_BLANK);
    MenuContainerItem* entry = root.AddTextDlg("t", {"1", "2"}, "pick", 1);
    FormVm* vm = new FormVm();
    const struct {
        int top;
        bool movedUp;
    } cases[] = {{100, false}, {280, true}};
    for (const auto& c : cases) {
        MenuContainerDialog panel(&parent, false);
        panel.SetMenuContainerItem(entry, vm);
        // The button's rectangle is given in screen coordinates, whereas the panel's position is
        // checked in those of its parent.
        QRect button(parent.mapToGlobal(QPoint(350, c.top)), QSize(50, 20));
        panel.SetAlignRect(button);
        // The pointer's offset when panel and button start at the same height. A panel 60 high
        // gives 25 - 20 = 5, which centres something ten high on the twenty-high button.
        int centred = (panel.height() - 10) / 2 - (panel.height() - 20) / 2;
        // The panel stands to the left of the button with a gap of two pixels.
        EXPECT_EQ(panel.x(), 350 - panel.width() - 2);
        if (!c.movedUp) {
            EXPECT_EQ(panel.y(), c.top);
            EXPECT_EQ(panel.TriangleY(), centred);
        } else {
            EXPECT_EQ(panel.y() + panel.height(), 300);
            // The pointer moves down by as much as the panel moved up, so it still faces the
            // button. A panel 60 high would sit at 240, 40 above the button's top, with the
            // pointer at 45.
            EXPECT_EQ(panel.TriangleY(), centred + (c.top - panel.y()));
        }
    }
    vm->Unref();
}

TEST(PushButtonExTest, EditEntryWritesItsPropertyWhileSelected) {
    MenuVm* vm = new MenuVm();
    QWidget parent;
    parent.resize(200, 200);
    // Declared after its parent so that it is destroyed first; the parent would otherwise try to
    // delete an object that lives on the stack.
    QPushButtonEx button(vm, &parent);
    MenuContainerItem root(MenuContainerItem::KIND_BLANK);
    SetMenuContainerItemOf(&button, root.AddEdit("label", "label", "input_text"));
    button.setGeometry(0, 0, 120, 76);
    button.show();
    parent.show();
    // A grab paints at once, without waiting for the event loop, so the state of the edit field
    // can be checked right after it.
    button.grab();
    EXPECT_FALSE(button.Edit()->isVisible());
    button.setSelect(true);
    button.grab();
    EXPECT_TRUE(button.Edit()->isVisible());
    // Built from two corner points that both belong to the rectangle, so it is 80 wide and 28
    // high, with 20 pixels left free on either side of the 120-wide button.
    EXPECT_EQ(button.Edit()->geometry(), QRect(QPoint(20, 43), QPoint(99, 70)));
    button.Edit()->setText("typed");
    // Typing goes straight to the property named by the entry, with no separate step to confirm
    // it.
    EXPECT_EQ(vm->label, "typed");
    button.setEditText("typed");  // the same text leaves the edit alone
    EXPECT_EQ(button.Edit()->text(), "typed");
    // Puts the button back to its unused state, hidden and unselected, so nothing of the previous
    // entry stays on screen.
    button.init();
    EXPECT_FALSE(button.isVisible());
    EXPECT_FALSE(button.IsSelected());
    vm->Unref();
}
