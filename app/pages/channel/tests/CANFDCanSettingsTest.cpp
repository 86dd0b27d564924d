// Page 44: presets and custom timing texts of the CAN FD channels, the paste,
// the ratio warning, controller types, the send fields, the periodic send list
// and starting the calculator program.
#include "foundation/EventBus.h"
#include "app/shell/settings/GenGlobal.h"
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
#include <QClipboard>
#include <QGuiApplication>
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
    // The channel stored as a file would hold it, then the page loaded.
    void Store(int clk, CANFDBitTiming nominal, CANFDBitTiming data, int ch = 0) {
        CANFDChannelCfg cfg = Stored(ch);
        cfg.Clk = clk;
        cfg.NominalBaud = nominal;
        cfg.DataBaud = data;
        h.Cfg().SetCanChn(static_cast<unsigned>(ch), &cfg);
        h.Load();
    }
    // Saved into a file, the file opened again and the page loaded: the file's text.
    std::string Reopen() {
        const std::string bytes = h.SavedDocument();
        h.LoadDocument(bytes);
        h.Load();
        return bytes;
    }
    void Paste(const std::wstring& text) {
        h.clipboard.text = text;
        C<QPushButton>(IDC_FDCH_PASTE)->click();
    }
    // Ctrl+V into the timing field over its whole text, then the field is left.
    void KeyboardPaste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        auto* edit = C<QLineEdit>(IDC_FDCH_TIMING);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &in);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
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
    const QString shown = f.Text(IDC_FDCH_TIMING);
    // Nothing to take: the field shows again what runs, and a notice says what
    // the text lacks (how many numbers it holds, when it has parentheses).
    const struct {
        const wchar_t* text;
        bool typed;
        const wchar_t* says;
    } bad[] = {
        {L"31,8,8,1,5,2,2,1", false, L"须以括号中 8 个以逗号分隔的整数结尾"},
        {L"(31,8,8,1,5,2,2)", false, L"这里有 7 个"},
        {L"(31,8,8,1,5,2,2,1,9)", true, L"这里有 9 个"},
        {L"31,8,8,1)(5,2,2,1", true, L"须以括号中 8 个以逗号分隔的整数结尾"},
        {L"(31,8,8,1,5,2,2,1x)", true, L"须以括号中 8 个以逗号分隔的整数结尾"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(QString::fromWCharArray(b.text).toStdString());
        f.h.boxes.shown.clear();
        if (b.typed) {
            f.Type(IDC_FDCH_TIMING, QString::fromWCharArray(b.text));
        } else {
            f.Paste(b.text);
        }
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), shown);
        EXPECT_EQ(f.Ch()->Record().NominalBaud, before.NominalBaud);
        EXPECT_EQ(f.Ch()->Record().DataBaud, before.DataBaud);
        ASSERT_EQ(f.h.boxes.shown.size(), 1u);
        EXPECT_NE(f.h.boxes.shown[0].text.find(b.says), std::wstring::npos) << QString::fromStdWString(f.h.boxes.shown[0].text).toStdString();
        EXPECT_NE(f.h.boxes.shown[0].text.find(L"未采用"), std::wstring::npos);
    }
    f.h.boxes.shown.clear();
    f.Choose(IDC_FDCH_NOMINAL, 100);  // the lists are disabled, but what they hold shows
    f.Paste(L"1.0Mbps(80%),5.0Mbps(75%),(31,8,8,1,5,2,2,1)\n");
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), "1.0 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), "5 Mbps");
    // A custom text typed afterwards counts at save when it reads.
    f.C<QLineEdit>(IDC_FDCH_TIMING)->setText("(39,10,10,1,7,2,2,1)");
    f.h.Save();
    EXPECT_EQ(f.Stored().NominalBaud, T(39, 10, 10, 1));
    EXPECT_EQ(f.Stored().DataBaud, T(7, 2, 2, 1));
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "800Kbps(80%),4.0Mbps(80%),(39,10,10,1,7,2,2,1)");
    // One that does not read leaves the custom timing in force, not the presets behind it.
    f.C<QLineEdit>(IDC_FDCH_TIMING)->setText("nothing to read");
    f.h.Save();
    EXPECT_EQ(f.Stored().NominalBaud, T(39, 10, 10, 1));
    EXPECT_EQ(f.Stored().DataBaud, T(7, 2, 2, 1));
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "800Kbps(80%),4.0Mbps(80%),(39,10,10,1,7,2,2,1)");
}

