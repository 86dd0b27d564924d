#pragma once
// Page 12: the acceptance filter of the classic USB loggers' CAN controller.
// Per channel up to 8 conditions, each a code and a mask, described in words
// and built in the filter calculator. Every add, delete or calculator edit of
// a row is written to the configuration at once for the selected channel.
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <cstdint>
#include <vector>

class CCanFilter : public CFormPage {
    Q_OBJECT
public:
    struct Condition {
        std::uint32_t code = 0;
        std::uint32_t mask = 0;
    };

    explicit CCanFilter(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

    // The conditions of the selected channel as the list shows them.
    const std::vector<Condition>& Conditions() const { return m_rows; }

private:
    void LoadChannel();
    // The calculator on a pair; false when cancelled (the pair then stays).
    bool RunCalculator(Condition& pair);
    void OnCalculator();

    std::vector<Condition> m_rows;
    CListEditor<Condition> m_editor;
};
