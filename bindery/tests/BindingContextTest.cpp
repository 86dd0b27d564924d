// The binding context over a test form: the full update, write-back triggers,
// combo boxes, visibility, validation messages, coalesced updates, destroyed
// widgets, commands, sub view models and window requests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "bindery/qt/BindingContext.h"
#include "bindery/qt/WidgetBinder.h"
#include "bindery/vm/MenuData.h"
#include "LogCapture.h"
#include "QtForms.h"
#include "QtGuard.h"

using binderytest::FormVm;
using binderytest::Make;
using binderytest::Settle;
using binderytest::WaitFor;

namespace {

// A line edit class of its own: the QLineEdit binder must not take it.
class OwnLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// Owns a dialog; the dialog's destruction ends the binding and the view model.
struct Window {
    // vm is a plain pointer because the binding takes over its reference: once Bind has run,
    // destroying root releases it. A test that wants to share or replace the view model must do so
    // before calling Bind.
    std::unique_ptr<QDialog> root{new QDialog()};
    FormVm* vm = new FormVm();
    vm::BindingContext* Bind() { return vm::BindingContext::CreateAndBind(root.get(), vm); }
};

}  // namespace

// Bind itself performs the first full update, so the values are checked right after it without
// waiting. The expected ones are the starting values of FormVm.
TEST(BindingContextTest, FullUpdateFillsEveryBoundWidget) {
    Window w;
    auto* label = Make<QLabel>(w.root.get(), "label");
    label->setText("{name}");  // a label whose own text is a rule
    auto* plain = Make<QLabel>(w.root.get(), "plain");
    plain->setText("no rule here");
    auto* spin = Make<QSpinBox>(w.root.get(), "spin", {{"binding.value", "{count}"}});
    auto* check = Make<QCheckBox>(w.root.get(), "check", {{"binding.value", "{flag}"}});
    auto* byText = Make<QComboBox>(w.root.get(), "byText", {{"binding.options", "{options}"}, {"binding.value", "{choice}"}});
    // Same options as byText, but choiceIdx is an integer, so the binder drives currentIndex
    // instead of currentText.
    auto* byIndex = Make<QComboBox>(w.root.get(), "byIndex", {{"binding.options", "{options}"}, {"binding.value", "{choiceIdx}"}});
    auto* shown = Make<QLabel>(w.root.get(), "shown", {{"binding.visible", "{shown}"}});
    // A property that does not exist counts as false, which hides and disables the widget.
    auto* unknown = Make<QLabel>(w.root.get(), "unknown", {{"binding.visible", "{nosuch}"}, {"binding.enable", "{nosuch}"}});
    // The binder is looked up by the widget's own class name, so the subclass gets none and its
    // text stays empty although the rule is valid.
    auto* own = Make<OwnLineEdit>(w.root.get(), "own", {{"binding.value", "{name}"}});
    ASSERT_NE(w.Bind(), nullptr);

    EXPECT_EQ(label->text(), "abc");
    EXPECT_EQ(plain->text(), "no rule here");
    EXPECT_EQ(spin->value(), 5);
    EXPECT_TRUE(check->isChecked());
    // Stops the test here if the options are missing, since the checks of the current entry would
    // then only add noise.
    ASSERT_EQ(byText->count(), 3);
    EXPECT_EQ(byText->currentText(), "b");
    EXPECT_EQ(byIndex->currentIndex(), 2);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(unknown->isHidden());
    EXPECT_FALSE(unknown->isEnabled());
    EXPECT_EQ(own->text(), "");
}

