/*
 * Moves values between record members and Qt controls, one FieldInfo row at a time. BuildRow
 * creates a row's controls, PrepareField then gives them limits, items, texts and signal handlers,
 * and after that the show functions serve a load and the read functions a save. What must outlast
 * a call, such as the bytes of a kept text, the edited flag or the label naming refused
 * characters, sits in dynamic properties on the controls themselves. Text is converted through the
 * reading of the host's document in both directions, and text that would not survive the round
 * trip is kept as bytes beside the control.
 */
#include "app/kit/FieldTable.h"

#include "foundation/ResourceText.h"
#include "foundation/Utility.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "platform/NumText.h"

#include "app/config/ConfigText.h"
#include "app/config/IDeviceCfg.h"
#include "platform/CodePage.h"

#include <QAbstractButton>
#include <QAction>
#include <QScopeGuard>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

// Fields not set here keep their defaults, so the row has no key and a scale of 1.
FieldInfo NumberFieldInfo(int ctrlId, const NumberRule& rule, int labelId) {
    FieldInfo f;
    f.kind = FieldKind::Number;
    f.ctrlId = ctrlId;
    f.labelId = labelId;
    f.rule = rule;
    return f;
}

namespace fieldkit {

namespace {

QLineEdit* EditOf(CCtrlHost& host, const FieldInfo& f) { return host.Ctrl<QLineEdit>(f.ctrlId); }

// Without a toggle, or while its box is unticked, the text is masked.
void SetEchoFromToggle(CCtrlHost& host, const FieldInfo& f) {
    auto* edit = host.GetDlgItem(f.ctrlId) ? EditOf(host, f) : nullptr;
    auto* show = f.toggleId ? host.Ctrl<QCheckBox>(f.toggleId) : nullptr;
    if (edit) edit->setEchoMode(show && show->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// What the kept text of a control is held under.
constexpr char kKeptBytes[] = "keptText";
// What the control showed right after the load. The kept bytes count only while the control still
// shows exactly this.
constexpr char kKeptShown[] = "keptTextShown";
constexpr char kShowingLoaded[] = "showingLoadedText";
// An object name, not a property like its neighbours: KeptMarkOf finds the QAction by it.
constexpr char kKeptMark[] = "keptMark";
constexpr char kKeptTip[] = "keptTip";
// Set from textEdited, which Qt emits for the user's typing but not for setText, and cleared by
// ShowText.
constexpr char kEdited[] = "editedSinceLoad";
constexpr UINT kStrKeptText = 4891;

// The control's text as it shows it: an edit's, an address's.
QString ShownOf(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* ip = qobject_cast<const CIpAddressEdit*>(control)) return ip->IsBlank() ? QString() : ip->Text();
    return {};
}

// The edit that carries the mark: the control, or the last field of an address.
QLineEdit* MarkHolder(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit;
    const QList<QLineEdit*> fields = control ? control->findChildren<QLineEdit*>() : QList<QLineEdit*>();
    return fields.isEmpty() ? nullptr : fields.last();
}

// The const_cast only serves MarkHolder's signature; nothing is changed on this path.
QAction* KeptMarkOf(const QWidget* control) {
    const QLineEdit* holder = MarkHolder(const_cast<QWidget*>(control));
    return holder ? holder->findChild<QAction*>(kKeptMark, Qt::FindDirectChildrenOnly) : nullptr;
}

// The mark is shown while the control shows the text the load kept.
void UpdateKeptMark(QWidget* control) {
    if (QAction* mark = KeptMarkOf(control))
        mark->setVisible(control->property(kKeptBytes).isValid() &&
                         control->property(kKeptShown).toString() == ShownOf(control));
}

// Makes the mark at most once per control. A later load finds the action by its name and returns
// early, so the signals are not connected a second time.
void MarkKept(CCtrlHost& host, QWidget* control) {
    QLineEdit* holder = MarkHolder(control);
    if (!holder || KeptMarkOf(control)) return;
    auto* mark = new QAction(holder->style()->standardIcon(QStyle::SP_MessageBoxWarning), QString(), holder);
    mark->setObjectName(kKeptMark);
    holder->addAction(mark, QLineEdit::TrailingPosition);
    // The tip id is read from the property on each run, so a retext uses the tip of the latest
    // load, not the one in force when the mark was made.
    host.BindRetext(mark, [mark, control] {
        const UINT tip = control->property(kKeptTip).toUInt();
        mark->setToolTip(QString::fromStdWString(LoadLangString(tip ? tip : kStrKeptText)));
    });
    // Listens to the whole control, not to the holder: an address carries the mark in its last
    // field, but a change in any field has to update it. The mark is the context object, so the
    // connection ends with it.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        QObject::connect(edit, &QLineEdit::textChanged, mark, [control] { UpdateKeptMark(control); });
    else if (auto* ip = qobject_cast<CIpAddressEdit*>(control))
        QObject::connect(ip, &CIpAddressEdit::AddressChanged, mark, [control] { UpdateKeptMark(control); });
}

}  // namespace

void PrepareField(CCtrlHost& host, const FieldInfo& f) { PrepareField(host, f, host); }

// Meant to run once per control, after the controls exist: it connects signals, and a second call
// would connect them again.
void PrepareField(CCtrlHost& host, const FieldInfo& f, CCtrlHost& texts) {
    // The template text of one of the host's controls, bound where the texts live.
    auto templateText = [&host, &texts](int ctrlId) {
        if (&texts == &host) {
            host.BindTemplateText(ctrlId);
        } else if (QWidget* ctrl = host.GetDlgItem(ctrlId)) {
            // The text id comes from the template of the host that owns the control, while the
            // binding is made on the other host.
            texts.BindText(ctrl, ResTextId(host.TemplateId(), ctrlId));
        } else {
            ReportMissingCtrl(host.HostWidget(), ctrlId, "QWidget");
        }
    };
    switch (f.kind) {
    case FieldKind::Check:
        if (!f.ownText) templateText(f.ctrlId);
        break;
    case FieldKind::Combo:
        if (f.pageItems) break;
        if (auto* combo = host.Ctrl<QComboBox>(f.ctrlId)) {
            if (f.itemFormat) {
                // Numbers with a unit: no text to follow the language.
                combo->clear();
                // With the format "%d bps" an item of value 9600 reads "9600 bps". The cast
                // matches the int that %d expects.
                for (const ComboItem& item : f.options)
                    AddComboItem(combo, item.value, QString::fromStdWString(plat::WFormat(f.itemFormat, static_cast<int>(item.value))));
                // An index of -1 selects nothing, which is all an empty combo can take.
                combo->setCurrentIndex(combo->count() ? 0 : -1);
            } else {
                texts.BindCombo(combo, f.options, f.options.empty() ? 0 : f.options.front().value);
            }
        }
        break;
    case FieldKind::Number:
        if (auto* edit = host.Ctrl<CRangeNumber>(f.ctrlId)) edit->SetRule(f.rule);
        break;
    case FieldKind::Radio:
        if (!f.ownText)
            for (const RadioItem& r : f.radios) templateText(r.ctrlId);
        break;
    case FieldKind::Ip: break;
    case FieldKind::Password:
        if (f.toggleId) {
            templateText(f.toggleId);
            if (auto* show = host.Ctrl<QCheckBox>(f.toggleId)) {
                // What the user ticks, and what a page sets: the edit follows the box.
                QObject::connect(show, &QCheckBox::toggled, show, [&host, f] { SetEchoFromToggle(host, f); });
            }
        }
        // Called once directly because toggled fires only on a change: without this the password
        // would be readable until its box is first used.
        SetEchoFromToggle(host, f);
        [[fallthrough]];
    case FieldKind::Text:
        if (auto* edit = EditOf(host, f)) {
            // Connected before the handlers below, and Qt runs slots in the order of their
            // connection, so the length limit is worked out from the text left after refused
            // characters are taken out.
            RefuseWhatTheDocumentCannotHold(texts, edit, f.encodedText);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { edit->setProperty(kEdited, true); });
            if (f.maxChars > 0) {
                edit->setMaxLength(f.maxChars);
                // The limit is the typing's: a longer text a load showed stays whole
                // and may only get shorter, down to the limit.
                const int limit = f.maxChars;
                // With a limit of 10 and a loaded text of 14 characters, deleting three sets the
                // maximum to 11; once 8 are left it settles at 10.
                QObject::connect(edit, &QLineEdit::textEdited, edit,
                                 [edit, limit] { edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size()))); });
            }
        }
        if (f.chars) {
            if (auto* custom = host.Ctrl<CCustomEdit>(f.ctrlId)) custom->AddAllowedChars(f.chars);
        }
        break;
    }
    if (f.labelId) templateText(f.labelId);
}

