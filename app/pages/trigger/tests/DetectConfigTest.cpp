// Pages 38 and 39: the stop choices of each model with their note, the rule
// Add proposes, the limits and duplicates with their kind of box, the rows,
// the start delay, and the item dialogs' clamps.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/ListEditor.h"
#include "app/kit/ReportList.h"
#include "app/pages/trigger/DataDetectConfig.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "app/pages/trigger/DialogCANFDTimeoutDetectItem.h"
#include "app/pages/trigger/DialogDataDetectItem.h"
#include "app/pages/trigger/DialogTimeoutDetectItem.h"
#include "app/pages/trigger/TimeoutDetectConfig.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Drives the two detection pages and their three item dialogs through a page harness and compares
// what the user sees with what is kept. A page test stores a configuration block through h.Cfg(),
// opens the page, works its controls, then looks at the page's Block() or saves and reads the
// block back. What must happen inside a modal dialog sits in h.modal.hook, which has to be set
// before the click or DoModal() that opens it. Message boxes collect in h.boxes, so a refusal is
// checked by its text and caption.
DataDetectRule DataRule(int chn, std::uint32_t code) {
    return {chn, 0xFFFFFFFFu, code, 2, 0xFFFFull, 0x1234ull};
}

// Joins the item data, not the visible texts, in list order, so one comparison covers the values,
// their order and their number. An entry without data would read as 0.
QString Values(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << QString::number(combo->itemData(i).toUInt());
    return out.join(',');
}

// Usable as a whole hook or as the last step of a longer one. The result is read after the click
// because only then does it reflect the OK.
int OkHook(QDialog& d) {
    testkit::ClickIn(&d, IDOK);
    return d.result();
}

TEST(DataDetectConfig, StopChoicesAndNotePerModel) {
    struct Case {
        int type;
        const char* offered;
    };
    // Types 0, 3, 4 and 9 offer the stored 0 and must keep it. Types 2, 6 and 7 do not offer it,
    // so there the page has to replace it.
    for (const Case c : {Case{0, "0,1,2,3"}, Case{3, "0,2,3"}, Case{4, "0,2,3"}, Case{9, "0,2,3"}, Case{2, "2,3"},
                         Case{6, "3"}, Case{7, "3"}}) {
        SCOPED_TRACE(c.type);
        testkit::PageHarness h(c.type);
        DataDetectCfg cfg{};
        h.Cfg().GetDataDetect(&cfg);
        cfg.StopCon = 0;
        h.Cfg().SetDataDetect(&cfg);
        h.Open(IDD_DATA_DETECT_PAGE);
        EXPECT_EQ(Values(h.Ctrl<QComboBox>(IDC_DETECT_STOP)), c.offered);
        // Nothing is chosen by hand before saving, so this shows that the replaced choice reaches
        // the stored block and not just the combo box.
        h.Save();
        DataDetectCfg saved{};
        h.Cfg().GetDataDetect(&saved);
        // Type 2 offers "2,3" and so turns 0 into 2; types 6 and 7 offer 3 alone and store 3; the
        // others still hold 0.
        EXPECT_EQ(saved.StopCon, c.type == 6 || c.type == 7 ? 3 : (c.type == 2 ? 2 : 0)) << "the first choice stands in";
    }
    // Type 0 offers 0 to 3 in order, so position and value coincide and each stop choice with a
    // note of its own can be visited.
    testkit::PageHarness h(0);
    h.Open(IDD_DATA_DETECT_PAGE);
    // isVisibleTo asks whether the control would show if the page did; isVisible() would also be
    // false whenever the page itself is not on screen. Being a lambda, it asks anew after each
    // choice.
    const auto edgeShown = [&] { return h.Ctrl<QWidget>(IDC_DETECT_EDGE)->isVisibleTo(&h.Page()); };
    h.Choose(IDC_DETECT_STOP, 1);
    EXPECT_TRUE(edgeShown());
    EXPECT_EQ(h.Text(IDC_DETECT_NOTE).toStdWString(), LoadLangString(792));
    h.Choose(IDC_DETECT_STOP, 2);
    EXPECT_FALSE(edgeShown());
    EXPECT_EQ(h.Text(IDC_DETECT_NOTE).toStdWString(), LoadLangString(793));
    h.Choose(IDC_DETECT_STOP, 3);
    EXPECT_EQ(h.Text(IDC_DETECT_NOTE).toStdWString(), LoadLangString(782));
}

