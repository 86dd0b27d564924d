// The forwarding page and its rule dialog: the rule limit, what a new rule
// holds, the checks on OK, the per-model offers and the enable boxes.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/network/CANFDForwarder.h"
#include "app/pages/network/CANFDForwarderIds.h"
#include "app/pages/network/DialogCANFDForwarder.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The forwarding page is driven here through its list buttons and through the rule dialog those
// buttons open. A fixture puts rules into the configuration, opens the page and keeps a pointer to
// it. Where a test needs the dialog, it installs a modal hook before the click on add or modify:
// the hook receives the dialog, types and checks in it, and returns the code that the page takes
// as the outcome. Results are then read from the page's rules, the list's columns, the recorded
// message boxes or, after a save, the configuration.
const QString Dlg = QString::number(IDD_CANFD_FORWARDER_DLG);

// Reads the item data and not the texts, so an expected list holds in either language. The order
// of the entries is kept, and comparisons depend on it.
std::vector<DWORD> ComboValues(QDialog& d, int id) {
    std::vector<DWORD> values;
    auto* combo = testkit::CtrlIn<QComboBox>(&d, id);
    for (int i = 0; i < combo->count(); ++i) values.push_back(combo->itemData(i).toUInt());
    return values;
}

// isEnabled() is the effective state: it is also false when the control itself is enabled but a
// parent is not.
bool Enabled(QDialog& d, int id) { return testkit::CtrlIn<QWidget>(&d, id)->isEnabled(); }

// Starts from the dialog's own new rule, so the fields a test does not name hold what a rule added
// by the user would hold.
CANFDForwarderCfg Rule(int mode, const char* target) {
    CANFDForwarderCfg r = CDialogCANFDForwarder::NewRule();
    r.Mode = mode;
    r.RemoteIP = target;
    return r;
}

// A page opened on a given model with given rules. The page pointer refers to what the harness
// opened, so it is good only as long as h lives.
struct Fwd {
    explicit Fwd(int model, std::vector<CANFDForwarderCfg> rules = {}) : h(model) {
        // The rules go in before the page opens, so that they are there when it fills its list.
        h.Cfg().SetForwarder(rules);
        page = &h.OpenAs<CCANFDForwarder>(IDD_CANFD_FORWARDER_PAGE);
    }
    CReportList* List() { return h.Ctrl<CReportList>(IDC_FWD_LIST); }
    testkit::PageHarness h;
    CCANFDForwarder* page = nullptr;
};

TEST(CANFDForwarder, NewRuleShowsTheFactoryValues) {
    Fwd f(15);
    // Without this flag a hook that never ran would let the test pass, as the checks inside it
    // would simply be skipped.
    bool seen = false;
    f.h.modal.hook = [&](QDialog& d) {
        seen = true;
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_PROTOCOL), QString::fromStdWString(LoadLangString(130)));
        EXPECT_TRUE(testkit::CtrlIn<QRadioButton>(&d, IDC_FWD_TCP_CLIENT)->isChecked());
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_NIC), QString::fromStdWString(LoadLangString(1077)));
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_LOCAL_PORT), "4001");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_REMOTE_PORT), "8001");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_CHANNELS), "CAN0,CAN1,CAN2,CAN3");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_MULTICAST_ADDR), "224.0.0.3");
        EXPECT_FALSE(testkit::CtrlIn<QCheckBox>(&d, IDC_FWD_COMPRESS)->isChecked());
        // The size is locked while the compress box is clear, yet it still shows its value of 500.
        EXPECT_FALSE(Enabled(d, IDC_FWD_COMPRESS_SIZE));
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_COMPRESS_SIZE), "500");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_COMPRESS_TIMEOUT), "500");
        // A new rule is a TCP client, and OK refuses a client without a target, so an address has
        // to be typed before the click.
        testkit::TypeInto(&d, IDC_FWD_REMOTE_IP, "10.0.0.9");
        // Pictures are taken only on request. The language goes back to Chinese afterwards, so the
        // rest runs as it does without them.
        if (std::getenv("LS_SHOTS_DIR")) {
            testkit::ShotIfAsked(&d, "forwarder-rule-zh");
            f.h.SetLanguage(testkit::UiLanguage::English);
            testkit::ShotIfAsked(&d, "forwarder-rule-en");
            f.h.SetLanguage(testkit::UiLanguage::Chinese);
        }
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    f.h.Click(IDC_LIST_ADD);
    ASSERT_TRUE(seen);
    ASSERT_EQ(f.page->Rules().size(), 1u);
    EXPECT_EQ(f.page->Rules()[0].RemoteIP, "10.0.0.9");
    // Bits 0 to 3 are set, the same four channels the dialog showed as CAN0 to CAN3.
    EXPECT_EQ(f.page->Rules()[0].ChnFlag, 0xFu);
    EXPECT_EQ(f.List()->Text(0, 1), QString::fromStdWString(LoadLangString(1025)));
    EXPECT_EQ(f.List()->Text(0, 4), "10.0.0.9");
}

