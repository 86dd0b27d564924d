#pragma once
// Field binding: a table that ties the plain rows of a configuration record
// to the page's controls and to the configuration keys they end up in, so
// that a page does not write the same load and save lines for every member
// and the generic page tests know every row. Each row names a control id, a
// record member (a member pointer, or a generic lambda `[](auto& r) -> auto&
// { return r.CAN.Merge; }` for a nested one) and its rule:
//   Check     check box              member 0/1
//   Bit       check box              one bit of the member, the others kept
//   Combo     combo box from a {value, string id} table, member = item value
//             (Mask(bits): the item values are patterns of those bits only);
//             ItemFormat("%d bps"): the items show their value in that format
//             (the same in every language) instead of a string's text;
//             OrFirst(): a value no item has selects the first item (else
//             it is shown as a kept choice and saved as it stands, ComboTable.h;
//             a PageItems row leaves the choice to the page)
//   Radio     radio buttons, each with its value; member = the checked one's
//   Number    CRangeNumber           NumberRule (range, decimal or hex: the
//                                    maximum while typing, the whole range on
//                                    leaving, load and save); Scale(n): the
//                                    member holds the shown value times n
//   Text      line edit              legacy code page (std::string) or wide
//                                    text, at most maxChars characters typed (0:
//                                    no limit; a longer text loaded is shown and
//                                    kept whole), Chars(): the only characters typed
//   Password  line edit              as Text, hidden unless its "show" check
//                                    box (toggleId) is ticked
//   Ip        CIpAddressEdit         "a.b.c.d" text (empty when blank) or the
//                                    address as a number; BlankIsZero(): a
//                                    blank or malformed text is 0.0.0.0
// A combo whose items follow the model or the device (the page fills them)
// is a Combo row with an empty table and PageItems(): the row selects and
// reads the value, the page keeps the items (and hands the offered ones to
// the generic tests through BoundFields).
// The table is built over the record's description (app/config/RecordDesc.h):
// each row's key is its member's key in the record's place, as the saved
// document spells it ("Section/Key" in INI documents, "Object/Member" in JSON
// ones), so no page names a key. CFieldTable<R>(Desc()) places the rows in
// the record's home; CFieldTable<R>(Desc(), place) in another section or
// object ("NET1"; "CAN%d" in a repeated child). A table built without a
// description (a dialog over a record no document holds) has rows without
// keys. Label() names the id of the row's label
// control (template text). OwnText(): the check box or radio buttons keep the
// text the page gives them (a generated name such as "CAN3") instead of their
// template text.
//
//   static const CFieldTable<StateReportCfg>& Fields() {
//       using R = StateReportCfg;
//       static const auto table = CFieldTable<R>(StateReportDesc())
//           .Check(IDC_SR_ENABLE, &R::Enable)                                   // "STATE/Enable"
//           .Number(IDC_SR_PORT, &R::RPort, {.min = 1, .max = 65535}).Label(IDC_SR_PORT_LABEL)
//           .Bit(IDC_SR_SYSTEM, &R::Type, 0);                                   // "STATE/Type"
//       return table;
//   }
//   ctor:  Fields().BuildForm(*this, group);   // or create the controls yourself
//          Fields().Prepare(*this);           // once: limits, ranges, combos, toggles, enable rules
//   BoundFields() (CFormPage): return Fields().Rows();
//   load:  StateReportCfg cfg; GetCurCfg()->GetStateReport(&cfg); Fields().Load(*this, cfg);
//   save:  Fields().Save(*this, cfg); GetCurCfg()->SetStateReport(&cfg);
//
// Load shows the values through the rules (a number out of range shows
// clamped); save clamps numbers again (also in an edit that still has the
// focus), strips line breaks from texts and writes only the bound members
// (start from the record got on load, or from a fresh one where the page's
// behaviour says so). What a page adds beyond its rows stays hand-written
// next to the table: the order of calls, derived values, enabling that is
// not a plain "enabled while ticked".
//
// Moving a page's plain rows into a table (one page at a time):
//  1. Find the rows: every control whose value goes straight into one record
//     member (check box, number, text, combo, radio pair, IP address).
//  2. Write the table over the record's description: one row per control, in
//     the page's order, with the member, the rule (range and hex from the
//     page's behaviour, Scale where the member holds another unit) and
//     Label(). Repeated children (one tab per channel) keep one table placed
//     at "Section%d" and hand out their rows with RowsWithin(child, index).
//  3. Build the controls with BuildForm, or keep the page's layout and create
//     each control with the kind's type (CRangeNumber for numbers, CCustomEdit
//     for Chars() texts, CIpAddressEdit, QRadioButton); call Prepare once.
//  4. Load and save through the table; delete the lines it replaces. Keep
//     the hand-written lines only for what the table cannot say, with a
//     comment saying what they add.
//  5. BoundFields() returns the rows (all tables of the page, and the
//     children's); KeysChangedOnLoad() lists keys the page rewrites on load
//     beyond a clamped number (the generic tests accept those).
//  6. Run the page's group of generic page tests (ctest -R pages_generic_<group>):
//     they generate documents with a different valid value in every key the
//     rows name, check that every page of the model keeps them, that an edit
//     of each control changes its key and nothing else, and that every
//     number clamps by its rule.
#include "app/config/RecordDesc.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/NumberRule.h"

