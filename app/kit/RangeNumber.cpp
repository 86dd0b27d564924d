#include "app/kit/RangeNumber.h"

#include "platform/NumText.h"

#include <QKeyEvent>

CRangeNumber::CRangeNumber(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &CRangeNumber::OnEnChange);
}

void CRangeNumber::OnEnChange() {
    const int value = plat::ParseIntPrefix(std::wstring_view(text().toStdWString()));
    if (value > m_nMax) setText(QString::number(m_nMax));
    else if (value < m_nMin) setText(QString::number(m_nMin));
}

void CRangeNumber::keyPressEvent(QKeyEvent* event) {
    const QString t = event->text();
    if (m_bHex && t.size() == 1) {
        QChar c = t.at(0);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
        if (c >= QLatin1Char('G') && c <= QLatin1Char('Z')) return;  // not a hex digit: nothing is inserted
        if (c != t.at(0)) {
            QKeyEvent upper(event->type(), event->key(), event->modifiers(), QString(c), event->isAutoRepeat(),
                            static_cast<ushort>(event->count()));
            QLineEdit::keyPressEvent(&upper);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