// At the limit, add must answer with a message and not open the dialog; deleting one rule must
// make room again. Copies of one rule are enough to fill the list.
TEST(CANFDForwarder, SixteenRulesAreTheLimit) {
    Fwd f(15, std::vector<CANFDForwarderCfg>(kMaxForwarders, Rule(ForwardTcpClient, "1.2.3.4")));
    int runs = 0;
    // Cancelling keeps the rule count unchanged, so the hook does nothing but count how often the
    // dialog was opened.
    f.h.modal.hook = [&](QDialog&) { ++runs; return static_cast<int>(IDCANCEL); };
    f.h.Click(IDC_LIST_ADD);
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(f.h.boxes.Texts().size(), 1u);
    EXPECT_EQ(f.h.boxes.Texts()[0], LoadLangString(IDS_FWD_FULL));
    // Delete works on the selected row, so a row is chosen first; which one does not matter here.
    f.List()->SelectRow(3);
    f.h.Click(IDC_LIST_DELETE);
    f.h.Click(IDC_LIST_ADD);
    // The refused first add did not run the hook, the second did: one run in all.
    EXPECT_EQ(runs, 1);
}

TEST(CANFDForwarder, OkChecksTargetAndMulticast) {
    struct Case {
        int mode;
        const char* target;
        int multicast;
        const char* group;
        UINT message;  // 0: accepted
    };
    const Case cases[] = {
        {ForwardTcpClient, "", 0, "224.0.0.3", IDS_FWD_NO_TARGET},
        {ForwardTcpServer, "", 0, "224.0.0.3", 0},
        {ForwardUdp, "1.2.3.4", 1, "224.0.0.1", IDS_FWD_RESERVED_MULTICAST},
        {ForwardUdp, "1.2.3.4", 1, "240.0.0.1", IDS_FWD_BAD_MULTICAST},
        {ForwardUdp, "1.2.3.4", 1, "junk", IDS_FWD_BAD_MULTICAST},
        {ForwardUdp, "1.2.3.4", 1, "224.0.0.3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Fwd f(15);
        f.h.modal.hook = [&](QDialog& d) {
            // Indexed by the mode, so the order of the buttons has to match the values 0, 1 and 2
            // of server, client and UDP.
            const int radio[] = {IDC_FWD_TCP_SERVER, IDC_FWD_TCP_CLIENT, IDC_FWD_UDP};
            testkit::ClickIn(&d, radio[c.mode]);
            testkit::TypeInto(&d, IDC_FWD_REMOTE_IP, c.target);
            testkit::TickIn(&d, IDC_FWD_MULTICAST, c.multicast != 0);
            if (c.multicast) testkit::TypeInto(&d, IDC_FWD_MULTICAST_ADDR, c.group);
            testkit::ClickIn(&d, IDOK);
            // A refused OK leaves the dialog without an accepted result. The hook then reports a
            // cancel, which ends the run as a user giving up would, and no rule may be added.
            EXPECT_EQ(d.result() == QDialog::Accepted, c.message == 0);
            return d.result() == QDialog::Accepted ? static_cast<int>(IDOK) : static_cast<int>(IDCANCEL);
        };
        f.h.Click(IDC_LIST_ADD);
        if (c.message) {
            ASSERT_EQ(f.h.boxes.Texts().size(), 1u);
            EXPECT_EQ(f.h.boxes.Texts()[0], LoadLangString(c.message));
            EXPECT_EQ(f.h.boxes.shown[0].caption, LoadLangString(1285));
            EXPECT_TRUE(f.page->Rules().empty());
        } else {
            EXPECT_TRUE(f.h.boxes.Texts().empty());
            ASSERT_EQ(f.page->Rules().size(), 1u);
            if (c.mode == ForwardTcpServer) {
                EXPECT_EQ(f.List()->Text(0, 4), "");
            }
        }
    }
}

// The timeout is either 0 or between 100 and 65535: 50 is raised to 100, 0 stays, 99999 is cut to
// 65535. The hint is checked against the corrected value, not the typed one.
TEST(CANFDForwarder, TimeoutKeepsZeroAndShowsItsHint) {
    Fwd f(15);
    f.h.modal.hook = [&](QDialog& d) {
        testkit::TypeInto(&d, IDC_FWD_TIMEOUT, "50");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_TIMEOUT), "100");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_TIMEOUT_HINT), QString::fromStdWString(ForwardTimeoutHint(100)));
        testkit::TypeInto(&d, IDC_FWD_TIMEOUT, "0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_TIMEOUT), "0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_TIMEOUT_HINT), QString::fromStdWString(ForwardTimeoutHint(0)));
        testkit::TypeInto(&d, IDC_FWD_TIMEOUT, "99999");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_TIMEOUT), "65535");
        // Local port 0 only for a TCP client.
        testkit::TypeInto(&d, IDC_FWD_LOCAL_PORT, "0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_LOCAL_PORT), "0");
        // The remote port has no zero case: an empty text becomes its lowest value, 1.
        testkit::TypeInto(&d, IDC_FWD_REMOTE_PORT, "");
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_REMOTE_PORT), "1");
        // The change of mode itself lifts the local port from 0 to 1; it does not wait for OK.
        testkit::ClickIn(&d, IDC_FWD_TCP_SERVER);
        EXPECT_EQ(testkit::TextIn(&d, IDC_FWD_LOCAL_PORT), "1");
        // No target was typed, and OK passes only because the mode is now server.
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    f.h.Click(IDC_LIST_ADD);
    ASSERT_EQ(f.page->Rules().size(), 1u);
    EXPECT_EQ(f.page->Rules()[0].DCTimeout, 65535);
    EXPECT_EQ(f.page->Rules()[0].LocalPort, 1);
    EXPECT_EQ(f.page->Rules()[0].Mode, ForwardTcpServer);
}

