/*
 * Corrects address fields once the user leaves them. Each field's textEdited signal records that
 * it was changed and whether it was left empty; editingFinished then calls FieldDone, which uses
 * up the change mark, repairs the value and may show a message.
 */
#include "app/pages/network/IpFirstOctetGuard.h"

#include "app/kit/IpAddressEdit.h"
#include "app/kit/KitMessages.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/NetRules.h"

namespace {
constexpr UINT kStrFirstOctetRange = 1153;
constexpr int kEmptyFieldValue = 1;
}  // namespace

CIpFirstOctetGuard::CIpFirstOctetGuard(CIpAddressEdit* edit, IpGuardOptions options)
    : QObject(edit), m_edit(edit), m_options(options) {
    for (int i = 0; i < 4; ++i) {
        CRangeNumber* field = edit->Field(i);
        // Qt emits textEdited for the user's typing but not for text set by code, so the
        // corrections made below do not mark a field again.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_edited[static_cast<size_t>(i)] = true;
            m_leftEmpty[static_cast<size_t>(i)] = text.isEmpty();
        });
        connect(field, &QLineEdit::editingFinished, this, [this, i] { FieldDone(i); });
    }
}

void CIpFirstOctetGuard::FieldDone(int index) {
    if (!m_edit || index < 0 || index > 3) return;
    const auto at = static_cast<size_t>(index);
    if (!m_edited[at]) return;
    // Cleared before a message can open: Return followed by a loss of focus finishes editing
    // twice, and the second call must not repeat the message.
    m_edited[at] = false;
    CRangeNumber* field = m_edit->Field(index);
    // Leaving may already have written the range's minimum into an emptied field.
    const bool empty = field->text().isEmpty() || m_leftEmpty[at];
    if (index > 0) {
        if (empty && m_options.fillEmptyFields) field->SetValue(kEmptyFieldValue);
        return;
    }
    // Here -1 stands for an empty field. A typed 224 comes back as 223.
    const FirstOctetFix fix = FixFirstOctet(empty ? -1 : static_cast<int>(field->Value()), m_options.refuseLoopback);
    if (!fix.corrected) return;
    field->SetValue(fix.value);
    QWidget* parent = m_edit->window();
    switch (m_options.message) {
    case IpGuardOptions::Message::Plain: ShowPlainMessageById(parent, kStrFirstOctetRange); break;
    case IpGuardOptions::Message::Notice: ShowNoticeMessageById(parent, kStrFirstOctetRange); break;
    case IpGuardOptions::Message::None: break;
    }
}

// The guard has the edit as its QObject parent and is deleted with it, so no pointer is kept.
void GuardIpAddress(CIpAddressEdit* edit, IpGuardOptions options) { new CIpFirstOctetGuard(edit, options); }
