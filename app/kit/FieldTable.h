#pragma once
// Field binding: a table that ties the plain rows of a configuration record
// to the page's controls, so that a page does not write the same load and
// save lines for every member. Each row names a control id, a record member
// and its rule:
//   Check     check box              member 0/1
//   Combo     combo box from a {value, string id} table, member = item value
//   Number    CRangeNumber           NumberRule: range, clamp while typing or
//                                    on leaving, keep zero, decimal or hex
//   Text      line edit              8-bit text in the legacy code page, at
//                                    most maxChars characters (0: no limit)
//   Password  line edit              as Text, hidden unless its "show" check
//                                    box (toggleId) is ticked
// and optionally the id of its label control (template text).
//
//   static const CFieldTable<CANFDMqttCfg>& Fields() {
//       static const auto table = CFieldTable<CANFDMqttCfg>()
//           .Check(IDC_ENABLE, &CANFDMqttCfg::Enable)
//           .Number(IDC_PORT, &CANFDMqttCfg::ServerPort, {.min = 1, .max = 65535}).Label(IDC_PORT_LABEL);
//       return table;
//   }
//   ctor:  Fields().BuildForm(*this, group);   // or create the controls yourself
//          Fields().Prepare(*this);           // once: limits, ranges, combos, toggles, enable rules
//   BoundFields() (CFormPage): return {Fields().Fields().begin(), Fields().Fields().end()};
//   load:  CANFDMqttCfg cfg; GetCurCfg()->GetMqtt(&cfg); Fields().Load(*this, cfg);
//   save:  CANFDMqttCfg cfg; Fields().Save(*this, cfg); GetCurCfg()->SetMqtt(&cfg);
//
// Load shows the values through the rules (a number out of range shows
// clamped); save clamps numbers again, strips line breaks from texts and
// writes only the bound members (start from the record got on load, or from
// a fresh one where the page's Part says so). Fields() is what the generic
// page tests read: ids, kinds and ranges.
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/NumberRule.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QFormLayout;

enum class FieldKind { Check, Combo, Number, Text, Password };

struct FieldInfo {
    FieldKind kind = FieldKind::Check;
    int ctrlId = 0;
    int labelId = 0;                      // 0: no label of its own
    NumberRule rule;                      // Number
    int maxChars = 0;                     // Text, Password (0: no limit)
    int toggleId = 0;                     // Password: its "show" check box
    std::span<const ComboItem> options;   // Combo
};

// The row of a number field a page builds by hand, for the generic page checks.
FieldInfo NumberFieldInfo(int ctrlId, const NumberRule& rule, int labelId = 0);

namespace fieldkit {
// The widget side of the rows, shared by every table.
void PrepareField(CCtrlHost& host, const FieldInfo& f);
void ShowNumber(CCtrlHost& host, const FieldInfo& f, std::int64_t value);
std::int64_t ReadNumber(CCtrlHost& host, const FieldInfo& f);  // Check, Combo, Number
void ShowText(CCtrlHost& host, const FieldInfo& f, const std::wstring& text);
std::wstring ReadText(CCtrlHost& host, const FieldInfo& f);    // line breaks removed
QFormLayout* NewForm(QWidget* parent);
// The row's control of the kind's type (and its label, and a password's
// "show" check box beside the edit), added to the form.
void BuildRow(CCtrlHost& host, QFormLayout* form, QWidget* parent, const FieldInfo& f);
// Hands the rules to the host; each is checked again when one of its source
// controls changes (all the table's controls when it names none).
void ConnectEnableRules(CCtrlHost& host, std::span<const FieldInfo> fields, const std::vector<EnableRule>& rules);
void ApplyEnableRules(CCtrlHost& host);
bool IsChecked(const CCtrlHost& host, int checkId);
std::string TextToRecord(const std::wstring& text);    // legacy code page
std::wstring TextFromRecord(const std::string& text);
}  // namespace fieldkit

template <class Record>
class CFieldTable {
public:
    template <class M>
    CFieldTable& Check(int ctrlId, M Record::*member) {
        return AddNumeric({.kind = FieldKind::Check, .ctrlId = ctrlId}, member);
    }
    template <class M>
    CFieldTable& Combo(int ctrlId, M Record::*member, std::span<const ComboItem> options) {
        return AddNumeric({.kind = FieldKind::Combo, .ctrlId = ctrlId, .options = options}, member);
    }
    template <class M>
    CFieldTable& Number(int ctrlId, M Record::*member, NumberRule rule) {
        return AddNumeric({.kind = FieldKind::Number, .ctrlId = ctrlId, .rule = rule}, member);
    }
    CFieldTable& Text(int ctrlId, std::string Record::*member, int maxChars = 0) {
        return AddText({.kind = FieldKind::Text, .ctrlId = ctrlId, .maxChars = maxChars}, member);
    }
    CFieldTable& Password(int ctrlId, std::string Record::*member, int toggleId, int maxChars = 0) {
        return AddText({.kind = FieldKind::Password, .ctrlId = ctrlId, .maxChars = maxChars, .toggleId = toggleId},
                       member);
    }
    // The label control of the row added last (its text is the template's).
    CFieldTable& Label(int labelId) {
        if (!m_fields.empty()) m_fields.back().labelId = labelId;
        return *this;
    }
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
    void Prepare(CCtrlHost& host) const {
        for (const FieldInfo& f : m_fields) fieldkit::PrepareField(host, f);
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

    template <class M>
    CFieldTable& AddNumeric(FieldInfo info, M Record::*member) {
        m_fields.push_back(info);
        m_rows.push_back({[member](CCtrlHost& h, const FieldInfo& f, const Record& r) {
                              fieldkit::ShowNumber(h, f, static_cast<std::int64_t>(r.*member));
                          },
                          [member](CCtrlHost& h, const FieldInfo& f, Record& r) {
                              r.*member = static_cast<M>(fieldkit::ReadNumber(h, f));
                          }});
        return *this;
    }
    CFieldTable& AddText(FieldInfo info, std::string Record::*member) {
        m_fields.push_back(info);
        m_rows.push_back({[member](CCtrlHost& h, const FieldInfo& f, const Record& r) {
                              fieldkit::ShowText(h, f, fieldkit::TextFromRecord(r.*member));
                          },
                          [member](CCtrlHost& h, const FieldInfo& f, Record& r) {
                              r.*member = fieldkit::TextToRecord(fieldkit::ReadText(h, f));
                          }});
        return *this;
    }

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
