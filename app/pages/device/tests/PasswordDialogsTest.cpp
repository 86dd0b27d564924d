// The device password dialogs against the fake device manager: the manager's
// states and actions, the prompt and the change with their checks, the
// forgotten password and the installed prompt.
#include "app/device/DeviceUtility.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DialogForgetPasswd.h"
#include "app/pages/device/DialogForgetPasswdIds.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "app/pages/device/DialogPasswdMgr.h"
#include "app/pages/device/DialogPasswdMgrIds.h"
#include "app/pages/device/DialogPasswdModify.h"
#include "app/pages/device/DialogPasswdModifyIds.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testkit::PageHarness;

// These tests press the real controls of the password dialogs, while PageHarness supplies a fake
// device, records the message boxes and answers the modal runs. A test sets the fake's answers
// first, since the manager and the forgotten password dialog show the device's state as soon as
// they are built. It then clicks and reads back the calls the device got, the box texts and the
// template ids that were run. A dialog opened from another is answered by h.modal.hook, whose
// return value serves as the modal result. The box texts pile up, so steps clear them before
// checking their own.
constexpr int kUsbModel = 0;
constexpr int kFdNetModel = 15;

// Types into a prompt (first entry, confirmation when given) and presses OK;
// the prompt's result as the modal run's.
int AnswerPrompt(QDialog& d, const QString& first, const QString& second = QString()) {
    // The cast to a reference throws if the hook is handed some other dialog, so a wrong dialog
    // can't be answered by mistake.
    auto& prompt = dynamic_cast<CDialogPasswdInput&>(d);
    prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setText(first);
    // Left out, the confirmation is set to an empty text. That does no harm in a one-entry prompt,
    // which doesn't compare it.
    prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->setText(second);
    prompt.Ctrl<QPushButton>(IDOK)->click();
    // A refused entry leaves the prompt open without Accepted, and this turns it into IDCANCEL, as
    // if the user had given up after the message. There is no second try, so the caller's modal
    // run ends.
    return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// What the manager shows at one moment: its two texts and whether its four buttons are enabled.
// The tables and ViewOf fill it by position, so a change in the order of the fields must be made
// in all of them.
struct MgrView {
    std::wstring support, on;
    bool switchOn, switchOff, change, forgotten;
};

MgrView ViewOf(CDialogPasswdMgr& dlg) {
    using namespace passwd_mgr;
    // The controls are read in the order of the MgrView fields. A swap among the four buttons
    // would still compile, as they are all bool.
    return {dlg.Ctrl<QLineEdit>(IDC_SUPPORT)->text().toStdWString(),
            dlg.Ctrl<QLineEdit>(IDC_SWITCHED_ON)->text().toStdWString(),
            dlg.Ctrl<QPushButton>(IDC_SWITCH_ON)->isEnabled(),
            dlg.Ctrl<QPushButton>(IDC_SWITCH_OFF)->isEnabled(),
            dlg.Ctrl<QPushButton>(IDC_CHANGE)->isEnabled(),
            dlg.Ctrl<QPushButton>(IDC_FORGOTTEN)->isEnabled()};
}

// Compares field by field with EXPECT, so one difference doesn't hide the next, and the text in
// what tells which case or step failed.
void ExpectView(CDialogPasswdMgr& dlg, const MgrView& want, const char* what) {
    const MgrView got = ViewOf(dlg);
    EXPECT_EQ(got.support, want.support) << what;
    EXPECT_EQ(got.on, want.on) << what;
    EXPECT_EQ(got.switchOn, want.switchOn) << what;
    EXPECT_EQ(got.switchOff, want.switchOff) << what;
    EXPECT_EQ(got.change, want.change) << what;
    EXPECT_EQ(got.forgotten, want.forgotten) << what;
}

TEST(PasswordDialogsTest, ManagerStatesByConnection) {
    // One connection with the device's answer and the view it must give. In state the low byte
    // says that passwords are supported and the high byte that one is switched on: 0x0001 is
    // supported but off, 0x0101 supported and on. An empty state means the device didn't answer.
    struct Case {
        const char* what;
        int model, kind;
        std::optional<int> state;
        MgrView view;
    };
    // The state alone doesn't decide the view. The same 0x0101 allows switching off, changing and
    // the forgotten password over USB, only the change over the network, and nothing over the
    // cloud, where the manager even shows the password as unsupported. No answer looks the same as
    // unsupported.
    const Case cases[] = {
        {"USB, off", kUsbModel, DevConnUsb, 0x0001, {L"支持", L"未开启", true, false, false, false}},
        {"USB, on", kUsbModel, DevConnUsb, 0x0101, {L"支持", L"已开启", false, true, true, true}},
        {"USB, unsupported", kUsbModel, DevConnUsb, 0x0000, {L"不支持", L"未开启", false, false, false, false}},
        {"USB, no answer", kUsbModel, DevConnUsb, std::nullopt, {L"不支持", L"未开启", false, false, false, false}},
        {"TERVIXFD network", kFdNetModel, DevConnTervixFdNet, 0x0101, {L"支持", L"已开启", false, false, true, false}},
        {"cloud", kFdNetModel, DevConnCloud, 0x0101, {L"不支持", L"未开启", false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Each case gets its own harness, so no state is carried over from the case before. Kind
        // and state must be in place before EnsureBuilt, because the view is checked right after
        // it without a further refresh.
        PageHarness h(c.model);
        h.Devices().device.ConnKind = c.kind;
        h.Devices().passwordState = c.state;
        CDialogPasswdMgr dlg;
        dlg.EnsureBuilt();
        ExpectView(dlg, c.view, c.what);
    }
}

TEST(PasswordDialogsTest, ManagerSwitchesOnAndOff) {
    PageHarness h(kUsbModel);
    auto& dev = h.Devices();
    dev.passwordState = 0x0001;
    CDialogPasswdMgr dlg;
    dlg.EnsureBuilt();

    // Cancelling the prompt asks the device nothing and shows nothing.
    dev.ClearCalls();
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    dlg.Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_ON)->click();
    EXPECT_TRUE(dev.Calls().empty());
    EXPECT_TRUE(h.boxes.shown.empty());

    // A confirmation that differs keeps the prompt open (816); cancelling then changes nothing.
    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "secret", "Secret"); };
    // The two entries differ only in the case of the first letter, so this also holds the
    // comparison to being case-sensitive.
    dlg.Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_ON)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"输入密码不一致！"}));
    EXPECT_TRUE(dev.passwordEnableCalls.empty());

    h.boxes.shown.clear();
    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "secret", "secret"); };
    dlg.Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_ON)->click();
    // Exactly one call shows that the cancelled and the mismatched attempts sent nothing. The
    // ASSERT also guards the index in the next lines.
    ASSERT_EQ(dev.passwordEnableCalls.size(), 1u);
    EXPECT_EQ(dev.passwordEnableCalls[0].enable, 1);
    EXPECT_EQ(dev.passwordEnableCalls[0].password, L"secret");
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码设置成功，请牢记密码!"}));
    // The list of runs isn't cleared in this test, so it holds the cancelled, the mismatched and
    // the accepted prompt, all from template 181.
    EXPECT_EQ(h.modal.runs, (std::vector<QString>{"181", "181", "181"}));
    // The same dialog object is read again without being rebuilt, so the manager must have
    // refreshed its texts and buttons after the success.
    ExpectView(dlg, {L"支持", L"已开启", false, true, true, true}, "after switching on");

    // Cancelling the switch-off prompt asks nothing and shows nothing.
    h.boxes.shown.clear();
    dev.ClearCalls();
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    dlg.Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_OFF)->click();
    EXPECT_TRUE(dev.Calls().empty());
    EXPECT_TRUE(h.boxes.shown.empty());

    // The fake now refuses the request. Unlike a cancelled prompt, the request does reach the
    // device, and the manager must report the failure and stay in the switched-on view.
    dev.passwordEnableResult = 0;
    // Only one text is given. A prompt that compared its entries would stop at "wrong" against an
    // empty confirmation, so reaching the device also shows that switching off asks for a single
    // entry.
    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "wrong"); };
    dlg.Ctrl<QPushButton>(passwd_mgr::IDC_SWITCH_OFF)->click();
    EXPECT_EQ(dev.passwordEnableCalls.back().enable, 0);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"关闭密码失败，请检查输入密码是否正确!"}));
    ExpectView(dlg, {L"支持", L"已开启", false, true, true, true}, "refused switch-off");
}

