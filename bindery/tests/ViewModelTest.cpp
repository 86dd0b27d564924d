// View models: lookup order, commands, converters, validators, children,
// expression properties and window requests.
#include <gtest/gtest.h>

#include <string>

#include "bindery/vm/DelegateCommand.h"
#include "bindery/vm/MenuData.h"
#include "bindery/vm/ViewModel.h"
#include "Listeners.h"
#include "LogCapture.h"

using base::Value;
using binderytest::Recorder;

namespace {

// Stands in for the wrapped model in these tests. InstallField gets the address of a member, so a
// write through the property name lands in the member itself: after SetPropW("p", Value(4)),
// model->p reads 4.
struct PlainModel : vm::Model {
    int p = 1;
    std::string text = "abc";
    int seven = 7;
    PlainModel() {
        InstallField("p", &p);
        InstallField("text", &text);
        InstallField("seven", &seven);
    }
};

// Installs two names that PlainModel lacks, so a test can tell a view model's own property from
// one reached through the wrapped model. Built without a model, a Dialog answers to "half" and
// "own" alone.
struct Dialog : vm::ViewModel {
    double half = 2.5;
    int own = 10;
    explicit Dialog(vm::IModel* m = nullptr) : vm::ViewModel(m) {
        InstallField("half", &half);
        InstallField("own", &own);
    }
};

// Leaves CanExecute to the base class, which lets any argument through; the check with "anything"
// relies on that.
struct Command : vm::ICommand {
    // Points at a counter owned by the test, which has to outlive the last Execute call.
    int* runs;
    bool answer;
    explicit Command(int* runs, bool answer = true) : runs(runs), answer(answer) {}
    bool Execute(const std::string& args) override {
        ++*runs;
        last = args;
        return answer;
    }
    std::string last;
};

// Gate and action are separate: Execute succeeds whatever it is given, so only CanExecute can turn
// an argument away.
struct Picky : vm::ICommand {
    bool CanExecute(const std::string& args) override { return args == "ok"; }
    bool Execute(const std::string&) override { return true; }
};

// Writes the result before it reports, so with fail set the caller gets false but out has changed
// all the same. Convert turns 4 into 8 and ConvertBack turns 4 into 2; the division is on
// integers, so 3 goes back to 1.
struct Doubler : vm::IConverter {
    bool fail = false;
    bool Convert(const Value& in, Value& out) override {
        out.Int(in.Int() * 2);
        return !fail;
    }
    bool ConvertBack(const Value& in, Value& out) override {
        out.Int(in.Int() / 2);
        return !fail;
    }
};

// Zero counts as invalid. The error text is written only on rejection, so a caller's string keeps
// its old content when the value passes.
struct Positive : vm::IValidator {
    bool IsValid(const Value& v, std::string& error) override {
        if (v.Int() > 0) return true;
        error = "must be positive";
        return false;
    }
};

}  // namespace

TEST(ViewModelTest, OwnPropertiesHideTheWrappedModel) {
    auto* model = new PlainModel();
    auto* vm = new Dialog(model);  // takes over the reference
    Value v;
    EXPECT_TRUE(vm->HasProp("p"));
    EXPECT_TRUE(vm->GetPropW("p", v));
    EXPECT_EQ(v.Int(), 1);
    // Dialog has no "p" of its own at this point, so the write goes through to the wrapped model.
    EXPECT_TRUE(vm->SetPropW("p", Value(4)));
    EXPECT_EQ(model->p, 4);
    int hidden = 99;
    // A field installed later under the same name hides the model's one. The model still holds 4,
    // so reading 99 proves that the view model's own fields are searched first. The field is used
    // by address, so hidden must live as long as it can be read through vm.
    vm->InstallField("p", &hidden);
    EXPECT_TRUE(vm->GetPropW("p", v));
    EXPECT_EQ(v.Int(), 99);
    EXPECT_FALSE(vm->HasProp("nothing"));
    EXPECT_FALSE(vm->GetPropW("nothing", v));
    EXPECT_EQ(vm->GetModel(), model);
    // This second reference keeps the model alive once the view model lets go of it. The count
    // goes from 2 (view model and test) to 1 after SetModel(nullptr); without it the last RefCount
    // call would read a deleted object.
    model->Ref();
    vm->SetModel(model);  // the same pointer changes nothing
    EXPECT_EQ(model->RefCount(), 2);
    vm->SetModel(nullptr);
    EXPECT_EQ(model->RefCount(), 1);
    model->Unref();
    vm->Unref();
}

