#pragma once
// An edit with an input mask (masked hexadecimal or decimal fields). Its
// value is read through displayText(): QLineEdit::text() drops the blanks of
// unfilled positions, and the pages need them where they stand.
#include <QLineEdit>

class CMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // Qt input mask characters ("HH HH HH HH" for hex bytes, "9999" for
    // decimal digits); unfilled positions show as blank.
    void SetMask(const QString& mask, QChar blank = QLatin1Char(' '));
    // The text with the blanks of unfilled positions.
    QString MaskedText() const { return displayText(); }
    void SetMaskedText(const QString& text) { setText(text); }
};
