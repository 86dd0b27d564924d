/*
 * Keeps the last accepted tab in m_current, because currentChanged arrives after the tab has
 * already moved: the handler compares the two, then either goes back or accepts and reports.
 * m_reverting mutes that handler while the class moves the tab itself. Each tab has one entry in
 * m_captions at the same index, which Retext relies on.
 */
#include "app/kit/TabHost.h"

#include <QTabBar>

#include <algorithm>

CTabHost::CTabHost(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int to) {
        if (m_reverting) return;
        const int from = m_current;
        // from is -1 before a first tab is accepted and to is -1 when no tab is left; neither asks
        // mayLeave.
        if (from >= 0 && from != to && to >= 0 && mayLeave && !mayLeave(from, to)) {
            m_reverting = true;
            setCurrentIndex(from);
            m_reverting = false;
            return;
        }
        m_current = to;
        if (onSwitched && from != to) onSwitched(from, to);
    });
}

int CTabHost::AddChild(QWidget* child, std::function<QString(int)> caption) {
    const int index = count();
    m_captions.push_back(std::move(caption));
    addTab(child, m_captions.back() ? m_captions.back()(index) : QString());
    m_shown = count();
    if (m_current < 0) m_current = currentIndex();
    return index;
}

void CTabHost::RemoveLastChild() {
    if (count() == 0) return;
    QWidget* child = widget(count() - 1);
    removeTab(count() - 1);
    m_captions.resize(static_cast<size_t>(count()));
    m_shown = std::min(m_shown, count());
    m_current = currentIndex();
    // removeTab only takes the page out of the tabs and does not delete it.
    delete child;
}

void CTabHost::SetShownCount(int n) {
    // With 4 tabs, 9 becomes 4 and -1 becomes 0.
    m_shown = std::clamp(n, 0, count());
    for (int i = 0; i < count(); ++i) tabBar()->setTabVisible(i, i < m_shown);
    if (m_shown > 0 && currentIndex() >= m_shown) {
        // Nothing to veto: the tab left is gone.
        m_reverting = true;
        setCurrentIndex(0);
        m_reverting = false;
        const int from = m_current;
        m_current = 0;
        if (onSwitched) onSwitched(from, 0);
    }
}

void CTabHost::Retext() {
    for (int i = 0; i < count() && i < static_cast<int>(m_captions.size()); ++i)
        if (m_captions[i]) setTabText(i, m_captions[i](i));
}
