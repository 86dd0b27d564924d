// Collections: list events and the current row, batches, rows that inherit,
// filtered and sorted lists, trees and high tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindery/vm/ViewModelArray.h"
#include "bindery/vm/ViewModelArrayExt.h"
#include "bindery/vm/ViewModelHTable.h"
#include "bindery/vm/ViewModelTree.h"
#include "Listeners.h"
#include "LogCapture.h"

using base::Value;
using binderytest::Recorder;

namespace {

struct Row : vm::ViewModelItem {
    int id;
    double brp;
    std::string name;
    bool* gone = nullptr;
    Row(int id, double brp = 0, std::string name = "", bool inherit = false)
        : vm::ViewModelItem(nullptr, inherit), id(id), brp(brp), name(std::move(name)) {
        InstallField("id", &this->id);
        InstallField("brp", &this->brp);
        InstallField("name", &this->name);
    }
    ~Row() override {
        if (gone) *gone = true;
    }
};

// Every event type a list sends.
const char* const kListEvents[] = {"before-item-add", "item-add", "before-item-remove", "item-remove",
                                   "before-remove-all", "remove-all", "prop-changed", "current-changed",
                                   "rebind", "resize-height", "update-model", "filtered", "sorted",
                                   "before-filtered", "data-changed", "Expand", "Collapse", "ExpandAll",
                                   "CollapseAll", "select-indexs", "update", "item-update"};

void Listen(vm::IModel* m, events::EventListener* l) {
    for (const char* t : kListEvents) m->On(t, l);
}

std::vector<int> Ids(const vm::ViewModelArray* list) {
    std::vector<int> ids;
    for (vm::ViewModel* vm : list->GetItems()) ids.push_back(static_cast<Row*>(vm)->id);
    return ids;
}

vm::ViewModelArray* ListOf(int n) {
    auto* list = new vm::ViewModelArray();
    for (int i = 0; i < n; ++i) list->Add(new Row(i), -1);
    return list;
}

}  // namespace

TEST(CollectionTest, AddSendsEventsAndSelects) {
    auto* list = new vm::ViewModelArray();
    std::vector<std::string> journal;
    auto* r = new Recorder("L", &journal);
    Listen(list, r);
    ASSERT_TRUE(list->Add(new Row(0), -1));
    EXPECT_EQ(journal, (std::vector<std::string>{"L:before-item-add", "L:item-add", "L:prop-changed", "L:current-changed"}));
    EXPECT_NE(r->events[1].find("end=0 "), std::string::npos) << r->events[1];
    EXPECT_NE(r->events[1].find("start=0 "), std::string::npos);
    EXPECT_NE(r->events[2].find("kind=PropsChange"), std::string::npos);
    EXPECT_NE(r->events[3].find(" value=0 "), std::string::npos) << r->events[3];

    list->Add(new Row(1), -1);
    journal.clear();
    ASSERT_TRUE(list->Add(std::vector<vm::ViewModel*>{new Row(10), new Row(11), new Row(12)}, 1));
    EXPECT_EQ(journal, (std::vector<std::string>{"L:before-item-add", "L:item-add"}));
    EXPECT_NE(r->events.back().find("end=3 "), std::string::npos);
    EXPECT_NE(r->events.back().find("start=1 "), std::string::npos);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 10, 11, 12, 1}));

    journal.clear();
    Row* stray = new Row(99);
    EXPECT_FALSE(list->Add(stray, 6));
    EXPECT_FALSE(list->Add(std::vector<vm::ViewModel*>{}, 0));
    EXPECT_TRUE(journal.empty());
    stray->Unref();  // refused: still the caller's

    // Positions follow insertions; the index property reads them.
    Value v;
    Row* last = static_cast<Row*>(list->Get(4));
    EXPECT_TRUE(last->GetPropW("_index_", v));
    EXPECT_EQ(v.Int(), 4);
    list->Add(new Row(7), 0);
    EXPECT_TRUE(last->GetPropW("_index_", v));
    EXPECT_EQ(v.Int(), 5);
    EXPECT_EQ(last->GetParent(), list);
    EXPECT_EQ(list->Get(-1), nullptr);
    EXPECT_EQ(list->Get(6), nullptr);
    list->Unref();
    EXPECT_EQ(r->RefCount(), 1);
    r->Unref();
}

