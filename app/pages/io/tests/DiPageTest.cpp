// The digital input pages: functions and intervals per model, the hidden DI1,
// and the source events page 16 publishes (page 21 publishes none).
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/ComboTable.h"
#include "app/pages/io/DiPage.h"
#include "app/pages/io/DiPageIds.h"
#include "app/pages/io/tests/SourceEvents.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::pair<int, int>>;

// DI0 is stored as enabled with function 1, which this model does not offer. The page falls back
// to its single choice, publishes both inputs as 0 despite the enable, and saves function 0.
TEST(DiPage, Model12OffersOnlyTheSimulatedKey) {
    testkit::PageHarness h(12);
    h.Cfg().SetDiEnable(0, 1);
    h.Cfg().SetDiFun(0, 1);
    // Made before the page opens, because the notices checked below are sent during opening.
    SourceEvents events;
    h.Open(IDD_DI_PAGE);
    auto* fun = h.Ctrl<QComboBox>(IDC_DI0_FUN);
    ASSERT_EQ(fun->count(), 1);
    EXPECT_EQ(fun->currentText().toStdWString(), LoadLangString(IDS_DI_KEY));
    EXPECT_EQ(events.events, (Events{{0x30000, 0}, {0x30001, 0}}));
    h.Save();
    EXPECT_EQ(h.Cfg().GetDiFun(0), 0);
}

// A hidden control must not cost the user its setting: function 1 and interval 500 have to survive
// an open and save on models that do not show DI1.
TEST(DiPage, Di1IsHiddenOnOneInputModelsAndKeptAsStored) {
    for (int model : {3, 4, 9}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        h.Cfg().SetDiFun(1, 1);
        h.Cfg().SetDiTmpd(1, 500);
        auto& page = h.Open(IDD_DI_PAGE);
        for (int id : {IDC_DI1_GROUP, IDC_DI1_ENABLE, IDC_DI1_PERIOD})
            EXPECT_FALSE(h.Ctrl<QWidget>(id)->isVisibleTo(&page)) << id;
        h.Save();
        EXPECT_EQ(h.Cfg().GetDiFun(1), 1);
        EXPECT_EQ(h.Cfg().GetDiTmpd(1), 500);
    }
}

// An interval the list does not offer is a kept choice: shown and saved as it stands.
TEST(DiPage, AnIntervalNotOfferedIsKeptAsItStands) {
    testkit::PageHarness h(0);
    h.Cfg().SetDiFun(0, 1);
    h.Cfg().SetDiTmpd(0, 3);
    auto& page = h.Open(IDD_DI_PAGE);
    EXPECT_EQ(h.Text(IDC_DI0_PERIOD), "3 ms");
    EXPECT_TRUE(KeptChoice(h.Ctrl<QComboBox>(IDC_DI0_PERIOD)));
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_DI0_PERIOD)->isVisibleTo(&page));
    h.Save();
    EXPECT_EQ(h.Cfg().GetDiTmpd(0), 3);
    // The interval goes with the other function alone, so picking the key function hides it.
    h.Choose(IDC_DI0_FUN, kDiFunKey);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DI0_PERIOD)->isVisibleTo(&page));
}

// The listener is made after opening, so the one event seen comes from the untick itself, with no
// save needed.
TEST(DiPage, UntickingDi0PublishesAtOnce) {
    testkit::PageHarness h(0);
    h.Cfg().SetDiEnable(0, 1);
    h.Open(IDD_DI_PAGE);
    SourceEvents events;
    h.Tick(IDC_DI0_ENABLE, false);
    EXPECT_EQ(events.events, (Events{{0x30000, 0}}));
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DI0_FUN)->isEnabled());
}

// Listens from before the opening until after the untick, so neither step may publish. The enable
// box must still grey the interval, and both functions are on offer.
TEST(DiPageKB0, PublishesNothing) {
    testkit::PageHarness h(1);
    h.Cfg().SetDiEnable(0, 1);
    SourceEvents events;
    h.Open(IDD_DI_KB0_PAGE);
    h.Tick(IDC_DI0_ENABLE, false);
    EXPECT_TRUE(events.events.empty());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DI0_PERIOD)->isEnabled());
    EXPECT_EQ(h.Ctrl<QComboBox>(IDC_DI0_FUN)->count(), 2);
}

}  // namespace
