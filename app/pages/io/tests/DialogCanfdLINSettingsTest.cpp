// The LIN/UART channel dialog: what a loaded channel shows and saves, the
// switching between off, LIN and UART with its queued notices, the version
// and feature rules, and the models without feature boxes.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/io/DialogCanfdLINSettings.h"
#include "app/pages/io/DialogCanfdLINSettingsIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using testkit::ClickIn;
using testkit::TextIn;

// Starts from the defaults so that a test names just the values it is about. Feature is a bit set:
// 1 is the enhanced checksum, 2 the fixed length, and the default 3 is both.
CANFDLinChannelCfg Channel(int enable, int mode, int feature = 3) {
    CANFDLinChannelCfg cfg;
    cfg.SetDefaults();
    cfg.Enable = enable;
    cfg.Mode = mode;
    cfg.Feature = feature;
    return cfg;
}

// A dialog on channel 2 unless told otherwise, with its notices collected. The harness is declared
// before the dialog, so the model is set up before the dialog is constructed and outlives it.
struct Lin {
    explicit Lin(int model, int channel = 2) : h(model) {
        // The channel number becomes the low part of every notice: channel 2 sends 2 when off, 2 |
        // 0x100 for LIN and 2 | 0x200 for UART.
        dlg.SetChannel(channel);
        QObject::connect(&dlg, &CDialogCanfdLINSettings::ChannelSwitched, [this](int lParam) { notices.push_back(lParam); });
        dlg.Create();
        dlg.InitCombos();
    }
    // The notices posted so far, once the event loop delivered them.
    std::vector<int> Delivered() {
        // Queued notices arrive only when the event loop runs. The swap empties the list, so each
        // call returns just what came since the last one.
        QCoreApplication::processEvents();
        std::vector<int> out;
        out.swap(notices);
        return out;
    }
    bool Enabled(int id) const { return testkit::CtrlIn<QWidget>(&dlg, id)->isEnabled(); }
    bool Checked(int id) const { return testkit::CtrlIn<QAbstractButton>(&dlg, id)->isChecked(); }
    testkit::PageHarness h;
    CDialogCanfdLINSettings dlg;
    std::vector<int> notices;
};

// The same stored UART channel is loaded on two models: 18 falls back to LIN, in the notice as
// well as in the radio buttons, while 15 keeps UART.
TEST(DialogCanfdLINSettings, UartOnlyOnModel15) {
    Lin lin(18);
    lin.dlg.LoadChannel(Channel(1, 1));
    EXPECT_TRUE(lin.notices.empty()) << "notices are posted, not sent";
    EXPECT_EQ(lin.Delivered(), std::vector<int>{2 | 0x100});
    EXPECT_TRUE(lin.Checked(IDC_LIN_MODE_LIN));
    EXPECT_FALSE(lin.Enabled(IDC_LIN_MODE_UART));
    EXPECT_FALSE(lin.Enabled(IDC_UART_BAUD));
    // Starts with values opposite to the expected ones, so both checks fail if SaveChannel leaves
    // a field untouched.
    CANFDLinChannelCfg saved = Channel(0, 1);
    lin.dlg.SaveChannel(saved);
    EXPECT_EQ(saved.Mode, 0);
    EXPECT_EQ(saved.Enable, 1);

    Lin uart(15);
    uart.dlg.LoadChannel(Channel(1, 1));
    EXPECT_EQ(uart.Delivered(), std::vector<int>{2 | 0x200});
    EXPECT_TRUE(uart.Enabled(IDC_UART_TIMEOUT));
    EXPECT_FALSE(uart.Enabled(IDC_LIN_BAUD));
    // Switching off sends the bare channel number and greys the mode buttons too, but the mode is
    // remembered: the next click brings back UART, not LIN.
    ClickIn(&uart.dlg, IDC_LIN_ENABLE);
    EXPECT_EQ(uart.Delivered(), std::vector<int>{2});
    EXPECT_FALSE(uart.Enabled(IDC_UART_TIMEOUT));
    EXPECT_FALSE(uart.Enabled(IDC_LIN_MODE_LIN));
    ClickIn(&uart.dlg, IDC_LIN_ENABLE);
    EXPECT_EQ(uart.Delivered(), std::vector<int>{2 | 0x200});
    ClickIn(&uart.dlg, IDC_LIN_MODE_LIN);
    ClickIn(&uart.dlg, IDC_LIN_MODE_LIN);  // a second click keeps it ticked
    // The second click changes nothing on screen, yet it posts its notice again, so a receiver
    // must cope with repeats.
    EXPECT_EQ(uart.Delivered(), (std::vector<int>{2 | 0x100, 2 | 0x100}));
    EXPECT_TRUE(uart.Checked(IDC_LIN_MODE_LIN));
    EXPECT_FALSE(uart.Checked(IDC_LIN_MODE_UART));
    uart.dlg.SaveChannel(saved);
    EXPECT_EQ(saved.Mode, 0);
}

