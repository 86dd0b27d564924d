// The cloud devices dialog over the program's device and cloud managers and
// a scripted cloud library.
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "app/pages/device/tests/CloudFixture.h"
#include "foundation/LangResource.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/VirtualScreen.h"
#include "testkit/Wait.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace cloud_devices {

namespace {

using cloudtest::Account;
using cloudtest::DeviceRow;
using cloudtest::LoopProbe;
using testkit::ClickIn;
using testkit::TextIn;
using testkit::TypeInto;

class CloudDevicesTest : public ::testing::Test, public cloudtest::CloudFixture {
protected:
    CloudDevicesTest() : CloudFixture(12) {}

    // The dialog as the main frame opens it, after its first refresh.
    void Open(CDialogCloudDevices& dlg) {
        dlg.EnsureBuilt();
        h.timers.Fire(&dlg, kFirstRefreshTimer);
        ASSERT_TRUE(Settle(dlg));
    }
    // A click whose cloud calls have all answered.
    void ClickAndSettle(CDialogCloudDevices& dlg, int id) {
        ClickIn(&dlg, id);
        ASSERT_TRUE(Settle(dlg));
    }
    CReportList* List(CDialogCloudDevices& dlg) { return dlg.Ctrl<CReportList>(IDC_LIST); }
    std::vector<bool> Enabled(CDialogCloudDevices& dlg) {
        std::vector<bool> on;
        for (int id : {IDC_CONNECT, IDC_REFRESH, IDC_DISCONNECT, IDC_ADD, IDC_DOWNLOAD, IDOK})
            on.push_back(dlg.Ctrl<QPushButton>(id)->isEnabled());
        on.push_back(dlg.Ctrl<QLineEdit>(IDC_CLOUD_ID)->isEnabled());
        return on;
    }
};

TEST_F(CloudDevicesTest, ConnectionStateFollowsTheLibrary) {
    struct Case {
        int connected, online;
        bool deviceOpen;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, 1, false, L"用户未登录"},
        {1, 1, false, L"MQTT已连接"},
        {1, 0, true, L"MQTT未连接"},
    };
    nvx->userData = Account({{"A1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.online);
        nvx->connected = c.connected;
        nvx->online = c.online;
        if (c.deviceOpen) {
            ASSERT_EQ(devices.OpenCloudDevice(0, 12), 1);
        }
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        const bool on = c.connected != 0;
        EXPECT_EQ(Enabled(dlg), (std::vector<bool>{!on, on, on, on, on, on, on}));
        EXPECT_EQ(TextIn(&dlg, IDC_STATE).toStdWString(), c.text);
        if (on) {
            // The MQTT question goes to the current device's handle, 0 without one.
            const auto asked = nvx->Commands().back();
            EXPECT_EQ(asked.command, NVX_CMD_IS_ONLINE);
            EXPECT_EQ(asked.handle, c.deviceOpen ? testkit::ScriptedNvx::HandleOf(0) : 0u);
        }
        // The state timer asks again.
        nvx->connected = 1 - c.connected;
        h.timers.Fire(&dlg, kStateTimer);
        EXPECT_EQ(dlg.Ctrl<QPushButton>(IDC_CONNECT)->isEnabled(), on);
    }
}

TEST_F(CloudDevicesTest, LoginFailsAloneOrKeepsTheAccount) {
    nvx->connected = 0;
    settings.User = L"old";
    settings.Pass = L"old-pw";
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    EXPECT_EQ(TextIn(&dlg, IDC_USER), "old");
    EXPECT_EQ(dlg.Ctrl<QLineEdit>(IDC_PASSWORD)->echoMode(), QLineEdit::Password);

    TypeInto(&dlg, IDC_USER, "alice");
    TypeInto(&dlg, IDC_PASSWORD, "s3cret");
    nvx->connectResult = 3;
    ClickAndSettle(dlg, IDC_CONNECT);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"登录失败：用户名或密码错误。"}));
    EXPECT_EQ(settings.User, L"old");
    EXPECT_EQ(settings.Pass, L"old-pw");
    EXPECT_EQ(nvx->CountOf(NVX_CMD_IS_ONLINE), 0);

    h.boxes.shown.clear();
    nvx->connectResult = 0;
    nvx->connected = 1;
    nvx->userData = Account({{"A1"}, {"A2"}});
    ClickAndSettle(dlg, IDC_CONNECT);
    EXPECT_TRUE(h.boxes.shown.empty());
    ASSERT_EQ(nvx->logins.back(), (std::pair<std::string, std::string>{"alice", "s3cret"}));
    EXPECT_EQ(List(dlg)->RowCount(), 2);
    ClickIn(&dlg, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(settings.User, L"alice");
    EXPECT_EQ(settings.Pass, L"s3cret");
    EXPECT_EQ(nvx->disconnects, 0);  // closing keeps the account logged in
}