TEST(PasswordDialogsTest, PromptEditsKeepSixteenAscii) {
    PageHarness h(kUsbModel);
    // Mode 1 asks for the password and its confirmation; mode 0, further down, hides the
    // confirmation.
    CDialogPasswdInput dlg(1);
    dlg.EnsureBuilt();
    auto* first = dlg.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD);
    auto* second = dlg.Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM);
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    QTest::keyClicks(first, "abcdefghijklmnopq");  // a 17th typed character disappears
    EXPECT_EQ(first->text(), "abcdefghijklmnop");
    EXPECT_EQ(first->cursorPosition(), 16);
    second->insert(QString(20, QLatin1Char('x')));  // a pasted 20-character text keeps 16
    EXPECT_EQ(second->text(), QString(16, QLatin1Char('x')));
    // The field is full with 16 characters, so without clearing it the next insert would have no
    // room and would prove nothing.
    second->clear();
    second->insert(QString::fromUtf16(u"pa\u00e9ss\u5bc6"));  // pasted non-ASCII never stays
    // Only the two characters outside ASCII are dropped and the rest of the paste is kept, so the
    // letters around them close up to "pass".
    EXPECT_EQ(second->text(), "pass");
    // The same rule for the keyboard: the key event brings ü as its text, and the field must
    // ignore it just as it did in the paste.
    QTest::sendKeyEvent(QTest::Click, second, Qt::Key_unknown, QString::fromUtf16(u"\u00fc"), Qt::NoModifier);
    EXPECT_EQ(second->text(), "pass");

    // One check box governs both fields, and a second click must hide the text again.
    dlg.Ctrl<QCheckBox>(passwd_input::IDC_SHOW)->click();
    EXPECT_EQ(first->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(second->echoMode(), QLineEdit::Normal);
    dlg.Ctrl<QCheckBox>(passwd_input::IDC_SHOW)->click();
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);

    // One entry: the confirmation is hidden and not compared.
    CDialogPasswdInput single(0);
    single.EnsureBuilt();
    EXPECT_TRUE(single.Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->isHidden());
    h.boxes.shown.clear();
    // The entries now differ and the password is empty. Only the message about the empty password
    // may come, which shows that the hidden field is left out of the check.
    single.Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->setText("other");
    single.Ctrl<QPushButton>(IDOK)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码不能为空！"}));
    single.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setText("pw");
    single.Ctrl<QPushButton>(IDOK)->click();
    // "pw" is accepted although the hidden confirmation still holds "other".
    EXPECT_EQ(single.result(), QDialog::Accepted);
    EXPECT_EQ(single.GetPassword(), L"pw");
}

