// Page 56: slaves per model, range labels, the role and the start channel,
// and what the page writes for slave entries it does not show.
#include "app/pages/channel/CANFDCascadeSettingsIds.h"
#include "app/pages/logic/CascadeRules.h"
#include "testkit/pages/PageHarness.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Forwarder alternates 0, 1, 0, 1 over the entries, so a test can tell a neighbour's value from
// the right one.
CANFDCascadeCfg Record(int slave, std::array<int, 4> counts, int start = 0) {
    CANFDCascadeCfg cfg;
    cfg.Enable = 1;
    cfg.IsSlave = slave;
    for (size_t i = 0; i < 4; ++i) {
        cfg.Slaves[i].CanNum = counts[i];
        cfg.Slaves[i].Enable = 1;
        cfg.Slaves[i].Forwarder = static_cast<int>(i % 2);
    }
    cfg.SlaveCanChnStart = start;
    return cfg;
}

std::array<QString, 4> Ranges(testkit::PageHarness& h) {
    return {h.Text(IDC_SLAVE_RANGE[0]), h.Text(IDC_SLAVE_RANGE[1]), h.Text(IDC_SLAVE_RANGE[2]), h.Text(IDC_SLAVE_RANGE[3])};
}

// Writes the page into the configuration before reading it back, so each call is also a save and
// later checks see its effects.
CANFDCascadeCfg Saved(testkit::PageHarness& h) {
    h.Save();
    CANFDCascadeCfg cfg;
    h.Cfg().GetCascade(&cfg);
    return cfg;
}

// Numbering starts at CAN8 here and runs on through the slaves: 8 channels take CAN8-CAN15, 4 take
// CAN16-CAN19, 0 takes no number and leaves its label empty, so the last slave gets CAN20.
TEST(CANFDCascadeSettings, MasterOfIndex19NumbersFourSlaves) {
    testkit::PageHarness h(19);
    h.Open(IDD_CASCADE_PAGE);
    h.Cfg().SetCascade(Record(0, {8, 4, 0, 1}));
    h.Load();
    EXPECT_EQ(Ranges(h), (std::array<QString, 4>{"(CAN8-CAN15)", "(CAN16-CAN19)", "", "(CAN20)"}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(h.Ctrl<QWidget>(IDC_SLAVE_COUNT[i])->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CASCADE_START)->isEnabled());

    // 12 is cut to 8, which fills CAN20-CAN27 and moves the last slave from CAN20 to CAN28.
    h.Type(IDC_SLAVE_COUNT[2], "12");
    EXPECT_EQ(h.Text(IDC_SLAVE_COUNT[2]), "8");
    EXPECT_EQ(Ranges(h)[3], "(CAN28)");
    // Enter ends the edit: the labels follow at once.
    auto* first = h.Ctrl<QLineEdit>(IDC_SLAVE_COUNT[0]);
    // setText alone doesn't finish an edit; the Return key does, without the field losing focus.
    first->setText("2");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(Ranges(h)[0], "(CAN8-CAN9)");
    EXPECT_EQ(Ranges(h)[1], "(CAN10-CAN13)");
    const CANFDCascadeCfg saved = Saved(h);
    EXPECT_EQ(saved.Slaves[0].CanNum, 2);
    EXPECT_EQ(saved.Slaves[2].CanNum, 8);
    EXPECT_EQ(saved.Slaves[3].Forwarder, 1);
}

// Only the first entry can be edited on this model, and its numbering starts at CAN4.
TEST(CANFDCascadeSettings, IndexFifteenEditsOneSlave) {
    testkit::PageHarness h(15);
    h.Open(IDD_CASCADE_PAGE);
    h.Cfg().SetCascade(Record(0, {4, 5, 6, 7}));
    h.Load();
    EXPECT_EQ(Ranges(h), (std::array<QString, 4>{"(CAN4-CAN7)", "", "", ""}));
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_SLAVE_COUNT[0])->isEnabled());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(h.Ctrl<QWidget>(IDC_SLAVE_COUNT[i])->isEnabled());
    h.Type(IDC_SLAVE_COUNT[0], "1");
    // A single channel is shown as one number, not as a range from CAN4 to CAN4.
    EXPECT_EQ(Ranges(h)[0], "(CAN4)");
    const CANFDCascadeCfg saved = Saved(h);
    EXPECT_EQ(saved.Slaves[0].CanNum, 1);
    EXPECT_EQ(saved.Slaves[3].CanNum, 7);  // not shown: kept as read
}

TEST(CANFDCascadeSettings, ASlaveTakesItsStartChannel) {
    testkit::PageHarness h(17);
    h.Open(IDD_CASCADE_PAGE);
    h.Cfg().SetCascade(Record(1, {3, 0, 0, 0}, 2));
    h.Load();
    // The role holds at once: a save right after the load keeps it.
    EXPECT_EQ(Saved(h).IsSlave, 1);
    EXPECT_EQ(GetCascadeRoleFlag(), 1);
    EXPECT_TRUE(h.Ctrl<QRadioButton>(IDC_CASCADE_SLAVE)->isChecked());
    // As a slave the page locks these entries and blanks their labels, although the first one
    // holds 3 channels.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(h.Ctrl<QWidget>(IDC_SLAVE_ENABLE[i])->isEnabled());
        EXPECT_EQ(h.Text(IDC_SLAVE_RANGE[i]), "");
    }
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_CASCADE_START)->isEnabled());
    // 9 is above the highest start channel this model takes, so leaving the field sets 7.
    h.Type(IDC_CASCADE_START, "9");
    EXPECT_EQ(h.Text(IDC_CASCADE_START), "7");
    EXPECT_EQ(Saved(h).SlaveCanChnStart, 7);

    h.Click(IDC_CASCADE_MASTER);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CASCADE_START)->isEnabled());
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_SLAVE_ENABLE[0])->isEnabled());
    // The count of 3 outlasted the slave role: back as master, it numbers CAN6 to CAN8.
    EXPECT_EQ(h.Text(IDC_SLAVE_RANGE[0]), "(CAN6-CAN8)");
    EXPECT_EQ(Saved(h).IsSlave, 0);
    h.Load();
    EXPECT_EQ(GetCascadeRoleFlag(), 0);
}

// The count fields are hidden on this model, so the page must write back the entries it read, even
// when the enable, role and start channel around them change.
TEST(CANFDCascadeSettings, ModelsWithoutSlavesKeepTheEntriesRead) {
    testkit::PageHarness h(16);
    h.Open(IDD_CASCADE_PAGE);
    h.Cfg().SetCascade(Record(0, {5, 6, 7, 8}, 3));
    h.Load();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(h.Ctrl<QWidget>(IDC_SLAVE_COUNT[i])->isVisible());
    h.Tick(IDC_CASCADE_ENABLE, false);
    h.Click(IDC_CASCADE_SLAVE);
    h.Type(IDC_CASCADE_START, "4");
    const CANFDCascadeCfg saved = Saved(h);
    EXPECT_EQ(saved.Enable, 0);
    EXPECT_EQ(saved.IsSlave, 1);
    EXPECT_EQ(saved.SlaveCanChnStart, 4);
    // Record fills Slaves from the counts alone, so the role and start channel passed here don't
    // affect the comparison.
    EXPECT_EQ(saved.Slaves, Record(0, {5, 6, 7, 8}).Slaves);
}

}  // namespace
