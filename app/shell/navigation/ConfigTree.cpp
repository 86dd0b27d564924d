/*
 * Turns mouse and keyboard input on the navigation tree into calls on the workspace, which owns
 * the nodes behind the items. Each handler lets QTreeWidget act first and then reads the current
 * item, so the selection is already up to date. InitImageList has to run before nodes are built,
 * because a node takes its icon when it is constructed.
 */
#include "app/shell/navigation/ConfigTree.h"

#include "app/shell/navigation/ModuleTable.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

CConfigTree::CConfigTree(QWidget* parent) : QTreeWidget(parent), m_workspace(std::make_unique<CProjectWorkspace>(this)) {
    setObjectName(QStringLiteral("ConfigTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

CConfigTree::~CConfigTree() {
    // Nodes delete their items; they must go while the tree still exists.
    m_workspace.reset();
}

void CConfigTree::InitImageList() { m_icons = CreateModuleImageList(); }

// Until InitImageList has filled m_icons, every id falls outside the vector and gets the program
// icon.
QIcon CConfigTree::ModuleIcon(int moduleId) const {
    if (moduleId < 0 || moduleId >= static_cast<int>(m_icons.size())) return GetAppIcon();
    return m_icons[moduleId];
}

QTreeWidgetItem* CConfigTree::FindModuleItem(int moduleId) const {
    IProjectModuleNode* node = m_workspace ? m_workspace->FindNode(moduleId) : nullptr;
    return node ? node->GetTreeItem() : nullptr;
}

void CConfigTree::SelectModule(int moduleId) {
    if (QTreeWidgetItem* item = FindModuleItem(moduleId)) setCurrentItem(item);
}

void CConfigTree::ClickSelected(QMouseEvent* event, bool twice) {
    // Only a click on the item that is selected after the tree's own handling opens anything.
    if (event->button() != Qt::LeftButton) return;
    // A press on empty space gives no item, and one that left another item current is dropped as
    // well.
    QTreeWidgetItem* hit = itemAt(event->pos());
    if (!hit || hit != currentItem()) return;
    const UINT flags = static_cast<UINT>(event->modifiers());
    if (twice) m_workspace->OnDblClick(event->pos(), flags);
    else m_workspace->OnClick(event->pos(), flags);
}

void CConfigTree::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    ClickSelected(event, false);
}

void CConfigTree::keyPressEvent(QKeyEvent* event) {
    // Compared by address only, so a key that leaves the selection in place, such as Down on the
    // last item, opens nothing.
    const QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        m_workspace->OnClick(QPoint(), static_cast<UINT>(event->modifiers()));
        // Accepting stops Enter from travelling on to the parent widget after it has acted as a
        // click.
        event->accept();
    } else if (currentItem() != before) {
        m_workspace->OnKeyMove();
    }
}

void CConfigTree::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    ClickSelected(event, true);
}