TEST(CollectionTest, CurrentRowAfterRemovals) {
    const struct {
        int current, start, count;
        int after;
        std::vector<int> ids;
    } cases[] = {
        {3, 1, 2, 1, {0, 3, 4}},   // after the range: shifted down
        {2, 1, 2, 2, {0, 3, 4}},   // inside: the row that takes its place
        {4, 3, 2, 2, {0, 1, 2}},   // inside at the end: the new last row
        {0, 1, 2, 0, {0, 3, 4}},   // before: unchanged
        {-1, 0, 2, -1, {2, 3, 4}}, // no current row: none
        {2, 0, 5, -1, {}},         // all gone
    };
    for (const auto& c : cases) {
        vm::ViewModelArray* list = ListOf(5);
        list->SetCurrent(c.current);
        EXPECT_TRUE(list->Remove(c.start, c.count));
        EXPECT_EQ(list->GetCurrent(), c.after) << c.current << " " << c.start << " " << c.count;
        EXPECT_EQ(Ids(list), c.ids);
        EXPECT_EQ(list->GetCurrentViewModel(), list->Get(c.after));
        list->Unref();
    }
    vm::ViewModelArray* list = ListOf(3);
    EXPECT_FALSE(list->Remove(2, 2));
    EXPECT_FALSE(list->Remove(-1, 1));
    EXPECT_FALSE(list->Remove(0, 0));
    bool gone = false;
    static_cast<Row*>(list->Get(1))->gone = &gone;
    EXPECT_TRUE(list->Remove(list->Get(1)));
    EXPECT_TRUE(gone);  // the list held the only reference
    list->Unref();
}

TEST(CollectionTest, SetCurrentAndProperties) {
    vm::ViewModelArray* list = ListOf(5);
    EXPECT_FALSE(list->SetCurrent(5));
    EXPECT_TRUE(list->SetCurrent(-7));
    EXPECT_EQ(list->GetCurrent(), -1);
    EXPECT_TRUE(list->SetPropW("_current_", Value(2)));
    EXPECT_EQ(list->GetCurrent(), 2);
    Value v;
    EXPECT_TRUE(list->GetPropW("_size_", v));
    EXPECT_EQ(v.Int(), 5);
    EXPECT_FALSE(list->SetPropW("_size_", Value(1)));
    // The list reads through to the current row.
    EXPECT_TRUE(list->HasProp("brp"));
    EXPECT_TRUE(list->GetPropW("id", v));
    EXPECT_EQ(v.Int(), 2);
    EXPECT_EQ(list->GetType(), vm::ViewModel::VIEW_MODEL_ARRAY);
    EXPECT_EQ(list->Get(0)->GetType(), vm::ViewModel::VIEW_MODEL_ITEM);
    list->Unref();
}

