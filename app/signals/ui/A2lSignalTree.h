#pragma once
// The model behind the recording dialog's signal tree: one node per database, per
// signal group (an A2L GROUP, a DBC message) and per signal. The dialog keeps a root
// with two slots (A2L, DBC), shows the nodes in its two tree controls and searches them
// here; nothing in this file touches a widget.
#include "app/signals/IVxSignal.h"

#include <QString>

#include <memory>
#include <vector>

class VxDatabase;

struct TreeItem {
    enum Kind : int { Root = 0, Database = 1, Group = 2, Signal = 3 };

    QString text;
    QString comment;                // group or signal comment
    QString path;                   // file path of a database node
    VxDatabase* database = nullptr; // not owned
    IVxSignalGroupPtr group;        // the group, or the group holding a signal
    IVxSignalPtr signal;
    bool visible = true;            // search match
    std::vector<std::shared_ptr<TreeItem>> children;
    TreeItem* parent = nullptr;
    int kind = Root;
};
using TreeItemPtr = std::shared_ptr<TreeItem>;

// The root: two empty slots, 0 for the A2L database and 1 for the DBC database.
TreeItemPtr MakeTreeRoot();
// The slot of a database type (1 A2L -> 0, 16 DBC -> 1), -1 for other types.
int TreeSlotOfType(int databaseType);

// A database's node with its groups and signals, parented to `root` (not yet put into a
// slot). Component signals and signals that lost their A2L node get no node.
TreeItemPtr BuildDatabaseNode(VxDatabase& database, TreeItem* root);

// A DBC message's text: its name, then " (0x<29-bit ID>)" with an "x" before the ")"
// for an extended frame.
QString DbcMessageText(const QString& name, quint32 id);

// Marks every non-signal node's children: visible when the text is empty or the child's
// text holds it (without case); a visible child makes its ancestors visible.
void MarkSearchMatches(TreeItem& node, const QString& text);

// Groups before signals, then by text without case; 0 when either is missing.
int CompareTreeItems(const TreeItem* a, const TreeItem* b);
