// Pictures of the signal record settings page with an A2L and a DBC file loaded into
// its first channel, in both shipped languages, on a virtual screen with real fonts, for
// a person to look at (build/tests/sigrec-*.png); texts must fit and controls must not
// overlap.
#include "app/signals/ui/SignalListShow.h"
#include "app/signals/ui/SignalRecordSetting.h"
#include "app/signals/tests/SignalTestSupport.h"
#include "app/signals/ui/A2lSignalSetting.h"
#include "app/signals/ui/A2lDAQEvent.h"
#include "app/signals/ui/A2lDAQEventIds.h"
#include "app/signals/ui/A2lSignalSettingIds.h"
#include "app/signals/ui/SignalRecordDialogs.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"
#include "app/kit/MessageBoxHost.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

QString ShotPath(const std::string& name) { return QString::fromStdString(testkit::BinDir() + "/../tests/sigrec-" + name + ".png"); }

// Loads the A2L and the DBC file of the test data into the first channel and picks a few signals of each.
void LoadDatabases(testkit::PageHarness& h, A2lSignalSetting* dlg) {
    for (const char* file : {"/a2l/ASAP2_Demo_V161.a2l", "/dbc/vw_mqb.dbc"}) {
        h.files.next = QString::fromStdString(testkit::TestDataDir() + file).toStdWString();
        dlg->OnAddDatabase();
    }
    QTreeWidget* tree = dlg->Ctrl<QTreeWidget>(IDC_SIG_TREE);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    for (int top = 0; top < 2; ++top) {
        QTreeWidgetItem* db = tree->topLevelItem(top);
        db->setExpanded(true);
        for (int i = 0; i < db->childCount() && i < 3; ++i) {
            tree->setCurrentItem(db->child(i));
            dlg->OnTreeDblClk(tree);
        }
    }
}

TEST(SignalRecordScreen, BothLanguages) {
    RUN_ON_VIRTUAL_SCREEN("SIGREC_ON_XVFB", "1600x1000x24");
    testkit::PageHarness h(16);
    sigtest::ResetRegistries();
    InstallSignalRecordDialogs();
    {
        SignalRecordSetting page;
        page.LoadConfig();
        auto* dlg = dynamic_cast<A2lSignalSetting*>(page.Tabs()->widget(0));
        ASSERT_NE(dlg, nullptr);
        LoadDatabases(h, dlg);
        if (HasFatalFailure()) return;
        // The first row chosen.
        ASSERT_GT(dlg->List()->RowCount(), 0);
        dlg->List()->topLevelItem(0)->setSelected(true);
        dlg->OnListClick();

        page.resize(page.sizeHint().expandedTo(QSize(1280, 720)));
        page.show();
        auto* xcpTabs = dlg->Ctrl<QTabWidget>(IDC_SIG_TABS);
        for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            SCOPED_TRACE(tag);
            h.SetLanguage(language);
            page.UpdateLanguage();
            for (int tab = 0; tab < xcpTabs->count(); ++tab) {
                xcpTabs->setCurrentIndex(tab);
                EXPECT_TRUE(testkit::SettleWindow(&page));
                EXPECT_EQ(testkit::ClippedTexts(&page), std::vector<std::string>{});
                EXPECT_EQ(testkit::OverlappingControls(xcpTabs->currentWidget()), std::vector<std::string>{});
                ASSERT_TRUE(page.grab().save(ShotPath(std::string(tag) + "-tab" + std::to_string(tab))));
            }
            EXPECT_EQ(testkit::OverlappingControls(dlg), std::vector<std::string>{});
        }
    }
    SignalRecordSetting::SetChannelFactory({});
    sigtest::ResetRegistries();
}

// The right edge of every control of the widget, in the page's coordinates.
int RightmostControl(const QWidget* page, const QWidget* within) {
    int right = 0;
    for (const QWidget* w : within->findChildren<const QWidget*>())
        if (w->isVisibleTo(page) && (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
                                     qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTreeWidget*>(w)))
            right = std::max(right, w->mapTo(page, QPoint(w->width(), 0)).x());
    return right;
}

