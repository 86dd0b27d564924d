// Page 50: the boxes of the model's channels, the watched mask as saved, and
// the idle time-out kept within 10..65535, read back with jq.
#include "app/pages/channel/LowPowerSetting.h"
#include "app/pages/channel/LowPowerSettingIds.h"
#include "app/pages/logic/ChannelMaskRules.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

struct LowPower {
    explicit LowPower(int model) : h(model), page(h.OpenAs<LowPowerSetting>(IDD_LOWPOWER_PAGE)) {}
    // The page shows what it read at its last load, so the configuration is loaded again after the
    // change.
    void Store(const CANFDLowPowerCfg& cfg) {
        h.Cfg().SetLowPower(&cfg);
        h.Load();
    }
    // The saved document's "LowPower" as jq prints it.
    std::string SavedLowPower() {
        const auto r = testkit::RunJq(".CAN.LowPower", h.SavedDocumentFile("lowpower.json"));
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    }
    QCheckBox* Box(int channel) const { return h.Ctrl<QCheckBox>(CanChannelBoxIds()[static_cast<size_t>(channel)]); }
    // Declared before page on purpose: members are initialised in this order, and page is bound to
    // what h opens.
    testkit::PageHarness h;
    LowPowerSetting& page;
};

TEST(LowPowerSetting, BoxesOfTheModelsChannelsOnly) {
    LowPower lp(18);
    // Visibility is asked relative to the page, so the page itself need not be on the screen.
    for (int i = 0; i < kCanChannelBoxes; ++i) EXPECT_EQ(lp.Box(i)->isVisibleTo(&lp.page), i < 8) << i;
    EXPECT_EQ(lp.Box(7)->text(), "CAN7");
    // Bit 9 belongs to no channel of this eight-channel model and is dropped on saving: 1 + 128 =
    // 129.
    lp.Store({1, 300, (1u << 0) | (1u << 7) | (1u << 9)});
    EXPECT_TRUE(lp.Box(0)->isChecked());
    EXPECT_TRUE(lp.Box(7)->isChecked());
    EXPECT_EQ(lp.SavedLowPower(), "{\"Enable\":1,\"CanIdleTimeout\":300,\"CanIdleChnsWatched\":129}\n");

    // Channel 3 adds 8 to the mask, 129 + 8 = 137; switching the function off leaves mask and
    // time-out as they are.
    lp.h.Tick(CanChannelBoxIds()[3], true);
    lp.h.Tick(IDC_LOWPOWER_ENABLE, false);
    EXPECT_EQ(lp.SavedLowPower(), "{\"Enable\":0,\"CanIdleTimeout\":300,\"CanIdleChnsWatched\":137}\n");

    LowPower all(21);
    EXPECT_TRUE(all.Box(23)->isVisibleTo(&all.page));
    // Bits 0 and 23, the first and last box of this model: 1 + 8388608 = 8388609.
    all.Store({0, 1000, 0x800001});
    EXPECT_EQ(all.SavedLowPower(), "{\"Enable\":0,\"CanIdleTimeout\":1000,\"CanIdleChnsWatched\":8388609}\n");
}

TEST(LowPowerSetting, IdleTimeOutStaysInRange) {
    LowPower lp(18);
    struct Typed {
        const char* typed;
        bool leave;
        const char* shown;
    };
    // The maximum acts during typing. A 5 may be the start of 50, so the minimum waits until the
    // field is left, where an empty text becomes 10 as well.
    for (const Typed& t : {Typed{"1000", false, "1000"}, Typed{"70000", false, "65535"}, Typed{"5", false, "5"},
                           Typed{"5", true, "10"}, Typed{"", true, "10"}}) {
        testkit::TypeInto(&lp.page, IDC_LOWPOWER_TIMEOUT, t.typed, t.leave);
        EXPECT_EQ(lp.h.Text(IDC_LOWPOWER_TIMEOUT), t.shown) << t.typed << " " << t.leave;
    }
    // A value typed but not left is saved within the range too.
    testkit::TypeInto(&lp.page, IDC_LOWPOWER_TIMEOUT, "5", false);
    lp.h.Save();
    CANFDLowPowerCfg saved;
    lp.h.Cfg().GetLowPower(&saved);
    EXPECT_EQ(saved.CanIdleTimeout, 10);

    // A stored value outside the range is brought to the nearer bound on loading, a negative one
    // to 10.
    for (auto [stored, shown] : {std::pair{5, "10"}, std::pair{70000, "65535"}, std::pair{-3, "10"}}) {
        lp.Store({0, stored, 0});
        EXPECT_EQ(lp.h.Text(IDC_LOWPOWER_TIMEOUT), shown) << stored;
    }
}

}  // namespace
