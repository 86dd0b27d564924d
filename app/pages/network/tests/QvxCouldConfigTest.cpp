// The maker-cloud page: default and custom server, the server and port
// limits, the synchronisation items, the upload sources and their tabs, and
// the source events of the other pages.
#include "foundation/EventBus.h"
#include "app/config/IniUploadSections.h"
#include "app/kit/TabHost.h"
#include "app/pages/network/DialogCANQvxCloudEnable.h"
#include "app/pages/network/QvxCouldConfig.h"
#include "app/pages/network/QvxCouldConfigIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// The tests put cloud settings into the configuration, open the page, act on its controls, save,
// and read the configuration back. The order matters: values set after the opening reach the
// controls through a load, and edits reach the configuration through a save. Some rules act while
// typing, some when a field is left and some on save, so the tests choose between typing, leaving
// an edit and setting its text by code. The last ones cover the channel tabs, events from other
// pages and what the model or the connection greys.
constexpr int kQvxCouldConfigModel = 3;

// Reads the configuration and not the edits, so a change on the page shows up here after a save.
std::pair<std::wstring, int> StoredServer(testkit::PageHarness& h) {
    std::wstring url;
    int port = 0;
    h.Cfg().GetIotServer(&url, &port);
    return {url, port};
}

TEST(QvxCouldConfig, TheDefaultServerStaysTheDefault) {
    testkit::PageHarness h(kQvxCouldConfigModel);
    h.Cfg().SetIotEnable(1);
    // The stored pair equals the default, and that leaves the custom box unticked.
    h.Cfg().SetIotServer(DefaultIotServer(), DefaultIotPort());
    h.Open(IDD_QVX_CLOUD_PAGE);
    EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_QC_CUSTOM_SERVER)->isChecked());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_SERVER)->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_PORT)->isEnabled());
    // setText works on a disabled edit too. The save has to go by the unticked box and write the
    // default pair, whatever text the edit holds.
    h.Ctrl<QLineEdit>(IDC_QC_SERVER)->setText("other.example");
    h.Save();
    EXPECT_EQ(StoredServer(h), std::make_pair(DefaultIotServer(), DefaultIotPort()));
}

TEST(QvxCouldConfig, ACustomServerIsLimited) {
    testkit::PageHarness h(kQvxCouldConfigModel);
    h.Open(IDD_QVX_CLOUD_PAGE);
    h.Tick(IDC_QC_CUSTOM_SERVER, true);
    h.Type(IDC_QC_SERVER, QString(70, QLatin1Char('s')));
    EXPECT_EQ(h.Text(IDC_QC_SERVER).size(), 63);
    struct Case {
        QString typed;
        int saved;
    } cases[] = {{"0", 1}, {"70000", 65535}, {"8443", 8443}};
    for (const Case& c : cases) {
        // Set by code, the text is neither typed nor left, so the save itself must bring it into
        // range: 0 becomes 1 and 70000 becomes 65535.
        h.Ctrl<QLineEdit>(IDC_QC_PORT)->setText(c.typed);
        h.Save();
        EXPECT_EQ(StoredServer(h).second, c.saved) << c.typed.toStdString();
    }
    EXPECT_EQ(StoredServer(h).first, std::wstring(63, L's'));
    // A long address read from the file is cut as well.
    h.Cfg().SetIotServer(std::wstring(70, L'u'), 1234);
    // Nothing is edited between this load and the save, so the cut from 70 to 63 characters does
    // not depend on typing.
    h.Load();
    h.Save();
    EXPECT_EQ(StoredServer(h).first, std::wstring(63, L'u'));
}

