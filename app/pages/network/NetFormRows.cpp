#include "app/pages/network/NetFormRows.h"

#include "app/kit/CtrlHost.h"
#include "app/kit/ListEditor.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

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

QHBoxLayout* AddRadioRow(CCtrlHost& host, QObject* groupOwner, std::initializer_list<int> ids, QWidget* parent) {
    auto* row = new QHBoxLayout;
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
    constexpr struct {
        int id;
        UINT text;  // 0: a fixed arrow
    } kButtons[] = {{IDC_LIST_ADD, 348}, {IDC_LIST_DELETE, 349}, {IDC_LIST_MODIFY, 405},
                    {IDC_LIST_UP, 0},    {IDC_LIST_DOWN, 0},     {IDC_LIST_CLEAR, 708}};
    auto* column = new QVBoxLayout;
    for (const auto& b : kButtons) {
        auto* button = host.AddCtrl<QPushButton>(b.id, parent);
        if (b.text) host.BindText(button, b.text);
        else button->setText(b.id == IDC_LIST_UP ? QStringLiteral("↑") : QStringLiteral("↓"));
        column->addWidget(button);
    }
    column->addStretch(1);
    return column;
}
