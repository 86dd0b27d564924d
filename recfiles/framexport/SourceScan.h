#pragma once
// What the manager learns from the source folder: the record files below it,
// their first and last frame times, and the device configuration beside them.
#include "recfiles/framexport/FrameXport.h"

#include "platform/Utf16.h"

#include <set>
#include <string>
#include <vector>

namespace framexport {

using PathSet = std::set<std::wstring, plat::Utf16Less>;

// Adds every file below the folder, at any depth, whose name ends with the
// extension (letter case ignored). Hidden entries are skipped; folder links
// are not followed.
void CollectFiles(const std::wstring& folder, const std::wstring& extension, PathSet& out);

// The file name without folder and extension.
std::wstring SourceBaseName(const std::wstring& path);

// The name each source's outputs take when every source file has outputs of
// its own: its base name as the list shows it (a name that is not UTF-8 read
// in its page: the outputs are named in UTF-8 whatever the card's names are),
// unless another source has that one too (two cards' 00000001.CRF, or one
// name in two pages), compared without regard to letter case as the target's
// file system may do. Those are named by their path below the folder, its folders
// joined with '_' ("cardA_00000001"); a name still taken gets "_2", "_3" ...
std::vector<std::wstring> SourceOutputNames(const std::vector<std::wstring>& sources, const std::wstring& folder);

// First and last frame time of a record file as "%Y-%m-%d %H:%M:%S" local
// time, opened on the given reader handle; both empty when unreadable.
bool GetFileTimes(int readerHandle, const std::wstring& path, std::string& first, std::string& last);

// Reads the timed-record configuration beside the records into the block:
// 0, or 6 (no folder, not a timed recording), 7 (no timed data), 14 (not
// exactly one ".ini"). The JSON form is tried first.
int ReadDeviceConfig(const std::wstring& folder, FrameXportParams& params);

}  // namespace framexport
