// The classic acceptance filter page: the shipped conditions, the limit of 8,
// saving at once on every change for the selected channel, and the calculator
// on a row and on the two edits.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgDTU.h"
#include "app/kit/CtrlTexts.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/ReportList.h"
#include "app/pages/filter/CanFilter.h"
#include "app/pages/filter/CanFilterIds.h"
#include "app/pages/filter/DiallgCANFilterCalcIds.h"
#include "app/pages/filter/tests/FilterTestUtil.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

constexpr int kModel = 7;  // two CAN channels

// The count starts at -1, so a read that fills nothing in cannot pass for an empty list, whose
// count is 0.
struct Stored {
    AccFilterCfg record;
    int count = -1;
};

// Reads the configuration and not the page. No test here calls a save before it, so what it
// returns shows that the page stored the change by itself.
Stored StoredFilter(testkit::PageHarness& h, unsigned channel) {
    Stored s;
    h.Cfg().GetAccFilter(channel, &s.record, &s.count);
    return s;
}

// A calculator run that submits a standard identifier in mode 1 and presses OK.
int SubmitStandardId(QDialog& d, const QString& id) {
    ChooseIn(d, IDC_CALC_MODE, 1);
    In<QLineEdit>(d, IDC_CALC_ID)->setText(id);
    In<QAbstractButton>(d, IDC_CALC_SUBMIT)->click();
    In<QAbstractButton>(d, IDC_CALC_OK)->click();
    // The OK click has already set the dialog's result, and the hook passes it on as the outcome
    // of the modal run.
    return d.result();
}

struct Page {
    Page() : page(h.OpenAs<CCanFilter>(IDD_CANFILTER_PAGE)), list(h.Ctrl<CReportList>(IDC_CANFILTER_LIST)) {}
    // Only fills the two edits; nothing reaches the list until the add button is clicked.
    void Edits(const QString& code, const QString& mask) {
        h.Ctrl<CMaskEdit>(IDC_CANFILTER_CODE)->SetMaskedText(code);
        h.Ctrl<CMaskEdit>(IDC_CANFILTER_MASK)->SetMaskedText(mask);
    }
    // Has to stay ahead of page and list: members are initialised in the order of their
    // declaration, and both of those are obtained through h.
    testkit::PageHarness h{kModel};
    CCanFilter& page;
    CReportList* list;
};

TEST(CanFilter, ShippedConditionsShowPerChannelAndANinthIsRefused) {
    Page p;
    EXPECT_EQ(p.h.Ctrl<QComboBox>(IDC_CANFILTER_CHANNEL)->count(), 2);
    // Channel 0 comes last on purpose of the steps below: the refused add and the stored count are
    // both checked on channel 0.
    for (DWORD ch : {1u, 0u}) {
        p.h.Choose(IDC_CANFILTER_CHANNEL, ch);
        ASSERT_EQ(p.list->RowCount(), 8);
        EXPECT_EQ(p.list->Text(7, 0), "8");
        EXPECT_EQ(p.list->Text(7, 3), QString::fromWCharArray(L"接收所有"));
    }
    p.Edits("00000123", "FFFFFFFF");
    p.h.Click(IDC_CANFILTER_ADD);
    EXPECT_EQ(p.list->RowCount(), 8);
    ASSERT_EQ(p.h.boxes.shown.size(), 1u);
    EXPECT_EQ(p.h.boxes.shown[0].text, L"最多只能设置8条过滤项，请删除部分条目后再试!");
    EXPECT_EQ(p.h.boxes.shown[0].caption, LoadLangString(301));
    EXPECT_EQ(StoredFilter(p.h, 0).count, 8);
}

