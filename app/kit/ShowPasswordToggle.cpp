/*
 * The constructor records each edit's echo mode and connects the box to Apply, so nothing changes
 * until the first toggle; edits destroyed since then are skipped.
 */
#include "app/kit/ShowPasswordToggle.h"

#include <QAbstractButton>

CShowPasswordToggle::CShowPasswordToggle(QAbstractButton* box, std::vector<QLineEdit*> edits)
    : QObject(box), m_box(box) {
    for (QLineEdit* edit : edits) m_edits.emplace_back(edit, edit->echoMode());
    connect(box, &QAbstractButton::toggled, this, &CShowPasswordToggle::Apply);
}

void CShowPasswordToggle::Apply() {
    const bool show = m_box && m_box->isChecked();
    for (auto& [edit, hidden] : m_edits)
        if (edit) edit->setEchoMode(show ? QLineEdit::Normal : hidden);
}