TEST(CollectionTest, BatchEndsWithRebindAndNoCurrentRow) {
    vm::ViewModelArray* list = ListOf(2);
    std::vector<std::string> journal;
    auto* r = new Recorder("L", &journal);
    Listen(list, r);
    EXPECT_TRUE(list->BeginBatch());
    EXPECT_TRUE(list->BeginBatch());
    list->Add(new Row(5), -1);
    list->Remove(0, 1);
    EXPECT_TRUE(list->EndBatch());  // inner: still silent
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(list->EndBatch());
    EXPECT_EQ(journal, (std::vector<std::string>{"L:rebind", "L:prop-changed", "L:current-changed"}));
    EXPECT_EQ(r->events[0].rfind("rebind:", 0), 0u);
    EXPECT_NE(r->events[0].find(" name= "), std::string::npos) << r->events[0];
    EXPECT_EQ(list->GetCurrent(), -1);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 5}));

    journal.clear();
    EXPECT_TRUE(list->EnableAutoResizeHeight(true));
    EXPECT_TRUE(list->IsAutoResizeHeight());
    EXPECT_TRUE(list->UpdateViewModel());
    EXPECT_EQ(journal, (std::vector<std::string>{"L:resize-height", "L:update-model"}));
    std::vector<int> rows{9};
    r->action = [](events::Event* e) {
        if (e->GetType() == "select-indexs")
            static_cast<std::vector<int>*>(e->GetParam("arg_select_indexs").Pointer())->push_back(1);
    };
    EXPECT_TRUE(list->GetSelectRows(rows));
    EXPECT_EQ(rows, std::vector<int>{1});

    journal.clear();
    EXPECT_TRUE(list->Reset());
    EXPECT_EQ(journal, (std::vector<std::string>{"L:before-remove-all", "L:remove-all"}));
    EXPECT_EQ(list->Size(), 0);
    EXPECT_EQ(list->GetCurrent(), -1);
    list->Unref();
    EXPECT_EQ(r->RefCount(), 1);
    r->Unref();
}

TEST(CollectionTest, ItemsInheritFromAncestors) {
    struct Dialog : vm::ViewModel {
        int shared = 42;
        Dialog() { InstallField("shared", &shared); }
    };
    struct Cmd : vm::ICommand {
        int runs = 0;
        bool Execute(const std::string&) override { return ++runs > 0; }
    };
    auto* dialog = new Dialog();
    auto* list = new vm::ViewModelArray();
    list->SetParent(dialog);
    auto* cmd = new Cmd();
    dialog->RegisterCommand("go", cmd);
    auto* heir = new Row(1, 0, "", /*inherit=*/true);
    auto* plain = new Row(2, 0, "", /*inherit=*/false);
    list->Add(heir, -1);
    list->Add(plain, -1);
    Value v;
    EXPECT_TRUE(heir->GetPropW("shared", v));
    EXPECT_EQ(v.Int(), 42);
    EXPECT_TRUE(heir->HasProp("shared"));
    EXPECT_FALSE(plain->GetPropW("shared", v));
    EXPECT_TRUE(heir->ExecuteCommand("go", ""));
    EXPECT_EQ(cmd->runs, 1);
    EXPECT_FALSE(plain->ExecuteCommand("go", ""));
    EXPECT_TRUE(heir->HasCommand("go"));
    EXPECT_TRUE(heir->CanExecuteCommand("go", ""));
    // A name nobody has ends at the guard instead of looping list -> row -> list.
    list->SetCurrent(0);
    EXPECT_FALSE(heir->HasProp("nowhere"));
    EXPECT_FALSE(heir->GetPropW("nowhere", v));
    binderytest::LogCapture log;
    EXPECT_FALSE(heir->SetPropW("nowhere", Value(1)));

    // A write on a row tells the root's listeners, old and new both the new value.
    auto* r = new Recorder("D", nullptr);
    dialog->On("prop-changed", r);
    EXPECT_TRUE(plain->SetPropW("brp", Value(2.5)));
    ASSERT_FALSE(r->events.empty());
    EXPECT_EQ(r->events.back(), "prop-changed:kind=PropChange name=brp old=2.500000 value=2.500000 ");
    // A write that lands on an ancestor sends nothing extra.
    size_t before = r->events.size();
    EXPECT_TRUE(heir->SetPropW("shared", Value(1)));
    EXPECT_EQ(dialog->shared, 1);
    EXPECT_EQ(r->events.size(), before + 1);  // the dialog's own change only

    auto* orphan = new Row(3);
    EXPECT_EQ(orphan->GetIndex(), -1);
    EXPECT_NE(log.Take().find(" parent != NULL\n"), std::string::npos);
    orphan->Unref();
    list->Unref();
    dialog->Unref();
    r->Unref();
}

