#include "app/kit/FormPage.h"

CFormPage::CFormPage(int pageId, int templateId, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, templateId), m_pageId(pageId) {
    setObjectName(QString::number(pageId));
}

CFormPage::~CFormPage() = default;

void CFormPage::UpdateLanguage() { ApplyTexts(); }