void ShowNumber(CCtrlHost& host, const FieldInfo& f, std::int64_t value) {
    switch (f.kind) {
    case FieldKind::Check:
        // A negative bit means the whole member decides. Otherwise one bit is picked out: a member
        // of 6 (binary 110) ticks the box of bit 1 and unticks that of bit 0.
        if (auto* box = host.Ctrl<QCheckBox>(f.ctrlId)) box->setChecked(f.bit < 0 ? value != 0 : ((value >> f.bit) & 1) != 0);
        break;
    case FieldKind::Combo:
        // Only the bits the items describe are compared: with a mask of 0x0F a member of 0x35
        // selects the item of value 5. ReadNumber puts the other bits back.
        if (f.mask) value &= f.mask;
        if (auto* combo = host.Ctrl<QComboBox>(f.ctrlId)) {
            // Runs before the search, so that a choice kept by an earlier load is not taken for an
            // offered item.
            DropKeptChoice(combo);
            bool offered = false;
            for (int i = 0; i < combo->count() && !offered; ++i)
                offered = combo->itemData(i).toUInt() == static_cast<DWORD>(value);
            // Tested before pageItems, so a row with both flags selects its first item. With no
            // items at all there is nothing to select and the next cases decide.
            if (!offered && f.orFirst && combo->count() > 0) {
                combo->setCurrentIndex(0);
            } else if (!offered && !f.pageItems) {
                // Shown and kept as it stands: saving the item chosen before would change it unasked.
                // (The items a page offers follow the model or the device: what they lack, the
                // model does not take, and the page chooses for it.)
                const QString shown = f.itemFormat ? QString::fromStdWString(plat::WFormat(f.itemFormat, static_cast<int>(value)))
                                                   : QString::number(value);
                ShowKeptChoice(combo, QVariant(static_cast<uint>(value)), shown);
            } else {
                // Reached when an item has the value, and also for a PageItems row that lacks it.
                SelectComboByData(combo, static_cast<DWORD>(value));
            }
        }
        break;
    case FieldKind::Number:
        // Integer division drops the remainder: with a scale of 60 a member of 120 shows 2, and so
        // does one of 150.
        if (auto* edit = host.Ctrl<CRangeNumber>(f.ctrlId)) edit->SetValue(f.scale > 1 ? value / f.scale : value);
        break;
    case FieldKind::Radio: {
        // A value no button has counts as "on": the first button of a value other than 0.
        const RadioItem* pick = nullptr;
        // This loop runs to the end, so of two buttons with the same value the last is picked; the
        // fallback loop after it holds on to the first it finds. With buttons of 0 and 1, a member
        // of 5 ticks the button of value 1.
        for (const RadioItem& r : f.radios)
            if (r.value == value) pick = &r;
        for (const RadioItem& r : f.radios)
            if (!pick && r.value != 0) pick = &r;
        // Still nothing picked means that no button has a value other than 0, so the first one is
        // ticked.
        if (!pick && !f.radios.empty()) pick = &f.radios.front();
        if (pick) {
            if (auto* radio = host.Ctrl<QRadioButton>(pick->ctrlId)) radio->setChecked(true);
        }
        break;
    }
    case FieldKind::Ip:
        if (auto* ip = host.Ctrl<CIpAddressEdit>(f.ctrlId)) ip->SetAddress(static_cast<std::uint32_t>(value));
        break;
    default: break;
    }
}