TEST(CanFilter, EveryChangeIsSavedAtOnceForTheSelectedChannel) {
    Page p;
    p.h.Choose(IDC_CANFILTER_CHANNEL, 1);
    p.list->SelectRow(7);
    p.h.Click(IDC_CANFILTER_DELETE);
    EXPECT_EQ(p.list->RowCount(), 7);
    EXPECT_EQ(p.list->SelectedRow(), 6);  // the last row after the last was removed
    EXPECT_EQ(StoredFilter(p.h, 1).count, 7);
    EXPECT_EQ(StoredFilter(p.h, 0).count, 8);

    p.Edits("4000024_", "7FFFFFFE");  // '_' reads as 0
    p.h.Click(IDC_CANFILTER_ADD);
    Stored s = StoredFilter(p.h, 1);
    ASSERT_EQ(s.count, 8);
    // The blank last place counts as 0, so 4000024_ is stored as 0x40000240. Bit 30 is set for the
    // extended frame and the identifier starts at bit 1: 0x120 shifted left by 1 is 0x240, hence
    // the 288 (0x120) in the row's text.
    EXPECT_EQ(s.record.FltT[7], 0x40000240u);
    EXPECT_EQ(s.record.FltM[7], 0x7FFFFFFEu);
    EXPECT_EQ(s.record.FltFmat, 0);
    EXPECT_EQ(p.list->Text(7, 3), QString::fromWCharArray(L"扩展帧 ID:288(0x120)"));
    EXPECT_EQ(p.list->SelectedRow(), 7);

    // A double click edits the row in the calculator; OK saves, Cancel keeps it.
    p.h.modal.hook = [](QDialog& d) { return SubmitStandardId(d, "7FF"); };
    p.list->SelectRow(2);
    emit p.list->RowDoubleClicked(2);
    s = StoredFilter(p.h, 1);
    // A standard identifier starts at bit 19: 0x7FF shifted left by 19 is 0x3FF80000. The mask
    // 0x7FF80000 covers those eleven bits and bit 30, which is clear here because the frame is
    // standard.
    EXPECT_EQ(s.record.FltT[2], 0x3FF80000u);
    EXPECT_EQ(s.record.FltM[2], 0x7FF80000u);
    EXPECT_EQ(p.list->Text(2, 1), "3FF80000");
    EXPECT_EQ(p.list->Text(2, 3), QString::fromWCharArray(L"标准帧 ID:2047(0x7FF)"));
    p.h.modal.hook = [](QDialog&) { return IDCANCEL; };
    emit p.list->RowDoubleClicked(2);
    EXPECT_EQ(StoredFilter(p.h, 1).record.FltT[2], 0x3FF80000u);
    // The cancelled run counts as well, so both double clicks did open the calculator.
    EXPECT_EQ(p.h.modal.runs.size(), 2u);
}

TEST(CanFilter, EmptyListAndStoredCountZero) {
    Page p;
    AccFilterCfg none;
    // A stored count of 0 has to load as an empty list and not bring the shipped conditions back.
    p.h.Cfg().SetAccFilter(0, &none, 0);
    // The configuration was changed behind the page's back, so the page must load again before its
    // rows mean anything.
    p.h.Load();
    EXPECT_EQ(p.list->RowCount(), 0);
    p.h.Choose(IDC_CANFILTER_CHANNEL, 1);
    // Deleting row 0 moves the next row up into its place, so the same index serves for all eight
    // shipped rows.
    for (int i = 0; i < 8; ++i) {
        p.list->SelectRow(0);
        p.h.Click(IDC_CANFILTER_DELETE);
    }
    EXPECT_EQ(p.list->RowCount(), 0);
    EXPECT_EQ(StoredFilter(p.h, 1).count, 0);
    p.h.Click(IDC_CANFILTER_DELETE);  // nothing selected: nothing happens
    EXPECT_TRUE(p.h.boxes.shown.empty());
}

TEST(CanFilter, CalculatorButtonFillsTheEditsOnly) {
    Page p;
    // Both edits start at zero, so the values checked below can only come from the calculator.
    p.Edits("00000000", "00000000");
    p.h.modal.hook = [](QDialog& d) { return SubmitStandardId(d, "123"); };
    p.h.Click(IDC_CANFILTER_CALC);
    // 0x123 shifted left by 19 is 0x09180000, shown with its leading zero to fill the eight
    // places.
    EXPECT_EQ(p.h.Text(IDC_CANFILTER_CODE), "09180000");
    EXPECT_EQ(p.h.Text(IDC_CANFILTER_MASK), "7FF80000");
    EXPECT_EQ(p.list->RowCount(), 8);
    // The first stored code is still 0: without a click on the add button the calculator's result
    // stays out of the list and the configuration.
    EXPECT_EQ(StoredFilter(p.h, 0).record.FltT[0], 0u);
}

TEST(CanFilter, SavedFileHoldsTheConditionsForAnOutsideReader) {
    Page p;
    p.h.Choose(IDC_CANFILTER_CHANNEL, 1);
    // Six of channel 1's eight conditions go, which leaves 2, while channel 0 keeps its 8. The
    // different counts make a mix-up of the channels visible in the file.
    for (int i = 0; i < 6; ++i) {
        p.list->SelectRow(0);
        p.h.Click(IDC_CANFILTER_DELETE);
    }
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(p.h.SavedDocumentFile("filter.dtu"));
    ASSERT_TRUE(ini.ok) << ini.error;
    std::vector<std::string> counts;  // in the order of the file's sections
    // Takes the key from any section, so the check rests on the order of the sections and not on
    // their names.
    for (const auto& e : ini.entries)
        if (e.key == "FltCNT") counts.push_back(e.value);
    EXPECT_EQ(counts, (std::vector<std::string>{"8", "2"}));
}

}  // namespace
