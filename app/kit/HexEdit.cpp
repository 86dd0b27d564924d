/*
 * Keeps hexadecimal input well-formed while it is typed, pasted and read back. The shared key
 * handler lets only hex digits through as typed characters and sends keyboard and menu pastes to
 * the virtual OnPaste, so each edit can treat the clipboard its own way. The data edit regroups
 * its text into pairs on each change, completes a lone last digit when focus leaves, and turns the
 * text into bytes on request.
 */
#include "app/kit/HexEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {
bool IsHexDigit(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
int HexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return u - 'A' + 10;
}
}  // namespace

// Pairs are cut anew from the left, so "1 23 4" becomes "12 34" and an odd count leaves a single
// digit at the end.
QString FormatCanDataText(const QString& text) {
    QString plain = text;
    plain.remove(QLatin1Char(' '));
    QString out;
    for (int i = 0; i < plain.size(); i += 2) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += plain.mid(i, 2);
    }
    return out;
}

int ParseCanDataText(const QString& text, int limit, BYTE* out, int outSize) {
    const int n = std::min<int>(limit, text.size());
    int count = 0;
    bool inRun = false;
    unsigned value = 0;
    auto flush = [&] {
        // Bytes beyond outSize are dropped, and a second separator in a row stores nothing because
        // no run is open.
        if (inRun && count < outSize) out[count++] = static_cast<BYTE>(value);
        inRun = false;
        value = 0;
    };
    for (int i = 0; i < n; ++i) {
        if (IsHexDigit(text.at(i))) {
            inRun = true;
            // The mask keeps the last two digits of a run: "123" gives 0x23.
            value = ((value << 4) | static_cast<unsigned>(HexValue(text.at(i)))) & 0xFF;
        } else {
            flush();
        }
    }
    // A run that reaches the end has no separator after it to close it.
    flush();
    return count;
}

void CHexDigitEdit::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_A: selectAll(); return;
        case Qt::Key_C: copy(); return;
        case Qt::Key_V: OnPaste(); return;
        default: break;
        }
    }
    // Catches the platform's other paste keys, which would otherwise reach QLineEdit's own paste.
    if (event == QKeySequence::Paste) {
        OnPaste();
        return;
    }
    const QString t = event->text();
    if (event->key() == Qt::Key_Backspace || t.isEmpty()) {
        // Backspace and keys without a character (arrows, Home, Delete) edit as usual.
        QLineEdit::keyPressEvent(event);
        return;
    }
    for (QChar c : t)
        if (!IsHexDigit(c)) return;  // blanks included
    QLineEdit::keyPressEvent(event);
}

void CHexDigitEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            // The standard action is wired to QLineEdit::paste, which is not virtual; without the
            // disconnect both pastes would run.
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { OnPaste(); });
        }
    }
    menu->exec(event->globalPos());
    delete menu;
}

void CHexEdit::SetMaxChars() {
    setMaxLength(8);
    if (text().size() > 8) setText(text().left(8));
}

void CHexEdit::OnPaste() {
    const QString clip = QApplication::clipboard()->text();
    if (clip.isEmpty()) return;
    for (QChar c : clip) {
        if (c.unicode() == 0) break;
        // Pasting "0x1F" inserts 0, 1 and F. The first digit inserted replaces any selected text.
        if (IsHexDigit(c)) insert(QString(c));  // the length limit applies to each
    }
}

CCANDataEdit::CCANDataEdit(QWidget* parent) : CHexDigitEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &CCANDataEdit::OnEnChange);
    m_before = text();
}

void CCANDataEdit::SetMaxBytes(int n) {
    if (n == 0) {
        setMaxLength(32767);
        return;
    }
    // Two digits per byte and a blank between neighbours: 8 bytes need 23 characters.
    const int limit = 3 * n - 1;
    setMaxLength(limit);
    setText(text().left(limit));
    // setText sends no textChanged when the text stays the same, so the formatting is run here as
    // well.
    OnEnChange();
}

void CCANDataEdit::OnEnChange() {
    if (m_formatting) return;
    const QString current = text();
    // The selection and caret must be read before setText, which moves the caret to the end.
    const int start = selectionStart() >= 0 ? selectionStart() : cursorPosition();
    const int end = selectionStart() >= 0 ? start + selectedText().size() : cursorPosition();
    const QString formatted = FormatCanDataText(current);
    if (formatted != current) {
        // setText sends textChanged, which leads back into this method; the flag ends that inner
        // call at once.
        m_formatting = true;
        setText(formatted);
        m_formatting = false;
        if (formatted.size() > current.size()) {
            // The caret moves on by the blanks added: "123" with the caret at 3 becomes "12 3"
            // with the caret at 4.
            setCursorPosition(std::min<int>(formatted.size(), start + formatted.size() - current.size()));
        } else if (end != start) {
            setSelection(start, end - start);
        } else {
            setCursorPosition(std::min<int>(formatted.size(), start));
        }
    }
    m_before = formatted;
}

void CCANDataEdit::OnEnKillFocus() {
    QString t = text().trimmed();
    const int len = t.size();
    // Lengths 1, 4, 7 and so on end in a lone digit, which gets a leading zero: "12 3" becomes "12
    // 03".
    if ((len + 2) % 3 == 0) t.insert(len - 1, QLatin1Char('0'));
    m_formatting = true;
    setText(t);
    m_formatting = false;
    setCursorPosition(t.size());
}

void CCANDataEdit::focusOutEvent(QFocusEvent* event) {
    OnEnKillFocus();
    CHexDigitEdit::focusOutEvent(event);
}

BOOL CCANDataEdit::GetData(BYTE* data, int* count, int capacity) const {
    // With a null data the capacity is 0, so nothing is written and the count is 0.
    const int n = ParseCanDataText(text(), maxLength(), data, data ? capacity : 0);
    if (count) *count = n;
    return TRUE;
}