// Every way a log-in fails is told as what it is, as for the device list.
TEST_F(CloudDevicesTest, ALogInThatFailsSaysWhy) {
    struct Case {
        int result, error;
        std::uint32_t status;
        const wchar_t* text;
    };
    const Case cases[] = {
        {3, NVX_REQ_OK, 200, L"登录失败：用户名或密码错误。"},
        {2, NVX_REQ_TIMEOUT, 0, L"登录失败：服务器没有在规定时间内应答。"},
        {2, NVX_REQ_UNREACHABLE, 0, L"登录失败：无法与服务器建立安全连接。"},
        {2, NVX_REQ_CUT, 200, L"登录失败：应答在结束前中断了。"},
        {2, NVX_REQ_TOO_LARGE, 200, L"登录失败：应答过大。"},
        {2, NVX_REQ_UNREADABLE, 0, L"登录失败：服务器的应答无法读取。"},
        {1, NVX_REQ_UNREADABLE, 200, L"登录失败：服务器的应答无法读取。"},
        {1, NVX_REQ_REFUSED, 500, L"登录失败：服务器拒绝了请求（HTTP 500）。"},
        {4, NVX_REQ_OK, 200, L"登录失败：无法连接到设备消息服务器（MQTT）。"},
        {2, NVX_REQ_OK, 0, L"登录失败：原因不明。"},
    };
    nvx->connected = 0;
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << "/" << c.error);
        h.boxes.shown.clear();
        nvx->connectResult = c.result;
        nvx->requestError = c.error;
        nvx->requestStatus = c.status;
        ClickAndSettle(dlg, IDC_CONNECT);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.text}));
        EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_CONNECT)->isEnabled());
    }
    h.boxes.shown.clear();
    h.SetLanguage(testkit::UiLanguage::English);
    nvx->connectResult = 3;
    ClickAndSettle(dlg, IDC_CONNECT);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"Login failed: the user name or the password is wrong."}));
}

// A log-in or a device list that waits for the server says so, and the user
// may stop it: the window goes back to where it was, without a message.
TEST_F(CloudDevicesTest, AWaitingLogInOrListSaysSoAndCanBeStopped) {
    nvx->connected = 0;
    nvx->userData = Account({{"A1"}});
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    auto on = [&](int id) { return dlg.Ctrl<QPushButton>(id)->isEnabled(); };
    EXPECT_FALSE(on(IDC_STOP));

    nvx->accountGate.Close();
    ClickIn(&dlg, IDC_CONNECT);
    ASSERT_TRUE(nvx->accountGate.WaitHeld());
    ASSERT_TRUE(Pump([&] { return TextIn(&dlg, IDC_STATE) == "正在登录..."; }));
    h.timers.Fire(&dlg, kStateTimer);  // the state timer keeps the line
    EXPECT_EQ(TextIn(&dlg, IDC_STATE), "正在登录...");
    EXPECT_TRUE(on(IDC_STOP));
    EXPECT_FALSE(on(IDC_CONNECT));
    ClickIn(&dlg, IDC_STOP);
    ASSERT_TRUE(Settle(dlg));
    EXPECT_EQ(nvx->cancels, 1);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(TextIn(&dlg, IDC_STATE), "用户未登录");
    EXPECT_TRUE(on(IDC_CONNECT));
    EXPECT_FALSE(on(IDC_STOP));

    // Logged in: the list waits, and is stopped; the rows shown stay.
    nvx->connected = 1;
    ClickAndSettle(dlg, IDC_CONNECT);
    ASSERT_EQ(List(dlg)->RowCount(), 1);
    nvx->accountGate.Close();
    ClickIn(&dlg, IDC_REFRESH);
    ASSERT_TRUE(nvx->accountGate.WaitHeld());
    ASSERT_TRUE(Pump([&] { return TextIn(&dlg, IDC_STATE) == "正在读取设备列表..."; }));
    EXPECT_TRUE(on(IDC_STOP));
    ClickIn(&dlg, IDC_STOP);
    ASSERT_TRUE(Settle(dlg));
    EXPECT_EQ(nvx->cancels, 2);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(List(dlg)->RowCount(), 1);
    EXPECT_EQ(TextIn(&dlg, IDC_STATE), "MQTT已连接");
    EXPECT_FALSE(on(IDC_STOP));

    // As it looks while it waits, in each language.
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(language);
        CDialogCloudDevices shown(&cloud);
        Open(shown);
        nvx->accountGate.Close();
        ClickIn(&shown, IDC_REFRESH);
        ASSERT_TRUE(nvx->accountGate.WaitHeld());
        testkit::ShotIfAsked(&shown, language == testkit::UiLanguage::English ? "cloud_devices_listing_en"
                                                                             : "cloud_devices_listing_zh");
        nvx->accountGate.Open();
        ASSERT_TRUE(Settle(shown));
    }
}