TEST(QvxCouldConfig, CloudOffLeavesTheSynchronisation) {
    testkit::PageHarness h(kQvxCouldConfigModel);
    h.Cfg().SetIotEnable(1);
    h.Cfg().SetIotAutoSyncTime(1);
    h.Cfg().SetIotAutoSyncParam(120, 5);
    h.Open(IDD_QVX_CLOUD_PAGE);
    EXPECT_TRUE(h.Ctrl<QCheckBox>(IDC_QC_SYNC)->isChecked());
    EXPECT_EQ(h.Text(IDC_QC_SYNC_INTERVAL), "120");
    h.Tick(IDC_QC_ENABLE, false);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_SYNC)->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_SYNC_INTERVAL)->isEnabled());
    // The greyed edit now says 300 while the configuration holds 120. With the cloud off the save
    // must leave the stored interval, tolerance and switch alone and write just the cloud switch
    // as 0.
    h.Ctrl<QLineEdit>(IDC_QC_SYNC_INTERVAL)->setText("300");
    h.Save();
    int interval = 0, tolerance = 0;
    h.Cfg().GetIotAutoSyncParam(&interval, &tolerance);
    EXPECT_EQ(interval, 120);
    EXPECT_EQ(tolerance, 5);
    EXPECT_EQ(h.Cfg().GetIotAutoSyncTime(), 1);
    EXPECT_EQ(h.Cfg().GetIotEnable(), 0);
}

// An open and a save change nothing the user did not edit: a stored interval
// or tolerance outside the page's range (the shipped tolerance 0) shows as
// stored, greyed or not, and is saved as stored. The range applies once the
// user leaves the field or switches the synchronisation on.
TEST(QvxCouldConfig, TheStoredSynchronisationStaysUntilEdited) {
    struct Case {
        const char* name;
        int syncOn, interval, tolerance;
    };
    // The rows pair values below, inside and above the range with the switch on and off, as a
    // clamp on load or on save could hide in one state and show in the other.
    const Case cases[] = {
        {"synchronisation off, tolerance 0", 0, 30, 0},
        {"synchronisation off, both 0", 0, 0, 0},
        {"synchronisation on, tolerance 0", 1, 30, 0},
        {"synchronisation on, both above the range", 1, 2000, 99},
        {"within the range", 1, 60, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::PageHarness h(kQvxCouldConfigModel);
        h.Cfg().SetIotEnable(1);
        h.Cfg().SetIotAutoSyncTime(c.syncOn);
        h.Cfg().SetIotAutoSyncParam(c.interval, c.tolerance);
        h.Open(IDD_QVX_CLOUD_PAGE);
        EXPECT_EQ(h.Text(IDC_QC_SYNC_INTERVAL), QString::number(c.interval));
        EXPECT_EQ(h.Text(IDC_QC_SYNC_TOLERANCE), QString::number(c.tolerance));
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_QC_SYNC_TOLERANCE)->isEnabled(), c.syncOn != 0);
        // The second save would catch a value that the first one changed on the page but not yet
        // in the configuration.
        for (int save = 0; save < 2; ++save) {
            h.Save();
            // No row uses -1, so a value that was not read back cannot pass as a match.
            int interval = -1, tolerance = -1;
            h.Cfg().GetIotAutoSyncParam(&interval, &tolerance);
            EXPECT_EQ(interval, c.interval) << "save " << save;
            EXPECT_EQ(tolerance, c.tolerance) << "save " << save;
            EXPECT_EQ(h.Cfg().GetIotAutoSyncTime(), c.syncOn);
        }
        EXPECT_EQ(h.Text(IDC_QC_SYNC_TOLERANCE), QString::number(c.tolerance));
    }

    // Edited: the field left, or the synchronisation switched on, shows and
    // saves the range.
    testkit::PageHarness h(kQvxCouldConfigModel);
    h.Cfg().SetIotEnable(1);
    h.Cfg().SetIotAutoSyncTime(1);
    h.Cfg().SetIotAutoSyncParam(30, 0);
    h.Open(IDD_QVX_CLOUD_PAGE);
    // Passing through the field is enough, without typing: the stored 0 is raised to the minimum
    // 1. The interval of 30 already sits at its own minimum.
    testkit::LeaveEdit(h.Ctrl<QLineEdit>(IDC_QC_SYNC_TOLERANCE));
    EXPECT_EQ(h.Text(IDC_QC_SYNC_TOLERANCE), "1");
    h.Save();
    int interval = -1, tolerance = -1;
    h.Cfg().GetIotAutoSyncParam(&interval, &tolerance);
    EXPECT_EQ(tolerance, 1);

    h.Cfg().SetIotAutoSyncTime(0);
    h.Cfg().SetIotAutoSyncParam(0, 0);
    h.Load();
    EXPECT_EQ(h.Text(IDC_QC_SYNC_TOLERANCE), "0");
    // Switching on brings both fields into range at once: interval 0 becomes 30 and tolerance 0
    // becomes 1. Just before, the load had shown the 0 as stored.
    h.Tick(IDC_QC_SYNC, true);
    EXPECT_EQ(h.Text(IDC_QC_SYNC_INTERVAL), "30");
    EXPECT_EQ(h.Text(IDC_QC_SYNC_TOLERANCE), "1");
    h.Save();
    h.Cfg().GetIotAutoSyncParam(&interval, &tolerance);
    EXPECT_EQ(interval, 30);
    EXPECT_EQ(tolerance, 1);
    EXPECT_EQ(h.Cfg().GetIotAutoSyncTime(), 1);
}

