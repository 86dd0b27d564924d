// Pictures of the pages and dialogs as a user sees them, in Chinese and in
// English, for people to look at: each page in the main window that fills the
// screen, each dialog in front of it. scripts/page-shots.sh runs it under Xvfb
// with a screen of the size wanted.
//
//   page_shots OUTDIR                  every page (with the first model of its list) and every dialog
//   page_shots MODEL OUTDIR            the pages of a model
//   page_shots MODEL PAGE_ID OUTDIR    one page
//
// With LS_SHOTS_DOCUMENT naming a configuration file, the model's pages show
// that file instead of the model's shipped one (a state worth looking at).
// With LS_SHOTS_FILES naming a folder, what it holds goes into the program's
// folder before a page opens (the conversion page's config.ini naming a
// source folder, say).
//
// Writes OUTDIR/page<id>_model<m>_<zh|en>.png, OUTDIR/dialog_<group>_<name>_<zh|en>.png and
// OUTDIR/box_convert_<name>_<zh|en>.png (the boxes that end the conversion page's runs)
// and prints what the checks of every page and dialog find (clipped texts,
// overlapping controls, a window too large that does not scroll, Chinese
// left in the English texts).
#include "app/shell/frame/MainFrame.h"
#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/navigation/PageManager.h"
#include "app/PageModules.h"
#include "app/signals/ui/SignalRecordSetting.h"
#include "app/kit/ScrollHost.h"
#include "app/kit/MessageBoxHost.h"
#include "app/convert/ConvertJob.h"
#include "app/convert/ui/DataConverterIds.h"
#include "foundation/LangResource.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "recfiles/framexport/XportLog.h"
#include "testkit/pages/DialogCatalog.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/Wait.h"
#include "testkit/pages/TextChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using testkit::UiLanguage;

constexpr std::pair<UiLanguage, const char*> kLanguages[] = {{UiLanguage::Chinese, "zh"}, {UiLanguage::English, "en"}};

// Visible texts of the English window that are still Chinese.
std::vector<std::string> ChineseTexts(const QWidget* root) {
    std::vector<std::string> out;
    auto note = [&](const QWidget* w, const QString& text) {
        if (testkit::HasChinese(text) && !testkit::AllowedInEnglish(text)) out.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() +
                                            ": \"" + text.toStdString() + "\"");
    };
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        if (!w->isVisibleTo(root->window())) continue;
        if (auto* l = qobject_cast<const QLabel*>(w)) note(w, l->text());
        else if (auto* b = qobject_cast<const QAbstractButton*>(w)) note(w, b->text());
        else if (auto* g = qobject_cast<const QGroupBox*>(w)) note(w, g->title());
        else if (auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) note(w, c->itemText(i));
        else if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) note(w, t->tabText(i));
        else if (auto* tree = qobject_cast<const QTreeWidget*>(w); tree && !tree->isHeaderHidden())
            for (int i = 0; i < tree->columnCount(); ++i) note(w, tree->headerItem()->text(i));
    }
    return out;
}

void Report(const std::string& file, const QWidget* root, const QWidget* window, UiLanguage language) {
    for (const std::string& line : testkit::ClippedTexts(root)) std::printf("%s clipped: %s\n", file.c_str(), line.c_str());
    for (const std::string& line : testkit::OverlappingControls(root)) std::printf("%s overlap: %s\n", file.c_str(), line.c_str());
    for (const std::string& line : testkit::UnscrolledOverflow(window, testkit::LaptopWindowRoom()))
        std::printf("%s too large: %s\n", file.c_str(), line.c_str());
    if (language == UiLanguage::English)
        for (const std::string& line : ChineseTexts(root)) std::printf("%s untranslated: %s\n", file.c_str(), line.c_str());
}

bool Save(const QPixmap& picture, const std::string& file) {
    if (picture.save(QString::fromStdString(file))) return true;
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return false;
}

LANGID LangIdOf(UiLanguage language) { return language == UiLanguage::English ? 0x0409 : 0x0804; }

// The program's main window as it opens on this screen.
void ShowFrame(CMainFrame& frame, int model) {
    frame.Create();
    frame.Tree()->Workspace().SetDeviceType(model);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    frame.resize(room.size());
    frame.FitToScreen();
    frame.move(room.topLeft());
    frame.show();
}

