// The network device data page: the FTP account and its set flags, the ftp
// address opened for a network device, and the cloud data dialog with the
// firmware rule of the cloud model.
#include "foundation/EventBus.h"
#include "app/config/FileTransferCfg.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/network/NetDeviceData.h"
#include "app/pages/network/NetDeviceDataIds.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/TestUtil.h"
#include "platform/ProfileIni.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

FtpAccountCfg StoredFtp(testkit::PageHarness& h) {
    FtpAccountCfg account;
    h.Cfg().GetFtpAccount(&account);
    return account;
}

void UseDevice(testkit::PageHarness& h, int kind, int model, const std::wstring& ip = L"192.168.0.7") {
    h.Devices().device.ConnKind = kind;
    h.Devices().device.Model = model;
    h.Devices().device.Ip = ip;
    h.Devices().device.CloudId = L"cloud-42";
}

class BusyRecorder : public IEventListener {
public:
    BusyRecorder() { CEventBus::GetInstance().Subscribe(EVT_DEVICE_BUSY, this); }
    ~BusyRecorder() override { CEventBus::GetInstance().Unsubscribe(EVT_DEVICE_BUSY, this); }
    void OnEvent(int, int a, int) override { states.push_back(a); }
    std::vector<int> states;
};

class ScriptedCloudData {
public:
    explicit ScriptedCloudData(std::function<void()> run) : m_saved(GetPageDialogs().cloudDeviceData) {
        GetPageDialogs().cloudDeviceData = [this, run = std::move(run)](QWidget*) {
            ++runs;
            run();
        };
    }
    ~ScriptedCloudData() { GetPageDialogs().cloudDeviceData = m_saved; }
    int runs = 0;

private:
    std::function<void(QWidget*)> m_saved;
};

TEST(NetDeviceData, AnEditSetsItsFlagAndAReloadClearsIt) {
    testkit::PageHarness h(8);
    h.Open(IDD_NET_DEVICE_DATA_PAGE);
    h.Type(IDC_NDD_USER, "operator");
    h.Save();
    FtpAccountCfg account = StoredFtp(h);
    EXPECT_EQ(account.UserSet, 1);
    EXPECT_EQ(account.PwSet, 0);
    EXPECT_EQ(account.User, "operator");

    // Back to an unmarked account: a reload forgets the edit.
    account.UserSet = 0;
    h.Cfg().SetFtpAccount(&account);
    h.Load();
    h.Save();
    EXPECT_EQ(StoredFtp(h).UserSet, 0);
    EXPECT_EQ(StoredFtp(h).PwSet, 0);
}

TEST(NetDeviceData, AnAccountReadAsSetStaysSet) {
    testkit::PageHarness h(8);
    FtpAccountCfg account;
    h.Cfg().GetFtpAccount(&account);
    account.PwSet = 1;
    account.Pw = "secret";
    h.Cfg().SetFtpAccount(&account);
    h.Open(IDD_NET_DEVICE_DATA_PAGE);
    EXPECT_EQ(h.Text(IDC_NDD_PASSWORD), "secret");
    h.Save();
    EXPECT_EQ(StoredFtp(h).PwSet, 1);
    EXPECT_EQ(StoredFtp(h).Pw, "secret");
}

// The account goes into the address percent-encoded, not as it stands: a
// ':' or '@' in a user name or password taken from a file would otherwise
// move the host the file manager is sent to.
TEST(NetDeviceData, TheFtpAddressUsesTheLoadedAccountEncoded) {
    testkit::PageHarness h(8);
    UseDevice(h, DevConnTervixNet, 8);
    FtpAccountCfg account;
    account.User = "us@er";
    account.Pw = "p@ss";
    h.Cfg().SetFtpAccount(&account);
    h.Open(IDD_NET_DEVICE_DATA_PAGE);
    EXPECT_EQ(h.Text(IDC_NDD_DEVICE), "192.168.0.7");
    h.Type(IDC_NDD_USER, "edited");  // not saved and loaded yet
    h.Click(IDC_NDD_VIEW);
    EXPECT_EQ(h.desktop.urls, (std::vector<std::wstring>{L"ftp://us%40er:p%40ss@192.168.0.7"}));
}

