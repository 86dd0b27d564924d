/*
 * Runs the rule from a textChanged handler and writes its result back only when it differs, then
 * places the caret.
 */
#include "app/kit/TextRule.h"

#include <QLineEdit>

#include <algorithm>
#include <memory>

void AttachTextRule(QLineEdit* edit, std::function<QString(const QString&)> rule, TextRuleCaret caret) {
    // setText below fires the change again: one correction at a time.
    auto busy = std::make_shared<bool>(false);
    // The handler's copies are const, so the flag it changes sits behind a shared pointer, which
    // lives as long as the connection.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, rule = std::move(rule), caret, busy] {
        if (*busy) return;
        const QString text = edit->text();
        const QString kept = rule(text);
        if (kept == text) return;
        // Caret and selection are read first because setText loses both.
        const int cursor = edit->cursorPosition();
        const int selStart = edit->selectionStart();
        const int selLength = edit->selectedText().size();
        *busy = true;
        edit->setText(kept);
        *busy = false;
        if (caret == TextRuleCaret::ToEnd) {
            edit->setCursorPosition(kept.size());
        } else if (selStart >= 0 && selLength > 0) {
            const int start = std::min(selStart, static_cast<int>(kept.size()));
            // A selection at 3 of length 5 in a 6-character result keeps start 3 and is cut to
            // length 3.
            edit->setSelection(start, std::min(selLength, static_cast<int>(kept.size()) - start));
        } else {
            edit->setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
        }
    });
}
