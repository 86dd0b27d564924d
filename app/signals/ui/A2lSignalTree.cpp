/*
 * Builds the signal tree from a loaded database and searches and orders its nodes.
 * BuildDatabaseNode walks the groups recursively, and each finished node is owned by its parent's
 * children list while pointing back through a raw parent pointer. MarkSearchMatches relies on
 * those back pointers to show the ancestors of a match. The nodes also keep a raw pointer to the
 * database, so it must outlive them.
 */
#include "app/signals/ui/A2lSignalTree.h"

#include "app/a2l/A2lDatabase.h"
#include "app/signals/VxA2lSignal.h"
#include "app/signals/VxDatabase.h"
#include "app/signals/VxDbcSignal.h"

namespace {

TreeItemPtr NewNode(int kind, TreeItem* parent) {
    auto node = std::make_shared<TreeItem>();
    node->kind = kind;
    node->parent = parent;
    return node;
}

void BuildSignalItem(const IVxSignalPtr& signal, const IVxSignalGroupPtr& group, TreeItem& parent) {
    if (!signal) return;
    if (signal->databaseType() == 1) {
        // Components are reached through their characteristic; they are never picked alone.
        const auto* a2l = dynamic_cast<const VxA2lSignal*>(signal.get());
        // An A2L signal of another class gives null here and is skipped, like one without a node.
        const A2lSignalNode* node = a2l ? a2l->signalNode() : nullptr;
        if (!node || node->kind == A2lSignalKind::Component) return;
    }
    TreeItemPtr item = NewNode(TreeItem::Signal, &parent);
    item->text = signal->name();
    item->comment = signal->comment();
    item->database = parent.database;
    item->group = group;
    item->signal = signal;
    parent.children.push_back(std::move(item));
}

void BuildGroupItem(const IVxSignalGroupPtr& group, TreeItem& parent, int depth) {
    if (!group) return;
    TreeItemPtr item = NewNode(TreeItem::Group, &parent);
    item->text = group->name();
    if (const auto* dbc = dynamic_cast<const VxDbcSignalGroup*>(group.get()); dbc && dbc->dbcMessage())
        item->text = DbcMessageText(group->name(), dbc->dbcMessage()->id);
    item->comment = group->comment();
    item->database = parent.database;
    item->group = group;
    // Taken before the move empties item. The node lives on the heap, so the reference stays valid
    // when the parent's list grows.
    TreeItem& self = *item;
    parent.children.push_back(std::move(item));
    // The database ends SUB_GROUP cycles; the depth bound keeps a malformed tree finite.
    if (depth < 64)
        for (const IVxSignalGroupPtr& child : group->groupList()) BuildGroupItem(child, self, depth + 1);
    // Signals follow the subgroups. A group at depth 64 still gets its signals, but its subgroups
    // are dropped.
    for (const IVxSignalPtr& signal : group->signalList()) BuildSignalItem(signal, group, self);
}

}  // namespace

TreeItemPtr MakeTreeRoot() {
    auto root = std::make_shared<TreeItem>();
    // Both slots start as null pointers, so code walking the root's children has to test them.
    root->children.resize(2);
    return root;
}

int TreeSlotOfType(int databaseType) {
    if (databaseType == VxDatabase::kTypeA2l) return 0;
    if (databaseType == VxDatabase::kTypeDbc) return 1;
    return -1;
}

TreeItemPtr BuildDatabaseNode(VxDatabase& database, TreeItem* root) {
    TreeItemPtr node = NewNode(TreeItem::Database, root);
    node->text = database.fileName();
    node->path = database.path();
    node->database = &database;
    for (const IVxSignalGroupPtr& group : database.groupList()) BuildGroupItem(group, *node, 0);
    // Signals held directly by the database get an empty group.
    for (const IVxSignalPtr& signal : database.signalList()) BuildSignalItem(signal, {}, *node);
    return node;
}

QString DbcMessageText(const QString& name, quint32 id) {
    // Bit 31 marks an extended frame and is masked out of the number: 0x98FEF100 gives
    // "(0x18FEF100x)", while 0x123 gives "(0x123)".
    const QString hex = QString::number(id & 0x1FFFFFFFu, 16).toUpper();
    // The three texts go in through one arg call, so a "%2" inside a message name is not replaced.
    return QStringLiteral("%1 (0x%2%3)").arg(name, hex, (id & 0x80000000u) ? QStringLiteral("x") : QString());
}

void MarkSearchMatches(TreeItem& node, const QString& text) {
    if (node.kind == TreeItem::Signal) return;
    for (const TreeItemPtr& child : node.children) {
        if (!child) continue;
        // Set before the recursion below, so that a match deeper down can turn a hidden child
        // visible again.
        child->visible = text.isEmpty() || child->text.contains(text, Qt::CaseInsensitive);
        if (child->visible)
            for (TreeItem* up = child->parent; up; up = up->parent) up->visible = true;
        MarkSearchMatches(*child, text);
    }
}

int CompareTreeItems(const TreeItem* a, const TreeItem* b) {
    if (!a || !b) return 0;
    // The order follows the Kind values: databases, then groups, then signals.
    if (a->kind != b->kind) return a->kind < b->kind ? -1 : 1;
    return QString::compare(a->text, b->text, Qt::CaseInsensitive);
}
