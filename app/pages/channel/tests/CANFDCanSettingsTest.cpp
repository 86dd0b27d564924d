// Page 44: presets and custom timing texts of the CAN FD channels, the paste,
// the ratio warning, controller types, the send fields, the periodic send list
// and starting the calculator program.
#include "foundation/EventBus.h"
#include "app/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TabHost.h"
#include "app/pages/channel/CANFDCanSettings.h"
#include "app/pages/channel/CANFDCanSettingsIds.h"
#include "app/pages/channel/DialogCANFDPeriodSendIds.h"
#include "app/pages/channel/DialogCANFDSettings.h"
#include "app/pages/channel/DialogFdMsgItemIds.h"
#include "app/pages/logic/CanFdChannelRules.h"
#include "testkit/Wait.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

constexpr int kIsoOnly = 19;    // network logger, eight channels, "CANFD ISO" only
constexpr int kAllTypes = 18;   // network logger, eight channels, every controller type
constexpr int kUsb = 22;        // USB logger, two channels, 80 MHz presets

struct Fd {
    explicit Fd(int model) : h(model), page(h.OpenAs<CCANFDCanSettings>(IDD_CANFD_PAGE)) {}
    CDialogCANFDSettings* Ch(int ch = 0) const { return page.Channel(ch); }
    template <class T>
    T* C(int id, int ch = 0) const {
        return Ch(ch)->Ctrl<T>(id);
    }
    QString Text(int id, int ch = 0) const {
        QWidget* w = Ch(ch)->GetDlgItem(id);
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        return {};
    }
    void Choose(int id, DWORD value, int ch = 0) const {
        auto* combo = C<QComboBox>(id, ch);
        const int index = combo->findData(static_cast<uint>(value));
        ASSERT_GE(index, 0) << id << " " << value;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Typed into the channel's edit, then the edit is left (the page harness types into the first tab's).
    void Type(int id, const QString& text, int ch = 0) const {
        auto* edit = C<QLineEdit>(id, ch);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &in);
        edit->selectAll();
        if (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
    CANFDChannelCfg Stored(int ch = 0) {
        CANFDChannelCfg cfg;
        h.Cfg().GetCanChn(static_cast<unsigned>(ch), &cfg);
        return cfg;
    }
    testkit::PageHarness h;
    CCANFDCanSettings& page;
};

CANFDBitTiming T(int tseg1, int tseg2, int sjw, int brp) {
    return {static_cast<std::uint8_t>(tseg1), static_cast<std::uint8_t>(tseg2), static_cast<std::uint8_t>(sjw),
            static_cast<std::uint16_t>(brp)};
}

TEST(CANFDCanSettings, PresetsShowTheirTimingText) {
    Fd f(kIsoOnly);
    EXPECT_EQ(f.page.Tabs()->ShownCount(), 8);
    EXPECT_FALSE(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked());
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), "1.0 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), "5 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "1.0Mbps(80%),5.0Mbps(75%),(31,8,8,1,5,2,2,1)");
    EXPECT_EQ(f.C<QComboBox>(IDC_FDCH_TYPE)->count(), 1);
    EXPECT_EQ(f.Text(IDC_FDCH_BUFFER_HINT).toStdWString(), L"*10 = 1000 帧,输入范围10-4096");

    // A preset arbitration rate with a data timing of no row is custom, shown as loaded.
    CANFDChannelCfg cfg = f.Stored(1);
    cfg.DataBaud = T(6, 2, 2, 1);
    f.h.Cfg().SetCanChn(1, &cfg);
    f.h.Load();
    EXPECT_TRUE(f.C<QCheckBox>(IDC_FDCH_CUSTOM, 1)->isChecked());
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING, 1), "1.0Mbps(80%),4.4Mbps(77%),(31,8,8,1,6,2,2,1)");
    EXPECT_TRUE(f.C<QWidget>(IDC_FDCH_PASTE, 1)->isEnabled());
    EXPECT_FALSE(f.C<QWidget>(IDC_FDCH_NOMINAL, 1)->isEnabled());

    // Choosing presets changes the text; the ISO-only models always write Type 1.
    f.Choose(IDC_FDCH_NOMINAL, 500);
    f.Choose(IDC_FDCH_DATA, 2000);
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)");
    f.h.Save();
    EXPECT_EQ(f.Stored().NominalBaud, T(31, 8, 8, 2));
    EXPECT_EQ(f.Stored().DataBaud, T(15, 4, 4, 1));
    EXPECT_EQ(f.Stored().Type, 1);
}

