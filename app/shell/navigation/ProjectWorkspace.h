#pragma once
// The nodes of the navigation tree for the selected device model, and the page
// last opened for each model.
#include "app/shell/navigation/ProjectModuleNode.h"
#include "app/config/DeviceModelInfo.h"

#include <array>
#include <memory>
#include <vector>

class CProjectWorkspace {
public:
    explicit CProjectWorkspace(CConfigTree* tree);
    ~CProjectWorkspace();

    BOOL ContainsItem(const QTreeWidgetItem* item) const;
    // Forwards a click on the selected item to its node; the module id of a
    // page node (which becomes the current model's last module), else 0.
    int OnClick(const QPoint& pt, UINT flags);
    int OnDblClick(const QPoint& pt, UINT flags);
    // The keyboard moved the selection: a page node opens its page as a click
    // does (and becomes the last module); categories and launchers do nothing.
    int OnKeyMove();
    // Rebuilds the tree for the model; a model below 25 becomes the current one.
    BOOL SetDeviceType(int model);
    void RebuildTree(int model);
    void RefreshItemTexts();
    void DeleteAllNodes();

    int GetCurrentModel() const { return m_currentModel; }
    // The page last opened for a model (its first page at start); 10 outside 0..24.
    int GetLastModule(int model) const;
    void SetLastModule(int model, int moduleId);
    const std::vector<std::unique_ptr<IProjectModuleNode>>& Nodes() const { return m_nodes; }
    IProjectModuleNode* FindNode(int moduleId) const;

private:
    IProjectModuleNode* NodeOfSelection() const;
    int Forward(void (IProjectModuleNode::*handler)(const QPoint&, UINT), const QPoint& pt, UINT flags);

    CConfigTree* m_tree;
    std::vector<std::unique_ptr<IProjectModuleNode>> m_nodes;
    std::array<int, kDeviceModelCount> m_lastModule{};
    int m_currentModel = 0;
};
