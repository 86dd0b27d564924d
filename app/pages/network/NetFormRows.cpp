#include "app/pages/network/NetFormRows.h"

#include "app/kit/CtrlHost.h"

#include <QHBoxLayout>
#include <QLabel>

QLabel* AddRowLabel(CCtrlHost& host, int labelId, UINT stringId, QWidget* parent) {
    auto* label = host.AddCtrl<QLabel>(labelId, parent);
    if (stringId) host.BindText(label, stringId);
    else host.BindTemplateText(labelId);
    return label;
}

QHBoxLayout* FieldWithTail(QWidget* field, QWidget* tail) {
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(tail);
    return row;
}