TEST(ViewModelTest, ListenersFanOutToModelAndChildren) {
    auto* vm = new Dialog(new PlainModel());
    auto* c1 = new Dialog();
    auto* c2 = new Dialog();
    // The view model takes over the reference of each child, which is why the test never releases
    // c1 or c2 itself.
    EXPECT_TRUE(vm->SetSubViewModel("one", c1));
    EXPECT_TRUE(vm->SetSubViewModel("two", c2));
    EXPECT_FALSE(vm->SetSubViewModel("three", nullptr));
    EXPECT_EQ(c1->GetParent(), nullptr);  // not set by the parent
    EXPECT_EQ(vm->GetSubViewModel("one"), c1);
    EXPECT_EQ(vm->GetSubViewModel("none"), nullptr);
    EXPECT_EQ(vm->GetAllSubViewModel().size(), 2u);

    std::vector<std::string> journal;
    auto* r = new Recorder("R", &journal);
    EXPECT_TRUE(vm->On("prop-changed", r));
    // One reference from new plus four registrations make 5. Off has to undo all four to bring the
    // count back to 1.
    EXPECT_EQ(r->RefCount(), 5);  // model, both children, the view model
    // A wrapped model's property changes on the model's own emitter.
    EXPECT_TRUE(vm->SetPropW("p", Value(2)));
    EXPECT_TRUE(c1->SetPropW("own", Value(3)));
    // The recorder hangs on four emitters, yet each change is heard once: "p" from the model and
    // "own" from the first child.
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_TRUE(vm->Off("prop-changed", r));
    EXPECT_EQ(r->RefCount(), 1);
    vm->Unref();  // releases the model and both children
    r->Unref();
}

