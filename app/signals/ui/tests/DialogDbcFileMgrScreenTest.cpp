// Pictures of the DBC file manager in both shipped languages, taken on a
// virtual screen with real fonts, for a person to look at
// (build/tests/dbcmgr-*.png); texts must fit and controls must not overlap.
#include "app/signals/ui/DialogDbcFileMgr.h"

#include "app/comm/tests/DbcTestLink.h"
#include "app/kit/TabHost.h"
#include "app/signals/ui/DialogDBCSignals.h"
#include "app/signals/ui/DialogDBCSignalsIds.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Lets the window lay itself out and paint; bounded.
void SettleScreen() {
    // A layout pass can post further layout and paint events, so one round may not be enough. The
    // fixed count also ends if a control keeps posting events.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The name carries view and language, so signal-zh becomes dbcmgr-signal-zh.png.
QString DbcMgrShotPath(const std::string& name) {
    return QString::fromStdString(testkit::BinDir() + "/../tests/dbcmgr-" + name + ".png");
}

TEST(DbcFileMgrScreen, BothLanguages) {
    RUN_ON_VIRTUAL_SCREEN("DBCMGR_ON_XVFB", "1280x900x24");
    testkit::PageHarness h(21);  // 24 CAN channels
    dbctest::ScriptedDbcLink link;
    CDeviceDbcMgr mgr(CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so"), &link);
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourceDevice,
                                   plat::WideToLegacy(plat::Utf8ToWide(testkit::TestDataDir() + "/dbc/vw_mqb.dbc"))));
    CDialogDbcFileMgr dlg(0, nullptr, &mgr);
    dlg.EnsureBuilt();
    dlg.show();
    CDialogDBCSignals* page = dlg.Page(0);
    QTreeWidget* tree = page->Ctrl<QTreeWidget>(IDC_DBC_TREE);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // This item is used in both language rounds, so a language switch must keep the tree's items;
    // rebuilding them would leave the pointer dangling.
    QTreeWidgetItem* first = tree->topLevelItem(0);
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        SCOPED_TRACE(tag);
        h.SetLanguage(language);
        dlg.Tabs()->setCurrentIndex(0);
        tree->setCurrentItem(first->child(first->childCount() - 1));
        SettleScreen();
        // The preferred size depends on the texts just changed, so the window settles before it is
        // asked for and again before anything is measured.
        dlg.resize(dlg.sizeHint());
        SettleScreen();
        // Comparing with an empty list, not just testing for emptiness, makes a failure print the
        // texts that were cut.
        EXPECT_EQ(testkit::ClippedTexts(&dlg), std::vector<std::string>{});
        EXPECT_EQ(testkit::OverlappingControls(page), std::vector<std::string>{});
        ASSERT_TRUE(dlg.grab().save(DbcMgrShotPath(std::string("signal-") + tag)));

        tree->setCurrentItem(first);
        SettleScreen();
        ASSERT_TRUE(dlg.grab().save(DbcMgrShotPath(std::string("message-") + tag)));

        // Index 23 is the last of the 24 channels. Only channel 0 was given a file, so this
        // picture shows a page without one.
        dlg.Tabs()->setCurrentIndex(23);
        SettleScreen();
        EXPECT_EQ(testkit::ClippedTexts(&dlg), std::vector<std::string>{});
        ASSERT_TRUE(dlg.grab().save(DbcMgrShotPath(std::string("empty-") + tag)));
    }
}

}  // namespace
