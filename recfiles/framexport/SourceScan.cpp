/*
 * Looks through a folder of record files and works out what an export needs from it: the files
 * themselves, an output name for each, their frame times and the timed-recording settings.
 * CollectFiles walks the tree and serves both configuration readers, which each want exactly one
 * match. Names and extensions are compared in lower case throughout, while the names handed out
 * keep their letters. ReadDeviceConfig tries JSON first and then INI; both readers pass their
 * conditions through IdAdder, which fills the per-channel identifier lists in the caller's
 * parameter block. GetFileTimes stands apart and borrows the caller's reader handle, opening and
 * closing one file on it.
 */
#include "recfiles/framexport/SourceScan.h"

#include "recfiles/framexport/ExportFrame.h"
#include "recfiles/recstore/RecStore.h"

#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "platform/TextForm.h"
#include "platform/SystemTime.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <system_error>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace framexport {

namespace fs = std::filesystem;

namespace {

// Works one character at a time and serves comparisons and lookup keys only, so its result never
// becomes a name that is given out.
std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Gives empty text when the time cannot be converted, which GetFileTimes takes as a missing time.
// The zero-padded fields, year first, let two results be compared as plain text.
std::string TimeText(std::int64_t seconds) {
    SYSTEMTIME st;
    if (!plat::SecondsToLocal(seconds, &st)) return {};
    return plat::Format("%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                        st.wSecond);
}

}  // namespace

void CollectFiles(const std::wstring& folder, const std::wstring& extension, PathSet& out) {
    std::error_code ec;
    const std::wstring wanted = Lower(extension);
    // With an error code passed in, a folder that is missing or cannot be opened leaves the set as
    // it was instead of throwing.
    fs::recursive_directory_iterator it(plat::PathToNative(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {  // hidden
            // Skipping the entry alone would still let the walk go down into a hidden folder.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink(ec) && it->is_directory(ec)) {
            it.disable_recursion_pending();
            continue;
        }
        // This test follows links, so a link to a regular file is collected although a link to a
        // folder is not entered.
        if (!it->is_regular_file(ec)) continue;
        const std::wstring path = plat::PathFromNative(it->path().string());
        // The length test comes first because substr would throw on a start position wrapped below
        // zero.
        if (path.size() >= wanted.size() && Lower(path.substr(path.size() - wanted.size())) == wanted)
            out.insert(path);
    }
}

std::wstring SourceBaseName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    // Only the last extension goes, so "a.b.CRF" gives "a.b". A dot in first place is part of the
    // name and stays.
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

std::vector<std::wstring> SourceOutputNames(const std::vector<std::wstring>& sources, const std::wstring& folder) {
    std::vector<std::wstring> names;
    names.reserve(sources.size());
    std::map<std::wstring, std::size_t> uses;
    for (const std::wstring& source : sources) {
        names.push_back(plat::PathShown(SourceBaseName(source)));
        // Counted over all sources before any name changes, so that every member of a clashing
        // group is renamed below, the first one too.
        ++uses[Lower(names.back())];
    }
    // The closing slash keeps "/cards" from matching "/cards2/x.CRF" as a path below it.
    const std::wstring below = folder.empty() || folder.back() == L'/' ? folder : folder + L'/';
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (uses[Lower(names[i])] < 2) continue;
        // A source outside the folder keeps its whole path, whose slashes become '_' as well.
        std::wstring relative = sources[i].compare(0, below.size(), below) == 0 ? sources[i].substr(below.size())
                                                                                 : sources[i];
        const std::size_t slash = relative.find_last_of(L'/');
        const std::size_t dot = relative.find_last_of(L'.');
        // The dot must lie in the file name past its first character; a dot in a folder name, as
        // in "card.1/data", is no extension.
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1)) relative.erase(dot);
        std::replace(relative.begin(), relative.end(), L'/', L'_');
        names[i] = plat::PathShown(relative);
    }
    // A name still taken (a.CRF and A.crf in one folder) gets a number no other name has.
    std::set<std::wstring> candidates, given;
    for (const std::wstring& name : names) candidates.insert(Lower(name));
    for (std::wstring& name : names) {
        std::wstring unique = name;
        // The numbered form must also avoid names that other sources hold: a, a, a_2 become a,
        // a_3, a_2, so the third keeps its own. The name without a number is checked against those
        // given out only, since it is always among the candidates itself.
        for (int n = 2; given.count(Lower(unique)) != 0 || (unique != name && candidates.count(Lower(unique)) != 0); ++n)
            unique = name + L'_' + std::to_wstring(n);
        given.insert(Lower(unique));
        name = unique;
    }
    return names;
}