// The prompt as the user meets it: shown, the keyboard typing into it at once.
TEST(PasswordDialogsTest, PromptOpensTypingIntoThePassword) {
    PageHarness h(kUsbModel);
    for (int mode : {0, 1}) {
        h.boxes.shown.clear();
        CDialogPasswdInput dlg(mode);
        // The hook refers to this round's dlg and mode, so it is set anew in each round before
        // DoModal uses it.
        h.modal.hook = [&](QDialog& d) {
            // The hook stands in for the modal loop, so it has to show and activate the prompt
            // itself and let the events run. Until the window is active, focusWidget() may return
            // null.
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            QWidget* keyboard = QApplication::focusWidget();
            EXPECT_EQ(keyboard, dlg.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)) << "mode " << mode;
            // Without a focused widget the key presses below would have no target. Giving up with
            // IDCANCEL lets the check on DoModal fail in an orderly way.
            if (!keyboard) return IDCANCEL;
            QTest::keyClicks(keyboard, "typed");
            // With two entries, Tab must lead from the password straight to the confirmation. The
            // focus is asked for again, because keyboard still points to the first field.
            if (mode != 0) {
                QTest::keyClick(keyboard, Qt::Key_Tab);
                QTest::keyClicks(QApplication::focusWidget(), "typed");
            }
            // Return is sent to the field and not to the button, so the test covers OK being
            // triggered from the keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        };
        EXPECT_EQ(dlg.DoModal(), IDOK) << "mode " << mode;
        EXPECT_EQ(dlg.GetPassword(), L"typed") << "mode " << mode;
        EXPECT_TRUE(h.boxes.shown.empty()) << "mode " << mode;
    }
    // The change dialog starts in the old password alike.
    CDialogPasswdModify modify;
    modify.EnsureBuilt();
    modify.show();
    QApplication::setActiveWindow(&modify);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), modify.Ctrl<CASCIIEdit>(passwd_modify::IDC_OLD));
}

