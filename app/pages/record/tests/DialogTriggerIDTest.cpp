// The frame-ID and DI condition dialogs: the checks of OK in their order, the
// data length and words, the hexadecimal toggle, the byte editor, and how
// both look in each language.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MaskEdit.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/filter/DialogByteAccMask.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/record/DialogTriggerID.h"
#include "app/pages/record/DialogTriggerIDIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Returns the text with its blanks, which show as underscores, so a prefix such as "26_" proves
// that the number ends there.
QString MaskedIn(QDialog& d, int id) { return testkit::CtrlIn<CMaskEdit>(&d, id)->MaskedText(); }

// One run of the dialog. ext and op are the values chosen in the two combos, hex false unticks the
// hexadecimal box, and start and end go into the edits as text, so they are read in whichever base
// is on.
struct OkCase {
    const char* name;
    int ext;
    int op;
    bool hex;
    const char* start;
    const char* end;
    std::wstring message;  // empty: accepted
};

// Each case fills in a new dialog and clicks OK once. A refused entry has to give exactly one
// message and leave the dialog open, and an accepted one has to give none.
TEST(DialogTriggerID, OkChecksRangesInOrder) {
    testkit::PageHarness h(0);
    const std::wstring stdStart = L"输入的标准帧起始ID超出范围,正常范围[0-0x7ff]";
    const std::wstring extStart = L"输入的扩展帧起始ID超出范围,正常范围[0-0x1fffffff]";
    // The limits are tried on both sides: 0x7FF passes and 0x800 fails for a standard frame,
    // 0x1FFFFFFF passes and 0x20000000 fails for an extended one. 9999999999 is above 4294967295,
    // the largest 32-bit number, and must still get the ordinary range message. An end of FFFFFFFF
    // passes with CmpEqual because that comparison does not use the end.
    const OkCase cases[] = {
        {"std 0x800", 0, CmpEqual, true, "800", "0", stdStart},
        {"std 0x7FF", 0, CmpEqual, true, "7FF", "0", L""},
        {"ext 0x1FFFFFFF", 1, CmpEqual, true, "1FFFFFFF", "0", L""},
        {"ext 0x20000000", 1, CmpEqual, true, "20000000", "0", extStart},
        {"inverted before range", 0, CmpInRange, true, "100", "FF", LoadLangString(476)},
        {"end out of range", 0, CmpOutOfRange, true, "100", "900", L"输入的标准帧结束ID超出范围,正常范围[0-0x7ff]"},
        {"== skips the end", 0, CmpEqual, true, "10", "FFFFFFFF", L""},
        {"ten decimal digits", 1, CmpEqual, false, "9999999999", "0", extStart},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The harness outlives the cases, so messages of the previous case would otherwise be
        // counted in this one.
        h.boxes.shown.clear();
        CDialogTriggerID dlg(L"", 2);
        bool endEnabled = true;
        // The hook stands in for the user while DoModal runs, and what it returns becomes the
        // result of DoModal.
        h.modal.hook = [&](QDialog& d) {
            testkit::ChooseIn(&d, IDC_TID_FORMAT, static_cast<DWORD>(c.ext));
            testkit::ChooseIn(&d, IDC_TID_COMPARE, static_cast<DWORD>(c.op));
            // Unticked before the text goes in, because the toggle rewrites the IDs that are
            // already in the edits.
            if (!c.hex) testkit::TickIn(&d, IDC_TID_HEX, false);
            testkit::TypeInto(&d, IDC_TID_START, QString::fromLatin1(c.start));
            endEnabled = testkit::CtrlIn<CMaskEdit>(&d, IDC_TID_END)->isEnabled();
            // Set directly instead of typed: with CmpEqual the edit is disabled and would take no
            // keys, yet the case needs a bad end in it.
            testkit::CtrlIn<CMaskEdit>(&d, IDC_TID_END)->setText(QString::fromLatin1(c.end));
            testkit::ClickIn(&d, IDOK);
            return d.result();
        };
        const int result = dlg.DoModal();
        // Relies on the order of the comparison values: those from CmpInRange upwards need an end,
        // and the smaller ones leave its edit disabled.
        EXPECT_EQ(endEnabled, c.op >= CmpInRange);
        if (c.message.empty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(h.boxes.shown.empty());
        } else {
            // A QDialog that was not closed still has the result 0, which is how a refused OK is
            // told from IDOK.
            EXPECT_EQ(result, 0) << "stays open";
            ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{c.message});
            EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(301));
        }
    }
}

