// The list and tree models over view models: Qt's model contract while the
// tree changes, cell roles and edits, the current item in both directions,
// expand and collapse requests, selections and drag and drop; and the binders
// of lists, trees, menus, tool bars and status bars.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <cstring>
#include <memory>

#include "bindery/qt/BindingContext.h"
#include "bindery/qt/ListModelOverViewModel.h"
#include "bindery/qt/TreeModelOverViewModel.h"
#include "bindery/vm/ViewModelTree.h"
#include "LogCapture.h"
#include "QtForms.h"
#include "QtGuard.h"

using base::Value;
using binderytest::FormVm;
using binderytest::Make;
using binderytest::WaitFor;

namespace {

// Checks the Qt models laid over view models from both ends: a change in the tree or array must
// reach the model and its view, and edits, clicks and drops on the Qt side must reach the view
// models. The fixtures build a small tree or list, put the column rules into the view's
// "binding.value" property, create the model and give up their own reference, so their raw
// pointers are good only while the model lives. Root keeps its drop calls as text for comparison.
// The last test lets the binding context create the models for a whole form.
struct TreeNode : vm::ViewModelTreeExt {
    std::string name;
    int checked = 0;
    std::string colour;
    explicit TreeNode(std::string n) : name(std::move(n)) {
        // Fields are registered by address, so an edit through the model lands in the member
        // itself and a test can read it straight back.
        InstallField("name", &name);
        InstallField("checked", &checked);
    }
    // A plain, case-sensitive substring search. Empty text is found in any name, which is why
    // Filter("") brings all rows back.
    bool FilterOne(vm::ViewModel* node, const std::string& text) override {
        return static_cast<TreeNode*>(node)->name.find(text) != std::string::npos;
    }
    TreeNode* At(int i) const { return static_cast<TreeNode*>(Get(i)); }
    // Hides the base method, hence the qualified call; -1 appends. The parent takes over the new
    // node's reference, so the returned pointer is only borrowed.
    TreeNode* Add(const char* child) {
        TreeNode* n = new TreeNode(child);
        ViewModelArray::Add(n, -1);
        return n;
    }
};

// Accepts a drop on any node; records the moves asked for.
struct Root : TreeNode {
    std::vector<std::string> drops;
    // Also holds the questions that were refused, with "-" for a missing node.
    std::vector<std::string> asked;
    Root() : TreeNode("root") {}
    static std::string NameOf(vm::ViewModel* vm) { return vm ? static_cast<TreeNode*>(vm)->name : "-"; }
    bool CanDrop(vm::ViewModel* target, vm::ViewModel* dragged) override {
        asked.push_back(NameOf(target) + "<-" + NameOf(dragged));
        return target && dragged;
    }
    // Moves nothing in the tree, so indexes taken before a drop stay valid for the next one.
    bool OnDrop(vm::ViewModel* target, vm::ViewModel* dragged) override {
        drops.push_back(NameOf(target) + "<-" + NameOf(dragged));
        return true;
    }
};

// root: a (a1, a2), b, c
struct Tree {
    // The only owning member: its end takes the model along, and with it the last reference to the
    // tree.
    std::unique_ptr<QTreeView> view{new QTreeView()};
    Root* root = new Root();
    TreeNode *a, *b, *c;
    TreeModelOverViewModel* model = nullptr;

    // One rule per line gives one column: the first is editable with a check box, the second shows
    // the same name read-only.
    explicit Tree(const char* columns = "{name, Title=Name, Check=checked}\n{name, Mode=OneWay, Title=Copy}") {
        a = root->Add("a");
        a->Add("a1");
        a->Add("a2");
        b = root->Add("b");
        c = root->Add("c");
        // Must come before Create, which takes the columns from this property.
        view->setProperty("binding.value", QString::fromUtf8(columns));
        model = TreeModelOverViewModel::Create(root, view.get());
        root->Unref();  // the model holds its own reference
    }
    // The parent comes before the column here, unlike in Qt's index(): the second cell of the
    // first row is At(0, QModelIndex(), 1).
    QModelIndex At(int row, const QModelIndex& parent = QModelIndex(), int column = 0) {
        return model->index(row, column, parent);
    }
    std::string Name(const QModelIndex& i) { return model->data(i).toString().toStdString(); }
};

}  // namespace

