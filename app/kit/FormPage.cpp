/*
 * Names a page widget after its id and settles which configuration it works on.
 */
#include "app/kit/FormPage.h"

#include "app/config/DeviceCfgMgr.h"

CFormPage::CFormPage(int pageId, int templateId, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, templateId), m_pageId(pageId) {
    setObjectName(QString::number(pageId));
}

CFormPage::~CFormPage() = default;

void CFormPage::UpdateLanguage() { ApplyTexts(); }

// The fallback is looked up anew on each call until SetCfg supplies a non-null pointer.
IDeviceCfg* CFormPage::CurCfg() const { return m_pageCfg ? m_pageCfg : CDeviceCfgMgr::GetInstance()->GetCurCfg(); }
