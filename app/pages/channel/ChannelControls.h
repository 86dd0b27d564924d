#pragma once
// Controls the channel pages share: one classic CAN channel as the USB, mini
// and network loggers' pages show it (enable, bit-rate list, custom box with
// the timing's value and the calculator, work mode and termination), and
// edits whose text is kept to what an INI line takes.
#include "app/kit/CtrlHost.h"

#include <functional>
#include <string>

class QGridLayout;
class QLineEdit;

struct ClassicChannelIds {
    int enable;
    int rateLabel;  // 0: none
    int rate;
    int custom;
    int calc;
    int modeLabel;  // 0: none
    int mode;
    int term;
};

// Lays the channel's controls out on parent: enable, rate, custom box, value
// (the timing text or the register word, created by the caller) and calculator
// in the first row, mode and termination in the second. Binds the texts of the
// custom box (customText), the calculator, termination, labels and work modes.
QGridLayout* BuildClassicChannel(CCtrlHost& host, QWidget* parent, const ClassicChannelIds& ids, QLineEdit* value,
                                 UINT customText);

// After every change of the edit's text (typed, pasted or set by code) the
// text becomes clean(text); the cursor stays where it was as far as the text reaches.
void FilterEditText(QLineEdit* edit, std::function<std::wstring(const std::wstring&)> clean);