// Changes nothing in the record itself: the caller passes the member's present value as old and
// stores the result. Only Bit and masked Combo rows use old.
std::int64_t ReadNumber(CCtrlHost& host, const FieldInfo& f, std::int64_t old) {
    switch (f.kind) {
    case FieldKind::Check: {
        auto* box = host.Ctrl<QCheckBox>(f.ctrlId);
        const bool on = box && box->isChecked();
        if (f.bit < 0) return on ? 1 : 0;
        const std::int64_t mask = std::int64_t{1} << f.bit;
        // With old at 5 (binary 101) and bit 1, a ticked box gives 7 and an unticked one leaves 5.
        // The mask is built in 64 bits, so bits above 31 can be named too.
        return on ? (old | mask) : (old & ~mask);
    }
    case FieldKind::Combo: {
        auto* combo = host.Ctrl<QComboBox>(f.ctrlId);
        const std::int64_t chosen = combo ? static_cast<std::int64_t>(GetComboSelData(combo)) : 0;
        // With old at 0x35, a mask of 0x0F and a chosen item of 2, the result is 0x32: the high
        // bits stay, the low ones are replaced.
        return f.mask ? (old & ~f.mask) | (chosen & f.mask) : chosen;
    }
    case FieldKind::Number: {
        auto* edit = host.Ctrl<CRangeNumber>(f.ctrlId);
        // The reverse of the division in ShowNumber: a shown 2 with a scale of 60 is stored as
        // 120.
        return (edit ? edit->Commit() : 0) * f.scale;
    }
    case FieldKind::Radio: {
        for (const RadioItem& r : f.radios) {
            auto* radio = host.Ctrl<QRadioButton>(r.ctrlId);
            if (radio && radio->isChecked()) return r.value;
        }
        // With no button checked the first one's value is taken, and a row without buttons gives
        // 0.
        return f.radios.empty() ? 0 : f.radios.front().value;
    }
    case FieldKind::Ip: {
        auto* ip = host.Ctrl<CIpAddressEdit>(f.ctrlId);
        return ip ? static_cast<std::int64_t>(ip->Address()) : 0;
    }
    default: return 0;
    }
}

