/*
 * Looks up fixed texts by numeric id in a sorted table.
 */
#include "app/BuiltinStrings.h"

#include <algorithm>
#include <iterator>

namespace {

// Keep sorted by id: lookups search it by halves.
constexpr BuiltinString kStrings[] = {
    {301, L"TERVIX配置工具"},
};

}  // namespace

std::span<const BuiltinString> BuiltinStringTable() { return kStrings; }

bool LoadBuiltinString(UINT id, std::wstring& out) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const BuiltinString& s, UINT v) { return s.id < v; });
    // The search stops at the first id not below the wanted one: 300 lands on 301, so equality
    // must be tested. On false, out is unchanged.
    if (it == std::end(kStrings) || it->id != id) return false;
    out = it->text;
    return true;
}