TEST(DataDetectConfig, AddProposesAndRefuses) {
    testkit::PageHarness h(0);
    DataDetectCfg cfg{};
    // A zeroed block has Num 0, so the page opens empty and Add has no last rule to copy; the hook
    // below checks what is proposed instead.
    h.Cfg().SetDataDetect(&cfg);
    auto& page = h.OpenAs<CDataDetectConfig>(IDD_DATA_DETECT_PAGE);
    h.modal.hook = [](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_CHANNEL), "0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_ID_CODE), "00000000");
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_ID_MASK), "FFFFFFFF");
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_LENGTH), "8");
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_DATA_MASK), "FF FF FF FF FF FF FF FF");
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_DATA_CODE), "00 00 00 00 00 00 00 00");
        return OkHook(d);
    };
    h.Click(IDC_LIST_ADD);
    // Stops the test when no rule was added, since the checks on Rules[0] would then mean nothing.
    ASSERT_EQ(page.Block().Num, 1);
    const DataDetectRule& r = page.Block().Rules[0];
    EXPECT_EQ(r.IDMask, 0xFFFFFFFFu);
    EXPECT_EQ(r.DataMask, ~0ull);
    EXPECT_EQ(r.DataLen, 8);
    auto* list = h.Ctrl<CReportList>(IDC_DETECT_LIST);
    EXPECT_EQ(list->Text(0, 0), "0") << "rows count from 0";
    EXPECT_EQ(list->SelectedRow(), -1) << "adding selects nothing";

    h.modal.hook = OkHook;  // the copy of the last rule, unchanged
    h.Click(IDC_LIST_ADD);
    // The proposal equalled rule 0, so OK produced a duplicate: it is dropped, the count stays 1
    // and a single box tells why.
    EXPECT_EQ(page.Block().Num, 1);
    ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(770)});
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(301));

    list->SelectRow(0);
    h.Click(IDC_LIST_MODIFY);  // unchanged: not compared with itself
    // Still the one box of the refused Add, as h.boxes keeps what was shown before. A second one
    // would mean the rule had been compared with its own slot.
    EXPECT_EQ(h.boxes.shown.size(), 1u);
}

TEST(DataDetectConfig, FullListAndTooLargeCounts) {
    testkit::PageHarness h(0);
    DataDetectCfg cfg{};
    // The index serves as the ID code, so no two rules are equal and a row can be recognised: row
    // 15 shows 0000000F.
    for (int i = 0; i < kDetectMaxRules; ++i) cfg.Rules[static_cast<size_t>(i)] = DataRule(0, static_cast<std::uint32_t>(i));
    cfg.Num = 40;  // more than the slots
    h.Cfg().SetDataDetect(&cfg);
    auto& page = h.OpenAs<CDataDetectConfig>(IDD_DATA_DETECT_PAGE);
    // The stored count of 40 is cut to the 16 slots on loading; taken as it stands, it would lead
    // past the end of the rules.
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_DETECT_LIST)->RowCount(), 16);
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_DETECT_LIST)->Text(15, 3), "0000000F");
    // The data shows as many bytes as the rule's length says: length 2 and 0x1234 give four
    // digits, while the ID above always fills eight.
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_DETECT_LIST)->Text(15, 5), "1234");
    h.Click(IDC_LIST_ADD);
    // The limit is tested before the dialog opens, so nobody fills in a rule that cannot be kept.
    EXPECT_TRUE(h.modal.runs.empty()) << "no dialog";
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(769)});
    EXPECT_EQ(page.Block().Num, 16);
}