TEST_F(CloudDevicesTest, ListRowsAndTicks) {
    std::vector<DeviceRow> rows(150, DeviceRow{"X"});
    rows[0] = {"A1", "TERVIXFD-PB1", 0, "V1.00.30", "north"};
    rows[1] = {"", "TERVIX-KE2", 3, "V2.1", "south"};
    rows[2] = {"A3"};
    NVX_UserData account = Account(rows);
    std::memset(account.devices[1].devid, 'Z', sizeof account.devices[1].devid);  // no terminator
    nvx->userData = account;
    DevConnectInfo preset;
    preset.CloudId = L"A3";
    preset.Ip = L"kept";

    CDialogCloudDevices dlg(&cloud);
    dlg.SetSelectedDevice(preset);
    Open(dlg);
    CReportList* list = List(dlg);
    ASSERT_EQ(list->RowCount(), 100);
    const QStringList first{"1", "north", "A1", "TERVIXFD-PB1", "在线", "SN0", "V1.00", "V1.00.30"};
    for (int column = 0; column < first.size(); ++column) EXPECT_EQ(list->Text(0, column), first[column]);
    EXPECT_EQ(list->Text(1, 2), QString(64, 'Z'));
    EXPECT_EQ(list->Text(1, 4), "离线");
    EXPECT_EQ(list->Text(99, 0), "100");
    EXPECT_TRUE(list->IsChecked(2));
    EXPECT_FALSE(list->IsChecked(0));

    // One ticked row at a time.
    list->SetChecked(0, true);
    EXPECT_FALSE(list->IsChecked(2));
    list->SetChecked(5, true);
    EXPECT_FALSE(list->IsChecked(0));

    // A failed fetch keeps the list (and says why: ListFailuresSayWhy).
    nvx->userData.reset();
    ClickAndSettle(dlg, IDC_REFRESH);
    EXPECT_EQ(list->RowCount(), 100);
    h.boxes.shown.clear();

    // Batch mode keeps every tick.
    nvx->userData = account;
    CDialogCloudDevices batch(&cloud);
    batch.batchMode = 1;
    Open(batch);
    for (int row : {0, 3, 4}) List(batch)->SetChecked(row, true);
    EXPECT_TRUE(List(batch)->IsChecked(0) && List(batch)->IsChecked(3) && List(batch)->IsChecked(4));
}

TEST_F(CloudDevicesTest, OpenChecksInOrder) {
    nvx->userData = Account({{"KE3", "TERVIX-KE3"}, {"OFF", "TERVIX-KE2", 1}, {"NO", "TERVIXFD-PB2"}, {"OK", "TERVIXFD-PC2"}});
    nvx->refusedOpens = {2};
    struct Case {
        int row;  // -1: nothing ticked
        const wchar_t* message;
    };
    const Case cases[] = {
        {-1, L"请先选择要使用的设备!"},
        {0, L"不支持选中的设备，请选择其他设备!"},
        {1, L"设备不在线，等等待设备在线后再试!"},
        {2, L"打开设备失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        h.boxes.shown.clear();
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        if (c.row >= 0) List(dlg)->SetChecked(c.row, true);
        ClickAndSettle(dlg, IDOK);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.message}));
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetSelectedDevice().Model, -1);
    }
    DevConnectInfo preset;
    preset.Mac = L"kept";
    CDialogCloudDevices dlg(&cloud);
    dlg.SetSelectedDevice(preset);
    Open(dlg);
    List(dlg)->SetChecked(3, true);
    ClickAndSettle(dlg, IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const DevConnectInfo chosen = dlg.GetSelectedDevice();
    EXPECT_EQ(chosen.Model, 17);
    EXPECT_EQ(chosen.ConnKind, DevConnCloud);
    EXPECT_EQ(chosen.CloudId, L"OK");
    EXPECT_EQ(chosen.Mac, L"kept");
    EXPECT_EQ(cloud.GetHandle(), testkit::ScriptedNvx::HandleOf(3));
    EXPECT_EQ(cloud.GetModel(), 17);
}

