#pragma once
// One item of the navigation tree: a category, a page or a launcher. The node
// owns its tree item and deletes it with itself.
#include "platform/WinTypes.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class CConfigTree;
class DeviceModelInfo;
class QTreeWidgetItem;

class IProjectModuleNode {
public:
    virtual ~IProjectModuleNode() = default;
    // True when the item is this node's item or lies below it.
    virtual BOOL ContainsItem(const QTreeWidgetItem* item) const { return FALSE; }
    virtual void OnClick(const QPoint& pt, UINT flags) {}
    virtual void OnDblClick(const QPoint& pt, UINT flags) {}
    virtual QTreeWidgetItem* GetTreeItem() const { return nullptr; }
    virtual BOOL IsCategory() const { return FALSE; }
    virtual BOOL Expand() { return TRUE; }
    virtual BOOL Open() { return FALSE; }
    // 58: no module.
    virtual int GetModuleId() const { return 58; }
};

// Holds the item, the tree and the module id for the concrete nodes.
class CTreeNodeBase : public IProjectModuleNode {
public:
    CTreeNodeBase(CConfigTree* tree, int moduleId, QTreeWidgetItem* parent);
    ~CTreeNodeBase() override;
    QTreeWidgetItem* GetTreeItem() const override { return m_item; }
    BOOL Expand() override;
    int GetModuleId() const override { return m_moduleId; }
    void RefreshText();

protected:
    BOOL ContainsItemBelow(const QTreeWidgetItem* item) const;

    CConfigTree* m_tree;
    int m_moduleId;
    QTreeWidgetItem* m_item = nullptr;
};

class CCatNode : public CTreeNodeBase {
public:
    CCatNode(CConfigTree* tree, int moduleId);
    BOOL IsCategory() const override { return TRUE; }
};

class CModuleNode : public CTreeNodeBase {
public:
    using CTreeNodeBase::CTreeNodeBase;
    BOOL ContainsItem(const QTreeWidgetItem* item) const override { return ContainsItemBelow(item); }
    void OnClick(const QPoint&, UINT) override { Open(); }
    void OnDblClick(const QPoint&, UINT) override { Open(); }
    BOOL Open() override;
};

// Base of the nodes that start another program; starts nothing itself.
class CLaunchAppNode : public CTreeNodeBase {
public:
    using CTreeNodeBase::CTreeNodeBase;
    BOOL ContainsItem(const QTreeWidgetItem* item) const override { return ContainsItemBelow(item); }
    void OnClick(const QPoint&, UINT) override { Open(); }
};

// Brings up the track viewer; a running viewer raises its own window when it
// is started again.
class CLaunchOnlineGPSTrackNode : public CLaunchAppNode {
public:
    using CLaunchAppNode::CLaunchAppNode;
    BOOL Open() override;

    using Launcher = std::function<bool(const QString& program)>;
    // Replaces how the viewer is started (tests); null: QProcess::startDetached.
    static void SetLauncher(Launcher launcher);
    static QString ViewerPath();
};

// Creates the node of a module id and its tree item under parent (the root when null).
std::unique_ptr<IProjectModuleNode> CreateProjectModuleNode(CConfigTree* tree, int moduleId, QTreeWidgetItem* parent);

// The model's page list as tree nodes: categories at the root, pages under the
// category before them. Appends every node to out; returns 1.
int InsertPageNodes(const DeviceModelInfo& model, CConfigTree* tree,
                    std::vector<std::unique_ptr<IProjectModuleNode>>& out);
