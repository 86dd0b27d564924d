// The bit-timing calculators as dialogs, and how every dialog of the channel
// pages looks in both languages. With LS_SHOTS_DIR set, pictures of the
// dialogs are written there (run under Xvfb for the real fonts).
#include "app/shell/settings/GenGlobal.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/channel/DialogBitTimerIds.h"
#include "app/pages/channel/DialogCANFDPeriodSend.h"
#include "app/pages/channel/DialogCANFDSendItem.h"
#include "app/pages/channel/DialogPeriodSendItem.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Puts each line on a new, indented one below the failure message; an empty list gives an empty
// text.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

// The calculators share the id of their list, so this works for each of them; the column texts
// differ from one to the other.
QString Header(CBaseDlg& d, int column) {
    return d.Ctrl<QTreeView>(IDC_BT_LIST)->model()->headerData(column, Qt::Horizontal).toString();
}

TEST(ChannelDialogs, BitTimerRowsHeadersAndChoosing) {
    testkit::PageHarness h(7);
    CDialogBitTimer usb;
    // Creates the controls without showing the dialog. It has to come before Ctrl, and the first
    // calculation is done by then.
    usb.EnsureBuilt();
    EXPECT_EQ(usb.Ctrl<QSpinBox>(IDC_BT_DESIRED)->value(), 500000);
    EXPECT_TRUE(usb.Ctrl<QCheckBox>(IDC_BT_RULE)->isChecked());
    EXPECT_EQ(usb.SelectedRow(), 0);
    EXPECT_EQ(Header(usb, 0), "BRP");
    EXPECT_EQ(Header(usb, 2).toStdWString(), LoadLangString(IDS_BT_SAMPLE_POINT));
    auto* model = usb.Ctrl<QTreeView>(IDC_BT_LIST)->model();
    const auto& rows = usb.Calc().Rows();
    // This row gives exactly 500 kbit/s: 6 * (1 + 5 + 2) = 48 clocks at 24 MHz. Such a row gets
    // the green background checked below.
    const int exact = static_cast<int>(std::find(rows.begin(), rows.end(), BitTimingSetting{6, 5, 2, 1, false}) - rows.begin());
    EXPECT_EQ(model->data(model->index(exact, 1)).toString(), "5, 2");
    EXPECT_EQ(model->data(model->index(exact, 0), Qt::BackgroundRole).value<QColor>(), QColor(230, 255, 220));

    // Without rows OK does nothing.
    usb.Ctrl<QSpinBox>(IDC_BT_DESIRED)->setValue(0);
    // A rate of 0 has no solution, so the calculation has to leave an empty list.
    usb.Ctrl<QPushButton>(IDC_BT_CALC)->click();
    EXPECT_EQ(model->rowCount(), 0);
    usb.Ctrl<QPushButton>(IDC_BT_OK)->click();
    // The dialog must not end with OK here, as there would be no timing to hand over.
    EXPECT_NE(usb.result(), IDOK);

    // The mini devices' calculator: OK without a clicked row keeps the start word.
    CDialogBitTimerLpc mini(0xBAC005);
    mini.EnsureBuilt();
    // The start word sets the controls: bit 23 of 0xBAC005 ticks triple sampling, and its C means
    // SJW 4, entry 3 of a list that starts at 1.
    EXPECT_TRUE(mini.Ctrl<QCheckBox>(IDC_BT_TRIPLE)->isChecked());
    EXPECT_EQ(mini.Ctrl<QComboBox>(IDC_BT_SJW)->currentIndex(), 3);
    EXPECT_EQ(Header(mini, 0).toStdWString(), LoadLangString(IDS_BT_BIT_TIMING));
    // There are rows to take, so the unchanged word below comes from none having been clicked, not
    // from an empty list.
    EXPECT_GT(mini.Calc().RowCount(), 0);
    mini.Ctrl<QPushButton>(IDC_BT_OK)->click();
    EXPECT_EQ(mini.result(), IDOK);
    EXPECT_EQ(mini.ResultWord(), 0xBAC005u);

    // A row activated ends the network loggers' calculator with it.
    CDialogBitTimerTervixNet net(CanBitTiming{9, 3, 0, 0, 0});
    net.EnsureBuilt();
    auto* view = net.Ctrl<QTreeView>(IDC_BT_LIST);
    // Row 2 is activated next, so at least three rows are needed; ASSERT stops the test before a
    // bad index is used.
    ASSERT_GT(net.Calc().RowCount(), 2);
    emit view->activated(view->model()->index(2, 0));
    EXPECT_EQ(net.result(), IDOK);
    // The result is the activated row, turned into the fields the device stores, not the timing
    // the dialog started with.
    EXPECT_TRUE(SameCanTiming(net.Result(), ToCanBitTiming(net.Calc().Rows()[2])));
}

TEST(ChannelDialogs, TextsFitInBothLanguages) {
    testkit::PageHarness h(19);
    const char* shots = std::getenv("LS_SHOTS_DIR");
    // Holds functions and not dialogs, so that each dialog is made only when its turn comes and
    // destroyed before the next one.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<CBaseDlg>()>>> dialogs = {
        {"bittimer", [] { return std::make_unique<CDialogBitTimer>(); }},
        {"bittimer_lpc", [] { return std::make_unique<CDialogBitTimerLpc>(0x3AC005u); }},
        {"period_send", [] {
             // Three messages, the middle one with all three flags and 64 data bytes, so the table
             // is also measured with long texts in a row.
             CANFDPeriodSendCfg cfg;
             cfg.Table.assign(3, NewPeriodSendMsg());
             cfg.Table[1].MsgFlag = kFdMsgFd | kFdMsgBrs | kFdMsgExt;
             cfg.Table[1].DataLen = 64;
             return std::make_unique<CDialogCANFDPeriodSend>(cfg);
         }},
        {"period_send_item", [] { return std::make_unique<CDialogPeriodSendItem>(); }},
        {"send_item", [] { return std::make_unique<CDialogCANFDSendItem>(); }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<CBaseDlg> dlg = make();
        dlg->EnsureBuilt();
        dlg->show();
        for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            SCOPED_TRACE(std::string(name) + " " + tag);
            // The language changes while the dialog is open, so this also covers setting the texts
            // again, not just the first build.
            h.SetLanguage(lang);
            // The new texts need other widths. The dialog is resized and the pending layout events
            // are handled first, or the checks would measure the old layout.
            dlg->adjustSize();
            QApplication::processEvents();
            EXPECT_FALSE(dlg->windowTitle().isEmpty());
            const auto clipped = testkit::ClippedTexts(dlg.get());
            EXPECT_TRUE(clipped.empty()) << Join(clipped);
            const auto overlaps = testkit::OverlappingControls(dlg.get());
            EXPECT_TRUE(overlaps.empty()) << Join(overlaps);
            // Pictures are named after dialog and language, as in bittimer_zh.png; without
            // LS_SHOTS_DIR the pointer is null and nothing is written.
            if (shots) dlg->grab().save(QString("%1/%2_%3.png").arg(shots, name, tag));
        }
        dlg->hide();
    }
}

}  // namespace
