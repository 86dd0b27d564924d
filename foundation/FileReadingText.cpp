#include "foundation/FileReadingText.h"

#include "foundation/LangResource.h"
#include "platform/CodePage.h"

#include <cstdint>

namespace {

constexpr UINT kStrUtf8Garbled = 4997;  // "%s", "%s", "%s": texts garbled, texts weighed, the reading taken
constexpr UINT kStrNotUtf8From = 4998;  // "%s", "%s": the first line not UTF-8, the reading of its texts
constexpr UINT kStrReadAlike = 4999;    // "%s", "%s", "%s": the reading taken, the other, the one taken

std::wstring PageName(plat::TextPage page) { return plat::Utf8ToWide(plat::TextPageName(page)); }

}  // namespace

std::wstring ReadingDoubtText(const plat::PageChoice& c) {
    using Why = plat::PageChoice::Why;
    switch (c.why) {
    case Why::Sure: return {};
    case Why::AlikeWell:
        return FillPlaceholders(LoadLangString(kStrReadAlike), {PageName(c.taken), PageName(c.other), PageName(c.taken)});
    case Why::Utf8Garbled:
        return FillPlaceholders(LoadLangString(kStrUtf8Garbled),
                                {std::to_wstring(c.garbled), std::to_wstring(c.runs), PageName(c.taken)});
    case Why::NotUtf8:
        return FillPlaceholders(LoadLangString(kStrNotUtf8From),
                                {std::to_wstring(static_cast<std::int64_t>(c.line)), PageName(c.other)});
    }
    return {};
}