void ShowText(CCtrlHost& host, const FieldInfo& f, const std::wstring& text) {
    // The one way a text is shown: a byte the code page does not decode as the replacement mark.
    const QString t = QString::fromStdWString(plat::ShownText(text));
    if (f.kind == FieldKind::Ip) {
        auto* ip = host.Ctrl<CIpAddressEdit>(f.ctrlId);
        // SetText returns false for a text it does not take as an address. The control is then
        // given a defined state, so the address of an earlier load does not stay on screen.
        if (ip && !ip->SetText(t)) {
            if (f.blankIsZero) ip->SetAddress(0);
            else ip->Clear();
        }
        return;
    }
    auto* edit = EditOf(host, f);
    if (!edit) return;
    // A password shown while it was typed is hidden again once another one is loaded.
    if (f.kind == FieldKind::Password && f.toggleId)
        if (auto* show = host.Ctrl<QCheckBox>(f.toggleId)) show->setChecked(false);
    // Set before the text, because setText emits textChanged at once and handlers of that signal
    // may ask IsShowingLoadedText.
    edit->setProperty(kShowingLoaded, true);
    edit->setProperty(kEdited, QVariant());
    // What a refusal said was of the text typed before.
    if (QLabel* word = RefusalWord(edit)) word->hide();
    // Clears the flag on both ways out, the early return of limited fields and the plain end.
    const auto shown = qScopeGuard([edit] { edit->setProperty(kShowingLoaded, QVariant()); });
    if (f.maxChars > 0) {
        // Shown whole, however long: nothing changes without an edit. (Raised
        // before the text is set, so that the old text is not cut on the way.)
        const int whole = std::max(f.maxChars, static_cast<int>(t.size()));
        // setMaxLength cuts a text that is too long, so the old text counts here as well. With a
        // limit of 10, an old text of 20 and a new one of 12, the maximum goes to 20 and then,
        // once the new text is in, to 12.
        edit->setMaxLength(std::max(whole, static_cast<int>(edit->text().size())));
        edit->setText(t);
        edit->setMaxLength(whole);
        return;
    }
    edit->setText(t);
}

