#pragma once
// Texts of dialog controls, menu items and other resource items. Each item has
// a text id of its own, derived from the resource id and the item's control or
// command id, so a language file translates it like any other string:
//   <string id="18201077">...</string> is control 1077 of dialog 182.
// Resource ids stay below 40000 and item ids below 100000, so these ids never
// meet the plain string ids (all below 100000).
#include "foundation/LangResource.h"
#include "platform/WinTypes.h"

#include <string>

constexpr UINT ResTextId(int resourceId, int itemId) {
    return static_cast<UINT>(resourceId) * 100000u + static_cast<UINT>(itemId);
}

// The caption of a dialog is item 0.
inline std::wstring LoadResText(int resourceId, int itemId) {
    return LoadLangString(ResTextId(resourceId, itemId));
}
