#pragma once
// The number edit of the pages and dialogs: keeps its value in range by its
// NumberRule (maximum while typing, the whole range when left, loaded or
// read; see NumberRule.h). The typing correction runs on every text change,
// also on text a page sets; SetValue and Value are the load and the save
// (CFieldTable goes through them). In hexadecimal mode only hex digits can
// be typed, as upper case.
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
    // The corrections, callable by owners: OnEnKillFocus applies the whole
    // range now (an OK that reads the field, a rule whose range changed).
    void OnEnChange();
    void OnEnKillFocus();
    // The value as a save stores it, shown first: the range is applied to the
    // text even while the edit still has the focus.
    std::int64_t Commit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    NumberRule m_rule;
    bool m_correcting = false;
};