TEST(QvxCouldConfig, TheIntervalIsClampedWhenLeft) {
    testkit::PageHarness h(kQvxCouldConfigModel);
    h.Cfg().SetIotEnable(1);
    h.Cfg().SetIotAutoSyncTime(1);
    h.Open(IDD_QVX_CLOUD_PAGE);
    // 10 is below the minimum but may be the start of 100, so it has to stand until the edit is
    // left. 5000 can only grow further, so it is cut to 1440 while still being typed.
    testkit::TypeInto(&h.Page(), IDC_QC_SYNC_INTERVAL, "10", false);
    EXPECT_EQ(h.Text(IDC_QC_SYNC_INTERVAL), "10");
    testkit::LeaveEdit(h.Ctrl<QLineEdit>(IDC_QC_SYNC_INTERVAL));
    EXPECT_EQ(h.Text(IDC_QC_SYNC_INTERVAL), "30");
    testkit::TypeInto(&h.Page(), IDC_QC_SYNC_INTERVAL, "5000", false);
    EXPECT_EQ(h.Text(IDC_QC_SYNC_INTERVAL), "1440");
}

// Flags stored as 1 come up unticked, and a plain open and save writes them back as 0.
TEST(QvxCouldConfig, LinAndInputFlagsLoadOffAndSaveZero) {
    testkit::PageHarness h(kQvxCouldConfigModel);
    h.Cfg().SetIotSource(SOURCE_LIN, 0, 1);
    h.Cfg().SetIotSource(SOURCE_DI, 0, 1);
    h.Open(IDD_QVX_CLOUD_PAGE);
    EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_QC_LIN)->isChecked());
    EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_QC_DI0)->isChecked());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_LIN)->isEnabled());
    h.Save();
    EXPECT_EQ(h.Cfg().GetIotSource(SOURCE_LIN, 0), 0);
    EXPECT_EQ(h.Cfg().GetIotSource(SOURCE_DI, 0), 0);
}

TEST(QvxCouldConfig, TabsFollowTheCanChannelsAndTheirSwitches) {
    // Model 3 has two CAN channels and model 11 has four; the tabs shown must match.
    for (auto [model, channels] : {std::pair{3, 2}, std::pair{11, 4}}) {
        SCOPED_TRACE("model " + std::to_string(model));
        testkit::PageHarness h(model);
        for (int i = 0; i < channels; ++i) h.Cfg().SetIotSource(SOURCE_CAN, i, 1);
        auto& page = h.OpenAs<CQvxCouldConfig>(IDD_QVX_CLOUD_PAGE);
        EXPECT_EQ(page.Tabs()->ShownCount(), channels);
        EXPECT_EQ(page.Tabs()->tabText(1), "CAN1");
        // Each tab is the channel's own child, which knows its channel.
        for (int i = 0; i < page.Tabs()->ChildCount(); ++i) {
            EXPECT_STREQ(page.Tabs()->widget(i)->metaObject()->className(), "CDialogCANQvxCloudEnable");
            EXPECT_EQ(page.Channel(i)->Channel(), i);
            // The same check box is reached through the page and through the channel's tab, so
            // both must give one pointer and not two boxes to keep in step.
            EXPECT_EQ(page.Channel(i)->UploadBox(), page.CanBox(i));
        }
        ASSERT_TRUE(page.CanBox(1)->isChecked());

        // The event names one source by kind and index, and 0 means it was switched off. The
        // effect is checked straight after, so the page must react within Publish.
        CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, 1), 0);
        EXPECT_FALSE(page.CanBox(1)->isEnabled());
        EXPECT_FALSE(page.CanBox(1)->isChecked());
        EXPECT_TRUE(page.CanBox(0)->isChecked());
        // Switching the source on again frees the box but does not bring back its tick, so the
        // save below stores 0 for channel 1 and still 1 for channel 0.
        CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, 1), 1);
        EXPECT_TRUE(page.CanBox(1)->isEnabled());
        h.Save();
        EXPECT_EQ(h.Cfg().GetIotSource(SOURCE_CAN, 1), 0);
        EXPECT_EQ(h.Cfg().GetIotSource(SOURCE_CAN, 0), 1);
    }
}

