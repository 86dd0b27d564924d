// The acceptance bit editors and the filter calculator as their callers use
// them, and how every filter dialog looks in both languages (texts fit, no
// overlaps). With LS_SHOTS_DIR set the dialogs are also saved as pictures.
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "app/kit/CtrlTexts.h"
#include "app/pages/filter/AccMaskDialogIds.h"
#include "app/pages/filter/DesktopCalculator.h"
#include "app/pages/filter/DiallgCANFilterCalc.h"
#include "app/pages/filter/DiallgCANFilterCalcIds.h"
#include "app/pages/filter/DialogByteAccMask.h"
#include "app/pages/filter/DialogCANFDFilterItem.h"
#include "app/pages/filter/DialogCANFDTiggerRule.h"
#include "app/pages/filter/DialogCANIDAccMask.h"
#include "app/pages/logic/CANFDFilterRules.h"
#include "app/pages/filter/tests/FilterTestUtil.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/SeamFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Joins the captions from left to right, highest bit first. Separators add nothing, so eight bits
// give eight characters, such as "XXXX0101".
QString Captions(const CReportByteAccMaskEdit& report, int row) {
    QString out;
    for (size_t i = 0; i < report.Cells().size(); ++i)
        if (QPushButton* b = report.CellButton(row, i)) out += b->text();
    return out;
}

// What the tests script and watch: message boxes land in boxes.shown, program starts in
// programs.started, and modal.hook acts as the user while DoModal runs. The hook's return value
// becomes DoModal's result.
struct Seams {
    Seams() { testkit::EnsureQtApp(); }
    testkit::ScriptedMessages boxes;
    testkit::ScriptedModalRuns modal;
    testkit::RecordingStarter programs;
};

