// The network channel page: port and address typing rules, row enabling,
// the APN by model, and what reaches the configuration.
#include "app/config/IniNetSections.h"
#include "app/pages/network/NetworkConfig.h"
#include "app/pages/network/NetworkConfigIds.h"
#include "testkit/pages/DialogInput.h"
#include "app/kit/ComboTable.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

std::string Saved(testkit::PageHarness& h, const std::string& key) {
    return testkit::FlattenDocument(h.SavedDocument())[key];
}

TEST(NetworkConfig, PortsFollowTheirTypingRules) {
    testkit::PageHarness h(3);
    h.Open(IDD_NETWORK_CONFIG_PAGE);
    h.Tick(IDC_NET_ENABLE[1], true);
    struct Case {
        int id;
        QString typed, shown;
    } cases[] = {
        {IDC_NET_LPORT[1], "0", "0"},          {IDC_NET_RPORT[1], "0", "1"},
        {IDC_NET_LPORT[1], "70000", "65535"},  {IDC_NET_RPORT[1], "70000", "65535"},
        {IDC_NET_LPORT[1], "", "0"},           {IDC_NET_LPORT[1], "0080", "80"},
    };
    for (const Case& c : cases) {
        h.Type(c.id, c.typed);
        EXPECT_EQ(h.Text(c.id), c.shown) << c.id << " typed " << c.typed.toStdString();
    }
    // An emptied edit stays empty while it is being typed in, and takes the minimum when left.
    testkit::TypeInto(&h.Page(), IDC_NET_RPORT[1], "", false);
    EXPECT_EQ(h.Text(IDC_NET_RPORT[1]), "");
    testkit::LeaveEdit(h.Ctrl<QLineEdit>(IDC_NET_RPORT[1]));
    EXPECT_EQ(h.Text(IDC_NET_RPORT[1]), "1");
    h.Ctrl<QLineEdit>(IDC_NET_RPORT[1])->setText("0");
    EXPECT_EQ(Saved(h, "NET1/RPort"), "1");
    EXPECT_EQ(Saved(h, "NET1/LPort"), "80");
}

TEST(NetworkConfig, RemoteAddressBecomesAHostName) {
    testkit::PageHarness h(3);
    h.Open(IDD_NETWORK_CONFIG_PAGE);
    h.Tick(IDC_NET_ENABLE[0], true);
    h.Type(IDC_NET_RADDR[0], "-host.");
    EXPECT_EQ(h.Text(IDC_NET_RADDR[0]), "host");
    h.Type(IDC_NET_RADDR[0], QString(70, QLatin1Char('a')));
    EXPECT_EQ(h.Text(IDC_NET_RADDR[0]).size(), 63);
    // Set by code, the address is still trimmed and made a host name on save.
    h.Ctrl<QLineEdit>(IDC_NET_RADDR[0])->setText("=;my.host.;");
    EXPECT_EQ(h.Text(IDC_NET_RADDR[0]), "my.host.");
    EXPECT_EQ(Saved(h, "NET/RAddr"), "my.host");
}

TEST(NetworkConfig, RowsLoadedOffAreGreyed) {
    testkit::PageHarness h(3);
    h.Open(IDD_NETWORK_CONFIG_PAGE);
    for (int ch = 0; ch < 3; ++ch) {
        ASSERT_FALSE(h.Ctrl<QCheckBox>(IDC_NET_ENABLE[ch])->isChecked());
        for (int id : {IDC_NET_PROTOCOL[ch], IDC_NET_LPORT[ch], IDC_NET_RADDR[ch], IDC_NET_RPORT[ch]})
            EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
    }
}

