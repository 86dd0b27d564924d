/*
 * Owns the nodes of the current device model and remembers for each model which module was used
 * last. Input from the tree arrives as a click, a double click or a key move, is matched to the
 * node of the current item and is passed to that node. SetDeviceType throws the old nodes away and
 * builds those of the new model, so node pointers must not be kept across it.
 */
#include "app/shell/navigation/ProjectWorkspace.h"

#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/navigation/ModuleTable.h"

#include <QTreeWidgetItem>

// The tree is still under construction at this point, so its pointer is stored and not used. Each
// model starts with its first page as last module.
CProjectWorkspace::CProjectWorkspace(CConfigTree* tree) : m_tree(tree) {
    for (int m = 0; m < kDeviceModelCount; ++m) {
        const DeviceModelInfo* info = FindDeviceModel(m);
        m_lastModule[m] = info ? info->GetFirstPageId() : kFirstPageId;
    }
}

CProjectWorkspace::~CProjectWorkspace() { DeleteAllNodes(); }

// InsertPageNodes appends a category before its pages, so removal from the back meets the pages
// first. A plain clear() does not promise that order.
void CProjectWorkspace::DeleteAllNodes() {
    // Children first, so that no node deletes an item another node still holds.
    while (!m_nodes.empty()) m_nodes.pop_back();
}

BOOL CProjectWorkspace::ContainsItem(const QTreeWidgetItem* item) const {
    if (!item) return TRUE;  // the root
    for (const auto& n : m_nodes)
        if (n->ContainsItem(item)) return TRUE;
    return FALSE;
}

// Categories keep the default ContainsItem, which returns FALSE, so a selected category gives null
// and clicks on it open nothing.
IProjectModuleNode* CProjectWorkspace::NodeOfSelection() const {
    const QTreeWidgetItem* selected = m_tree ? m_tree->currentItem() : nullptr;
    if (!selected) return nullptr;
    for (const auto& n : m_nodes)
        if (n->ContainsItem(selected)) return n.get();
    return nullptr;
}

int CProjectWorkspace::Forward(void (IProjectModuleNode::*handler)(const QPoint&, UINT), const QPoint& pt, UINT flags) {
    IProjectModuleNode* node = NodeOfSelection();
    if (!node) return 0;
    (node->*handler)(pt, flags);
    if (node->IsCategory()) return 0;
    // The node is read again after its handler, so a handler must not rebuild the tree.
    SetLastModule(m_currentModel, node->GetModuleId());
    return node->GetModuleId();
}

int CProjectWorkspace::OnClick(const QPoint& pt, UINT flags) { return Forward(&IProjectModuleNode::OnClick, pt, flags); }

int CProjectWorkspace::OnDblClick(const QPoint& pt, UINT flags) {
    return Forward(&IProjectModuleNode::OnDblClick, pt, flags);
}

int CProjectWorkspace::OnKeyMove() {
    // Passing over the track viewer's item with the arrows must not start it.
    auto* page = dynamic_cast<CModuleNode*>(NodeOfSelection());
    if (!page) return 0;
    page->Open();
    SetLastModule(m_currentModel, page->GetModuleId());
    return page->GetModuleId();
}

// A model out of range leaves the tree empty and the current model unchanged.
BOOL CProjectWorkspace::SetDeviceType(int model) {
    RebuildTree(model);
    if (model >= 0 && model < kDeviceModelCount) m_currentModel = model;
    return TRUE;
}

void CProjectWorkspace::RebuildTree(int model) {
    DeleteAllNodes();
    if (const DeviceModelInfo* info = (model >= 0 && model < kDeviceModelCount) ? FindDeviceModel(model) : nullptr)
        InsertPageNodes(*info, m_tree, m_nodes);
    for (const auto& n : m_nodes)
        if (n->IsCategory()) n->Expand();
}

// RefreshText is not part of IProjectModuleNode, hence the cast.
void CProjectWorkspace::RefreshItemTexts() {
    for (const auto& n : m_nodes)
        if (auto* b = dynamic_cast<CTreeNodeBase*>(n.get())) b->RefreshText();
}

int CProjectWorkspace::GetLastModule(int model) const {
    return (model >= 0 && model < kDeviceModelCount) ? m_lastModule[model] : kFirstPageId;
}

void CProjectWorkspace::SetLastModule(int model, int moduleId) {
    if (model >= 0 && model < kDeviceModelCount) m_lastModule[model] = moduleId;
}

// Compares ids only, so categories are found as well as pages; the first match wins.
IProjectModuleNode* CProjectWorkspace::FindNode(int moduleId) const {
    for (const auto& n : m_nodes)
        if (n->GetModuleId() == moduleId) return n.get();
    return nullptr;
}
