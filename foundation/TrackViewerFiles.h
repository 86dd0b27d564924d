#pragma once
// What logstudio and the track viewer share beside the programs.

// The viewer, in the program folder: the tree's GPS track item starts it.
inline constexpr char kTrackViewerProgram[] = "trackview";
// The language logstudio speaks, for the viewer, in the data folder (found as
// plat::LocateProgramFile finds it): a JSON object whose "file" names a
// resource file of the language/ folder and whose "langid" is its LANGID,
// as {"file":"en_us.xml","langid":1033}. logstudio rewrites it with every
// change of its language; the viewer reads it when it starts.
inline constexpr char kTrackViewerLanguageFile[] = "language/trackview.json";
