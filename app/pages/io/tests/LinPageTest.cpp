// The LIN pages: the classic page's controls and event, and the CAN FD page's
// tabs per model and its channel list, saved in full.
#include "app/kit/ComboTable.h"
#include "app/kit/TabHost.h"
#include "app/pages/io/CANFDLINSettings.h"
#include "app/pages/io/DialogCanfdLINSettings.h"
#include "app/pages/io/DialogCanfdLINSettingsIds.h"
#include "app/pages/io/LinPageIds.h"
#include "app/pages/io/tests/SourceEvents.h"
#include "app/config/DeviceCfgMgr.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::pair<int, int>>;

TEST(LinPage, OffDisablesTheListsAndTellsTheOtherPages) {
    testkit::PageHarness h(0);
    h.Cfg().SetLinEnable(0, 0);
    h.Cfg().SetLinBaud(0, 3000);  // not offered
    SourceEvents events;
    h.Open(IDD_LIN_PAGE);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_LINP_BAUD)->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_LINP_LEN)->isEnabled());
    EXPECT_EQ(events.events, (Events{{0x10000, 0}}));
    // A bit rate the list does not offer is shown as a kept choice and saved as it stands.
    EXPECT_EQ(h.Text(IDC_LINP_BAUD), "3000 bps");
    EXPECT_TRUE(KeptChoice(h.Ctrl<QComboBox>(IDC_LINP_BAUD)));
    h.Save();
    EXPECT_EQ(h.Cfg().GetLinBaud(0), 3000);
}

std::vector<CANFDLinChannelCfg> Lin(const IDeviceCfg& cfg) {
    std::vector<CANFDLinChannelCfg> list;
    const_cast<IDeviceCfg&>(cfg).GetParam(IDeviceCfg::ParamLinList, &list, sizeof list);
    return list;
}

TEST(CANFDLINSettings, OneTabPerChannelOfTheModel) {
    testkit::PageHarness h(15);
    auto& page = h.OpenAs<CCANFDLINSettings>(IDD_CANFD_LIN_PAGE);
    EXPECT_EQ(page.Tabs()->ShownCount(), 4);
    EXPECT_EQ(page.Tabs()->tabText(3), "LIN3");
    CDeviceCfgMgr::GetInstance()->SetCurrent(24);
    page.LoadConfig();
    EXPECT_EQ(page.Tabs()->ShownCount(), 1);
    EXPECT_EQ(page.Tabs()->tabText(0), "LIN0");
    CDeviceCfgMgr::GetInstance()->SetCurrent(15);
    page.LoadConfig();
    EXPECT_EQ(page.Tabs()->ShownCount(), 4);
}

TEST(CANFDLINSettings, AShortListIsSavedForEveryChannel) {
    testkit::PageHarness h(15);
    std::vector<CANFDLinChannelCfg> list(2);
    for (auto& c : list) c.SetDefaults();
    list[1].Enable = 1;
    list[1].Mode = 1;
    h.Cfg().SetParam(IDeviceCfg::ParamLinList, &list, sizeof list);
    SourceEvents events;
    auto& page = h.OpenAs<CCANFDLINSettings>(IDD_CANFD_LIN_PAGE);
    EXPECT_EQ(events.events, (Events{{0x20000, 0}, {0x20001, 1}, {0x20002, 0}, {0x20003, 0}}));
    EXPECT_TRUE(testkit::CtrlIn<QCheckBox>(page.Channel(1), IDC_LIN_ENABLE)->isChecked());
    EXPECT_FALSE(testkit::CtrlIn<QCheckBox>(page.Channel(3), IDC_LIN_ENABLE)->isChecked());
    testkit::TickIn(page.Channel(3), IDC_LIN_ENABLE, true);  // an edit on a channel the list lacked
    h.Save();
    const auto saved = Lin(h.Cfg());
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[1].Mode, 1);
    EXPECT_EQ(saved[2].Enable, 0);
    EXPECT_EQ(saved[3].Enable, 1);
}

}  // namespace
