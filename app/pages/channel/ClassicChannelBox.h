#pragma once
// The controls of one classic CAN channel as the USB, mini and network
// loggers' pages show them: enable, bit-rate list, custom box with the
// timing's value and the calculator, work mode and termination.
#include "app/kit/CtrlHost.h"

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
