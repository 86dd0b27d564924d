/*
 * Keeps a page's control texts bound to string ids, so that one language update sets them all
 * again.
 */
#include "app/FormPage.h"

#include "app/CtrlUtility.h"
#include "app/ResourceText.h"

CFormPage::CFormPage(int pageId, int templateId, QWidget* parent)
    : QWidget(parent), m_pageId(pageId), m_templateId(templateId) {
    setObjectName(QString::number(pageId));
}

CFormPage::~CFormPage() = default;

void CFormPage::UpdateLanguage() { m_texts.Apply(); }

// The control is looked up by id here, so it must have been added to the page before its text is
// bound.
void CFormPage::BindTemplateText(int ctrlId) { m_texts.Bind(GetDlgItem(ctrlId), ResTextId(m_templateId, ctrlId)); }

void CFormPage::BindText(QObject* object, UINT stringId) { m_texts.Bind(object, stringId); }

void CFormPage::BindCombo(QComboBox* combo, std::span<const ComboItem> table, DWORD select) {
    FillComboFromTable(combo, table, select);
    m_texts.BindCombo(combo, table);
}

void CFormPage::PlaceCtrlAt(QWidget* ctrl, int x, int y, int w, int h) { PlaceCtrl(ctrl, x, y, w, h); }
