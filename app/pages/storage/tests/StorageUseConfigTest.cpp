// The storage use page: its sources per model, the shares as loaded, scaled
// and preset, the source events, and what it writes back.
#include "app/kit/TabHost.h"
#include "app/pages/storage/StorageUseConfig.h"
#include "app/pages/storage/StorageUseConfigIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"
#include "app/pages/storage/StorageShareIds.h"

#include <QComboBox>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Opens the storage use page of one model in a harness and reads its shares back the way a user
// sees them, so each test can compare a whole page with one list.
struct Use {
    explicit Use(int model) : h(model), page(h.OpenAs<CStorageUseConfig>(IDD_STORAGE_USE_PAGE)) {}
    // Lists CAN shares first, then LIN, DI0, DI1 and GPS. Rows the model hides are left out, so
    // the length depends on the model: model 3 gives five values, model 8 only its four CAN
    // shares. GetShare(false) gives a channel's share even when the channel is off.
    std::vector<int> Shares() {
        std::vector<int> v;
        for (int i = 0; i < page.CanTabs()->ShownCount(); ++i) v.push_back(page.CanShare(i)->GetShare(false));
        for (int id : {IDC_SU_LIN_EDIT, IDC_SU_DI0_EDIT, IDC_SU_DI1_EDIT, IDC_SU_GPS_EDIT})
            if (h.Ctrl<QWidget>(id)->isVisibleTo(&page)) v.push_back(h.Text(id).toInt());
        return v;
    }
    // Must stay declared before page: members are initialised in this order, and page is bound to
    // what h opens.
    testkit::PageHarness h;
    CStorageUseConfig& page;
};

TEST(StorageUseConfig, SourcesAndFormatsFollowTheModel) {
    struct Case {
        int model, can;
        bool lin, di0, di1, gps, blf;
    };
    // BLF only where the model's configuration keeps the format (the network loggers).
    const Case cases[] = {{0, 2, true, true, true, false, false}, {2, 1, false, false, false, false, false},
                          {3, 2, true, true, false, true, false}, {8, 4, false, false, false, false, true},
                          {11, 4, true, true, true, true, true},   {12, 4, false, true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Use u(c.model);
        EXPECT_EQ(u.page.CanTabs()->ShownCount(), c.can);
        EXPECT_EQ(u.page.RowShown(StorageLin, 0), c.lin);
        EXPECT_EQ(u.page.RowShown(StorageDi, 0), c.di0);
        EXPECT_EQ(u.page.RowShown(StorageDi, 1), c.di1);
        EXPECT_EQ(u.page.RowShown(StorageGps, 0), c.gps);
        // One item means CRF alone, two mean CRF and BLF.
        EXPECT_EQ(u.h.Ctrl<QComboBox>(IDC_SU_FORMAT)->count(), c.blf ? 2 : 1);
    }
}

TEST(StorageUseConfig, QuotasThatMissOneHundredLoadScaled) {
    Use u(8);
    const int quotas[] = {30, 30, 20, 10};
    for (int i = 0; i < 4; ++i) {
        // The channels are switched on first, because a source that is off does not count towards
        // the total.
        u.h.Cfg().SetCanEnable(static_cast<unsigned>(i), 1);
        u.h.Cfg().SetQuota(StorageCan, i, quotas[i]);
    }
    u.h.Load();
    // The quotas add up to 90, so each is multiplied by 100/90: 33.3, 33.3, 22.2 and 11.1. As
    // whole numbers these make 99, and the missing 1 goes to CAN 0, giving 34.
    EXPECT_EQ(u.Shares(), (std::vector<int>{34, 33, 22, 11}));
    EXPECT_EQ(u.h.Text(IDC_SU_TOTAL), "100");
}

TEST(StorageUseConfig, DefaultsAndASourceSwitchedOn) {
    Use u(3);
    IDeviceCfg& cfg = u.h.Cfg();
    for (unsigned i = 0; i < 2; ++i) cfg.SetCanEnable(i, 1);
    cfg.SetLinEnable(0, 1);
    cfg.SetDiEnable(0, 1);
    cfg.SetGpsEnable(0);
    cfg.SetQuota(StorageGps, 0, 0);
    cfg.SetQuota(StorageDi, 1, 7);  // DI1 of a model with one input
    u.h.Load();
    EXPECT_FALSE(u.page.Shares().IsOn(StorageGps, 0));
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_GPS, 0), 1);
    // GPS was loaded off with a share of 0, so switching it on gives it its default share.
    EXPECT_EQ(u.h.Text(IDC_SU_GPS_EDIT), "10");
    u.h.Click(IDC_SU_DEFAULTS);
    EXPECT_EQ(u.Shares(), (std::vector<int>{30, 30, 10, 20, 10}));
    u.h.Save();
    EXPECT_EQ(cfg.GetQuota(StorageGps, 0), 10);
    EXPECT_EQ(cfg.GetQuota(StorageDi, 0), 20);
    // Model 3 shows no DI1 row, so saving leaves that quota as it was.
    EXPECT_EQ(cfg.GetQuota(StorageDi, 1), 7);
}

