#include "app/kit/BaseDlg.h"

#include "foundation/ResourceText.h"
#include "app/kit/ScrollHost.h"
#include "app/kit/UiSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QLayout>
#include <QScreen>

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
    for (auto& d : copy) {
        if (d) d->UpdateLanguage();
        if (d) d->GrowForNewTexts();
    }
}

void CBaseDlg::GrowForNewTexts() {
    // A box sized to its items when first shown measures the new ones.
    for (QComboBox* box : findChildren<QComboBox*>()) {
        QEvent measure(QEvent::StyleChange);
        QApplication::sendEvent(box, &measure);
    }
    if (!isWindow() || !isVisible() || !layout()) return;
    // The size hints cached along the way were those of the old texts.
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
    const QSize room = CScrollHost::ScreenRoom(this);
    const QSize want = size().expandedTo(sizeHint().expandedTo(minimumSizeHint()).boundedTo(room));
    if (want == size()) return;
    const QRect grown(frameGeometry().topLeft(), want + (frameGeometry().size() - size()));
    QRect outer = grown;
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (outer.right() > area.right()) outer.moveRight(area.right());
        if (outer.left() < area.left()) outer.moveLeft(area.left());
        if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
        if (outer.top() < area.top()) outer.moveTop(area.top());
    }
    resize(want);
    if (outer != grown) move(outer.topLeft());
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
