// The network transfer page: the filter list (its limit, the dialogs of both
// row kinds, duplicates), the timed upload and its custom data, and the
// model rule.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MaskEdit.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/network/NetTransferConfig.h"
#include "app/pages/network/NetTransferConfigIds.h"
#include "app/pages/network/TimePeriondConfigDlg.h"
#include "app/pages/network/TimePeriondConfigDlgIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

// The frame-ID dialog as another group builds it: scripted here.
class ScriptedTriggerId {
public:
    explicit ScriptedTriggerId(std::function<bool(TriggerIdRequest&)> run) : m_saved(GetPageDialogs().triggerId) {
        GetPageDialogs().triggerId = [this, run = std::move(run)](QWidget*, TriggerIdRequest& r) {
            requests.push_back(r);
            return run(r);
        };
    }
    ~ScriptedTriggerId() { GetPageDialogs().triggerId = m_saved; }
    std::vector<TriggerIdRequest> requests;

private:
    std::function<bool(QWidget*, TriggerIdRequest&)> m_saved;
};

CanIdCondition IdRow(int chnl, int id) {
    CanIdCondition c;
    c.Op = 0;
    c.IdS = c.IdL = id;
    c.Chnl = chnl;
    return c;
}

CanIdCondition TimeRow(int chnl, int start, int end) {
    CanIdCondition c;
    c.Type = 1;
    c.IdS = start;
    c.IdL = end;
    c.Chnl = chnl;
    return c;
}

// The period dialog's answer: 08:00 to 09:00 on that channel with that condition, then OK.
auto EightToNine(int channel, int condition) {
    return [channel, condition](QDialog& d) {
        testkit::CtrlIn<QTimeEdit>(&d, IDC_TP_START)->setTime(QTime(8, 0));
        testkit::CtrlIn<QTimeEdit>(&d, IDC_TP_END)->setTime(QTime(9, 0));
        testkit::ChooseIn(&d, IDC_TP_CHANNEL, channel);
        testkit::ChooseIn(&d, IDC_TP_CONDITION, condition);
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
}

void LoadRows(testkit::PageHarness& h, const std::vector<CanIdCondition>& rows) {
    h.Cfg().SetNetFltList(rows);
    h.Cfg().SetNetFlt(1);
    h.Load();
}

TEST(NetTransferConfig, TheListHoldsAt256Rows) {
    testkit::PageHarness h(3);
    auto& page = h.OpenAs<CNetTransferConfig>(IDD_NET_TRANSFER_PAGE);
    std::vector<CanIdCondition> rows;
    for (int i = 0; i < 255; ++i) rows.push_back(IdRow(0, i));
    LoadRows(h, rows);
    ScriptedTriggerId dialog([](TriggerIdRequest& r) {
        r.condition = IdRow(1, 0x7FF);
        return true;
    });
    h.Click(IDC_NT_ADD);
    ASSERT_EQ(page.Rows().size(), 256u);
    ASSERT_EQ(dialog.requests.size(), 1u);
    const TriggerIdRequest& asked = dialog.requests[0];
    EXPECT_EQ(asked.title, LoadLangString(IDS_NT_ID_FILTER));
    EXPECT_EQ(asked.channelCount, 2);
    EXPECT_EQ(asked.offers, (std::array<bool, 8>{true, false, false, false, false, false, true, false}));
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_NT_LIST)->SelectedRow(), 255);
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_NT_LIST)->Text(255, 0), "255");

    h.Click(IDC_NT_ADD);
    EXPECT_EQ(dialog.requests.size(), 1u) << "no dialog on a full list";
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_NT_LIST_FULL)}));
}

TEST(NetTransferConfig, DuplicatesCompareTimeRowsWithoutTheChannel) {
    testkit::PageHarness h(3);
    auto& page = h.OpenAs<CNetTransferConfig>(IDD_NET_TRANSFER_PAGE);
    LoadRows(h, {TimeRow(0, 8 * 3600, 9 * 3600), IdRow(0, 0x100)});

    // The same period on another channel is a duplicate.
    h.Choose(IDC_NT_KIND, kNetFilterByTime);
    h.modal.hook = EightToNine(1, 0);
    h.Click(IDC_NT_ADD);
    EXPECT_EQ(page.Rows().size(), 2u);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_NT_DUPLICATE)}));

    // The same ID on another channel is not.
    h.Choose(IDC_NT_KIND, kNetFilterById);
    ScriptedTriggerId dialog([](TriggerIdRequest& r) {
        r.condition = IdRow(1, 0x100);
        return true;
    });
    h.Click(IDC_NT_ADD);
    ASSERT_EQ(page.Rows().size(), 3u);
    EXPECT_EQ(page.Rows()[2].Chnl, 1);
    EXPECT_EQ(h.boxes.shown.size(), 1u);
}