TEST(BindingContextTest, TriggersDecideWhenEditsReachTheViewModel) {
    // Each row gives the text appended inside the rule and whether a running edit and a finished
    // edit should reach the view model. An empty trigger shows the default, which writes on both.
    const struct {
        const char* trigger;
        bool onChange;
        bool onFinish;
    } cases[] = {{"", true, true}, {", Trigger=Changed", false, true}, {", Trigger=Explicit", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        Window w;
        auto* spin = Make<QSpinBox>(w.root.get(), "spin", {{"binding.value", ""}});
        spin->setProperty("binding.value", QString("{count%1}").arg(c.trigger));
        auto* edit = Make<QLineEdit>(w.root.get(), "edit");
        edit->setProperty("binding.value", QString("{name%1}").arg(c.trigger));
        w.Bind();

        // setValue emits valueChanged just as a user's step would; the typed keys go after the
        // "abc" that Bind loaded, giving "abcxy".
        spin->setValue(42);
        QTest::keyClicks(edit, "xy");
        // Comparing the outcome with the expected flag lets one line check both directions: for
        // Explicit, the count must not have become 42.
        EXPECT_EQ(w.vm->count == 42, c.onChange);
        EXPECT_EQ(w.vm->name == "abcxy", c.onChange);

        w.vm->count = 0;  // behind the binding's back: only a write-back restores it
        w.vm->name = "";
        // The spin box signal is emitted directly, while the Return key makes the line edit emit
        // its own editingFinished. With Explicit neither writes, so the view model keeps 0 and the
        // empty name.
        emit spin->editingFinished();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(w.vm->count == 42, c.onFinish);
        EXPECT_EQ(w.vm->name == "abcxy", c.onFinish);
    }
}

TEST(BindingContextTest, ComboBoxFollowsOptionsAndRefusesForeignTexts) {
    Window w;
    auto* box = Make<QComboBox>(w.root.get(), "box", {{"binding.options", "{options}"}, {"binding.value", "{choice}"}});
    w.Bind();
    QSignalSpy changed(box, &QComboBox::currentTextChanged);

    // The text is split at each newline and empty parts are kept, so "x", "", "y" and the empty
    // rest after the last newline make four entries. The old choice "b" is no longer among them.
    w.vm->SetPropW("options", base::Value("x\n\ny\n"));
    ASSERT_TRUE(WaitFor([&] { return box->count() == 4; }));
    EXPECT_EQ(box->itemText(1), "");
    EXPECT_EQ(box->itemText(3), "");
    EXPECT_EQ(box->currentText(), "x");  // the rebuilt list selects its first item
    EXPECT_EQ(w.vm->choice, "x");        // and the choice follows it

    w.vm->SetPropW("choice", base::Value("y"));
    ASSERT_TRUE(WaitFor([&] { return box->currentText() == "y"; }));

    // Drops the signals of the earlier steps, so that the count below speaks only for the refused
    // text.
    changed.clear();
    w.vm->SetPropW("choice", base::Value("not an option"));
    // Refused: the choice comes back to the box's text.
    ASSERT_TRUE(WaitFor([&] { return changed.count() >= 1 && w.vm->choice == "y"; }));
    EXPECT_EQ(box->currentText(), "y");
}

TEST(BindingContextTest, VisibilityAndEnabledFollowTheViewModel) {
    Window w;
    auto* label = Make<QLabel>(w.root.get(), "label", {{"binding.visible", "{shown}"}, {"binding.enable", "{shown}"}});
    w.Bind();
    // isHidden is used because the dialog is never shown: isVisible would be false for the label
    // whatever the binding did.
    EXPECT_FALSE(label->isHidden());
    // Later changes are applied by a deferred update, so the test waits for the label to hide. The
    // enabled state is then checked without a wait of its own, as it comes from the same property.
    w.vm->SetPropW("shown", base::Value(0));
    ASSERT_TRUE(WaitFor([&] { return label->isHidden(); }));
    EXPECT_FALSE(label->isEnabled());
    w.vm->SetPropW("shown", base::Value(1));
    ASSERT_TRUE(WaitFor([&] { return !label->isHidden(); }));
    EXPECT_TRUE(label->isEnabled());
}

TEST(BindingContextTest, RejectedEditShowsMessageUntilNextUpdate) {
    Window w;
    // NoBang refuses a text with an exclamation mark; the label below shows the message kept for
    // the property "name".
    auto* edit = Make<QLineEdit>(w.root.get(), "edit", {{"binding.value", "{name, Validator=NoBang}"}});
    auto* error = Make<QLabel>(w.root.get(), "error", {{"binding.value", "{error.of.name}"}});
    w.Bind();

    // The keys are judged one by one: "abcd" is accepted and stored, then "abcd!" is refused, so
    // the view model stays at "abcd" while the message and the red text appear.
    QTest::keyClicks(edit, "d!");
    EXPECT_EQ(w.vm->name, "abcd");
    EXPECT_EQ(error->text(), "no ! please");
    EXPECT_EQ(edit->palette().color(edit->foregroundRole()), QColor(Qt::red));

    w.vm->SetPropW("count", base::Value(9));  // any change brings a regular update
    ASSERT_TRUE(WaitFor([&] { return error->text().isEmpty(); }));
    EXPECT_EQ(edit->palette().color(edit->foregroundRole()), QColor(Qt::black));
    // The regular update also puts the accepted value back into the edit, which removes the
    // refused character.
    EXPECT_EQ(edit->text(), "abcd");
}

TEST(BindingContextTest, TenChangesInOneTurnGiveOneUpdate) {
    Window w;
    Make<QLabel>(w.root.get(), "watch", {{"binding.value", "{watched}"}});
    w.Bind();
    // Taken after Bind, because the first full update has already read the property once or more.
    int before = w.vm->reads;
    // The label watches another property than the one changed here: an update reads all bindings,
    // so the reads of "watched" count the updates.
    for (int i = 0; i < 10; ++i) w.vm->SetPropW("count", base::Value(100 + i));
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return w.vm->reads - before >= 1; }));
    // One more change, later: its update comes after anything the ten could
    // still have had pending, so the count then tells how many they made.
    w.vm->SetPropW("count", base::Value(200));
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return w.vm->reads - before >= 2; }));
    // One read for the ten changes together and one for the last change. If the ten had caused two
    // updates, the difference would be 3.
    EXPECT_EQ(w.vm->reads - before, 2);
}

