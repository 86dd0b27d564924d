/*
 * Builds small layout and edit helpers and attaches the rules that clean host names and remote
 * addresses. A remote address is cleaned in two stages: separators are trimmed on each change, and
 * the full host-name clean-up waits until the edit is left, so half-typed text isn't rewritten too
 * early. The connections belong to the edit itself, so they end with it and callers have nothing
 * to release.
 */
#include "app/pages/network/ClassicNetEdits.h"

#include "foundation/Utility.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"

#include <QHBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

FieldInfo CheckFieldInfo(int ctrlId) {
    FieldInfo f;
    f.kind = FieldKind::Check;
    f.ctrlId = ctrlId;
    return f;
}


QHBoxLayout* EditWithUnit(QWidget* edit, QWidget* unit) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(unit);
    row->addStretch(1);
    return row;
}

void AllowHostNameChars(CCustomEdit* edit) {
    if (edit) edit->AddAllowedChars(kHostNameChars);
}

// The digit count only limits the width: 5 digits give the width of "00000" in the edit's font
// plus 16 pixels for frame and margins. The values accepted come from the rule alone.
CRangeNumber* AddDecimalEdit(CCtrlHost& host, int ctrlId, const NumberRule& rule, int digits, QWidget* parent) {
    auto* edit = host.AddCtrl<CRangeNumber>(ctrlId, parent);
    edit->SetRule(rule);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 16);
    return edit;
}

QString TrimRemoteAddress(const QString& text) {
    auto trimmed = [](QChar c) { return c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('\\'); };
    int start = 0;
    int end = static_cast<int>(text.size());
    while (start < end && trimmed(text.at(start))) ++start;
    while (end > start && trimmed(text.at(end - 1))) --end;
    return text.mid(start, std::min(end - start, kHostNameMaxChars));
}

void SanitizeHostNameOnLeave(QLineEdit* edit) {
    if (!edit) return;
    // Only what the user typed since entering is made a host name: passing
    // through the edit leaves a stored text as it is.
    auto typed = std::make_shared<bool>(false);
    // Qt sends textEdited for user input only, not for setText, so loading a stored address
    // doesn't set the flag. Both lambdas share the flag, which lives as long as the connections.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [typed] { *typed = true; });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, typed] {
        // Reading the flag also clears it: Return followed by the loss of focus sends
        // editingFinished twice, and the second one does nothing.
        if (!std::exchange(*typed, false)) return;
        const QString clean = QString::fromStdWString(SanitizeHostName(edit->text().toStdWString()));
        if (clean != edit->text()) edit->setText(clean);
    });
}

void AttachRemoteAddressRules(QLineEdit* edit) {
    if (!edit) return;
    AttachTextRule(edit, TrimRemoteAddress, TextRuleCaret::Keep);
    SanitizeHostNameOnLeave(edit);
}
