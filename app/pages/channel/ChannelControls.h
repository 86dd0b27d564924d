#pragma once
// Controls the channel pages share: one classic CAN channel as the USB, mini
// and network loggers' pages show it (enable, bit-rate list, custom box with
// the timing's value and the calculator, work mode and termination), the
// recording options beside the channels, and edits whose text is kept to
// what an INI line takes.
#include "app/kit/FieldTable.h"
#include "app/pages/logic/ClassicChannelRules.h"

#include <functional>
#include <string>

class IDeviceCfg;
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
// in the first row, mode and termination in the second.
QGridLayout* BuildClassicChannel(CCtrlHost& host, QWidget* parent, const ClassicChannelIds& ids, QLineEdit* value);
// The texts of the custom box (customText), the calculator, termination and
// labels; after the page's field table is prepared (its rows bind template texts).
void BindClassicChannelTexts(CCtrlHost& host, const ClassicChannelIds& ids, UINT customText);

// The plain values of a classic CAN channel, rows of the page's field table.
// The configuration offers them one call each, not as a record.
struct ClassicChannelRows {
    int Enable = 0;
    int Mode = 0;  // work mode (CanWorkModeTable)
    int UseRes = 0;
};
ClassicChannelRows ReadClassicChannel(IDeviceCfg& cfg, unsigned ch);
void WriteClassicChannel(IDeviceCfg& cfg, unsigned ch, const ClassicChannelRows& rows);

// The channel's rows: enable, work mode and termination, in the INI section
// `section` ("CAN0", or "CAN%d" in a repeated child). The work mode is bit 7
// of the section's Mode flags, inverted, so its row names no key. namedEnable:
// the enable box shows the channel's name ("CAN0") that the page gives it.
template <class R, class Access>
void AddClassicChannelRows(CFieldTable<R>& table, const ClassicChannelIds& ids, Access channel, const std::string& section,
                           bool namedEnable) {
    table.Check(ids.enable, [channel](auto& r) -> auto& { return std::invoke(channel, r).Enable; })
        .Key(section + "/Enable");
    if (namedEnable) table.OwnText();
    table.Combo(ids.mode, [channel](auto& r) -> auto& { return std::invoke(channel, r).Mode; }, CanWorkModeTable())
        .Label(ids.modeLabel)
        .Check(ids.term, [channel](auto& r) -> auto& { return std::invoke(channel, r).UseRes; })
        .Key(section + "/UseRes");
}

// The rows of CAN0 and CAN1 of the USB and mini loggers' pages (member Can
// of R), the enable boxes named by the page.
template <class R>
void AddTwoClassicChannels(CFieldTable<R>& table, ClassicChannelIds (*ids)(int ch)) {
    for (int ch = 0; ch < 2; ++ch) {
        const auto at = static_cast<size_t>(ch);
        AddClassicChannelRows(table, ids(ch), [at](auto& r) -> auto& { return r.Can[at]; }, "CAN" + std::to_string(ch),
                              true);
    }
}

// The recording options beside the channels of the USB and network loggers.
struct ClassicRecordRows {
    int RcErr = 0;
    int CanMer = 0;
    std::wstring DevName;  // an empty name reads as the model's name
    int RecCFname = 0;
};
ClassicRecordRows ReadClassicRecordRows(IDeviceCfg& cfg, int model);
// The name is written cleaned (CleanDeviceName).
void WriteClassicRecordRows(IDeviceCfg& cfg, const ClassicRecordRows& rows);

struct ClassicRecordIds {
    int rcErr;
    int merge;
    int name;
    int nameLabel;
    int nameInFile;
};
// What the device-name edit takes: printable ASCII without the characters
// that would break an INI line ('=', '\', ';', '#').
extern const wchar_t kDeviceNameChars[];
// The rows of the options, in section GEN; the name edit is a CCustomEdit.
template <class R, class Access>
void AddClassicRecordRows(CFieldTable<R>& table, const ClassicRecordIds& ids, Access options) {
    table.Check(ids.rcErr, [options](auto& r) -> auto& { return std::invoke(options, r).RcErr; }).Key("GEN/RcErr")
        .Check(ids.merge, [options](auto& r) -> auto& { return std::invoke(options, r).CanMer; }).Key("GEN/CanMer")
        .Text(ids.name, [options](auto& r) -> auto& { return std::invoke(options, r).DevName; },
              static_cast<int>(kMaxDeviceName))
        .Chars(kDeviceNameChars).Key("GEN/DevName").Label(ids.nameLabel)
        .Check(ids.nameInFile, [options](auto& r) -> auto& { return std::invoke(options, r).RecCFname; })
        .Key("GEN/RecCFname");
}

// After every change of the edit's text (typed, pasted or set by code) the
// text becomes clean(text); the cursor stays where it was as far as the text reaches.
void FilterEditText(QLineEdit* edit, std::function<std::wstring(const std::wstring&)> clean);
