// The data-variable editor and the variable dialog: the list limit, the
// checks at OK, the variable dialog's fields, and the track's drag, zoom and
// scroll.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/DataVarRules.h"
#include "app/pages/send/DataVarTrack.h"
#include "app/pages/send/DialogCANDataWithVar.h"
#include "app/pages/send/DialogAutoSendItem.h"
#include "app/pages/send/DialogCANDataWithVarIds.h"
#include "app/pages/send/DialogDataVarEdit.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using testkit::ClickIn;
using testkit::TextIn;
using testkit::TypeInto;

// Two variables that touch but do not overlap: $year on bits 0 to 15 and the constant 5 on bits 16
// to 23.
const std::wstring kTwo = L"$year(0|16@1-[1.000|0.000]),5(16|8@1-[1.000|0.000])";

// Holds the editor under test together with the harness it runs in. h is declared first, so it
// exists before the dialog and outlives it. EnsureBuilt creates the controls without showing the
// dialog, which is enough for the tests that do not need pixel positions.
struct Editor {
    explicit Editor(const std::wstring& text = L"") : h(7), dlg(text) { dlg.EnsureBuilt(); }
    // The variable dialog runs with `fill` and its OK pressed.
    void Edit(int button, std::function<void(CDialogDataVarEdit&)> fill = {}) {
        // Has to be installed before the click, which opens the variable dialog. Without fill the
        // dialog is confirmed as it was offered.
        h.modal.hook = [fill](QDialog& d) {
            auto& var = dynamic_cast<CDialogDataVarEdit&>(d);
            if (fill) fill(var);
            ClickIn(&var, IDOK);
            return var.result();
        };
        ClickIn(&dlg, button);
    }
    CReportList* List() const { return testkit::CtrlIn<CReportList>(&dlg, IDC_DWV_LIST); }
    CDataVarTrack* Track() const { return testkit::CtrlIn<CDataVarTrack>(&dlg, IDC_DWV_TRACK); }
    testkit::PageHarness h;
    CDialogCANDataWithVar dlg;
};

TEST(DialogCANDataWithVar, TextRoundTripAndEmptyList) {
    {
        Editor e(kTwo);
        ASSERT_EQ(e.List()->RowCount(), 2);
        EXPECT_EQ(e.List()->Text(1, 0), "1");
        EXPECT_EQ(e.List()->Text(0, 1).toStdWString(), L"系统变量:$year");
        EXPECT_EQ(e.Track()->Blocks().size(), 2u);
        ClickIn(&e.dlg, IDOK);
        EXPECT_EQ(e.dlg.result(), IDOK);
        EXPECT_EQ(e.dlg.GetText(), kTwo);
    }
    {
        // Confirmed unchanged: byte order and sign read back as 1 and '-'.
        Editor e(L"$YEAR(0|16@0+[2.000|1.500])");
        ClickIn(&e.dlg, IDOK);
        EXPECT_EQ(e.dlg.GetText(), L"$YEAR(0|16@1-[2.000|1.500])");
    }
    // No variables at all is a valid state: OK accepts it and the text is empty.
    Editor e;
    EXPECT_EQ(e.List()->RowCount(), 0);
    ClickIn(&e.dlg, IDOK);
    EXPECT_EQ(e.dlg.result(), IDOK);
    EXPECT_EQ(e.dlg.GetText(), L"");
}

TEST(DialogCANDataWithVar, SixteenVariablesAtMost) {
    Editor e;
    std::vector<QString> starts;
    // Cutting each variable to 4 bits lets sixteen of them fill the frame exactly, 16 * 4 = 64, so
    // the count is the limit that is met and not the 64 bits.
    for (int i = 0; i < 16; ++i)
        e.Edit(IDC_DWV_ADD, [&](CDialogDataVarEdit& d) {
            // Read before anything is typed, so it is the start the editor offers.
            starts.push_back(TextIn(&d, IDC_DVE_START));
            TypeInto(&d, IDC_DVE_LENGTH, "4");
        });
    ASSERT_EQ(e.dlg.Variables().size(), 16u);
    EXPECT_EQ(starts[1], "4") << "a new variable starts after the last one";
    EXPECT_EQ(starts[15], "60");
    EXPECT_TRUE(e.h.boxes.shown.empty());
    // The seventeenth must be refused before a variable dialog opens, so the number of runs may
    // not change.
    const size_t runs = e.h.modal.runs.size();
    ClickIn(&e.dlg, IDC_DWV_ADD);
    EXPECT_EQ(e.h.modal.runs.size(), runs);
    ASSERT_EQ(e.h.boxes.shown.size(), 1u);
    EXPECT_EQ(e.h.boxes.shown[0].text, LoadLangString(769));
    EXPECT_EQ(e.h.boxes.shown[0].caption, LoadLangString(1285));
    EXPECT_EQ(e.Track()->Blocks().size(), 16u);
}

