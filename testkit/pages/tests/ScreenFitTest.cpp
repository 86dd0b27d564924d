// What holds for every dialog and every page of every model on a laptop
// screen (1366x768 less a task bar), in both languages: a dialog fits or
// scrolls, and at the size it gets its texts fit and its controls do not
// overlap; opened in one language and switched to the other, a dialog takes
// the room its new texts need within the screen, and shows them all; the main
// window keeps its size whatever page it shows, and never needs more than the
// screen. Dialogs added to the catalog and pages registered later are covered
// without a line here.
#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/navigation/PageManager.h"
#include "app/config/DeviceModelInfo.h"
#include "app/kit/ScrollHost.h"
#include "testkit/pages/DialogCatalog.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/VirtualScreen.h"

#include <QApplication>
#include <QLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testkit::UiLanguage;

constexpr UiLanguage kLanguages[] = {UiLanguage::Chinese, UiLanguage::English};

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

const char* Tag(UiLanguage language) { return language == UiLanguage::English ? "en" : "zh"; }

class DialogFit : public ::testing::TestWithParam<testkit::DialogEntry> {};

TEST_P(DialogFit, FitsOrScrollsAndItsTextsFit) {
    const testkit::DialogEntry& entry = GetParam();
    testkit::PageHarness h(entry.model);
    const QSize room = testkit::LaptopWindowRoom();
    // Each language as a dialog opens in it; a switch while it is open is the test below.
    for (UiLanguage language : kLanguages) {
        SCOPED_TRACE(Tag(language));
        h.SetLanguage(language);
        std::unique_ptr<CBaseDlg> dialog = entry.make(nullptr);
        dialog->EnsureBuilt();
        dialog->show();
        QApplication::processEvents();
        const auto overflow = testkit::UnscrolledOverflow(dialog.get(), room);
        EXPECT_TRUE(overflow.empty()) << Join(overflow);
        // The size it opens at on that screen: its own, at most the room.
        dialog->resize(dialog->sizeHint().boundedTo(room).expandedTo(dialog->minimumSizeHint()));
        QApplication::processEvents();
        const auto clipped = testkit::ClippedTexts(dialog.get());
        EXPECT_TRUE(clipped.empty()) << Join(clipped);
        const auto overlaps = testkit::OverlappingControls(dialog.get());
        EXPECT_TRUE(overlaps.empty()) << Join(overlaps);
        dialog->hide();
    }
}

std::string DialogName(const ::testing::TestParamInfo<testkit::DialogEntry>& info) {
    return info.param.group + "_" + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Catalog, DialogFit, ::testing::ValuesIn(testkit::DialogCatalog()), DialogName);

// A switch of language while a dialog is open is the user's act: the dialog
// may grow for the new texts (within the screen, never beyond it), and shows
// them all, with no scroll a larger window would have spared. Every dialog of
// the catalog, opened in each language and switched to the other, on a
// laptop's screen.
TEST(DialogSwitchFit, EveryDialogShowsEitherLanguageWholeOpenedOrSwitched) {
    RUN_ON_VIRTUAL_SCREEN("DIALOG_SWITCH_ON_XVFB", "1366x768x24");
    for (const testkit::DialogEntry& entry : testkit::DialogCatalog()) {
        testkit::PageHarness h(entry.model);
        for (UiLanguage opened : kLanguages) {
            const UiLanguage other = opened == UiLanguage::English ? UiLanguage::Chinese : UiLanguage::English;
            SCOPED_TRACE(entry.group + "/" + entry.name + ", opened in " + Tag(opened));
            h.SetLanguage(opened);
            std::unique_ptr<CBaseDlg> dialog = entry.make(nullptr);
            dialog->EnsureBuilt();
            dialog->show();
            ASSERT_TRUE(testkit::SettleWindow(dialog.get()));
            const auto atOpen = testkit::ShownWindowProblems(dialog.get(), opened == UiLanguage::English);
            EXPECT_TRUE(atOpen.empty()) << "as opened" << Join(atOpen);
            h.SetLanguage(other);
            ASSERT_TRUE(testkit::SettleWindow(dialog.get()));
            const auto switched = testkit::ShownWindowProblems(dialog.get(), other == UiLanguage::English);
            EXPECT_TRUE(switched.empty()) << "switched to " << Tag(other) << Join(switched);
            dialog->hide();
        }
    }
}

class WindowFit : public ::testing::TestWithParam<int> {};

// Every page of the model in one window of the laptop's size: showing any of
// them, in either language, leaves the window as it was.
TEST_P(WindowFit, TheWindowKeepsItsSizeWhateverPageItShows) {
    const int model = GetParam();
    testkit::PageHarness h(model);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.Tree()->Workspace().SetDeviceType(model);
    const QSize room = testkit::LaptopWindowRoom();
    const QSize first(960, 680);
    frame.resize(first);
    frame.show();
    std::vector<QWidget*> pages;
    for (int id : FindDeviceModel(model)->PageIds()) {
        QWidget* page = CreateRegisteredPage(id, nullptr);
        if (!page) continue;  // pages of the program's own modules
        frame.AddPageFrame(id, page, QString::number(id));
        pages.push_back(page);
        if (auto* form = dynamic_cast<IFormViewInterface*>(page)) form->LoadConfig();
    }
    for (UiLanguage language : kLanguages) {
        h.SetLanguage(language);
        frame.OnLanguageChanged(language == UiLanguage::English ? 0x0409 : 0x0804);
        for (QWidget* page : pages)
            if (auto* form = dynamic_cast<IFormViewInterface*>(page)) form->UpdateLanguage();
        for (QWidget* page : pages) {
            SCOPED_TRACE(std::string(Tag(language)) + " page " + page->objectName().toStdString());
            frame.ShowPageFrame(page);
            QApplication::processEvents();
            EXPECT_EQ(frame.size(), first);
            const QSize least = frame.minimumSizeHint();
            EXPECT_TRUE(least.width() <= room.width() && least.height() <= room.height())
                << least.width() << "x" << least.height();
        }
    }
}

std::string ModelName(const ::testing::TestParamInfo<int>& info) { return "model" + std::to_string(info.param); }

std::vector<int> ModelsWithPages() {
    std::vector<int> models;
    for (int m = 0; m < kDeviceModelCount; ++m)
        if (FindDeviceModel(m) && !FindDeviceModel(m)->PageIds().empty()) models.push_back(m);
    return models;
}

INSTANTIATE_TEST_SUITE_P(Models, WindowFit, ::testing::ValuesIn(ModelsWithPages()), ModelName);

}  // namespace
