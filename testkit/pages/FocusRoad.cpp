#include "testkit/pages/FocusRoad.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>

namespace testkit {

namespace {

// More fields than any window holds (a page of 24 channel tabs is walked one tab at a time).
constexpr int kMaxSteps = 2000;

bool TakesTab(const QWidget* w, const QWidget* window) {
    return w && w != window && window->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The next field after `from` in the window's Tab order, or null.
QWidget* NextField(QWidget* from, QWidget* window) {
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (TakesTab(w, window)) return w;
    return nullptr;
}

// "1775/field0": the ids of the control and of the parents below the window that have one.
std::string NameOf(const QWidget* w, const QWidget* window) {
    std::string name;
    for (const QObject* o = w; o && o != window; o = o->parent()) {
        if (o->objectName().isEmpty()) continue;
        name = o->objectName().toStdString() + (name.empty() ? "" : "/" + name);
    }
    return name.empty() ? std::string(w->metaObject()->className()) : name;
}

// Once round the Tab order from the first field.
void Walk(QWidget* window, FocusRoad& road) {
    QWidget* at = NextField(window, window);
    if (!at) return;
    at->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != at) {
        ADD_FAILURE() << "the window takes no focus: " << NameOf(at, window);
        return;
    }
    std::set<QWidget*> seen;
    for (int step = 0; step < kMaxSteps && TakesTab(at, window) && seen.insert(at).second; ++step) {
        road.entered.push_back(NameOf(at, window));
        QTest::keyClick(at, Qt::Key_Tab);
        if (QApplication::focusWidget() == at) {
            QWidget* next = NextField(at, window);
            if (!next) break;  // the window's only field: round already
            road.keptTab.push_back(road.entered.back());
            next->setFocus(Qt::TabFocusReason);
        }
        at = QApplication::focusWidget();
    }
}

}  // namespace

FocusRoad TabThroughEveryField(QWidget* window) {
    FocusRoad road;
    QApplication::setActiveWindow(window);
    Walk(window, road);
    // The fields of the other tabs (those of tabs within a tab are reached when their tab is the current one).
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == was || !tabs->isTabEnabled(i) || !tabs->tabBar()->isTabVisible(i)) continue;
            tabs->tabBar()->setCurrentIndex(i);
            QApplication::processEvents();
            if (tabs->currentIndex() == i) Walk(window, road);
        }
        tabs->tabBar()->setCurrentIndex(was);
    }
    if (QWidget* last = QApplication::focusWidget(); last && window->isAncestorOf(last)) last->clearFocus();
    QApplication::processEvents();
    return road;
}

}  // namespace testkit