TEST(TreeModelTest, KeepsQtModelContractThroughFilterResetAddAndRemove) {
    Tree t;
    // Follows the model's signals and checks each change as it happens; in Warning mode a breach
    // is reported without ending the process. Declared after t, so it is gone before the model is.
    QAbstractItemModelTester tester(t.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(t.model->rowCount(), 3);
    QModelIndex a = t.At(0);
    EXPECT_EQ(t.model->rowCount(a), 2);
    EXPECT_EQ(t.Name(t.At(1, a)), "a2");
    EXPECT_EQ(t.model->parent(t.At(1, a)), a);

    t.a->Add("a3");
    t.root->Add("d");
    t.b->Add("b1");
    EXPECT_EQ(t.model->rowCount(t.At(0)), 3);
    EXPECT_EQ(t.model->rowCount(), 4);
    // The second argument is a count, not an end row: a1 and a2 go, and a3 moves from row 2 to row
    // 0.
    t.a->Remove(0, 2);
    EXPECT_EQ(t.Name(t.At(0, t.At(0))), "a3");

    // Only matching branches stay, with rows counted in the visible lists.
    t.root->Filter("b");
    // The root keeps b alone, which stood at row 1 of the full tree and now stands at row 0.
    ASSERT_EQ(t.model->rowCount(), 1);
    EXPECT_EQ(t.Name(t.At(0)), "b");
    EXPECT_EQ(t.Name(t.At(0, t.At(0))), "b1");
    t.root->Filter("");
    EXPECT_EQ(t.model->rowCount(), 4);

    // The fixture's a, b and c hold no references of their own, so they must not be used from here
    // on.
    t.root->Reset();
    EXPECT_EQ(t.model->rowCount(), 0);
    t.root->Add("again");
    EXPECT_EQ(t.model->rowCount(), 1);
}

TEST(TreeModelTest, OutOfRangeInsertionsAreIgnored) {
    Tree t;
    QAbstractItemModelTester tester(t.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    TreeNode* stray = new TreeNode("stray");
    // Position 7 is past the two children of a. The qualified name is needed because TreeNode::Add
    // takes only a name.
    EXPECT_FALSE(t.a->ViewModelArray::Add(stray, 7));  // refused by the tree
    // The refused call did not take over the reference, so it is given back here.
    stray->Unref();
    // An announcement that does not fit the node never reaches Qt.
    const struct {
        // Against three rows: a start past the end, a negative start, and an end before its start.
        int start, end;
    } bad[] = {{5, 6}, {-1, 0}, {2, 1}};
    for (const auto& range : bad) {
        // Qt wants its begin and end calls in pairs, so both halves of a bad announcement have to
        // be dropped, not just one.
        t.root->SendEvent("before-item-add", {{"parent", Value(static_cast<void*>(t.root))}, {"start", range.start},
                                              {"end", range.end}});
        t.root->SendEvent("item-add", {{"parent", Value(static_cast<void*>(t.root))}, {"start", range.start},
                                       {"end", range.end}});
        // Shifted by 3 the ranges become 8 to 9, 2 to 3 and 5 to 4. The middle one starts on the
        // last real row but ends one past it.
        t.root->SendEvent("before-item-remove", {{"parent", Value(static_cast<void*>(t.root))},
                                                 {"start", range.start + 3}, {"end", range.end + 3}});
        t.root->SendEvent("item-remove", {{"parent", Value(static_cast<void*>(t.root))}, {"start", range.start + 3},
                                          {"end", range.end + 3}});
    }
    EXPECT_EQ(t.model->rowCount(), 3);
    t.root->Add("d");  // later changes still announce properly
    EXPECT_EQ(t.model->rowCount(), 4);
}

TEST(TreeModelTest, CellsHeadersAndEdits) {
    Tree t;
    QModelIndex a = t.At(0);
    // A cell right of the first has no children.
    EXPECT_FALSE(t.model->index(0, 0, t.At(0, QModelIndex(), 1)).isValid());
    EXPECT_EQ(t.model->rowCount(t.At(0, QModelIndex(), 1)), 0);
    EXPECT_EQ(t.model->headerData(1, Qt::Horizontal).toString(), "Copy");
    EXPECT_FALSE(t.model->headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(t.model->data(a, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Only the first column's rule has a Check part, so this cell has no check state at all, not
    // even an unchecked one.
    EXPECT_FALSE(t.model->data(t.At(0, QModelIndex(), 1), Qt::CheckStateRole).isValid());
    EXPECT_TRUE(t.model->flags(a) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(t.model->flags(t.At(0, QModelIndex(), 1)) & Qt::ItemIsEditable);

    EXPECT_TRUE(t.model->setData(a, Qt::Checked, Qt::CheckStateRole));
    // Qt::Checked is 2, but the field receives 1: the state is stored as a yes or no, not as Qt's
    // number.
    EXPECT_EQ(t.a->checked, 1);
    EXPECT_FALSE(t.model->setData(t.At(0, QModelIndex(), 1), "x"));  // OneWay column
    EXPECT_TRUE(t.model->setData(a, "renamed"));
    EXPECT_EQ(t.a->name, "renamed");

    // Colours: a numbered property for its column, the plain one for the others.
    std::string all = "red", second = "blue";
    t.b->InstallField("tableBackgroundColor", &all);
    t.b->InstallField("tableBackgroundColor1", &second);
    EXPECT_EQ(t.model->data(t.At(1), Qt::BackgroundRole).value<QColor>(), QColor("red"));
    EXPECT_EQ(t.model->data(t.At(1, QModelIndex(), 1), Qt::BackgroundRole).value<QColor>(), QColor("blue"));
    // c has neither colour property, so the model gives no value and the view keeps its own
    // background.
    EXPECT_FALSE(t.model->data(t.At(2), Qt::BackgroundRole).isValid());

    // A rebind replaces the columns.
    t.root->Rebind("", "{name, Title=Only}");
    // An empty view name reaches this view, and its two columns become one.
    EXPECT_EQ(t.model->columnCount(), 1);
    EXPECT_EQ(t.model->headerData(0, Qt::Horizontal).toString(), "Only");
    t.root->Rebind("another_view", "{name}\n{name}\n{name}");  // not this view
    EXPECT_EQ(t.model->columnCount(), 1);
}

TEST(TreeModelTest, CurrentItemFollowsBothWays) {
    Tree t;
    QModelIndex a2 = t.At(1, t.At(0));
    t.model->SetCurrent(a2);
    // The root reports the current node even when it lies deeper, here a2 under a.
    EXPECT_EQ(t.root->GetCurrentViewModel(), t.a->Get(1));
    EXPECT_EQ(t.view->currentIndex(), a2);
    // Now the other way: row 2 of the root is c, and the view has to follow.
    t.root->SetCurrent(2);
    EXPECT_EQ(t.view->currentIndex(), t.At(2));
    t.root->SetCurrent(-1);
    EXPECT_FALSE(t.view->currentIndex().isValid());
    EXPECT_EQ(t.model->getViewModelIndex(t.c), QModelIndex());
}

TEST(TreeModelTest, ExpandAndCollapseRequests) {
    Tree t;
    t.view->show();
    QModelIndex a = t.At(0);
    // A request for a single node has taken effect when the call returns, so it is checked
    // directly.
    t.root->Expand(t.a);
    EXPECT_TRUE(t.view->isExpanded(a));
    t.root->Collapse(t.a);
    EXPECT_FALSE(t.view->isExpanded(a));
    t.root->Expand(nullptr);  // nothing to expand
    // The requests for the whole tree may take effect later, so the test waits for the result
    // instead of reading it at once.
    t.root->ExpandAll();
    EXPECT_TRUE(WaitFor([&] { return t.view->isExpanded(a); }));
    t.root->CollapseAll();
    EXPECT_TRUE(WaitFor([&] { return !t.view->isExpanded(a); }));
}

TEST(TreeModelTest, SelectedViewModelsOncePerSelectedCell) {
    Tree t;
    t.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The range covers both columns of row 1, so two cells are selected.
    t.view->selectionModel()->select(QItemSelection(t.At(1), t.At(1, QModelIndex(), 1)), QItemSelectionModel::Select);
    std::vector<vm::ViewModel*> picked;
    t.root->GetSelectViewModels(picked);
    // One entry for each selected cell: b comes twice, and a caller that wants rows has to drop
    // the repeats.
    EXPECT_EQ(picked, (std::vector<vm::ViewModel*>{t.b, t.b}));
}

TEST(TreeModelTest, DragPayloadNamesTheNodeByAProcessToken) {
    Tree t;
    QModelIndex a = t.At(0), b = t.At(1);
    // Taken before the payload exists, to show that the payload adds one reference and later gives
    // it back.
    int refs = t.b->RefCount();
    std::unique_ptr<QMimeData> mime(t.model->mimeData({b}));
    ASSERT_TRUE(mime);
    ASSERT_TRUE(mime->hasFormat(TreeModelOverViewModel::kDragFormat));
    QByteArray payload = mime->data(TreeModelOverViewModel::kDragFormat);
    vm::ViewModel* raw = t.b;
    // The payload must not be the node's address, which would mean nothing in another process.
    EXPECT_NE(payload, QByteArray(reinterpret_cast<const char*>(&raw), sizeof raw));
    EXPECT_EQ(t.b->RefCount(), refs + 1);  // the payload keeps its node alive
    EXPECT_EQ(TreeModelOverViewModel::GetDragVM(mime.get()), t.b);

    // Row and column -1 are Qt's way of saying that the drop is on the parent index itself.
    EXPECT_TRUE(t.model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, a));
    EXPECT_TRUE(t.model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, a));
    // Between rows under a: the item at that row is the target.
    EXPECT_TRUE(t.model->dropMimeData(mime.get(), Qt::MoveAction, 1, 0, a));
    // Row 1 under a is a2, so the drop between rows names a2 and not a.
    EXPECT_EQ(t.root->drops, (std::vector<std::string>{"a<-b", "a2<-b"}));
    // Onto itself: accepted, nothing happens.
    EXPECT_TRUE(t.model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, b));
    EXPECT_TRUE(t.model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, b));
    // Below the last row there is no target.
    EXPECT_FALSE(t.model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    EXPECT_FALSE(t.model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    // Neither the drop onto itself nor the one below the last row got as far as OnDrop.
    EXPECT_EQ(t.root->drops.size(), 2u);
    // The tree was still asked, with no target: the refusal came from CanDrop.
    EXPECT_EQ(t.root->asked.back(), "-<-b");

    // A payload from elsewhere: a raw address, a stale token, a short one.
    const QByteArray foreign[] = {QByteArray(reinterpret_cast<const char*>(&raw), sizeof raw), payload,
                                  QByteArray("abc")};
    // Ends the payload's hold on b and retires its token, so the bytes copied into payload are now
    // the stale case. b itself is still alive, so even the address of a living node must be turned
    // down.
    mime.reset();
    EXPECT_EQ(t.b->RefCount(), refs);
    for (const QByteArray& bytes : foreign) {
        QMimeData other;
        other.setData(TreeModelOverViewModel::kDragFormat, bytes);
        EXPECT_EQ(TreeModelOverViewModel::GetDragVM(&other), nullptr);
        EXPECT_FALSE(t.model->canDropMimeData(&other, Qt::MoveAction, -1, -1, a));
        EXPECT_FALSE(t.model->dropMimeData(&other, Qt::MoveAction, -1, -1, a));
        EXPECT_FALSE(t.model->dropMimeData(&other, Qt::MoveAction, -1, -1, QModelIndex()));
    }
    EXPECT_EQ(t.root->drops.size(), 2u);
    // Without indexes there is no payload, and a Qt view starts no drag when it gets null.
    EXPECT_EQ(t.model->mimeData({}), nullptr);
}

TEST(TreeModelTest, ViewEndReleasesModelAndTree) {
    // Lives outside the block because the listener writes to it while the tree is being destroyed.
    bool gone = false;
    {
        Tree t;
        struct Watch : events::EventListener {
            bool* flag;
            explicit Watch(bool* f) : flag(f) {}
            ~Watch() override { *flag = true; }
            bool OnEvent(events::Event*) override { return false; }
        };
        auto* watch = new Watch(&gone);
        t.root->On("never", watch);  // released with the tree's emitter
        // The emitter now holds the last reference, so the listener's destructor runs only if the
        // emitter really goes. One reference to the tree left behind would keep the flag false.
        watch->Unref();
    }
    EXPECT_TRUE(gone);
}

// ---- list model ----------------------------------------------------------------------

namespace {

struct Item : vm::ViewModelItem {
    std::string name;
    explicit Item(std::string n) : name(std::move(n)) {
        InstallField("name", &name);
        // Without a setter the field can only be read.
        InstallAccessors<Item>("ptr", &Item::GetPtr, nullptr);
    }
    // Returning true says that out was filled. The cast is needed because a Value carries a plain
    // void pointer.
    bool GetPtr(Value& out) const {
        out.Pointer(const_cast<Item*>(this));
        return true;
    }
};

// The flat counterpart of Tree, with items named i0, i1 and so on. The property is again set
// before Create, and items is borrowed from the model after the Unref.
struct List {
    std::unique_ptr<QListView> view{new QListView()};
    vm::ViewModelArray* items = new vm::ViewModelArray();
    ListModelOverViewModel* model = nullptr;
    explicit List(int n, const char* rule = "{name}") {
        for (int i = 0; i < n; ++i) items->Add(new Item("i" + std::to_string(i)), -1);
        view->setProperty("binding.value", rule);
        model = ListModelOverViewModel::Create(items, view.get());
        items->Unref();
    }
    // Gives -1 when nothing is current, the row of an invalid index.
    int Row() const { return view->currentIndex().row(); }
};

}  // namespace

TEST(ListModelTest, CurrentRowAfterRemovals) {
    List l(3);
    EXPECT_EQ(l.model->rowCount(), 3);
    EXPECT_EQ(l.model->data(l.model->index(1)).toString(), "i1");
    l.items->SetCurrent(2);
    EXPECT_EQ(l.Row(), 2);
    l.items->Remove(2, 1);  // the current last row: the new last one
    EXPECT_EQ(l.Row(), 1);
    l.items->SetCurrent(-1);
    EXPECT_EQ(l.Row(), -1);
    l.items->Remove(0, 1);  // no current row: the view selects the last row
    EXPECT_EQ(l.Row(), 0);
    // View and array differ here: the view moved to row 0 by itself, and that choice is not
    // written back to the array.
    EXPECT_EQ(l.items->GetCurrent(), -1);
    l.items->Remove(0, 1);  // the last one goes: no current row
    EXPECT_EQ(l.Row(), -1);
    l.items->Add(new Item("new"), -1);
    EXPECT_EQ(l.model->rowCount(), 1);
    // The first row added to an empty list becomes the view's current row.
    EXPECT_EQ(l.Row(), 0);
}

TEST(ListModelTest, CellValuesAndClicks) {
    List l(2);
    QModelIndex first = l.model->index(0);
    EXPECT_FALSE(l.model->data(first, Qt::EditRole).isValid());
    EXPECT_FALSE(l.model->data(l.model->index(5), Qt::DisplayRole).isValid());
    // A rule naming an unknown field still creates a model; its cells are just empty.
    List missing(1, "{nosuch}");
    EXPECT_FALSE(missing.model->data(missing.model->index(0)).isValid());
    List pointers(1, "{ptr}");
    QVariant p = pointers.model->data(pointers.model->index(0));
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(static_cast<int>(p.type()), static_cast<int>(QMetaType::VoidStar));
    // Sends the signal by hand, so no mouse event or visible window is needed; the clicked row
    // must become the array's current one.
    emit l.view->clicked(l.model->index(1));
    EXPECT_EQ(l.items->GetCurrent(), 1);
}

TEST(ListModelTest, CreateChecksItsArguments) {
    binderytest::LogCapture log;
    QListView view;
    auto* items = new vm::ViewModelArray();
    // The view has no "binding.value" yet, so there is no rule to build from.
    EXPECT_EQ(ListModelOverViewModel::Create(items, &view), nullptr);
    EXPECT_EQ(ListModelOverViewModel::Create(nullptr, &view), nullptr);
    std::string lines = log.Take();
    // A failed check logs the text of its condition, which tells the two refusals apart.
    EXPECT_NE(lines.find(" qv.isValid()\n"), std::string::npos);
    EXPECT_NE(lines.find(" vm != NULL && list != NULL\n"), std::string::npos);
    items->Unref();
}

// ---- binders -------------------------------------------------------------------------

TEST(ViewBindersTest, ListsTreesMenusAndStatusBars) {
    binderytest::LogCapture log;
    std::unique_ptr<QDialog> root(new QDialog());
    auto* form = new FormVm();
    form->AddCommand("Go");
    auto* items = new vm::ViewModelArray();
    items->Add(new Item("x"), -1);
    form->SetSubViewModel("list", items);
    auto* tree = new Root();
    tree->Add("n");
    form->SetSubViewModel("tree", tree);

    auto* list = Make<QListView>(root.get(), "list", {{"binding.vm", "{list}"}, {"binding.value", "{name}"}});
    // Without "binding.vm" the list is bound to the form itself, which is no array: it gets no
    // model and the failed check is logged.
    auto* notList = Make<QListView>(root.get(), "notList", {{"binding.value", "{name}"}});
    auto* treeView = Make<QTreeView>(root.get(), "tree", {{"binding.vm", "{tree}"}, {"binding.value", "{name}"}});
    auto* menu = new QMenu(root.get());
    auto* bar = Make<QToolBar>(root.get(), "bar");
    auto* action = new QAction("Go", root.get());
    action->setProperty("binding.command", "{Go, Args=7}");
    menu->addAction(action);
    // The same action sits in the menu and in the tool bar, so the binders can meet it twice.
    bar->addAction(action);
    auto* status = Make<QStatusBar>(root.get(), "status", {{"binding.value", "{name}\n{count}\nab"}});

    vm::BindingContext::CreateAndBind(root.get(), form);

    EXPECT_TRUE(qobject_cast<ListModelOverViewModel*>(list->model()));
    EXPECT_EQ(list->model()->data(list->model()->index(0, 0)).toString(), "x");
    EXPECT_EQ(notList->model(), nullptr);
    EXPECT_NE(log.Take().find(" vm->GetType() == ViewModel::VIEW_MODEL_ARRAY\n"), std::string::npos);
    EXPECT_TRUE(qobject_cast<TreeModelOverViewModel*>(treeView->model()));

    action->trigger();
    // One run for one trigger, although the action has two places; a second connection would list
    // the command twice.
    EXPECT_EQ(form->runs, (std::vector<std::string>{"Go(7)"}));

    QList<QLabel*> labels = status->findChildren<QLabel*>();
    // Three lines but two labels: "ab" is not a rule in braces and gets none.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "abc");
    EXPECT_EQ(labels[1]->text(), "5");
    EXPECT_EQ(labels[0]->alignment(), Qt::AlignHCenter);
}