TEST_F(CloudDevicesTest, TheWindowAnswersWhileACloudCallWaits) {
    // Each button's cloud call is held in the library; the click returns at
    // once, the event loop goes on, and the answer is taken when it comes.
    struct Case {
        const char* name;
        int button;
        std::function<bool(CDialogCloudDevices&)> answered;
    };
    const Case cases[] = {
        {"log-in", IDC_CONNECT, [this](CDialogCloudDevices& d) { return !nvx->logins.empty() && List(d)->RowCount() == 2; }},
        {"device list", IDC_REFRESH, [this](CDialogCloudDevices& d) { return List(d)->RowCount() == 2; }},
        {"adding a device", IDC_ADD, [this](CDialogCloudDevices&) { return h.boxes.shown.size() == 1; }},
        {"opening the device", IDOK, [](CDialogCloudDevices& d) { return d.result() == QDialog::Accepted; }},
        {"log-out", IDC_DISCONNECT, [this](CDialogCloudDevices&) { return nvx->disconnects == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nvx->connected = c.button == IDC_CONNECT ? 0 : 1;
        nvx->logins.clear();
        nvx->disconnects = 0;
        h.boxes.shown.clear();
        h.boxes.answers = {IDNO};
        nvx->userData = Account({{"A1"}});
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        List(dlg)->SetChecked(0, true);
        nvx->userData = Account({{"A1"}, {"A2"}});
        if (c.button == IDC_CONNECT) nvx->connected = 1;  // once the log-in has run
        nvx->accountGate.Close();
        LoopProbe probe;
        ClickIn(&dlg, c.button);
        // Back from the click while the library still holds the call.
        EXPECT_TRUE(nvx->accountGate.WaitHeld());
        EXPECT_TRUE(Pump([&] { return probe.ticks >= 5; }));
        EXPECT_TRUE(dlg.IsBusy());
        for (int id : {IDC_CONNECT, IDC_REFRESH, IDC_ADD, IDC_DISCONNECT, IDC_DOWNLOAD, IDOK})
            EXPECT_FALSE(dlg.Ctrl<QPushButton>(id)->isEnabled()) << id;
        EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDCANCEL)->isEnabled());
        nvx->accountGate.Open();
        ASSERT_TRUE(Settle(dlg));
        EXPECT_TRUE(c.answered(dlg));
    }
}

TEST_F(CloudDevicesTest, ClosingLetsGoOfAWaitingLogIn) {
    nvx->connected = 0;
    settings.User = L"old";
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    TypeInto(&dlg, IDC_USER, "alice");
    nvx->connectResult = 3;
    nvx->accountGate.Close();
    ClickIn(&dlg, IDC_CONNECT);
    ASSERT_TRUE(nvx->accountGate.WaitHeld());
    ClickIn(&dlg, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    nvx->accountGate.Open();
    ASSERT_TRUE(cloud.Lane().WaitIdle(testkit::kHangBound));
    QCoreApplication::processEvents();
    // The refused log-in ended on the lane; the closed window says nothing of it.
    EXPECT_EQ(nvx->logins.size(), 1u);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(settings.User, L"old");
}

TEST_F(CloudDevicesTest, ADeviceListThatCannotBeReadSaysWhy) {
    // Logged in, and the list fails: the table stays empty, log-out stays
    // possible, and a message says that the list could not be read and why.
    struct Case {
        int error;
        std::uint32_t status;
        const wchar_t* text;
    };
    const Case cases[] = {
        {NVX_REQ_TIMEOUT, 0, L"无法读取设备列表：服务器没有在规定时间内应答。"},
        {NVX_REQ_UNREACHABLE, 0, L"无法读取设备列表：无法与服务器建立安全连接。"},
        {NVX_REQ_CUT, 200, L"无法读取设备列表：应答在结束前中断了。"},
        {NVX_REQ_REFUSED, 401, L"无法读取设备列表：服务器拒绝了请求（HTTP 401）。"},
        {NVX_REQ_UNREADABLE, 200, L"无法读取设备列表：应答不是可以读取的设备列表。"},
        {NVX_REQ_TOO_LARGE, 200, L"无法读取设备列表：应答过大。"},
        {NVX_REQ_OK, 0, L"无法读取设备列表：原因不明。"},
    };
    nvx->userData.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        h.boxes.shown.clear();
        nvx->requestError = c.error;
        nvx->requestStatus = c.status;
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.text}));
        EXPECT_EQ(List(dlg)->RowCount(), 0);
        EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_DISCONNECT)->isEnabled());
    }
    h.boxes.shown.clear();
    h.SetLanguage(testkit::UiLanguage::English);
    nvx->requestError = NVX_REQ_REFUSED;
    nvx->requestStatus = 503;
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    EXPECT_EQ(h.boxes.Texts(),
              (std::vector<std::wstring>{L"The device list could not be read: the server refused the request (HTTP 503)."}));
}

