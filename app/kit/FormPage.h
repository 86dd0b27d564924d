#pragma once
// Base of the configuration pages: a widget that the page registry shows as a
// tab and drives through IFormViewInterface. The control API (AddCtrl, Ctrl,
// BindTemplateText, BindText, BindCombo) is the control host's, shared with
// the dialogs; bound texts are set again on every language change.
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"
#include "app/kit/IFormViewInterface.h"

#include <QWidget>

#include <string>
#include <vector>

class CFormPage : public QWidget, public IFormViewInterface, public CCtrlHost {
    Q_OBJECT
public:
    CFormPage(int pageId, int templateId, QWidget* parent = nullptr);
    ~CFormPage() override;

    int PageId() const { return m_pageId; }

    void SetCfg(IDeviceCfg* cfg) override { m_pageCfg = cfg; }
    // The configuration the page shows. Before the registry has handed one
    // over (while the page is being built) it is the current model's.
    IDeviceCfg* CurCfg() const;
    const IDeviceCfg* TextDocument() const override { return CurCfg(); }

    // The texts bound through the host are set again; pages that build
    // further texts themselves override and call the base.
    void UpdateLanguage() override;

    // Keys of the saved document that the page's load legitimately changes
    // (a port 0 shown and saved as 1, and the like), as "Section/Key" for INI
    // documents and as the JSON path "Object/Member" for JSON documents. The
    // generic page tests accept a difference there on the first load and save.
    virtual std::vector<std::string> KeysChangedOnLoad() const { return {}; }

    // The rows of the page's field tables (CFieldTable::Fields), for the
    // generic page tests: their controls exist and their numbers clamp.
    virtual std::vector<FieldInfo> BoundFields() const { return {}; }

private:
    int m_pageId;
    IDeviceCfg* m_pageCfg = nullptr;
};