TEST(CANFDCanSettings, RatioWarning) {
    Fd f(kAllTypes);
    f.Choose(IDC_FDCH_NOMINAL, 500);
    f.Choose(IDC_FDCH_DATA, 5000);
    EXPECT_EQ(f.Text(IDC_FDCH_RATIO).toStdWString(), LoadLangString(IDS_FDCH_RATIO_WARNING));
    f.Choose(IDC_FDCH_NOMINAL, 1000);
    EXPECT_EQ(f.Text(IDC_FDCH_RATIO), "");
    f.Choose(IDC_FDCH_NOMINAL, 500);
    f.Choose(IDC_FDCH_TYPE, 0);  // "CAN": no data phase
    EXPECT_EQ(f.Text(IDC_FDCH_RATIO), "");
    EXPECT_FALSE(f.C<QWidget>(IDC_FDCH_DATA)->isEnabled());
    f.Choose(IDC_FDCH_TYPE, 2);
    EXPECT_TRUE(f.C<QWidget>(IDC_FDCH_DATA)->isEnabled());
    EXPECT_FALSE(f.Text(IDC_FDCH_RATIO).isEmpty());
    f.Choose(IDC_FDCH_TYPE, 0);
    f.h.Save();
    EXPECT_EQ(f.Stored().Type, 0);
    f.h.Load();
    EXPECT_EQ(f.Text(IDC_FDCH_TYPE), "CAN");
}

TEST(CANFDCanSettings, PastingATimingText) {
    Fd f(kIsoOnly);
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    const CANFDChannelCfg before = f.Ch()->Record();
    for (const wchar_t* bad : {L"31,8,8,1,5,2,2,1", L"(31,8,8,1,5,2,2)", L"31,8,8,1)(5,2,2,1", L"(31,8,8,0,5,2,2,1)"}) {
        f.h.clipboard.text = bad;
        f.C<QPushButton>(IDC_FDCH_PASTE)->click();
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING).toStdWString(), bad);
        EXPECT_EQ(f.Ch()->Record().NominalBaud, before.NominalBaud);
        EXPECT_EQ(f.Ch()->Record().DataBaud, before.DataBaud);
    }
    f.Choose(IDC_FDCH_NOMINAL, 100);  // the lists are disabled, but what they hold shows
    f.h.clipboard.text = L"500Kbps(80%),2.0Mbps(80%),(31,8,8,1,5,2,2,1)\n";
    f.C<QPushButton>(IDC_FDCH_PASTE)->click();
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), "1.0 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), "5 Mbps");
    // A custom text typed afterwards counts at save when it reads.
    f.C<QLineEdit>(IDC_FDCH_TIMING)->setText("(39,10,10,1,7,2,2,1)");
    f.h.Save();
    EXPECT_EQ(f.Stored().NominalBaud, T(39, 10, 10, 1));
    EXPECT_EQ(f.Stored().DataBaud, T(7, 2, 2, 1));
    f.C<QLineEdit>(IDC_FDCH_TIMING)->setText("nothing to read");
    f.h.Save();
    EXPECT_EQ(f.Stored().NominalBaud, T(31, 8, 8, 1));  // the rows the lists hold
}

TEST(CANFDCanSettings, UsbModelsHaveNoBusLoadAndRunAt80MHz) {
    Fd f(kUsb);
    EXPECT_EQ(f.page.Tabs()->ShownCount(), 2);
    EXPECT_FALSE(f.C<QWidget>(IDC_FDCH_LOAD_GROUP)->isVisible());
    // The shipped channels are 80 MHz presets, shown at the rate they run.
    EXPECT_FALSE(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked());
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), "1.0 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), "5 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "1.0Mbps(75%),5.0Mbps(75%),(59,20,20,1,11,4,4,1)");
    EXPECT_EQ(f.C<QComboBox>(IDC_FDCH_TYPE)->count(), 3);
    f.Choose(IDC_FDCH_NOMINAL, 500);
    f.Choose(IDC_FDCH_DATA, 2000);
    f.h.Save();
    EXPECT_EQ(f.Stored().Clk, 80);
    EXPECT_EQ(f.Stored().NominalBaud, T(127, 32, 32, 1));

    // A timing the calculator made for 80 MHz, pasted, saved and opened again, reads the same.
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    f.h.clipboard.text = L"500kbps(75%),4.0Mbps(75%),(119,40,1,1,14,5,1,1)";
    f.C<QPushButton>(IDC_FDCH_PASTE)->click();
    f.h.Save();
    EXPECT_EQ(f.Stored().Clk, 80);
    f.h.Load();
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(75%),4.0Mbps(75%),(119,40,1,1,14,5,1,1)");

    CANFDBusRatioCfg ratio{1, 500};
    f.h.Cfg().SetCanBusRatio(0, &ratio);
    f.h.Load();
    f.Choose(IDC_FDCH_RETRY, 1);
    f.Type(IDC_FDCH_TIMEOUT, "1500");
    EXPECT_EQ(f.Text(IDC_FDCH_TIMEOUT), "1000");
    f.h.Save();
    CANFDBusRatioCfg after{};
    f.h.Cfg().GetCanBusRatio(0, &after);
    EXPECT_EQ(after, ratio);  // not written by the page
    CANFDTxOptions tx{};
    f.h.Cfg().GetCanTxCfg(0, &tx);
    EXPECT_EQ(tx.TxAttempts, 1);
    EXPECT_EQ(tx.TxTimeout, 1000);
}