std::wstring ReadText(CCtrlHost& host, const FieldInfo& f) {
    if (f.kind == FieldKind::Ip) {
        auto* ip = host.Ctrl<CIpAddressEdit>(f.ctrlId);
        if (!ip) return {};
        // Groups as (blankIsZero or not blank) ? text : empty, so a blank address gives an empty
        // text only when blankIsZero is off.
        return f.blankIsZero || !ip->IsBlank() ? ip->Text().toStdWString() : std::wstring();
    }
    auto* edit = EditOf(host, f);
    if (!edit) return {};
    QString t = edit->text();
    // A loaded text that held a line break therefore differs when LoadText reads it back, and its
    // bytes are kept instead of being saved without the break.
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t.toStdWString();
}

std::span<const ComboItem> LastingItems(const std::vector<ComboItem>& items) {
    static std::list<std::vector<ComboItem>> kept;  // nodes never move
    // An equal list is handed out again instead of being stored twice, so repeated loads with the
    // same items add nothing. Entries are not changed once stored, because spans given out earlier
    // point into them.
    for (const std::vector<ComboItem>& k : kept) {
        // This form of std::equal also compares the lengths, so a list that merely begins like
        // another does not match it.
        if (std::equal(k.begin(), k.end(), items.begin(), items.end(), [](const ComboItem& a, const ComboItem& b) {
                return a.value == b.value && a.stringId == b.stringId;
            }))
            return k;
    }
    return kept.emplace_back(items);
}

// A host without a document reads as the legacy code page.
plat::TextReading TextReadingOf(const CCtrlHost& host) {
    const IDeviceCfg* cfg = host.TextDocument();
    return cfg ? cfg->DocumentForm().reading : plat::TextReading::Legacy;
}

std::string TextToRecord(const CCtrlHost& host, const std::wstring& text) {
    return TypedConfigValue(text, TextReadingOf(host));
}

std::wstring TextFromRecord(const CCtrlHost& host, const std::string& text) {
    return ShownConfigValue(text, TextReadingOf(host));
}

std::wstring TextFromRecord(const CCtrlHost& host, const std::wstring& text) {
    // The legacy reading is the wide text itself; another reads its bytes.
    const plat::TextReading reading = TextReadingOf(host);
    // For another reading the wide text is first turned back into its bytes, which are then
    // decoded in the document's own reading.
    return reading == plat::TextReading::Legacy ? text : ShownConfigValue(plat::WideToLegacy(text), reading);
}

std::wstring WideTextToRecord(const CCtrlHost& host, const std::wstring& text) {
    const plat::TextReading reading = TextReadingOf(host);
    // Under UTF-8 a typed "é" becomes the bytes C3 A9, and the member holds the legacy reading of
    // those two bytes, not the letter itself. TextFromRecord undoes this on load.
    return reading == plat::TextReading::Legacy ? text
                                                : plat::LegacyToWideKeepingBytes(TypedConfigValue(text, reading));
}