#include <QByteArray>

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class QFormLayout;
class QLabel;
class QLineEdit;

enum class FieldKind { Check, Combo, Number, Text, Password, Radio, Ip };

struct RadioItem {
    int ctrlId;
    int value;
};

struct FieldInfo {
    FieldKind kind = FieldKind::Check;
    int ctrlId = 0;                       // Radio: the first button
    int labelId = 0;                      // 0: no label of its own
    NumberRule rule;                      // Number
    std::int64_t scale = 1;               // Number: the member holds the shown value times scale
    int bit = -1;                         // Check: the member's bit the box holds (-1: the member is 0/1)
    std::int64_t mask = 0;                // Combo: the member's bits the items hold (0: the whole member)
    int maxChars = 0;                     // Text, Password (0: no limit)
    int toggleId = 0;                     // Password: its "show" check box
    const wchar_t* chars = nullptr;       // Text: the only characters typed (null: any)
    std::span<const ComboItem> options;   // Combo
    const wchar_t* itemFormat = nullptr;  // Combo: items show this format of their value (one %d), not a string id
    bool orFirst = false;                 // Combo: a value no item has selects the first item
    std::span<const RadioItem> radios;    // Radio
    std::string key;                      // the configuration key the row owns (empty: none named yet)
    const QObject* within = nullptr;      // where the control is found when ids repeat (null: the page)
    bool ownText = false;                 // Check, Radio: no template text is bound
    bool pageItems = false;               // Combo: the page fills the items; options: those offered now
    bool blankIsZero = false;             // Ip text: blank or malformed shows and saves as "0.0.0.0"
    bool encodedText = false;             // Text, Password: stored as INI encoded text (it may hold '=')
};

// The row of a number field a page builds by hand, for the generic page checks.
FieldInfo NumberFieldInfo(int ctrlId, const NumberRule& rule, int labelId = 0);

