#pragma once
// A row of a choice table: the value stored and the string id of the text shown
// for it. Tables of them are plain data, so rules below the widgets can hold them.
#include "platform/WinTypes.h"

struct ComboItem {
    DWORD value;
    UINT stringId;
};
