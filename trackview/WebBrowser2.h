#pragma once
// The browser control of the viewer: a web view that opens the map page and
// hands out its document.
#include <QWebEngineView>

namespace trackview {

class CWebBrowser2 : public QWebEngineView {
    Q_OBJECT
public:
    explicit CWebBrowser2(QWidget* parent = nullptr);
    void Navigate(const QUrl& url) { load(url); }
    QWebEnginePage* GetDocument() const { return page(); }
};

// The page the viewer shows: index.html in the program folder, as a file URL.
QUrl MapPageUrl();

}  // namespace trackview