// In the main window, an A2L loaded: every XCP tab shows its fields whole
// inside the pane (at the first window size reached by scrolling the page
// sideways, never cut and never in a scroll area of its own; in a window that
// fills the laptop's screen without any sideways scroll), the DAQ event list
// all its columns, and no text is cut (LS_SHOTS_DIR: pictures for a look).
TEST(SignalRecordScreen, XcpPaneInTheMainWindow) {
    RUN_ON_VIRTUAL_SCREEN("SIGREC_FIT_ON_XVFB", "1366x768x24");
    testkit::PageHarness h(16);
    sigtest::ResetRegistries();
    InstallSignalRecordDialogs();
    {
        SignalRecordSetting page;
        page.LoadConfig();
        auto* dlg = dynamic_cast<A2lSignalSetting*>(page.Tabs()->widget(0));
        ASSERT_NE(dlg, nullptr);
        LoadDatabases(h, dlg);
        if (HasFatalFailure()) return;
        testkit::FirstWindow window(16);
        window.Show(57, &page);
        auto* xcp = dlg->Ctrl<QGroupBox>(IDC_SIG_XCP_GROUP);
        auto* xcpTabs = dlg->Ctrl<QTabWidget>(IDC_SIG_TABS);
        auto* daq = dlg->EventPage()->Ctrl<QTreeWidget>(IDC_DAQ_LIST);
        for (bool full : {false, true}) {
            if (full) window.FillScreen();
            for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
                h.SetLanguage(language);
                page.UpdateLanguage();
                window.SetLanguage(language);
                for (int tab = 0; tab < xcpTabs->count(); ++tab) {
                    const std::string name = std::string(full ? "full_" : "first_") + tag + "_tab" + std::to_string(tab);
                    SCOPED_TRACE(name);
                    xcpTabs->setCurrentIndex(tab);
                    window.Settle();
                    if (full) {
                        EXPECT_FALSE(window.ScrollsSideways());
                    }
                    EXPECT_EQ(xcp->findChild<QScrollArea*>(), nullptr) << "the pane scrolls with the page";
                    EXPECT_LE(RightmostControl(&page, xcpTabs->currentWidget()), xcp->mapTo(&page, QPoint(xcp->width(), 0)).x());
                    if (xcpTabs->currentWidget() == dlg->EventPage()) {
                        int columns = 0;
                        for (int c = 0; c < daq->columnCount(); ++c) columns += daq->header()->sectionSize(c);
                        EXPECT_LE(columns, daq->viewport()->width()) << "every column of the DAQ events in view";
                    }
                    const auto problems = window.LookProblems(language == testkit::UiLanguage::English);
                    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
                    window.ShotIfAsked("sigrec_" + name);
                }
            }
        }
    }
    SignalRecordSetting::SetChannelFactory({});
    sigtest::ResetRegistries();
}

