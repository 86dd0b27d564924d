#pragma once
// The program's own version, shown in the about box and the splash text, used in
// crash-dump names and compared by the update check.
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 66;
inline constexpr int kVersionPatch = 11;
// a*10000 + b*100 + c, the form the update check compares.
inline constexpr int kOwnVersionNumber = kVersionMajor * 10000 + kVersionMinor * 100 + kVersionPatch;