TEST(CollectionTest, SortIsStableAndOrdersMixedKinds) {
    auto* list = new vm::ViewModelArrayExt();
    const double brps[] = {3, 1, 2, 1, 3};
    for (int i = 0; i < 5; ++i) list->Add(new Row(i, brps[i]), -1);
    EXPECT_EQ(list->GetCurrent(), -1);  // appending leaves no current row here
    std::vector<std::string> journal;
    auto* r = new Recorder("L", &journal);
    Listen(list, r);

    ASSERT_TRUE(list->Sort("1:brp"));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2, 0, 4}));
    EXPECT_EQ(journal.back(), "L:sorted");
    ASSERT_TRUE(list->Sort("0:brp"));
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 4, 2, 1, 3}));

    // A row whose key holds another kind of value gets a fixed place by kind.
    auto* odd = new Row(9, 0);
    odd->UninstallProp("brp");
    int intBrp = 2;
    odd->InstallField("brp", &intBrp);
    list->Add(odd, 0);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 4, 2, 1, 3, 9}));  // integers before doubles, descending
    ASSERT_TRUE(list->Sort("1:brp"));
    EXPECT_EQ(Ids(list), (std::vector<int>{9, 1, 3, 2, 0, 4}));

    // Adding to a sorted list puts the row in place, "sorted" after "item-add".
    journal.clear();
    list->Add(new Row(20, 2.5), -1);
    EXPECT_EQ(Ids(list), (std::vector<int>{9, 1, 3, 2, 20, 0, 4}));
    EXPECT_EQ(journal, (std::vector<std::string>{"L:before-item-add", "L:item-add", "L:sorted", "L:prop-changed",
                                                 "L:current-changed"}));

    // Adding during a batch still sorts and reports success.
    list->BeginBatch();
    EXPECT_TRUE(list->Add(new Row(21, 0.5), -1));
    list->EndBatch();
    EXPECT_EQ(Ids(list).front(), 9);
    EXPECT_EQ(Ids(list)[1], 21);

    binderytest::LogCapture log;
    EXPECT_FALSE(list->Sort("1:"));
    EXPECT_NE(log.Take().find(" args.size() > 2\n"), std::string::npos);
    list->Unref();
    EXPECT_EQ(r->RefCount(), 1);
    r->Unref();
}

namespace {
struct NameFilter : vm::ViewModelArrayExt {
    bool FilterOne(vm::ViewModel* row, const std::string& filter) override {
        return static_cast<Row*>(row)->name.find(filter) != std::string::npos;
    }
};
}  // namespace

TEST(CollectionTest, FilterHidesButKeepsRows) {
    auto* list = new NameFilter();
    EXPECT_FALSE(list->Filter("a"));  // no rows: remembered only
    EXPECT_EQ(list->GetFilterText(), "a");
    EXPECT_FALSE(list->Filter(""));
    const char* names[] = {"apple", "berry", "avocado", "cherry"};
    for (int i = 0; i < 4; ++i) list->Add(new Row(i, 0, names[i]), -1);
    EXPECT_EQ(list->Size(), 4);

    std::vector<std::string> journal;
    auto* r = new Recorder("L", &journal);
    Listen(list, r);
    list->SetCurrent(3);
    ASSERT_TRUE(list->Filter("a"));
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 2}));
    EXPECT_EQ(list->GetAllItems().size(), 4u);
    EXPECT_EQ(list->GetCurrent(), 0);  // the old current index no longer fits
    ASSERT_TRUE(list->Filter("zzz"));
    EXPECT_EQ(list->Size(), 0);
    EXPECT_EQ(list->GetCurrent(), -1);
    ASSERT_TRUE(list->Filter("rr"));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));

    // New rows pass the filter or stay hidden.
    list->Add(new Row(4, 0, "currant"), -1);
    list->Add(new Row(5, 0, "fig"), -1);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list->GetAllItems().size(), 6u);

    // Removing a visible row removes it from all rows and releases it once.
    bool gone = false;
    static_cast<Row*>(list->Get(0))->gone = &gone;
    EXPECT_TRUE(list->Remove(0, 1));
    EXPECT_TRUE(gone);
    EXPECT_EQ(list->GetAllItems().size(), 5u);

    journal.clear();
    EXPECT_TRUE(list->Reset());
    EXPECT_EQ(journal, (std::vector<std::string>{"L:before-remove-all", "L:remove-all"}));
    EXPECT_EQ(list->GetAllItems().size(), 0u);
    EXPECT_EQ(list->GetCurrent(), 0);
    list->Unref();
    r->Unref();

    auto* plain = new vm::ViewModelArrayExt();
    plain->Add(new Row(1), -1);
    EXPECT_TRUE(plain->Reset());
    EXPECT_EQ(plain->GetCurrent(), -1);
    plain->Unref();
}