// The USB loggers' calculator offered TSEG1 = 256, which the page stored as 0.
TEST(CANFDCanSettings, ATimingTheRecordCannotHoldIsRefusedNamingTheLimit) {
    Fd f(kUsb);
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    f.Paste(L"500kbps(75%),4.0Mbps(75%),(119,40,1,1,14,5,1,1)");
    const std::string before = f.Reopen();
    const QString shown = f.Text(IDC_FDCH_TIMING);
    for (const QString& text : {QString("250kbps(80%),4.0Mbps(75%),(256,63,1,1,14,5,1,1)"),
                                QString("500Kbps(75%),4.0Mbps(75%),(119,40,1,0,14,5,1,1)")}) {
        SCOPED_TRACE(text.toStdString());
        f.h.boxes.shown.clear();
        if (text.startsWith("250")) {
            f.Paste(text.toStdWString());
        } else {
            f.KeyboardPaste(text);
        }
        ASSERT_EQ(f.h.boxes.shown.size(), 1u);
        const std::wstring& message = f.h.boxes.shown[0].text;
        EXPECT_NE(message.find(text.startsWith("250") ? L"TSEG1 = 256" : L"BRP = 0"), std::wstring::npos);
        EXPECT_NE(message.find(L"0-255"), std::wstring::npos);
        EXPECT_NE(message.find(L"1-65535"), std::wstring::npos);
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), shown);
        EXPECT_EQ(f.Reopen(), before);
    }
}

// Typed or pasted with the keyboard, a text made for the model's 80 MHz went
// into a channel stored at 40 MHz and came back at half its rates.
TEST(CANFDCanSettings, TypedAndKeyboardPastedTextsShowTheRatesTheyWillRunAt) {
    Fd f(kUsb);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "Ctrl+V" : "typed");
        f.Store(40, T(31, 8, 8, 1), T(5, 2, 2, 1));
        EXPECT_EQ(f.Text(IDC_FDCH_CLOCK).toStdWString(), L"时钟：40 MHz");
        const QString text = "500kbps(75%),2.0Mbps(75%),(2,1,1,40,2,1,1,10)";
        if (way) {
            f.KeyboardPaste(text);
        } else {
            f.Type(IDC_FDCH_TIMING, text);
        }
        // The rates of the numbers at the clock the channel will be saved with.
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(75%),2.0Mbps(75%),(2,1,1,40,2,1,1,10)");
        EXPECT_EQ(f.Text(IDC_FDCH_CLOCK).toStdWString(), L"时钟：80 MHz");
        EXPECT_TRUE(f.h.boxes.shown.empty());
        const std::string file = f.Reopen();
        EXPECT_EQ(testkit::FlattenDocument(file)["CAN/CAN0/Clk"], "80");
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(75%),2.0Mbps(75%),(2,1,1,40,2,1,1,10)");
    }
    // Numbers typed alone, or edited under the rates shown, run at the channel's clock.
    f.Store(40, T(31, 8, 8, 1), T(5, 2, 2, 1));
    f.Type(IDC_FDCH_TIMING, "(31,8,8,2,15,4,4,1)");
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)");
    f.Type(IDC_FDCH_TIMING, "500Kbps(80%),2.0Mbps(80%),(31,8,8,3,15,4,4,1)");
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "333Kbps(80%),2.0Mbps(80%),(31,8,8,3,15,4,4,1)");
    EXPECT_EQ(f.Text(IDC_FDCH_CLOCK).toStdWString(), L"时钟：40 MHz");
    f.Reopen();
    EXPECT_EQ(f.Stored().Clk, 40);
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "333Kbps(80%),2.0Mbps(80%),(31,8,8,3,15,4,4,1)");
    // Rates its numbers give at no clock: refused, nothing changes.
    f.Type(IDC_FDCH_TIMING, "250Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)");
    ASSERT_EQ(f.h.boxes.shown.size(), 1u);
    EXPECT_NE(f.h.boxes.shown[0].text.find(L"40 MHz"), std::wstring::npos);
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "333Kbps(80%),2.0Mbps(80%),(31,8,8,3,15,4,4,1)");
}