// Follows the feature boxes through a version change: the custom version leaves them to the user,
// V2.0 ticks both and locks them.
TEST(DialogCanfdLINSettings, VersionAndFeatures) {
    Lin lin(19);
    lin.dlg.LoadChannel(Channel(1, 0, 1));
    EXPECT_EQ(GetComboSelData(testkit::CtrlIn<QComboBox>(&lin.dlg, IDC_LIN_VERSION)), DWORD{LinVersionCustom});
    EXPECT_TRUE(lin.Checked(IDC_LIN_ENHANCED));
    EXPECT_FALSE(lin.Checked(IDC_LIN_FIXED_LENGTH));
    EXPECT_TRUE(lin.Enabled(IDC_LIN_ENHANCED));
    testkit::ChooseIn(&lin.dlg, IDC_LIN_VERSION, LinVersion20);
    EXPECT_TRUE(lin.Checked(IDC_LIN_ENHANCED) && lin.Checked(IDC_LIN_FIXED_LENGTH));
    EXPECT_FALSE(lin.Enabled(IDC_LIN_ENHANCED) || lin.Enabled(IDC_LIN_FIXED_LENGTH));
    testkit::ChooseIn(&lin.dlg, IDC_LIN_VERSION, LinVersionCustom);
    // Going back to custom keeps both ticks that V2.0 set, which is 3; clicking the enhanced
    // checksum off takes away 1 and leaves 2 to be saved.
    ClickIn(&lin.dlg, IDC_LIN_ENHANCED);
    CANFDLinChannelCfg saved;
    lin.dlg.SaveChannel(saved);
    EXPECT_EQ(saved.Feature, 2);
}

