#pragma once
// Edits of hexadecimal digits: CHexEdit holds one number of at most 8 digits
// and filters a paste digit by digit; CCANDataEdit holds the data bytes of a
// CAN or CAN FD frame as pairs of digits separated by single blanks.
#include "platform/WinTypes.h"

#include <QLineEdit>
#include <QString>

// Blanks removed, the rest cut into pairs from the start and joined by blanks.
QString FormatCanDataText(const QString& text);
// Each run of hex digits in the first `limit` characters gives one byte (its
// last two digits); returns the number of bytes stored.
int ParseCanDataText(const QString& text, int limit, BYTE* out, int outSize);

class CHexDigitEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Ctrl+V and the context menu's paste.
    virtual void OnPaste() { paste(); }
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class CHexEdit : public CHexDigitEdit {
    Q_OBJECT
public:
    using CHexDigitEdit::CHexDigitEdit;
    // Limit 8 characters; a longer text is cut.
    void SetMaxChars();
    // Types the clipboard's text character by character through the filter.
    void OnPaste() override;
};

class CCANDataEdit : public CHexDigitEdit {
    Q_OBJECT
public:
    explicit CCANDataEdit(QWidget* parent = nullptr);
    // n bytes: 3n - 1 characters; 0 lifts the limit.
    void SetMaxBytes(int n);
    // Bytes of the text into data (one byte per run of digits); always TRUE.
    BOOL GetData(BYTE* data, int* count, int capacity = 64) const;
    void OnEnChange();
    void OnEnKillFocus();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_formatting = false;
    QString m_before;
};
