/*
 * Binds texts and combos to controls through m_texts and enables controls by rules. When a Bind
 * function finds no control for its id, ReportMissingCtrl calls the shared handler or, when that
 * is empty, writes a warning. ApplyTexts sets the bound texts again after a language change.
 */
#include "app/kit/CtrlHost.h"

#include "app/kit/ComboTable.h"

#include "foundation/ResourceText.h"
#include "app/kit/CtrlUtility.h"

#include <QComboBox>

#include <QDebug>

#include <mutex>

namespace {
std::mutex g_handlerLock;
MissingCtrlHandler& Handler() {
    static MissingCtrlHandler handler;
    return handler;
}
}  // namespace

MissingCtrlHandler SetMissingCtrlHandler(MissingCtrlHandler handler) {
    const std::lock_guard lock(g_handlerLock);
    std::swap(Handler(), handler);
    return handler;
}

void ReportMissingCtrl(const QObject* root, int ctrlId, const char* typeName) {
    MissingCtrlHandler handler;
    {
        // Copied under the lock but called after its release: a handler that calls
        // SetMissingCtrlHandler would otherwise lock g_handlerLock twice.
        const std::lock_guard lock(g_handlerLock);
        handler = Handler();
    }
    if (handler) {
        handler(root, ctrlId, typeName);
        return;
    }
    qWarning("control %d (%s) is missing in %s", ctrlId, typeName,
             root ? qPrintable(root->objectName()) : "(none)");
}

const IDeviceCfg* CCtrlHost::TextDocument() const {
    // Starts above the root, which may be this very host: asking it again would never end. The
    // nearest host above answers, by the same walk unless it overrides this method.
    for (const QWidget* w = m_root ? m_root->parentWidget() : nullptr; w; w = w->parentWidget())
        if (const auto* host = dynamic_cast<const CCtrlHost*>(w)) return host->TextDocument();
    return nullptr;
}

void CCtrlHost::BindTemplateText(int ctrlId) {
    QWidget* ctrl = GetDlgItem(ctrlId);
    if (!ctrl) {
        ReportMissingCtrl(m_root, ctrlId, "QWidget");
        return;
    }
    m_texts.Bind(ctrl, ResTextId(m_templateId, ctrlId));
}

void CCtrlHost::BindText(QObject* object, UINT stringId) { m_texts.Bind(object, stringId); }

void CCtrlHost::BindText(int ctrlId, UINT stringId) {
    QWidget* ctrl = GetDlgItem(ctrlId);
    if (!ctrl) {
        ReportMissingCtrl(m_root, ctrlId, "QWidget");
        return;
    }
    m_texts.Bind(ctrl, stringId);
}

void CCtrlHost::BindCombo(QComboBox* combo, std::span<const ComboItem> table, DWORD select) {
    // The items' widths differ from language to language: the combo follows them.
    if (combo) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FillComboFromTable(combo, table, select);
    m_texts.BindCombo(combo, table);
}

void CCtrlHost::BindCombo(int ctrlId, std::span<const ComboItem> table, DWORD select) {
    if (auto* combo = Ctrl<QComboBox>(ctrlId)) BindCombo(combo, table, select);
}

void CCtrlHost::ApplyTexts() {
    m_texts.Apply();
    // Apply renews the tips only in combos bound to a table; this reaches the others, such as name
    // lists.
    RetextKeptChoices(m_root);
}

void CCtrlHost::PlaceCtrlAt(QWidget* ctrl, int x, int y, int w, int h) { PlaceCtrl(ctrl, x, y, w, h); }

void CCtrlHost::ApplyEnableRules() {
    for (const EnableRule& rule : m_enableRules) {
        // Rules run in the order they were added, so for a control named in two rules the later
        // one decides.
        const bool on = rule.when(*this);
        for (int id : rule.ctrlIds)
            if (QWidget* w = GetDlgItem(id)) w->setEnabled(on);
    }
}