// Covers the way from text to words. A length of 2 leaves room for four digits, so the code "112"
// is filled up on the right to 11 20 and stored as 0x1120, with the first byte typed as the
// highest. The second dialog starts from that condition and checks that taking the data away does
// not erase the words.
TEST(DialogTriggerID, DataLengthCutsAndPadsTheWords) {
    testkit::PageHarness h(0);
    CDialogTriggerID dlg(L"预触发ID配置", 4);
    dlg.DataFields = true;
    h.modal.hook = [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromStdWString(L"预触发ID配置"));
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_LENGTH), "8");
        testkit::ChooseIn(&d, IDC_TID_CHANNEL, 3);
        testkit::ChooseIn(&d, IDC_TID_LENGTH, 2);
        testkit::TypeInto(&d, IDC_TID_MASK, "FF0F");
        testkit::TypeInto(&d, IDC_TID_CODE, "112", false);
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const CanIdCondition& c = dlg.Condition();
    EXPECT_EQ(c.Type, CondFrameId);
    EXPECT_EQ(c.Chnl, 3);
    EXPECT_EQ(c.DataLen, 2);
    // Mask byte 0F clears the high digit of code byte 20, but the 2 is still stored: OK keeps the
    // code as typed and does not apply the mask to it.
    EXPECT_EQ(c.DataFilter, 0x1120u) << "the missing digit is a trailing zero";
    EXPECT_EQ(c.DataMask, 0xFF0Fu);

    // Length -1 empties and disables the data edits; the words stay.
    CDialogTriggerID again(c, L"", 4);
    again.DataFields = true;
    h.modal.hook = [&](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_CODE), "11 20");
        // The combo value is a DWORD, so -1 travels as 0xFFFFFFFF and has to come back as -1 in
        // DataLen.
        testkit::ChooseIn(&d, IDC_TID_LENGTH, static_cast<DWORD>(-1));
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_CODE), "");
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_TID_EDIT_BYTES)->isEnabled());
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.Condition().DataLen, -1);
    EXPECT_EQ(again.Condition().DataFilter, 0x1120u);
}

// DataFields is left unset here, so the data controls are disabled and do not show the condition:
// the length reads 8 although the condition holds 3. OK must therefore leave the length and both
// words alone instead of reading them from the controls.
TEST(DialogTriggerID, WithoutDataFieldsKeepsTheWords) {
    testkit::PageHarness h(0);
    CanIdCondition c;
    c.DataLen = 3;
    c.DataFilter = 0x112233;
    c.DataMask = 0xFFFFFF;
    CDialogTriggerID dlg(c, L"", 2);
    h.modal.hook = [&](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_LENGTH), "8");
        for (int id : {IDC_TID_LENGTH, IDC_TID_CODE, IDC_TID_MASK, IDC_TID_EDIT_BYTES}) {
            EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, id)->isEnabled()) << id;
        }
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_CODE), "");
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Condition().DataLen, 3);
    EXPECT_EQ(dlg.Condition().DataFilter, 0x112233u);
    EXPECT_EQ(dlg.Condition().DataMask, 0xFFFFFFu);
}

// Toggling the box converts the numbers and not just the way they are read: 0x1A becomes 26, 0x7FF
// becomes 2047, and ticking it again gives 1A.
TEST(DialogTriggerID, HexToggleRewritesTheIds) {
    testkit::PageHarness h(0);
    CanIdCondition c;
    c.Op = CmpInRange;
    c.IdS = 0x1A;
    c.IdL = 0x7FF;
    CDialogTriggerID dlg(c, L"", 2);
    h.modal.hook = [&](QDialog& d) {
        EXPECT_TRUE(MaskedIn(d, IDC_TID_START).startsWith("1A"));
        testkit::TickIn(&d, IDC_TID_HEX, false);
        EXPECT_TRUE(MaskedIn(d, IDC_TID_START).startsWith("26_"));
        EXPECT_TRUE(MaskedIn(d, IDC_TID_END).startsWith("2047_"));
        // isVisibleTo tells whether the prefix would show along with its dialog, so the check does
        // not depend on the dialog being on screen.
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_TID_START_0X)->isVisibleTo(&d));
        testkit::TickIn(&d, IDC_TID_HEX, true);
        EXPECT_TRUE(MaskedIn(d, IDC_TID_START).startsWith("1A_"));
        // OK is clicked in decimal mode on purpose: 26 has to be stored as 0x1A, whereas a
        // hexadecimal reading would give 0x26.
        testkit::TickIn(&d, IDC_TID_HEX, false);
        testkit::ClickIn(&d, IDOK);  // read as decimal
        return d.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Condition().IdS, 0x1A);
    EXPECT_EQ(dlg.Condition().IdL, 0x7FF);
}

