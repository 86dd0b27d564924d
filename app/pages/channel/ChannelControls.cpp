#include "app/pages/channel/ChannelControls.h"

#include "app/pages/logic/ClassicChannelRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace {
constexpr UINT kStrCalc = 356;
constexpr UINT kStrTerm = 354;
}  // namespace

QGridLayout* BuildClassicChannel(CCtrlHost& host, QWidget* parent, const ClassicChannelIds& ids, QLineEdit* value,
                                 UINT customText) {
    auto* grid = new QGridLayout(parent);
    grid->addWidget(host.AddCtrl<QCheckBox>(ids.enable, parent), 0, 0);
    if (ids.rateLabel) {
        grid->addWidget(host.AddCtrl<QLabel>(ids.rateLabel, parent), 0, 1);
        host.BindTemplateText(ids.rateLabel);
    }
    grid->addWidget(host.AddCtrl<QComboBox>(ids.rate, parent), 0, 2);
    grid->addWidget(host.AddCtrl<QCheckBox>(ids.custom, parent), 0, 3);
    grid->addWidget(value, 0, 4);
    grid->addWidget(host.AddCtrl<QPushButton>(ids.calc, parent), 0, 5);
    if (ids.modeLabel) {
        grid->addWidget(host.AddCtrl<QLabel>(ids.modeLabel, parent), 1, 1);
        host.BindTemplateText(ids.modeLabel);
    }
    grid->addWidget(host.AddCtrl<QComboBox>(ids.mode, parent), 1, 2);
    grid->addWidget(host.AddCtrl<QCheckBox>(ids.term, parent), 1, 3, 1, 3);
    grid->setColumnStretch(6, 1);
    host.BindCombo(ids.mode, CanWorkModeTable(), 0);
    host.BindText(ids.custom, customText);
    host.BindText(ids.calc, kStrCalc);
    host.BindText(ids.term, kStrTerm);
    return grid;
}

void FilterEditText(QLineEdit* edit, std::function<std::wstring(const std::wstring&)> clean) {
    auto busy = std::make_shared<bool>(false);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, busy, clean = std::move(clean)] {
        if (*busy) return;
        const QString kept = QString::fromStdWString(clean(edit->text().toStdWString()));
        if (kept == edit->text()) return;
        *busy = true;
        const int cursor = edit->cursorPosition();
        edit->setText(kept);
        edit->setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
        *busy = false;
    });
}
