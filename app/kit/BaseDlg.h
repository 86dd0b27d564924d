#pragma once
// Base of the program's dialogs. The dialog is built in code with its
// template id; its caption (template item 0) and the texts bound through the
// control host come from the current language and follow every language
// change while it is open. Modal runs go through the modal runner
// (UiSeams.h), so tests never block.
//
// Life of a dialog object: BuildDialog runs once; every DoModal (and
// EnsureBuilt after a close) runs OnDialogInit, and every close runs
// OnDialogDestroy, so one object may be shown again.
#include "app/kit/CtrlHost.h"

#include <QDialog>

class CBaseDlg : public QDialog, public CCtrlHost {
    Q_OBJECT
public:
    explicit CBaseDlg(int templateId, QWidget* parent = nullptr, bool suppressHooks = false);
    ~CBaseDlg() override;

    // Builds the dialog when needed, initialises it (OnDialogInit unless the
    // hooks are suppressed) and runs it modally; returns the dialog's result.
    int DoModal();
    // Builds and initialises the dialog without running it (modeless use and tests).
    void EnsureBuilt();

    // Every open dialog takes the texts of the new language, and a shown one
    // the room they need (GrowForNewTexts).
    static void UpdateAllLanguages();
    // Sets the bound texts again; dialogs that build further texts override.
    virtual void UpdateLanguage();

    // Shown as a window, the dialog's controls scroll when they do not fit
    // the screen, and it first opens at its size hint within the screen.
    void setVisible(bool visible) override;

protected:
    // Creates the controls; called once, before the first run.
    virtual void BuildDialog() {}
    // Run before each run, after the controls exist.
    virtual BOOL OnDialogInit() { return TRUE; }
    // Run when the dialog closes (and when it goes away open).
    virtual BOOL OnDialogDestroy() { return TRUE; }
    void done(int result) override;

private:
    // A switch of language is the user's act: a shown window whose new texts
    // need more room than it has grows for them, at most to the screen, and
    // stays on it. It never shrinks: the user may have made it larger.
    void GrowForNewTexts();

    bool m_suppressHooks;
    bool m_built = false;
    bool m_initialised = false;
};