TEST(DataDetectConfig, DeleteAndMoveSelect) {
    testkit::PageHarness h(0);
    DataDetectCfg cfg{};
    // The channel numbers 0, 1 and 2 mark the rules, so that they can be followed when they move.
    for (int i = 0; i < 3; ++i) cfg.Rules[static_cast<size_t>(i)] = DataRule(i, 0);
    cfg.Num = 3;
    h.Cfg().SetDataDetect(&cfg);
    auto& page = h.OpenAs<CDataDetectConfig>(IDD_DATA_DETECT_PAGE);
    auto* list = h.Ctrl<CReportList>(IDC_DETECT_LIST);
    list->SelectRow(0);
    h.Click(IDC_LIST_DOWN);
    EXPECT_EQ(list->SelectedRow(), 1);
    // Channel 0 marks the rule that began in row 0. Finding it in slot 1 shows that the block
    // moved along with the selection.
    EXPECT_EQ(page.Block().Rules[1].Chn, 0);
    h.Click(IDC_LIST_UP);
    EXPECT_EQ(list->SelectedRow(), 0);
    list->SelectRow(2);
    h.Click(IDC_LIST_DELETE);
    EXPECT_EQ(list->SelectedRow(), 1) << "the new last row";
    h.Click(IDC_LIST_CLEAR);
    EXPECT_EQ(list->RowCount(), 0);
    // Saving after Clear shows that the block was emptied too, not just the rows on screen.
    h.Save();
    DataDetectCfg saved{};
    h.Cfg().GetDataDetect(&saved);
    EXPECT_EQ(saved.Num, 0);
}

TEST(DialogDataDetectItem, FrameTypeLivesInBit30AndDataIsCutOrPadded) {
    testkit::PageHarness h(0);
    // Neither the mask nor the code has bit 30 (0x40000000) at first, so whatever shows it later
    // was set by the dialog: 0x7FF becomes 400007FF, and 0x123 becomes 40000123 with format 1.
    DataDetectRule rule{1, 0x7FF, 0x123, 2, 0xFFFF, 0x1234};
    CDialogDataDetectItem dlg(rule);
    h.modal.hook = [](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_ID_MASK), "400007FF") << "the mask always has bit 30";
        testkit::ChooseIn(&d, IDC_DDI_FORMAT, 1);
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_ID_CODE), "40000123");
        testkit::ChooseIn(&d, IDC_DDI_FORMAT, 0);
        EXPECT_EQ(testkit::TextIn(&d, IDC_DDI_ID_CODE), "00000123");
        testkit::ChooseIn(&d, IDC_DDI_FORMAT, 1);
        testkit::ChooseIn(&d, IDC_DDI_LENGTH, 3);
        testkit::TypeInto(&d, IDC_DDI_DATA_CODE, "1234");
        return OkHook(d);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Rule().IDFilter, 0x40000123u);
    EXPECT_EQ(dlg.Rule().DataLen, 3);
    // The typed bytes 12 34 are one short of the length 3, so a zero byte is added behind them: 12
    // 34 00, read with the first byte highest.
    EXPECT_EQ(dlg.Rule().DataFilter, 0x123400u);

    CDialogDataDetectItem one(rule);
    h.modal.hook = [](QDialog& d) {
        testkit::ChooseIn(&d, IDC_DDI_LENGTH, 1);
        testkit::TypeInto(&d, IDC_DDI_DATA_CODE, "1234");
        return OkHook(d);
    };
    ASSERT_EQ(one.DoModal(), IDOK);
    // With length 1 the second byte is cut off, so the first typed byte stays and not the last.
    EXPECT_EQ(one.Rule().DataFilter, 0x12u);
}