// The device's address comes from the network: only a dotted IPv4 address
// is put into an ftp address, so an answer cannot send the file manager elsewhere.
TEST(NetDeviceData, OnlyADottedAddressIsOpened) {
    for (const std::wstring ip : {L"host.example", L"192.168.0.7@evil", L""}) {
        testkit::PageHarness h(8);
        UseDevice(h, DevConnTervixNet, 8, ip);
        h.Open(IDD_NET_DEVICE_DATA_PAGE);
        h.Click(IDC_NDD_VIEW);
        EXPECT_TRUE(h.desktop.urls.empty());
    }
    EXPECT_EQ(CNetDeviceData::FtpAddress("a:b", "c", L"10.0.0.1"), L"ftp://a%3Ab:c@10.0.0.1");
}

// Before its first load the page uses the devices' factory account, which
// the program reads from config/device.ini ([Ftp] User and Password), not
// from its code: a password built into the program could be changed by
// nobody. The shipped file holds tervix / hollowmarket; without the file the
// account is empty.
TEST(NetDeviceData, TheFactoryAccountBeforeTheFirstLoadComesFromTheDeviceFile) {
    const auto shipped = plat::ReadProfileString(testkit::SourceDir() + "/app/files/config/device.ini", L"Ftp", L"User");
    const auto shippedPassword =
        plat::ReadProfileString(testkit::SourceDir() + "/app/files/config/device.ini", L"Ftp", L"Password");
    EXPECT_EQ(shipped, std::optional<std::wstring>(L"tervix"));
    EXPECT_EQ(shippedPassword, std::optional<std::wstring>(L"hollowmarket"));

    struct Case {
        const char* name;
        const char* file;  // nullptr: no config/device.ini
        const wchar_t* url;
    };
    const Case cases[] = {
        {"the shipped account", "[Ftp]\r\nUser=tervix\r\nPassword=hollowmarket\r\n",
         L"ftp://tervix:hollowmarket@192.168.0.7"},
        {"another account", "[Ftp]\r\nUser=op\r\nPassword=p@ss\r\n", L"ftp://op:p%40ss@192.168.0.7"},
        {"no file", nullptr, L"ftp://:@192.168.0.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::PageHarness h(8);
        const std::string path = h.Folder() + "/config/device.ini";
        if (c.file) ASSERT_TRUE(testkit::WriteFile(path, c.file));
        else std::filesystem::remove(path);
        UseDevice(h, DevConnTervixNet, 8);
        CNetDeviceData page;
        page.show();
        page.Ctrl<QPushButton>(IDC_NDD_VIEW)->click();
        EXPECT_EQ(h.desktop.urls, (std::vector<std::wstring>{c.url}));
    }
}

TEST(NetDeviceData, TheCloudModelNeedsNewerFirmware) {
    struct Case {
        int model;
        std::wstring firmware;
        bool enabled;
        int asked;
    } cases[] = {{16, L"V1.00.21", false, 1}, {16, L"V1.00.22", true, 1}, {15, L"V1.00.01", true, 0}};
    for (const Case& c : cases) {
        testkit::PageHarness h(c.model);
        UseDevice(h, DevConnCloud, c.model);
        NetDevInfo info;
        info.FwVersion = c.firmware;
        h.Devices().netDevInfo = info;
        h.Open(IDD_NET_DEVICE_DATA_PAGE);
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_NDD_VIEW)->isEnabled(), c.enabled) << c.model;
        EXPECT_EQ(h.Devices().CallCount("GetNetDevInfo"), c.asked) << c.model;
        EXPECT_EQ(h.Text(IDC_NDD_DEVICE), "cloud-42");
    }
}

TEST(NetDeviceData, TheCloudDialogRunsWhileTheDeviceIsBusy) {
    testkit::PageHarness h(15);
    UseDevice(h, DevConnCloud, 15);
    h.Open(IDD_NET_DEVICE_DATA_PAGE);
    for (bool throws : {false, true}) {
        BusyRecorder busy;
        ScriptedCloudData dialog([&] {
            EXPECT_EQ(busy.states, std::vector<int>{1});
            if (throws) throw std::runtime_error("dialog failed");
        });
        h.Click(IDC_NDD_VIEW);
        EXPECT_EQ(dialog.runs, 1);
        EXPECT_EQ(busy.states, (std::vector<int>{1, 0})) << "throws " << throws;
    }
    EXPECT_TRUE(h.desktop.urls.empty());
}

}  // namespace
