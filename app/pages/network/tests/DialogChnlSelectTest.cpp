// The channel selection dialog: boxes by model, bits by the caller's count.
#include "app/kit/MessageBoxHost.h"
#include "app/pages/logic/ChannelMaskRules.h"
#include "app/pages/network/DialogChnlSelect.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// The channel selection dialog is checked for two separate limits: the model decides how many
// boxes are visible, and the caller's count decides which mask bits the boxes read and write. The
// dialog is run through the modal hook to test OK and cancel, or just built to look at its boxes
// and texts.
QCheckBox* Box(const CDialogChnlSelect& dlg, int channel) {
    return testkit::CtrlIn<QCheckBox>(&dlg, CanChannelBoxIds()[static_cast<size_t>(channel)]);
}

TEST(DialogChnlSelect, BoxesByModelBitsByCount) {
    testkit::PageHarness h(17);
    // Two channels and mask 1110: only bit 1 can tick a box, while bits 2 and 3 lie beyond the
    // count.
    CDialogChnlSelect dlg(2, 0b1110);
    h.modal.hook = [&](QDialog&) {
        for (int i = 0; i < kCanChannelBoxes; ++i) EXPECT_EQ(Box(dlg, i)->isVisibleTo(&dlg), i < 6) << i;
        EXPECT_FALSE(Box(dlg, 0)->isChecked());
        EXPECT_TRUE(Box(dlg, 1)->isChecked());
        EXPECT_FALSE(Box(dlg, 2)->isChecked()) << "bit 2 is beyond the caller's two channels";
        // A box's object name is its control id as a decimal text, which is how the id is
        // recovered here.
        testkit::TickIn(&dlg, Box(dlg, 0)->objectName().toInt(), true);
        // Box 4 is visible on this model but beyond the count, so this tick must not reach the
        // mask: it would add 10000.
        testkit::TickIn(&dlg, Box(dlg, 4)->objectName().toInt(), true);
        testkit::ClickIn(&dlg, IDOK);
        return dlg.result();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetMask(), 0b1111u) << "bits 0 and 1 from the boxes, the rest as given";

    CDialogChnlSelect cancelled(2, 0b10);
    h.modal.hook = [&](QDialog&) {
        testkit::TickIn(&cancelled, Box(cancelled, 0)->objectName().toInt(), true);
        testkit::ClickIn(&cancelled, IDCANCEL);
        return cancelled.result();
    };
    // Cancel drops the tick on box 0, so the mask is still the one passed in.
    EXPECT_NE(cancelled.DoModal(), IDOK);
    EXPECT_EQ(cancelled.GetMask(), 0b10u);
}

TEST(DialogChnlSelect, ShownBoxesPerModel) {
    for (auto [model, shown] : {std::pair{15, 4}, std::pair{18, 8}, std::pair{20, 12}, std::pair{21, 24}, std::pair{3, 24}}) {
        testkit::PageHarness h(model);
        // All 24 bits are set, so hidden boxes must be checked as well.
        CDialogChnlSelect dlg(24, 0xFFFFFF);
        dlg.EnsureBuilt();
        for (int i = 0; i < kCanChannelBoxes; ++i) {
            EXPECT_EQ(Box(dlg, i)->isVisibleTo(&dlg), i < shown) << model << " " << i;
            EXPECT_TRUE(Box(dlg, i)->isChecked());
        }
        for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            h.SetLanguage(lang);
            dlg.adjustSize();
            // Lets the pending layout work finish before the texts are measured.
            QCoreApplication::processEvents();
            EXPECT_EQ(testkit::ClippedTexts(&dlg), std::vector<std::string>{});
            EXPECT_EQ(testkit::EmptyBoundTexts(dlg), std::vector<std::string>{});
            if (model == 21) testkit::ShotIfAsked(&dlg, std::string("dialog2038_") + tag);
        }
    }
}

}  // namespace
