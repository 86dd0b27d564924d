#pragma once
// Why a GPS track file shows no track, in the user's language: for the
// messages that name a file that could not be loaded (the track viewer, the
// GPS track page).
#include <string>

// The reason a file gives no track: it cannot be read (the system's words),
// it is no XML (the parser's words and the line), its root element is not
// gpx, or it holds no track point with a time. Empty when none of these holds.
std::wstring DescribeGpxFileProblem(const std::wstring& path);
