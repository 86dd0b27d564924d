// The navigator's built-in handlers with their real dialogs: each modal
// dialog is answered (or cancelled) by a timer that finds the active modal
// widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "bindery/qt/NavigatorHandlers.h"
#include "QtGuard.h"
#include "testkit/TestUtil.h"

using base::Value;
using vm::Navigator;
using vm::NavigatorRequest;

namespace {

// Runs answer on the first modal widget that shows up; gives up after about
// two seconds. Returns whether the answer ran.
struct ModalAnswer {
    // Set just before the answer is called. It is meaningful only after the blocking call that
    // opened the dialog has returned.
    bool ran = false;
    // Construct this before the call that opens the dialog: that call blocks, and the timer fires
    // from the dialog's own event loop. The timer callback holds this pointer, so the object must
    // live until the answer has run or the tries are used up.
    explicit ModalAnswer(std::function<void(QWidget*)> answer) {
        auto* timer = new QTimer();
        // Shared because the count has to outlive the constructor, and because the callback, being
        // a const lambda, could not change an int captured by value.
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, tries, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            // The count goes up only on ticks that find no modal widget. 400 ticks of 5 ms make
            // the two seconds.
            if (!modal && ++*tries < 400) return;
            // Stopped before answering, because an answer may run events itself and a further tick
            // would then answer twice. The timer is deleted later since its own signal is still
            // being delivered.
            timer->stop();
            timer->deleteLater();
            if (!modal) return;
            ran = true;
            answer(modal);
        });
        timer->start(5);
    }
};

// Sends a request with the given arguments; the answer lands in result.
bool Ask(const char* target, std::initializer_list<std::pair<const char*, Value>> args, Value* result = nullptr,
         NavigatorRequest** keep = nullptr) {
    auto* r = new NavigatorRequest(target);
    for (const auto& [name, value] : args) r->args[name] = value;
    bool ok = Navigator::To(r);
    // Copied whether or not the request succeeded, so callers can check what a cancelled dialog
    // delivers. It has to happen before the reference is dropped below.
    if (result) *result = r->result;
    // With keep, the reference passes to the caller, who must call Unref after looking at the
    // request.
    if (keep) *keep = r;
    else r->Unref();
    return ok;
}

// Turns a null string into empty text, so tests using it cannot tell a value without a string from
// an empty one.
std::string Text(const Value& v) { return v.Str() ? v.Str() : ""; }

// Gives null if the widget is no message box or has no such button. The callers click the result
// at once, so they must ask for a button that the box really shows.
QAbstractButton* ButtonOf(QWidget* w, QMessageBox::StandardButton which) {
    QMessageBox* box = qobject_cast<QMessageBox*>(w);
    return box ? box->button(which) : nullptr;
}

// Accepts a file dialog the way its Open button does.
void AcceptFiles(QFileDialog* d) { QMetaObject::invokeMethod(d, "accept"); }

}  // namespace

TEST(NavigatorHandlersTest, AllKindsAreRegistered) {
    for (const char* name : {"toast", "info", "warn", "confirm", "pick_dir", "pick_file", "pick_color",
                             "input_text", "input_int", "input_float"})
        EXPECT_TRUE(Navigator::HasHandler(name)) << name;
}

TEST(NavigatorHandlersTest, MessageBoxes) {
    const struct {
        const char* target;
        QMessageBox::StandardButton press;  // NoButton: Escape
        bool expected;
    } cases[] = {
        {"info", QMessageBox::Ok, true},      {"warn", QMessageBox::NoButton, true},
        {"confirm", QMessageBox::Yes, true},  {"confirm", QMessageBox::No, false},
        {"confirm", QMessageBox::NoButton, false},
    };
    // The warn box is closed with Escape and still counts as success, since it asks nothing. For
    // confirm only Yes is true; No and Escape both give false.
    for (const auto& c : cases) {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A failed ASSERT returns from the lambda only, not from the test, and it needs a
            // function returning void.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            icon = box->icon();
            if (c.press == QMessageBox::NoButton) QTest::keyClick(box, Qt::Key_Escape);
            else ButtonOf(box, c.press)->click();
        });
        EXPECT_EQ(Ask(c.target, {{"title", Value("T")}, {"content", Value("C")}}), c.expected) << c.target;
        EXPECT_TRUE(answer.ran);
        EXPECT_EQ(title, "T");
        EXPECT_NE(icon, QMessageBox::NoIcon);
    }
}

