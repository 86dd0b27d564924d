#pragma once
// Base of the program's dialogs. The dialog is built in code with its
// template id; its caption and the texts of its controls come from the
// current language (ResTextId(templateId, ctrlId), caption item 0) and follow
// every language change while it is open. Modal runs go through the modal
// runner (UiSeams.h), so tests never block.
#include "app/CtrlTexts.h"

#include <QDialog>

class CBaseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBaseDlg(int templateId, QWidget* parent = nullptr, bool suppressHooks = false);
    ~CBaseDlg() override;

    int TemplateId() const { return m_templateId; }

    // Builds the dialog once (BuildDialog, then OnDialogInit unless the hooks
    // are suppressed) and runs it modally; returns the dialog's result.
    int DoModal();
    // Builds the dialog without running it (modeless use and tests).
    void EnsureBuilt();

    // Every open dialog takes the texts of the new language.
    static void UpdateAllLanguages();
    // Sets the bound texts again; dialogs that build further texts override.
    virtual void UpdateLanguage();

    QWidget* GetDlgItem(int ctrlId) const { return FindCtrlById(this, ctrlId); }
    template <class T>
    T* Ctrl(int ctrlId) const {
        return FindCtrlAs<T>(this, ctrlId);
    }
    template <class T>
    T* AddCtrl(int ctrlId, QWidget* parent = nullptr) {
        T* ctrl = new T(parent ? parent : this);
        ctrl->setObjectName(QString::number(ctrlId));
        return ctrl;
    }
    void BindTemplateText(int ctrlId);
    void BindText(QObject* object, UINT stringId);

protected:
    // Creates the controls; called once, before the first run.
    virtual void BuildDialog() {}
    // Run after the controls exist; the result is that of the initialisation.
    virtual BOOL OnDialogInit() { return TRUE; }
    // Run when the dialog goes away.
    virtual BOOL OnDialogDestroy() { return TRUE; }
    void done(int result) override;

private:
    int m_templateId;
    bool m_suppressHooks;
    bool m_built = false;
    bool m_destroyed = false;
    CCtrlTexts m_texts;
};
