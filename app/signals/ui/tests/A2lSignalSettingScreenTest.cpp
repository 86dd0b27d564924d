// Pictures of the signal record settings page with an A2L and a DBC file loaded into
// its first channel, in both shipped languages, on a virtual screen with real fonts, for
// a person to look at (build/tests/sigrec-*.png); texts must fit and controls must not
// overlap.
#include "app/SignalListShow.h"
#include "app/SignalRecordSetting.h"
#include "app/signals/tests/SignalTestSupport.h"
#include "app/signals/ui/A2lSignalSetting.h"
#include "app/signals/ui/A2lSignalSettingIds.h"
#include "app/signals/ui/SignalRecordDialogs.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

void Settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

QString ShotPath(const std::string& name) { return QString::fromStdString(LS_BIN_DIR "/../tests/sigrec-" + name + ".png"); }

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
        for (const char* file : {"/a2l/ASAP2_Demo_V161.a2l", "/dbc/vw_mqb.dbc"}) {
            h.files.next = QString::fromStdString(std::string(LS_TESTDATA_DIR) + file).toStdWString();
            dlg->OnAddDatabase();
        }
        QTreeWidget* tree = dlg->Ctrl<QTreeWidget>(IDC_SIG_TREE);
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        // A few signals of each file, the first row chosen.
        for (int top = 0; top < 2; ++top) {
            QTreeWidgetItem* db = tree->topLevelItem(top);
            db->setExpanded(true);
            for (int i = 0; i < db->childCount() && i < 3; ++i) {
                tree->setCurrentItem(db->child(i));
                dlg->OnTreeDblClk(tree);
            }
        }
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
                Settle();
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

}  // namespace