namespace fieldkit {
// The widget side of the rows, shared by every table.
void PrepareField(CCtrlHost& host, const FieldInfo& f);
// As above, with the row's texts (template texts, combo items) bound on
// `texts`, whose language changes then set them.
void PrepareField(CCtrlHost& host, const FieldInfo& f, CCtrlHost& texts);
// Shows a member's value (Check, Bit, Combo, Radio, Number, integer Ip).
void ShowNumber(CCtrlHost& host, const FieldInfo& f, std::int64_t value);
// The control's value as the member takes it; `old` is the member's value
// before (a Bit row keeps its other bits).
std::int64_t ReadNumber(CCtrlHost& host, const FieldInfo& f, std::int64_t old = 0);
void ShowText(CCtrlHost& host, const FieldInfo& f, const std::wstring& text);
std::wstring ReadText(CCtrlHost& host, const FieldInfo& f);    // line breaks removed; Ip: "" when blank
QFormLayout* NewForm(QWidget* parent);
// The row's control of the kind's type (and its label, and a password's
// "show" check box beside the edit), added to the form.
void BuildRow(CCtrlHost& host, QFormLayout* form, QWidget* parent, const FieldInfo& f);
// Hands the rules to the host; each is checked again when one of its source
// controls changes (all the table's controls when it names none).
void ConnectEnableRules(CCtrlHost& host, std::span<const FieldInfo> fields, const std::vector<EnableRule>& rules);
void ApplyEnableRules(CCtrlHost& host);
bool IsChecked(const CCtrlHost& host, int checkId);
// A record's text as the screen shows it and what is typed as the record
// holds it: in the reading of the host's document (CCtrlHost::TextDocument:
// UTF-8 or the legacy code page, ShownConfigValue), every byte kept. A wide
// member holds the legacy code page's reading of the bytes (as the INI document).
plat::TextReading TextReadingOf(const CCtrlHost& host);
std::string TextToRecord(const CCtrlHost& host, const std::wstring& text);
std::wstring TextFromRecord(const CCtrlHost& host, const std::string& text);
std::wstring TextFromRecord(const CCtrlHost& host, const std::wstring& text);
std::wstring WideTextToRecord(const CCtrlHost& host, const std::wstring& text);
template <class S>
void AssignText(const CCtrlHost& host, S& member, const std::wstring& text) {
    if constexpr (std::is_same_v<S, std::wstring>) member = WideTextToRecord(host, text);
    else member = TextToRecord(host, text);
}
// What the user types into the edit that the current configuration cannot
// hold in a text value (IDeviceCfg::HoldsTextChar: a line break, '=' in a plain
// INI value, a character its reading cannot write) is refused: left out as it
// is typed or pasted. A text a load shows is not touched (KeptText keeps it).
// A word beside the edit says what was not taken (behind a password's mask,
// that a character was not), until an edit takes all that is typed.
void RefuseWhatTheDocumentCannotHold(CCtrlHost& host, QLineEdit* edit, bool encoded = false);
// The word beside an edit that refused a character; null before any refusal.
QLabel* RefusalWord(const QLineEdit* edit);
// A text a load gave a row that its control cannot show or take as it stands
// (bytes the code page does not decode, characters the edit does not take, a
// text a rule of the edit changes) is kept: the row saves it unchanged while
// the control shows what the load showed, and the control says so with a
// warning mark whose tip tells why. What the user types replaces it.
QByteArray TextBytes(const std::string& text);
QByteArray TextBytes(const std::wstring& text);
void TextFromBytes(const QByteArray& bytes, std::string& out);
void TextFromBytes(const QByteArray& bytes, std::wstring& out);
// After a load: whether the control shows `loaded` as a text it takes.
bool TakesShownText(CCtrlHost& host, const FieldInfo& f, const std::wstring& loaded);
// Keeps the loaded bytes (null: nothing kept) and marks the control; `tip`:
// the string of the mark's tip where the field says more than string 4891.
void KeepLoadedText(CCtrlHost& host, const FieldInfo& f, const std::optional<QByteArray>& loaded, UINT tip = 0);
// The kept bytes while the control still shows what the load showed.
std::optional<QByteArray> KeptText(CCtrlHost& host, const FieldInfo& f);
// Whether the control shows the mark of a kept text.
bool ShowsKeptMark(const QWidget* control);
// True while a load sets the control's text: a page's own clean-up of what
// is typed leaves a loaded text as it stands.
bool IsShowingLoadedText(const QObject* control);
// Whether the user typed into a text row's edit since its last load: a page's
// rule for what is typed (a default for an empty text, a key padded) leaves a
// loaded text alone.
bool EditedSinceLoad(const QObject* control);
template <class S>
void LoadText(CCtrlHost& host, const FieldInfo& f, const S& value) {
    const std::wstring text = TextFromRecord(host, value);
    ShowText(host, f, text);
    S back{};
    AssignText(host, back, ReadText(host, f));
    const bool takes = back == value && TakesShownText(host, f, text);
    KeepLoadedText(host, f, takes ? std::nullopt : std::optional<QByteArray>(TextBytes(value)));
}
template <class S>
void SaveText(CCtrlHost& host, const FieldInfo& f, S& member) {
    if (const std::optional<QByteArray> kept = KeptText(host, f)) TextFromBytes(*kept, member);
    else AssignText(host, member, ReadText(host, f));
}
// The items a page offers now (a PageItems row's options), kept for the
// program's life: the rows handed out stay valid when the page refills its
// own list on the next load.
std::span<const ComboItem> LastingItems(const std::vector<ComboItem>& items);
// Rows of a repeated child (one tab per channel): found under `within`, a
// "%d" in the key replaced by the index.
std::vector<FieldInfo> RowsWithin(std::span<const FieldInfo> rows, const QObject* within, int index);
}  // namespace fieldkit

