#pragma once
// The time variables a sent frame may carry in its data, and the one-line text
// through which a placed variable is stored in the configuration:
//   name(start|length@order sign[factor|offset]), e.g. $hour(16|16@1-[1.000|0.000])
// The editors of the send configuration join several of them with ",".
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// One offered variable.
struct DataVariableDef {
    std::wstring Name;   // "$year" ... "$millisecond"
    UINT TextId = 0;     // its label
    int BitWidth = 0;
};

// One variable placed in a frame's data; the editors start a new one with
// these values.
struct DataVariableField {
    std::wstring Name;
    int StartBit = 0;
    int Length = 8;
    int ByteOrder = 1;  // written after '@'
    int Sign = 1;       // 1 is written as '-', any other value as '+'
    double Factor = 1.0;
    double Offset = 0.0;
};

// Replaces the list with the seven offered variables; always true.
bool GetDataVariables(std::vector<DataVariableDef>& list);
// Index of the first entry whose name matches without regard to case, copied
// into out; -1 (out unchanged) when none does.
int FindDataVariable(const std::wstring& name, const std::vector<DataVariableDef>& list, DataVariableDef& out);
std::wstring FormatDataVariable(const DataVariableField& field);
// Reads the text form back, byte order 1 and sign 1 whatever it says; on false the record
// may already be partly filled.
bool ParseDataVariable(const std::wstring& text, DataVariableField& field);
