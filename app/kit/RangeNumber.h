#pragma once
// The number edit of the pages: keeps its value in range by its NumberRule
// (maximum while typing, minimum when left; see NumberRule.h). The typing
// correction runs on every text change, also on text a page sets; a page
// that loads or saves goes through the rule as well (CFieldTable does).
// In hexadecimal mode only hex digits can be typed, as upper case.
#include "app/kit/NumberRule.h"

#include <QLineEdit>

class CRangeNumber : public QLineEdit {
    Q_OBJECT
public:
    explicit CRangeNumber(QWidget* parent = nullptr);

    void SetRule(const NumberRule& rule);
    const NumberRule& Rule() const { return m_rule; }
    void SetRange(std::int64_t min, std::int64_t max);

    // The value of the text limited to the range (what a save stores).
    std::int64_t Value() const;
    // Shows a value, limited to the range (what a load shows).
    void SetValue(std::int64_t value);
    // The corrections, callable by owners.
    void OnEnChange();
    void OnEnKillFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    NumberRule m_rule;
    bool m_correcting = false;
};