namespace {

constexpr UINT kStrRefused = 5144;        // "%s": the characters not taken
constexpr UINT kStrRefusedMasked = 5145;  // behind a password's mask: no character named
// One name with two uses: on the edit the property holds the pointer to its QLabel, on that label
// it holds the string of refused characters.
constexpr char kRefusalWord[] = "refusalWord";

// The layout below `root` that holds `w` itself.
QLayout* LayoutHolding(QLayout* root, QWidget* w) {
    // Also ends the recursion: itemAt(i)->layout() is null for an item that is a widget or a
    // spacer.
    if (!root) return nullptr;
    if (root->indexOf(w) >= 0) return root;
    for (int i = 0; i < root->count(); ++i)
        if (QLayout* held = LayoutHolding(root->itemAt(i)->layout(), w)) return held;
    return nullptr;
}

// The word's text in the language shown: the characters it names, or behind a
// password's mask only that one was not taken.
void SayRefused(QLabel* word, const QLineEdit* edit) {
    const QString named = word->property(kRefusalWord).toString();
    word->setText(edit->echoMode() != QLineEdit::Normal
                      ? QString::fromStdWString(LoadLangString(kStrRefusedMasked))
                      : QString::fromStdWString(FillPlaceholders(LoadLangString(kStrRefused), {named.toStdWString()})));
}

// The word beside an edit that says what it did not take: made on its first
// refusal, the edit and the word under it then share the edit's place in its
// layout, the word wrapped to the edit's width (the form grows no wider).
QLabel* RefusalWordOf(CCtrlHost& host, QLineEdit* edit) {
    if (auto* word = edit->property(kRefusalWord).value<QLabel*>()) return word;
    QWidget* parent = edit->parentWidget();
    QLayout* holder = parent ? LayoutHolding(parent->layout(), edit) : nullptr;
    // An edit that is in no layout gets no word; the caller has already taken the refused
    // characters out by then.
    if (!holder) return nullptr;
    // Read before the move, because giving the edit a new parent hides it and takes the focus
    // away.
    const bool focused = edit->hasFocus();
    auto* pair = new QWidget(parent);
    auto* row = new QVBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // replaceWidget hands back the old layout item, which is then the caller's to delete. The edit
    // itself lives on and moves into the pair below.
    delete holder->replaceWidget(edit, pair);
    row->addWidget(edit);
    // Taken into the pair, the edit is shown and keeps the focus the user typed with.
    edit->show();
    if (focused) edit->setFocus();
    auto* word = new QLabel(pair);
    word->setObjectName(QStringLiteral("refusedWord"));
    word->setWordWrap(true);
    row->addWidget(word);
    pair->show();
    edit->setProperty(kRefusalWord, QVariant::fromValue(word));
    host.BindRetext(word, [word, edit] { SayRefused(word, edit); });
    return word;
}

}  // namespace

void RefuseWhatTheDocumentCannotHold(CCtrlHost& host, QLineEdit* edit, bool encoded) {
    // Whether the host's document holds the character as it is typed (IDeviceCfg::HoldsTextChar).
    const auto holds = [&host, encoded](wchar_t c) {
        // Looked up for each character and not once at connection, so a document changed in the
        // meantime is respected. The host is captured by reference and has to outlive the edit's
        // connection.
        const IDeviceCfg* cfg = host.TextDocument();
        return cfg ? cfg->HoldsTextChar(c, encoded) : plat::CanWrite(c, plat::TextReading::Legacy);
    };
    // The setText below does not emit textEdited, so this handler does not call itself. It does
    // emit textChanged, which the kept mark and the enable rules listen to.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&host, edit, holds](const QString& typed) {
        QString held, refused;
        int caret = edit->cursorPosition();
        // Split into whole code points, so that a character stored as two UTF-16 units is not
        // judged by its halves.
        const QVector<uint> chars = typed.toUcs4();
        int at = 0;  // UTF-16 units before the character
        for (uint c : chars) {
            const int units = c > 0xFFFF ? 2 : 1;
            const QString one = QString::fromUcs4(&c, 1);
            if (holds(static_cast<wchar_t>(c))) {
                held += one;
            } else {
                if (!refused.contains(one)) refused += one;
                // Only characters refused before the cursor move it back. Pasting "a=b" where '='
                // is not held leaves the cursor at 3; '=' stands at 1, so it goes to 2, behind the
                // "b" of "ab".
                if (at < edit->cursorPosition()) caret -= units;
            }
            at += units;
        }
        // A text taken in full is left alone: setText would clear the undo history and send the
        // cursor to the end.
        if (held == typed) return;
        edit->setText(held);
        edit->setCursorPosition(std::max(caret, 0));
        // The word names every character refused since it appeared, until the
        // field is loaded again; a password's mask hides which they were.
        QLabel* word = RefusalWordOf(host, edit);
        if (!word) return;
        // A word hidden by a load starts afresh; one still showing has the newly refused
        // characters added to those it already names.
        QString named = word->isHidden() ? QString() : word->property(kRefusalWord).toString();
        for (const uint c : refused.toUcs4())
            if (!named.contains(QString::fromUcs4(&c, 1))) named += QString::fromUcs4(&c, 1);
        word->setProperty(kRefusalWord, named);
        SayRefused(word, edit);
        word->show();
    });
}

QLabel* RefusalWord(const QLineEdit* edit) { return edit->property(kRefusalWord).value<QLabel*>(); }