TEST(ViewModelTest, CommandsConvertersValidators) {
    auto* vm = new Dialog();
    int runs = 0;
    auto* cmd = new Command(&runs);
    EXPECT_TRUE(vm->RegisterCommand("go", cmd));
    EXPECT_TRUE(vm->RegisterCommand("go", cmd));  // same object again: unchanged
    // The registry took over the reference from new. Registering the same pointer again must
    // neither add one, which would leak the command, nor release the old entry first, which would
    // delete the object that is being registered.
    EXPECT_EQ(cmd->RefCount(), 1);
    EXPECT_FALSE(vm->RegisterCommand("null", nullptr));
    EXPECT_TRUE(vm->ExecuteCommand("go", "a=1"));
    EXPECT_EQ(cmd->last, "a=1");
    EXPECT_FALSE(vm->ExecuteCommand("missing", ""));
    EXPECT_TRUE(vm->CanExecuteCommand("go", "anything"));
    EXPECT_FALSE(vm->CanExecuteCommand("missing", ""));
    // The new object is handed over directly; the registry holds its only reference and releases
    // it in Reset.
    vm->RegisterCommand("picky", new Picky());
    EXPECT_TRUE(vm->CanExecuteCommand("picky", "ok"));
    EXPECT_FALSE(vm->CanExecuteCommand("picky", "no"));

    auto* a = new Doubler();
    auto* b = new Doubler();
    a->Ref();  // watch A's count
    vm->RegisterConverter("c", a);
    vm->RegisterConverter("c", b);  // A is released
    // The count was 2, one for the registry and one for the test. Replacing the entry drops the
    // registry's share.
    EXPECT_EQ(a->RefCount(), 1);
    a->Unref();
    Value out;
    EXPECT_TRUE(vm->Convert("c", Value(4), out));
    EXPECT_EQ(out.Int(), 8);
    EXPECT_TRUE(vm->ConvertBack("c", Value(4), out));
    EXPECT_EQ(out.Int(), 2);
    EXPECT_FALSE(vm->Convert("nope", Value(4), out));
    // Removing a name that was never registered does nothing and must not create an entry.
    vm->UnRegisterConverter("never");
    EXPECT_FALSE(vm->HasConverter("never"));
    vm->UnRegisterConverter("c");
    EXPECT_FALSE(vm->HasConverter("c"));

    vm->RegisterValidator("pos", new Positive());
    std::string error;
    EXPECT_FALSE(vm->HasValidatorError());
    // A failed check does two things: it fills error and it leaves a mark in the view model, which
    // stays until ClearValidatorError is called.
    EXPECT_FALSE(vm->IsValidProp("pos", Value(-1), error));
    EXPECT_EQ(error, "must be positive");
    EXPECT_TRUE(vm->HasValidatorError());
    EXPECT_TRUE(vm->ClearValidatorError());
    EXPECT_FALSE(vm->HasValidatorError());
    // An unknown validator name counts as a failed check, not as a pass.
    EXPECT_FALSE(vm->IsValidProp("missing", Value(1), error));

    // Taken so that the count can still be read after Reset: it falls from 2 to 1, where the
    // command would otherwise be gone.
    cmd->Ref();
    vm->Reset();  // releases everything registered; properties stay
    EXPECT_EQ(cmd->RefCount(), 1);
    EXPECT_FALSE(vm->HasCommand("go"));
    EXPECT_FALSE(vm->HasValidator("pos"));
    EXPECT_TRUE(vm->HasProp("own"));
    cmd->Unref();
    vm->Unref();
}

namespace {

// A target whose gate opens for one argument only.
struct Target {
    // Collects the arguments in call order, those of failing runs included, because Run appends
    // before it decides on its answer.
    std::string ran;
    bool Run(const std::string& a) {
        ran += a;
        return a != "fail";
    }
    bool Allowed(const std::string& a) { return a == "ok"; }
};

}  // namespace

TEST(ViewModelTest, DelegateCommandCallsItsTargetsMembers) {
    Target t;
    auto* vm = new Dialog();
    // The commands keep the plain address of t, so t is declared first and outlives the view model
    // that owns them.
    vm->RegisterCommand("gated", new vm::DelegateCommand<Target>(&t, &Target::Run, &Target::Allowed));
    vm->RegisterCommand("open", new vm::DelegateCommand<Target>(&t, &Target::Run));
    // With a null target the gate is not asked and the command counts as executable, but running
    // it returns false.
    vm->RegisterCommand("orphan", new vm::DelegateCommand<Target>(nullptr, &Target::Run, &Target::Allowed));
    struct Case {
        const char* command;
        const char* args;
        bool can;
        bool runs;
    };
    // The row "gated no" shows that ExecuteCommand does not ask the gate: CanExecuteCommand says
    // false, and the command still runs and returns true. A caller that wants the gate respected
    // has to ask first.
    const Case cases[] = {
        {"gated", "ok", true, true},  {"gated", "no", false, true}, {"open", "any", true, true},
        {"open", "fail", true, false}, {"orphan", "ok", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vm->CanExecuteCommand(c.command, c.args), c.can) << c.command << " " << c.args;
        EXPECT_EQ(vm->ExecuteCommand(c.command, c.args), c.runs) << c.command << " " << c.args;
    }
    // One piece per row that reached the target: "ok", "no", "any", "fail". The gate adds nothing
    // to the text, so asking CanExecuteCommand leaves no trace here.
    EXPECT_EQ(t.ran, "oknoanyfail");  // the orphan reached no target
    vm->Unref();
}