TEST(NetworkConfig, AnUncheckedRowGreysButKeepsItsValues) {
    testkit::PageHarness h(3);
    h.Open(IDD_NETWORK_CONFIG_PAGE);
    h.Tick(IDC_NET_ENABLE[2], true);
    h.Type(IDC_NET_LPORT[2], "1234");
    h.Type(IDC_NET_RADDR[2], "example.org");
    h.Tick(IDC_NET_ENABLE[2], false);
    for (int id : {IDC_NET_PROTOCOL[2], IDC_NET_LPORT[2], IDC_NET_RADDR[2], IDC_NET_RPORT[2]})
        EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_NET_ENABLE[2])->isEnabled());
    const auto doc = testkit::FlattenDocument(h.SavedDocument());
    EXPECT_EQ(doc.at("NET2/Enable"), "0");
    EXPECT_EQ(doc.at("NET2/LPort"), "1234");
    EXPECT_EQ(doc.at("NET2/RAddr"), "example.org");
}

// A protocol the list does not offer is shown as a kept choice and saved as it
// stands: not the choice the combo held before, which another file left there.
TEST(NetworkConfig, AnUnknownProtocolIsKeptAsItStands) {
    testkit::PageHarness h(3);
    h.Open(IDD_NETWORK_CONFIG_PAGE);
    h.Tick(IDC_NET_ENABLE[0], true);
    h.Choose(IDC_NET_PROTOCOL[0], 0);
    h.Save();
    h.Cfg().SetNetType(0, 2);
    h.Load();
    EXPECT_EQ(h.Ctrl<QComboBox>(IDC_NET_PROTOCOL[0])->currentData().toUInt(), 2u);
    EXPECT_TRUE(KeptChoice(h.Ctrl<QComboBox>(IDC_NET_PROTOCOL[0])));
    EXPECT_EQ(Saved(h, "NET/Type"), "2");
}

TEST(NetworkConfig, TheApnFollowsTheModel) {
    struct Case {
        int model;
        bool shown, editable;
    } cases[] = {{3, true, true}, {12, true, false}, {8, false, false}, {10, false, false}, {11, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        testkit::PageHarness h(c.model);
        h.Open(IDD_NETWORK_CONFIG_PAGE);
        auto* apn = h.Ctrl<QLineEdit>(IDC_NET_APN);
        EXPECT_EQ(apn->isVisibleTo(&h.Page()), c.shown);
        if (c.shown) {
            EXPECT_EQ(apn->isEnabled(), c.editable);
        }
    }
}

// The host-name rule of leaving is the typing's: a stored APN that is no host
// name stays as stored when the user only passes through its edit (read-only
// or not); typed, it becomes one.
TEST(NetworkConfig, AStoredApnPassedThroughStaysAsStored) {
    for (const int custom : {0, 1}) {
        SCOPED_TRACE(custom);
        testkit::PageHarness h(3);
        ApnCfg apn;
        apn.bAPN = custom;
        apn.APN = L".gnu-";
        ASSERT_TRUE(h.Cfg().SetApn(&apn));
        auto& page = h.Open(IDD_NETWORK_CONFIG_PAGE);
        QApplication::setActiveWindow(&page);
        auto* edit = h.Ctrl<QLineEdit>(IDC_NET_APN);
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        h.Ctrl<QCheckBox>(IDC_NET_APN_CUSTOM)->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(h.Text(IDC_NET_APN), ".gnu-");
        EXPECT_EQ(Saved(h, "GEN/APN"), ".gnu-");
        if (!custom) continue;
        h.Type(IDC_NET_APN, "-apn.");
        EXPECT_EQ(h.Text(IDC_NET_APN), "apn");
    }
}

TEST(NetworkConfig, TheCustomApnIsSavedAndEditableOnlyWhenTicked) {
    testkit::PageHarness h(3);
    h.Open(IDD_NETWORK_CONFIG_PAGE);
    auto* apn = h.Ctrl<QLineEdit>(IDC_NET_APN);
    h.Tick(IDC_NET_APN_CUSTOM, false);
    EXPECT_TRUE(apn->isReadOnly());
    h.Tick(IDC_NET_APN_CUSTOM, true);
    EXPECT_FALSE(apn->isReadOnly());
    h.Type(IDC_NET_APN, "cmnet");
    h.Save();
    ApnCfg stored;
    h.Cfg().GetApn(&stored);
    EXPECT_EQ(stored.bAPN, 1);
    EXPECT_EQ(stored.APN, L"cmnet");
}

}  // namespace