// Opens the byte editor from within the condition dialog and follows the bytes both ways. Byte 0
// is the leftmost pair of digits, so for 0x1234 byte 1 is 0x34.
TEST(DialogTriggerID, ByteEditorRoundTrip) {
    testkit::PageHarness h(0);
    CanIdCondition c;
    c.DataLen = 2;
    c.DataFilter = 0x1234;
    c.DataMask = 0xFFFF;
    CDialogTriggerID dlg(c, L"", 2);
    dlg.DataFields = true;
    std::uint8_t seenCode = 0, seenMask = 0;
    h.modal.hook = [&](QDialog& d) {
        // The same hook serves both dialogs: the click on the edit button below opens the byte
        // editor, which calls the hook again, and the cast tells the inner call from the outer
        // one.
        if (auto* bytes = dynamic_cast<CDialogByteAccMask*>(&d)) {
            EXPECT_EQ(bytes->Report().rowCount(), 3) << "a title row and one row per byte";
            bytes->GetByteCodeMask(1, &seenCode, &seenMask);
            // 0xAB under the mask 0xF0 leaves 0xA0, which is why the code reads A0 34 afterwards.
            bytes->SetByteCodeMask(0, 0xAB, 0xF0);
            return IDOK;
        }
        testkit::ClickIn(&d, IDC_TID_EDIT_BYTES);
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_CODE), "A0 34") << "code bits under a clear mask bit read as 0";
        EXPECT_EQ(testkit::TextIn(&d, IDC_TID_MASK), "F0 FF");
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Both variables start at 0, so these values also prove that the inner dialog ran.
    EXPECT_EQ(seenCode, 0x34);
    EXPECT_EQ(seenMask, 0xFF);
    EXPECT_EQ(dlg.Condition().DataFilter, 0xA034u);
    EXPECT_EQ(dlg.Condition().DataMask, 0xF0FFu);
}

// A DI condition has no fields of its own for the input and the edge; they are carried by IdS and
// Op of the common condition. The second dialog is accepted untouched and must yield the first
// choices, both 0.
TEST(DialogTriggerDI, NewConditionAndChoice) {
    testkit::PageHarness h(0);
    CDialogTriggerDI dlg(L"DI触发配置", 2);
    h.modal.hook = [&](QDialog& d) {
        EXPECT_EQ(testkit::TextIn(&d, IDC_TDI_CHANNEL), "DI0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_TDI_EDGE).toStdWString(), LoadLangString(631));
        testkit::ChooseIn(&d, IDC_TDI_CHANNEL, 1);
        testkit::ChooseIn(&d, IDC_TDI_EDGE, 1);
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Condition().Type, CondDigitalInput);
    EXPECT_EQ(dlg.Condition().Op, 1);
    EXPECT_EQ(dlg.Condition().IdS, 1);

    CDialogTriggerDI fresh(L"", 2);
    h.modal.hook = [&](QDialog& d) {
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_EQ(fresh.DoModal(), IDOK);
    EXPECT_EQ(fresh.Condition().Type, CondDigitalInput);
    EXPECT_EQ(fresh.Condition().Op, 0);
    EXPECT_EQ(fresh.Condition().IdS, 0);
}

// Runs the dialog through the slot table, as a caller without the dialog class would. The request
// carries the settings in and the condition out.
TEST(DialogTriggerID, SlotRunsTheDialog) {
    testkit::PageHarness h(0);
    TriggerIdRequest request;
    request.title = L"ID滤波";
    request.channelCount = 2;
    request.offers = {true, false, false, false, false, false, true, false};
    h.modal.hook = [&](QDialog& d) {
        // Two of the offers are true, so the combo has two items instead of the full set.
        EXPECT_EQ(testkit::CtrlIn<QComboBox>(&d, IDC_TID_COMPARE)->count(), 2);
        // Chosen before the IDs are typed, because the end edit accepts input only for a range
        // comparison.
        testkit::ChooseIn(&d, IDC_TID_COMPARE, CmpInRange);
        testkit::TypeInto(&d, IDC_TID_START, "100");
        testkit::TypeInto(&d, IDC_TID_END, "1FF");
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    ASSERT_TRUE(GetPageDialogs().triggerId(nullptr, request));
    EXPECT_EQ(request.condition.Op, CmpInRange);
    EXPECT_EQ(request.condition.IdL, 0x1FF);
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    // A value other than the 0x1FF accepted above, so the check below shows that a cancelled
    // dialog writes nothing back.
    request.condition.IdL = 5;
    EXPECT_FALSE(GetPageDialogs().triggerId(nullptr, request));
    EXPECT_EQ(request.condition.IdL, 5);
}

// The same two dialogs go through both languages, so controls that keep an old text or size after
// a switch are found too. EnsureBuilt creates the controls without running the dialogs.
TEST(DialogTriggerID, LooksRightInBothLanguages) {
    testkit::PageHarness h(0);
    CDialogTriggerID id(L"", 4);
    id.DataFields = true;
    CDialogTriggerDI di(L"", 2);
    id.EnsureBuilt();
    di.EnsureBuilt();
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        h.SetLanguage(lang);
        for (auto [dlg, name] : {std::pair<QDialog*, const char*>{&id, "dialog143_"}, {&di, "dialog2005_"}}) {
            dlg->adjustSize();
            // Layout changes are delivered as events, so they are processed before positions and
            // text widths are measured.
            QCoreApplication::processEvents();
            EXPECT_EQ(testkit::ClippedTexts(dlg), std::vector<std::string>{}) << name << tag;
            EXPECT_EQ(testkit::OverlappingControls(dlg), std::vector<std::string>{}) << name << tag;
            testkit::ShotIfAsked(dlg, std::string(name) + tag);
        }
    }
}

}  // namespace
