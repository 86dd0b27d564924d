// The share dialogs: edit and slider in step, a share of 0 that stays 0,
// the on flag of the CAN kind, and the Ethernet format.
#include "app/kit/ComboTable.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/storage/StorageShareDlg.h"
#include "app/pages/storage/StorageShareIds.h"
#include "testkit/QtTestApp.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/SeamFakes.h"

#include <QSlider>

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

using testkit::TextIn;

template <class T>
std::unique_ptr<T> Shown() {
    testkit::EnsureQtApp();
    auto dlg = std::make_unique<T>();
    dlg->Create();
    dlg->show();
    return dlg;
}

TEST(StorageShareDlg, AShareOfZeroStaysZeroOncePainted) {
    auto dlg = Shown<CDialogStorageUseCAN>();
    int changes = 0;
    QObject::connect(dlg.get(), &CStorageShareDlg::ShareChanged, [&] { ++changes; });
    dlg->SetShare(0);
    dlg->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(TextIn(dlg.get(), IDC_SHARE_CAN_EDIT), "0");
    EXPECT_EQ(testkit::CtrlIn<QSlider>(dlg.get(), IDC_SHARE_CAN_SLIDER)->value(), 0);
    EXPECT_EQ(changes, 1);  // the value set, not the drawing
}

TEST(StorageShareDlg, TypingAboveOneHundredGivesOneHundredAndTheSliderFollows) {
    auto dlg = Shown<CDialogStorageUseVideo>();
    dlg->SetEnabledBox(true);
    dlg->EnableVideoCtrls(true);
    testkit::ScriptedMessages boxes;
    testkit::TypeInto(dlg.get(), IDC_SHARE_VIDEO_EDIT, "150");
    EXPECT_EQ(TextIn(dlg.get(), IDC_SHARE_VIDEO_EDIT), "100");
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"存储比例最大为100%，已改为100%。"});
    auto* slider = testkit::CtrlIn<QSlider>(dlg.get(), IDC_SHARE_VIDEO_SLIDER);
    EXPECT_EQ(slider->value(), 100);
    slider->setValue(35);  // the user drags
    EXPECT_EQ(TextIn(dlg.get(), IDC_SHARE_VIDEO_EDIT), "35");
    EXPECT_EQ(dlg->GetShare(true), 35);
}

TEST(StorageShareDlg, ACanShareThatIsOffCountsZero) {
    auto dlg = Shown<CDialogStorageUseCAN>();
    dlg->SetShare(25);
    dlg->SetOnFlag(false);
    dlg->Refresh();
    EXPECT_EQ(dlg->GetShare(true), 0);
    EXPECT_EQ(dlg->GetShare(false), 25);
    EXPECT_FALSE(testkit::CtrlIn<QWidget>(dlg.get(), IDC_SHARE_CAN_EDIT)->isEnabled());
}

// The Ethernet and the video box say the same word, in either language.
TEST(StorageShareDlg, EnableBoxTexts) {
    testkit::PageHarness h(15);
    const struct {
        testkit::UiLanguage language;
        const char *eth, *video;
    } cases[] = {{testkit::UiLanguage::Chinese, "使能", "使能"}, {testkit::UiLanguage::English, "Enable", "Enable"}};
    auto eth = Shown<CDialogStorageUseEth>();
    auto video = Shown<CDialogStorageUseVideo>();
    for (const auto& c : cases) {
        h.SetLanguage(c.language);
        CBaseDlg::UpdateAllLanguages();
        EXPECT_EQ(TextIn(eth.get(), IDC_SHARE_ETH_ENABLE), QString::fromUtf8(c.eth));
        EXPECT_EQ(TextIn(video.get(), IDC_SHARE_VIDEO_ENABLE), QString::fromUtf8(c.video));
        testkit::ShotIfAsked(eth.get(), std::string("share_eth_") + (c.language == testkit::UiLanguage::English ? "en" : "zh"));
    }
}

// The list offers exactly "BLF" and "PCAP"; any other format (lower case,
// another tool's, none) is shown as a kept choice and given back as it stands.
TEST(StorageShareDlg, EthernetFormatsTheListDoesNotOfferAreKept) {
    auto dlg = Shown<CDialogStorageUseEth>();
    auto* combo = dlg->findChild<QComboBox*>(QString::number(IDC_SHARE_ETH_FORMAT));
    ASSERT_NE(combo, nullptr);
    for (const char* text : {"pcap", "PCAPNG", "", "BLF", "PCAP"}) {
        dlg->SetFormat("PCAP");
        dlg->SetFormat(text);
        EXPECT_EQ(dlg->GetFormat(), text);
        const bool offered = std::string(text) == "BLF" || std::string(text) == "PCAP";
        EXPECT_EQ(KeptChoice(combo).has_value(), !offered) << text;
        EXPECT_EQ(combo->count(), offered ? 2 : 3) << text;
    }
}

}  // namespace