TEST(CANFDCanSettings, AStoredClockThatIsNotTheModelsShowsItsOwnRates) {
    struct Case {
        int model, clk;
        CANFDBitTiming nominal, data;
        const char* text;
    };
    const Case cases[] = {
        {kUsb, 40, T(31, 8, 8, 1), T(5, 2, 2, 1), "1.0Mbps(80%),5.0Mbps(75%),(31,8,8,1,5,2,2,1)"},
        {kIsoOnly, 80, T(31, 8, 8, 1), T(5, 2, 2, 1), "2.0Mbps(80%),10.0Mbps(75%),(31,8,8,1,5,2,2,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Fd f(c.model);
        CANFDChannelCfg cfg = f.Stored();
        cfg.Clk = c.clk;
        cfg.NominalBaud = c.nominal;
        cfg.DataBaud = c.data;
        f.h.Cfg().SetCanChn(0, &cfg);
        f.h.Load();
        // The numbers are not the preset they equal at the model's clock.
        EXPECT_TRUE(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked());
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), c.text);
        f.h.Save();
        EXPECT_EQ(f.Stored(), cfg);
        // Presets chosen run at the model's clock.
        f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
        f.Choose(IDC_FDCH_NOMINAL, 250);
        f.h.Save();
        EXPECT_EQ(f.Stored().Clk, CanFdModelClockMHz(c.model));
        EXPECT_EQ(f.Stored().NominalBaud, FindCanFdPresetByValue(CanFdNominalPresets(c.model), 250)->timing);
    }
}

TEST(CANFDCanSettings, NumberFieldsClampTheMinimumWhenLeft) {
    Fd f(kIsoOnly);
    f.C<QCheckBox>(IDC_FDCH_LOAD_ENABLE)->click();
    f.Type(IDC_FDCH_LOAD_PERIOD, "1000");
    EXPECT_EQ(f.Text(IDC_FDCH_LOAD_PERIOD), "1000");
    f.Type(IDC_FDCH_LOAD_PERIOD, "3");
    EXPECT_EQ(f.Text(IDC_FDCH_LOAD_PERIOD), "200");
    // 0 is outside 200..2000 as well: it never reaches the device.
    f.Type(IDC_FDCH_LOAD_PERIOD, "0");
    EXPECT_EQ(f.Text(IDC_FDCH_LOAD_PERIOD), "200");
    f.Type(IDC_FDCH_LOAD_PERIOD, "5000");
    EXPECT_EQ(f.Text(IDC_FDCH_LOAD_PERIOD), "2000");
    f.Type(IDC_FDCH_INTERVAL, "");
    f.Type(IDC_FDCH_TIMEOUT, "0");
    EXPECT_EQ(f.Text(IDC_FDCH_TIMEOUT), "1");
    f.h.Save();
    CANFDSndCfg snd{};
    f.h.Cfg().GetCanSndCfg(0, &snd);
    EXPECT_EQ(snd.Interval, 0);
    CANFDBusRatioCfg ratio{};
    f.h.Cfg().GetCanBusRatio(0, &ratio);
    EXPECT_EQ(ratio.Enable, 1);
    EXPECT_EQ(ratio.Period, 2000);
    EXPECT_FALSE(f.C<QWidget>(IDC_FDCH_BUFFER)->isEnabled());
    EXPECT_FALSE(f.C<QWidget>(IDC_FDCH_POLICY)->isEnabled());
}

TEST(CANFDCanSettings, PeriodicSendListGoesIntoTheChannel) {
    Fd f(kIsoOnly);
    EXPECT_FALSE(f.C<QWidget>(IDC_FDCH_PSEND_EDIT)->isEnabled());
    f.C<QCheckBox>(IDC_FDCH_PSEND_ENABLE)->click();
    f.h.modal.hook = [](QDialog& d) {
        if (d.objectName() == QString::number(IDD_PERIOD_SEND_ITEM)) {
            d.findChild<QLineEdit*>(QString::number(IDC_FDMSG_ID))->setText("123");
            d.findChild<QPushButton*>(QString::number(IDC_FDMSG_OK))->click();
            return d.result();
        }
        d.findChild<QPushButton*>(QString::number(IDC_PSEND_ADD))->click();
        d.findChild<QPushButton*>(QString::number(IDC_PSEND_OK))->click();
        return d.result();
    };
    f.C<QPushButton>(IDC_FDCH_PSEND_EDIT)->click();
    f.h.Save();
    CANFDPeriodSendCfg psend;
    f.h.Cfg().GetCanPSend(0, &psend);
    EXPECT_EQ(psend.Enable, 1);
    ASSERT_EQ(psend.Table.size(), 1u);
    EXPECT_EQ(psend.Table[0].MsgID, 0x123);
    EXPECT_EQ(psend.Table[0].Period, 1000);

    // Cancel keeps the list.
    f.h.modal.hook = [](QDialog& d) {
        d.findChild<QPushButton*>(QString::number(IDC_PSEND_CLEAR))->click();
        return static_cast<int>(IDCANCEL);
    };
    f.C<QPushButton>(IDC_FDCH_PSEND_EDIT)->click();
    EXPECT_EQ(f.Ch()->Record().PSend.Table.size(), 1u);
}