// A filter that is taken off leaves its visible list behind, and a filter set later on
// an empty list keeps that list as it is: rows removed in between must leave it too,
// or it would name freed rows.
TEST(CollectionTest, RemovalWithoutFilterAlsoLeavesTheVisibleListOfAnEarlierOne) {
    auto* list = new NameFilter();
    bool gone[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        auto* row = new Row(i, 0, i ? "berry" : "apple");
        row->gone = &gone[i];
        list->Add(row, -1);
    }
    ASSERT_TRUE(list->Filter("a"));
    ASSERT_TRUE(list->Filter(""));  // neither filter nor sort from here on
    EXPECT_TRUE(list->Remove(0, 2));
    EXPECT_TRUE(gone[0] && gone[1]);
    EXPECT_FALSE(list->Filter("b"));  // no rows: the text is only remembered
    EXPECT_EQ(list->Size(), 0);
    EXPECT_TRUE(list->GetItems().empty());
    list->Unref();
}

TEST(CollectionTest, SortKeepsFilter) {
    auto* list = new NameFilter();
    const char* names[] = {"a3", "b1", "a1", "a2"};
    const double brps[] = {3, 1, 1, 2};
    for (int i = 0; i < 4; ++i) list->Add(new Row(i, brps[i], names[i]), -1);
    list->Filter("a");
    ASSERT_TRUE(list->Sort("1:brp"));  // nobody listens: still a success
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 0}));
    list->Unref();
}

namespace {

struct Node : vm::ViewModelTreeExt {
    std::string name;
    int value = 0;
    explicit Node(std::string n) : name(std::move(n)) { InstallField("value", &value); }
    bool FilterOne(vm::ViewModel* item, const std::string& text) override {
        if (auto* n = dynamic_cast<Node*>(item)) return n->name.find(text) != std::string::npos;
        return static_cast<Row*>(item)->name.find(text) != std::string::npos;
    }
};

std::string Shape(vm::ViewModel* node) {
    auto* tree = dynamic_cast<Node*>(node);
    if (!tree) return static_cast<Row*>(node)->name;
    std::string s = tree->name + "(";
    for (vm::ViewModel* c : tree->GetItems()) s += Shape(c) + " ";
    return s + ")";
}

// root ( fruit ( apple, abc-branch ( ab1 ), pear ), veg ( leek ) )
Node* MakeTree() {
    auto* root = new Node("root");
    auto* fruit = new Node("fruit");
    auto* branch = new Node("abc-branch");
    auto* veg = new Node("veg");
    root->Add(fruit, -1);
    root->Add(veg, -1);
    fruit->Add(new Row(1, 0, "apple"), -1);
    fruit->Add(branch, -1);
    fruit->Add(new Row(3, 0, "pear"), -1);
    branch->Add(new Row(2, 0, "ab1"), -1);
    veg->Add(new Row(4, 0, "leek"), -1);
    return root;
}

}  // namespace