// Both texts are cleared first, so a failed open leaves no times of an earlier file behind. Once
// the open succeeds, every path runs on to the DTU_Close below.
bool GetFileTimes(int readerHandle, const std::wstring& path, std::string& first, std::string& last) {
    first.clear();
    last.clear();
    const std::string native = plat::PathToNative(path);
    DTU_OpenParams open{native.c_str(), DTU_MODE_READ};
    if (!DTU_Open(readerHandle, &open)) return false;
    // The earliest and latest frames the chain of blocks reaches: a header
    // never brought up to date, one that leaves its last block unknown, a
    // clock set back past the start or a recording of more days than a
    // version-2 word counts leave the header's times short of the frames.
    // The header's own serve only where no frame is reached.
    const auto seconds = [](std::int64_t micros) { return micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000); };
    DTU_Span span{};
    if (DTU_GetDataType(readerHandle) == 1) {
        DTU_Ver3Header header;
        if (DTU_GetSpan(readerHandle, &span)) {
            // Seconds are rounded down before 1970 too: -1 us gives second -1, where plain
            // division would give 0.
            first = TimeText(seconds(span.first));
            last = TimeText(seconds(span.last));
        } else if (DTU_GetVer3HeaderInfo(readerHandle, &header)) {
            first = TimeText(header.tm_first);
            last = TimeText(header.tm_end);
        }
    } else {
        DTU_Ver2Header header;
        if (DTU_GetVer2HeaderInfo(readerHandle, &header)) {
            // (Ticks of 100 us after the start, on the loggers' clock.)
            const auto t = static_cast<std::int64_t>(header.time) * 1000;
            if (!DTU_GetSpan(readerHandle, &span)) {
                span.first = WordTicks(header.fst, 0);
                span.last = WordTicks(static_cast<std::uint32_t>(header.lst), span.first);
            }
            // Here the span counts 100 us ticks after the start, hence the factor 100 to reach
            // microseconds. The loggers' clock offset is taken off before the conversion to local
            // time.
            first = TimeText(seconds(t + span.first * 100) - kUtc8Seconds);
            last = TimeText(seconds(t + span.last * 100) - kUtc8Seconds);
        }
    }
    DTU_Close(readerHandle);
    // Callers get both times or neither.
    if (first.empty() || last.empty()) {
        first.clear();
        last.clear();
    } else if (first > last) {
        // Text order is time order here. An end before the start, which a local clock set back
        // between the two can also give, is shown as the start.
        last = first;
    }
    return !first.empty();
}

namespace {

constexpr int kJsonFailed = 16;

// A range condition never adds more identifiers than this: the lists are
// built from a file and must stay small.
constexpr std::uint32_t kMaxRange = 0x10000;

// Adds the identifiers of conditions to their channel's lists, each once;
// channels without a list (above 10) add nothing. The identifiers a list
// holds are kept in a set, made at the channel's first condition: a
// recording of hundreds of conditions does not look through its list for each.
class IdAdder {
public:
    explicit IdAdder(FrameXportParams& params) : params_(params) {}