TEST(TimeoutDetectConfig, RowsBoxesAndDelay) {
    testkit::PageHarness h(0);
    TimeoutDetectCfg cfg{};
    // Milliseconds on both sides of each change of unit: 999 and 1000 for the second, 59999 and
    // 60000 for the minute. 59999 must read 59.999 s and not be rounded up to a minute.
    const std::uint32_t periods[] = {999, 1000, 59999, 60000, 3600000, 86400000};
    for (int i = 0; i < 6; ++i) cfg.Rules[static_cast<size_t>(i)] = {0, 0x100u + static_cast<std::uint32_t>(i), 0, periods[i]};
    cfg.Num = 6;
    h.Cfg().SetTimeoutDetect(&cfg);
    auto& page = h.OpenAs<CTimeoutDetectConfig>(IDD_TIMEOUT_DETECT_PAGE);
    auto* list = h.Ctrl<CReportList>(IDC_DETECT_LIST);
    QStringList cells;
    for (int i = 0; i < list->RowCount(); ++i) cells << list->Text(i, 4);
    EXPECT_EQ(cells.join('|'), "999 ms|1.000 s|59.999 s|1.00 min|1.00 hour|24.00 hour");
    EXPECT_EQ(list->Text(5, 0), "5");
    EXPECT_EQ(list->Text(5, 2), "0x105");

    h.modal.hook = OkHook;  // the copy of the last rule
    h.Click(IDC_LIST_ADD);
    ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(770)});
    // The text is the one the data detection page uses for a duplicate, but the caption is this
    // page's own: 1285 instead of 301.
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
    EXPECT_EQ(page.Block().Num, 6);

    testkit::TypeInto(&h.Page(), IDC_DETECT_DELAY, "4000", false);
    // 4000 is above the limit of 3600 and is replaced by it.
    EXPECT_EQ(h.Text(IDC_DETECT_DELAY), "3600");
    // An empty edit holds no number; it becomes 0, and that is also what gets saved.
    h.Type(IDC_DETECT_DELAY, "");
    EXPECT_EQ(h.Text(IDC_DETECT_DELAY), "0");
    h.Save();
    TimeoutDetectCfg saved{};
    h.Cfg().GetTimeoutDetect(&saved);
    EXPECT_EQ(saved.Delay, 0);
}

TEST(TimeoutDetectConfig, EmptyListProposesAndFullListRefuses) {
    testkit::PageHarness h(0);
    TimeoutDetectCfg cfg{};
    h.Cfg().SetTimeoutDetect(&cfg);
    auto& page = h.OpenAs<CTimeoutDetectConfig>(IDD_TIMEOUT_DETECT_PAGE);
    h.modal.hook = [](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_ID), "0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_PERIOD), "1000");
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_FORMAT_LIST).toStdWString(), LoadLangString(449));
        return OkHook(d);
    };
    h.Click(IDC_LIST_ADD);
    ASSERT_EQ(page.Block().Num, 1);
    // Add proposes a copy of the last rule, so each round needs a new ID or OK would be refused as
    // a duplicate. IDs 1 to 15 join the 0 of the first rule and fill the 16 slots.
    for (std::uint32_t i = 1; i < 16; ++i) {
        h.modal.hook = [i](QDialog& d) {
            testkit::TypeInto(&d, IDC_TOI_ID, QString::number(i, 16));
            return OkHook(d);
        };
        h.Click(IDC_LIST_ADD);
    }
    ASSERT_EQ(page.Block().Num, 16);
    // The accepted dialogs are already recorded here, so the test compares counts instead of
    // expecting an empty list.
    const size_t runs = h.modal.runs.size();
    h.Click(IDC_LIST_ADD);
    EXPECT_EQ(h.modal.runs.size(), runs);
    ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(769)});
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
}

TEST(DialogTimeoutDetectItem, IdAndPeriodClamps) {
    testkit::PageHarness h(0);
    CDialogTimeoutDetectItem dlg(TimeoutDetectRule{1, 0x12345, 1, 1000});
    h.modal.hook = [](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_ID), "12345");
        testkit::ChooseIn(&d, IDC_TOI_FORMAT_LIST, 0);
        // The ID is clamped, not masked: cutting 0x12345 to 11 bits would give 345, while the
        // limit gives 7FF.
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_ID), "7FF");
        testkit::TypeInto(&d, IDC_TOI_PERIOD, "5");
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_PERIOD), "10");
        testkit::TypeInto(&d, IDC_TOI_PERIOD, "99999999", false);
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_PERIOD), "86400000");
        // setText does not run an edit's validator as typed keys do, so "-5" can stand in the edit
        // until it is left.
        auto* period = testkit::CtrlIn<QLineEdit>(&d, IDC_TOI_PERIOD);
        // Below the range (a pasted sign) the minimum holds once left.
        period->setText("-5");
        testkit::LeaveEdit(period);
        EXPECT_EQ(period->text(), "10");
        // Lies within 10 to 86400000 and is not followed by LeaveEdit, so OK has to pick it up
        // from the edit.
        period->setText("250");
        return OkHook(d);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const TimeoutDetectRule r = dlg.Rule();
    EXPECT_EQ(r.Chn, 1);
    EXPECT_EQ(r.ID, 0x7FFu);
    // The rule came in with Ext 1; choosing format 0 must clear it as well as limit the ID.
    EXPECT_EQ(r.Ext, 0u);
    EXPECT_EQ(r.Period, 250u);
}