// Built with an explicit size, so a zero byte inside the text does not end it.
QByteArray TextBytes(const std::string& text) { return QByteArray(text.data(), static_cast<int>(text.size())); }

QByteArray TextBytes(const std::wstring& text) {
    // The characters' memory as it stands, for keeping beside the control; the wide TextFromBytes
    // copies it back with the same wchar_t size.
    return QByteArray(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size() * sizeof(wchar_t)));
}

void TextFromBytes(const QByteArray& bytes, std::string& out) { out.assign(bytes.constData(), bytes.size()); }

void TextFromBytes(const QByteArray& bytes, std::wstring& out) {
    // Turns bytes back into characters: with a two-byte wchar_t, 6 bytes give a length of 3.
    out.resize(static_cast<size_t>(bytes.size()) / sizeof(wchar_t));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(wchar_t));
}

bool TakesShownText(CCtrlHost& host, const FieldInfo& f, const std::wstring& loaded) {
    const auto* filter = qobject_cast<const CFilterEditBase*>(host.GetDlgItem(f.ctrlId));
    // A missing control, or one that is no CFilterEditBase, counts as taking the text.
    return !filter || filter->AcceptsText(QString::fromStdWString(loaded));
}

// Has to run after the text was shown, because it records what the control shows at this moment as
// the state the kept bytes belong to.
void KeepLoadedText(CCtrlHost& host, const FieldInfo& f, const std::optional<QByteArray>& loaded, UINT tip) {
    QWidget* control = host.GetDlgItem(f.ctrlId);
    if (!control) return;
    // Setting an invalid QVariant removes the property, which is how KeptText and the mark see
    // that nothing is kept.
    control->setProperty(kKeptBytes, loaded ? QVariant(*loaded) : QVariant());
    control->setProperty(kKeptShown, loaded ? QVariant(ShownOf(control)) : QVariant());
    // Compared before the new id is stored. An unset property reads as 0, so a first load with the
    // default tip counts as no change.
    const bool retip = control->property(kKeptTip).toUInt() != tip;
    control->setProperty(kKeptTip, tip);
    if (loaded) MarkKept(host, control);
    // MarkKept leaves an existing mark as it is, so a changed tip has to be written to it here.
    if (retip)
        if (QAction* mark = KeptMarkOf(control))
            mark->setToolTip(QString::fromStdWString(LoadLangString(tip ? tip : kStrKeptText)));
    UpdateKeptMark(control);
}

std::optional<QByteArray> KeptText(CCtrlHost& host, const FieldInfo& f) {
    const QWidget* control = host.GetDlgItem(f.ctrlId);
    // The shown text is compared, not whether anything was typed: a user who changes the text and
    // then restores it gets the kept bytes back.
    if (!control || !control->property(kKeptBytes).isValid() ||
        control->property(kKeptShown).toString() != ShownOf(control))
        return std::nullopt;
    return control->property(kKeptBytes).toByteArray();
}

bool ShowsKeptMark(const QWidget* control) {
    const QAction* mark = KeptMarkOf(control);
    // A QAction's own visible setting, which does not depend on whether the page is on screen.
    return mark && mark->isVisible();
}

bool IsShowingLoadedText(const QObject* control) { return control && control->property(kShowingLoaded).toBool(); }

bool EditedSinceLoad(const QObject* control) { return control && control->property(kEdited).toBool(); }