// A calculator window left open from a network model, pasted into a USB model.
TEST(CANFDCanSettings, ATextForAnotherClockIsConvertedOrRefused) {
    {
        Fd f(kUsb);
        f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
        f.Paste(L"500kbps(80%),4.0Mbps(80%),(31,8,8,2,7,2,2,1)");
        ASSERT_EQ(f.h.boxes.shown.size(), 1u);
        EXPECT_NE(f.h.boxes.shown[0].text.find(L"40 MHz"), std::wstring::npos);
        EXPECT_NE(f.h.boxes.shown[0].text.find(L"80 MHz"), std::wstring::npos);
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(80%),4.0Mbps(80%),(31,8,8,4,7,2,2,2)");
        f.Reopen();
        EXPECT_EQ(f.Stored().Clk, 80);
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(80%),4.0Mbps(80%),(31,8,8,4,7,2,2,2)");
    }
    {
        // The other way only where the prescalers halve.
        Fd f(kIsoOnly);
        f.Store(40, T(31, 8, 8, 2), T(6, 2, 2, 1));
        const std::string before = f.Reopen();
        ASSERT_TRUE(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked());
        const QString shown = f.Text(IDC_FDCH_TIMING);
        f.Paste(L"500kbps(80%),2.0Mbps(80%),(127,32,32,1,31,8,8,1)");
        ASSERT_EQ(f.h.boxes.shown.size(), 1u);
        EXPECT_NE(f.h.boxes.shown[0].text.find(L"按 80 MHz 时钟计算的，不能准确换算为本通道的 40 MHz 时钟"),
                  std::wstring::npos);
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), shown);
        EXPECT_EQ(f.Reopen(), before);
        f.Paste(L"500kbps(75%),2.0Mbps(75%),(2,1,1,40,2,1,1,10)");
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "500Kbps(75%),2.0Mbps(75%),(2,1,1,20,2,1,1,5)");
        f.Reopen();
        EXPECT_EQ(f.Stored().Clk, 40);
        EXPECT_EQ(f.Stored().NominalBaud, T(2, 1, 1, 20));

        // The English notices read right with every clock ("an 80 MHz" would need its own article).
        f.h.SetLanguage(testkit::UiLanguage::English);
        for (const wchar_t* text : {L"500kbps(80%),2.0Mbps(80%),(127,32,32,1,31,8,8,1)",  // refused
                                    L"500kbps(80%),4.0Mbps(80%),(31,8,8,4,7,2,2,2)"}) {    // converted
            f.h.boxes.shown.clear();
            f.Paste(text);
            ASSERT_EQ(f.h.boxes.shown.size(), 1u);
            const std::wstring& said = f.h.boxes.shown[0].text;
            EXPECT_NE(said.find(L"computed for a clock of 80 MHz"), std::wstring::npos) << QString::fromStdWString(said).toStdString();
            EXPECT_EQ(said.find(L"a 80"), std::wstring::npos);
        }
    }
}

