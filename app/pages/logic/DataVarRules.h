#pragma once
// The data of a timed-send frame built from variables: the variable list in
// its stored text form, the editor's list and track texts, its checks, the
// single-variable dialog's rules, and the zoom and scroll arithmetic of the
// track that shows the variables over the 64 data bits.
#include "app/config/DataVariable.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kDataBits = 64;
// The editor refuses a new variable once it holds more than 15.
constexpr int kMaxDataVariables = 16;

// Stored text -> variables: pieces between "," each read on their own; a
// piece that does not read is dropped. Byte order and sign stay as written.
std::vector<DataVariableField> ParseDataVarText(const std::wstring& text);
// Variables -> stored text, joined by ","; empty for no variables.
std::wstring FormatDataVarText(const std::vector<DataVariableField>& vars);

// A new variable: a constant 0 of 8 bits right after the last variable.
DataVariableField NewDataVariable(const std::vector<DataVariableField>& vars);
// A name beginning with "$" is a system variable; any other a constant.
bool IsSystemVariableName(const std::wstring& name);

// "系统变量:$year" / "常量值:5".
std::wstring DataVarKindText(const std::wstring& name);
// Editor list: the cells after the row number.
std::array<std::wstring, 4> DataVarRowTexts(const DataVariableField& var);
// Tooltip of a track block: kind text, start bit and length with their labels.
std::wstring DataVarTooltip(const DataVariableField& var);
// Block colour (0xRRGGBB) by the byte the block starts in.
std::uint32_t DataVarBlockColour(int startBit);

// Index of the first variable that does not fit the 64 bits; -1 when all do.
int FirstDataVarOutside(const std::vector<DataVariableField>& vars);
// The refusal of variable index at the editor's OK: 516, the index, 1157.
std::wstring DataVarOutsideText(int index);

// Variable dialog ----------------------------------------------------------------
// A system variable as the list offers it: "年 ($year-16Bit)".
std::wstring SystemVariableItemText(const DataVariableDef& def);
// The constant field's text converted when the hexadecimal box changes:
// decimal -> "%X" (toHex) or hexadecimal -> decimal. Values are 64-bit.
std::wstring ConvertConstantText(const std::wstring& text, bool toHex);
// The stored name of a constant: the decimal text of the field's value.
std::wstring ConstantNameFromText(const std::wstring& text, bool hex);

// What the variable dialog shows and returns.
struct DataVarEditFields {
    bool system = false;         // the "系统变量" radio
    int systemIndex = 0;         // selected entry of the system-variable list
    std::wstring constantText;   // constant field
    bool hex = false;            // hexadecimal box
    std::wstring startText, lengthText, factorText, offsetText;
};
DataVarEditFields DataVarToFields(const DataVariableField& var);
// OK: the record from the fields, or the string id of the refusal (1157 when
// the variable leaves the 64 bits, 1160 when the factor would be stored as 0).
// Byte order and sign become 1.
struct DataVarEditResult {
    UINT errorId = 0;
    DataVariableField var;
};
DataVarEditResult DataVarFromFields(const DataVarEditFields& fields);

// Zoom and scroll of the track --------------------------------------------------
// The visible bit range and the slider and scroll-bar positions that go with
// it. The slider runs 0..100 (0 shows all 64 bits); the scroll bar 0..63 with
// a page of the view width.
class CTrackZoom {
public:
    int Start() const { return m_start; }
    int Width() const { return m_width; }
    int End() const { return m_start + m_width; }
    // Sets the view, clamped into 0..64 with a width of at least 1.
    void SetView(int start, int width);

    int SliderPos() const;
    // A new width of 64 x (100 - p) / 100 bits (at least 1) round the current centre.
    void SetSlider(int pos);

    int ScrollLimit() const { return kDataBits - m_width; }
    enum Scroll { LineLeft, LineRight, PageLeft, PageRight, FarLeft, FarRight, Thumb };
    // thumb is the tracked position for Thumb, unused otherwise.
    void ScrollBy(Scroll action, int thumb = 0);

private:
    int m_start = 0;
    int m_width = kDataBits;
};
