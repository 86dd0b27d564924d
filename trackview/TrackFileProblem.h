#pragma once
// Why a file shows no track, in the viewer's words, for the message that
// follows a failed load.
#include <string>

namespace trackview {

// The reason a file gives no track: it cannot be read (the system's words),
// it is no XML (the parser's words and the line), its root element is not
// gpx, or it holds no track point with a time. Empty when none of these holds.
std::wstring DescribeTrackFileProblem(const std::wstring& path);

}  // namespace trackview