QFormLayout* NewForm(QWidget* parent) {
    auto* form = new QFormLayout(parent);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

void BuildRow(CCtrlHost& host, QFormLayout* form, QWidget* parent, const FieldInfo& f) {
    QWidget* field = nullptr;
    switch (f.kind) {
    case FieldKind::Check: field = host.AddCtrl<QCheckBox>(f.ctrlId, parent); break;
    case FieldKind::Combo: field = host.AddCtrl<QComboBox>(f.ctrlId, parent); break;
    case FieldKind::Number: {
        auto* edit = host.AddCtrl<CRangeNumber>(f.ctrlId, parent);
        // Wide enough for the longest value, not for a sentence.
        const QString widest = f.rule.Text(std::max(std::abs(f.rule.max), std::abs(f.rule.min))) + QStringLiteral("00");
        // For a decimal range of 1 to 65535 the width is that of "6553500" plus 16 pixels.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(widest) + 16);
        field = edit;
        break;
    }
    case FieldKind::Text:
        // The test has to match PrepareField, which looks for a CCustomEdit whenever the row has
        // chars.
        field = f.chars ? static_cast<QWidget*>(host.AddCtrl<CCustomEdit>(f.ctrlId, parent))
                        : static_cast<QWidget*>(host.AddCtrl<QLineEdit>(f.ctrlId, parent));
        break;
    case FieldKind::Ip: field = host.AddCtrl<CIpAddressEdit>(f.ctrlId, parent); break;
    case FieldKind::Radio: {
        auto* row = new QHBoxLayout;
        // The group limits exclusion to this row. Without it, radio buttons under one parent
        // exclude each other, and two Radio rows would share a single choice.
        auto* group = new QButtonGroup(parent);
        for (const RadioItem& r : f.radios) {
            auto* radio = host.AddCtrl<QRadioButton>(r.ctrlId, parent);
            group->addButton(radio);
            row->addWidget(radio);
        }
        row->addStretch(1);
        QWidget* label = f.labelId ? host.AddCtrl<QLabel>(f.labelId, parent) : nullptr;
        if (label) form->addRow(label, row);
        else form->addRow(row);
        return;
    }
    case FieldKind::Password: {
        auto* row = new QHBoxLayout;
        row->addWidget(host.AddCtrl<QLineEdit>(f.ctrlId, parent), 1);
        if (f.toggleId) row->addWidget(host.AddCtrl<QCheckBox>(f.toggleId, parent));
        QWidget* label = f.labelId ? host.AddCtrl<QLabel>(f.labelId, parent) : nullptr;
        if (label) form->addRow(label, row);
        else form->addRow(row);
        return;
    }
    }
    if (f.labelId) form->addRow(host.AddCtrl<QLabel>(f.labelId, parent), field);
    else form->addRow(field);
}

bool IsChecked(const CCtrlHost& host, int checkId) {
    auto* box = host.Ctrl<QCheckBox>(checkId);
    // A missing check box counts as unticked, so controls tied to it by EnableWith are disabled.
    return box && box->isChecked();
}

void ConnectEnableRules(CCtrlHost& host, std::span<const FieldInfo> fields, const std::vector<EnableRule>& rules) {
    std::vector<int> all;
    for (const FieldInfo& f : fields) all.push_back(f.ctrlId);
    for (const EnableRule& rule : rules) {
        host.AddEnableRule(rule);
        for (int id : rule.sources.empty() ? all : rule.sources) {
            QWidget* w = host.GetDlgItem(id);
            // Each type has its own change signal. An id that finds no control, or one of another
            // type, is passed over without a connection.
            if (auto* box = qobject_cast<QAbstractButton*>(w))
                QObject::connect(box, &QAbstractButton::toggled, box, [&host] { host.ApplyEnableRules(); });
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), combo, [&host] { host.ApplyEnableRules(); });
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                QObject::connect(edit, &QLineEdit::textChanged, edit, [&host] { host.ApplyEnableRules(); });
            else if (auto* ip = qobject_cast<CIpAddressEdit*>(w))
                QObject::connect(ip, &CIpAddressEdit::AddressChanged, ip, [&host] { host.ApplyEnableRules(); });
        }
    }
    // The signals report changes only, so the starting state is set here.
    host.ApplyEnableRules();
}

void ApplyEnableRules(CCtrlHost& host) { host.ApplyEnableRules(); }

std::vector<FieldInfo> RowsWithin(std::span<const FieldInfo> rows, const QObject* within, int index) {
    std::vector<FieldInfo> out(rows.begin(), rows.end());
    const std::string mark = "%d";
    for (FieldInfo& f : out) {
        f.within = within;
        // Only the first "%d" is replaced: with index 2 "CAN%d/Merge" becomes "CAN2/Merge". A key
        // without the mark stays as it is, and the rows passed in are not touched, since this
        // works on a copy.
        const size_t at = f.key.find(mark);
        if (at != std::string::npos) f.key.replace(at, mark.size(), std::to_string(index));
    }
    return out;
}

}  // namespace fieldkit