// A stored clock of 0 counts as 40 MHz on every model and is saved written out.
TEST(CANFDCanSettings, AnUnsetClockRunsAt40MHzAndIsSavedAsSuch) {
    struct Case {
        int model;
        bool custom;
        const char* text;
    };
    for (const Case& c : {Case{kUsb, true, "1.0Mbps(80%),5.0Mbps(75%),(31,8,8,1,5,2,2,1)"},
                          Case{kIsoOnly, false, "1.0Mbps(80%),5.0Mbps(75%),(31,8,8,1,5,2,2,1)"}}) {
        SCOPED_TRACE(c.model);
        Fd f(c.model);
        f.Store(0, T(31, 8, 8, 1), T(5, 2, 2, 1));
        EXPECT_EQ(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked(), c.custom);
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), c.text);
        EXPECT_EQ(f.Text(IDC_FDCH_CLOCK).toStdWString(), L"时钟：40 MHz");
        EXPECT_EQ(f.page.KeysChangedOnLoad(), std::vector<std::string>{"CAN/CAN0/Clk"});
        const std::string file = f.Reopen();
        EXPECT_EQ(testkit::FlattenDocument(file)["CAN/CAN0/Clk"], "40");
        EXPECT_EQ(f.Text(IDC_FDCH_TIMING), c.text);
        EXPECT_TRUE(f.page.KeysChangedOnLoad().empty());
    }
}

// The disabled lists kept the presets of before a paste and showed presets
// that were not run after reopening.
TEST(CANFDCanSettings, WhileACustomTimingRunsTheListsSaySo) {
    Fd f(kIsoOnly);
    const QString custom = QString::fromStdWString(LoadLangString(IDS_FDCH_CUSTOM_ENTRY));
    f.Choose(IDC_FDCH_NOMINAL, 100);
    f.Choose(IDC_FDCH_DATA, 1000);
    EXPECT_FALSE(f.Text(IDC_FDCH_RATIO).isEmpty());
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    f.Paste(L"800kbps(80%),4.0Mbps(90%),(39,10,10,1,8,1,1,1)");
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), custom);
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), custom);
    // The ratio warning follows the timing that runs: 800 kbit/s to 4 Mbit/s, not the lists' 100 to 1000.
    EXPECT_EQ(f.Text(IDC_FDCH_RATIO), "");
    f.Reopen();
    EXPECT_TRUE(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked());
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), custom);
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), custom);
    // A custom arbitration timing that is a preset shows as that preset.
    f.Paste(L"1.0Mbps(80%),4.4Mbps(77%),(31,8,8,1,6,2,2,1)");
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), "1.0 Mbps");
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), custom);
    f.Paste(L"100kbps(80%),5.0Mbps(75%),(31,8,8,10,5,2,2,1)");
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL), "100 kbps");
    EXPECT_EQ(f.Text(IDC_FDCH_DATA), "5 Mbps");
    EXPECT_FALSE(f.Text(IDC_FDCH_RATIO).isEmpty());
    // Ended, the lists hold presets again, and they run.
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    EXPECT_EQ(f.C<QComboBox>(IDC_FDCH_NOMINAL)->findText(custom), -1);
    EXPECT_EQ(f.C<QComboBox>(IDC_FDCH_DATA)->findText(custom), -1);
    EXPECT_EQ(f.Text(IDC_FDCH_TIMING), "100Kbps(80%),5.0Mbps(75%),(31,8,8,10,5,2,2,1)");
    f.Choose(IDC_FDCH_DATA, 2000);
    f.Reopen();
    EXPECT_FALSE(f.C<QCheckBox>(IDC_FDCH_CUSTOM)->isChecked());
    EXPECT_EQ(f.Stored().NominalBaud, T(31, 8, 8, 10));
    EXPECT_EQ(f.Stored().DataBaud, T(15, 4, 4, 1));
    // The entry's text follows the language.
    f.C<QCheckBox>(IDC_FDCH_CUSTOM)->click();
    f.Paste(L"800kbps(80%),4.0Mbps(90%),(39,10,10,1,8,1,1,1)");
    f.h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(f.Text(IDC_FDCH_NOMINAL).toStdWString(), LoadLangString(IDS_FDCH_CUSTOM_ENTRY));
    EXPECT_EQ(f.Text(IDC_FDCH_CLOCK), "Clock: 40 MHz");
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
