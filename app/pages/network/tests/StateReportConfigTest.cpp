// The state report page: the modules as Type bits, the number rules, and
// greyed values that are still saved.
#include "app/config/IniUploadSections.h"
#include "app/pages/network/StateReportConfig.h"
#include "app/pages/network/StateReportConfigIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

// The tests tick and type on the page, save, and compare the stored record with what was entered.
// The enable box is ticked first, since the other controls are greyed without it. Going the other
// way, a record is changed in the configuration and loaded to see which boxes it ticks.
constexpr int kStateReportConfigModel = 8;

// Returns a copy, so changing it has no effect until it is handed back through SetStateReport.
StateReportCfg StoredReport(testkit::PageHarness& h) {
    StateReportCfg cfg;
    h.Cfg().GetStateReport(&cfg);
    return cfg;
}

TEST(StateReportConfig, ModulesAreTheTypeBits) {
    testkit::PageHarness h(kStateReportConfigModel);
    h.Open(IDD_STATE_REPORT_PAGE);
    h.Tick(IDC_SR_ENABLE, true);
    for (int id : {IDC_SR_SYSTEM, IDC_SR_CAN, IDC_SR_RECORD, IDC_SR_NETWORK}) h.Tick(id, false);
    h.Save();
    // The four boxes give one bit each: none ticked is 0, all four are 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(StoredReport(h).Type, 0);
    for (int id : {IDC_SR_SYSTEM, IDC_SR_CAN, IDC_SR_RECORD, IDC_SR_NETWORK}) h.Tick(id, true);
    h.Save();
    EXPECT_EQ(StoredReport(h).Type, 15);
    StateReportCfg cfg = StoredReport(h);
    // Bit 0x4 alone must tick the record box and leave the CAN box clear, which shows that load
    // and save agree on the bits.
    cfg.Type = 0x4;
    h.Cfg().SetStateReport(&cfg);
    h.Load();
    EXPECT_TRUE(h.Ctrl<QCheckBox>(IDC_SR_RECORD)->isChecked());
    EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_SR_CAN)->isChecked());
}

TEST(StateReportConfig, NumbersKeepTheirRanges) {
    testkit::PageHarness h(kStateReportConfigModel);
    h.Open(IDD_STATE_REPORT_PAGE);
    h.Tick(IDC_SR_ENABLE, true);
    h.Type(IDC_SR_PERIOD, "100000");
    EXPECT_EQ(h.Text(IDC_SR_PERIOD), "86400");
    h.Type(IDC_SR_PORT, "70000");
    EXPECT_EQ(h.Text(IDC_SR_PORT), "65535");
    // An emptied edit stays empty while typed in; left, it shows the minimum.
    testkit::TypeInto(&h.Page(), IDC_SR_PORT, "", false);
    EXPECT_EQ(h.Text(IDC_SR_PORT), "");
    testkit::LeaveEdit(h.Ctrl<QLineEdit>(IDC_SR_PORT));
    EXPECT_EQ(h.Text(IDC_SR_PORT), "1");
}

TEST(StateReportConfig, UncheckedGreysButSavesTheValues) {
    testkit::PageHarness h(kStateReportConfigModel);
    h.Open(IDD_STATE_REPORT_PAGE);
    h.Tick(IDC_SR_ENABLE, true);
    h.Type(IDC_SR_ADDR, "report.example.-");
    h.Type(IDC_SR_PORT, "9000");
    h.Type(IDC_SR_PERIOD, "60");
    h.Tick(IDC_SR_NETWORK, true);
    h.Tick(IDC_SR_ENABLE, false);
    for (int id : {IDC_SR_ADDR, IDC_SR_PORT, IDC_SR_PERIOD, IDC_SR_SYSTEM, IDC_SR_NETWORK})
        EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
    // Greyed fields are still read on save, so switching the report off does not lose its
    // settings.
    h.Save();
    const StateReportCfg cfg = StoredReport(h);
    EXPECT_EQ(cfg.Enable, 0);
    EXPECT_EQ(cfg.RAddr, L"report.example.-");  // saved as typed
    EXPECT_EQ(cfg.RPort, 9000);
    EXPECT_EQ(cfg.Period, 60);
    // Just the network bit is compared, as this test does not set the other modules.
    EXPECT_EQ(cfg.Type & 0x8, 0x8);
}

}  // namespace
