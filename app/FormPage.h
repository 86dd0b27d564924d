#pragma once
// Base of the configuration pages: a widget that the page registry shows as a
// tab and drives through IFormViewInterface. Controls carry their control ids
// as object names; their texts come from the page's form template
// (ResTextId(templateId, ctrlId)) or from plain string ids, and are set again
// on every language change.
#include "app/CtrlTexts.h"
#include "app/IFormViewInterface.h"

#include <QWidget>

#include <span>

class CFormPage : public QWidget, public IFormViewInterface {
    Q_OBJECT
public:
    CFormPage(int pageId, int templateId, QWidget* parent = nullptr);
    ~CFormPage() override;

    int PageId() const { return m_pageId; }
    int TemplateId() const { return m_templateId; }

    // The texts bound with the helpers below are set again; pages that build
    // further texts themselves override and call the base.
    void UpdateLanguage() override;

    // Control lookup by id.
    QWidget* GetDlgItem(int ctrlId) const { return FindCtrlById(this, ctrlId); }
    template <class T>
    T* Ctrl(int ctrlId) const {
        return FindCtrlAs<T>(this, ctrlId);
    }

    // Creates a control with the given id under parent (the page when null)
    // and places it at a template position in dialog units (skipped when the
    // width is 0: the page lays it out itself).
    template <class T>
    T* AddCtrl(int ctrlId, QWidget* parent = nullptr, int x = 0, int y = 0, int w = 0, int h = 0) {
        T* ctrl = new T(parent ? parent : this);
        ctrl->setObjectName(QString::number(ctrlId));
        if (w > 0) PlaceCtrlAt(ctrl, x, y, w, h);
        return ctrl;
    }

    // Binds the control's text to the template's text of that control.
    void BindTemplateText(int ctrlId);
    // Binds any object's text to a string id.
    void BindText(QObject* object, UINT stringId);
    // Fills a combo from a table and keeps it in the current language.
    void BindCombo(QComboBox* combo, std::span<const ComboItem> table, DWORD select);

protected:
    void PlaceCtrlAt(QWidget* ctrl, int x, int y, int w, int h);

private:
    int m_pageId;
    int m_templateId;
    CCtrlTexts m_texts;
};