TEST(NetTransferConfig, ModifyingUsesTheDialogOfTheRowsKind) {
    testkit::PageHarness h(3);
    auto& page = h.OpenAs<CNetTransferConfig>(IDD_NET_TRANSFER_PAGE);
    LoadRows(h, {TimeRow(0, 8 * 3600, 9 * 3600)});
    h.Choose(IDC_NT_KIND, kNetFilterById);  // the row's own kind counts, not the combo's
    h.Ctrl<CReportList>(IDC_NT_LIST)->SelectRow(0);
    h.modal.hook = [](QDialog& d) {
        testkit::CtrlIn<QTimeEdit>(&d, IDC_TP_END)->setTime(QTime(10, 30));
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    h.Click(IDC_NT_MODIFY);
    ASSERT_EQ(page.Rows().size(), 1u);
    EXPECT_EQ(page.Rows()[0].Type, 1);
    EXPECT_EQ(page.Rows()[0].IdL, 10 * 3600 + 30 * 60);
}

// The period dialog's condition row names the key of the rule section its row is saved in.
TEST(NetTransferConfig, PeriodConditionRowNamesItsKey) {
    testkit::PageHarness h(3);
    auto& page = h.OpenAs<CNetTransferConfig>(IDD_NET_TRANSFER_PAGE);
    LoadRows(h, {IdRow(0, 0x100)});
    h.Choose(IDC_NT_KIND, kNetFilterByTime);
    h.modal.hook = EightToNine(0, 1);
    h.Click(IDC_NT_ADD);
    ASSERT_EQ(page.Rows().size(), 2u);
    h.Save();
    const auto rows = CTimePeriondConfigDlg::Fields().Rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::string key = recorddesc::IndexedKey(rows[0].key, 1);
    EXPECT_EQ(key, "NetFlt1/Op");
    const auto saved = testkit::FlattenDocument(h.WrittenDocument());
    EXPECT_EQ(saved.count(key) ? saved.at(key) : "(none)", "1");
    EXPECT_EQ(saved.count("NetFlt1/Type") ? saved.at("NetFlt1/Type") : "(none)", "1");
}

TEST(NetTransferConfig, CustomDataKeepsInnerEmptyBytesAsZeros) {
    testkit::PageHarness h(3);
    h.Open(IDD_NET_TRANSFER_PAGE);
    h.Tick(IDC_NT_FILTER, true);
    h.Tick(IDC_NT_TIMED, true);
    h.Choose(IDC_NT_EMPTY_ACTION, kEmptyUploadCustom);
    auto* data = h.Ctrl<CMaskEdit>(IDC_NT_CUSTOM_DATA);
    ASSERT_TRUE(data->isEnabled());
    data->clear();
    data->setFocus();
    data->setCursorPosition(0);
    QTest::keyClicks(data, "1234");
    h.Save();
    TimerDataCfg timer;
    h.Cfg().GetNetFltTimer(&timer);
    EXPECT_EQ(timer.TmNDAUD, L"12340000000000");
    EXPECT_EQ(timer.TmNDA, 2);
}

TEST(NetTransferConfig, TheTimedUploadFollowsItsBoxAndTheKind) {
    testkit::PageHarness h(3);
    h.Open(IDD_NET_TRANSFER_PAGE);
    TimerDataCfg timer;
    h.Cfg().GetNetFltTimer(&timer);
    timer.TmPd = 0;
    h.Cfg().SetNetFltTimer(&timer);
    h.Cfg().SetNetFlt(1);
    h.Load();
    EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_NT_TIMED)->isChecked());
    EXPECT_EQ(h.Text(IDC_NT_INTERVAL), "0");

    h.Tick(IDC_NT_TIMED, true);
    h.Type(IDC_NT_INTERVAL, "250");
    h.Choose(IDC_NT_KIND, kNetFilterByTime);
    for (int id : {IDC_NT_TIMED, IDC_NT_INTERVAL, IDC_NT_EMPTY_ACTION, IDC_NT_CUSTOM_DATA})
        EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
    h.Save();
    h.Cfg().GetNetFltTimer(&timer);
    EXPECT_EQ(timer.TmPd, 250);

    h.Choose(IDC_NT_KIND, kNetFilterById);
    h.Tick(IDC_NT_TIMED, false);
    h.Save();
    h.Cfg().GetNetFltTimer(&timer);
    EXPECT_EQ(timer.TmPd, 0);
}

TEST(NetTransferConfig, NetworkModelsClearWhatTheyLack) {
    for (int model : {8, 10, 11}) {
        SCOPED_TRACE("model " + std::to_string(model));
        testkit::PageHarness h(model);
        h.Open(IDD_NET_TRANSFER_PAGE);
        IDeviceCfg& cfg = h.Cfg();
        cfg.SetCtnEnable(1);
        cfg.SetEnCrypt(1);
        cfg.SetCmpEn(1);
        cfg.SetLog(0x5 | 0x2);
        h.Load();
        for (int id : {IDC_NT_RESUME, IDC_NT_ENCRYPT, IDC_NT_DEBUG_LOG, IDC_NT_COMPRESS}) {
            EXPECT_FALSE(h.Ctrl<QCheckBox>(id)->isChecked()) << id;
            EXPECT_FALSE(h.Ctrl<QCheckBox>(id)->isEnabled()) << id;
        }
        EXPECT_TRUE(h.Ctrl<QCheckBox>(IDC_NT_ID_SEND)->isEnabled());
        h.Save();
        EXPECT_EQ(cfg.GetCtnEnable(), 0);
        EXPECT_EQ(cfg.GetEnCrypt(), 0);
        EXPECT_EQ(cfg.GetCmpEn(), 0);
        EXPECT_EQ(cfg.GetLog(), 0x5);
    }
}

TEST(NetTransferConfig, ResumeFollowsTheStorageFlagOfUsbModels) {
    for (auto [model, offered] : {std::pair{3, true}, std::pair{7, true}, std::pair{4, false}, std::pair{12, true}}) {
        SCOPED_TRACE("model " + std::to_string(model));
        testkit::PageHarness h(model);
        h.Open(IDD_NET_TRANSFER_PAGE);
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_NT_RESUME)->isEnabled(), offered);
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_NT_ENCRYPT)->isEnabled(), model != 12);
    }
}

}  // namespace
