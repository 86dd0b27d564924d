#pragma once
// A list of signals; it carries a callback that its owner may set.
#include <QTreeWidget>

#include <functional>

class CSignalListShow : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> m_callback;
};