TEST(ViewModelTest, EvalProp) {
    auto* vm = new Dialog(new PlainModel());
    // Has to exist before the loop, since the messages checked at the end are logged while the
    // failing rows are evaluated.
    binderytest::LogCapture log;
    const struct {
        const char* text;
        bool ok;
        int type;
        std::string shown;
    } cases[] = {
        {"own", true, Value::TYPE_INT, "10"},                       // a plain name
        {"$half", true, Value::TYPE_DOUBLE, "2.500000"},
        {"$half * 2", true, Value::TYPE_INT64, "5"},                // integral: 64-bit integer
        {"-$half", true, Value::TYPE_DOUBLE, "-2.500000"},
        {"(3)", true, Value::TYPE_INT64, "3"},
        {"$text + 1", true, Value::TYPE_STRING, "abc1"},            // a string property stays a string
        {"$seven + 1", true, Value::TYPE_INT64, "8"},               // an integer enters as a number
        {"$p = 1", true, Value::TYPE_INT64, "1"},
        // No 64-bit integer holds these (the conversion would be undefined): they stay doubles.
        {"$INFINITY", true, Value::TYPE_DOUBLE, "inf"},
        {"$NAN", true, Value::TYPE_DOUBLE, "nan"},
        {"(9223372036854775808)", true, Value::TYPE_DOUBLE, "9223372036854775808.000000"},
        {"(-1e19)", true, Value::TYPE_DOUBLE, "-10000000000000000000.000000"},
        {"(9223372036854774784)", true, Value::TYPE_INT64, "9223372036854774784"},  // the last double below 2^63
        {"$nobody + 1", false, Value::TYPE_DOUBLE, "0.000000"},
        {"$own * (", false, Value::TYPE_DOUBLE, "0.000000"},
    };
    for (const auto& c : cases) {
        // Starts as a string so that a failure which leaves out alone would show: the failing rows
        // expect a double of 0, not the old text.
        Value out("stale");
        EXPECT_EQ(vm->EvalProp(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out.Type(), c.type) << c.text;
        // ToStr may place its text in this buffer, so it has to stay in scope while t is read. The
        // longest text in the table, for -1e19, takes 28 characters and the terminator.
        char buf[64];
        const char* t = out.ToStr(buf, sizeof buf);
        // Building a std::string from a null pointer is undefined, so null is replaced by a
        // visible marker.
        EXPECT_EQ(std::string(t ? t : "<null>"), c.shown) << c.text;
    }
    std::string lines = log.Take();
    EXPECT_NE(lines.find("undefined variable\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("expected term\n"), std::string::npos) << lines;
    vm->Unref();
}

TEST(ViewModelTest, WindowRequestsWithoutListeners) {
    auto* vm = new Dialog();
    int x = 1, y = 2, w = 3, h = 4;
    // With no listener the request fails and must leave its output arguments alone; 1 + 2 + 3 + 4
    // is still 10 afterwards.
    EXPECT_FALSE(vm->WindowPos("w", x, y, w, h));
    EXPECT_EQ(x + y + w + h, 10);
    std::string sheet = "mine";
    EXPECT_FALSE(vm->GetStyleSheet("w", sheet));
    EXPECT_EQ(sheet, "mine");
    // Closing and setting a control menu report success even when nobody listens, while Rebind,
    // SetWindowPos and SetStyleSheet below report failure. Callers cannot treat the two groups
    // alike.
    EXPECT_TRUE(vm->CloseWindow());
    vm::MenuData* menu = new vm::MenuData();
    EXPECT_TRUE(vm->SetControlMenu("b", *menu));
    menu->Unref();
    EXPECT_FALSE(vm->Rebind("a", "b"));
    EXPECT_FALSE(vm->SetWindowPos("w", 1, 2, 3, 4));
    EXPECT_FALSE(vm->SetStyleSheet("w", "x"));
    vm->Unref();
}

TEST(ViewModelTest, WindowRequestAnswersAreNeverStale) {
    auto* vm = new Dialog();
    auto* window = new Recorder("win", nullptr);
    bool answer = true;
    // Captures answer by reference, so switching the flag later silences the same listener without
    // registering it again.
    window->action = [&](events::Event* e) {
        // Leaves the event without parameters, which is how a window that does not know the name
        // looks to the caller.
        if (!answer) return;
        if (e->GetType() == "window_pos") {
            e->SetParam("x", Value(5));
            e->SetParam("y", Value(6));
            e->SetParam("w", Value(70));
            e->SetParam("h", Value(80));
        } else if (e->GetType() == "get_style_sheet") {
            e->SetParam("style_sheet", Value("QLabel{}"));
        }
    };
    for (const char* type : {"window_pos", "get_style_sheet", "set_window_pos", "close_window", "rebind", "set_menu"})
        vm->On(type, window);

    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(vm->WindowPos("edit", x, y, w, h));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(h, 80);
    std::string sheet;
    EXPECT_TRUE(vm->GetStyleSheet("edit", sheet));
    EXPECT_EQ(sheet, "QLabel{}");

    // Nobody answers now: the earlier answers must not come back.
    answer = false;
    // The value -1 differs from the earlier answers 5, 6, 70 and 80 and also from 0, so both a
    // leftover answer and a reset to zero would be noticed.
    int x2 = -1, y2 = -1, w2 = -1, h2 = -1;
    EXPECT_FALSE(vm->WindowPos("gone", x2, y2, w2, h2));
    EXPECT_EQ(x2, -1);
    sheet = "unchanged";
    EXPECT_FALSE(vm->GetStyleSheet("gone", sheet));
    EXPECT_EQ(sheet, "unchanged");

    // The listener still gives no answer, yet the call succeeds: for a request that asks for
    // nothing back, having a listener is enough.
    EXPECT_TRUE(vm->SetWindowPos("edit", 1, 2, 3, 4));
    // The arguments are x, y, w, h, so h is 4. The recorder's text puts h before name, and the
    // match at position 0 also pins the event type.
    EXPECT_EQ(window->events.back().find("set_window_pos:h=4 name=edit "), 0u) << window->events.back();
    EXPECT_TRUE(vm->Rebind("n", "v", "ex"));
    EXPECT_NE(window->events.back().find(" name=n "), std::string::npos);
    EXPECT_NE(window->events.back().find(" value=v value_ex=ex "), std::string::npos);
    EXPECT_TRUE(vm->CloseWindow());
    EXPECT_EQ(window->events.back().rfind("close_window:", 0), 0u);

    vm->BlockEvents();
    // Blocking differs from having no listener: there CloseWindow returned true, here it returns
    // false.
    EXPECT_FALSE(vm->CloseWindow());  // dropped while blocked
    vm->UnblockEvents();
    vm->Unref();
    // The six registrations each held a reference, and deleting the view model must give all of
    // them back.
    EXPECT_EQ(window->RefCount(), 1);
    window->Unref();
}

TEST(ViewModelTest, RootAndDefaults) {
    auto* root = new Dialog();
    auto* mid = new Dialog();
    auto* leaf = new Dialog();
    EXPECT_TRUE(mid->SetParent(root));
    leaf->SetParent(mid);
    // The search follows the parent links from leaf through mid to root; a view model without a
    // parent is its own root.
    EXPECT_EQ(leaf->GetRoot(), root);
    EXPECT_EQ(root->GetRoot(), root);
    EXPECT_EQ(root->GetType(), vm::ViewModel::VIEW_MODEL);
    vm::MenuData menu;
    EXPECT_FALSE(root->GetContextMenuData("x", menu));
    EXPECT_FALSE(root->IsPropOneWay("own"));
    EXPECT_TRUE(root->InitWindow());
    // Released from the bottom up, so that no view model outlives the one its parent link points
    // to.
    leaf->Unref();
    mid->Unref();
    root->Unref();
}