template <class Record>
class CFieldTable {
public:
    CFieldTable() = default;
    // Rows over a described record: each row's key is its member's key in
    // the record's home, or in `place` (the section or object the record
    // lives in here: "NET1", "Recorder/Video/Chn%d" in a repeated child).
    explicit CFieldTable(const RecordDesc<Record>& desc) : CFieldTable(desc, desc.Home()) {}
    CFieldTable(const RecordDesc<Record>& desc, std::string place) : m_desc(&desc), m_place(std::move(place)) {}
    CFieldTable(const RecordDesc<Record>& desc, const std::wstring& place)
        : CFieldTable(desc, std::string(place.begin(), place.end())) {}

    template <class Access>
    CFieldTable& Check(int ctrlId, Access member) {
        return AddNumeric(Info(FieldKind::Check, ctrlId), member);
    }
    template <class Access>
    CFieldTable& Bit(int ctrlId, Access member, int bit) {
        return AddNumeric(Info(FieldKind::Check, ctrlId, [&](FieldInfo& f) { f.bit = bit; }), member);
    }
    template <class Access>
    CFieldTable& Combo(int ctrlId, Access member, std::span<const ComboItem> options) {
        return AddNumeric(Info(FieldKind::Combo, ctrlId, [&](FieldInfo& f) { f.options = options; }), member);
    }
    template <class Access>
    CFieldTable& Radio(std::span<const RadioItem> radios, Access member) {
        const int first = radios.empty() ? 0 : radios.front().ctrlId;
        return AddNumeric(Info(FieldKind::Radio, first, [&](FieldInfo& f) { f.radios = radios; }), member);
    }
    template <class Access>
    CFieldTable& Number(int ctrlId, Access member, NumberRule rule) {
        return AddNumeric(Info(FieldKind::Number, ctrlId, [&](FieldInfo& f) { f.rule = rule; }), member);
    }
    template <class Access>
    CFieldTable& Text(int ctrlId, Access member, int maxChars = 0) {
        return AddText(Info(FieldKind::Text, ctrlId, [&](FieldInfo& f) { f.maxChars = maxChars; }), member);
    }
    template <class Access>
    CFieldTable& Password(int ctrlId, Access member, int toggleId, int maxChars = 0) {
        return AddText(Info(FieldKind::Password, ctrlId, [&](FieldInfo& f) {
                           f.maxChars = maxChars;
                           f.toggleId = toggleId;
                       }),
                       member);
    }
    template <class Access>
    CFieldTable& Ip(int ctrlId, Access member) {
        FieldInfo info = Info(FieldKind::Ip, ctrlId);
        using M = std::remove_cvref_t<decltype(std::invoke(member, std::declval<Record&>()))>;
        if constexpr (std::is_integral_v<M>) return AddNumeric(info, member);
        else return AddText(info, member);
    }

    // Modifiers of the row added last.
    CFieldTable& Label(int labelId) { return Last([&](FieldInfo& f) { f.labelId = labelId; }); }
    CFieldTable& Scale(std::int64_t scale) { return Last([&](FieldInfo& f) { f.scale = scale; }); }
    CFieldTable& Chars(const wchar_t* chars) { return Last([&](FieldInfo& f) { f.chars = chars; }); }
    CFieldTable& PageItems() { return Last([](FieldInfo& f) { f.pageItems = true; }); }
    CFieldTable& BlankIsZero() { return Last([](FieldInfo& f) { f.blankIsZero = true; }); }
    CFieldTable& OwnText() { return Last([](FieldInfo& f) { f.ownText = true; }); }
    CFieldTable& ItemFormat(const wchar_t* format) { return Last([&](FieldInfo& f) { f.itemFormat = format; }); }
    CFieldTable& OrFirst() { return Last([](FieldInfo& f) { f.orFirst = true; }); }
    // Combo: the items' values are patterns of these bits of the member; the other bits are kept.
    CFieldTable& Mask(std::int64_t bits) { return Last([bits](FieldInfo& f) { f.mask = bits; }); }

    // The controls are enabled while the check box is ticked.
    CFieldTable& EnableWith(int checkId, std::vector<int> ctrlIds) {
        m_enables.push_back({std::move(ctrlIds), [checkId](const CCtrlHost& h) { return fieldkit::IsChecked(h, checkId); },
                             {checkId}});
        return *this;
    }
    // The controls are enabled while the predicate holds; checked after load
    // and after every change of a bound control.
    CFieldTable& EnableWhen(std::vector<int> ctrlIds, std::function<bool(const CCtrlHost&)> when) {
        m_enables.push_back({std::move(ctrlIds), std::move(when), {}});
        return *this;
    }

