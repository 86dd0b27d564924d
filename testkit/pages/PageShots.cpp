// Pictures of the registered pages of one model, in Chinese and in English,
// for people to look at: page_shots MODEL [PAGE_ID] OUTDIR writes
// OUTDIR/page<id>_model<m>_<zh|en>.png. scripts/page-shots.sh runs it under Xvfb.
#include "app/PageManager.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODEL [PAGE_ID] OUTDIR\n", argv[0]);
        return 2;
    }
    const int model = std::atoi(argv[1]);
    const int only = argc > 3 ? std::atoi(argv[2]) : 0;
    const std::string out = argv[argc - 1];
    int shots = 0;
    for (const auto& [pageId, m] : testkit::RegisteredPagesAndModels()) {
        if (m != model || (only && pageId != only)) continue;
        testkit::PageHarness h(model);
        CFormPage& page = h.Open(pageId);
        for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
            h.SetLanguage(lang);
            page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
            QApplication::processEvents();
            const std::string file = out + "/page" + std::to_string(pageId) + "_model" + std::to_string(model) + "_" + tag + ".png";
            if (!page.grab().save(QString::fromStdString(file))) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
            for (const std::string& line : testkit::ClippedTexts(&page)) std::printf("%s clipped: %s\n", file.c_str(), line.c_str());
            for (const std::string& line : testkit::OverlappingControls(&page)) std::printf("%s overlap: %s\n", file.c_str(), line.c_str());
            ++shots;
        }
    }
    std::printf("%d pictures\n", shots);
    return shots > 0 ? 0 : 1;
}
