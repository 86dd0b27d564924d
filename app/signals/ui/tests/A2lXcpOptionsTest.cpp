// The XCP option tabs (protocol, DAQ events, advanced) moving values between their
// controls and the record, and the wait dialog of a transfer.
#include "app/signals/XcpConfigInfo.h"
#include "app/signals/ui/A2lAdvanceSetting.h"
#include "app/signals/ui/A2lAdvanceSettingIds.h"
#include "app/signals/ui/A2lDAQEvent.h"
#include "app/signals/ui/A2lDAQEventIds.h"
#include "app/signals/ui/A2lProtocolSetting.h"
#include "app/signals/ui/A2lProtocolSettingIds.h"
#include "app/signals/ui/A2lRecoSettingStatus.h"
#include "app/signals/ui/A2lRecoSettingStatusIds.h"
#include "app/kit/ReportList.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the XCP option tabs and the transfer wait dialog through their real controls, with a page
// harness created before the first widget of each test. The protocol and advanced tabs copy
// values: LoadConfig fills the controls from one record and SaveConfig writes them to another, so
// a check on the saved record shows what passed through the page. The DAQ tab instead works on the
// record it was built with and reports edits through a callback. The wait dialog is driven from
// inside its modal run, by firing its timer by hand around the moment the job's promise is
// fulfilled.
constexpr int kA2lXcpOptionsFdModel = 16;

