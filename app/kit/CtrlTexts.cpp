/*
 * Keeps what a window shows in the current language as three lists: text ids, combo tables and
 * retext functions. Bind and BindRetext act at once and remember; BindCombo only remembers, so the
 * caller fills the combo. Apply goes through the lists again and passes over entries whose object
 * is gone, which their QPointer shows by being null.
 */
#include "app/kit/CtrlTexts.h"

#include "foundation/LangResource.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <algorithm>

QWidget* FindCtrlById(const QObject* parent, int ctrlId) {
    return parent ? parent->findChild<QWidget*>(QString::number(ctrlId)) : nullptr;
}

// The window title comes last because most types tested before it are widgets too. A widget of
// another type that is not a window is left unchanged.
void SetObjectText(QObject* object, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(object)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(object)) l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(object)) g->setTitle(text);
    else if (auto* a = qobject_cast<QAction*>(object)) a->setText(text);
    else if (auto* w = qobject_cast<QWidget*>(object); w && w->isWindow()) w->setWindowTitle(text);
}

void CCtrlTexts::Bind(QObject* object, UINT textId) {
    if (!object) return;
    // One text per object: a later binding (a page's own string) replaces an earlier one.
    auto same = std::find_if(m_texts.begin(), m_texts.end(), [object](const Text& t) { return t.object == object; });
    if (same != m_texts.end()) same->textId = textId;
    else m_texts.push_back({object, textId});
    SetObjectText(object, QString::fromStdWString(LoadLangString(textId)));
}

void CCtrlTexts::BindCombo(QComboBox* combo, std::span<const ComboItem> table) {
    if (!combo) return;
    // Bound again (a dialog filling its boxes at each opening): once, with the table it has now.
    const auto same = std::find_if(m_combos.begin(), m_combos.end(), [combo](const Combo& c) { return c.combo == combo; });
    // Only the span is stored, not the items, so the table must outlive the binding.
    if (same != m_combos.end()) same->table = table;
    else m_combos.push_back({combo, table});
}

void CCtrlTexts::BindRetext(QObject* guard, std::function<void()> retext) {
    if (!guard || !retext) return;
    retext();
    m_retexts.push_back({guard, std::move(retext)});
}

void CCtrlTexts::Apply() {
    for (const Text& t : m_texts)
        if (t.object) SetObjectText(t.object, QString::fromStdWString(LoadLangString(t.textId)));
    for (const Combo& c : m_combos)
        if (c.combo) RetextComboFromTable(c.combo, c.table);
    // Run last, so a retext finds the new texts and combo items in place. It must not call
    // BindRetext on this object: a push_back may move the elements this loop walks.
    for (const Retext& r : m_retexts)
        if (r.guard) r.run();
}

std::vector<std::pair<QObject*, UINT>> CCtrlTexts::Bound() const {
    std::vector<std::pair<QObject*, UINT>> out;
    for (const Text& t : m_texts)
        if (t.object) out.emplace_back(t.object.data(), t.textId);
    return out;
}
