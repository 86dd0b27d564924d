/*
 * Drives CLinChannelForm, the state behind a LIN/UART channel page, without a window. A test loads
 * a channel record, plays clicks or a version change, and then reads the enabled flags, the queued
 * notices and the record that SaveChannel writes back. The model number decides whether UART may
 * be chosen and which LIN versions are offered. Notices pile up until TakeNotices fetches them, so
 * a test must empty the queue before the step it wants to observe.
 */
#include "app/pages/logic/LinChannelRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts from SetDefaults so that the fields a test does not name hold defined values; Feature 3
// has both feature bits set.
CANFDLinChannelCfg Channel(int enable, int mode, int feature = 3) {
    CANFDLinChannelCfg cfg;
    cfg.SetDefaults();
    cfg.Enable = enable;
    cfg.Mode = mode;
    cfg.Feature = feature;
    return cfg;
}

TEST(LinChannelRulesTest, LoadSwitchAndSave) {
    struct Case {
        int model, enable, mode;
        std::vector<int> notices;
        int savedMode;
        bool uartRadio, linCtrls, uartCtrls;
    };
    // A notice is the channel number, with 0x100 added for LIN or 0x200 for UART, and the bare
    // number while the channel is off. In the first row channel 3 asks for UART on model 18, so
    // the notice is 0x103 and mode 0 is saved.
    const Case cases[] = {
        // UART stored on a model without UART: LIN mode wins.
        {18, 1, 1, {3 | 0x100}, 0, false, true, false},
        {15, 1, 1, {3 | 0x200}, 1, true, false, true},
        {15, 1, 0, {3 | 0x100}, 0, true, true, false},
        {15, 0, 1, {3}, 1, false, false, false},
        {18, 0, 0, {3}, 0, false, false, false},
        // A mode that is neither leaves the radios and, while off, the record.
        {18, 0, 7, {3}, 7, false, false, false},
        {18, 1, 7, {3 | 0x100}, 0, false, true, false},
    };
    for (const Case& c : cases) {
        CLinChannelForm form(3, c.model);
        form.InitCombos();
        form.LoadChannel(Channel(c.enable, c.mode));
        EXPECT_EQ(form.TakeNotices(), c.notices) << c.model << " " << c.enable << " " << c.mode;
        EXPECT_EQ(form.uartRadioEnabled, c.uartRadio) << c.model << " " << c.enable << " " << c.mode;
        EXPECT_EQ(form.linRadioEnabled, c.enable != 0);
        EXPECT_EQ(form.linCtrlsEnabled, c.linCtrls);
        EXPECT_EQ(form.uartCtrlsEnabled, c.uartCtrls);
        // The target record already holds the case's mode, so a save that leaves Mode alone is
        // visible: an unknown 7 stays 7 while the channel is off, and becomes 0 once it was
        // enabled as LIN.
        CANFDLinChannelCfg saved = Channel(0, c.mode);
        form.SaveChannel(saved);
        EXPECT_EQ(saved.Mode, c.savedMode) << c.model << " " << c.enable << " " << c.mode;
    }
}

TEST(LinChannelRulesTest, SwitchingPostsNotices) {
    CLinChannelForm form(2, 15);
    form.LoadChannel(Channel(1, 1));
    // Drops the notice queued by the load, which would otherwise stand first in the next
    // comparison.
    form.TakeNotices();
    form.OnEnableClicked(false);
    EXPECT_EQ(form.TakeNotices(), std::vector<int>{2});
    form.OnEnableClicked(true);
    // The chosen mode outlives switching off: enabling again brings back UART without another
    // click on its radio.
    EXPECT_EQ(form.TakeNotices(), std::vector<int>{2 | 0x200});
    form.OnLinClicked();
    EXPECT_EQ(form.TakeNotices(), std::vector<int>{2 | 0x100});
    EXPECT_FALSE(form.uartTicked);
    form.OnUartClicked();
    EXPECT_EQ(form.TakeNotices(), std::vector<int>{2 | 0x200});
    EXPECT_FALSE(form.linTicked);
    EXPECT_FALSE(form.featureBoxesEnabled);

    form.SetModel(18);
    // UART is still the chosen mode from the click above, so this enable has to fall back to LIN
    // for the new model.
    form.OnEnableClicked(true);
    EXPECT_EQ(form.TakeNotices(), std::vector<int>{2 | 0x100}) << "UART only on model 15";
}

