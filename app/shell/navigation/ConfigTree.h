#pragma once
// The navigation tree of the main frame's left pane.
#include "app/shell/navigation/ProjectWorkspace.h"

#include <QIcon>
#include <QTreeWidget>

#include <memory>
#include <vector>

class CConfigTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CConfigTree(QWidget* parent = nullptr);
    ~CConfigTree() override;

    // Loads the module icons.
    void InitImageList();
    QIcon ModuleIcon(int moduleId) const;
    CProjectWorkspace& Workspace() { return *m_workspace; }
    // Marks the item of a module as the current one (no page is opened).
    void SelectModule(int moduleId);
    // The item that shows a module; null when the tree has none.
    QTreeWidgetItem* FindModuleItem(int moduleId) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The selection moved by the keyboard opens its page; Enter acts as a click.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ClickSelected(QMouseEvent* event, bool twice);

    std::vector<QIcon> m_icons;
    std::unique_ptr<CProjectWorkspace> m_workspace;
};
