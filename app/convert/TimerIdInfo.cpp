/*
 * Reads a device configuration found below a folder into per-channel identifier lists, and
 * converts those lists to and from a tree of check boxes. CheckTimedRecordConfig tries the JSON
 * reader, then the INI reader, and touches the caller's record only after one succeeds. Both
 * readers feed their conditions to IdCollector, which drops unknown channels, expands ranges and
 * removes repeats. BuildTimerIdTree shows the result and AcceptTimerIdTree stores the choice in
 * exportIds, where an empty list is shown as everything checked.
 */
#include "app/convert/TimerIdInfo.h"

#include "app/device/DeviceUtility.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "app/config/JsonParseLock.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "platform/TextForm.h"

#include <cJSON.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>

namespace {

// One Op 6 condition adds at most this many identifiers.
constexpr std::uint64_t kMaxRangeIds = 65536;
constexpr std::uint64_t kMaxConfigBytes = 0xFFFFFFFFull;  // a size of 4 GiB or more is refused

// Timed identifiers while a configuration is read: the list in reading order,
// with a set beside it so that large ranges stay cheap.
class IdCollector {
public:
    // Op 0 takes `first` alone and ignores `last`; op 6 takes the range with both ends. Other ops,
    // and a range whose ends are reversed, add nothing.
    void Add(int channel, std::uint32_t first, std::uint32_t last, bool extended, int op) {
        if (channel < 0 || channel >= kTimerIdChannels) return;  // the device has no such channel
        const std::uint32_t flag = extended ? kTimerIdExtended : 0;
        if (op == 0) {
            Put(channel, first | flag);
        } else if (op == 6 && first <= last) {
            // Counted in 64 bits because 0 to 0xFFFFFFFF is 4294967296 values, which would wrap to
            // 0 in 32 bits; the cap then makes it 65536. A range of 0x100 to 0x103 gives 4.
            const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t{last} - first + 1, kMaxRangeIds);
            for (std::uint64_t i = 0; i < count; ++i) Put(channel, static_cast<std::uint32_t>(first + i) | flag);
        }
    }
    // Replaces the list of every channel, also with empty ones. The lists are moved out while
    // seen_ keeps its values, so this is the collector's last call.
    void MoveTo(TimerIdInfo& ids) {
        for (int c = 0; c < kTimerIdChannels; ++c) ids.timedIdsAll[c] = std::move(lists_[c]);
    }

private:
    void Put(int channel, std::uint32_t value) {
        // The extended bit is part of the value, so standard 0x123 and extended 0x123 both stay; a
        // true repeat keeps its first place.
        if (seen_[channel].insert(value).second) lists_[channel].push_back(value);
    }
    std::array<std::vector<std::uint32_t>, kTimerIdChannels> lists_;
    std::array<std::set<std::uint32_t>, kTimerIdChannels> seen_;
};

std::optional<std::wstring> OnlyFile(const std::wstring& folder, const wchar_t* ext) {
    std::set<std::wstring> found;
    FindFilesByExtRecursive(ext, folder, found);
    // No file and several files are treated alike, since nothing tells which of several would be
    // the right one.
    if (found.size() != 1) return std::nullopt;
    return *found.begin();
}

const cJSON* Member(const cJSON* object, const char* name) {
    // A null or non-object parent gives null, so lookups can be chained and only the final value
    // needs a check.
    return cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
}