// Each case is up to three steps: record prepares the input, user acts on the loaded page, check
// looks at the page and the saved copy. A nullptr step becomes an empty std::function, which tests
// false and is skipped.
TEST(A2lProtocolSetting, LoadAndSave) {
    testkit::PageHarness h(kA2lXcpOptionsFdModel);
    const struct {
        const char* what;
        std::function<void(XcpConfigInfo&)> record;
        std::function<void(A2lProtocolSetting&)> user;
        std::function<void(A2lProtocolSetting&, const XcpConfigInfo&)> check;
    } cases[] = {
        {"CAN FD without BRS", [](XcpConfigInfo& i) { i.CanFd = true; i.MaxDLC = 32; }, nullptr,
         [](A2lProtocolSetting& p, const XcpConfigInfo& saved) {
             // CAN FD frames longer than 8 bytes come in fixed sizes, so the list runs 8, 12, 16,
             // 20, 24, 32, 48, 64: eight entries with 64 at index 7.
             auto* dlc = p.Ctrl<QComboBox>(IDC_XCP_MAX_DLC);
             EXPECT_EQ(testkit::TextIn(&p, IDC_XCP_CAN_TYPE), "CAN FD");
             EXPECT_TRUE(dlc->isEnabled());
             EXPECT_EQ(dlc->count(), 8);
             EXPECT_EQ(dlc->itemText(7), "64");
             EXPECT_EQ(dlc->currentText(), "32");
             EXPECT_TRUE(saved.CanFd);
             EXPECT_FALSE(saved.CanFdBrs);
             EXPECT_EQ(saved.MaxDLC, 32);
         }},
        {"CAN FD BRS chosen", nullptr, [](A2lProtocolSetting& p) { testkit::ChooseIn(&p, IDC_XCP_CAN_TYPE, 2); },
         [](A2lProtocolSetting&, const XcpConfigInfo& saved) {
             // This case has no record step, so the page starts from a default XcpConfigInfo.
             // Choosing type index 2 alone must set both flags and bring the length to 64, without
             // a touch on the length list.
             EXPECT_TRUE(saved.CanFd);
             EXPECT_TRUE(saved.CanFdBrs);
             EXPECT_EQ(saved.MaxDLC, 64);
         }},
        {"plain CAN", [](XcpConfigInfo& i) { i.CanFd = false; i.CanFdBrs = true; }, nullptr,
         [](A2lProtocolSetting& p, const XcpConfigInfo& saved) {
             // The record contradicts itself here, with BRS set but CAN FD off. Plain CAN wins:
             // the length list is locked, the saved length is 8 and the BRS flag is dropped on
             // save.
             EXPECT_FALSE(p.Ctrl<QComboBox>(IDC_XCP_MAX_DLC)->isEnabled());
             EXPECT_FALSE(saved.CanFd);
             EXPECT_FALSE(saved.CanFdBrs);
             EXPECT_EQ(saved.MaxDLC, 8);
         }},
        {"granularity 4 shows DWORD and is never written", [](XcpConfigInfo& i) { i.AddressGranularity = 4; },
         nullptr,
         [](A2lProtocolSetting& p, const XcpConfigInfo& saved) {
             EXPECT_EQ(testkit::TextIn(&p, IDC_XCP_GRANULARITY), "DWORD");
             // The loaded record holds 4 and the target was preset to 77. Seeing 77 afterwards
             // shows that SaveConfig left the field alone, since a write from the control would
             // have replaced it.
             EXPECT_EQ(saved.AddressGranularity, 77);
         }},
        {"hex fields", [](XcpConfigInfo& i) { i.MasterAddr = 0x7E0; i.SlaveAddr = 0x1ABCDEF; i.FillByte = 5; i.XcpVersion = 0x0103; },
         nullptr,
         [](A2lProtocolSetting& p, const XcpConfigInfo& saved) {
             // Addresses appear as upper-case hex without prefix or padding, while the fill byte
             // is padded to two digits, so 5 reads 05. The version is split by byte: 0x0103 has
             // high byte 1 and low byte 3, shown as 1.3.
             EXPECT_EQ(testkit::TextIn(&p, IDC_XCP_MASTER_ADDR), "7E0");
             EXPECT_EQ(testkit::TextIn(&p, IDC_XCP_SLAVE_ADDR), "1ABCDEF");
             EXPECT_EQ(testkit::TextIn(&p, IDC_XCP_FILL_BYTE), "05");
             EXPECT_EQ(testkit::TextIn(&p, IDC_XCP_VERSION), "1.3");
             EXPECT_EQ(saved.MasterAddr, 0x7E0u);
             EXPECT_EQ(saved.SlaveAddr, 0x1ABCDEFu);
             EXPECT_EQ(saved.FillByte, 5);
         }},
        {"seed key path only when enabled", [](XcpConfigInfo& i) { i.seedKey = "/x/key.so"; }, nullptr,
         [](A2lProtocolSetting& p, const XcpConfigInfo&) {
             // The record carries a path but the case switches nothing on, so the edit stays
             // disabled and the getter returns an empty path in place of the stored one.
             EXPECT_TRUE(p.GetSeedKeyPath().empty());
             EXPECT_FALSE(p.Ctrl<QLineEdit>(IDC_XCP_SEED_KEY_PATH)->isEnabled());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        A2lProtocolSetting page;
        XcpConfigInfo record;
        if (c.record) c.record(record);
        page.LoadConfig(record);
        if (c.user) c.user(page);
        XcpConfigInfo saved;
        // A marker that no case loads, set before SaveConfig so that a field the page does not
        // write can be told from one it writes.
        saved.AddressGranularity = 77;
        page.SaveConfig(saved);
        c.check(page, saved);
    }
}

TEST(A2lAdvanceSetting, ListsRangesAndEnabling) {
    testkit::PageHarness h(kA2lXcpOptionsFdModel);
    A2lAdvanceSetting page;
    // Read before LoadConfig has run, so these are the values the page gives its controls when it
    // is built.
    EXPECT_EQ(testkit::TextIn(&page, IDC_ADV_RESPOND_TIMEOUT), "2000");
    EXPECT_EQ(testkit::TextIn(&page, IDC_ADV_ODT_MAX), "1");
    XcpConfigInfo record;
    record.AddrExtend = 3;
    record.TimeStampUnit = 12;
    record.ODTByteNum = 4;
    record.CmdRetryTimes = 9;  // beyond the field's range
    page.LoadConfig(record);
    // Lists are matched by the item's value, not its position: extension 3 selects DAQ and unit 12
    // selects 100ps.
    EXPECT_EQ(testkit::TextIn(&page, IDC_ADV_ADDR_EXTEND), "DAQ");
    EXPECT_EQ(testkit::TextIn(&page, IDC_ADV_TS_UNIT), "100ps");
    // A value no item has keeps the list as it was.
    record.AddrExtend = 2;
    page.LoadConfig(record);
    EXPECT_EQ(testkit::TextIn(&page, IDC_ADV_ADDR_EXTEND), "DAQ");
    XcpConfigInfo saved;
    page.SaveConfig(saved);
    // The last load asked for 2, which no item has, so the save returns the 3 still selected from
    // the first load.
    EXPECT_EQ(saved.AddrExtend, 3);
    EXPECT_EQ(saved.ODTByteNum, 4);
    // The retry count was loaded as 9 and comes back as 3, the limit of its field; an out-of-range
    // record value is therefore changed by a load followed by a save.
    EXPECT_EQ(saved.CmdRetryTimes, 3u);
    EXPECT_EQ(saved.TimeStampUnit, 12);

    page.EnableControls(true);
    // These controls stay disabled even when the page as a whole is enabled, so
    // EnableControls(true) must not simply enable every child.
    for (int id : {IDC_ADV_INTERLEAVED, IDC_ADV_PRESCALER, IDC_ADV_RECOVER, IDC_ADV_CLOSE_PID, IDC_ADV_MAX_EVENT,
                   IDC_ADV_INTERLEAVED_QUEUE, IDC_ADV_OPTIMIZATION})
        EXPECT_FALSE(page.GetDlgItem(id)->isEnabled()) << id;
    EXPECT_TRUE(page.GetDlgItem(IDC_ADV_TS_UNIT)->isEnabled());
    page.EnableControls(false);
    EXPECT_FALSE(page.GetDlgItem(IDC_ADV_TS_UNIT)->isEnabled());
    // The timestamp switch remains usable after EnableControls(false), although the unit list
    // beside it is locked.
    EXPECT_TRUE(page.GetDlgItem(IDC_ADV_ENABLE_TIMESTAMP)->isEnabled());
}

TEST(A2lDAQEvent, AddApplyDeleteAndSave) {
    testkit::PageHarness h(kA2lXcpOptionsFdModel);
    XcpConfigInfo record;
    int changes = 0;
    // The page keeps working on this record, so the record must outlive it; the checks below read
    // edits straight from the record without a save.
    A2lDAQEvent page(record);
    page.SetChangedCallback([&] { ++changes; });
    auto* list = page.Ctrl<CReportList>(IDC_DAQ_LIST);

    testkit::ClickIn(&page, IDC_DAQ_ADD);
    ASSERT_EQ(record.DaqEvent.size(), 1);
    // On an empty list the first added event takes channel 1, shown as two-digit hex in column 1,
    // with its unit in column 3.
    EXPECT_EQ(record.DaqEvent[0].EventChannel, 1);
    EXPECT_EQ(list->Text(0, 1), "0x01");
    EXPECT_EQ(list->Text(0, 3), "ms");
    EXPECT_EQ(changes, 1);

    // Apply on the selected row; the channel edit takes one byte.
    list->SelectRow(0);
    // Three hex digits are typed on purpose: 1FF does not fit one byte and the edit ends up
    // holding FF.
    testkit::TypeInto(&page, IDC_DAQ_CHANNEL, "1FF");
    EXPECT_EQ(testkit::TextIn(&page, IDC_DAQ_CHANNEL), "FF");
    testkit::TypeInto(&page, IDC_DAQ_NAME, "ten");
    testkit::ChooseIn(&page, IDC_DAQ_UNIT, 0);
    testkit::ClickIn(&page, IDC_DAQ_APPLY);
    EXPECT_EQ(record.DaqEvent[0].EventChannel, 0xFF);
    EXPECT_EQ(list->Text(0, 0), "ten");
    EXPECT_EQ(list->Text(0, 3), "Not Cyclic");
    EXPECT_EQ(changes, 2);

    // After 0xFF the next channel wraps to 0.
    testkit::ClickIn(&page, IDC_DAQ_ADD);
    EXPECT_EQ(record.DaqEvent[1].EventChannel, 0);

    // A channel another entry has is refused, named in upper-case hex.
    list->SelectRow(1);
    testkit::TypeInto(&page, IDC_DAQ_CHANNEL, "ff");
    testkit::ClickIn(&page, IDC_DAQ_APPLY);
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{L"编辑失败,事件通道号0xFF已经存在"});
    EXPECT_EQ(h.boxes.shown[0].caption, L"警告");
    EXPECT_EQ(record.DaqEvent[1].EventChannel, 0);
    testkit::TypeInto(&page, IDC_DAQ_NAME, "");
    testkit::ClickIn(&page, IDC_DAQ_APPLY);
    EXPECT_EQ(h.boxes.Texts().back(), L"请输入事件名称");
    // The count stands at three for the add, the apply and the second add. The two refused applies
    // changed nothing and so did not call back.
    EXPECT_EQ(changes, 3);

    // Saving reads the rows back and keeps each entry's kind.
    record.DaqEvent[0].Type = 2;
    page.SaveEvents();
    ASSERT_EQ(record.DaqEvent.size(), 2);
    EXPECT_EQ(record.DaqEvent[0].Name, "ten");
    EXPECT_EQ(record.DaqEvent[0].EventChannel, 0xFF);
    EXPECT_EQ(record.DaqEvent[0].Unit, 0);
    EXPECT_EQ(record.DaqEvent[0].Type, 2);
    EXPECT_EQ(record.DaqEvent[1].Type, 1);
    // The rate was never edited, so 100 is the value the add gave the entry, carried through the
    // list row and back.
    EXPECT_EQ(record.DaqEvent[1].SampleRate, 100);

    list->SelectRow(0);
    testkit::ClickIn(&page, IDC_DAQ_DELETE);
    ASSERT_EQ(record.DaqEvent.size(), 1);
    EXPECT_EQ(list->RowCount(), 1);
    // Only the delete raised the count from three; SaveEvents rewrites the record without
    // reporting a change.
    EXPECT_EQ(changes, 4);
}

// The dialog has no signal from the job: it polls a shared future on each timer tick and closes on
// the first tick that finds it ready. Both modes share this path and differ in caption and text.
TEST(A2lRecoSettingStatus, EndsOnTheTickThatFindsTheJobDone) {
    testkit::PageHarness h(kA2lXcpOptionsFdModel);
    const struct {
        int mode;
        testkit::UiLanguage language;
        const char* caption;
        const char* text;
        const char* shot;
    } cases[] = {
        {kRecoStatusSending, testkit::UiLanguage::Chinese, "下载配置", "正在将信号记录配置下发到设备...", "reco-status-send-zh"},
        {kRecoStatusFetching, testkit::UiLanguage::English, "Reading settings",
         "Reading the signal recording settings from the device...", "reco-status-fetch-en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        h.SetLanguage(c.language);
        // Made anew for each case, because a promise can be given its value only once.
        std::promise<int> job;
        A2lRecoSettingStatus dlg(job.get_future().share(), c.mode);
        int ticks = 0;
        dlg.SetTickHook([&] { ++ticks; });
        // Runs while the dialog is modal, so it can look at the open dialog, fire ticks and finish
        // the job at chosen moments. Its return value is the dialog's own result, which DoModal
        // must hand back as IDOK.
        h.modal.hook = [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), c.caption);
            EXPECT_EQ(testkit::TextIn(&d, IDC_RECO_STATUS_TEXT), c.text);
            testkit::ShotIfAsked(&d, c.shot);
            EXPECT_TRUE(h.timers.IsRunning(&d, kRecoStatusTimerId));
            EXPECT_EQ(h.timers.running.at({&d, kRecoStatusTimerId}).milliseconds, 100);
            // First tick, with the promise still unset: the dialog has to stay open.
            h.timers.Fire(&d, kRecoStatusTimerId);
            d.reject();  // Esc or the close box: refused while the job runs
            EXPECT_EQ(d.result(), 0);
            // Fulfilling the promise does not close the dialog by itself; the tick fired next
            // does, which makes two ticks in total.
            job.set_value(1);
            h.timers.Fire(&d, kRecoStatusTimerId);
            return d.result();
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(ticks, 2);
        EXPECT_FALSE(h.timers.IsRunning(&dlg, kRecoStatusTimerId));
    }
}

}  // namespace