TEST(DialogCANFDTimeoutDetectItem, KeepsOnlyTheFrameBits) {
    testkit::PageHarness h(15);
    CANFDMsgTimeoutCfg e;
    e.Chn = 2;
    e.MsgID = 0x1ABCDEF;
    // All bits are set, so each bit the dialog fails to drop would show up in the result.
    e.MsgFlag = static_cast<std::int32_t>(0xFFFFFFFFu);
    e.Period = 5;
    CDialogCANFDTimeoutDetectItem dlg(e);
    h.modal.hook = [](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_PROTOCOL), "CANFD");
        EXPECT_EQ(testkit::TextIn(&d, IDC_TOI_FORMAT_LIST).toStdWString(), LoadLangString(450));
        return OkHook(d);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // 0x50 is bits 4 and 6, the only two that survive out of the 32.
    EXPECT_EQ(dlg.Entry().MsgFlag, 0x50);
    EXPECT_EQ(dlg.Entry().Chn, 2u);
    EXPECT_EQ(dlg.Entry().MsgID, 0x1ABCDEFu);
    EXPECT_EQ(dlg.Entry().Period, 10u) << "OK raises the period to its minimum";

    CDialogCANFDTimeoutDetectItem classic(e);
    h.modal.hook = [](QDialog& d) {
        testkit::ChooseIn(&d, IDC_TOI_PROTOCOL, 0);
        testkit::ChooseIn(&d, IDC_TOI_FORMAT_LIST, 0);
        return OkHook(d);
    };
    ASSERT_EQ(classic.DoModal(), IDOK);
    EXPECT_EQ(classic.Entry().MsgFlag, 0);
    // Clamped like the ID of the other time-out dialog: a mask of 11 bits would have left 0x5EF.
    EXPECT_EQ(classic.Entry().MsgID, 0x7FFu);
}

TEST(DetectItemDialogs, LookRightInBothLanguages) {
    testkit::PageHarness h(0);
    CDialogDataDetectItem data(DataDetectRule{0, 0xFFFFFFFF, 0, 8, ~0ull, 0});
    CDialogTimeoutDetectItem timeout(TimeoutDetectRule{0, 0x123, 0, 1000});
    CDialogCANFDTimeoutDetectItem fd(CANFDMsgTimeoutCfg{});
    std::pair<QDialog*, const char*> dialogs[] = {{&data, "dialog2023_"}, {&timeout, "dialog2022_"}, {&fd, "dialog2053_"}};
    // No DoModal() runs in this test, so the controls have to be built by hand before they can be
    // measured.
    data.EnsureBuilt();
    timeout.EnsureBuilt();
    fd.EnsureBuilt();
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        h.SetLanguage(lang);
        for (auto [dlg, name] : dialogs) {
            // Texts differ in length between the languages, so each dialog is sized again after
            // the switch, and waiting events are handled before the positions are read. Measured
            // earlier, the checks would see the old layout.
            dlg->adjustSize();
            QCoreApplication::processEvents();
            EXPECT_EQ(testkit::ClippedTexts(dlg), std::vector<std::string>{}) << name << tag;
            EXPECT_EQ(testkit::OverlappingControls(dlg), std::vector<std::string>{}) << name << tag;
            testkit::ShotIfAsked(dlg, std::string(name) + tag);
        }
    }
}

}  // namespace
