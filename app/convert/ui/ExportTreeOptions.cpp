/*
 * Wires two check boxes to a tree so that one sets the check state of the top-level items and
 * their direct children, and the other expands or collapses the top level.
 */
#include "app/convert/ui/ExportTreeOptions.h"

#include "app/kit/CtrlHost.h"

#include <QCheckBox>
#include <QTreeWidget>

void ConnectTreeOptions(CCtrlHost& host, QTreeWidget* tree, int selectAllId, int expandAllId) {
    // The clicked signal comes from the user alone, so a dialog may preset the box with setChecked
    // and keep its items' own ticks. With the tree as context, the connection ends when the tree
    // is destroyed.
    QObject::connect(host.Ctrl<QCheckBox>(selectAllId), &QCheckBox::clicked, tree, [tree](bool on) {
        const Qt::CheckState state = on ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = tree->topLevelItem(i);
            root->setCheckState(0, state);
            for (int k = 0; k < root->childCount(); ++k) root->child(k)->setCheckState(0, state);
        }
    });
    QObject::connect(host.Ctrl<QCheckBox>(expandAllId), &QCheckBox::clicked, tree, [tree](bool on) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(on);
    });
}
