/*
 * Creates push buttons through the control host and lays them out in a new row or in the caller's
 * box. Captions are bound through the host, so they follow a change of language.
 */
#include "app/kit/ButtonRow.h"

#include "app/kit/CtrlHost.h"
#include "app/kit/ListEditor.h"

#include <QHBoxLayout>
#include <QPushButton>

// The returned row has no parent yet; the caller must add it to a layout.
QHBoxLayout* AddButtonRow(CCtrlHost& host, std::initializer_list<int> left, std::initializer_list<int> right) {
    auto* row = new QHBoxLayout;
    const auto add = [&](int id) {
        row->addWidget(host.AddCtrl<QPushButton>(id));
        host.BindTemplateText(id);
    };
    for (int id : left) add(id);
    row->addStretch(1);
    for (int id : right) add(id);
    return row;
}

void AddListButtons(CCtrlHost& host, QBoxLayout* box, QWidget* parent) {
    // A text id of 0 marks the arrow buttons, whose fixed caption needs no translation.
    const std::pair<int, UINT> texts[] = {{IDC_LIST_ADD, 348}, {IDC_LIST_DELETE, 349}, {IDC_LIST_MODIFY, 405},
                                          {IDC_LIST_UP, 0},    {IDC_LIST_DOWN, 0},     {IDC_LIST_CLEAR, 708}};
    for (const auto& [id, text] : texts) {
        auto* b = host.AddCtrl<QPushButton>(id, parent);
        if (text) host.BindText(b, text);
        else b->setText(id == IDC_LIST_UP ? QStringLiteral("↑") : QStringLiteral("↓"));
        box->addWidget(b);
    }
}
