// trackview: shows one GPS track on a map.
#include "app/kit/MessageBoxHost.h"
#include "platform/CodePage.h"
#include "platform/CrashHandler.h"
#include "platform/ProgramDir.h"
#include "trackview/TrackViewApp.h"
#include "trackview/TrackViewDlg.h"

#include "platform/QtFileNames.h"

#include <QApplication>

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    plat::InstallCrashHandler(plat::GetDataDir() + "crash", "trackview_1.0_");
    // The map page is a local file; as root the browser's sandbox cannot run.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // Folders and files named in another page are listed and opened by their bytes.
    plat::InstallQtFileNames();
    trackview::ApplyLogstudioLanguage();
    trackview::CTrackViewApp single(QStringLiteral("trackview-%1").arg(getuid()));
    const auto start = single.BecomeSingleInstance();
    if (start != trackview::CTrackViewApp::Start::First) {
        // Said on the error output whatever happened, and in a box when the
        // running viewer did not come forward: the user sees no window then.
        const std::wstring said = trackview::CTrackViewApp::StartText(start);
        std::fprintf(stderr, "trackview: %s\n", plat::WideToUtf8(said).c_str());
        if (start == trackview::CTrackViewApp::Start::HandedOver) return 0;
        GetMessageBoxHost().Show(nullptr, L"TrackView", said, MB_OK | MB_ICONWARNING);
        return 1;
    }
    trackview::CTrackViewDlg dlg;
    dlg.SetTileUrl(trackview::ReadTileUrl());
    single.SetMainWindow(&dlg);
    dlg.exec();
    return 0;
}
