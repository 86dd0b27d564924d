/*
 * Builds the tree items of a device model and gives each one a node that decides what opening it
 * does. A category only groups, a page node asks CPageManager to show its page, and the launcher
 * node starts the track viewer. InsertPageNodes turns the flat id list into two levels, and each
 * node owns exactly one item. Parents are created before their children, and the owner of the
 * nodes should delete them in reverse.
 */
#include "app/shell/navigation/ProjectModuleNode.h"

#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/navigation/PageManager.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/TrackViewerFiles.h"
#include "platform/ProgramDir.h"
#include "platform/QtFileNames.h"

#include <QProcess>
#include <QTreeWidgetItem>

namespace {
CLaunchOnlineGPSTrackNode::Launcher& TrackLauncher() {
    static CLaunchOnlineGPSTrackNode::Launcher launcher;
    return launcher;
}
}  // namespace

CTreeNodeBase::CTreeNodeBase(CConfigTree* tree, int moduleId, QTreeWidgetItem* parent)
    : m_tree(tree), m_moduleId(moduleId) {
    // Without a tree the node has no item; RefreshText, Expand and the destructor all allow for
    // that.
    if (!tree) return;
    m_item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    m_item->setData(0, Qt::UserRole, moduleId);
    if (moduleId >= 0 && moduleId < kModuleCount) m_item->setIcon(0, tree->ModuleIcon(moduleId));
    RefreshText();
}

// A QTreeWidgetItem deletes its remaining children with itself. Their nodes would then delete the
// same items a second time, so the children are detached first.
CTreeNodeBase::~CTreeNodeBase() {
    // Children are nodes of their own and delete their items themselves; the
    // item is taken out of the tree before it goes.
    if (!m_item) return;
    while (m_item->childCount() > 0) m_item->takeChild(0);
    delete m_item;
}

void CTreeNodeBase::RefreshText() {
    if (m_item) m_item->setText(0, QString::fromStdWString(GetModuleName(m_moduleId)));
}

BOOL CTreeNodeBase::Expand() {
    if (!m_tree || !m_item) return FALSE;
    m_item->setExpanded(true);
    return TRUE;
}

// Climbs from the item to the root, so the cost is the item's depth; a null item gives FALSE.
BOOL CTreeNodeBase::ContainsItemBelow(const QTreeWidgetItem* item) const {
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        if (i == m_item) return TRUE;
    return FALSE;
}

CCatNode::CCatNode(CConfigTree* tree, int moduleId) : CTreeNodeBase(tree, moduleId, nullptr) {
    if (!m_item) return;
    QFont bold = m_item->font(0);
    bold.setBold(true);
    m_item->setFont(0, bold);
}

BOOL CModuleNode::Open() { return CPageManager::GetInstance().ShowPage(m_moduleId); }

void CLaunchOnlineGPSTrackNode::SetLauncher(Launcher launcher) { TrackLauncher() = std::move(launcher); }

QString CLaunchOnlineGPSTrackNode::ViewerPath() { return plat::QtFromNative(plat::GetProgramDir() + kTrackViewerProgram); }

// An installed launcher replaces QProcess, and its result is ignored.
BOOL CLaunchOnlineGPSTrackNode::Open() {
    // A failed start is not reported, as with any shell start.
    if (TrackLauncher()) TrackLauncher()(ViewerPath());
    else QProcess::startDetached(ViewerPath(), {});
    return TRUE;
}

// A category ignores the parent and goes to the root. Ids outside the table become page nodes,
// whose Open then returns FALSE.
std::unique_ptr<IProjectModuleNode> CreateProjectModuleNode(CConfigTree* tree, int moduleId, QTreeWidgetItem* parent) {
    if (moduleId >= 0 && moduleId < kFirstPageId) return std::make_unique<CCatNode>(tree, moduleId);
    if (moduleId == kTrackViewerModule) return std::make_unique<CLaunchOnlineGPSTrackNode>(tree, moduleId, parent);
    return std::make_unique<CModuleNode>(tree, moduleId, parent);
}

int InsertPageNodes(const DeviceModelInfo& model, CConfigTree* tree,
                    std::vector<std::unique_ptr<IProjectModuleNode>>& out) {
    QTreeWidgetItem* category = nullptr;
    // The list 0, 10, 12, 1, 15 puts 10 and 12 under 0 and 15 under 1. A page listed before any
    // category goes to the root.
    for (int id : model.PageIds()) {
        auto node = CreateProjectModuleNode(tree, id, id < kFirstPageId ? nullptr : category);
        if (id >= 0 && id < kFirstPageId) category = node->GetTreeItem();
        out.push_back(std::move(node));
    }
    return 1;
}
