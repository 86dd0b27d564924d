// The SMS alarm page and its receiver dialogs: tab captions in both
// languages, the storage causes per model, the number length and the areas.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/TabHost.h"
#include "app/pages/io/DialogSmsConfig.h"
#include "app/pages/io/DialogSmsConfigIds.h"
#include "app/pages/io/SmsConfig.h"
#include "app/pages/io/SmsConfigIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TEST(SmsConfig, TabsAreNumberedInEveryLanguage) {
    testkit::PageHarness h(3);
    auto& page = h.OpenAs<CSmsConfig>(IDD_SMS_PAGE);
    EXPECT_EQ(page.Tabs()->tabText(0), QString::fromUtf8("短信报警[1]"));
    EXPECT_EQ(page.Tabs()->tabText(5), QString::fromUtf8("短信报警[6]"));
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(page.Tabs()->tabText(5), QString::fromStdWString(LoadLangString(IDS_SMS_TAB)) + "[6]");
    EXPECT_NE(page.Tabs()->tabText(5), QString::fromUtf8("短信报警[6]"));
}

// The storage causes show no box on a model without storage; causes a file
// holds that no box shows are saved as they stood (the device raises none it cannot).
TEST(SmsConfig, StorageCausesShowNoBoxWhereTheModelHasNone) {
    testkit::PageHarness h(4);
    h.Cfg().SetSmsEnable(0, 1);
    h.Cfg().SetSmsFun(0, {0, 1, 2, 3});
    auto& page = h.OpenAs<CSmsConfig>(IDD_SMS_PAGE);
    CDialogSmsConfig* first = page.Receiver(0);
    for (int id : {IDC_SMS_RECORD_FULL, IDC_SMS_STORAGE}) {
        auto* box = testkit::CtrlIn<QCheckBox>(first, id);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_TRUE(testkit::CtrlIn<QCheckBox>(first, IDC_SMS_BUS_ERROR)->isEnabled());
    h.Save();
    EXPECT_EQ(h.Cfg().GetSmsFun(0), (std::vector<int>{0, 1, 2, 3}));
    testkit::TickIn(first, IDC_SMS_BUS_ERROR, false);
    h.Save();
    EXPECT_EQ(h.Cfg().GetSmsFun(0), (std::vector<int>{0, 2, 3}));
}

TEST(SmsConfig, NumbersAreCutAndAreasFollowTheDoAreas) {
    testkit::PageHarness h(3);
    for (int i = 0; i < 6; ++i) {
        GpsAreaCfg area;
        area.SetDefaults();
        area.CircleRadius = std::to_wstring(100 + i) + L".00";
        h.Cfg().SetGeoFence(i + 2, &area);
    }
    h.Cfg().SetSmsEnable(1, 0);
    auto& page = h.OpenAs<CSmsConfig>(IDD_SMS_PAGE);
    auto* num = testkit::CtrlIn<QLineEdit>(page.Receiver(1), IDC_SMS_NUM);
    num->setText("12345678901234567890");  // pasted
    EXPECT_EQ(num->text(), "123456789012345");
    h.Save();
    EXPECT_EQ(h.Cfg().GetSmsNum(1), L"123456789012345");  // kept while switched off
    for (int i = 0; i < 6; ++i) {
        GpsAreaCfg area;
        h.Cfg().GetGeoFence(i + 2, &area);
        EXPECT_EQ(area.CircleRadius, std::to_wstring(100 + i) + L".00");
    }
}

}  // namespace