    // Creates the rows' controls (and labels) in a form layout on parent.
    QFormLayout* BuildForm(CCtrlHost& host, QWidget* parent) const;
    // Once the controls exist: limits, ranges, combo items, toggles, enable
    // rules, and the template texts of labels, check boxes and toggles.
    void Prepare(CCtrlHost& host) const { Prepare(host, host); }
    // As Prepare, with the texts bound on `texts`: the children of a page
    // (one tab per channel) whose texts follow the page's language changes.
    void Prepare(CCtrlHost& host, CCtrlHost& texts) const {
        for (const FieldInfo& f : m_fields) fieldkit::PrepareField(host, f, texts);
        fieldkit::ConnectEnableRules(host, m_fields, m_enables);
    }
    void Load(CCtrlHost& host, const Record& r) const {
        for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i].load(host, m_fields[i], r);
        fieldkit::ApplyEnableRules(host);
    }
    void Save(CCtrlHost& host, Record& r) const {
        for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i].save(host, m_fields[i], r);
    }

    std::span<const FieldInfo> Fields() const { return m_fields; }
    std::vector<FieldInfo> Rows() const { return {m_fields.begin(), m_fields.end()}; }
    const FieldInfo* Find(int ctrlId) const {
        for (const FieldInfo& f : m_fields)
            if (f.ctrlId == ctrlId) return &f;
        return nullptr;
    }

private:
    // Rows get their FieldInfo at call time: a table is a value that may be copied.
    struct Row {
        std::function<void(CCtrlHost&, const FieldInfo&, const Record&)> load;
        std::function<void(CCtrlHost&, const FieldInfo&, Record&)> save;
    };

    static FieldInfo Info(FieldKind kind, int ctrlId, const std::function<void(FieldInfo&)>& set = {}) {
        FieldInfo f;
        f.kind = kind;
        f.ctrlId = ctrlId;
        if (set) set(f);
        return f;
    }
    template <class Change>
    CFieldTable& Last(Change change) {
        if (!m_fields.empty()) change(m_fields.back());
        return *this;
    }

    // The key of a row over a described record; every row of such a table names a described member.
    template <class Access>
    void KeyFromDescription(FieldInfo& info, Access member) const {
        if (!m_desc) return;
        const std::string key = m_desc->KeyOf(member);
        assert(!key.empty() && "the row's member is not in the record's description");
        info.key = m_place.empty() ? key : m_place + "/" + key;
        info.encodedText = m_desc->IsEncoded(member);
    }

    template <class Access>
    CFieldTable& AddNumeric(FieldInfo info, Access member) {
        KeyFromDescription(info, member);
        m_fields.push_back(info);
        m_rows.push_back({[member](CCtrlHost& h, const FieldInfo& f, const Record& r) {
                              fieldkit::ShowNumber(h, f, static_cast<std::int64_t>(std::invoke(member, r)));
                          },
                          [member](CCtrlHost& h, const FieldInfo& f, Record& r) {
                              auto& m = std::invoke(member, r);
                              using M = std::remove_reference_t<decltype(m)>;
                              m = static_cast<M>(fieldkit::ReadNumber(h, f, static_cast<std::int64_t>(m)));
                          }});
        return *this;
    }
    template <class Access>
    CFieldTable& AddText(FieldInfo info, Access member) {
        KeyFromDescription(info, member);
        m_fields.push_back(info);
        m_rows.push_back({[member](CCtrlHost& h, const FieldInfo& f, const Record& r) {
                              fieldkit::LoadText(h, f, std::invoke(member, r));
                          },
                          [member](CCtrlHost& h, const FieldInfo& f, Record& r) {
                              fieldkit::SaveText(h, f, std::invoke(member, r));
                          }});
        return *this;
    }

    const RecordDesc<Record>* m_desc = nullptr;
    std::string m_place;
    std::vector<FieldInfo> m_fields;
    std::vector<Row> m_rows;
    std::vector<EnableRule> m_enables;
};

template <class Record>
QFormLayout* CFieldTable<Record>::BuildForm(CCtrlHost& host, QWidget* parent) const {
    QFormLayout* form = fieldkit::NewForm(parent);
    for (const FieldInfo& f : m_fields) fieldkit::BuildRow(host, form, parent, f);
    return form;
}