TEST_F(CloudDevicesTest, AddDeviceAnswers) {
    struct Case {
        int result;
        bool listed;      // the account listed a device before
        const wchar_t* message;
    };
    const Case cases[] = {
        {0, true, L"设备添加成功！是否要刷新设备列表？"},
        {0, false, L"设备添加成功！是否要刷新设备列表？"},
        {7, true, L"设备ID无效，请检查ID后重新输入!"},
        {22, true, L"该设备已被添加!"},
        {3, true, L"添加设备到账户失败，请尝试使用网页云平台添加设备!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        h.boxes.shown.clear();
        nvx->logins.clear();
        nvx->disconnects = 0;
        nvx->userData = Account(c.listed ? std::vector<DeviceRow>{{"A1"}} : std::vector<DeviceRow>{});
        nvx->addDeviceResult = c.result;
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        nvx->userData = Account({{"A1"}, {"B2"}});
        TypeInto(&dlg, IDC_CLOUD_ID, "0103AB");
        ClickAndSettle(dlg, IDC_ADD);
        EXPECT_EQ(nvx->addedDevices.back(), (std::pair<std::string, std::string>{"0103AB", "tervix-kgx"}));
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.message}));
        const bool added = c.result == 0;
        EXPECT_EQ(List(dlg)->RowCount(), added ? 2 : c.listed ? 1 : 0);
        // An account that listed nothing logs out and in again.
        EXPECT_EQ(nvx->disconnects, added && !c.listed ? 1 : 0);
        EXPECT_EQ(nvx->logins.size(), added && !c.listed ? 1u : 0u);
    }
    // No: nothing is fetched again.
    h.boxes.answers = {IDNO};
    nvx->addDeviceResult = 0;
    nvx->userData = Account({{"A1"}});
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    nvx->userData = Account({{"A1"}, {"B2"}});
    ClickAndSettle(dlg, IDC_ADD);
    EXPECT_EQ(List(dlg)->RowCount(), 1);
}

TEST_F(CloudDevicesTest, DownloadNeedsANewEnoughPB1) {
    nvx->userData = Account({{"P1", "TERVIXFD-PB1", 0, "V1.00.21"}, {"P2", "TERVIXFD-PB1", 0, "V1.00.22"}});
    CDialogCloudDevices dlg(&cloud);
    Open(dlg);
    List(dlg)->SetChecked(0, true);
    ClickAndSettle(dlg, IDC_DOWNLOAD);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"不支持选中的设备，请选择其他设备!"}));
    EXPECT_TRUE(h.modal.runs.empty());
    EXPECT_EQ(cloud.GetHandle(), testkit::ScriptedNvx::HandleOf(0));  // opened all the same
    EXPECT_EQ(dlg.GetSelectedDevice().CloudId, L"P1");

    List(dlg)->SetChecked(1, true);
    ClickAndSettle(dlg, IDC_DOWNLOAD);
    EXPECT_EQ(h.modal.runs, (std::vector<QString>{"191"}));
    EXPECT_EQ(cloud.GetHandle(), testkit::ScriptedNvx::HandleOf(1));
    EXPECT_NE(dlg.result(), QDialog::Accepted);  // the dialog stays open
}