TEST(LinChannelRulesTest, VersionAndFeature) {
    struct Case {
        int feature;
        DWORD version;
        bool enhanced, fixed, boxesEnabled;
    };
    // Feature bit 0 is the enhanced checksum and bit 1 the fixed length. Both set means V2.0 and
    // none set V1.2; a single bit fits neither, so it is shown as the custom version, where the
    // boxes can be edited.
    const Case cases[] = {
        {3, LinVersion20, true, true, false},
        {0, LinVersion12, false, false, false},
        {1, LinVersionCustom, true, false, true},
        {2, LinVersionCustom, false, true, true},
    };
    for (const Case& c : cases) {
        CLinChannelForm form(0, 18);
        form.LoadChannel(Channel(1, 0, c.feature));
        EXPECT_EQ(form.version, c.version) << c.feature;
        EXPECT_EQ(form.enhancedChecksum, c.enhanced) << c.feature;
        EXPECT_EQ(form.fixedLength, c.fixed) << c.feature;
        EXPECT_EQ(form.featureBoxesEnabled, c.boxesEnabled) << c.feature;
        CANFDLinChannelCfg saved;
        form.SaveChannel(saved);
        EXPECT_EQ(saved.Feature, c.feature);
    }

    CLinChannelForm form(0, 18);
    form.LoadChannel(Channel(1, 0, 1));
    // Picking a fixed version overwrites the boxes: the loaded Feature 1 had just the checksum
    // ticked, and V2.0 ticks both.
    form.OnVersionChanged(LinVersion20);
    EXPECT_TRUE(form.enhancedChecksum && form.fixedLength);
    EXPECT_FALSE(form.featureBoxesEnabled);
    form.OnVersionChanged(LinVersion12);
    EXPECT_FALSE(form.enhancedChecksum || form.fixedLength);

    // Models 22..24: two versions and no feature boxes; a custom Feature selects V1.2.
    for (int model : {22, 23, 24}) {
        EXPECT_EQ(LinVersionOptions(model).size(), 2u);
        EXPECT_FALSE(LinFeaturesShown(model));
        CLinChannelForm small(0, model);
        small.LoadChannel(Channel(1, 0, 1));
        EXPECT_EQ(small.version, LinVersion12);
    }
    EXPECT_EQ(ComboValues(LinVersionOptions(15)), (std::vector<DWORD>{1, 2, 0}));
    EXPECT_TRUE(LinFeaturesShown(21));
}

TEST(LinChannelRulesTest, StopBitsShownAsAListIndex) {
    // A stored value that is no index selects the first entry, never a cast out of range.
    const std::pair<double, double> cases[] = {{0.0, 0.0}, {1.0, 1.0}, {1.5, 1.0}, {2.0, 2.0}, {3.0, 0.0},
                                               {-1.0, 0.0}, {std::nan(""), 0.0}, {HUGE_VAL, 0.0}};
    // The list has the entries 0, 1 and 2. A fraction is cut, so 1.5 shows entry 1, while 3.0 lies
    // past the end and shows 0. Converting NaN or infinity to an integer is undefined in C++, so
    // the range has to be tested on the double first.
    for (const auto& [stored, shown] : cases) EXPECT_EQ(LinStopBitShown(stored), shown) << stored;
    const CANFDLinChannelCfg initial = LinInitialChoices();
    EXPECT_EQ(initial.Baudrate, 20000);
    EXPECT_EQ(initial.UartBaudrate, 19200);
    EXPECT_EQ(initial.UartDataBit, 5);
    EXPECT_EQ(initial.UartPacketTimeout, 1000);
}

}  // namespace
