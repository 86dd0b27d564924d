// The device password prompt as a freshly started program meets it: a
// file of its own, so that its one test runs in a process of its own and the
// prompt is the first dialog that process shows. The program's window is up
// but nothing has made it the active window yet (no click, no other dialog
// closed over it), so the prompt has no parent of its own and the modal run
// lends it the program's window.
#include "app/device/DeviceUtility.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kFreshStartModel = 15;

TEST(PasswordPromptFreshStart, TheFirstPromptTakesTheTypedPassword) {
    testkit::PageHarness h(kFreshStartModel);  // registers the pages, which installs the prompt
    h.Devices().acceptedPasswords = {L"secret"};
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(nullptr);

    // The prompt runs as the program runs it, not through the tests' runner.
    IModalRunner* scripted = SetModalRunner(nullptr);
    QString focused;
    bool shown = false;
    // Acts once the prompt is up (the device's answers before it turn the loop
    // too). It watches for as long as the password check runs, however many
    // turns a loaded machine makes before the prompt: a watch that gave up
    // first would leave the prompt waiting for ever. Without a prompt the
    // check ends by itself, and the watch with it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QString::number(passwd_input::kTemplate) || !dialog->isVisible()) return;
        watch.stop();
        shown = true;
        const QPointer<QDialog> prompt = dialog;
        // Keys go where the prompt's focus is, as the keyboard's do.
        QWidget* keys = prompt->focusWidget() ? prompt->focusWidget() : prompt.data();
        focused = keys->objectName();
        QTest::keyClicks(keys, "secret");
        QTest::keyClick(keys, Qt::Key_Return);
        if (prompt && prompt->isVisible()) prompt->reject();  // refused: bounded, no second try
    });
    watch.start(1);
    std::wstring message;
    BOOL failed = FALSE;
    const BOOL passed = VerifyDevicePassword(message, &failed);
    SetModalRunner(scripted);

    ASSERT_TRUE(shown) << "the prompt never showed";
    EXPECT_EQ(focused, QString::number(passwd_input::IDC_PASSWORD)) << "the prompt opened with the focus elsewhere";
    EXPECT_TRUE(passed);
    EXPECT_TRUE(message.empty()) << QString::fromStdWString(message).toStdString();
    EXPECT_TRUE(h.boxes.shown.empty()) << QString::fromStdWString(h.boxes.Texts().front()).toStdString();
    EXPECT_EQ(h.Devices().verifyCalls.back(), std::optional<std::wstring>(L"secret"));
}

}  // namespace
