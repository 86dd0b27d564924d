#pragma once
// What the two CAN FD message editors share: the frame's option lists
// (controller, bit-rate switch, format, frame type, send type, length), the
// identifier and the data, the controller-type rule and the identifier check
// at OK. The editors add their own fields around it.
#include "app/kit/BaseDlg.h"
#include "app/pages/logic/FdSendRules.h"

#include <cstdint>

class QGridLayout;

class CDialogFdMsgItem : public CBaseDlg {
    Q_OBJECT
public:
    using CBaseDlg::CBaseDlg;

protected:
    // Adds the frame's rows to the grid from row `row` on; returns the next free row.
    int BuildFrameRows(QGridLayout* grid, int row);
    // OK and Cancel below everything; OK runs OnOk.
    void BuildButtons(QGridLayout* grid, int row);
    // Shows a frame: the lists from the flag word, the length, "%X" of the
    // identifier and the first `length` data bytes; then the controller rule.
    void ShowFrame(std::int32_t flag, std::uint32_t id, int length, const std::uint8_t* data);
    // Reads the frame's fields; false (with message 465 or 466) when the
    // identifier exceeds its format's limit.
    bool ReadFrame(FdMsgFields& fields);
    // Builds the record from the fields and closes with OK; false keeps the dialog open.
    virtual bool Accept() = 0;

private:
    void ControllerRule();
    void OnOk();
};
