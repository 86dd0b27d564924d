// The GPS page: the positioning systems and options per model, the interval
// in the family's unit, and the GPS source event the storage pages follow.
#include "app/shell/settings/GenGlobal.h"
#include "app/shell/navigation/PageManager.h"
#include "app/pages/io/GpsSettings.h"
#include "app/pages/io/GpsSettingsIds.h"
#include "app/pages/io/tests/SourceEvents.h"
#include "app/pages/storage/CANFDRecorderIds.h"
#include "app/pages/storage/StorageUseConfig.h"
#include "app/pages/storage/CANFDRecorder.h"
#include "app/pages/storage/StorageUseConfigIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool IsOneOf(int v, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), v) != list.end(); }

// A fresh harness is built for each model, so no page or configuration state carries over from one
// model to the next, and the trace names the model when a check fails.
TEST(GpsSettings, OffersTheModelsSystemsAndOptions) {
    for (int model : testkit::ModelsOfPage(IDD_GPS_PAGE)) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        auto& page = h.Open(IDD_GPS_PAGE);
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_GPS_HEADING)->isVisibleTo(&page), IsOneOf(model, {3, 4, 7}));
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_GPS_RTC)->isEnabled(), IsOneOf(model, {12, 15, 17, 22, 23, 24}));
        EXPECT_FALSE(h.Ctrl<QWidget>(IDC_GPS_TIME_SYNC)->isVisibleTo(&page));
        // The texts of the type list are checked on model 3 only; the other models end their pass
        // here.
        if (model != 3) continue;
        auto* types = h.Ctrl<QComboBox>(IDC_GPS_TYPE);
        ASSERT_EQ(types->count(), 3);
        EXPECT_EQ(types->itemText(0).toStdWString(), LoadLangString(IDS_GPS_AUTO));
        EXPECT_EQ(types->itemText(1), "GPS");
        EXPECT_EQ(types->itemText(2), QString::fromUtf8("北斗"));
    }
}

TEST(GpsSettings, IntervalInStepsOf200MillisecondsOnCanFd) {
    testkit::PageHarness h(15);
    h.Open(IDD_GPS_PAGE);
    // 1100 is no multiple of 200: it loads as 1100 / 200 = 5 whole steps, the unit label shows 5 *
    // 200 = 1000, and saving writes that 1000 back.
    h.Cfg().SetGpsPeriod(1100);
    h.Load();
    EXPECT_EQ(h.Text(IDC_GPS_PERIOD), "5");
    EXPECT_EQ(h.Text(IDC_GPS_PERIOD_UNIT), QString::fromUtf8("*200 = 1000 毫秒"));
    h.Save();
    EXPECT_EQ(h.Cfg().GetGpsPeriod(), 1000);
    // Zero would give no step at all, so the page shows the smallest count, 1.
    h.Cfg().SetGpsPeriod(0);
    h.Load();
    EXPECT_EQ(h.Text(IDC_GPS_PERIOD), "1");
}

TEST(GpsSettings, ClassicIntervalIsCappedWhileTyping) {
    testkit::PageHarness h(3);
    h.Open(IDD_GPS_PAGE);
    h.Tick(IDC_GPS_ENABLE, true);
    // The edit is read straight after typing, with no save or reload between, so the cut from 2000
    // to 1800 has to come from the input handling itself.
    testkit::TypeInto(&h.Page(), IDC_GPS_PERIOD, "2000", false);
    EXPECT_EQ(h.Text(IDC_GPS_PERIOD), "1800");
}

// The storage pages of both families drop the GPS share when it is switched off here.
TEST(GpsSettings, SwitchingGpsOffDropsTheGpsShare) {
    for (auto [model, storagePage] : {std::pair{3, IDD_STORAGE_USE_PAGE}, std::pair{15, IDD_CANFD_RECORDER_PAGE}}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        h.Cfg().SetGpsEnable(1);
        // The storage page must exist and be loaded with GPS on before the box is cleared below,
        // as it takes the change from the event. It has no parent, so the unique_ptr owns it.
        std::unique_ptr<QWidget> storage(CreateRegisteredPage(storagePage, nullptr));
        auto* form = dynamic_cast<CFormPage*>(storage.get());
        ASSERT_NE(form, nullptr);
        form->LoadConfig();
        h.Open(IDD_GPS_PAGE);
        // Recording starts after the GPS page is open, so the list holds just what clearing the
        // box publishes.
        SourceEvents events;
        h.Tick(IDC_GPS_ENABLE, false);
        EXPECT_EQ(events.events, (std::vector<std::pair<int, int>>{{0x40000, 0}}));
        EXPECT_FALSE(h.Ctrl<QWidget>(IDC_GPS_TYPE)->isEnabled());
        // Shares() is reached through the concrete page class, so the cast follows the page id of
        // this pass.
        const CStorageShareModel& shares = storagePage == IDD_STORAGE_USE_PAGE
                                               ? dynamic_cast<CStorageUseConfig*>(form)->Shares()
                                               : dynamic_cast<CCANFDRecorder*>(form)->Shares();
        EXPECT_FALSE(shares.IsOn(StorageGps, 0));
    }
}

}  // namespace
