/*
 * Answers navigator requests by running a modal Qt dialog and turning what the user did into a
 * result. A handler reads its arguments by name from the request, blocks while the dialog is open,
 * and returns a bool; the pickers and input dialogs also hand the picked or entered value to
 * OnResult before they return. The message boxes and the toast report through the bool alone. A
 * null request is refused with false before any dialog opens. The folder and file pickers share
 * one remembered folder, used as the start when a request names none.
 */
#include "bindery/qt/NavigatorHandlers.h"

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <vector>

#include "bindery/base/FileUtils.h"
#include "bindery/qt/QMessageBoxEx.h"
#include "bindery/qt/QtValue.h"

namespace vm {

namespace {

// Made on first use and never destroyed, so the reference stays valid while other static objects
// are constructed or torn down. The pickers assign through it.
QString& LastFolder() {
    static QString* folder = new QString();
    return *folder;
}

// Arguments are looked up with insertion: after handling, the request holds
// every name the handler asked for.
const base::Value& Arg(NavigatorRequest* r, const char* name) { return r->args[name]; }

// There is no conversion: a value that is not a string reads as empty text, so a number 5 under
// "title" gives "", not "5".
QString Text(NavigatorRequest* r, const char* name) {
    const base::Value& v = Arg(r, name);
    const char* text = v.Type() == base::Value::TYPE_STRING ? v.Str() : nullptr;
    return QString::fromUtf8(text ? text : "");
}

// The length passed on counts UTF-8 bytes, not characters: "é" is one character but gives 2.
base::Value Utf8Value(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    base::Value v;
    v.Str(utf8.constData(), static_cast<unsigned>(utf8.size()));
    return v;
}

// CustomizeWindowHint switches off the default title bar decorations, which leaves a title bar
// without system menu or close button.
const Qt::WindowFlags kBareTitle = Qt::SubWindow | Qt::WindowTitleHint | Qt::CustomizeWindowHint;

// Shared by info, warn and confirm. The return value says whether a box was shown; the button
// pressed goes to result, which stays untouched when the request is null.
bool MessageBox(NavigatorRequest* r, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton, QMessageBox::StandardButton& result) {
    if (!r) return false;
    QString title = Text(r, "title"), content = Text(r, "content");
    // These starting values reach showNewMessageBox unchanged wherever GetPos does not set them.
    int x = -1, y = -1;
    bool atCursor = false;
    r->GetPos(x, y, atCursor);
    result = showNewMessageBox(nullptr, icon, title, content, buttons, defaultButton, x, y, atCursor);
    return true;
}

}  // namespace

// Returns a copy, so callers cannot change the folder the pickers share.
QString LastPickFolder() { return LastFolder(); }

// The instances, in this order, are made while the library loads and
// unregister their names when it unloads.
ToastHandler::ToastHandler() : NavigatorHandler("toast") {}
ToastHandler::~ToastHandler() {}
InfoHandler::InfoHandler() : NavigatorHandler("info") {}
InfoHandler::~InfoHandler() {}
WarnHandler::WarnHandler() : NavigatorHandler("warn") {}
WarnHandler::~WarnHandler() {}
ConfirmHandler::ConfirmHandler() : NavigatorHandler("confirm") {}
ConfirmHandler::~ConfirmHandler() {}
PickDirHandler::PickDirHandler() : NavigatorHandler("pick_dir") {}
PickDirHandler::~PickDirHandler() {}
PickFileHandler::PickFileHandler() : NavigatorHandler("pick_file") {}
PickFileHandler::~PickFileHandler() {}
PickColorHandler::PickColorHandler() : NavigatorHandler("pick_color") {}
PickColorHandler::~PickColorHandler() {}
InputTextHandler::InputTextHandler() : NavigatorHandler("input_text") {}
InputTextHandler::~InputTextHandler() {}
InputIntHandler::InputIntHandler() : NavigatorHandler("input_int") {}
InputIntHandler::~InputIntHandler() {}
InputFloatHandler::InputFloatHandler() : NavigatorHandler("input_float") {}
InputFloatHandler::~InputFloatHandler() {}

namespace {
ToastHandler g_toast;
InfoHandler g_info;
WarnHandler g_warn;
ConfirmHandler g_confirm;
PickDirHandler g_pickDir;
PickFileHandler g_pickFile;
PickColorHandler g_pickColor;
InputTextHandler g_inputText;
InputIntHandler g_inputInt;
InputFloatHandler g_inputFloat;
}  // namespace

bool InfoHandler::OnRequest(NavigatorRequest* r) {
    // Left unset because it is never read: OK is the only button, so having shown the box is the
    // whole answer.
    QMessageBox::StandardButton result;
    return MessageBox(r, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, result);
}

bool WarnHandler::OnRequest(NavigatorRequest* r) {
    QMessageBox::StandardButton result;
    return MessageBox(r, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, result);
}

bool ConfirmHandler::OnRequest(NavigatorRequest* r) {
    QMessageBox::StandardButton result = QMessageBox::NoButton;
    // False has two sources here: no box was shown, or the button was something other than Yes.
    if (!MessageBox(r, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, result))
        return false;
    return result == QMessageBox::Yes;
}

bool ToastHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString content = Text(r, "content");
    int timeout = Arg(r, "timeout").I32();
    bool withButton = Arg(r, "default").Bool();
    QMessageBox box;
    // Qt adds an OK button to a message box whose buttons were never set. Setting NoButton
    // explicitly prevents that, so the toast has a button only when "default" is true.
    if (!withButton) box.setStandardButtons(QMessageBox::NoButton);
    box.setWindowFlags(kBareTitle);
    box.setText(content);
    // Must be started before exec(), which blocks. With the box as the timer's context, a box
    // closed early by the user takes the pending call with it when it is destroyed, so accept()
    // cannot reach a dead object.
    QTimer::singleShot(timeout, &box, &QDialog::accept);
    box.exec();
    return true;
}