TEST(BindingContextTest, DestroyedWidgetTakesItsItemsAlong) {
    Window w;
    bool can = true;
    w.vm->AddCommand("apply", &can);
    // The button is bound in four ways: by value, visibility, enabled state and, through its
    // object name, to the command "apply". All these items have to go when it is deleted.
    auto* button = Make<QPushButton>(w.root.get(), "apply",
                                     {{"binding.value", "{name}"}, {"binding.visible", "{shown}"}, {"binding.enable", "{shown}"}});
    auto* edit = Make<QLineEdit>(w.root.get(), "edit", {{"binding.value", "{name, Validator=NoBang}"}});
    Make<QLabel>(w.root.get(), "error", {{"binding.value", "{error.of.name}"}});
    auto* label = Make<QLabel>(w.root.get(), "label", {{"binding.value", "{count}"}});
    w.Bind();
    QTest::keyClicks(edit, "!");  // the edit is now the validated item of "name"

    delete button;
    delete edit;
    // Both changes concern properties that the deleted widgets were bound to, so an item left
    // behind would be used by the update.
    w.vm->SetPropW("count", base::Value(77));
    w.vm->SetPropW("name", base::Value("later"));
    // The label proves that an update ran after the deletions. Nothing is checked on the deleted
    // widgets; getting to the end without a crash is the result.
    ASSERT_TRUE(WaitFor([&] { return label->text() == "77"; }));
    Settle();
}

TEST(BindingContextTest, CommandsFollowCanExecuteAndRun) {
    Window w;
    bool can = false;
    // The command reads its can-execute state through the pointer, so changing the variable later
    // changes the answer without any notification.
    w.vm->AddCommand("apply", &can);
    w.vm->AddCommand("go");
    // No "binding.command" here: the button is tied to the command that has the same name as the
    // widget. The next button has an empty name and therefore gets no command binding.
    auto* apply = Make<QPushButton>(w.root.get(), "apply");
    auto* unnamed = Make<QPushButton>(w.root.get(), "");
    auto* go = Make<QPushButton>(w.root.get(), "goButton", {{"binding.command", "{go, Args=fast, UpdateModel=True}"}});
    auto* edit = Make<QLineEdit>(w.root.get(), "edit", {{"binding.value", "{name, Trigger=Explicit}"}});
    w.Bind();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(unnamed->property("cmd-binding").isValid());

    can = true;
    edit->setText("typed");  // Explicit: reaches the view model only before the command
    // UpdateModel=True writes the pending edit to the view model before the command runs, and the
    // command states are refreshed afterwards, which enables the other button.
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(w.vm->name, "typed");
    EXPECT_TRUE(apply->isEnabled());  // command states follow every command
    QTest::mouseClick(apply, Qt::LeftButton);
    // Records both the order and the arguments: "fast" comes from the rule's Args, and the button
    // bound by name passes none.
    EXPECT_EQ(w.vm->runs, (std::vector<std::string>{"go(fast)", "apply()"}));
}