    // Operation 0 takes idS alone and 6 the range from idS to idL, both included. Other
    // operations, and a range whose end is below its start, add nothing.
    void Add(long channel, std::uint32_t idS, std::uint32_t idL, bool extended, long op) {
        if (channel < 0 || channel >= kFrameXportSlots) return;
        const auto c = static_cast<std::size_t>(channel);
        auto& list = params_.timedIds[c];
        // Seeding the set from the list keeps identifiers that were in the block beforehand from
        // being added again.
        if (!made_[c]) {
            held_[c].insert(list.begin(), list.end());
            made_[c] = true;
        }
        auto add = [&](std::uint32_t id) {
            // Bit 31 marks an extended identifier, so 0x100 standard and 0x100 extended are two
            // entries.
            if (extended) id |= 0x80000000u;
            if (held_[c].insert(id).second) list.push_back(id);
        };
        if (op == 0) {
            add(idS);
        } else if (op == 6 && idL >= idS) {
            // For idS 0x100 and idL 0x1FFFF, last is 0x100FF, which makes 65536 identifiers. The
            // sum and the counter are 64 bits wide: in 32 bits the sum could wrap, and a range
            // ending at 0xFFFFFFFF would never finish.
            const std::uint64_t last = std::min<std::uint64_t>(idL, static_cast<std::uint64_t>(idS) + kMaxRange - 1);
            for (std::uint64_t id = idS; id <= last; ++id) add(static_cast<std::uint32_t>(id));
        }
    }

private:
    // Held by reference, so the block must outlive the adder.
    FrameXportParams& params_;
    std::array<std::unordered_set<std::uint32_t>, kFrameXportSlots> held_;
    std::array<bool, kFrameXportSlots> made_{};
};

// Passing null through lets lookups be chained: a missing "CfgInfo" gives a null "TrgMode" and
// fails at the first Integer call.
const cJSON* Item(const cJSON* object, const char* name) {
    return object ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
}

bool Integer(const cJSON* item, long* out) {
    if (!cJSON_IsNumber(item)) return false;
    *out = static_cast<long>(item->valuedouble);
    return true;
}

// ReadDeviceConfig tests the result only against 0, so any other code here just sends it on to the
// INI form.
int ReadJsonConfig(const std::wstring& folder, FrameXportParams& params) {
    PathSet found;
    CollectFiles(folder, L".json", found);
    if (found.size() != 1) return 15;
    std::string text;
    if (!plat::ReadFileBytes(plat::PathToNative(*found.begin()), text)) return 4;
    const std::string_view json = plat::WithoutUtf8Mark(text);
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_ParseWithLength(json.data(), json.size()),
                                                        cJSON_Delete);
    if (!root) return kJsonFailed;
    const cJSON* trg = Item(Item(root.get(), "CfgInfo"), "TrgMode");
    long recMode = 0, tmNda = 0, period = 0;
    if (!Integer(Item(trg, "RecMode"), &recMode) || recMode != 3) return kJsonFailed;
    const cJSON* timRec = Item(trg, "TimRec");
    if (!Integer(Item(timRec, "TmNDA"), &tmNda) || tmNda == 0) return kJsonFailed;
    if (!Integer(Item(timRec, "Period"), &period)) return kJsonFailed;
    params.timedPeriod = static_cast<std::uint32_t>(period);
    const cJSON* conditions = Item(timRec, "Fltcon");
    // A recording without a condition list is valid and sets the period only.
    if (!conditions) return 0;
    if (!cJSON_IsArray(conditions)) return kJsonFailed;
    const cJSON* condition = nullptr;
    IdAdder ids(params);
    cJSON_ArrayForEach(condition, conditions) {
        long chn, ext, idL, idS, op;
        // All five numbers are required in each condition, unlike in the INI form, where a missing
        // key counts as 0.
        if (!Integer(Item(condition, "Chn"), &chn) || !Integer(Item(condition, "Ext"), &ext) ||
            !Integer(Item(condition, "IdL"), &idL) || !Integer(Item(condition, "IdS"), &idS) ||
            !Integer(Item(condition, "Op"), &op))
            return kJsonFailed;
        ids.Add(chn, static_cast<std::uint32_t>(idS), static_cast<std::uint32_t>(idL), ext != 0, op);
    }
    return 0;
}

// The keys of a timed recording's INI, in the order of the values below.
constexpr std::array<std::wstring_view, 4> kGenKeys = {L"TrgMode", L"TmNDA", L"TmPd", L"TrgCnt"};
// ReadIniConfig fetches these by position, so a change of order here must be made in its Get calls
// too.
constexpr std::array<std::wstring_view, 5> kTrgKeys = {L"Chnl", L"IdS", L"IdL", L"Ext", L"Op"};
constexpr std::size_t kMaxIniConditions = 4096;

// The first value of each key of one section (all its heads together).
template <std::size_t N>
struct IniValues {
    std::array<int, N> value{};
    std::array<bool, N> given{};

    // The first value given for a key wins, also when its section appears again further down. Keys
    // that are not listed are ignored.
    void Take(const plat::ProfileNameFold& fold, const std::array<std::wstring_view, N>& keys, std::wstring_view key,
              std::wstring_view text) {
        for (std::size_t i = 0; i < N; ++i)
            if (fold.Same(key, keys[i])) {
                if (!given[i]) value[i] = plat::ParseIntPrefix(text);
                given[i] = true;
                return;
            }
    }
    long Get(std::size_t i, long fallback) const { return given[i] ? value[i] : fallback; }
};

