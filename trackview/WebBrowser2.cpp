#include "trackview/WebBrowser2.h"

#include "platform/ProgramDir.h"
#include "platform/QtFileNames.h"

#include <QWebEngineSettings>

namespace trackview {

CWebBrowser2::CWebBrowser2(QWidget* parent) : QWebEngineView(parent) {
    // The page is a local file; the only thing it may fetch from outside is
    // map tiles, which its own content policy limits to images.
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

QUrl MapPageUrl() {
    return plat::FileUrlOf(plat::GetProgramDir() + "index.html");
}

}  // namespace trackview