TEST(DialogCANDataWithVar, VariableDialogFields) {
    Editor e;
    // The checks run inside the hook while the dialog is open. Both OK clicks in here are refused;
    // the one that Edit adds at the end closes the dialog.
    e.Edit(IDC_DWV_ADD, [&](CDialogDataVarEdit& d) {
        EXPECT_EQ(TextIn(&d, IDC_DVE_VALUE), "0");
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_DVE_VARIABLE)->isEnabled());
        EXPECT_EQ(TextIn(&d, IDC_DVE_VARIABLE).toStdWString(), L"年 ($year-16Bit)");
        ClickIn(&d, IDC_DVE_HEX);
        TypeInto(&d, IDC_DVE_VALUE, "1F");
        TypeInto(&d, IDC_DVE_FACTOR, "0");
        ClickIn(&d, IDOK);  // refused, the dialog stays
        EXPECT_EQ(e.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_DVE_FACTOR_ZERO)});
        EXPECT_EQ(e.h.boxes.shown[0].caption, LoadLangString(301));
        TypeInto(&d, IDC_DVE_FACTOR, "2");
        // With the offered length of 8 the variable would cover bits 60 to 67, past the last data
        // bit 63.
        TypeInto(&d, IDC_DVE_START, "60");
        ClickIn(&d, IDOK);
        EXPECT_EQ(e.h.boxes.shown.back().text, LoadLangString(IDS_DVE_OUTSIDE));
        TypeInto(&d, IDC_DVE_START, "8");
    });
    ASSERT_EQ(e.dlg.Variables().size(), 1u);
    // The constant was typed as hexadecimal 1F but is kept as decimal text.
    EXPECT_EQ(e.dlg.Variables()[0].Name, L"31");
    EXPECT_EQ(e.dlg.GetText(), L"31(8|8@1-[2.000|0.000])");

    // A system variable takes its default length; the hex box converts the text.
    e.List()->SelectRow(0);
    e.Edit(IDC_DWV_MODIFY, [](CDialogDataVarEdit& d) {
        // Opened again, the constant appears in decimal, so the hex box has to be ticked anew to
        // see 1F.
        EXPECT_EQ(TextIn(&d, IDC_DVE_VALUE), "31");
        ClickIn(&d, IDC_DVE_HEX);
        EXPECT_EQ(TextIn(&d, IDC_DVE_VALUE), "1F");
        // Changing the kind replaces the length 8 with the 16 bits of $year. The 5 typed
        // afterwards is replaced too as soon as another variable is chosen.
        ClickIn(&d, IDC_DVE_SYSTEM);
        EXPECT_EQ(TextIn(&d, IDC_DVE_LENGTH), "16");
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_DVE_VALUE)->isEnabled());
        TypeInto(&d, IDC_DVE_LENGTH, "5");
        testkit::ChooseIn(&d, IDC_DVE_VARIABLE, 3);
        EXPECT_EQ(TextIn(&d, IDC_DVE_LENGTH), "16");
    });
    // Start 8 and factor 2 survive the change of kind; only the name and the length are new.
    EXPECT_EQ(e.dlg.GetText(), L"$hour(8|16@1-[2.000|0.000])");
    EXPECT_EQ(e.List()->SelectedRow(), 0);
}

// Sends a complete left-button drag straight to the canvas. The move names no button of its own,
// because none changed, but lists the left one as held; the release does the reverse. sendEvent
// returns after the event is handled, so the result can be checked right away.
void Drag(QWidget* canvas, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &release);
}

