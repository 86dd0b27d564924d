#include "recfiles/recstore/RecordSift.h"

#include "recfiles/recstore/LeBytes.h"

#include <algorithm>

namespace recstore {

namespace {

bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

std::uint64_t TimeOf(const std::uint8_t* record, const RecordRules& rules) {
    return rules.wideTime ? GetLe64(record) : GetLe32(record);
}

bool IsFrame(const std::uint8_t* record, const RecordRules& rules, bool sealed) {
    if (record[rules.lengthAt] > rules.maxLength) return false;
    if (!sealed && !TimeInside(record, rules)) return false;
    return TimeOf(record, rules) != 0 || !AllZero(record, rules.size);
}

// The zeros of a run that begins right after this record reach into the
// bytes that make it: its last data byte (or its length byte) and all after it are zero.
bool ZerosReachBack(const std::uint8_t* record, const RecordRules& rules) {
    const std::uint32_t used = rules.dataAt + std::min<std::uint32_t>(record[rules.lengthAt], rules.maxLength);
    return AllZero(record + used - 1, rules.size - used + 1);
}

}  // namespace

bool TimeInside(const std::uint8_t* record, const RecordRules& rules) {
    if (rules.first > rules.last) return true;
    const std::uint64_t t = TimeOf(record, rules);
    return t >= rules.first && t <= rules.last;
}

std::vector<BadRun> SiftRecords(const std::uint8_t* data, std::size_t count, const RecordRules& rules, bool sealed) {
    std::vector<BadRun> runs;
    std::size_t i = 0;
    // Most data hold frames only: nothing is kept until a record is none.
    while (i < count && IsFrame(data + i * rules.size, rules, sealed)) ++i;
    if (i == count) return runs;
    std::vector<bool> frame(count, true);
    for (; i < count; ++i) frame[i] = IsFrame(data + i * rules.size, rules, sealed);
    for (i = 0; i < count;) {
        if (frame[i]) {
            ++i;
            continue;
        }
        BadRun run;
        run.first = i;
        while (i < count && !frame[i]) ++i;
        run.count = i - run.first;
        const std::uint8_t* head = data + run.first * rules.size;
        const std::uint8_t* tail = data + (i - 1) * rules.size;
        // Zeros made it when they run through it: whole records of zeros,
        // the first ending in zeros and the last beginning with them.
        bool anyWhole = false;
        run.zeros = true;
        for (std::size_t k = run.first; k < i && run.zeros; ++k) {
            const std::uint8_t* record = data + k * rules.size;
            const bool whole = AllZero(record, rules.size);
            anyWhole = anyWhole || whole;
            run.zeros = whole || (k == run.first && record[rules.size - 1] == 0) || (k == i - 1 && record[0] == 0);
        }
        run.zeros = run.zeros && anyWhole;
        const std::uint8_t* before = run.first > 0 && !sealed ? data + (run.first - 1) * rules.size : nullptr;
        const std::uint8_t* after = i < count && !sealed ? data + i * rules.size : nullptr;
        if (before && (!run.zeros || (AllZero(head, rules.size) && ZerosReachBack(before, rules)))) {
            --run.first;
            ++run.count;
        }
        if (after && (!run.zeros || (AllZero(tail, rules.size) && after[0] == 0))) ++run.count;
        // Runs that now touch are one damage.
        if (!runs.empty() && runs.back().first + runs.back().count >= run.first) {
            BadRun& last = runs.back();
            last.count = run.first + run.count - last.first;
            last.zeros = last.zeros && run.zeros;
        } else {
            runs.push_back(run);
        }
    }
    return runs;
}

}  // namespace recstore
