#pragma once
// A number edit that keeps its value between a minimum and a maximum; in
// hexadecimal mode letters are typed as upper-case hex digits only.
#include <QLineEdit>

class CRangeNumber : public QLineEdit {
    Q_OBJECT
public:
    explicit CRangeNumber(QWidget* parent = nullptr);

    // Owners set these right after construction.
    int m_nMax = 2147483647;
    int m_nMin = 0;
    int m_bHex = 0;

    // Puts a limit back when the text reads (as a decimal number) outside the range.
    void OnEnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
