#pragma once
// Controls the channel pages share: one classic CAN channel as the USB, mini
// and network loggers' pages show it (enable, bit-rate list, custom box with
// the timing's value and the calculator, work mode and termination), the
// recording options beside the channels, and edits whose text is kept to
// what an INI line takes.
#include "app/config/DeviceCfgClassic.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/FieldTable.h"
#include "app/pages/logic/ClassicChannelRules.h"

#include <array>
#include <functional>
#include <string>

class QComboBox;
class QGridLayout;
class QLabel;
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

// The bit-rate list of a classic channel, greyed while a custom timing runs,
// says what runs: the preset the custom timing equals (its index presetIndex),
// else an entry "自定义波特率" that no preset has. When the custom timing ends
// the list shows again the preset it held (or the one the custom timing equalled).
void ShowRateInForce(QComboBox* rate, bool custom, int presetIndex);
// The custom entry's text follows the host's language.
void BindCustomRateEntry(CCtrlHost& host, QComboBox* rate);

// A classic channel's enable, work mode and termination as the configuration
// offers them (one call each) in the channel's record C (CanChannelCfg,
// MiniCanChannelCfg): the work mode is bit 7 of Mode; saving changes that
// bit only.
template <class C>
C ReadClassicChannel(IDeviceCfg& cfg, unsigned ch) {
    C c{};
    c.Enable = cfg.GetCanEnable(ch) != 0 ? 1 : 0;
    c.Mode = cfg.GetCanMode(ch) != 0 ? 0 : kCanModeNormalBit;
    c.UseRes = cfg.GetCanUseRes(ch) != 0 ? 1 : 0;
    return c;
}
template <class C>
void WriteClassicChannel(IDeviceCfg& cfg, unsigned ch, const C& c) {
    cfg.SetCanEnable(ch, c.Enable ? 1 : 0);
    cfg.SetCanMode(ch, (c.Mode & kCanModeNormalBit) ? 0 : 1);
    cfg.SetCanUseRes(ch, c.UseRes ? 1 : 0);
}

// The channel's rows over its record: enable, work mode and termination, the
// table placed at the channel's section ("CAN0", or "CAN%d" in a repeated
// child). namedEnable: the enable box shows the channel's name ("CAN0") that
// the page gives it.
template <class C>
void AddClassicChannelRows(CFieldTable<C>& table, const ClassicChannelIds& ids, bool namedEnable) {
    table.Check(ids.enable, &C::Enable);
    if (namedEnable) table.OwnText();
    table.Combo(ids.mode, &C::Mode, CanWorkModeBitTable()).Mask(kCanModeNormalBit).Label(ids.modeLabel)
        .Check(ids.term, &C::UseRes);
}

// The rows of CAN0 and CAN1 of the USB and mini loggers' pages, one table
// per channel, the enable boxes named by the page.
template <class C>
std::array<CFieldTable<C>, 2> TwoClassicChannelTables(const RecordDesc<C>& desc, ClassicChannelIds (*ids)(int ch)) {
    std::array<CFieldTable<C>, 2> tables{CFieldTable<C>(desc, std::string("CAN0")), CFieldTable<C>(desc, std::string("CAN1"))};
    for (int ch = 0; ch < 2; ++ch) AddClassicChannelRows(tables[static_cast<size_t>(ch)], ids(ch), true);
    return tables;
}

// The recording options beside the channels of the USB and network loggers,
// members of the configuration's GEN record (RcErr, CanMer, DevName,
// RecCFname; an empty name reads as the model's name).
ClassicGenCfg ReadClassicRecordRows(IDeviceCfg& cfg, int model);
// A name other than the one the configuration holds is written cleaned
// (CleanDeviceName); the one it holds stays as it is.
void WriteClassicRecordRows(IDeviceCfg& cfg, const ClassicGenCfg& rows);
// The note beside the name that a name the field cannot take (one that
// CleanDeviceName would change) is kept as the configuration holds it:
// created hidden; shown after a load of such a name until the user types.
QLabel* AddKeptNameNote(CCtrlHost& host, int noteId, QLineEdit* name, QWidget* parent);
void ShowKeptNameNote(QLabel* note, const std::wstring& loaded);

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
// The rows of the options over the GEN record; the name edit is a CCustomEdit.
void AddClassicRecordRows(CFieldTable<ClassicGenCfg>& table, const ClassicRecordIds& ids);

// After every change of the edit's text (typed, pasted or set by code, but
// a load, which shows a text as it stands) the text becomes clean(text); the
// cursor stays where it was as far as the text reaches.
void FilterEditText(QLineEdit* edit, std::function<std::wstring(const std::wstring&)> clean);
