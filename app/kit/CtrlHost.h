#pragma once
// The control API shared by the pages (CFormPage) and the dialogs (CBaseDlg):
// controls carry their control id as object name, are created and found by
// that id, and their texts are bound to string ids so that a language change
// sets them all again.
//
// A control id that names no control (or a control of another type) is a
// fault of the page: Ctrl<T> reports it to the missing-control handler, which
// the tests turn into a failure (see SetMissingCtrlHandler); GetDlgItem is the
// quiet lookup for controls that may legitimately be absent.
#include "app/kit/CtrlTexts.h"

#include <QWidget>

#include <functional>
#include <span>
#include <vector>

class QComboBox;
class CCtrlHost;
class IDeviceCfg;

// Called with the host's root, the id and the expected type name when Ctrl<T>
// finds nothing. The default writes a warning; returns the previous handler.
using MissingCtrlHandler = std::function<void(const QObject* root, int ctrlId, const char* typeName)>;
MissingCtrlHandler SetMissingCtrlHandler(MissingCtrlHandler handler);
void ReportMissingCtrl(const QObject* root, int ctrlId, const char* typeName);

// An enable rule: the controls are enabled while the predicate holds.
struct EnableRule {
    std::vector<int> ctrlIds;
    std::function<bool(const CCtrlHost&)> when;
    std::vector<int> sources;  // controls whose change checks it again (empty: the field table's)
};

class CCtrlHost {
public:
    // root: the page or dialog widget; templateId: where template texts come from.
    CCtrlHost(QWidget* root, int templateId) : m_root(root), m_templateId(templateId) {}
    virtual ~CCtrlHost() = default;
    CCtrlHost(const CCtrlHost&) = delete;
    CCtrlHost& operator=(const CCtrlHost&) = delete;

    int TemplateId() const { return m_templateId; }
    // The configuration whose document the host's texts are read from and
    // written into: a page's own; a dialog's is the page's (or dialog's) it
    // was opened over; null for none (the legacy code page then).
    virtual const IDeviceCfg* TextDocument() const;
    QWidget* HostWidget() const { return m_root; }

    // The control with the id, or null (no report).
    QWidget* GetDlgItem(int ctrlId) const { return FindCtrlById(m_root, ctrlId); }
    // The control with the id as T; a missing or mistyped control is reported.
    template <class T>
    T* Ctrl(int ctrlId) const {
        T* ctrl = FindCtrlAs<T>(m_root, ctrlId);
        if (!ctrl) ReportMissingCtrl(m_root, ctrlId, T::staticMetaObject.className());
        return ctrl;
    }

    // Creates a control with the id under parent (the host when null). Pages
    // put it into a layout; the shell's dialogs may still place it at a
    // template position in dialog units (w > 0).
    template <class T>
    T* AddCtrl(int ctrlId, QWidget* parent = nullptr, int x = 0, int y = 0, int w = 0, int h = 0) {
        T* ctrl = new T(parent ? parent : m_root);
        ctrl->setObjectName(QString::number(ctrlId));
        if (w > 0) PlaceCtrlAt(ctrl, x, y, w, h);
        return ctrl;
    }

    // Binds the control's text to the template's text of that control
    // (ResTextId(templateId, ctrlId)).
    void BindTemplateText(int ctrlId);
    // Binds an object's text (control, action, tab caption holder) to a string id.
    void BindText(QObject* object, UINT stringId);
    void BindText(int ctrlId, UINT stringId);
    // Fills a combo from a table and keeps it in the current language.
    void BindCombo(QComboBox* combo, std::span<const ComboItem> table, DWORD select);
    void BindCombo(int ctrlId, std::span<const ComboItem> table, DWORD select);
    // Runs retext now and again on every language change while guard lives.
    void BindRetext(QObject* guard, std::function<void()> retext) { m_texts.BindRetext(guard, std::move(retext)); }
    // Sets every bound text again (the language changed).
    void ApplyTexts();
    // What is bound, for tests: every object with its string id.
    const CCtrlTexts& BoundTexts() const { return m_texts; }

    // Enable rules (see CFieldTable::EnableWith): kept here so that a page's
    // own code can check them again after it changed a control itself.
    void AddEnableRule(EnableRule rule) { m_enableRules.push_back(std::move(rule)); }
    void ApplyEnableRules();

protected:
    void PlaceCtrlAt(QWidget* ctrl, int x, int y, int w, int h);

private:
    QWidget* m_root;
    int m_templateId;
    CCtrlTexts m_texts;
    std::vector<EnableRule> m_enableRules;
};