TEST(BindingContextTest, CloseWindowRuleClosesEvenWithoutTheCommand) {
    Window w;
    auto* close = Make<QPushButton>(w.root.get(), "close", {{"binding.command", "{nosuch, CloseWindow=True}"}});
    w.Bind();
    // The window has to be shown first, or the final check would pass without anything being
    // closed.
    w.root->show();
    ASSERT_TRUE(w.root->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(w.root->isVisible());
}

TEST(BindingContextTest, SubViewModelsByNameWithOrWithoutBraces) {
    // Braces and surrounding blanks are ignored, so the first three spellings name the same sub
    // view model. The last one names nothing, and the group then stays with the view model of its
    // parent.
    const char* names[] = {"sub", "{sub}", "  { sub } ", "nosuch"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Window w;
        auto* sub = new FormVm();
        sub->title = "sub title";
        w.vm->SetSubViewModel("sub", sub);
        auto* group = Make<QGroupBox>(w.root.get(), "group", {{"binding.vm", name}});
        // The label is a child of the group and names no view model itself, so its title shows
        // which one the group passed down.
        auto* label = Make<QLabel>(group, "label", {{"binding.value", "{title}"}});
        w.Bind();
        EXPECT_EQ(label->text(), std::string(name) == "nosuch" ? "root title" : "sub title");
    }
}

TEST(BindingContextTest, WindowRequestsAreServedByTheWindowThatHasTheWidget) {
    Window one, two;
    Make<QLabel>(one.root.get(), "first");
    auto* only = Make<QLabel>(two.root.get(), "onlyInTwo");
    auto* button = Make<QPushButton>(two.root.get(), "menuButton");
    // Drops the view model that Window made on its own, which is possible only because nothing is
    // bound to it yet.
    delete two.vm;
    two.vm = one.vm;
    // Each binding releases one reference when its window goes, so the shared view model needs a
    // second one; without it the second release would hit a deleted object.
    one.vm->Ref();  // both windows hold the view model
    one.Bind();
    two.Bind();
    binderytest::LogCapture log;

    // The request goes out from the shared view model and both windows hear it; only the second
    // has the widget, and its success decides the answer.
    EXPECT_TRUE(one.vm->SetStyleSheet("onlyInTwo", "color: red;"));
    EXPECT_EQ(only->styleSheet(), "color: red;");
    std::string sheet;
    EXPECT_TRUE(one.vm->GetStyleSheet("onlyInTwo", sheet));
    EXPECT_EQ(sheet, "color: red;");

    // A known starting geometry makes the untouched half visible: the move must keep 30 by 40, and
    // the resize must keep (5, 6).
    only->setGeometry(10, 20, 30, 40);
    one.vm->SetWindowPos("onlyInTwo", 5, 6, -1, 99);  // width -1: moved only
    EXPECT_EQ(only->geometry(), QRect(5, 6, 30, 40));
    one.vm->SetWindowPos("onlyInTwo", -1, 0, 50, 60);  // x -1: resized only
    EXPECT_EQ(only->geometry(), QRect(5, 6, 50, 60));
    one.vm->SetStyleSheet("nowhere", "x");  // neither window has it: both log
    EXPECT_NE(log.Take().find("widget!=NULL"), std::string::npos);

    vm::MenuData* menu = new vm::MenuData();
    auto* entry = new vm::MenuData();
    entry->text = "Entry";
    entry->command = "apply";
    menu->childs.push_back(entry);
    one.vm->SetControlMenu("menuButton", *menu);
    ASSERT_NE(button->menu(), nullptr);
    // Guards the access to the first action below.
    ASSERT_EQ(button->menu()->actions().size(), 1);
    EXPECT_FALSE(button->menu()->actions()[0]->isEnabled());  // no such command
    // An emptied menu description takes the menu off the button instead of leaving one without
    // entries.
    menu->Clear();
    one.vm->SetControlMenu("menuButton", *menu);
    EXPECT_EQ(button->menu(), nullptr);
    menu->Unref();
}

TEST(BindingContextTest, FindWidgetPrefersTheStart) {
    QWidget root;
    root.setObjectName("same");
    // Has the same object name as its parent, so the searches below show that the starting widget
    // is compared before its children.
    auto* child = Make<QLabel>(&root, "same");
    auto* deep = Make<QLabel>(Make<QWidget>(&root, "mid"), "deep");
    // An empty name returns the starting widget itself; a search that finds nothing, or has no
    // start, returns null.
    EXPECT_EQ(vm::BindingContext::FindWidget("", &root), &root);
    EXPECT_EQ(vm::BindingContext::FindWidget("same", &root), &root);
    EXPECT_EQ(vm::BindingContext::FindWidget("same", child), child);
    EXPECT_EQ(vm::BindingContext::FindWidget("deep", &root), deep);
    EXPECT_EQ(vm::BindingContext::FindWidget("none", &root), nullptr);
    EXPECT_EQ(vm::BindingContext::FindWidget("x", nullptr), nullptr);
}

TEST(BindingContextTest, RootDestructionReleasesTheViewModel) {
    // Reports its own destruction through the flag, since the object cannot be asked once it is
    // gone.
    struct Probe : FormVm {
        bool* gone;
        explicit Probe(bool* g) : gone(g) {}
        ~Probe() override { *gone = true; }
    };
    bool gone = false;
    auto* root = new QDialog();
    Make<QLabel>(root, "label", {{"binding.value", "{name}"}});
    // The test keeps no reference of its own, so the binding is the sole holder and the flag must
    // still be false after binding.
    vm::BindingContext::CreateAndBind(root, new Probe(&gone));
    EXPECT_FALSE(gone);
    // The release happens within this delete, so the flag is checked without running the event
    // loop.
    delete root;
    EXPECT_TRUE(gone);
}

#include "BindingContextTest.moc"
