/*
 * Builds small form rows: each function creates its controls through the host and returns a label
 * or layout that the caller must still place.
 */
#include "app/pages/network/NetFormRows.h"

#include "app/kit/ButtonRow.h"
#include "app/kit/CtrlHost.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

QLabel* AddRowLabel(CCtrlHost& host, int labelId, UINT stringId, QWidget* parent) {
    auto* label = host.AddCtrl<QLabel>(labelId, parent);
    if (stringId) host.BindText(label, stringId);
    else host.BindTemplateText(labelId);
    return label;
}

QHBoxLayout* FieldWithTail(QWidget* field, QWidget* tail) {
    // Made without a parent, so the caller owns the layout until it is added to another one.
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(tail);
    return row;
}

QHBoxLayout* AddRadioRow(CCtrlHost& host, QObject* groupOwner, std::initializer_list<int> ids, QWidget* parent) {
    auto* row = new QHBoxLayout;
    // An explicit group keeps this row exclusive on its own; Qt's automatic exclusivity would join
    // it with other radio buttons of the same parent.
    auto* group = new QButtonGroup(groupOwner);
    for (int id : ids) {
        auto* radio = host.AddCtrl<QRadioButton>(id, parent);
        group->addButton(radio);
        row->addWidget(radio);
    }
    row->addStretch(1);
    return row;
}

QVBoxLayout* AddListButtonColumn(CCtrlHost& host, QWidget* parent) {
    auto* column = new QVBoxLayout;
    AddListButtons(host, column, parent);
    column->addStretch(1);
    return column;
}