TEST(NavigatorHandlersTest, MessageBoxPlacement) {
    QPoint at;
    QAbstractButton* defaultButton = nullptr;
    ModalAnswer answer([&](QWidget* w) {
        at = w->pos();
        // Kept only for the null check below. The pointer must not be used after the answer, as
        // the box may be gone by then.
        defaultButton = qobject_cast<QMessageBox*>(w)->defaultButton();
        ButtonOf(w, QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(Ask("confirm", {{"x", Value(100)}, {"y", Value(200)}}));
    EXPECT_EQ(at, QPoint(100, 200));
    EXPECT_NE(defaultButton, nullptr);

    // A box centred on a cursor this close to the corner would start off the screen: one 200
    // pixels wide would begin at 5 - 100 = -95. The checks below require a position that is not
    // negative.
    QCursor::setPos(5, 5);
    ModalAnswer centred([&](QWidget* w) {
        at = w->pos();
        ButtonOf(w, QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(Ask("info", {{"x", Value(1)}, {"y", Value(1)}, {"at_cursor_pos", Value(true)}}));
    EXPECT_GE(at.x(), 0);
    EXPECT_GE(at.y(), 0);
}

TEST(NavigatorHandlersTest, ToastClosesItself) {
    int buttons = -1;
    // Only looks and does not close the box, so the request can return only through its own 80 ms
    // timeout. The count starts at -1, which makes a 0 proof that the box was seen.
    ModalAnswer look([&](QWidget* w) { buttons = qobject_cast<QMessageBox*>(w)->buttons().size(); });
    EXPECT_TRUE(Ask("toast", {{"content", Value("hi")}, {"timeout", Value(80)}, {"default", Value(false)}}));
    EXPECT_EQ(buttons, 0);
    // No answer is prepared here: the toast has to end by itself even with a timeout of 0, or this
    // call would block the test.
    EXPECT_TRUE(Ask("toast", {{"content", Value("hi")}, {"timeout", Value(0)}, {"default", Value(true)}}));
}

TEST(NavigatorHandlersTest, InputDialogs) {
    Value result;
    NavigatorRequest* r = nullptr;
    ModalAnswer typed([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        d->setTextValue("typed");
        d->accept();
    });
    EXPECT_TRUE(Ask("input_text", {{"title", Value("T")}}, &result, &r));
    EXPECT_EQ(Text(result), "typed");
    // Every argument the handler asked for is now in the request.
    EXPECT_EQ(r->args.count("label") + r->args.count("default"), 2u);
    r->Unref();
    ModalAnswer cancelled([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Preset to an int so that the string type found afterwards must have been written by the
    // cancelled request.
    result = Value(1);
    EXPECT_FALSE(Ask("input_text", {{"default", Value("kept")}}, &result));
    EXPECT_EQ(result.Type(), Value::TYPE_STRING);  // delivered also after a cancel (Qt's empty text)
    // Each ModalAnswer serves a single dialog, so every request that opens another one needs a new
    // object first.
    ModalAnswer cancelNumber([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(Ask("input_int", {{"min", Value(0)}, {"max", Value(9)}, {"default", Value(4)}}, &result));
    EXPECT_EQ(result.I32(), 4);

    // Equal limits that are given, such as 5 and 5, open the range to nearly all of int. Different
    // limits are used as they are, and with no arguments both ends are 0.
    const struct {
        std::initializer_list<std::pair<const char*, Value>> args;
        int low, high;
    } ranges[] = {
        {{{"min", Value(5)}, {"max", Value(5)}, {"default", Value(5)}}, -2147483647, 2147483647},
        {{{"min", Value(1)}, {"max", Value(9)}, {"default", Value(3)}}, 1, 9},
        {{}, 0, 0},
    };
    for (const auto& range : ranges) {
        // No row expects this pair, so the checks fail if the answer did not run.
        int low = 1, high = -1;
        ModalAnswer answer([&](QWidget* w) {
            auto* d = qobject_cast<QInputDialog*>(w);
            low = d->intMinimum();
            high = d->intMaximum();
            // The lower limit is valid in every row, so the dialog cannot clamp it and the result
            // must equal it.
            d->setIntValue(low);
            d->accept();
        });
        EXPECT_TRUE(Ask("input_int", range.args, &result));
        EXPECT_EQ(low, range.low);
        EXPECT_EQ(high, range.high);
        EXPECT_EQ(result.I32(), range.low);
    }
    int decimals = -1;
    ModalAnswer real([&](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        decimals = d->doubleDecimals();
        d->setDoubleValue(2.5);
        d->accept();
    });
    // Both limits are 0, yet 2.5 comes back unchanged, so equal limits do not pin the value. One
    // decimal place is used when the request names none, which is just enough to hold 2.5.
    EXPECT_TRUE(Ask("input_float", {{"min", Value(0.0)}, {"max", Value(0.0)}}, &result));
    EXPECT_EQ(decimals, 1);
    EXPECT_EQ(result.F64(), 2.5);
}

TEST(NavigatorHandlersTest, ColourPick) {
    Value result;
    QColor initial;
    ModalAnswer pick([&](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        initial = d->currentColor();
        // Accepted without choosing anything, so the result is the default colour, converted from
        // its name to "#ff0000".
        d->accept();
    });
    EXPECT_TRUE(Ask("pick_color", {{"default", Value("red")}}, &result));
    EXPECT_EQ(initial, QColor(Qt::red));
    EXPECT_EQ(Text(result), "#ff0000");
    // A cancelled pick is no answer, not black.
    ModalAnswer cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(Ask("pick_color", {{"default", Value("red")}}, &result));
    EXPECT_EQ(Text(result), "");
    std::string colour = "blue";
    ModalAnswer cancelAgain([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Called directly, a cancelled pick leaves the caller's string as it was, whereas the request
    // above replaced its earlier "#ff0000" with empty text.
    EXPECT_FALSE(Navigator::PickColor("T", colour));
    EXPECT_EQ(colour, "blue");
}

TEST(NavigatorHandlersTest, FilePicksAndTheLastFolder) {
    testkit::TempDir dir;
    // absolutePath drops the trailing slash, so one is added back. The expected paths below are
    // built by appending file names directly to this string.
    const std::string folder = QDir(QString::fromStdString(dir.file(""))).absolutePath().toStdString() + "/";
    // A "?" in a name: a list keeps the two paths apart.
    testkit::WriteFile(folder + "a?b.txt", "1");
    testkit::WriteFile(folder + "c.txt", "2");

    QStringList filters;
    ModalAnswer two([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        filters = d->nameFilters();
        d->setDirectory(QString::fromStdString(folder));
        // "fileNameEdit" is the object name inside Qt's own dialog; a native system dialog has no
        // such child. Quotes around each name let the field hold several files, which are looked
        // up in the directory set just before.
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"a?b.txt\" \"c.txt\"");
        AcceptFiles(d);
    });
    std::vector<std::string> paths;
    EXPECT_TRUE(Navigator::PickFiles("T", "", paths));
    EXPECT_EQ(filters, QStringList{"All Files(*.*)"});
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "a?b.txt", folder + "c.txt"}));
    EXPECT_EQ(vm::LastPickFolder().toStdString(), folder);

    QString startedIn;
    ModalAnswer cancel([&](QWidget* w) {
        // The request names no folder, so the dialog must start in the one remembered from the
        // pick above. This makes the order of the picks matter.
        startedIn = qobject_cast<QFileDialog*>(w)->directory().absolutePath() + "/";
        qobject_cast<QDialog*>(w)->reject();
    });
    Value result;
    EXPECT_FALSE(Ask("pick_file", {{"mime_types", Value("Text (*.txt)")}}, &result));
    EXPECT_EQ(startedIn.toStdString(), folder);
    EXPECT_EQ(Text(result), "");
    // A cancel also clears the remembered folder, so the next pick cannot rely on it.
    EXPECT_TRUE(vm::LastPickFolder().isEmpty());

    ModalAnswer one([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        d->setDirectory(QString::fromStdString(folder));
        d->findChild<QLineEdit*>("fileNameEdit")->setText("c.txt");
        AcceptFiles(d);
    });
    EXPECT_TRUE(Ask("pick_file", {{"default", Value(folder.c_str())}}, &result));
    EXPECT_EQ(Text(result), folder + "c.txt");

    ModalAnswer folderPick([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        d->setDirectory(QString::fromStdString(folder));
        d->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(folder));
        AcceptFiles(d);
    });
    std::string picked;
    EXPECT_TRUE(Navigator::PickDir("T", picked));
    // The picked path is brought to the same form as folder, so the check passes with or without a
    // trailing slash.
    EXPECT_EQ(QDir(QString::fromStdString(picked)).absolutePath().toStdString() + "/", folder);
}