TEST_F(CloudDevicesTest, WebPlatformLink) {
    struct Case {
        const wchar_t* host;
        std::vector<std::wstring> opened;
    };
    const Case cases[] = {
        {L"cloud.example.com", {L"https://cloud.example.com"}},
        {L"cloud.example.com/evil?x=1", {}},
        {L"user@cloud.example.com", {}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        h.desktop.urls.clear();
        settings.HTTPServer = c.host;
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        emit dlg.Ctrl<QLabel>(IDC_LINK)->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(h.desktop.urls, c.opened) << QString::fromStdWString(c.host).toStdString();
    }
}

// While the connection to the device message server is down, nobody knows
// which devices are online: the list says so instead of keeping the states it
// read, and asks the server again once the connection is back.
TEST_F(CloudDevicesTest, TheListSaysWhatIsKnownWhileTheMessageLinkIsDown) {
    nvx->userData = Account({{"U0"}, {"U1", "TERVIX-KE2", 1}});
    struct Case {
        testkit::UiLanguage language;
        std::vector<QString> read, down;
    };
    const Case cases[] = {
        {testkit::UiLanguage::Chinese, {"在线", "离线"}, {"未知", "未知"}},
        {testkit::UiLanguage::English, {"Online", "Offline"}, {"Unknown", "Unknown"}},
    };
    for (const Case& c : cases) {
        h.SetLanguage(c.language);
        nvx->online = 1;
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        dlg.show();
        auto statuses = [&] {
            std::vector<QString> out;
            for (int row = 0; row < List(dlg)->RowCount(); ++row) out.push_back(List(dlg)->Text(row, kStatusColumn));
            return out;
        };
        h.timers.Fire(&dlg, kStateTimer);
        EXPECT_EQ(statuses(), c.read);
        nvx->online = 0;
        h.timers.Fire(&dlg, kStateTimer);
        EXPECT_EQ(statuses(), c.down);
        EXPECT_GE(List(dlg)->columnWidth(kStatusColumn), List(dlg)->fontMetrics().horizontalAdvance(c.down[0]))
            << "the state shows whole";
        testkit::ShotIfAsked(&dlg, c.language == testkit::UiLanguage::English ? "cloud_devices_link_down_en"
                                                                              : "cloud_devices_link_down_zh");
        // Still down: nothing is asked; back: the list is read again.
        nvx->accountGate.Close();
        h.timers.Fire(&dlg, kStateTimer);
        EXPECT_FALSE(dlg.IsBusy());
        nvx->online = 1;
        nvx->userData = Account({{"U0", "TERVIX-KE2", 1}, {"U1"}});
        h.timers.Fire(&dlg, kStateTimer);
        EXPECT_TRUE(dlg.IsBusy());
        nvx->accountGate.Open();
        ASSERT_TRUE(Settle(dlg));
        EXPECT_EQ(statuses(), (std::vector<QString>{c.read[1], c.read[0]}));
        nvx->userData = Account({{"U0"}, {"U1", "TERVIX-KE2", 1}});
    }
}

// Another copy of the program on the same account holds the device message
// connection, and the library has given its own up: the state says why, the
// timers leave it so, and the refresh button, OK and Download ask before they
// take it back, saying that the other copy's cloud work stops. Not taken back,
// the list is read from the server and nothing opens. A connection lost for
// another reason is made again by the refresh button without a question.
TEST_F(CloudDevicesTest, AConnectionGivenUpToAnotherCopyIsTakenBackOnlyOnTheUsersWord) {
    nvx->userData = Account({{"U0"}});
    struct Case {
        testkit::UiLanguage language;
        std::wstring takenOver, why, ask, connected;
    };
    const Case cases[] = {
        {testkit::UiLanguage::Chinese, L"MQTT被另一程序副本占用",
         L"另一个程序副本正以此账户连接云平台，因此本程序未连接。点击“刷新设备列表”时会询问是否由本程序收回连接；收回后，"
         L"另一副本正在进行的云端工作将会中断。",
         L"另一个程序副本正以此账户连接云平台。要由本程序收回连接吗？另一副本正在进行的云端工作（下载、固件升级、命令）将会中断。",
         L"MQTT已连接"},
        {testkit::UiLanguage::English, L"MQTT used by another copy",
         L"Another copy of the program is connected to the cloud with this account, so this copy is not. Refresh List "
         L"asks whether this copy should take the connection back; the other copy's cloud work then stops.",
         L"Another copy of the program is connected to the cloud with this account. Take the connection back for "
         L"this copy? The other copy's cloud work (downloads, firmware updates, commands) will stop.",
         L"MQTT connected"},
    };
    for (const Case& c : cases) {
        h.SetLanguage(c.language);
        nvx->online = 0;
        nvx->takenOver = 1;
        nvx->mqttReconnects = 0;
        nvx->opened.clear();
        h.boxes.shown.clear();
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        dlg.show();
        EXPECT_EQ(TextIn(&dlg, IDC_STATE).toStdWString(), c.takenOver);
        auto* state = dlg.Ctrl<QLineEdit>(IDC_STATE);
        EXPECT_EQ(state->toolTip().toStdWString(), c.why);
        EXPECT_GE(state->contentsRect().width(), state->fontMetrics().horizontalAdvance(state->text()))
            << "the state shows whole";
        testkit::ShotIfAsked(&dlg, c.language == testkit::UiLanguage::English ? "cloud_devices_taken_over_en"
                                                                              : "cloud_devices_taken_over_zh");
        h.timers.Fire(&dlg, kStateTimer);
        EXPECT_EQ(TextIn(&dlg, IDC_STATE).toStdWString(), c.takenOver);
        EXPECT_EQ(nvx->mqttReconnects, 0) << "only the user asks to connect again";

        // Asked, and not taken back: the list is read, the connection left to the other copy.
        nvx->userData = Account({{"U0"}, {"U1"}});
        h.boxes.answers = {IDNO};
        ClickAndSettle(dlg, IDC_REFRESH);
        ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{c.ask});
        EXPECT_EQ(h.boxes.shown.back().style & 0x0F, MB_YESNO);
        if (std::getenv("LS_SHOTS_DIR")) {
            // The box as the program shows it, Qt's own buttons in the language chosen.
            const bool english = c.language == testkit::UiLanguage::English;
            QTranslator qt;
            if (!english && qt.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
                QCoreApplication::installTranslator(&qt);
            const auto& asked = h.boxes.shown.back();
            const auto box = CQtMessageBoxHost::CreateBox(&dlg, asked.caption, asked.text, asked.style);
            testkit::ShotIfAsked(box.get(), english ? "cloud_devices_take_back_en" : "cloud_devices_take_back_zh");
            QCoreApplication::removeTranslator(&qt);
        }
        EXPECT_EQ(nvx->mqttReconnects, 0);
        EXPECT_EQ(List(dlg)->RowCount(), 2) << "the list is read all the same";
        EXPECT_EQ(TextIn(&dlg, IDC_STATE).toStdWString(), c.takenOver);
        // Nor by opening a device: nothing opens, and no failure is claimed.
        List(dlg)->SetChecked(1, true);
        h.boxes.answers = {IDNO};
        ClickAndSettle(dlg, IDOK);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.ask, c.ask}));
        EXPECT_TRUE(nvx->opened.empty());
        EXPECT_TRUE(dlg.isVisible());

        // Taken back on the user's word, then the device opens.
        h.boxes.answers = {IDYES};
        ClickAndSettle(dlg, IDOK);
        EXPECT_EQ(nvx->mqttReconnects, 1);
        EXPECT_EQ(nvx->opened, std::vector<std::uint32_t>{1});
        EXPECT_EQ(h.boxes.shown.size(), 3u);

        // A connection lost for another reason says only that, and the refresh
        // button makes it again without asking.
        CDialogCloudDevices again(&cloud);
        Open(again);
        nvx->online = 0;
        h.timers.Fire(&again, kStateTimer);
        EXPECT_EQ(TextIn(&again, IDC_STATE).toStdWString(), LoadLangString(IDS_MQTT_NOT_CONNECTED));
        EXPECT_TRUE(again.Ctrl<QLineEdit>(IDC_STATE)->toolTip().isEmpty());
        ClickAndSettle(again, IDC_REFRESH);
        EXPECT_EQ(nvx->mqttReconnects, 2);
        EXPECT_EQ(h.boxes.shown.size(), 3u) << "nothing to ask";
        h.timers.Fire(&again, kStateTimer);
        EXPECT_EQ(TextIn(&again, IDC_STATE).toStdWString(), c.connected);
        nvx->userData = Account({{"U0"}});
    }
}

