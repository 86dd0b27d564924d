/*
 * Runs a page inside the real main window, to check its look there. The constructor creates and
 * shows the frame for a model, Show puts a page in it, and the queries then measure that page
 * within the scroll area around it. Steps that change the window settle it before they return, so
 * that measurements see the final layout.
 */
#include "testkit/pages/FirstWindow.h"

#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/frame/MainFrame.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/TextChecks.h"
#include "testkit/Wait.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace testkit {

FirstWindow::FirstWindow(int model) : frame_(std::make_unique<CMainFrame>()) {
    frame_->Create();
    // The model is set before the window is shown and before a page is added.
    frame_->Tree()->Workspace().SetDeviceType(model);
    frame_->show();
    (void)QTest::qWaitForWindowExposed(frame_.get(), testkit::kHangBoundMs);
    Settle();
}

// The page belongs to the caller. It is taken out of the frame first, since Qt would otherwise
// delete it with its parent.
FirstWindow::~FirstWindow() {
    if (page_) {
        page_->hide();
        page_->setParent(nullptr);
    }
}

void FirstWindow::Show(int pageId, QWidget* page) {
    page_ = page;
    frame_->AddPageFrame(pageId, page, QString::number(pageId));
    frame_->ShowPageFrame(page);
    Settle();
}

void FirstWindow::SetLanguage(UiLanguage language) {
    frame_->OnLanguageChanged(language == UiLanguage::English ? 0x0409 : 0x0804);
    Settle();
}

void FirstWindow::FillScreen() {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    frame_->resize(room.size());
    frame_->FitToScreen();
    frame_->move(room.topLeft());
    Settle();
}

void FirstWindow::Settle() {
    // On a real screen the window system gives the window its size when it
    // gets to it, late on a loaded machine: the checks wait for that.
    (void)SettleWindow(frame_.get());
}

// Climbs from the page's parent to the nearest scroll area; null before a page is shown.
QScrollArea* FirstWindow::Host() const {
    for (QWidget* w = page_ ? page_->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
}

// Measures from the top scroll position: a widget 30 high starting at 590 in a view of 600 gives
// 10.
int FirstWindow::HeightInView(const QWidget* widget) {
    QScrollArea* host = Host();
    if (!host || !widget || !widget->isVisible()) return 0;
    host->verticalScrollBar()->setValue(0);
    Settle();
    const QRect view = host->viewport()->rect();
    const QRect at(widget->mapTo(host->viewport(), QPoint(0, 0)), widget->size());
    return std::max(0, at.intersected(view).height());
}

bool FirstWindow::ScrollsSideways() {
    QScrollArea* host = Host();
    Settle();
    // A maximum above 0 means the content is wider than the view.
    return host && host->horizontalScrollBar()->maximum() > 0;
}

std::vector<std::string> FirstWindow::LookProblems(bool english) {
    std::vector<std::string> out;
    if (!page_) return out;
    Settle();
    for (const std::string& l : ClippedTexts(page_)) out.push_back("clipped: " + l);
    for (const std::string& l : OverlappingControls(page_)) out.push_back("overlap: " + l);
    if (english)
        for (const std::string& l : ChineseTextsShown(page_)) out.push_back("Chinese: " + l);
    return out;
}

// The qualified name is needed: unqualified, it would find this member and not the free function.
void FirstWindow::ShotIfAsked(const std::string& name) { testkit::ShotIfAsked(frame_.get(), name); }

}  // namespace testkit