// Takes the UART fields through loading, typing, choosing, values outside the lists, and a reset.
TEST(DialogCanfdLINSettings, UartFieldsAndTimeOut) {
    Lin lin(15, 0);
    CANFDLinChannelCfg cfg = Channel(1, 1);
    cfg.IsMaster = 1;
    // The stored stop bit value is not the number shown: 1.0 appears as "1.5" and is saved as 1.0
    // again.
    cfg.UartStopBit = 1.0;
    cfg.UartPacketTimeout = 0;  // as every shipped file has it
    lin.dlg.LoadChannel(cfg);
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_STOP_BITS), "1.5");
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_TIMEOUT), "1");
    CANFDLinChannelCfg saved;
    lin.dlg.SaveChannel(saved);
    EXPECT_EQ(saved.UartStopBit, 1.0);
    // A UART channel is saved with the master flag cleared, though it was loaded as 1.
    EXPECT_EQ(saved.IsMaster, 0);
    // A stored timeout of 0 lies below the minimum, so it is shown as 1, and saving without any
    // edit writes that 1.
    EXPECT_EQ(saved.UartPacketTimeout, 1);

    // The maximum holds while typing, the minimum only when the field is left.
    testkit::TypeInto(&lin.dlg, IDC_UART_TIMEOUT, "1000", false);
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_TIMEOUT), "1000");
    testkit::TypeInto(&lin.dlg, IDC_UART_TIMEOUT, "9000");
    // The timeout is held to 1..5000: 9000 is cut to 5000, and the 0 typed next is raised to 1.
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_TIMEOUT), "5000");
    testkit::TypeInto(&lin.dlg, IDC_UART_TIMEOUT, "0");
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_TIMEOUT), "1");
    // ChooseIn picks an entry by its data value, not by its position, so the same numbers are
    // expected in the saved record.
    testkit::ChooseIn(&lin.dlg, IDC_UART_PARITY, 2);
    testkit::ChooseIn(&lin.dlg, IDC_UART_BAUD, 14400);
    lin.dlg.SaveChannel(saved);
    EXPECT_EQ(saved.UartParity, 2);
    EXPECT_EQ(saved.UartBaudrate, 14400);

    // Values the lists lack (a file of another tool) are kept choices, saved as they stand.
    cfg.Baudrate = 123;
    cfg.UartBaudrate = 14401;
    cfg.UartDataBit = 9;
    cfg.UartParity = 5;
    cfg.UartStopBit = -1.0;
    lin.dlg.LoadChannel(cfg);
    lin.dlg.SaveChannel(saved);
    EXPECT_EQ(saved.Baudrate, 123);
    EXPECT_EQ(saved.UartBaudrate, 14401);
    EXPECT_EQ(saved.UartDataBit, 9);
    EXPECT_EQ(saved.UartParity, 5);
    // Stop bits differ from the other fields here: -1.0 comes back as 0.0.
    EXPECT_EQ(saved.UartStopBit, 0.0);

    // InitCombos puts every list back to its default.
    lin.dlg.InitCombos();
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_BAUD), "19200 bps");
    EXPECT_EQ(TextIn(&lin.dlg, IDC_LIN_BAUD), "20000 bps");
    EXPECT_EQ(TextIn(&lin.dlg, IDC_UART_TIMEOUT), "1000");
}

// These models have no custom version, hence no feature boxes to set.
TEST(DialogCanfdLINSettings, TwoVersionsWithoutFeaturesOnModels22To24) {
    for (int model : {22, 23, 24}) {
        Lin lin(model);
        lin.dlg.LoadChannel(Channel(1, 0, 3));
        auto* versions = testkit::CtrlIn<QComboBox>(&lin.dlg, IDC_LIN_VERSION);
        EXPECT_EQ(versions->count(), 2) << model;
        // isHidden asks for the widget's own hidden state, so the answer does not depend on the
        // dialog being on screen.
        EXPECT_TRUE(testkit::CtrlIn<QWidget>(&lin.dlg, IDC_LIN_FEATURES)->isHidden());
        // A language change renews the list texts, and must not bring back the third version while
        // doing so.
        lin.h.SetLanguage(testkit::UiLanguage::English);
        EXPECT_EQ(versions->count(), 2) << model;
        EXPECT_EQ(versions->currentText(), "V2.0+");
        EXPECT_EQ(TextIn(&lin.dlg, IDC_LIN_ENHANCED).toStdWString(), L"Enhanced checksum");
    }
    // The counterpart: model 21 still lists all three versions.
    Lin full(21);
    EXPECT_EQ(testkit::CtrlIn<QComboBox>(&full.dlg, IDC_LIN_VERSION)->count(), 3);
}

TEST(DialogCanfdLINSettings, TextsFitInBothLanguages) {
    Lin lin(15);
    lin.dlg.LoadChannel(Channel(1, 1));
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        lin.h.SetLanguage(lang);
        // Text widths differ between languages, so the dialog is resized and its pending layout
        // work done before anything is measured.
        lin.dlg.adjustSize();
        QCoreApplication::processEvents();
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the offending controls.
        EXPECT_EQ(testkit::ClippedTexts(&lin.dlg), std::vector<std::string>{});
        EXPECT_EQ(testkit::OverlappingControls(&lin.dlg), std::vector<std::string>{});
        EXPECT_EQ(testkit::EmptyBoundTexts(lin.dlg), std::vector<std::string>{});
        testkit::ShotIfAsked(&lin.dlg, std::string("dialog2066_") + tag);
    }
}

}  // namespace
