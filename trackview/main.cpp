// trackview: shows one GPS track on a map.
#include "platform/CrashHandler.h"
#include "platform/ProgramDir.h"
#include "trackview/TrackViewApp.h"
#include "trackview/TrackViewDlg.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char** argv) {
    plat::InstallCrashHandler(plat::GetDataDir() + "crash", "trackview_1.0_");
    // The map page is a local file; as root the browser's sandbox cannot run.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    trackview::ApplyLogstudioLanguage();
    trackview::CTrackViewApp single(QStringLiteral("trackview-%1").arg(getuid()));
    if (!single.BecomeSingleInstance()) return 0;
    trackview::CTrackViewDlg dlg;
    dlg.SetTileUrl(trackview::ReadTileUrl());
    single.SetMainWindow(&dlg);
    dlg.exec();
    return 0;
}