TEST(PasswordDialogsTest, ChangeChecksBeforeAskingTheDevice) {
    PageHarness h(kUsbModel);
    auto& dev = h.Devices();
    struct Case {
        const char *oldPw, *newPw, *confirm;
        std::wstring message;
    };
    // The rows fix the order of the checks. The first has an empty old password as well as a
    // differing confirmation, and the mismatch is reported. The second agrees in the new password
    // but lacks the old one. The third passes both checks and fails only because old and new are
    // the same.
    const Case refused[] = {
        {"", "new", "other", L"输入密码不一致！"},
        {"", "new", "new", L"密码不能为空！"},
        {"same", "same", "same", L"新密码和旧密码不能相同！"},
    };
    CDialogPasswdModify dlg;
    dlg.EnsureBuilt();
    using namespace passwd_modify;
    // Fills in all three fields and clears the boxes just before OK, so that Texts() holds only
    // what this press brought up. The same dialog can be used again because a refusal leaves it
    // open.
    const auto enter = [&](const char* o, const char* n, const char* c) {
        dlg.Ctrl<CASCIIEdit>(IDC_OLD)->setText(o);
        dlg.Ctrl<CASCIIEdit>(IDC_NEW)->setText(n);
        dlg.Ctrl<CASCIIEdit>(IDC_CONFIRM)->setText(c);
        h.boxes.shown.clear();
        dlg.Ctrl<QPushButton>(IDOK)->click();
    };
    for (const Case& c : refused) {
        enter(c.oldPw, c.newPw, c.confirm);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.message})) << c.oldPw << "/" << c.newPw;
    }
    EXPECT_TRUE(dev.changePasswordCalls.empty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // The entries pass the dialog's own checks now, so the result comes from the device: 0 refuses
    // and keeps the dialog open for another try, 1 accepts and closes it.
    dev.changePasswordResult = 0;
    enter("old", "new", "new");
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码修改失败，请确认旧密码是否正确!"}));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dev.changePasswordResult = 1;
    enter("old", "new", "new");
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码修改成功，请牢记新密码!"}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The two calls are the refused and the accepted one; the three rows stopped by the dialog's
    // checks added none.
    ASSERT_EQ(dev.changePasswordCalls.size(), 2u);
    EXPECT_EQ(dev.changePasswordCalls[1].oldPassword, L"old");
    EXPECT_EQ(dev.changePasswordCalls[1].newPassword, L"new");
}

TEST(PasswordDialogsTest, ForgottenPassword) {
    using namespace forget_passwd;
    struct Start {
        const char* what;
        std::optional<int> state;
        std::wstring shown;
    };
    const std::wstring data(128, L'D');
    const Start starts[] = {
        {"state unread", std::nullopt, L"获取设备密码支持情况失败！"},
        {"unsupported", 0x0000, L"设备不支持密码功能！"},
        {"off", 0x0001, L"设备密码功能未开启！"},
        {"on", 0x0101, data},
    };
    for (const Start& s : starts) {
        PageHarness h(kUsbModel);
        h.Devices().passwordState = s.state;
        // The data is there in every case, so when a message appears in its place the state is the
        // reason, not missing data.
        h.Devices().passwordResetData = data;
        CDialogForgetPasswd dlg;
        dlg.EnsureBuilt();
        EXPECT_EQ(dlg.Ctrl<QPlainTextEdit>(IDC_DEVICE_DATA)->toPlainText().toStdWString(), s.shown) << s.what;
    }

    PageHarness h(kUsbModel);
    auto& dev = h.Devices();
    dev.passwordState = 0x0101;
    CDialogForgetPasswd dlg;
    dlg.EnsureBuilt();
    const auto reset = [&](const QString& text) {
        dlg.Ctrl<QPlainTextEdit>(IDC_UNLOCK)->setPlainText(text);
        h.boxes.shown.clear();
        dlg.Ctrl<QPushButton>(IDC_RESET)->click();
    };
    // One character too few and one too many: the length must be exactly 128, and other lengths
    // are stopped before the device is asked.
    for (int length : {127, 129}) {
        reset(QString(length, QLatin1Char('K')));
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"解锁数据长度有误，请重试！"})) << length;
    }
    EXPECT_TRUE(dev.resetCodeCalls.empty());
    const QString code(128, QLatin1Char('K'));
    dev.resetCodeResult = 0;
    // With two spaces and a line break the text has 131 characters. It passes only if it is
    // trimmed before its length is checked.
    reset("  " + code + "\n");
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码功能重置失败，请检查解锁数据是否正确!"}));
    dev.resetCodeResult = 1;
    reset("  " + code + "\n");
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码功能重置成功，设备目前处于无密码状态!"}));
    EXPECT_EQ(dlg.result(), IDOK);
    ASSERT_EQ(dev.resetCodeCalls.size(), 2u);
    // The device must get the 128 characters without the blanks around them.
    EXPECT_EQ(dev.resetCodeCalls[1], code.toStdWString());
}