// The three mode buttons are locked with client chosen, and compression depends on the protocol:
// locked at opening and with protocol 2, free with protocol 0.
TEST(CANFDForwarder, UsbModemModelsForwardAsTcpClientOnly) {
    for (int model : {22, 23}) {
        SCOPED_TRACE(model);
        Fwd f(model);
        f.h.modal.hook = [&](QDialog& d) {
            EXPECT_TRUE(testkit::CtrlIn<QRadioButton>(&d, IDC_FWD_TCP_CLIENT)->isChecked());
            for (int id : {IDC_FWD_TCP_SERVER, IDC_FWD_TCP_CLIENT, IDC_FWD_UDP}) EXPECT_FALSE(Enabled(d, id));
            EXPECT_FALSE(Enabled(d, IDC_FWD_COMPRESS));
            EXPECT_EQ(ComboValues(d, IDC_FWD_PROTOCOL), (std::vector<DWORD>{0, 2}));
            testkit::ChooseIn(&d, IDC_FWD_PROTOCOL, 2);
            EXPECT_FALSE(Enabled(d, IDC_FWD_COMPRESS));
            testkit::ChooseIn(&d, IDC_FWD_PROTOCOL, 0);
            EXPECT_TRUE(Enabled(d, IDC_FWD_COMPRESS));
            return static_cast<int>(IDCANCEL);
        };
        f.h.Click(IDC_LIST_ADD);
    }
}

// Models 22 and 24 offer interface 1 for a new rule but drop it when a rule is modified: 22 goes
// from {1, 2} to {2}, 24 from {1, 3} to {3}. Models 15 and 16 offer the same both times.
TEST(CANFDForwarder, ModifyOnUsbModelsOffersNoEthernet) {
    CANFDForwarderCfg rule = Rule(ForwardTcpClient, "1.2.3.4");
    // Interface 1 is the one that 22 and 24 leave out on modify, so the stored rule forces the
    // fallback there.
    rule.NICSel = 1;
    struct Case {
        int model;
        std::vector<DWORD> onAdd, onModify;
    };
    const Case cases[] = {{15, {1, 2, 3}, {1, 2, 3}}, {16, {1}, {1}}, {22, {1, 2}, {2}}, {24, {1, 3}, {3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Fwd f(c.model, {rule});
        std::vector<DWORD> offered;
        QString shown;
        // One hook serves both clicks and overwrites its results, so the add list has to be
        // compared before modify is clicked.
        f.h.modal.hook = [&](QDialog& d) {
            offered = ComboValues(d, IDC_FWD_NIC);
            shown = testkit::TextIn(&d, IDC_FWD_NIC);
            return static_cast<int>(IDCANCEL);
        };
        f.h.Click(IDC_LIST_ADD);
        EXPECT_EQ(offered, c.onAdd);
        f.List()->SelectRow(0);
        f.h.Click(IDC_LIST_MODIFY);
        EXPECT_EQ(offered, c.onModify);
        // An interface not offered opens with the first one offered.
        const UINT nicText[] = {0, 1077, 1073, 1293};
        EXPECT_EQ(shown, QString::fromStdWString(LoadLangString(nicText[c.onModify[0]])));
    }
}

// The header box is checked only while the rows are: clearing row 1 clears it, and a click on it
// sets row 1 again. Both ways the page's rule follows at once, before any save.
TEST(CANFDForwarder, RowAndHeaderBoxesSwitchRules) {
    Fwd f(15, {Rule(ForwardTcpClient, "1.1.1.1"), Rule(ForwardUdp, "2.2.2.2")});
    EXPECT_TRUE(f.List()->HeaderChecked());
    f.List()->SetChecked(1, false);
    EXPECT_EQ(f.page->Rules()[1].Enable, 0);
    EXPECT_FALSE(f.List()->HeaderChecked());
    auto* header = qobject_cast<CCheckHeader*>(f.List()->header());
    ASSERT_NE(header, nullptr);
    emit header->Clicked(true);  // the user's click on the header box
    EXPECT_TRUE(f.List()->IsChecked(1));
    EXPECT_EQ(f.page->Rules()[1].Enable, 1);
    // Saving carries the rules into the configuration; reading them back shows that order, target
    // and enable state survive.
    f.h.Save();
    std::vector<CANFDForwarderCfg> saved;
    f.h.Cfg().GetForwarder(saved);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].Enable, 1);
    EXPECT_EQ(saved[1].RemoteIP, "2.2.2.2");
}

}  // namespace