TEST(QvxCouldConfig, Model12UploadsInRealTimeOnly) {
    testkit::PageHarness h(12);
    h.Open(IDD_QVX_CLOUD_PAGE);
    auto* modes = h.Ctrl<QComboBox>(IDC_QC_UPLOAD_MODE);
    ASSERT_EQ(modes->count(), 1);
    EXPECT_EQ(modes->itemData(0).toUInt(), kUploadRealTime);
    // A language change must renew the text without bringing in modes that the model does not
    // offer.
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(modes->count(), 1);
    EXPECT_EQ(modes->currentText(), "Real time");
}

// The network loggers keep no upload mode, compression or clock
// synchronisation: the page offers none of them to tick or type, with the
// cloud on, and saves none of them.
TEST(QvxCouldConfig, ItemsTheModelDoesNotKeepStayGreyed) {
    for (int model : {11, 12}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        h.Open(IDD_QVX_CLOUD_PAGE);
        // With the cloud on, the greying below can come from the model alone.
        h.Tick(IDC_QC_ENABLE, true);
        for (int id : {IDC_QC_UPLOAD_MODE, IDC_QC_COMPRESS_SIZE, IDC_QC_COMPRESS_TIME, IDC_QC_SYNC,
                       IDC_QC_SYNC_INTERVAL, IDC_QC_SYNC_TOLERANCE})
            EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
        EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_QC_SYNC)->isChecked());
        testkit::ShotIfAsked(&h.Page(), "cloud-model" + std::to_string(model) + "-zh");
        h.SetLanguage(testkit::UiLanguage::English);
        testkit::ShotIfAsked(&h.Page(), "cloud-model" + std::to_string(model) + "-en");
        std::vector<std::string> asked;
        // The observer lambda captures nothing, so it reaches this pass's list through a static
        // pointer, which needs no capture.
        static std::vector<std::string>* record;
        record = &asked;
        IDeviceCfg::SetNotKeptObserver([](const IDeviceCfg*, const char* item) { record->push_back(item); });
        h.Save();
        // The observer has to go before the list it writes to does, or a later call would follow a
        // dangling pointer.
        IDeviceCfg::SetNotKeptObserver(nullptr);
        // Reports that do not start with Set are allowed; one that does would mean the save tried
        // to store an item the model does not keep.
        for (const std::string& item : asked) EXPECT_FALSE(item.starts_with("Set")) << item;
    }
}

TEST(QvxCouldConfig, ACloudConnectionLocksTheServer) {
    testkit::PageHarness h(kQvxCouldConfigModel);
    DevConnectInfo cloud = h.Devices().device;
    cloud.ConnKind = DevConnCloud;
    // The connection kind is set before the page opens, so the page finds a cloud connection from
    // the start.
    h.Devices().device = cloud;
    h.Open(IDD_QVX_CLOUD_PAGE);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_ENABLE)->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_CUSTOM_SERVER)->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_QC_SERVER)->isEnabled());
}

}  // namespace