TEST(CollectionTest, TreeFilter) {
    Node* root = MakeTree();
    EXPECT_EQ(Shape(root), "root(fruit(apple abc-branch(ab1 ) pear ) veg(leek ) )");
    std::vector<std::string> journal;
    auto* r = new Recorder("T", &journal);
    Listen(root, r);

    ASSERT_TRUE(root->Filter("a"));
    EXPECT_EQ(journal, (std::vector<std::string>{"T:before-filtered", "T:filtered"}));
    EXPECT_EQ(Shape(root), "root(fruit(apple abc-branch(ab1 ) pear ) )");
    EXPECT_TRUE(root->IsUsingItems());
    // Narrowing re-examines only what is visible.
    ASSERT_TRUE(root->Filter("ab"));
    EXPECT_EQ(Shape(root), "root(fruit(abc-branch(ab1 ) ) )");
    journal.clear();
    EXPECT_TRUE(root->Filter("ab"));  // the same text: nothing happens
    EXPECT_TRUE(journal.empty());
    // A text that does not extend the old one looks at every child again.
    ASSERT_TRUE(root->Filter("e"));
    EXPECT_EQ(Shape(root), "root(fruit(apple pear ) veg(leek ) )");

    // Removing position 0 while filtering removes the first visible child everywhere.
    auto* fruit = static_cast<Node*>(root->Get(0));
    bool gone = false;
    static_cast<Row*>(fruit->Get(0))->gone = &gone;
    EXPECT_TRUE(fruit->Remove(0, 1));
    EXPECT_TRUE(gone);
    EXPECT_EQ(fruit->GetAllItems().size(), 2u);

    ASSERT_TRUE(root->Filter(""));
    EXPECT_FALSE(root->IsUsingItems());
    EXPECT_EQ(Shape(root), "root(fruit(abc-branch(ab1 ) pear ) veg(leek ) )");
    root->Unref();
    EXPECT_EQ(r->RefCount(), 1);
    r->Unref();
}

// A branch filtered on its own and unfiltered again keeps its visible list; it shows
// once the branch joins a tree whose filter is on. A child removed in between must
// leave that list too, or it would name a freed child.
TEST(CollectionTest, TreeRemovalWithoutFilterAlsoLeavesTheVisibleList) {
    auto* branch = new Node("x-branch");
    bool gone = false;
    auto* first = new Row(1, 0, "x1");
    first->gone = &gone;
    auto* second = new Row(2, 0, "x2");
    branch->Add(first, -1);
    branch->Add(second, -1);
    ASSERT_TRUE(branch->Filter("x"));
    ASSERT_TRUE(branch->Filter(""));
    EXPECT_TRUE(branch->Remove(0, 1));
    EXPECT_TRUE(gone);

    auto* root = new Node("root");
    ASSERT_TRUE(root->Filter("x"));
    root->Add(branch, -1);
    ASSERT_TRUE(branch->IsUsingItems());
    EXPECT_EQ(branch->GetItems(), (std::vector<vm::ViewModel*>{second}));
    root->Unref();
}

