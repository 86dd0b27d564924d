/*
 * Filters keys before QLineEdit handles them: keyPressEvent runs the editing shortcuts directly
 * and puts typed characters to the subclass's Accepts, the same test AcceptsText applies to a
 * whole string.
 */
#include "app/kit/TextFilterEdit.h"

#include <QKeyEvent>

void CFilterEditBase::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_A: selectAll(); return;
        case Qt::Key_C: copy(); return;
        case Qt::Key_V: paste(); return;
        case Qt::Key_X: cut(); return;
        case Qt::Key_Z: undo(); return;
        default: break;
        }
    }
    if (event->key() == Qt::Key_Backspace) {
        // Backspace is asked about as character 8, which is why m_allowed starts out holding 8.
        if (Accepts(8)) QLineEdit::keyPressEvent(event);
        return;
    }
    const QString t = event->text();
    if (!t.isEmpty() && !(event->modifiers() & Qt::ControlModifier) && t.at(0).unicode() >= 0x20) {
        // One refused character drops the whole key event; toUcs4 joins surrogate pairs, so each
        // test sees a full code point.
        for (char32_t c : t.toUcs4())
            if (!Accepts(c)) return;
    }
    QLineEdit::keyPressEvent(event);
}

bool CFilterEditBase::AcceptsText(const QString& text) const {
    for (char32_t c : text.toUcs4())
        if (!Accepts(c)) return false;
    return true;
}

void CASCIIEdit::ExcludeIniChars() {
    for (char32_t c : {U'=', U'\\', U';', U'#'}) m_refused.insert(c);
}

void CCustomEdit::AddAllowedChars(const std::wstring& chars) {
    for (wchar_t c : chars) m_allowed.insert(static_cast<char32_t>(c));
}
