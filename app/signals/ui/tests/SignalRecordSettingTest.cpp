// The signal-recording page: one tab per CAN channel of the current model,
// each holding that channel's recording dialog.
#include "app/signals/ui/SignalRecordSetting.h"

#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class TabChannelDialog : public QWidget, public ISignalChannelDialog {
public:
    TabChannelDialog(int channel, QWidget* parent) : QWidget(parent), channel(channel) {}
    bool IsDeviceConnected() const override { return true; }
    // With every channel reporting a connected device, the database text is what sets channel 0
    // apart from channel 1.
    QString DbcDatabaseText() const override { return channel == 0 ? QStringLiteral("a.dbc") : QString(); }
    QString A2lDatabaseText() const override { return QString(); }
    void EnableTransfers(bool s, bool f) override {
        send = s;
        fetch = f;
    }
    int channel;
    bool send = false, fetch = false;
};

TEST(SignalRecordSetting, ShowsOneTabPerCanChannel) {
    testkit::EnsureQtApp();
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr install(&devices);
    // The factory goes in before LoadConfig, so the tabs hold these fakes and the casts below
    // succeed.
    SignalRecordSetting::SetChannelFactory([](int ch, QWidget* parent) { return new TabChannelDialog(ch, parent); });
    SignalRecordSetting page;
    devices.device.Model = 23;  // two CAN channels
    page.LoadConfig();
    ASSERT_EQ(page.Tabs()->count(), 2);
    EXPECT_EQ(page.Tabs()->tabText(0), "CAN0");
    EXPECT_EQ(page.Tabs()->tabText(1), "CAN1");
    auto dialog = [&](int tab) { return dynamic_cast<TabChannelDialog*>(page.Tabs()->widget(tab)); };
    EXPECT_TRUE(dialog(0)->send);
    EXPECT_FALSE(dialog(1)->send);  // no database chosen
    EXPECT_TRUE(dialog(1)->fetch);
    // Reloading the same page must replace its tabs: going from 2 channels to 24 has to give 24,
    // not 26.
    devices.device.Model = 21;
    page.LoadConfig();
    EXPECT_EQ(page.Tabs()->count(), 24);
    devices.device.Model = -1;
    page.LoadConfig();
    EXPECT_EQ(page.Tabs()->count(), 0);
    // The factory is set through the class, not the page, so it would outlive this test.
    SignalRecordSetting::SetChannelFactory(nullptr);
}

}  // namespace
