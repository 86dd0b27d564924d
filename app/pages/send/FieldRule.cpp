/*
 * Runs a correction rule over a line edit on two triggers, a changed text and a lost focus, which
 * both end in Apply.
 */
#include "app/pages/send/FieldRule.h"

#include <QEvent>
#include <QLineEdit>

// The edit is also the QObject parent and so deletes this object with itself.
CFieldRule::CFieldRule(QLineEdit* edit, Rule rule) : QObject(edit), m_edit(edit), m_rule(std::move(rule)) {
    connect(edit, &QLineEdit::textChanged, this, [this] { Apply(false); });
    edit->installEventFilter(this);
}

CFieldRule* CFieldRule::Attach(QLineEdit* edit, Rule rule) { return new CFieldRule(edit, std::move(rule)); }

void CFieldRule::Leave() { Apply(true); }

bool CFieldRule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusOut) Apply(true);
    // The event is only observed; returning true would keep the edit from handling its own loss of
    // focus.
    return false;
}

void CFieldRule::Apply(bool leaving) {
    if (m_busy) return;
    const std::wstring text = m_edit->text().toStdWString();
    const std::wstring fixed = m_rule(text, leaving);
    if (fixed == text) return;
    // setText emits textChanged at once; the flag stops the rule from running again on its own
    // result.
    m_busy = true;
    const int caret = m_edit->cursorPosition();
    m_edit->setText(QString::fromStdWString(fixed));
    // Typing goes on at the end; leaving keeps the caret where it was.
    m_edit->setCursorPosition(leaving ? std::min(caret, static_cast<int>(fixed.size())) : static_cast<int>(fixed.size()));
    m_busy = false;
}