TEST(CollectionTest, TreeRootEventsAndProperties) {
    Node* root = MakeTree();
    std::vector<std::string> journal;
    auto* r = new Recorder("T", &journal);
    Listen(root, r);
    auto* fruit = static_cast<Node*>(root->Get(0));
    auto* leaf = static_cast<Row*>(fruit->Get(0));
    EXPECT_EQ(fruit->GetRoot(), root);
    EXPECT_TRUE(root->IsTreeRoot());
    EXPECT_FALSE(fruit->IsTreeRoot());
    EXPECT_EQ(root->GetType(), vm::ViewModel::VIEW_MODEL_TREE);

    // Nested changes reach the tree root, with the node as "parent".
    journal.clear();
    fruit->Add(new Row(8, 0, "plum"), -1);
    EXPECT_EQ(journal.front(), "T:before-item-add");
    EXPECT_EQ(root->GetCurrentViewModel(), fruit->Get(3));

    // The root reads and writes the current item, and announces the write.
    fruit->SetCurrent(0);
    EXPECT_EQ(root->GetCurrentViewModel(), leaf);
    Value v;
    EXPECT_TRUE(root->HasProp("brp"));
    EXPECT_TRUE(root->GetPropW("id", v));
    EXPECT_EQ(v.Int(), 1);
    journal.clear();
    EXPECT_TRUE(root->SetPropW("brp", Value(4.5)));
    EXPECT_EQ(leaf->brp, 4.5);
    EXPECT_EQ(root->value, 0);
    EXPECT_EQ(journal.back(), "T:prop-changed");
    EXPECT_TRUE(root->SetPropW("value", Value(3)));  // the item lacks it: the root's own
    EXPECT_EQ(root->value, 3);
    EXPECT_FALSE(fruit->HasProp("brp"));  // not a root: own properties only

    journal.clear();
    root->Expand(leaf);  // a leaf: nothing
    root->Expand(fruit);
    root->Collapse(fruit);
    EXPECT_TRUE(root->ExpandAll());
    EXPECT_TRUE(root->CollapseAll());
    EXPECT_TRUE(root->DataChanged(fruit));
    EXPECT_FALSE(root->DataChanged(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"T:Expand", "T:Collapse", "T:ExpandAll", "T:CollapseAll",
                                                 "T:data-changed"}));
    EXPECT_FALSE(root->CanDrop(fruit, leaf));
    EXPECT_FALSE(root->OnDrop(fruit, leaf));

    // Reset of a nested node is announced by the root.
    journal.clear();
    EXPECT_TRUE(fruit->Reset());
    EXPECT_EQ(journal, (std::vector<std::string>{"T:before-remove-all", "T:remove-all"}));
    EXPECT_EQ(fruit->Size(), 0);
    root->BlockEvents();
    fruit->BlockEvents();
    journal.clear();
    EXPECT_TRUE(root->Reset());
    EXPECT_TRUE(journal.empty());
    root->UnblockEvents();
    root->Unref();
    r->Unref();

    auto* lonely = new vm::ViewModelTree();
    EXPECT_FALSE(lonely->ExpandAll());  // nobody listens
    lonely->Unref();
}

namespace {
struct Table : vm::ViewModelHTable {
    int rows = 5;
    int Size() override { return rows; }
    bool GetCellProp(int row, int column, const std::string&, Value& out) override {
        out.Int(row * 10 + column);
        return true;
    }
    bool SetCellProp(int, int, const std::string&, const Value&) override { return false; }
};
}  // namespace

TEST(CollectionTest, HighTableCurrentRow) {
    auto* t = new Table();
    EXPECT_FALSE(t->BeforeAdd(0, 1));  // nobody subscribed
    std::vector<std::string> journal;
    auto* r = new Recorder("H", &journal);
    Listen(t, r);
    binderytest::LogCapture log;
    EXPECT_FALSE(t->SetCurrent(5));
    EXPECT_NE(log.Take().find(" index < (int)this->Size()\n"), std::string::npos);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(t->SetPropW("_current_", Value(2)));
    EXPECT_EQ(t->GetCurrent(), 2);
    // The setter's notifications, then the property's own change.
    EXPECT_EQ(journal, (std::vector<std::string>{"H:prop-changed", "H:current-changed", "H:prop-changed"}));
    EXPECT_NE(r->events[1].find(" value=2 "), std::string::npos);
    EXPECT_TRUE(t->SetCurrent(-1));
    EXPECT_NE(r->events.back().find(" value=-1 "), std::string::npos);
    Value v;
    EXPECT_TRUE(t->GetPropW("_current_", v));
    EXPECT_EQ(v.Int(), -1);
    journal.clear();
    EXPECT_TRUE(t->BeforeAdd(5, 6));
    EXPECT_TRUE(t->AfterAdd());
    EXPECT_TRUE(t->BeforeRemove(0, 0));
    EXPECT_TRUE(t->AfterRemove());
    EXPECT_TRUE(t->Update());
    EXPECT_EQ(journal, (std::vector<std::string>{"H:before-item-add", "H:item-add", "H:before-item-remove",
                                                 "H:item-remove", "H:update"}));
    t->Unref();
    r->Unref();
}
