#pragma once
// The two boxes under the tree of an export selection dialog: "全选" checks
// or clears every item, "全展开" expands or collapses every top-level item.
class CCtrlHost;
class QTreeWidget;

void ConnectTreeOptions(CCtrlHost& host, QTreeWidget* tree, int selectAllId, int expandAllId);