TEST(CANFDCanSettings, TheCalculatorProgramStartsInItsFolder) {
    Fd f(kIsoOnly);
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    const std::string folder = f.h.Folder() + "/bittimer";
    f.C<QPushButton>(IDC_FDCH_CALC)->click();
    ASSERT_EQ(f.h.programs.started.size(), 1u);
    EXPECT_EQ(f.h.programs.started[0].program, QString::fromStdString(folder + "/bittimer").toStdWString());
    EXPECT_EQ(f.h.programs.started[0].args, (std::vector<std::wstring>{L"909"}));
    EXPECT_EQ(f.h.programs.started[0].workingDir, QString::fromStdString(folder).toStdWString());
    EXPECT_TRUE(f.h.boxes.shown.empty());

    // The real starter: a stand-in program records what it was given.
    IProgramStarter* recording = SetProgramStarter(nullptr);
    const std::string out = f.h.Folder() + "/started.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string stub = folder + "/bittimer";
    ASSERT_TRUE(testkit::WriteFile(stub, "#!/bin/sh\n{ echo \"$1 $#\"; pwd; } > '" + out + ".part' && mv '" + out +
                                             ".part' '" + out + "'\n"));
    ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
    f.C<QPushButton>(IDC_FDCH_CALC)->click();
    ASSERT_TRUE(testkit::WaitUntil([&] { return std::ifstream(out).good(); }));
    std::ifstream read(out);
    std::string arg, cwd;
    std::getline(read, arg);
    std::getline(read, cwd);
    EXPECT_EQ(arg, "909 1");
    EXPECT_EQ(cwd, folder);
    EXPECT_TRUE(f.h.boxes.shown.empty());

    // Without the program the user is told.
    ASSERT_EQ(unlink(stub.c_str()), 0);
    f.C<QPushButton>(IDC_FDCH_CALC)->click();
    SetProgramStarter(recording);
    ASSERT_EQ(f.h.boxes.shown.size(), 1u);
    EXPECT_EQ(f.h.boxes.shown[0].text, LoadLangString(IDS_FDCH_NO_CALCULATOR));
    EXPECT_EQ(f.h.boxes.shown[0].caption, LoadLangString(1285));
}

TEST(CANFDCanSettings, TheUsbLoggersCalculatorIsThe80MHzKind) {
    Fd f(kUsb);
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    f.C<QPushButton>(IDC_FDCH_CALC)->click();
    ASSERT_EQ(f.h.programs.started.size(), 1u);
    EXPECT_EQ(f.h.programs.started[0].args, (std::vector<std::wstring>{L"77"}));
}

TEST(CANFDCanSettings, ChannelSwitchesArePublished) {
    struct Events : IEventListener {
        void OnEvent(int topic, int a, int b) override { seen.emplace_back(topic, a, b); }
        std::vector<std::tuple<int, int, int>> seen;
    } events;
    Fd f(kIsoOnly);
    CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, &events);
    f.C<QCheckBox>(IDC_FDCH_ENABLE, 5)->click();
    f.h.Load();
    CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, &events);
    ASSERT_EQ(events.seen.size(), 9u);  // the click, then one per channel of the model
    EXPECT_EQ(events.seen[0], std::make_tuple(static_cast<int>(EVT_SOURCE_ENABLE), 5, 0));
    EXPECT_EQ(events.seen[8], std::make_tuple(static_cast<int>(EVT_SOURCE_ENABLE), 7, 1));
    for (int id : {IDC_FDCH_MODE, IDC_FDCH_TERM, IDC_FDCH_TYPE, IDC_FDCH_CUSTOM}) {
        f.C<QCheckBox>(IDC_FDCH_ENABLE, 2)->click();
        EXPECT_FALSE(f.C<QWidget>(id, 2)->isEnabled()) << id;
        f.C<QCheckBox>(IDC_FDCH_ENABLE, 2)->click();
        EXPECT_TRUE(f.C<QWidget>(id, 2)->isEnabled()) << id;
    }
}

}  // namespace
