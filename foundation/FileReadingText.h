#pragma once
// What a user is told of how the texts of a file from another tool (a DBC or an A2L file) were
// read where that reading is in doubt (plat::PageChoice::why), in the current language.
#include "platform/TextPages.h"

#include <string>

// Why the reading is in doubt: both read alike, UTF-8 garbles what was taken, or some bytes of a
// file read as UTF-8 are not UTF-8. Empty where the reading is sure.
std::wstring ReadingDoubtText(const plat::PageChoice& choice);
