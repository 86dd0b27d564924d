/*
 * Changes the control of one field row to a different value and predicts what the saved document
 * should hold. The control must be reachable; then the field's kind decides how the next value is
 * picked, and most kinds enter it through the dialog input helpers. An early return leaves done
 * false, meaning nothing was changed. Choices stored in another form are translated through the
 * row table before the prediction is returned.
 */
#include "testkit/pages/FieldDrive.h"

#include "app/kit/CtrlUtility.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageRowOracle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace testkit {

namespace {

// The user can reach it: shown and enabled (with every parent).
bool Reachable(const QWidget* w) {
    if (!w || !w->isEnabled()) return false;
    // isEnabled already accounts for disabled parents, but isHidden speaks for one widget alone,
    // so the chain is walked.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->isHidden()) return false;
    return true;
}

// A choice the document holds as a word or another number: the row table's.
void StoredFormOfChoice(const FieldInfo& f, std::int64_t value, bool jsonDocument, FieldEdit& edit) {
    const StoredForm& form = StoredFormOf(f.key);
    if (form.kind != StoredForm::Kind::Mapped) return;
    const std::optional<std::string> stored = form.Of(value);
    // An unmapped value makes the prediction unknown, and a mapped one does not turn a masked
    // field's unknown back into known.
    edit.valueKnown = stored.has_value() && edit.valueKnown;
    if (stored) edit.expected = SpelledValue(*stored, jsonDocument);
}

}  // namespace

FieldEdit EditField(const QObject* root, const FieldInfo& f, bool jsonDocument) {
    const QObject* scope = f.within ? f.within : root;
    FieldEdit edit;
    QWidget* ctrl = FindCtrlById(scope, f.ctrlId);
    if (!Reachable(ctrl)) return edit;
    switch (f.kind) {
    case FieldKind::Check: {
        auto* box = qobject_cast<QAbstractButton*>(ctrl);
        if (!box) return edit;
        const bool on = !box->isChecked();
        ClickIn(scope, f.ctrlId);
        edit.done = true;
        // A field with a bit number is part of a larger value, so "1" or "0" would not be the
        // whole of it.
        edit.valueKnown = f.bit < 0;
        edit.expected = on ? "1" : "0";
        break;
    }
    case FieldKind::Combo: {
        auto* combo = qobject_cast<QComboBox*>(ctrl);
        if (!combo || combo->count() < 2) return edit;
        // Wraps at the end: with 3 items, index 2 goes to 0. No selection (-1) counts as 0 and
        // goes to 1.
        const int next = (std::max(combo->currentIndex(), 0) + 1) % combo->count();
        const DWORD value = combo->itemData(next).toUInt();
        ChooseIn(scope, f.ctrlId, value);
        edit.done = true;
        edit.valueKnown = f.mask == 0;  // masked: the member's other bits stay
        edit.expected = std::to_string(value);
        StoredFormOfChoice(f, value, jsonDocument, edit);
        break;
    }
    case FieldKind::Radio: {
        for (const RadioItem& r : f.radios) {
            QWidget* w = FindCtrlById(scope, r.ctrlId);
            auto* radio = qobject_cast<QAbstractButton*>(w);
            // Takes the first radio button that is unchecked and reachable; if there is none, done
            // stays false.
            if (!radio || radio->isChecked() || !Reachable(w)) continue;
            ClickIn(scope, r.ctrlId);
            edit.done = true;
            edit.valueKnown = true;
            edit.expected = std::to_string(r.value);
            StoredFormOfChoice(f, r.value, jsonDocument, edit);
            break;
        }
        break;
    }
    case FieldKind::Number: {
        auto* number = qobject_cast<CRangeNumber*>(ctrl);
        if (!number || number->isReadOnly() || f.rule.min == f.rule.max) return edit;
        const std::int64_t now = number->Value();
        // Steps down only at the top of the range: with a maximum of 100, 100 becomes 99 and 5
        // becomes 6.
        const std::int64_t next = now < f.rule.max ? now + 1 : now - 1;
        TypeInto(scope, f.ctrlId, f.rule.Text(next));
        edit.done = true;
        edit.valueKnown = true;
        // The document holds the scaled number: 6 shown with a scale of 10 is expected as "60".
        edit.expected = std::to_string(next * f.scale);
        break;
    }
    case FieldKind::Text:
    case FieldKind::Password: {
        auto* line = qobject_cast<QLineEdit*>(ctrl);
        if (!line || line->isReadOnly()) return edit;
        QString text = line->text();
        const QChar add = f.chars && *f.chars ? QChar(static_cast<char16_t>(f.chars[0])) : QLatin1Char('x');
        if (f.maxChars > 0 && text.size() >= f.maxChars) text.chop(1);
        QString next = text + add;
        // Dropping a character for room can bring back the old text: with a limit of 4, "abcx"
        // becomes "abc" and then "abcx" again, so "abcy" is typed.
        if (next == line->text()) next = text + (add == QLatin1Char('x') ? QLatin1Char('y') : QChar(f.chars[1]));
        TypeInto(scope, f.ctrlId, next);
        edit.done = true;
        (void)jsonDocument;
        break;
    }
    case FieldKind::Ip: {
        auto* ip = qobject_cast<CIpAddressEdit*>(ctrl);
        if (!ip) return edit;
        const std::uint32_t now = ip->IsBlank() ? 0 : ip->Address();
        // Keeps the upper three bytes and moves the lowest within 1 to 255, never to the same
        // value: 0 gives 2, 253 gives 255, 254 gives 1.
        ip->SetAddress((now & 0xFFFFFF00u) | (((now & 0xFF) + 1) % 255 + 1));
        emit ip->AddressChanged();
        edit.done = true;
        break;
    }
    }
    return edit;
}

}  // namespace testkit
