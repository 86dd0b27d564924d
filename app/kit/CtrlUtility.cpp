#include "app/kit/CtrlUtility.h"

#include <QFontMetrics>
#include <QRect>

#include "platform/NumText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

QWidget* FindCtrl(QWidget* parent, int ctrlId) {
    return parent ? parent->findChild<QWidget*>(QString::number(ctrlId)) : nullptr;
}

// Offset of `widget`'s client area inside `parent` (controls may sit in group boxes).
QPoint OffsetIn(QWidget* widget, QWidget* parent) {
    return (!widget || widget == parent) ? QPoint(0, 0) : widget->mapTo(parent, QPoint(0, 0));
}

std::int64_t ReadEditInt64(const QLineEdit* edit) {
    return plat::ParseInt64Prefix(std::wstring_view(edit->text().toStdWString()));
}

QString Int64Text(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

}  // namespace

QRect DialogUnitsToPixels(const QWidget* dialog, int x, int y, int width, int height) {
    QFontMetrics fm(dialog->font());
    // The average width of the Latin letters, as dialog templates measure it.
    const int baseX = std::max(1, (fm.horizontalAdvance(QStringLiteral(
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2);
    const int baseY = std::max(1, fm.height());
    auto mx = [&](int v) { return (v * baseX + 2) / 4; };
    auto my = [&](int v) { return (v * baseY + 4) / 8; };
    return QRect(mx(x), my(y), mx(width), my(height));
}

void PlaceCtrl(QWidget* ctrl, int x, int y, int width, int height) {
    if (!ctrl) return;
    const QWidget* dialog = ctrl->window() ? ctrl->window() : ctrl;
    ctrl->setGeometry(DialogUnitsToPixels(dialog, x, y, width, height));
}

POINT GetCtrlTopLeft(QWidget* parent, int ctrlId) {
    POINT pt;
    QWidget* ctrl = FindCtrl(parent, ctrlId);
    if (!ctrl) return pt;
    QPoint p = ctrl->mapTo(parent, QPoint(0, 0));
    pt.x = p.x();
    pt.y = p.y();
    return pt;
}

void MoveCtrlY(QWidget* parent, int ctrlId, const POINT* base, int dy) {
    QWidget* ctrl = FindCtrl(parent, ctrlId);
    if (!ctrl || !base) return;
    int top = base->y + dy - OffsetIn(ctrl->parentWidget(), parent).y();
    ctrl->move(ctrl->x(), top);
}

void ClampEditInt64(QLineEdit* edit, std::int64_t min, std::int64_t max) {
    if (!edit) return;
    std::int64_t v = ReadEditInt64(edit);
    // Max first, then min: min wins when the range is inverted.
    if (v >= max) v = max;
    if (v <= min) v = min;
    QString text = Int64Text(v);
    if (text == edit->text()) return;
    edit->setText(text);
    edit->setCursorPosition(text.size());
}

void ClampEditInt64KeepZero(QLineEdit* edit, BOOL keepZero, std::int64_t min, std::int64_t max) {
    if (!edit) return;
    std::int64_t v = ReadEditInt64(edit);
    // Min first, then max: max wins when the range is inverted.
    if (!keepZero || v != 0) {
        if (v <= min) v = min;
        if (v >= max) v = max;
    }
    QString text = Int64Text(v);
    if (text == edit->text()) return;
    // The caret stays where the user left it (setText alone would move it to the end).
    int caret = edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(std::min(caret, static_cast<int>(text.size())));
}

void TruncateEditText(QLineEdit* edit, int maxChars) {
    if (!edit) return;
    QString text = edit->text();
    int n = std::max(maxChars, 0);
    if (text.size() <= n) return;
    // Never keep half of a surrogate pair.
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    text.truncate(n);
    edit->setText(text);
    edit->setCursorPosition(text.size());
}

int SelectComboByData(QComboBox* combo, DWORD data) {
    if (!combo || combo->count() == 0) return CB_ERR;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, Qt::UserRole).toUInt() == data) {
            combo->setCurrentIndex(i);
            break;
        }
    }
    if (combo->currentIndex() < 0) combo->setCurrentIndex(0);
    return combo->currentIndex();
}

DWORD GetComboSelData(QComboBox* combo) {
    int index = combo ? combo->currentIndex() : -1;
    if (index < 0) return static_cast<DWORD>(CB_ERR);
    return static_cast<DWORD>(combo->itemData(index, Qt::UserRole).toUInt());
}

void AddComboItem(QComboBox* combo, DWORD data, const QString& text) {
    if (!combo) return;
    const QVariant value(static_cast<uint>(data));
    if (!combo->property("sorted").toBool()) {
        combo->addItem(text, value);
        return;
    }
    // A sorted list orders its items by text without regard to case; equal texts keep their order.
    int pos = combo->count();
    for (int i = 0; i < combo->count(); ++i) {
        if (QString::compare(text, combo->itemText(i), Qt::CaseInsensitive) < 0) {
            pos = i;
            break;
        }
    }
    combo->insertItem(pos, text, value);
}