bool PickDirHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString title = Text(r, "title"), start = Text(r, "default");
    if (start.isEmpty()) start = LastFolder();
    QString folder = QFileDialog::getExistingDirectory(nullptr, title, start, QFileDialog::ShowDirsOnly);
    // Sent before the check, so a cancelled pick still answers, with empty text.
    r->OnResult(Utf8Value(folder));
    if (folder.isEmpty()) return false;
    // Reached only after a real choice; a cancel keeps the folder remembered before.
    LastFolder() = folder;
    return true;
}

bool PickFileHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString title = Text(r, "title"), filter = Text(r, "mime_types");
    bool forSave = Arg(r, "for_save").Bool();
    QString start = Text(r, "default");
    bool several = Arg(r, "pick_files").Bool();
    if (filter.isEmpty()) filter = "All Files(*.*)";
    if (start.isEmpty()) start = LastFolder();
    // "for_save" wins over "pick_files": a save dialog yields a single path, so a request with
    // both set takes the branch below.
    if (!forSave && several) {
        // Several paths travel as a list: any character may sit in a file name.
        QStringList chosen = QFileDialog::getOpenFileNames(nullptr, title, start, filter);
        std::vector<std::string> paths;
        for (const QString& p : chosen) paths.push_back(Utf8(p));
        LastFolder() = QString::fromUtf8(base::FileUtils::DirName(paths.empty() ? "" : paths.back()).c_str());
        // A cancel is answered too, with a list made from no paths; the return value tells the two
        // apart.
        r->OnResult(MakePathList(paths));
        return !paths.empty();
    }
    QString path = forSave ? QFileDialog::getSaveFileName(nullptr, title, start, filter)
                           : QFileDialog::getOpenFileName(nullptr, title, start, filter);
    LastFolder() = QString::fromUtf8(base::FileUtils::DirName(Utf8(path)).c_str());
    r->OnResult(Utf8Value(path));
    return !path.isEmpty();
}

bool PickColorHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString title = Text(r, "title");
    QColor initial;
    // Empty text or a name Qt does not know leaves the colour invalid instead of failing the
    // request.
    initial.setNamedColor(QString::fromLatin1(Text(r, "default").toUtf8()));
    QColor chosen = QColorDialog::getColor(initial, nullptr, title);
    // A cancelled dialog gives an invalid colour: that is no answer, not black.
    QString name = chosen.isValid() ? chosen.name() : QString();
    r->OnResult(Utf8Value(name));
    return !name.isEmpty();
}

bool InputTextHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString title = Text(r, "title"), label = Text(r, "label"), start = Text(r, "default");
    bool ok = false;
    QString text = QInputDialog::getText(nullptr, title, label, QLineEdit::Normal, start, &ok);
    // A cancel gives empty text, the same answer as accepting an empty field; only the returned ok
    // distinguishes them.
    r->OnResult(Utf8Value(text));
    return ok;
}

bool InputIntHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString title = Text(r, "title"), label = Text(r, "label");
    const base::Value min = Arg(r, "min"), max = Arg(r, "max"), start = Arg(r, "default");
    int low = min.I32(), high = max.I32();
    // Equal bounds, such as 5 and 5, mean no limit rather than a single allowed number.
    if (min.Cmp(max) == 0) {
        low = -2147483647;
        high = 2147483647;
    }
    bool ok = false;
    int value = QInputDialog::getInt(nullptr, title, label, start.I32(), low, high, 1, &ok);
    // After a cancel getInt returns its start value, so the request's default is what gets sent.
    r->OnResult(base::Value(value));
    return ok;
}

bool InputFloatHandler::OnRequest(NavigatorRequest* r) {
    if (!r) return false;
    QString title = Text(r, "title"), label = Text(r, "label");
    const base::Value min = Arg(r, "min"), max = Arg(r, "max"), start = Arg(r, "default");
    double low = min.F64(), high = max.F64();
    // Same rule as for integers: equal bounds lift the limit, here to the same whole-number range.
    if (min.Cmp(max) == 0) {
        low = -2147483647.0;
        high = 2147483647.0;
    }
    bool ok = false;
    // The 1 is the number of decimals, not a step as in getInt: a default of 2.37 is offered as
    // 2.4. A cancel returns the start value.
    double value = QInputDialog::getDouble(nullptr, title, label, start.F64(), low, high, 1, &ok);
    r->OnResult(base::Value(value));
    return ok;
}

}  // namespace vm