// A JSON number that is a whole value in [lo, hi].
std::optional<std::int64_t> WholeNumber(const cJSON* item, std::int64_t lo, std::int64_t hi) {
    if (!cJSON_IsNumber(item)) return std::nullopt;
    const double v = item->valuedouble;
    // The range is tested before the cast, because converting a double outside the integer's range
    // is undefined. NaN passes both comparisons, hence isfinite.
    if (!std::isfinite(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    std::ifstream in(PathToNative(path), std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // The file was opened at its end, so the position is its size; -1 means it could not be told.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) >= kMaxConfigBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    // A short read gives no result, so a partly filled buffer never reaches the parser.
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

}  // namespace

bool HasExportIds(const TimerIdInfo& ids) {
    // Both lists must be filled on the same channel: identifiers on channel 0 and a choice on
    // channel 1 alone do not count.
    for (int c = 0; c < kTimerIdDialogChannels; ++c)
        if (!ids.timedIdsAll[c].empty() && !ids.exportIds[c].empty()) return true;
    return false;
}

// Every failure is the same -1, as CheckTimedRecordConfig then goes on to the INI reader and
// reports that one's code. `ids` is written only after the last failing return.
int ReadTimedJsonConfig(const std::wstring& folder, TimerIdInfo& ids) {
    constexpr int kFailed = -1;
    const std::optional<std::wstring> path = OnlyFile(folder, L".json");
    if (!path) return kFailed;
    std::optional<std::string> bytes = ReadWholeFile(*path);
    if (!bytes) return kFailed;
    const JsonDocPtr doc = ParseJsonLocked(plat::WithoutUtf8Mark(*bytes));
    if (!doc) return kFailed;

    // Only the root's member is found without regard to case, as the devices write it both ways.
    const cJSON* cfg = cJSON_IsObject(doc.get()) ? cJSON_GetObjectItem(doc.get(), "CfgInfo") : nullptr;
    const cJSON* trgMode = Member(cfg, "TrgMode");
    const auto recMode = WholeNumber(Member(trgMode, "RecMode"), INT32_MIN, INT32_MAX);
    if (!recMode || *recMode != 3) return kFailed;
    const cJSON* timRec = Member(trgMode, "TimRec");
    const auto tmNda = WholeNumber(Member(timRec, "TmNDA"), INT32_MIN, INT32_MAX);
    if (!tmNda || *tmNda == 0) return kFailed;
    // The period is required here, while the INI reader falls back to 100.
    const auto period = WholeNumber(Member(timRec, "Period"), 0, UINT32_MAX);
    if (!period) return kFailed;

    IdCollector collector;
    // A missing Fltcon is accepted and leaves all lists empty; one that is not an array fails the
    // file.
    if (const cJSON* fltcon = Member(timRec, "Fltcon")) {
        if (!cJSON_IsArray(fltcon)) return kFailed;
        const cJSON* cond = nullptr;
        cJSON_ArrayForEach(cond, fltcon) {
            const auto chn = WholeNumber(Member(cond, "Chn"), INT32_MIN, INT32_MAX);
            const auto ext = WholeNumber(Member(cond, "Ext"), INT32_MIN, INT32_MAX);
            const auto idL = WholeNumber(Member(cond, "IdL"), 0, UINT32_MAX);
            const auto idS = WholeNumber(Member(cond, "IdS"), 0, UINT32_MAX);
            const auto op = WholeNumber(Member(cond, "Op"), INT32_MIN, INT32_MAX);
            // One incomplete condition fails the whole file, so a partial list is never handed on.
            if (!chn || !ext || !idL || !idS || !op) return kFailed;
            // IdS is the start of the range and IdL its end. WholeNumber has already bounded each
            // value to the type it is cast to.
            collector.Add(static_cast<int>(*chn), static_cast<std::uint32_t>(*idS), static_cast<std::uint32_t>(*idL),
                          *ext != 0, static_cast<int>(*op));
        }
    }
    ids.period = static_cast<std::uint32_t>(*period);
    collector.MoveTo(ids);
    return kTimedCheckOk;
}

int ReadTimedIniConfig(const std::wstring& folder, TimerIdInfo& ids) {
    const std::optional<std::wstring> path = OnlyFile(folder, L".ini");
    if (!path) return kTimedCheckConfigCount;
    const plat::ProfileIniFile ini(PathToNative(*path));
    // The fallback serves only for an absent key; a value that is present goes through
    // ParseIntPrefix whatever it holds.
    const auto number = [&](const std::wstring& section, const wchar_t* key, int fallback) {
        const std::optional<std::wstring> value = ini.ReadString(section, key);
        return value ? plat::ParseIntPrefix(*value) : fallback;
    };
    // An absent TrgMode reads as 0 and so counts as not timed; an absent TmNDA likewise ends in
    // kTimedCheckNoTimedData.
    if (number(L"GEN", L"TrgMode", 0) != 3) return kTimedCheckNotTimed;
    if (number(L"GEN", L"TmNDA", 0) == 0) return kTimedCheckNoTimedData;
    const int count = number(L"GEN", L"TrgCnt", 0);
    ids.period = static_cast<std::uint32_t>(number(L"GEN", L"TmPd", 100));
    IdCollector collector;
    // A count of 3 reads TRG0 to TRG2; zero or less skips the loop and succeeds with empty lists.
    for (int k = 0; k < count; ++k) {
        const std::wstring section = L"TRG" + std::to_wstring(k);
        // Sections are numbered without gaps; the first missing one ends them,
        // so a hostile count cannot keep the loop going.
        if (!ini.ReadString(section, L"IdS") && !ini.ReadString(section, L"Op") && !ini.ReadString(section, L"Chnl") &&
            !ini.ReadString(section, L"IdL") && !ini.ReadString(section, L"Ext"))
            break;
        // Keys missing from a section that has at least one read as 0, so a section with IdS alone
        // adds one standard identifier on channel 0.
        collector.Add(number(section, L"Chnl", 0), static_cast<std::uint32_t>(number(section, L"IdS", 0)),
                      static_cast<std::uint32_t>(number(section, L"IdL", 0)), number(section, L"Ext", 0) != 0,
                      number(section, L"Op", 0));
    }
    collector.MoveTo(ids);
    return kTimedCheckOk;
}

int CheckTimedRecordConfig(const std::wstring& folder, TimerIdInfo& ids) {
    if (folder.empty()) return kTimedCheckNoFolder;
    TimerIdInfo fresh;
    int code = ReadTimedJsonConfig(folder, fresh);
    if (code != kTimedCheckOk) {
        // The second reader starts from an empty record, whatever the first one left.
        fresh = TimerIdInfo{};
        code = ReadTimedIniConfig(folder, fresh);
    }
    // The code is the INI reader's by now, so the JSON reader's -1 does not reach the caller.
    if (code != kTimedCheckOk) return code;
    ids.period = fresh.period;
    for (int c = 0; c < kTimerIdChannels; ++c) {
        std::vector<std::uint32_t>& chosen = ids.exportIds[c];
        // The set must be built before the list is moved away below. A choice of 0x10 and 0x20
        // against a folder with 0x20 and 0x30 leaves 0x20.
        const std::set<std::uint32_t> present(fresh.timedIdsAll[c].begin(), fresh.timedIdsAll[c].end());
        chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [&](std::uint32_t v) { return !present.count(v); }),
                     chosen.end());
        ids.timedIdsAll[c] = std::move(fresh.timedIdsAll[c]);
    }
    return kTimedCheckOk;
}

std::wstring TimedCheckText(int code) {
    switch (code) {
    case kTimedCheckNotTimed: return LoadLangString(549);
    case kTimedCheckNoTimedData: return LoadLangString(1250);
    case kTimedCheckNoFolder: return LoadLangString(551);
    case kTimedCheckConfigCount: return LoadLangString(643);
    default: return {};
    }
}

std::vector<TimerIdChannel> BuildTimerIdTree(const TimerIdInfo& ids) {
    std::vector<TimerIdChannel> tree;
    for (int c = 0; c < kTimerIdDialogChannels; ++c) {
        const std::vector<std::uint32_t>& all = ids.timedIdsAll[c];
        // A channel left out of the tree is also one whose exportIds AcceptTimerIdTree does not
        // touch.
        if (all.empty()) continue;
        const std::vector<std::uint32_t>& chosen = ids.exportIds[c];
        const std::set<std::uint32_t> chosenSet(chosen.begin(), chosen.end());
        TimerIdChannel channel;
        channel.channel = c;
        channel.text = L"CAN" + std::to_wstring(c);
        // Comparing sizes is enough only while the choice is a subset of `all` without repeats,
        // which the trimming in CheckTimedRecordConfig preserves.
        channel.checked = chosen.empty() || chosen.size() == all.size();
        for (std::uint32_t v : all) {
            TimerIdItem item;
            item.id = v;
            // The mask keeps the 29 identifier bits: 0x80000123 shows as 0x123 with the extended
            // format's text.
            item.text = plat::WFormat(L"0x%X ", v & 0x1FFFFFFFu) + GetFrameFormatText((v & kTimerIdExtended) != 0);
            item.checked = chosen.empty() || chosenSet.count(v) != 0;
            channel.ids.push_back(std::move(item));
        }
        tree.push_back(std::move(channel));
    }
    return tree;
}

void AcceptTimerIdTree(const std::vector<TimerIdChannel>& tree, TimerIdInfo& ids) {
    for (const TimerIdChannel& channel : tree) {
        if (channel.channel < 0 || channel.channel >= kTimerIdChannels) continue;
        std::vector<std::uint32_t>& chosen = ids.exportIds[channel.channel];
        // A channel with nothing checked ends with an empty list, which the next tree shows as all
        // checked. The channel's own check box is not read.
        chosen.clear();
        for (const TimerIdItem& item : channel.ids)
            if (item.checked) chosen.push_back(item.id);
    }
}
