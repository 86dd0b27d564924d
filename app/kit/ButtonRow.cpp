#include "app/kit/ButtonRow.h"

#include "app/kit/CtrlHost.h"

#include <QHBoxLayout>
#include <QPushButton>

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
