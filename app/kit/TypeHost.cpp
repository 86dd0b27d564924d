/*
 * Ties a combo, an optional description label and a stack of pages together through m_current. The
 * owner calls AddType for each type and then Finish, which binds the combo rows and shows the
 * first type. From then on a user's choice and ShowType both end in Show, which sets m_current,
 * the page and the description together.
 */
#include "app/kit/TypeHost.h"

#include "foundation/LangResource.h"
#include "app/kit/CtrlUtility.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

CTypeHost::CTypeHost(CCtrlHost& host, int comboId, int descId, QWidget* parent, int comboLabelId, int descLabelId)
    : QWidget(parent), m_host(host), m_stack(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QFormLayout;
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(rows);
    auto addRow = [&](int labelId, QWidget* field) {
        if (labelId) rows->addRow(host.AddCtrl<QLabel>(labelId, this), field);
        else rows->addRow(field);
    };
    m_combo = host.AddCtrl<QComboBox>(comboId, this);
    addRow(comboLabelId, m_combo);
    if (descId) {
        m_desc = host.AddCtrl<QLabel>(descId, this);
        m_desc->setWordWrap(true);
        addRow(descLabelId, m_desc);
    }
    m_empty = new QWidget(m_stack);
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack, 1);
    // activated is not emitted when code moves the selection, so ShowType does not come back
    // through here.
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int) {
        const DWORD from = m_current;
        Show(GetComboSelData(m_combo));
        // Choosing the type already shown leaves m_current as it was and reports nothing.
        if (onTypeChanged && from != m_current) onTypeChanged(from, m_current);
    });
}

void CTypeHost::AddType(DWORD value, UINT nameStringId, UINT descStringId, QWidget* page) {
    m_items.push_back({value, nameStringId});
    // A value added twice keeps the later page and description here, while m_items holds both
    // rows.
    m_pages[value] = page;
    m_descIds[value] = descStringId;
    if (page) m_stack->addWidget(page);
}

void CTypeHost::Finish() {
    m_host.BindCombo(m_combo, m_items, m_items.empty() ? 0 : m_items.front().value);
    // Looks the type up by m_current at each run, so it follows the type shown; m_current starts
    // at 0, which need not be an added type, hence the check for end.
    if (m_desc) m_host.BindRetext(m_desc, [this] {
        auto it = m_descIds.find(m_current);
        m_desc->setText(it != m_descIds.end() && it->second ? QString::fromStdWString(LoadLangString(it->second))
                                                             : QString());
    });
    if (!m_items.empty()) Show(m_items.front().value);
}

// Null means either an unknown type or one added without a page.
QWidget* CTypeHost::Page(DWORD type) const {
    auto it = m_pages.find(type);
    return it == m_pages.end() ? nullptr : it->second;
}

QWidget* CTypeHost::CurrentPage() const { return Page(m_current); }

void CTypeHost::ShowType(DWORD type) {
    // Checked before the combo is touched, so an unknown type leaves both combo and page alone.
    if (!m_pages.count(type)) return;
    SelectComboByData(m_combo, type);
    Show(type);
}

void CTypeHost::Show(DWORD type) {
    if (!m_pages.count(type)) return;
    QWidget* page = Page(type);
    m_current = type;
    m_stack->setCurrentWidget(page ? page : m_empty);
    if (m_desc) {
        auto it = m_descIds.find(type);
        // AddType fills m_pages and m_descIds together, so the check at the top also guarantees
        // this entry.
        m_desc->setText(it->second ? QString::fromStdWString(LoadLangString(it->second)) : QString());
    }
}
