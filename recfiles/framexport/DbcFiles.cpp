/*
 * Splits the '&'-joined list and tries to load each path, handing back the failures in list order.
 */
#include "recfiles/framexport/DbcFiles.h"

#include "dbc/sigcodec/DecodeSignals.h"
#include "platform/FileUtil.h"

namespace framexport {

std::vector<std::wstring> DbcFilesOf(const std::wstring& joined) {
    std::vector<std::wstring> paths;
    for (std::size_t from = 0; from <= joined.size();) {
        std::size_t end = joined.find(L'&', from);
        // The last piece runs to the end, so from becomes size + 1 and the loop ends: "a&&b" gives
        // [0,1), the empty [2,2), then [3,4).
        if (end == std::wstring::npos) end = joined.size();
        if (end > from) paths.push_back(joined.substr(from, end - from));
        from = end + 1;
    }
    return paths;
}

std::vector<std::wstring> DbcFilesThatDoNotLoad(const std::wstring& joined) {
    std::vector<std::wstring> failed;
    for (const std::wstring& path : DbcFilesOf(joined)) {
        // A new decoder for each path, so none holds what an earlier file loaded.
        sigcodec::SignalDecoder decoder;
        if (!decoder.Load(plat::PathToNative(path), false)) failed.push_back(path);
    }
    return failed;
}

}  // namespace framexport
