/*
 * Edits an IPv4 address in four number fields joined by dots, the first field being the highest
 * byte. Focus moves on after a third digit or a dot, and back on Backspace in an empty field. The
 * 32-bit value is the common form: SetText parses into it and Text prints from it, while IsBlank
 * looks at the field texts, since an empty field counts as 0 in the number.
 */
#include "app/kit/IpAddressEdit.h"

#include "app/kit/RangeNumber.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* f = new CRangeNumber(this);
        f->setObjectName(QStringLiteral("field%1").arg(i));
        // A field left empty stays so (entering and leaving an empty box changes nothing); it reads as 0.
        f->SetRule({.min = 0, .max = 255, .blankStays = true});
        f->setMaxLength(3);
        f->setAlignment(Qt::AlignCenter);
        f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        f->installEventFilter(this);
        // textEdited comes only from the user's edits, so filling the fields from code does not
        // move the focus. A shorter number such as "10" needs the dot to move on.
        connect(f, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (t.size() == 3 && i < 3) {
                m_fields[static_cast<size_t>(i) + 1]->setFocus();
                m_fields[static_cast<size_t>(i) + 1]->selectAll();
            }
        });
        // Signals field by field: during Clear a listener may read an address that is only partly
        // emptied.
        connect(f, &QLineEdit::textChanged, this, &CIpAddressEdit::AddressChanged);
        m_fields[static_cast<size_t>(i)] = f;
        layout->addWidget(f, 1);
        if (i < 3) layout->addWidget(new QLabel(QStringLiteral("."), this));
    }
    // Focus given to the whole widget lands in the first field, which has to exist by now.
    setFocusProxy(m_fields[0]);
}

// Sees a key before the field does, so the text tested is the one from before the key press.
bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (int i = 0; i < 4; ++i) {
            if (watched != m_fields[static_cast<size_t>(i)]) continue;
            if ((key->text() == QLatin1String(".") || key->key() == Qt::Key_Period) ) {
                if (i < 3 && !m_fields[static_cast<size_t>(i)]->text().isEmpty()) {
                    m_fields[static_cast<size_t>(i) + 1]->setFocus();
                    m_fields[static_cast<size_t>(i) + 1]->selectAll();
                }
                // The dot is swallowed even when the focus stays, as in an empty or the last
                // field.
                return true;
            }
            if (key->key() == Qt::Key_Backspace && i > 0 && m_fields[static_cast<size_t>(i)]->text().isEmpty()) {
                m_fields[static_cast<size_t>(i) - 1]->setFocus();
                // This press only moves the focus; the previous field keeps its digits.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CIpAddressEdit::SetAddress(std::uint32_t address) {
    // The shifts are 24, 16, 8 and 0, so 0xC0A80001 fills in 192, 168, 0 and 1.
    for (int i = 0; i < 4; ++i) m_fields[static_cast<size_t>(i)]->SetValue((address >> (24 - 8 * i)) & 0xFF);
}

std::uint32_t CIpAddressEdit::Address() const {
    std::uint32_t a = 0;
    for (int i = 0; i < 4; ++i) a = (a << 8) | static_cast<std::uint32_t>(m_fields[static_cast<size_t>(i)]->Value());
    return a;
}

bool CIpAddressEdit::SetText(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    std::uint32_t a = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v > 255) return false;
        a = (a << 8) | v;
    }
    SetAddress(a);
    return true;
}

QString CIpAddressEdit::Text() const {
    const std::uint32_t a = Address();
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

bool CIpAddressEdit::IsBlank() const {
    for (CRangeNumber* f : m_fields)
        if (!f->text().isEmpty()) return false;
    return true;
}

void CIpAddressEdit::Clear() {
    for (CRangeNumber* f : m_fields) f->clear();
}
