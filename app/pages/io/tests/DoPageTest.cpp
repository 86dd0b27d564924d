// The alarm output page and its GPS area dialog: causes per model, also after
// a language change, the DO1 column, and the area checks and texts.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/io/DialogGpsAeraConfig.h"
#include "app/pages/io/DialogGpsAeraConfigIds.h"
#include "app/pages/io/DoPage.h"
#include "app/pages/io/DoPageIds.h"
#include "app/pages/logic/AlarmRules.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Reads the data behind the entries and not their texts, so one expected list serves every
// language, order included.
std::vector<DWORD> Causes(const testkit::PageHarness& h, int id) {
    auto* combo = h.Ctrl<QComboBox>(id);
    std::vector<DWORD> v;
    for (int i = 0; i < combo->count(); ++i) v.push_back(combo->itemData(i).toUInt());
    return v;
}

// Model 4 is the odd one, offering 1 and 3 but not 0. The list is checked again after the language
// change, since refilling it must keep to the model's causes.
TEST(DoPage, CausesFollowTheModel) {
    const std::pair<int, std::vector<DWORD>> cases[] = {
        {0, {0, 1, 2}}, {3, {0, 1, 2, 3}}, {4, {1, 3}}, {12, {0, 1, 2}}};
    for (const auto& [model, causes] : cases) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        auto& page = h.Open(IDD_DO_PAGE);
        EXPECT_EQ(Causes(h, IDC_DO0_FUN), causes);
        h.SetLanguage(testkit::UiLanguage::English);
        EXPECT_EQ(Causes(h, IDC_DO0_FUN), causes);
        // Of the four models tried, 0 and 12 have a second output; on 3 and 4 the DO1 group must
        // be hidden.
        const bool twoOutputs = model == 0 || model == 12;
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_DO1_GROUP)->isVisibleTo(&page), twoOutputs);
    }
}

// Follows one area from the dialog to the page's text, the configuration and the written document.
TEST(DoPage, AreaShownForTheGpsCauseAndEditedInItsDialog) {
    testkit::PageHarness h(3);
    h.Cfg().SetDoEnable(0, 1);
    h.Cfg().SetDoFun(0, AlarmGpsArea);
    h.Cfg().SetDoFun(1, AlarmGpsArea);  // DO1 of a one-output model stays hidden
    auto& page = h.OpenAs<CDoPage>(IDD_DO_PAGE);
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_DO0_AREA_EDIT)->isVisibleTo(&page));
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DO1_AREA_EDIT)->isVisibleTo(&page));
    // The hook must be in place before the click, because the click runs the dialog modally and
    // the hook plays the user inside it.
    h.modal.hook = [](QDialog& d) {
        testkit::ClickIn(&d, IDC_AREA_OUTSIDE);
        testkit::TypeInto(&d, IDC_AREA_LAT, "12.5");
        // An emptied longitude is accepted and counts as zero, so it comes out as 0.000000.
        testkit::TypeInto(&d, IDC_AREA_LONG, "");
        testkit::TypeInto(&d, IDC_AREA_RADIUS, "50");
        testkit::ClickIn(&d, IDOK);
        // Reports what the dialog decided, so a refused OK comes back as a cancel and the area
        // checks below fail.
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    h.Click(IDC_DO0_AREA_EDIT);
    // Accepted numbers are stored as text in a fixed form: six decimals for the coordinates, two
    // for the radius, so "12.5" becomes "12.500000".
    EXPECT_EQ(page.Area(0).CircleCLat, L"12.500000");
    EXPECT_EQ(page.Area(0).CircleCLong, L"0.000000");
    EXPECT_EQ(page.Area(0).CircleRadius, L"50.00");
    EXPECT_EQ(h.Text(IDC_DO0_AREA_TEXT), QString::fromUtf8("在范围外, 中心(12.500000°,0.000000°),半径(50.00m)"));
    h.Save();
    GpsAreaCfg stored;
    h.Cfg().GetGeoFence(0, &stored);
    EXPECT_EQ(stored.InnerOutter, 1);
    EXPECT_EQ(stored.CircleRadius, L"50.00");
    // The dialog's rows name the keys of the output's section that hold what it edited.
    const std::pair<const char*, const char*> keys[] = {
        {"DO0/InnerOutter", "1"}, {"DO0/CircleCLat", "12.500000"}, {"DO0/CircleCLong", "0.000000"},
        {"DO0/CircleRadius", "50.00"}};
    const auto rows = CDialogGpsAeraConfig::Fields().Rows();
    ASSERT_EQ(rows.size(), std::size(keys));
    const auto saved = testkit::FlattenDocument(h.WrittenDocument());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The rows name their keys for any output; putting in index 0 gives the DO0 section, as in
        // "DO0/CircleRadius".
        const std::string key = recorddesc::IndexedKey(rows[i].key, 0);
        EXPECT_EQ(key, keys[i].first);
        // A key absent from the document reads as "(none)", which tells it apart from one saved
        // with an empty value.
        EXPECT_EQ(saved.count(key) ? saved.at(key) : "(none)", keys[i].second) << key;
    }
    h.Choose(IDC_DO0_FUN, AlarmBusError);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DO0_AREA_EDIT)->isVisibleTo(&page));
}

// Each case breaks at most one limit, so the message shown must be the one for that field.
TEST(DialogGpsAeraConfig, RefusesValuesOutOfRange) {
    struct Case {
        const char *lat, *lon, *radius;
        UINT message;  // 0: accepted
    };
    // The limits themselves are allowed: a radius of 50 passes and 49.99 does not, and -90 with
    // 180 is accepted. Message 592 is for the latitude, 593 for the longitude and 594 for the
    // radius.
    const Case cases[] = {{"0", "0", "49.99", 594}, {"0", "0", "50", 0},   {"91", "0", "500", 592},
                          {"0", "-181", "500", 593}, {"-90", "180", "50", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // A new harness for each case starts with no boxes recorded, so the count of one below
        // belongs to this case alone.
        testkit::PageHarness h(3);  // texts, boxes
        CDialogGpsAeraConfig dlg;
        GpsAreaCfg area;
        area.SetDefaults();
        dlg.SetArea(area);
        // The controls must exist before text is typed into them, and this test never runs the
        // dialog modally.
        dlg.EnsureBuilt();
        testkit::TypeInto(&dlg, IDC_AREA_LAT, c.lat);
        testkit::TypeInto(&dlg, IDC_AREA_LONG, c.lon);
        testkit::TypeInto(&dlg, IDC_AREA_RADIUS, c.radius);
        if (!c.message) testkit::ShotIfAsked(&dlg, std::string("gps_area_") + c.lat);
        testkit::ClickIn(&dlg, IDOK);
        if (c.message) {
            ASSERT_EQ(h.boxes.shown.size(), 1u);
            EXPECT_EQ(h.boxes.shown[0].text, LoadLangString(c.message));
            // After the message the dialog must not count as accepted, or the caller would take
            // over the bad area.
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(h.boxes.shown.empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
}

}  // namespace