// The boxes a load shows, in front of the main window at a laptop's size, in both languages:
// the warning of a file read with texts in an assumed code page and objects left out; of a GBK
// file valid as UTF-8 too, read in GBK with the reason and each text's UTF-8 reading, that holds
// a whole project in a module; of a file whose one text UTF-8 reads as plausibly as GBK; of a
// UTF-8 file with one text of GBK, read so; the
// error of a file whose byte-order mark it does not keep; and the warning of a DBC file read in
// GBK though valid as UTF-8. No text is cut (LS_SHOTS_DIR:
// pictures for a look).
TEST(SignalRecordScreen, TheLoadsBoxesInTheMainWindow) {
    RUN_ON_VIRTUAL_SCREEN("SIGREC_LOAD_BOX_ON_XVFB", "1366x768x24");
    testkit::PageHarness h(16);
    sigtest::ResetRegistries();
    InstallSignalRecordDialogs();
    testkit::TempDir dir;
    std::string body = "/* H\xF6henkirchen, Gr\xF6\xDF" "e */\n"
                       "/begin MEASUREMENT Temp \"K\xFChlwassertemperatur vor dem K\xFChler am Motoraustritt\" UBYTE "
                       "NO_COMPU_METHOD 0 0 0 100 PHYS_UNIT \"\xB0" "C\" /end MEASUREMENT\n"
                       "/begin MEASUREMENT Fan \"Drehzahl f\x81r L\x81" "fter\" UWORD NO_COMPU_METHOD 0 0 0 1 "
                       "/end MEASUREMENT\n"
                       "/begin measurement Low \"\" UWORD NO_COMPU_METHOD 0 0 0 1 /end measurement\n";
    for (int i = 0; i < 54; ++i)
        body += "/begin CHARACTERISTIC ASAM.C.MAP.UBYTE." + std::to_string(i) +
                " \"\" MAP 0x100 RL.MAP.UBYTE.ROW_DIR 0 NO_COMPU_METHOD 0 255 /end CHARACTERISTIC\n";
    body += "/begin AXIS_PTS ASAM.A.AXIS \"\" 0x10 NO_INPUT_QUANTITY RL.AXIS_PTS.UBYTE 0 NO_COMPU_METHOD 4 0 10 "
            "/end AXIS_PTS\n";
    testkit::WriteFile(dir.file("partial.a2l"), sigtest::WrapA2lModule(body));
    testkit::WriteFile(dir.file("broken.a2l"), std::string("\xFF\xFE/\0b\0\x00\xDC", 8));
    // BMS状态, 小时, CAN1模式 in GBK, whose bytes are UTF-8 too; a project pasted into the module.
    testkit::WriteFile(dir.file("gbk.a2l"),
                       sigtest::WrapA2lModule(
                           "/begin MEASUREMENT Bms \"BMS\xD7\xB4\xCC\xAC\" UBYTE NO_COMPU_METHOD 0 0 0 100 "
                           "PHYS_UNIT \"\xD0\xA1\xCA\xB1\" /end MEASUREMENT\n"
                           "/begin MEASUREMENT Can1 \"CAN1\xC4\xA3\xCA\xBD\" UWORD NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
                           "/begin PROJECT Pasted \"\" /begin MODULE Engine \"\" /end MODULE /end PROJECT"));
    // A Chinese UTF-8 file with one text pasted from a GBK tool (温度, not UTF-8) on line 6.
    testkit::WriteFile(dir.file("mixed.a2l"),
                       sigtest::WrapA2lModule("/begin MEASUREMENT Rpm \"\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\" UBYTE "
                                              "NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
                                              "/begin MEASUREMENT Coolant \"\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\" UBYTE "
                                              "NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
                                              "/begin MEASUREMENT Temp \"\xCE\xC2\xB6\xC8\" UBYTE NO_COMPU_METHOD 0 0 0 1 "
                                              "/end MEASUREMENT\n"));
    // A DBC file whose one comment, 状态 in GBK, is UTF-8 too.
    testkit::WriteFile(dir.file("gbk.dbc"), "BO_ 1 M: 8 Vector__XXX\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
                                            "CM_ SG_ 1 S \"\xD7\xB4\xCC\xAC\";\n");
    // λ in UTF-8, which GBK reads as 位.
    testkit::WriteFile(dir.file("doubt.a2l"),
                       sigtest::WrapA2lModule("/begin MEASUREMENT Lambda \"\xCE\xBB\" UBYTE NO_COMPU_METHOD 0 0 0 1 "
                                              "/end MEASUREMENT\n"));
    {
        SignalRecordSetting page;
        page.LoadConfig();
        auto* dlg = dynamic_cast<A2lSignalSetting*>(page.Tabs()->widget(0));
        ASSERT_NE(dlg, nullptr);
        testkit::FirstWindow window(16);
        window.Show(57, &page);
        for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            h.SetLanguage(language);
            page.UpdateLanguage();
            window.SetLanguage(language);
            for (auto [file, name] : {std::pair{"partial.a2l", "warning"}, std::pair{"gbk.a2l", "gbk"},
                                      std::pair{"doubt.a2l", "doubt"}, std::pair{"mixed.a2l", "mixed"},
                                      std::pair{"broken.a2l", "error"}, std::pair{"gbk.dbc", "dbc"}}) {
                SCOPED_TRACE(std::string(name) + " " + tag);
                h.boxes.shown.clear();
                h.files.next = QString::fromStdString(dir.file(file)).toStdWString();
                dlg->OnAddDatabase();
                ASSERT_EQ(h.boxes.shown.size(), 1u);
                const auto& shown = h.boxes.shown[0];
                auto box = CQtMessageBoxHost::CreateBox(&page, shown.caption, shown.text, shown.style);
                box->show();
                EXPECT_TRUE(testkit::SettleWindow(box.get()));
                EXPECT_TRUE(testkit::ClippedTexts(box.get()).empty());
                EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(box->frameGeometry()));
                if (const char* shots = std::getenv("LS_SHOTS_DIR"); shots && *shots) {
                    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
                        QString("%1/sigrec_load_%2_%3.png").arg(shots, name, tag)));
                }
            }
        }
    }
    SignalRecordSetting::SetChannelFactory({});
    sigtest::ResetRegistries();
}

}  // namespace