TEST(PasswordDialogsTest, GuardedCommandsAskThroughThePrompt) {
    PageHarness h(kFdNetModel);  // registers the pages, which installs the prompt
    auto& dev = h.Devices();
    dev.acceptedPasswords = {L"letmein"};
    // VerifyDevicePassword opens the prompt through the hook, and a single entry is enough for it.
    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "letmein"); };
    std::wstring message;
    BOOL failed = FALSE;
    EXPECT_TRUE(VerifyDevicePassword(message, &failed));
    EXPECT_EQ(h.modal.runs, (std::vector<QString>{"181"}));
    EXPECT_EQ(dev.verifyCalls.back(), std::optional<std::wstring>(L"letmein"));

    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    EXPECT_FALSE(VerifyDevicePassword(message, &failed));
    // Cancelling makes the check return false and gives the caller a message, but failed stays
    // FALSE.
    EXPECT_FALSE(failed);
    EXPECT_EQ(message, L"请输入正确的设备密码!");

    // The main frame's commands find the manager in their slot.
    ASSERT_TRUE(GetShellDialogs().passwordManager);
    // The hook closes the manager at once, as only its opening under template 180 matters here.
    h.modal.hook = [](QDialog&) { return IDOK; };
    GetShellDialogs().passwordManager(nullptr);
    EXPECT_EQ(h.modal.runs.back(), "180");
}

TEST(PasswordDialogsTest, TextsFitInBothLanguages) {
    PageHarness h(kUsbModel);
    // With the password on, the forgotten password dialog shows the 128 characters of device data
    // instead of a short message.
    h.Devices().passwordState = 0x0101;
    h.Devices().passwordResetData = std::wstring(128, L'D');
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        // The language is set before the dialogs are made, so each round builds them anew with
        // that language's texts.
        h.SetLanguage(lang);
        std::vector<std::unique_ptr<CBaseDlg>> dialogs;
        dialogs.push_back(std::make_unique<CDialogPasswdMgr>());
        dialogs.push_back(std::make_unique<CDialogPasswdInput>(1));
        dialogs.push_back(std::make_unique<CDialogPasswdModify>());
        dialogs.push_back(std::make_unique<CDialogForgetPasswd>());
        for (auto& dlg : dialogs) {
            dlg->EnsureBuilt();
            // The checks apply at the size the dialog asks for itself, and it is shown first so
            // that its layout has placed the controls before they are measured.
            dlg->resize(dlg->sizeHint());
            dlg->show();
            const std::string what = dlg->objectName().toStdString() + (lang == testkit::UiLanguage::English ? " en" : " zh");
            // ADD_FAILURE doesn't end the test, so one run lists the problems of all four dialogs
            // in both languages.
            for (const auto& problem : testkit::EmptyBoundTexts(*dlg)) ADD_FAILURE() << what << ": " << problem;
            for (const auto& problem : testkit::ClippedTexts(dlg.get())) ADD_FAILURE() << what << ": " << problem;
            for (const auto& problem : testkit::OverlappingControls(dlg.get())) ADD_FAILURE() << what << ": " << problem;
            dlg->hide();
        }
    }
}

}  // namespace