TEST(AccFilterDialogs, ByteEditorShowsClicksAndReadsBack) {
    Seams s;
    CDialogByteAccMask dlg;
    dlg.Report().ResetRows(2);
    // A set mask bit makes the code bit count: 0x05 under 0x0F shows four "X" and then 0101. Row 1
    // has mask 0, so its code 0x01 disappears behind eight "X". Index 2 is past the two rows and
    // is refused.
    ASSERT_TRUE(dlg.SetByteCodeMask(0, 0x05, 0x0F));
    ASSERT_TRUE(dlg.SetByteCodeMask(1, 0x01, 0x00));
    EXPECT_FALSE(dlg.SetByteCodeMask(2, 0, 0));
    s.modal.hook = [](QDialog& d) {
        auto& report = *In<CReportByteAccMaskEdit>(d, IDC_ACC_REPORT);
        EXPECT_EQ(Captions(report, 0), "XXXX0101");
        EXPECT_EQ(Captions(report, 1), "XXXXXXXX");
        EXPECT_EQ(report.item(1, 0)->text(), "Byte 0");
        // This click turns code 0x05 into 0x85 and mask 0x0F into 0x8F, because a "1" sets the bit
        // in both.
        report.CellButton(0, 0)->click();  // bit 7: X -> 1
        // The captions form a cycle of three, so three clicks bring the bit back to "X" and row 1
        // still reads as code 0, mask 0.
        for (int i = 0; i < 3; ++i) report.CellButton(1, 7)->click();  // bit 0 goes round
        In<QAbstractButton>(d, IDC_ACC_OK)->click();
        return IDOK;
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::uint8_t code = 0, mask = 0;
    ASSERT_TRUE(dlg.GetByteCodeMask(0, &code, &mask));
    EXPECT_EQ(code, 0x85);
    EXPECT_EQ(mask, 0x8F);
    ASSERT_TRUE(dlg.GetByteCodeMask(1, &code, &mask));
    EXPECT_EQ(code, 0);  // the code bit under an "X" reads as 0
    EXPECT_EQ(mask, 0);
    // The preset 0x77 shows that a refused read leaves both outputs as they were.
    code = mask = 0x77;
    EXPECT_FALSE(dlg.GetByteCodeMask(2, &code, &mask));
    EXPECT_EQ(code, 0x77);
    EXPECT_EQ(mask, 0x77);
}

TEST(AccFilterDialogs, IdEditorFollowsTheFrameFormat) {
    Seams s;
    CDialogCANIDAccMask ext;
    ext.SetExtended(true);
    ext.Report().ResetRows(1);
    // Bit 30 belongs to the EXT cell and the mask compares the low 12 id bits. The 29 id cells
    // therefore read 17 "X" and then 0001 0010 0011 for 0x123.
    const std::uint32_t code = (1u << 30) | 0x123, mask = (1u << 30) | 0xFFF;
    // The report has cells for REM, EXT and id bits 28 to 0, but none for bit 29. It is set here
    // to show that it drops out: the code read back equals the one without it.
    ASSERT_TRUE(ext.SetIdCodeMask(code | (1u << 29), mask));
    s.modal.hook = [](QDialog& d) {
        auto& report = *In<CReportByteAccMaskEdit>(d, IDC_ACC_REPORT);
        EXPECT_EQ(Captions(report, 0), "X1" + QString(17, 'X') + "000100100011");
        EXPECT_FALSE(report.CellButton(0, 1)->isEnabled());  // EXT
        // Cell 1 stands in table column 2, because column 0 holds the row names.
        EXPECT_EQ(report.item(0, 2)->text(), "E\nX\nT");
        return IDOK;
    };
    ASSERT_EQ(ext.DoModal(), IDOK);
    std::uint32_t c = 0, m = 0;
    ASSERT_TRUE(ext.GetIdCodeMask(&c, &m));
    EXPECT_EQ(c, code);
    EXPECT_EQ(m, mask);

    CDialogCANIDAccMask standard;
    standard.Report().ResetRows(1);
    // Mask 0x700 compares the top three of the 11 id bits, which gives 111 and eight "X". The EXT
    // cell shows 0 although the mask passed in leaves bit 30 clear, since the standard format
    // fixes it.
    ASSERT_TRUE(standard.SetIdCodeMask(0x7FF, 0x700));
    s.modal.hook = [](QDialog& d) {
        auto& report = *In<CReportByteAccMaskEdit>(d, IDC_ACC_REPORT);
        EXPECT_EQ(Captions(report, 0), "X0111XXXXXXXX");
        report.CellButton(0, 0)->click();  // REM X -> 1
        In<QAbstractButton>(d, IDC_ACC_CANCEL)->click();
        return IDCANCEL;
    };
    EXPECT_EQ(standard.DoModal(), IDCANCEL);
    ASSERT_TRUE(standard.GetIdCodeMask(&c, &m));
    // Bit 31 comes from the REM click, bit 30 from the fixed EXT cell and 0x700 from the id bits.
    // Cancel ends the dialog without undoing the click, so a caller has to look at DoModal's
    // result before using the values.
    EXPECT_EQ(m, (1u << 31) | (1u << 30) | 0x700u);  // the values stay in the rows for the caller
}

TEST(AccFilterDialogs, CalculatorMirrorsItsModel) {
    Seams s;
    // This code and mask pair opens the calculator in its custom state: the mode box and the bit
    // report are disabled and the submit button is hidden.
    CDiallgCANFilterCalc custom(MakeAccFilterCalcState(0x123, 0xBFFFFFFF));
    s.modal.hook = [](QDialog& d) {
        EXPECT_TRUE(In<QCheckBox>(d, IDC_CALC_CUSTOM)->isChecked());
        auto* mode = In<QComboBox>(d, IDC_CALC_MODE);
        EXPECT_EQ(mode->currentData().toInt(), 4);
        EXPECT_FALSE(mode->isEnabled());
        EXPECT_EQ(In<QComboBox>(d, IDC_CALC_FRAMETYPE)->currentData().toInt(), 2);
        EXPECT_FALSE(In<QWidget>(d, IDC_CALC_REPORT)->isEnabled());
        EXPECT_FALSE(In<QWidget>(d, IDC_CALC_SUBMIT)->isVisibleTo(&d));
        // The state read after OK still holds 0xBFFFFFFF, so text placed in the field this way is
        // not taken over on the way out.
        In<QLineEdit>(d, IDC_CALC_MASK)->setText("FFFFFFFF");
        In<QAbstractButton>(d, IDC_CALC_OK)->click();
        return IDOK;
    };
    ASSERT_EQ(custom.DoModal(), IDOK);
    EXPECT_EQ(custom.State().Code, 0x123u);
    EXPECT_EQ(custom.State().Mask, 0xBFFFFFFFu);

    CDiallgCANFilterCalc calc(MakeAccFilterCalcState(0, 0));
    s.modal.hook = [](QDialog& d) {
        auto* mode = In<QComboBox>(d, IDC_CALC_MODE);
        mode->setCurrentIndex(mode->findData(1u));
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // the test sends it by hand.
        emit mode->activated(mode->currentIndex());
        EXPECT_TRUE(In<QWidget>(d, IDC_CALC_SUBMIT)->isVisibleTo(&d));
        // 0x800 is one above the largest standard id and causes the single message checked below.
        // 0x7FF is accepted and lands in bits 29 to 19: 0x7FF << 19 is 0x3FF80000.
        In<QLineEdit>(d, IDC_CALC_ID)->setText("800");
        In<QAbstractButton>(d, IDC_CALC_SUBMIT)->click();
        In<QLineEdit>(d, IDC_CALC_ID)->setText("7FF");
        In<QAbstractButton>(d, IDC_CALC_SUBMIT)->click();
        EXPECT_EQ(In<QLineEdit>(d, IDC_CALC_CODE)->text(), "3FF80000");
        mode->setCurrentIndex(mode->findData(3u));
        emit mode->activated(mode->currentIndex());
        auto& report = *In<CReportByteAccMaskEdit>(d, IDC_CALC_REPORT);
        EXPECT_TRUE(report.isEnabled());
        EXPECT_FALSE(report.CellButton(0, 1)->isEnabled());  // EXT in mode 3
        // REM is bit 31, so the code goes from 0x3FF80000 to 0xBFF80000.
        report.CellButton(0, 0)->click();                     // REM X -> 1
        EXPECT_EQ(In<QLineEdit>(d, IDC_CALC_CODE)->text(), "BFF80000");
        In<QAbstractButton>(d, IDC_CALC_CALCULATOR)->click();
        In<QAbstractButton>(d, IDC_CALC_OK)->click();
        return IDOK;
    };
    ASSERT_EQ(calc.DoModal(), IDOK);
    EXPECT_EQ(calc.State().Code, 0xBFF80000u);
    // Bits 31 to 19 are set: REM, EXT and the 11 id bits are all compared, and everything below is
    // left open.
    EXPECT_EQ(calc.State().Mask, 0xFFF80000u);
    ASSERT_EQ(s.boxes.shown.size(), 1u);
    EXPECT_EQ(s.boxes.shown[0].text, L"输入的标准帧ID超出范围,正常范围[0-0x7ff]");
    EXPECT_EQ(s.boxes.shown[0].caption, L"提示");
    // The calculator button starts only an absolute path, never through a shell.
    for (const auto& start : s.programs.started) {
        // The number of starts is not asserted; if no calculator was found, the list is empty and
        // the loop checks nothing.
        EXPECT_EQ(start.program.front(), L'/');
        EXPECT_TRUE(start.args.empty());
    }
}

TEST(AccFilterDialogs, DesktopCalculatorIsAnAbsoluteExecutable) {
    testkit::TempDir dir;
    const std::string exe = dir.file("calc"), plain = dir.file("notes");
    ASSERT_TRUE(testkit::WriteFile(exe, "#!/bin/sh\n"));
    ASSERT_TRUE(testkit::WriteFile(plain, "text"));
    // Only this file gets the execute permission; the other one exists but can't be run, which
    // makes it a candidate to be passed over.
    QFile(QString::fromStdString(exe)).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const std::wstring wexe = QString::fromStdString(exe).toStdWString();
    const std::wstring wplain = QString::fromStdString(plain).toStdWString();
    // The first argument is the preferred program and the list is the fallback, tried in order.
    EXPECT_EQ(FindDesktopCalculator(wexe, {}), wexe);
    EXPECT_EQ(FindDesktopCalculator(L"calc", {wexe}), wexe);  // a bare name is not searched for
    // An empty preference, a file that can't be executed and a missing path are each skipped until
    // the executable is reached.
    EXPECT_EQ(FindDesktopCalculator(L"", {wplain, L"/nonexistent/xcalc", wexe}), wexe);
    // With no usable entry at all the result is an empty string.
    EXPECT_EQ(FindDesktopCalculator(wplain, {L"/nonexistent/xcalc"}), L"");
    EXPECT_EQ(DesktopCalculatorCandidates().front(), L"/usr/bin/gnome-calculator");
}

// Every filter dialog, built and laid out as it opens, in both languages.
TEST(AccFilterDialogs, TextsFitInBothLanguages) {
    Seams s;
    const char* shots = std::getenv("LS_SHOTS_DIR");
    // The table holds factories and not dialogs, because each language pass needs newly built
    // ones.
    std::vector<std::pair<std::string, std::function<std::unique_ptr<CBaseDlg>()>>> dialogs = {
        {"calc", [] { return std::make_unique<CDiallgCANFilterCalc>(MakeAccFilterCalcState(0x123u << 19, 0x7FF80000)); }},
        {"calc_custom", [] { return std::make_unique<CDiallgCANFilterCalc>(MakeAccFilterCalcState(0x40000246, 0x3FFFF0FE)); }},
        {"byte", [] {
             auto d = std::make_unique<CDialogByteAccMask>();
             d->Report().ResetRows(3);
             d->SetByteCodeMask(1, 0x05, 0x0F);
             return d;
         }},
        {"id_ext", [] {
             auto d = std::make_unique<CDialogCANIDAccMask>();
             d->SetExtended(true);
             d->SetIdCodeMask((1u << 30) | 0x123, (1u << 30) | 0xFFF);
             return d;
         }},
        {"id_std", [] { return std::make_unique<CDialogCANIDAccMask>(); }},
        {"rule", [] {
             CANFDFilterRule r = NewFilterRule();
             // Several criteria are switched on and given values, so the layout is checked with
             // more than an empty rule in it.
             r.Criteria |= RuleFd | RuleIdRange | RuleTimeRange | RuleData;
             r.Fd = 1;
             r.EndID = 0x1FF;
             r.EndTime = 3600;
             r.FilterDataCount = 64;
             return std::make_unique<CDialogCANFDFilterItem>(4, r);
         }},
        {"ruleset", [] {
             CANFDRuleSet set;
             set.SetDefaults();
             CANFDFilterRule r = NewFilterRule();
             r.Criteria |= RuleChn | RuleFd | RuleExt | RuleIdRange;
             r.Fd = 1;
             r.BeginID = 0x100;
             r.EndID = 0x1FF;
             set.Rules = {NewFilterRule(), r};
             return std::make_unique<CDialogCANFDTiggerRule>(4, set);
         }},
    };
    for (const char* lang : {"zh_cn", "en_us"}) {
        auto resource = std::make_shared<CLangResource>();
        ASSERT_TRUE(resource->Load(testkit::SourceDir() + "/app/files/language/" + lang + ".xml"));
        // Has to come before make(), so that the dialogs of this pass are built with this
        // language's texts.
        CLangResource::SetCurrent(resource);
        for (auto& [name, make] : dialogs) {
            SCOPED_TRACE(name + " " + lang);
            std::unique_ptr<CBaseDlg> d = make();
            // The dialog is built and shown without DoModal, and the pending events are handled
            // first, so the checks measure the finished layout.
            d->EnsureBuilt();
            d->show();
            QApplication::processEvents();
            // Comparing with an empty list, and not just testing for emptiness, makes a failure
            // print the entries concerned.
            EXPECT_EQ(testkit::ClippedTexts(d.get()), std::vector<std::string>{});
            EXPECT_EQ(testkit::OverlappingControls(d.get()), std::vector<std::string>{});
            if (shots) d->grab().save(QString("%1/%2_%3.png").arg(shots, name.c_str(), lang));
            d->hide();
        }
    }
    // The current resource is global to the program, so it is reset to keep the last language from
    // reaching later tests.
    CLangResource::SetCurrent(nullptr);
}

}  // namespace
