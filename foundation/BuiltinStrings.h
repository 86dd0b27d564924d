#pragma once
// The program's own string table: the Chinese texts under their string ids, the
// last resort of every text lookup.
#include "platform/WinTypes.h"

#include <span>
#include <string>

struct BuiltinString {
    UINT id;
    const wchar_t* text;
};

// The table, sorted by id.
std::span<const BuiltinString> BuiltinStringTable();
// False when the table has no text under id.
bool LoadBuiltinString(UINT id, std::wstring& out);