TEST(DialogCANDataWithVar, BlocksDraggedPastTheEndAreRefusedAtOK) {
    Editor e(kTwo);
    // Shown because the drags below work with real pixel positions; the check that the block is
    // not empty guards against a track without a size.
    e.dlg.show();
    CDataVarTrack* track = e.Track();
    const QRect block = track->BlockRect(1);
    ASSERT_FALSE(block.isEmpty());
    // Move the constant from bit 16 to bit 60 (length 8 reaches bit 68).
    const int dx = track->XOfBit(60) - track->XOfBit(16);
    // A press in the middle moves the whole block, and the distance alone matters: dx covers 60 -
    // 16 = 44 bits.
    Drag(track->Canvas(), block.center(), block.center() + QPoint(dx, 0));
    EXPECT_EQ(e.dlg.Variables()[1].StartBit, 60);
    EXPECT_EQ(e.List()->Text(1, 2), "60");
    // The colour goes by the start bit, so it has to change with the move.
    EXPECT_EQ(track->Blocks()[1].colour, QColor::fromRgb(DataVarBlockColour(60)));
    // The track lets a block hang over the end; it is OK that refuses, with a message that names
    // row 1.
    ClickIn(&e.dlg, IDOK);
    EXPECT_TRUE(e.dlg.isVisible()) << "the editor stays open";
    EXPECT_EQ(e.h.boxes.Texts(), std::vector<std::wstring>{DataVarOutsideText(1)});
    EXPECT_EQ(e.h.boxes.shown[0].caption, LoadLangString(301));

    // Its right edge drags the length, never below 1 bit.
    const QRect first = track->BlockRect(0);
    // The pointer ends 50 pixels left of the block's own start, which would make the length
    // negative; it stops at 1 and the start bit does not move.
    Drag(track->Canvas(), QPoint(first.right(), first.center().y()), QPoint(first.left() - 50, first.center().y()));
    EXPECT_EQ(e.dlg.Variables()[0].Length, 1);
    EXPECT_EQ(e.dlg.Variables()[0].StartBit, 0);
    EXPECT_EQ(e.List()->Text(0, 3), "1");
    e.dlg.hide();
}

TEST(DialogCANDataWithVar, ZoomAndScroll) {
    Editor e(kTwo);
    CDataVarTrack* track = e.Track();
    QSlider* slider = testkit::CtrlIn<QSlider>(&e.dlg, IDC_DWV_ZOOM);
    QScrollBar* scroll = testkit::CtrlIn<QScrollBar>(&e.dlg, IDC_DWV_SCROLL);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(scroll->maximum(), 0);
    // At 75 a quarter of the 64 bits is in view, 16 of them, centred at (64 - 16) / 2 = 24. The
    // last possible start is 64 - 16 = 48, which is the scroll bar's maximum.
    slider->setValue(75);
    EXPECT_EQ(track->Zoom().Width(), 16);
    EXPECT_EQ(track->Zoom().Start(), 24);
    EXPECT_EQ(scroll->value(), 24);
    EXPECT_EQ(scroll->pageStep(), 16);
    EXPECT_EQ(scroll->maximum(), 48);
    // One page is the visible width, so the start goes from 24 to 24 + 16 = 40.
    scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(track->Zoom().Start(), 40);
    scroll->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(track->Zoom().Start(), 48);
    // At the maximum a further step changes nothing, while a step back gives 47.
    scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(track->Zoom().Start(), 48);
    scroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(scroll->value(), 47);
    // Zoomed out fully, all 64 bits are in view, so the only possible start is 0.
    slider->setValue(0);
    EXPECT_EQ(track->Zoom().Start(), 0);
    EXPECT_EQ(track->Zoom().Width(), 64);
}

TEST(DialogCANDataWithVar, TextsFitInBothLanguages) {
    Editor e(kTwo);
    // The constant, the second variable of kTwo. This dialog and the next are built but not run,
    // so they stay available for measuring.
    CDialogDataVarEdit var(ParseDataVarText(kTwo)[1]);
    var.EnsureBuilt();
    CDialogAutoSendItem item(AutoSendMsg{});
    item.EnsureBuilt();
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        // Switched while the dialogs exist, so this also covers the renewal of texts on controls
        // already built.
        e.h.SetLanguage(lang);
        for (QWidget* w : {static_cast<QWidget*>(&e.dlg), static_cast<QWidget*>(&var), static_cast<QWidget*>(&item)}) {
            // Text widths change with the language, so each dialog is fitted to its new contents
            // before it is measured.
            w->adjustSize();
            EXPECT_EQ(testkit::ClippedTexts(w), std::vector<std::string>{}) << w->objectName().toStdString();
            EXPECT_EQ(testkit::OverlappingControls(w), std::vector<std::string>{}) << w->objectName().toStdString();
            testkit::ShotIfAsked(w, "dialog" + w->objectName().toStdString() + "_" + tag);
        }
    }
    // The loop ends in English, and the list rows have to follow the language as the labels do.
    EXPECT_EQ(e.List()->Text(0, 1).toStdWString(), L"System variable:$year");
}

}  // namespace
