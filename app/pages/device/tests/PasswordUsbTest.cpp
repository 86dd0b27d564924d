// The password manager's commands end to end: the device manager over the USB
// library core against a simulated logger that keeps its password.
#include "app/comm/DeviceMgr.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DialogForgetPasswd.h"
#include "app/pages/device/DialogForgetPasswdIds.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "app/pages/device/DialogPasswdMgr.h"
#include "app/pages/device/DialogPasswdMgrIds.h"
#include "app/pages/device/DialogPasswdModify.h"
#include "app/pages/device/DialogPasswdModifyIds.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/usbsim/UsbDeviceSim.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using usbsim::SimStore;

// One test takes the password manager through switching on, changing, switching off and resetting
// a forgotten password, with a real CDeviceMgr on top of simulated USB devices. Each command goes
// from the button through a dialog answered by the hook to the simulated logger, and the result is
// checked both in the message box and in the logger's store. The steps build on each other: the
// change needs the password set before it, and switching off needs the changed one. The key file,
// the runtime folder and the logger's state are set up before the dialog is built.
constexpr int kPasswordUsbModel = 0;

// With confirm false the confirmation is left alone, as for switching off, where the prompt takes
// one entry. A refused entry comes back as IDCANCEL.
int AnswerPrompt(QDialog& d, const QString& password, bool confirm) {
    auto& prompt = dynamic_cast<CDialogPasswdInput&>(d);
    prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setText(password);
    if (confirm) prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->setText(password);
    prompt.Ctrl<QPushButton>(IDOK)->click();
    return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Puts the new password into both fields, so the dialog's own comparison passes and the logger
// decides whether the old password is right. If it refuses, the dialog isn't accepted and the hook
// returns IDCANCEL.
int Change(QDialog& d, const QString& oldPassword, const QString& newPassword) {
    using namespace passwd_modify;
    auto& change = dynamic_cast<CDialogPasswdModify&>(d);
    change.Ctrl<CASCIIEdit>(IDC_OLD)->setText(oldPassword);
    change.Ctrl<CASCIIEdit>(IDC_NEW)->setText(newPassword);
    change.Ctrl<CASCIIEdit>(IDC_CONFIRM)->setText(newPassword);
    change.Ctrl<QPushButton>(IDOK)->click();
    return change.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

TEST(PasswordUsbTest, ManagerCommandsAgainstTheSimulatedLogger) {
    testkit::PageHarness h(kPasswordUsbModel);
    // The simulated logger's key (bytes 0..15) in place of the shipped one.
    testkit::WriteFile(h.Folder() + "/config/device.ini", "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
    // Set before the device manager is made, so that runtime files kept under this variable land
    // in the test's own folder.
    setenv("XDG_RUNTIME_DIR", h.Folder().c_str(), 1);
    auto logger = std::make_shared<testkit::SimVciApi>(false);
    auto mini = std::make_shared<testkit::SimVciApi>(true);
    DeviceMgrTransports t;
    t.usbvci = logger;
    t.mini = mini;
    t.usb = std::make_shared<testkit::SimUsbPresence>(logger, mini);
    // The transports move into the manager, while logger stays shared with the test, which plugs
    // the device in afterwards.
    CDeviceMgr mgr(std::move(t));
    // mgr is declared first and so outlives this installation when the test ends.
    testkit::ScopedDeviceMgr install(&mgr);
    const std::string unlock(128, 'U');
    auto sim = logger->Plug(0, 800);
    sim->Access([&](SimStore& s) {
        s.keepsPassword = true;
        s.passwordState = 0x0001;
        s.resetData.assign(128, 'R');
        // A zero byte follows the 128 characters of data; the dialog must show the 128 alone, as
        // checked further down.
        s.resetData.push_back(0);
        s.resetCode = unlock;
    });
    // Reads the logger's own state and not the dialog's: 0x0101 & 0xFF00 leaves 0x0100, so it is
    // on, while 0x0001 leaves 0.
    const auto on = [&] { return sim->Access([](SimStore& s) { return (s.passwordState & 0xFF00) != 0; }); };

    CDialogPasswdMgr dlg;
    dlg.EnsureBuilt();
    using namespace passwd_mgr;
    const auto click = [&](int id) {
        h.boxes.shown.clear();
        dlg.Ctrl<QPushButton>(id)->click();
    };
    EXPECT_EQ(dlg.Ctrl<QLineEdit>(IDC_SWITCHED_ON)->text(), "未开启");

    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "s3cret", true); };
    click(IDC_SWITCH_ON);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码设置成功，请牢记密码!"}));
    EXPECT_TRUE(on());
    // Kept for the comparison after the change. "s3cret" has 6 characters, but what the logger
    // stores has 32.
    const std::string kept = sim->Access([](SimStore& s) { return s.passwordHex; });
    EXPECT_EQ(kept.size(), 32u);  // the device got the cipher block, never the text
    EXPECT_EQ(dlg.Ctrl<QLineEdit>(IDC_SWITCHED_ON)->text(), "已开启");
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_SWITCH_ON)->isEnabled());

    h.modal.hook = [](QDialog& d) { return Change(d, "wrong", "n3w"); };
    click(IDC_CHANGE);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码修改失败，请确认旧密码是否正确!"}));
    h.modal.hook = [](QDialog& d) { return Change(d, "s3cret", "n3w"); };
    click(IDC_CHANGE);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码修改成功，请牢记新密码!"}));
    // The logger's stored value must differ, so the change is proved by more than the success
    // message.
    EXPECT_NE(sim->Access([](SimStore& s) { return s.passwordHex; }), kept);

    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "s3cret", false); };  // the old one no longer works
    click(IDC_SWITCH_OFF);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"关闭密码失败，请检查输入密码是否正确!"}));
    EXPECT_TRUE(on());
    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "n3w", false); };
    click(IDC_SWITCH_OFF);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码功能关闭成功!"}));
    EXPECT_FALSE(on());
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_SWITCH_ON)->isEnabled());

    // Forgotten: the device data out, the maker's unlock text in.
    h.modal.hook = [](QDialog& d) { return AnswerPrompt(d, "again", true); };
    click(IDC_SWITCH_ON);
    // The forgotten password command is enabled over USB only while a password is on, so the rest
    // would be pointless without it.
    ASSERT_TRUE(on());
    h.modal.hook = [&](QDialog& d) {
        using namespace forget_passwd;
        auto& forget = dynamic_cast<CDialogForgetPasswd&>(d);
        EXPECT_EQ(forget.Ctrl<QPlainTextEdit>(IDC_DEVICE_DATA)->toPlainText(), QString(128, QLatin1Char('R')));
        // The blank and the line break make 130 characters, which must be trimmed to the 128 the
        // logger compares with its reset code.
        forget.Ctrl<QPlainTextEdit>(IDC_UNLOCK)->setPlainText(QString::fromStdString(" " + unlock + "\n"));
        forget.Ctrl<QPushButton>(IDC_RESET)->click();
        return forget.result();
    };
    click(IDC_FORGOTTEN);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码功能重置成功，设备目前处于无密码状态!"}));
    // The reset switches the password off in the logger, and the open manager must show it without
    // being rebuilt.
    EXPECT_FALSE(on());
    EXPECT_EQ(dlg.Ctrl<QLineEdit>(IDC_SWITCHED_ON)->text(), "未开启");
    logger->Unplug(0);
}

}  // namespace