// n when the section name is "TRG" and n's decimal form (case aside), n below
// kMaxIniConditions; -1 otherwise.
long ConditionNumber(const plat::ProfileNameFold& fold, std::wstring_view name) {
    constexpr std::wstring_view kPrefix = L"TRG";
    // At most four digits follow the prefix, so n stays below 10000 and cannot overflow.
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 4) return -1;
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if (fold(name[i]) != fold(kPrefix[i])) return -1;
    long n = 0;
    for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
        int digit = 0;
        while (digit < 10 && fold(name[i]) != fold(static_cast<wchar_t>(L'0' + digit))) ++digit;
        // "TRG0" passes, as its zero is the last character, while "TRG01" is refused; each number
        // thus has one spelling.
        if (digit == 10 || (digit == 0 && n == 0 && i + 1 < name.size())) return -1;  // no leading zero
        n = n * 10 + digit;
    }
    return n < static_cast<long>(kMaxIniConditions) ? n : -1;
}

int ReadIniConfig(const std::wstring& folder, FrameXportParams& params) {
    PathSet found;
    CollectFiles(folder, L".ini", found);
    if (found.size() != 1) return kXportConfigCount;
    // One pass in file order: a timed recording can list hundreds of
    // conditions, and only GEN and TRG0..TRG4095 are looked at.
    bool exists = false;
    const std::wstring text = plat::ReadProfileText(plat::PathToNative(*found.begin()), &exists);
    const plat::ProfileNameFold fold;
    IniValues<kGenKeys.size()> gen;
    std::vector<IniValues<kTrgKeys.size()>> trg;
    IniValues<kGenKeys.size()>* inGen = nullptr;
    long inTrg = -1;  // the condition whose section the lines are in
    plat::ForEachProfileEntry(
        text, ini::LineEnd::Lf,
        [&](std::wstring_view name) {
            // Both markers are set anew at every section head, so entries of unrelated sections
            // fall through.
            inGen = fold.Same(name, L"GEN") ? &gen : nullptr;
            inTrg = ConditionNumber(fold, name);
            // Sections may come in any order: TRG5 first makes six elements, the others without
            // values. The condition is remembered by index because a resize can move the elements.
            if (inTrg >= 0 && trg.size() <= static_cast<std::size_t>(inTrg))
                trg.resize(static_cast<std::size_t>(inTrg) + 1);
        },
        [&](std::wstring_view key, std::wstring_view value) {
            if (inGen) inGen->Take(fold, kGenKeys, key, value);
            if (inTrg >= 0) trg[static_cast<std::size_t>(inTrg)].Take(fold, kTrgKeys, key, value);
        });
    // A missing TrgMode reads as 0 and so counts as not timed.
    if (gen.Get(0, 0) != 3) return kXportNotTimed;
    if (gen.Get(1, 0) == 0) return kXportNoTimedData;
    params.timedPeriod = static_cast<std::uint32_t>(gen.Get(2, 100));
    const long count = gen.Get(3, 0);
    IdAdder ids(params);
    const IniValues<kTrgKeys.size()> none;
    for (long n = 0; n < count && n < static_cast<long>(kMaxIniConditions); ++n) {
        // A condition that is counted but has no section reads as all zeros, which Add takes as
        // identifier 0 on channel 0. Sections numbered at or above TrgCnt are not used.
        const auto& c = static_cast<std::size_t>(n) < trg.size() ? trg[static_cast<std::size_t>(n)] : none;
        ids.Add(c.Get(0, 0), static_cast<std::uint32_t>(c.Get(1, 0)), static_cast<std::uint32_t>(c.Get(2, 0)),
                c.Get(3, 0) != 0, c.Get(4, 0));
    }
    return 0;
}

}  // namespace

// When neither form can be read, the caller sees the INI reader's code.
int ReadDeviceConfig(const std::wstring& folder, FrameXportParams& params) {
    if (folder.empty()) return kXportNotTimed;
    if (ReadJsonConfig(folder, params) == 0) return 0;
    return ReadIniConfig(folder, params);
}

}  // namespace framexport