int ShootPage(int pageId, int model, const std::string& out) {
    testkit::PageHarness h(model);
    if (const char* document = std::getenv("LS_SHOTS_DOCUMENT"); document && *document) {
        std::ifstream in(document, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", document);
            return -1;
        }
        h.LoadDocument(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    if (const char* files = std::getenv("LS_SHOTS_FILES"); files && *files) {
        std::error_code error;
        std::filesystem::copy(files, h.Folder(), std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "cannot copy %s: %s\n", files, error.message().c_str());
            return -1;
        }
    }
    CFormPage& page = h.Open(pageId);
    CMainFrame frame;
    ShowFrame(frame, model);
    frame.AddPageFrame(pageId, &page, PageTitle(pageId));
    frame.ShowPageFrame(&page);
    (void)QTest::qWaitForWindowExposed(&frame, testkit::kHangBoundMs);
    int shots = 0;
    for (auto [language, tag] : kLanguages) {
        h.SetLanguage(language);
        frame.OnLanguageChanged(LangIdOf(language));
        frame.SetPageTitle(&page, PageTitle(pageId));
        (void)testkit::SettleWindow(&frame);
        const std::string file = out + "/page" + std::to_string(pageId) + "_model" + std::to_string(model) + "_" + tag + ".png";
        if (!Save(frame.grab(), file)) return -1;
        Report(file, &page, &frame, language);
        ++shots;
    }
    // The harness owns the page: it leaves the window before the window goes.
    page.hide();
    page.setParent(nullptr);
    return shots;
}

int ShootDialog(const testkit::DialogEntry& entry, const std::string& out) {
    testkit::PageHarness h(entry.model);
    CMainFrame frame;
    ShowFrame(frame, entry.model);
    int shots = 0;
    // A dialog opens in the language of its time: the language menu is out of reach while it is open.
    for (auto [language, tag] : kLanguages) {
        h.SetLanguage(language);
        frame.OnLanguageChanged(LangIdOf(language));
        std::unique_ptr<CBaseDlg> dialog = entry.make(&frame);
        dialog->EnsureBuilt();
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get(), testkit::kHangBoundMs))
            std::fprintf(stderr, "%s never showed\n", entry.name.c_str());
        (void)testkit::SettleWindow(dialog.get());
        const std::string file = out + "/dialog_" + entry.group + "_" + entry.name + "_" + tag + ".png";
        if (!Save(QGuiApplication::primaryScreen()->grabWindow(0), file)) return -1;
        Report(file, dialog.get(), dialog.get(), language);
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        if (!room.contains(dialog->frameGeometry()))
            std::printf("%s off-screen: %dx%d at %d,%d\n", file.c_str(), dialog->width(), dialog->height(), dialog->x(),
                        dialog->y());
        dialog->hide();
        ++shots;
    }
    return shots;
}

