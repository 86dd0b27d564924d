/*
 * Applies a NumberRule to a line edit at three points: key presses are filtered, text changes are
 * held to the maximum, and leaving the edit applies the whole range. m_correcting keeps the edit's
 * own setText from starting another correction.
 */
#include "app/kit/RangeNumber.h"

#include <QKeyEvent>

CRangeNumber::CRangeNumber(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &CRangeNumber::OnEnChange);
}

void CRangeNumber::SetRule(const NumberRule& rule) {
    m_rule = rule;
    // The text already present may exceed the new maximum.
    OnEnChange();
}

void CRangeNumber::SetRange(std::int64_t min, std::int64_t max) {
    NumberRule r = m_rule;
    r.min = min;
    r.max = max;
    // Starting from the current rule keeps its other settings, such as hex and zeroIsOff.
    SetRule(r);
}

// Leaves the text alone: with a maximum of 255 applied only on leaving, "300" reads as 255 while
// still shown.
std::int64_t CRangeNumber::Value() const { return m_rule.Clamped(m_rule.Read(text())); }

void CRangeNumber::SetValue(std::int64_t value) { setText(m_rule.Text(m_rule.Clamped(value))); }

std::int64_t CRangeNumber::Commit() {
    OnEnKillFocus();
    return Value();
}

void CRangeNumber::OnEnChange() {
    // setText below changes the text again: one correction at a time.
    if (m_correcting) return;
    if (auto fixed = m_rule.WhileTyping(text())) {
        m_correcting = true;
        setText(*fixed);
        setCursorPosition(fixed->size());
        m_correcting = false;
    }
}

void CRangeNumber::OnEnKillFocus() {
    if (auto fixed = m_rule.OnLeaving(text())) {
        m_correcting = true;
        setText(*fixed);
        m_correcting = false;
    }
}

void CRangeNumber::focusOutEvent(QFocusEvent* event) {
    // Corrects first, because QLineEdit emits editingFinished from its own handler and listeners
    // should read the corrected text.
    OnEnKillFocus();
    QLineEdit::focusOutEvent(event);
}

void CRangeNumber::keyPressEvent(QKeyEvent* event) {
    const QString t = event->text();
    // Control codes below 0x20, such as backspace, and Ctrl shortcuts pass this filter.
    if (!m_rule.hex && t.size() == 1 && t.at(0).unicode() >= 0x20 && !(event->modifiers() & Qt::ControlModifier)) {
        // Digits only (a sign where the range has negative values).
        const QChar c = t.at(0);
        if (!c.isDigit() && !(c == QLatin1Char('-') && m_rule.min < 0)) return;
    }
    if (m_rule.hex && t.size() == 1) {
        QChar c = t.at(0);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
        if (c >= QLatin1Char('G') && c <= QLatin1Char('Z')) return;  // not a hex digit: nothing is inserted
        if (m_rule.lowerCase) c = c.toLower();
        if (c != t.at(0)) {
            // QLineEdit inserts the event's text, so a changed letter case needs a new event: 'a'
            // goes on as 'A', or 'A' as 'a' under lowerCase.
            QKeyEvent upper(event->type(), event->key(), event->modifiers(), QString(c), event->isAutoRepeat(),
                            static_cast<ushort>(event->count()));
            QLineEdit::keyPressEvent(&upper);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