TEST(StorageUseConfig, ACanChannelOffOnTheCanPageIsSavedAsZero) {
    Use u(11);
    u.h.Cfg().SetCanEnable(1, 0);
    u.h.Load();
    EXPECT_FALSE(u.page.CanShare(1)->OnFlag());
    u.h.Save();
    EXPECT_EQ(u.h.Cfg().GetQuota(StorageCan, 1), 0);
    EXPECT_EQ(u.h.Text(IDC_SU_TOTAL), "100");
}

// A share typed past 100 becomes 100 and the page says so; a total other than
// 100 is scaled on save, and the page says so and shows what it saved.
TEST(StorageUseConfig, SharesChangedByThePageAreSaidAndSavedAsShown) {
    Use u(3);
    for (unsigned i = 0; i < 2; ++i) u.h.Cfg().SetCanEnable(i, 1);
    u.h.Load();
    u.h.Click(IDC_SU_DEFAULTS);
    EXPECT_EQ(u.Shares(), (std::vector<int>{50, 50, 0, 0, 0}));
    // Drops earlier messages, since the checks below compare the complete list.
    u.h.boxes.shown.clear();
    // For a look at the messages as the user gets them.
    u.h.boxes.onShow = [](const testkit::ScriptedMessages::Box& b) {
        // Builds the real message box from the recorded text; the hash in the file name keeps
        // pictures of different messages apart.
        const auto box = CQtMessageBoxHost::CreateBox(nullptr, b.caption, b.text, b.style);
        testkit::ShotIfAsked(box.get(), "share_message_" + std::to_string(std::hash<std::wstring>()(b.text) % 1000));
    };
    testkit::TypeInto(u.page.CanShare(0), IDC_SHARE_CAN_EDIT, "150");
    EXPECT_EQ(testkit::TextIn(u.page.CanShare(0), IDC_SHARE_CAN_EDIT), "100");
    // 100 for CAN 0 plus the untouched 50 of CAN 1; typing does not rescale the other shares.
    EXPECT_EQ(u.h.Text(IDC_SU_TOTAL), "150");
    EXPECT_EQ(u.h.boxes.Texts(), std::vector<std::wstring>{L"存储比例最大为100%，已改为100%。"});

    u.h.boxes.shown.clear();
    u.h.Save();
    EXPECT_EQ(u.h.boxes.Texts(), std::vector<std::wstring>{L"存储比例合计为150%，已按比例调整为100%后保存。"});
    // 100/150 and 50/150 of the whole are 66.7 and 33.3, stored as 67 and 33.
    EXPECT_EQ(u.Shares(), (std::vector<int>{67, 33, 0, 0, 0}));
    EXPECT_EQ(u.h.Text(IDC_SU_TOTAL), "100");
    EXPECT_EQ(u.h.Cfg().GetQuota(StorageCan, 0), 67);
    EXPECT_EQ(u.h.Cfg().GetQuota(StorageCan, 1), 33);
    // Saved again: nothing to say.
    u.h.boxes.shown.clear();
    u.h.Save();
    EXPECT_TRUE(u.h.boxes.shown.empty());

    // English.
    u.h.SetLanguage(testkit::UiLanguage::English);
    // 101 is cut to 100, which with the 67 of CAN 0 makes the 167 named in the second message.
    testkit::TypeInto(u.page.CanShare(1), IDC_SHARE_CAN_EDIT, "101");
    u.h.Save();
    EXPECT_EQ(u.h.boxes.Texts(), (std::vector<std::wstring>{L"A share is at most 100 %; it was set to 100 %.",
                                                            L"The shares added up to 167 %; they were scaled to 100 % and saved."}));
}

}  // namespace