// The list read again, by the user or because the message connection came
// back, keeps the rows the user ticked; a device no longer listed is gone.
TEST_F(CloudDevicesTest, AListReadAgainKeepsTheTickedRows) {
    nvx->userData = Account({{"A1"}, {"A2"}, {"A3"}});
    DevConnectInfo preset;
    preset.CloudId = L"A3";
    CDialogCloudDevices dlg(&cloud);
    dlg.SetSelectedDevice(preset);
    Open(dlg);
    auto ticked = [&](CDialogCloudDevices& d) {
        std::vector<int> rows;
        for (int row = 0; row < List(d)->RowCount(); ++row)
            if (List(d)->IsChecked(row)) rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(ticked(dlg), std::vector<int>{2});
    List(dlg)->SetChecked(0, true);
    EXPECT_EQ(ticked(dlg), std::vector<int>{0});
    // The connection drops and comes back: the list is read again.
    nvx->online = 0;
    h.timers.Fire(&dlg, kStateTimer);
    nvx->online = 1;
    nvx->userData = Account({{"A0"}, {"A1"}, {"A2"}, {"A3"}});
    h.timers.Fire(&dlg, kStateTimer);
    ASSERT_TRUE(Settle(dlg));
    EXPECT_EQ(ticked(dlg), std::vector<int>{1});
    // Still one ticked row at a time.
    List(dlg)->SetChecked(3, true);
    EXPECT_EQ(ticked(dlg), std::vector<int>{3});
    List(dlg)->SetChecked(3, false);
    ClickAndSettle(dlg, IDC_REFRESH);
    EXPECT_EQ(ticked(dlg), std::vector<int>{}) << "unticked stays unticked";
    List(dlg)->SetChecked(2, true);
    nvx->userData = Account({{"A0"}, {"A1"}});
    ClickAndSettle(dlg, IDC_REFRESH);
    EXPECT_EQ(ticked(dlg), std::vector<int>{});

    // Batch mode keeps every tick.
    nvx->userData = Account({{"A1"}, {"A2"}, {"A3"}});
    CDialogCloudDevices batch(&cloud);
    batch.batchMode = 1;
    Open(batch);
    for (int row : {0, 2}) List(batch)->SetChecked(row, true);
    ClickAndSettle(batch, IDC_REFRESH);
    EXPECT_EQ(ticked(batch), (std::vector<int>{0, 2}));
}

TEST_F(CloudDevicesTest, BatchModeReturnsTheOpenedRows) {
    nvx->userData = Account({{"B0"}, {"B1"}, {"B2", "TERVIX-KE2", 1}, {"B3"}});
    nvx->refusedOpens = {3};
    {
        CDialogCloudDevices dlg(&cloud);
        dlg.batchMode = 1;
        Open(dlg);
        ClickAndSettle(dlg, IDOK);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.batchDevices.empty());
        EXPECT_TRUE(h.boxes.shown.empty());
    }
    CDialogCloudDevices dlg(&cloud);
    dlg.batchMode = 1;
    Open(dlg);
    for (int row = 0; row < 4; ++row) List(dlg)->SetChecked(row, true);
    ClickAndSettle(dlg, IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(dlg.batchDevices.size(), 2u);
    EXPECT_EQ(dlg.batchDevices.at(0).CloudId, L"B0");
    EXPECT_EQ(dlg.batchDevices.at(1).Model, 12);
    EXPECT_EQ(dlg.batchDevices.at(1).ConnKind, DevConnCloud);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设备不在线，等等待设备在线后再试!", L"打开设备失败!"}));
    // Batch handles stay beside the current device.
    EXPECT_EQ(cloud.GetHandle(), 0u);
    EXPECT_EQ(devices.SetBatchDeviceConfig(1, "x", 1), 0);

    testkit::ShotIfAsked(&dlg, "cloud_devices_zh");
    // A window opened in English, as an English user sees it.
    h.SetLanguage(testkit::UiLanguage::English);
    testkit::ShotIfAsked(&dlg, "cloud_devices_switched_en");
    CDialogCloudDevices english(&cloud);
    english.batchMode = 1;
    Open(english);
    testkit::ShotIfAsked(&english, "cloud_devices_en");
    h.SetLanguage(testkit::UiLanguage::Chinese);
    testkit::ShotIfAsked(&english, "cloud_devices_switched_zh");
}

// On a laptop's screen a listed account shows whole, opened in either
// language and switched to the other: the window takes the room the new texts
// need, no button or link is cut and nothing scrolls sideways.
TEST_F(CloudDevicesTest, AListedAccountShowsWholeOpenedOrSwitched) {
    RUN_ON_VIRTUAL_SCREEN("CLOUD_DEVICES_FIT_ON_XVFB", "1366x768x24");
    nvx->userData = Account({{"F0"}, {"F1"}, {"F2", "TERVIX-KE2", 1}});
    for (const auto opened : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        const bool english = opened == testkit::UiLanguage::English;
        SCOPED_TRACE(english ? "opened in English" : "opened in Chinese");
        h.SetLanguage(opened);
        CDialogCloudDevices dlg(&cloud);
        Open(dlg);
        dlg.show();
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "switched" : "as opened");
            ASSERT_TRUE(testkit::SettleWindow(&dlg));
            ASSERT_EQ(List(dlg)->RowCount(), 3);
            const auto problems = testkit::ShownWindowProblems(&dlg, english != (pass == 1));
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
            if (pass == 0) h.SetLanguage(english ? testkit::UiLanguage::Chinese : testkit::UiLanguage::English);
        }
        dlg.hide();
    }
}

}  // namespace

}  // namespace cloud_devices
