#pragma once
// The main window at the size it first opens with, a page shown in it: what
// of the page is in view before the user scrolls. Run on a virtual screen of
// a laptop's size (RUN_ON_VIRTUAL_SCREEN) for the real fonts.
//   testkit::FirstWindow window(model);
//   window.Show(14, &page);
//   EXPECT_GE(window.HeightInView(list), 80);
//   EXPECT_FALSE(window.ScrollsSideways());
#include "testkit/pages/PageHarness.h"

#include <QWidget>

#include <memory>
#include <string>

class CMainFrame;
class QScrollArea;

namespace testkit {

class FirstWindow {
public:
    explicit FirstWindow(int model);
    // The page leaves the window (its owner keeps it).
    ~FirstWindow();
    FirstWindow(const FirstWindow&) = delete;
    FirstWindow& operator=(const FirstWindow&) = delete;

    // The page in its tab of the window, shown.
    void Show(int pageId, QWidget* page);
    // The window's own texts in the language (the harness retexts the page).
    void SetLanguage(UiLanguage language);
    // Lets layouts run until the window has the size the window system gave it
    // and its controls are laid out in it (bounded against a hang only).
    void Settle();
    // The window as large as the screen lets it be (the user made it so).
    void FillScreen();

    // Pixels of the widget's height in the page's view, the view scrolled to the top.
    int HeightInView(const QWidget* widget);
    // The page is wider than its view: the user must scroll sideways to see it all.
    bool ScrollsSideways();
    // What a page check finds in the page as shown: clipped texts, overlapping
    // controls and, in English, Chinese texts.
    std::vector<std::string> LookProblems(bool english);
    // A picture of the window when LS_SHOTS_DIR is set.
    void ShotIfAsked(const std::string& name);

    CMainFrame& Frame() { return *frame_; }

private:
    QScrollArea* Host() const;

    std::unique_ptr<CMainFrame> frame_;
    QWidget* page_ = nullptr;
};

}  // namespace testkit
