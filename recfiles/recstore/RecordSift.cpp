#include "recfiles/recstore/RecordSift.h"

#include "recfiles/recstore/LeBytes.h"

#include <algorithm>

namespace recstore {

namespace {

constexpr std::uint32_t kKindShift = 29;
constexpr std::uint32_t kKindDigitalInput = 1, kKindLin = 2;
constexpr std::uint32_t kIdBits = 0x1FFFFFFF;
constexpr std::uint32_t kStandardIds = 0x800;
constexpr std::uint8_t kExtended = 0x40, kErrorFrame = 0x80;

}  // namespace

bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

bool ZerosReachBack(const std::uint8_t* record, const RecordRules& rules) {
    const std::uint32_t used = rules.dataAt + std::min<std::uint32_t>(record[rules.lengthAt], rules.maxLength);
    return AllZero(record + used - 1, rules.size - used + 1);
}

std::uint64_t RecordTime(const std::uint8_t* record, const RecordRules& rules) {
    return rules.wideTime ? GetLe64(record) : GetLe32(record);
}

bool TimeInside(const std::uint8_t* record, const RecordRules& rules) {
    if (rules.first > rules.last) return true;
    const std::uint64_t t = RecordTime(record, rules);
    return t >= rules.first && t <= rules.last;
}

bool OffItsGrid(const std::uint8_t* record, const RecordRules& rules, std::uint64_t near) {
    // A 64-bit time within a day of a frame beside it lands nowhere else in
    // a frame by chance; a 32-bit one does (identifiers and data are numbers
    // of its size).
    constexpr std::uint64_t kDay = 86400ull * 1000000;
    if (!rules.wideTime || near == 0) return false;
    for (std::uint32_t at = 1; at + 8 <= rules.size; ++at) {
        const std::uint64_t t = GetLe64(record + at);
        if (t + kDay >= near && t <= near + kDay) return true;
    }
    return false;
}

bool NoClocks(const std::uint8_t* data, std::size_t from, std::size_t to, const RecordRules& rules) {
    // A clock's seconds fit 32 bits: a 64-bit time beyond them is other
    // bytes (random ones land there nearly always); a 32-bit time can be
    // any clock's.
    if (!rules.wideTime || to <= from) return false;
    const std::uint64_t beyond = (std::uint64_t{1} << 32) * rules.second;
    std::size_t none = 0;
    for (std::size_t k = from; k < to; ++k) none += RecordTime(data + k * rules.size, rules) >= beyond;
    return none * 2 > to - from;
}

bool OffTheGrid(const std::uint8_t* data, std::size_t count, std::size_t from, std::size_t to, std::uint64_t after,
                const RecordRules& rules) {
    return OffGridRun(data, count, from, to, after, rules) != 0;
}

std::size_t OffGridRun(const std::uint8_t* data, std::size_t count, std::size_t from, std::size_t to,
                       std::uint64_t after, const RecordRules& rules) {
    // Bytes of another record's place rarely read as three records in a row
    // that have a frame's shape and go on in time, each within seconds of
    // the one before, the first seconds after the frame before them or,
    // with 64-bit times, within the file's times (records copied from
    // elsewhere in the file go back to their own times; a 32-bit time
    // within the file's is as likely a counter in the data).
    const std::uint64_t closeBy = 10 * rules.second;
    const std::size_t size = rules.size;
    for (std::size_t shift = 1; shift < size; ++shift) {
        std::size_t frames = 0;
        std::uint64_t previous = after;
        for (std::size_t k = from; k < to && (k + 1) * size + shift <= count * size; ++k) {
            const std::uint8_t* record = data + k * size + shift;
            const RecordLook look = Classify(record, rules);
            const std::uint64_t t = RecordTime(record, rules);
            // With 64-bit times the first may be of a clock that was set:
            // any time a clock shows (below 2^32 seconds) starts the three.
            const bool clockTime = look == RecordLook::Frame ||
                                   (look == RecordLook::OffTime && t < (std::uint64_t{1} << 32) * rules.second);
            const bool goesOn = (frames == 0 && rules.wideTime && clockTime) ||
                                (previous != 0 && t >= previous && t - previous <= closeBy);
            if ((look != RecordLook::Frame && look != RecordLook::OffTime) || t == 0 || !goesOn) break;
            previous = t;
            ++frames;
        }
        if (frames < 3) continue;
        // ... where on their grid the same bytes do not: frames whose
        // bytes merely look so (counters in the data) go on as read.
        std::size_t inOrder = 0;
        for (std::size_t k = from + 1; k < from + frames; ++k) {
            // (A time of 0 is no clock's: bytes of a header or of zeros read as times.)
            const std::uint64_t a = RecordTime(data + (k - 1) * size, rules), b = RecordTime(data + k * size, rules);
            inOrder += b >= a && b - a <= closeBy && b != 0;
        }
        if (inOrder * 2 < frames - 1) return frames;
    }
    return 0;
}

bool CardCopy(std::uint64_t from, std::uint64_t to, std::uint64_t distance, std::uint32_t slack,
              const std::function<bool(std::uint64_t x, std::uint64_t distance)>& same,
              std::pair<std::uint64_t, std::uint64_t>* extent) {
    // A copy's bytes run on past the records or block found: into the
    // record it began or ended in, across block headers. So far and no further.
    constexpr std::uint64_t kFarthest = 1u << 20;
    for (std::uint64_t n = 0; n < kFarthest && from > distance && same(from - 1, distance); ++n) --from;
    for (std::uint64_t n = 0; n < kFarthest && same(to, distance); ++n) ++to;
    if (extent) *extent = {from, to};
    // Bytes beside a copy may equal it by chance: its edge lies a little inside what is equal.
    return (kCardCluster - from % kCardCluster) % kCardCluster < slack || to % kCardCluster < slack;
}

void KeepCardCopies(std::vector<bool>& repeats, const std::vector<std::uint64_t>& apart, std::uint64_t at,
                    std::uint32_t size, const std::function<bool(std::uint64_t x, std::uint64_t distance)>& same) {
    bool any = false;
    for (std::size_t k = 0; k < repeats.size();) {
        if (!repeats[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < repeats.size() && repeats[end] && apart[end] == apart[k]) ++end;
        std::pair<std::uint64_t, std::uint64_t> extent;
        if (end - k >= 2 && CardCopy(at + k * size, at + end * size, apart[k], size, same, &extent)) {
            // Every record the copied bytes reach is none of this place's
            // frames: also those of the file's other bytes it copied (its
            // header, a block's header, records off their grid).
            any = true;
            const std::size_t first = extent.first <= at ? 0 : static_cast<std::size_t>((extent.first - at) / size);
            const std::size_t last =
                std::min<std::size_t>(repeats.size(), static_cast<std::size_t>((extent.second - at + size - 1) / size));
            for (std::size_t r = first; r < last; ++r) repeats[r] = true;
            end = std::max(end, last);
        } else {
            std::fill(repeats.begin() + static_cast<std::ptrdiff_t>(k), repeats.begin() + static_cast<std::ptrdiff_t>(end), false);
        }
        k = end;
    }
    if (!any) repeats.clear();
}

void MarkRanges(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, std::uint64_t at,
                std::size_t count, std::uint32_t size, std::vector<bool>& notFrames) {
    const std::uint64_t end = at + count * std::uint64_t{size};
    for (const auto& [from, to] : ranges) {
        if (to <= at || from >= end) continue;
        const std::size_t a = from <= at ? 0 : static_cast<std::size_t>((from - at) / size);
        const std::size_t b = std::min<std::size_t>(count, static_cast<std::size_t>((to - at + size - 1) / size));
        if (notFrames.empty()) notFrames.assign(count, false);
        std::fill(notFrames.begin() + static_cast<std::ptrdiff_t>(a), notFrames.begin() + static_cast<std::ptrdiff_t>(b), true);
    }
}

void MarkClustersOutOfPlace(const std::uint8_t* data, std::size_t count, std::uint64_t at, const RecordRules& rules,
                            std::size_t ringStart, Edge before, Edge after, std::vector<bool>& notFrames,
                            const std::uint8_t* next) {
    const std::size_t size = rules.size;
    const std::uint64_t end = at + count * std::uint64_t{size};
    const std::uint64_t firstEdge = (at / kCardCluster + 1) * kCardCluster;
    if (count < 3 || firstEdge >= end) return;
    // Record k, or the one after the data.
    auto record = [&](std::size_t k) { return k < count ? data + k * size : next; };
    auto time = [&](std::size_t k) { return RecordTime(record(k), rules); };
    auto shaped = [&](std::size_t k) {
        const RecordLook look = Classify(record(k), rules);
        return look == RecordLook::Frame || look == RecordLook::OffTime;
    };
    const std::size_t known = next ? count + 1 : count;  // records whose times tell
    // The largest step forward between the records [from, to), as written.
    auto largestStep = [&](std::size_t from, std::size_t to) {
        std::uint64_t step = 0;
        for (std::size_t k = from + 1; k < to; ++k)
            if (k != ringStart && time(k) >= time(k - 1)) step = std::max(step, time(k) - time(k - 1));
        return step;
    };
    // Each edge: the last whole record before it and the first after it,
    // and whether the times break there.
    struct Seam {
        std::uint64_t edge;
        std::size_t before, after;
        std::uint64_t step;
        bool told = false, broken = false;
        Edge alone = Edge::None;  // no frame beside it: damage after it (Damage) or before it (Zeros)
    };
    constexpr std::size_t kAround = 8;
    std::vector<Seam> seams;
    for (std::uint64_t edge = firstEdge; edge < end; edge += kCardCluster) {
        Seam seam{edge, 0, 0, 0};
        const std::size_t k = static_cast<std::size_t>((edge - at) / size);  // the record the edge lies in or begins
        const bool straddles = (edge - at) % size != 0;
        seam.after = straddles ? k + 1 : k;
        // A record the edge lies in, last before damage behind (first after
        // damage before) has no frame beside it to tell by: its cluster was hit.
        if (after != Edge::None && seam.after >= count) {
            seam.told = seam.broken = true;
            seam.alone = Edge::Damage;
        } else if (before != Edge::None && k == 0 && straddles) {
            seam.told = seam.broken = true;
            seam.alone = Edge::Zeros;
        } else if (k >= 1 && seam.after < known && (ringStart <= k - 1 || ringStart > seam.after)) {
            seam.before = k - 1;
            seam.step = std::max(largestStep(seam.before >= kAround ? seam.before - kAround : 0, seam.before + 1),
                                 largestStep(seam.after, std::min(known, seam.after + kAround + 1)));
            seam.told = shaped(seam.before) && shaped(seam.after);
            const std::uint64_t a = time(seam.before), b = time(seam.after);
            seam.broken = seam.told && (b < a || b - a > (seam.after - seam.before) * (2 * seam.step + 1));
        }
        seams.push_back(seam);
    }
    auto mark = [&](std::size_t from, std::size_t to) {  // records [from, to)
        if (notFrames.empty()) notFrames.assign(count, false);
        std::fill(notFrames.begin() + static_cast<std::ptrdiff_t>(from), notFrames.begin() + static_cast<std::ptrdiff_t>(to), true);
    };
    auto firstReaching = [&](std::uint64_t edge) { return static_cast<std::size_t>((edge - at) / size); };
    auto lastReaching = [&](std::uint64_t edge) {  // one past the last record with a byte before the edge
        return std::min<std::size_t>(count, static_cast<std::size_t>((edge - at + size - 1) / size));
    };
    // So many clusters of another place's in a row at most.
    constexpr std::size_t kFarthest = 16;
    for (std::size_t i = 0; i < seams.size(); ++i) {
        if (!seams[i].broken) continue;
        bool found = false;
        if (seams[i].alone == Edge::Damage) {
            mark(firstReaching(seams[i].edge), count);
            continue;
        }
        if (seams[i].alone == Edge::Zeros) {
            mark(0, lastReaching(seams[i].edge));
            continue;
        }
        for (std::size_t j = i + 1; j < seams.size() && j - i <= kFarthest && !found; ++j) {
            if (!seams[j].broken || seams[j].alone != Edge::None) continue;
            const Seam& first = seams[i];
            const Seam& last = seams[j];
            const std::uint64_t a = time(first.before), b = time(last.after);
            const std::uint64_t step = std::max(first.step, last.step);
            if (b < a || b - a > (last.after - first.before) * (2 * step + 1)) continue;
            // Records in their place lie between those around them in time:
            // a bus that went quiet at both edges (it sends in bursts) holds
            // no other place's bytes there.
            const std::uint64_t inFirst = time(first.after), inLast = time(last.before);
            if (a <= inFirst && inFirst <= inLast && inLast <= b) continue;
            mark(firstReaching(first.edge), lastReaching(last.edge));
            found = true;
            i = j - 1;  // its last edge may begin the next
        }
        // A break in the cluster that damage ends (or begins) the records in.
        if (!found && after != Edge::None && end - seams[i].edge < kCardCluster) mark(firstReaching(seams[i].edge), count);
        if (!found && before != Edge::None && seams[i].edge - at < kCardCluster) mark(0, lastReaching(seams[i].edge));
    }
}

void MarkBrokenBesideDamage(const std::uint8_t* data, std::size_t count, const RecordRules& rules, std::size_t ringStart,
                            bool atStart, bool atEnd, std::vector<bool>& notFrames) {
    const std::uint64_t closeBy = 10 * rules.second;
    const std::size_t reach = 64 / rules.size + 1;
    auto time = [&](std::size_t k) { return RecordTime(data + k * rules.size, rules); };
    auto goesOn = [&](std::size_t x, std::size_t y) { return time(y) >= time(x) && time(y) - time(x) <= closeBy; };
    auto mark = [&](std::size_t k) {
        if (notFrames.empty()) notFrames.assign(count, false);
        notFrames[k] = true;
    };
    if (atEnd)
        for (std::size_t k = count; k-- > 1 && count - k <= reach && k != ringStart && !goesOn(k - 1, k);) mark(k);
    if (atStart)
        for (std::size_t k = 0; k + 1 < count && k < reach && k + 1 != ringStart && !goesOn(k, k + 1); ++k) mark(k);
}

RecordLook Classify(const std::uint8_t* record, const RecordRules& rules) {
    if (AllZero(record, rules.size)) return RecordLook::Zeros;
    if (record[rules.lengthAt] > rules.maxLength) return RecordLook::Broken;
    // A CAN frame without the extended flag has an 11-bit identifier (error
    // frames carry what the controller reported instead).
    const std::uint32_t id = GetLe32(record + rules.idAt);
    const std::uint32_t kind = id >> kKindShift;
    const std::uint8_t flags = record[rules.flagsAt];
    if (kind != kKindDigitalInput && kind != kKindLin && !(flags & (kExtended | kErrorFrame)) &&
        (id & kIdBits) >= kStandardIds)
        return RecordLook::Broken;
    return TimeInside(record, rules) ? RecordLook::Frame : RecordLook::OffTime;
}

std::vector<BadRun> SiftRecords(const std::uint8_t* data, std::size_t count, const RecordRules& rules, bool sealed,
                                std::size_t ringStart, const std::vector<bool>* copies, Edge before, Edge after) {
    std::vector<BadRun> runs;
    enum : std::uint8_t { kFrame = 0, kSuspect = 1, kHard = 2 };
    // The records with a place before and after them for the edges: slot
    // k + 1 holds record k.
    const std::size_t slots = count + 2;
    static const std::uint8_t kZeros[80] = {};
    static const std::uint8_t kOther[80] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    auto edgeBytes = [&](Edge edge) { return edge == Edge::Zeros ? kZeros : kOther; };
    auto at = [&](std::size_t slot) {
        if (slot == 0) return edgeBytes(before);
        if (slot == count + 1) return edgeBytes(after);
        return data + (slot - 1) * rules.size;
    };
    auto copied = [&](std::size_t k) { return copies && k < copies->size() && (*copies)[k]; };
    // A frame's time goes back from the one before only where the ring was
    // written from, or where the clock was set back: alone it tells nothing.
    bool havePrevious = false;
    std::uint64_t previous = 0;
    std::uint64_t lastFrame = 0;  // the time of the last record that looked like a frame
    auto look = [&](std::size_t k) -> std::uint8_t {
        const std::uint8_t* record = data + k * rules.size;
        const RecordLook seen = Classify(record, rules);
        if (seen == RecordLook::Zeros || seen == RecordLook::Broken || copied(k)) return kHard;
        if (sealed) return kFrame;
        const std::uint64_t t = RecordTime(record, rules);
        const bool back = havePrevious && k != ringStart && t < previous;
        havePrevious = true;
        previous = t;
        if (seen == RecordLook::OffTime && OffItsGrid(record, rules, lastFrame)) return kHard;
        if (seen == RecordLook::Frame) lastFrame = t;
        return seen == RecordLook::OffTime || back ? kSuspect : kFrame;
    };
    // Most data hold frames only: nothing is kept until a record is none.
    std::size_t i = 0;
    std::uint8_t first = kFrame;
    while (i < count && (first = look(i)) == kFrame) ++i;
    if (i == count && before == Edge::None && after == Edge::None) return runs;
    std::vector<std::uint8_t> kinds(slots, kFrame);
    if (i < count) kinds[i + 1] = first;
    for (std::size_t k = i + 1; k < count; ++k) kinds[k + 1] = look(k);
    if (!sealed) {
        // A clock that is set moves every frame after it, not a few: records
        // whose times leave those of the frames on both sides of them by
        // more than ten seconds, while those go on from each other, had
        // their time words overwritten (a few dozen bytes over them: as many
        // records as 64 bytes reach).
        const std::uint64_t closeBy = 10 * rules.second;
        const std::size_t reach = 64 / rules.size + 1;
        auto goesOn = [&](std::uint64_t from, std::uint64_t to) { return to >= from && to - from <= closeBy; };
        auto time = [&](std::size_t k) { return RecordTime(data + k * rules.size, rules); };
        for (std::size_t k = std::max<std::size_t>(i, 2) - 1; k + 1 < count; ++k) {
            if (kinds[k] == kHard) continue;
            const std::uint64_t a = time(k - 1);
            std::size_t end = k + 1;
            while (end < count && end - k <= reach && !goesOn(a, time(end))) ++end;
            if (end == count || !goesOn(a, time(end)) || kinds[end + 1] == kHard) continue;
            // (Where a ring was written from, the records after go back from
            // the one before it: none goes on from that one.)
            const std::uint64_t e = time(end);
            bool out = true;
            for (std::size_t m = k; m < end; ++m) {
                const std::uint64_t t = time(m);
                out = out && (t + closeBy < a || t > e + closeBy);
            }
            if (!out) continue;
            for (std::size_t m = k; m < end; ++m) kinds[m + 1] = kHard;
            k = end - 1;
        }
    }
    if (!sealed) {
        std::vector<bool> broken;
        MarkBrokenBesideDamage(data, count, rules, ringStart, before == Edge::Damage, after == Edge::Damage, broken);
        for (std::size_t k = 0; k < broken.size(); ++k)
            if (broken[k]) kinds[k + 1] = kHard;
    }
    if (before != Edge::None) kinds[0] = kHard;
    if (after != Edge::None) kinds[count + 1] = kHard;
    const std::size_t size = rules.size;
    for (i = 0; i < slots;) {
        if (kinds[i] == kFrame) {
            ++i;
            continue;
        }
        BadRun run;
        run.first = i;
        bool hard = false, allCopies = true;
        while (i < slots && kinds[i] != kFrame) {
            if (kinds[i] == kHard) {
                hard = true;
                allCopies = allCopies && i != 0 && i != count + 1 && copied(i - 1);
            }
            ++i;
        }
        // Records that only leave the file's times, or go back in them, and
        // nothing else beside them, are a clock that was set: frames, however
        // their times go. Unless their times are none a clock shows, or they
        // are records read off their grid: a few bytes on, the block's own
        // frames.
        if (!hard && !sealed) {
            const std::size_t first = std::max<std::size_t>(run.first, 1) - 1;
            const std::uint64_t after = first > 0 ? RecordTime(data + (first - 1) * size, rules) : 0;
            const std::size_t to = std::min(i, count + 1) - 1;
            hard = NoClocks(data, first, to, rules) || OffTheGrid(data, count, first, to, after, rules);
            if (!hard) {
                // The frames of a clock that was set go on from each other;
                // where their times break inside the run, bytes read off
                // their grid (a copy a few bytes off) may begin: those alone,
                // and the records beside them, are no frames.
                const std::uint64_t closeBy = 10 * rules.second;
                for (std::size_t k = first + 1; k < to; ++k) {
                    const std::uint64_t a = RecordTime(data + (k - 1) * size, rules), b = RecordTime(data + k * size, rules);
                    if (b != 0 && b >= a && b - a <= closeBy) continue;
                    const std::size_t off = OffGridRun(data, count, k, to, a, rules);
                    if (off == 0) continue;
                    BadRun inside;
                    inside.first = k - 1;
                    inside.count = std::min(k + off + 1, count) - inside.first;
                    if (!runs.empty() && runs.back().first + runs.back().count >= inside.first) {
                        BadRun& last = runs.back();
                        last.count = std::max(last.first + last.count, inside.first + inside.count) - last.first;
                        last.zeros = last.copies = false;
                    } else {
                        runs.push_back(inside);
                    }
                    k += off;
                }
            }
        }
        if (!hard) continue;
        run.count = i - run.first;
        run.copies = allCopies;
        const std::uint8_t* head = at(run.first);
        const std::uint8_t* tail = at(i - 1);
        // Zeros made it when they run through it: whole records of zeros,
        // the first ending in zeros and the last beginning with them.
        bool anyWhole = false;
        run.zeros = true;
        for (std::size_t k = run.first; k < i && run.zeros; ++k) {
            const std::uint8_t* record = at(k);
            const bool whole = AllZero(record, size);
            anyWhole = anyWhole || whole;
            run.zeros = whole || (k == run.first && record[size - 1] == 0) || (k == i - 1 && record[0] == 0);
        }
        run.zeros = run.zeros && anyWhole;
        const std::uint8_t* previousRecord = run.first > 0 && !sealed ? at(run.first - 1) : nullptr;
        const std::uint8_t* nextRecord = i < slots && !sealed ? at(i) : nullptr;
        if (previousRecord && (!run.zeros || (AllZero(head, size) && ZerosReachBack(previousRecord, rules)))) {
            --run.first;
            ++run.count;
        }
        if (nextRecord && (!run.zeros || (AllZero(tail, size) && nextRecord[0] == 0))) ++run.count;
        // Records that leave the times of the frames around them, right
        // beside the damage, are its bytes too.
        if (!sealed) {
            while (run.first > 0 && kinds[run.first - 1] == kSuspect) {
                --run.first;
                ++run.count;
            }
            while (run.first + run.count < slots && kinds[run.first + run.count] == kSuspect) ++run.count;
        }
        // Back to the records alone.
        std::size_t from = std::max<std::size_t>(run.first, 1);
        std::size_t to = std::min(run.first + run.count, count + 1);
        if (to <= from) continue;
        run.first = from - 1;
        run.count = to - from;
        // Runs that now touch are one damage.
        if (!runs.empty() && runs.back().first + runs.back().count >= run.first) {
            BadRun& last = runs.back();
            last.count = std::max(last.first + last.count, run.first + run.count) - last.first;
            last.zeros = last.zeros && run.zeros;
            last.copies = last.copies && run.copies;
        } else {
            runs.push_back(run);
        }
    }
    return runs;
}

}  // namespace recstore