// The boxes the conversion page ends its runs with, as a run of each kind
// tells them: the library's lines in the language chosen, the page's texts
// around them, each box in front of the main window.
int ShootConvertBoxes(const std::string& out) {
    testkit::PageHarness h(0);
    CMainFrame frame;
    ShowFrame(frame, 0);
    const std::wstring card = L"/media/card/LOG", target = L"/home/user/CANData";
    struct Box {
        const char* name;
        std::function<std::pair<std::wstring, UINT>()> make;
    };
    using framexport::XportSettings;
    const auto text = [](int key) { return XportSettings::Instance().GetString(key); };
    const auto report = [](const ConvertReport& r) {
        return std::pair{r.boxText, r.askOpenFolder ? UINT(MB_YESNO | MB_ICONINFORMATION) : r.warning ? UINT(MB_OK | MB_ICONWARNING) : UINT(MB_OK)};
    };
    const std::wstring a = card + L"/00000017.CRF", b = card + L"/00000018.CRF", c = card + L"/00000019.CRF";
    const std::wstring output = target + L"/CAN0_CHANNEL/CH0_00000017.asc";
    const Box boxes[] = {
        {"outputs_removed",
         [&] {
             return report(MakeConvertReport(kXportDamaged, 41000, false,
                                             {plat::WFormat(text(framexport::kMsgLostCount).c_str(), 2000000ull),
                                              plat::WFormat(text(framexport::kMsgOutputGone).c_str(), output.c_str()),
                                              plat::WFormat(text(framexport::kMsgFramesInNoOutput).c_str(), a.c_str(), 2000000ull)}));
         }},
        {"damage_lost_none",
         [&] {
             DTU_DamagedBlock block{};
             block.kind = DTU_DAMAGE_FILE_HEADER;
             block.block = 1;
             block.length = 24;
             return report(MakeConvertReport(kXportDamaged, 3000, false,
                                             {text(framexport::kMsgLostNone), framexport::DamagedBlockMessage(a, block)}));
         }},
        {"source_lost",
         [&] {
             return report(MakeConvertReport(kXportReadFailed, 9000, false,
                                             {plat::WFormat(text(framexport::kMsgSourceNotOpened).c_str(), b.c_str()),
                                              plat::WFormat(text(framexport::kMsgKeptWhole).c_str(), 1u),
                                              plat::WFormat(text(framexport::kMsgSourceLeftOut).c_str(), b.c_str()),
                                              plat::WFormat(text(framexport::kMsgSourceLeftOut).c_str(), c.c_str())}));
         }},
        {"timed_no_file",
         [&] {
             return report(MakeConvertReport(kXportChosenMissing, 1000, false,
                                             {text(framexport::kMsgNoCompleteCycle),
                                              plat::WFormat(text(framexport::kMsgIdsNeverCame).c_str(), 0u, 1u, L"0x1ff")}));
         }},
        {"time_in_doubt",
         [&] {
             return report(MakeConvertReport(kXportTimesInDoubt, 2000, false,
                                             {framexport::TimeInDoubtMessage(a, 1, 245, 3455136000, -839832960)}));
         }},
        {"range_holds_nothing",
         [&] { return report(MakeConvertReport(kXportNothingInRange, 1000, false, {text(framexport::kMsgNothingWritten)})); }},
        {"success_no_opener", [&] { return report(MakeConvertReport(kXportOk, 5000, false, {}, false, target)); }},
        {"mat_no_signal", [&] { return std::pair{LoadLangString(IDS_CONV_NO_SIGNAL), UINT(MB_OK | MB_ICONWARNING)}; }},
    };
    int shots = 0;
    for (auto [language, tag] : kLanguages) {
        h.SetLanguage(language);
        frame.OnLanguageChanged(LangIdOf(language));
        // The library reads its language where the program's is chosen.
        plat::WriteProfileString(h.Folder() + "/language/config.ini", L"LAST", L"Sel",
                                 language == UiLanguage::English ? L"1" : L"0");
        XportSettings::Instance().Reload();
        for (const Box& box : boxes) {
            const auto [body, style] = box.make();
            std::unique_ptr<QMessageBox> shown =
                CQtMessageBoxHost::CreateBox(&frame, LoadLangString(IDS_CONV_CAPTION), body, style);
            shown->show();
            if (!QTest::qWaitForWindowExposed(shown.get(), testkit::kHangBoundMs))
                std::fprintf(stderr, "box %s never showed\n", box.name);
            (void)testkit::SettleWindow(shown.get());
            const std::string file = out + "/box_convert_" + box.name + "_" + tag + ".png";
            if (!Save(QGuiApplication::primaryScreen()->grabWindow(0), file)) return -1;
            Report(file, shown.get(), shown.get(), language);
            shown->hide();
            ++shots;
        }
    }
    return shots;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s [MODEL [PAGE_ID]] OUTDIR\n", argv[0]);
        return 2;
    }
    const int model = argc > 2 ? std::atoi(argv[1]) : -1;
    const int only = argc > 3 ? std::atoi(argv[2]) : 0;
    const std::string out = argv[argc - 1];
    testkit::PageHarness setup(0);  // the application and the registry before the pages are listed
    RegisterPageModules();
    // The signal-recording page belongs to the shell, which builds it without a factory.
    RegisterPageFactory(57, [](QWidget* parent) { return new SignalRecordSetting(parent); });
    int shots = 0;
    std::set<int> shot;
    for (const auto& [pageId, m] : testkit::RegisteredPagesAndModels()) {
        if (model >= 0 ? (m != model || (only && pageId != only)) : shot.count(pageId) > 0) continue;
        shot.insert(pageId);
        const int n = ShootPage(pageId, m, out);
        if (n < 0) return 1;
        shots += n;
    }
    if (model < 0) {
        for (const testkit::DialogEntry& entry : testkit::DialogCatalog()) {
            const int n = ShootDialog(entry, out);
            if (n < 0) return 1;
            shots += n;
        }
        const int n = ShootConvertBoxes(out);
        if (n < 0) return 1;
        shots += n;
    }
    std::printf("%d pictures\n", shots);
    return shots > 0 ? 0 : 1;
}
