#include "app/kit/BaseDlg.h"

#include "foundation/ResourceText.h"
#include "app/kit/ScrollHost.h"
#include "app/kit/UiSeams.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {
// Dialogs that exist, for the language switch (user-interface thread only).
std::vector<CBaseDlg*>& LiveDialogs() {
    static std::vector<CBaseDlg*> dialogs;
    return dialogs;
}
}  // namespace

CBaseDlg::CBaseDlg(int templateId, QWidget* parent, bool suppressHooks)
    : QDialog(parent), CCtrlHost(this, templateId), m_suppressHooks(suppressHooks) {
    setObjectName(QString::number(templateId));
    LiveDialogs().push_back(this);
}

CBaseDlg::~CBaseDlg() {
    auto& all = LiveDialogs();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (m_initialised && !m_suppressHooks) OnDialogDestroy();
}

void CBaseDlg::EnsureBuilt() {
    if (!m_built) {
        m_built = true;
        BindText(this, ResTextId(TemplateId(), 0));
        BuildDialog();
    }
    if (m_initialised) return;
    m_initialised = true;
    if (!m_suppressHooks) OnDialogInit();
}

int CBaseDlg::DoModal() {
    EnsureBuilt();
    return RunModal(*this);
}

void CBaseDlg::done(int result) {
    QDialog::done(result);
    if (!m_initialised) return;
    m_initialised = false;
    if (!m_suppressHooks) OnDialogDestroy();
}

void CBaseDlg::UpdateAllLanguages() {
    // A dialog may close others while it re-texts; walk a copy of guarded pointers.
    std::vector<QPointer<CBaseDlg>> copy(LiveDialogs().begin(), LiveDialogs().end());
    for (auto& d : copy)
        if (d) d->UpdateLanguage();
}

void CBaseDlg::UpdateLanguage() { ApplyTexts(); }

void CBaseDlg::setVisible(bool visible) {
    // A dialog shown inside a page or tab is part of that page's scrolling.
    if (visible && isWindow()) {
        // Moving the controls into the scroll body drops the focus that the
        // dialog gave one of them while it was hidden: give it back.
        const QPointer<QWidget> focus = focusWidget();
        MakeDialogScrollable(this);
        if (focus && focusWidget() != focus) focus->setFocus();
        if (layout() && !testAttribute(Qt::WA_Resized)) {
            ensurePolished();
            resize(sizeHint().expandedTo(minimumSizeHint()).boundedTo(CScrollHost::ScreenRoom(this)));
        }
    }
    QDialog::setVisible(visible);
}
