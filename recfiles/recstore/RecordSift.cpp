#include "recfiles/recstore/RecordSift.h"

#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RuleSeam.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

namespace recstore {

std::uint32_t UsedBytes(const std::uint8_t* record, const RecordRules& rules) {
    // A remote frame carries no data bytes: its length asks for them.
    constexpr std::uint8_t kRemote = 0x20;
    if (record[rules.flagsAt] & kRemote) return rules.dataAt;
    return rules.dataAt + std::min<std::uint32_t>(record[rules.lengthAt], rules.maxLength);
}

bool ZerosReachBack(const std::uint8_t* record, const RecordRules& rules) {
    const std::uint32_t used = UsedBytes(record, rules);
    return AllZero(record + used - 1, rules.size - used + 1);
}

bool OffItsGrid(const std::uint8_t* record, const RecordRules& rules, std::uint64_t near) {
    // (A 32-bit time lands anywhere by chance: identifiers and data are numbers of its size.)
    const std::uint64_t day = Card::kClockStepsSeconds * rules.second;
    if (!rules.wideTime || near == 0) return false;
    for (std::uint32_t at = 1; at + 8 <= rules.size; ++at) {
        const std::uint64_t t = GetLe64(record + at);
        if (t + day >= near && t <= near + day) return true;
    }
    return false;
}

bool NoClocks(const std::uint8_t* data, std::size_t from, std::size_t to, const RecordRules& rules) {
    // (A 32-bit time can be any clock's.)
    if (!rules.wideTime || to <= from) return false;
    const std::uint64_t beyond = Card::kClockSeconds * rules.second;
    std::size_t none = 0;
    for (std::size_t k = from; k < to; ++k) none += RecordTime(data + k * rules.size, rules) >= beyond;
    return Judged(Rule::kNoClock, none * 2 > to - from);
}

std::size_t OffGridRun(const std::uint8_t* data, std::size_t count, std::size_t from, std::size_t to,
                       std::uint64_t after, const RecordRules& rules) {
    // (The first seconds after the frame before them or, with 64-bit times,
    // within the file's times: records copied from elsewhere in the file go
    // back to their own times; a 32-bit time within the file's is as likely
    // a counter in the data.)
    const std::size_t size = rules.size;
    for (std::size_t shift = 1; shift < size; ++shift) {
        std::size_t frames = 0;
        std::uint64_t previous = after;
        for (std::size_t k = from; k < to && (k + 1) * size + shift <= count * size; ++k) {
            const std::uint8_t* record = data + k * size + shift;
            const RecordLook look = Classify(record, rules);
            const std::uint64_t t = RecordTime(record, rules);
            // With 64-bit times the first may be of a clock that was set:
            // any time a clock shows (below 2^32 seconds) of a frame's shape starts the three.
            const bool clockTime = look == RecordLook::Frame || t < Card::kClockSeconds * rules.second;
            // (With no frame before them, the first lies inside the file's times.)
            const bool goesOn = (frames == 0 && ((rules.wideTime && clockTime) || (after == 0 && look == RecordLook::Frame))) ||
                                (previous != 0 && CloseBy(previous, t, rules));
            if ((look != RecordLook::Frame && look != RecordLook::OffTime) || NoTime(record, rules) || !goesOn) break;
            previous = t;
            ++frames;
        }
        if (frames < Card::kOffGridRecords) continue;
        // ... where on their grid the same bytes do not: frames whose
        // bytes merely look so (counters in the data) go on as read.
        std::size_t inOrder = 0;
        for (std::size_t k = from + 1; k < from + frames; ++k) {
            // (A time of 0 is no clock's: bytes of a header or of zeros read as times.)
            const std::uint64_t a = RecordTime(data + (k - 1) * size, rules), b = RecordTime(data + k * size, rules);
            inOrder += CloseBy(a, b, rules, true) && !NoTime(data + k * size, rules);  // (bytes that never change go on in nothing)
        }
        if (Judged(Rule::kOffGridRun, inOrder * 2 < frames - 1)) return frames;
    }
    return 0;
}

namespace {

// The clusters of other bytes among records laid on the card: record k at
// file offset `offset(k)` (rising), `untold(k)`: the step from record k - 1
// into it tells nothing (a ring's oldest record, as written). One rule for
// the records of one block and for those of blocks side by side.
template <class Offset, class Untold>
void MarkOutOfPlace(const std::uint8_t* data, std::size_t count, const Offset& offset, const Untold& untold,
                    const RecordRules& rules, Edge before, Edge after, std::vector<bool>& notFrames,
                    const std::vector<BadRun>& damage, bool regridded, const std::uint8_t* next, bool passes,
                    std::uint64_t unit, std::uint64_t ringReach = 0, std::uint64_t heard = 0,
                    std::vector<std::uint64_t>* stepsTold = nullptr) {
    const std::size_t size = rules.size;
    if (count < 3) return;
    const std::uint64_t at = offset(0), end = offset(count - 1) + size;
    const std::uint64_t firstEdge = (at / Card::kCluster + 1) * Card::kCluster;
    if (firstEdge >= end) return;
    // Record k, or the one after the data.
    auto record = [&](std::size_t k) { return k < count ? data + k * size : next; };
    auto shaped = [&](std::size_t k) { return FrameShaped(record(k), rules); };
    auto place = [&](std::size_t k) { return k < count ? offset(k) : end; };
    const std::size_t known = next ? count + 1 : count;  // records whose times tell
    // (Read where looked at: only the few records around each edge are,
    // and a block whose edges all hold reads no others.)
    auto time = [&](std::size_t k) { return RecordTime(record(k), rules); };
    // The records that may lie between two, by their places (bytes lost between hold some).
    auto apart = [&](std::size_t x, std::size_t y) { return std::max<std::uint64_t>(y - x, (place(y) - place(x)) / unit); };
    // The largest step forward between the records [from, to), as written:
    // the bus's quiet, short of a clock set (or other bytes read as times).
    auto largestStep = [&](std::size_t from, std::size_t to) {
        std::uint64_t step = 0;
        if (from + 1 >= to) return step;
        // (Each record's time read once: the one before is carried on.)
        std::uint64_t a = time(from);
        for (std::size_t k = from + 1; k < to; ++k) {
            const std::uint64_t b = time(k);
            if (!untold(k) && CloseBy(a, b, rules)) step = std::max(step, b - a);
            a = b;
        }
        return step;
    };
    // A quiet bus's step: the upper quartile of its steps forward between
    // the frames [from, to), where it is past seconds (0 where it is not, or
    // too few tell it). (Its frames go on by its own steps: the largest step
    // within seconds tells none of a bus heard every 20 s.)
    auto quietStep = [&](std::size_t from, std::size_t to) {
        std::vector<std::uint64_t> steps;
        for (std::size_t k = from + 1; k < to; ++k)
            if (!untold(k) && shaped(k - 1) && shaped(k) && time(k) > time(k - 1)) steps.push_back(time(k) - time(k - 1));
        const std::uint64_t step = QuietOf(steps) / 2;
        return CloseStep(step, rules) ? 0 : step;
    };
    // One past the last record with a byte before the edge, and the first
    // with a byte at or after it (the one it lies in or begins).
    auto lastReaching = [&](std::uint64_t edge) {
        std::size_t lo = 0, hi = count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            (offset(mid) < edge ? lo = mid + 1 : hi = mid);
        }
        return lo;
    };
    auto firstReaching = [&](std::uint64_t edge) {
        const std::size_t j = lastReaching(edge);
        return j > 0 && offset(j - 1) + size > edge ? j - 1 : j;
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
    std::vector<Seam> seams;
    for (std::uint64_t edge = firstEdge; edge < end; edge += Card::kCluster) {
        Seam seam{edge, 0, 0, 0};
        const std::size_t k = firstReaching(edge);  // the record the edge lies in or begins
        const bool straddles = k < count && offset(k) < edge;
        seam.after = straddles ? k + 1 : k;
        seam.before = k >= 1 ? k - 1 : 0;
        bool ring = false;  // (where a ring was written from, between them)
        for (std::size_t m = k; m <= seam.after && m < count && !ring; ++m) ring = untold(m);
        // A record the edge lies in, last before damage behind (first after
        // damage before) has no frame beside it to tell by: its cluster was hit.
        if (after != Edge::None && seam.after >= count) {
            seam.told = seam.broken = true;
            seam.alone = Edge::Damage;
        } else if (before != Edge::None && k == 0 && straddles) {
            seam.told = seam.broken = true;
            seam.alone = Edge::Zeros;
        } else if (k >= 1 && seam.after < known && (!ring || ringReach > 0)) {
            // (Records the data lack on one side are looked at on the other:
            // a few in one burst of a bus step far less than its pauses.)
            const std::size_t lacking = Card::kStepsAround - std::min(seam.before, Card::kStepsAround);
            const std::size_t last = std::min(known, seam.after + Card::kStepsAround + 1 + lacking);
            const std::size_t more = seam.after + Card::kStepsAround + 1 + lacking - last;
            // (Steps that reach no further than the records, among enough
            // of them, are told once for another look at the same records:
            // the record after them changes none.)
            constexpr std::uint64_t kUntold = ~0ull;
            const bool steady = seam.after + Card::kStepsAround + 1 + lacking <= count && count >= 2 * Card::kStepsAround + 2;
            std::vector<std::uint64_t>* told = steady ? stepsTold : nullptr;
            const std::size_t n = seams.size();
            if (told && n < told->size() && (*told)[n] != kUntold) {
                seam.step = (*told)[n];
            } else {
                const std::size_t from = seam.before >= Card::kStepsAround + more ? seam.before - Card::kStepsAround - more : 0;
                // (A quiet bus steps so on both sides: other bytes read as
                // records step at random on theirs.)
                seam.step = std::max({largestStep(from, seam.before + 1), largestStep(seam.after, last),
                                      std::min(quietStep(from, seam.before + 1), quietStep(seam.after, last))});
                // (Records too few to hold a pause of the bus tell its steps as
                // the records read before them heard them.)
                if (known < 2 * Card::kStepsAround + 2) seam.step = std::max(seam.step, heard);
                // (Nor do the few records of a block begun just before the
                // edge: the lesser quiet of the two sides would be theirs, none.)
                else if (lacking > 0) seam.step = std::max(seam.step, heard);
                if (told) {
                    if (told->size() <= n) told->resize(n + 1, kUntold);
                    (*told)[n] = seam.step;
                }
            }
            if (ringReach > 0) {
                // (Version-2 records read among blocks side by side may hold,
                // last before the edge, bytes of the cluster before read on the
                // grid of the one behind: a time that goes back from the record
                // before it further than a ring spans tells nothing of the edge.)
                for (int back = 0; back < 2 && seam.before >= 1 && !untold(seam.before) && shaped(seam.before - 1) &&
                                   time(seam.before) + ringReach < time(seam.before - 1);
                     ++back)
                    --seam.before;
                // (Records read on the grid of the cluster on the other side
                // that lie in another place's bytes have no frame's shape beside
                // the edge: the nearest of a frame's shape a few records on tells it.)
                for (std::size_t skip = 0;
                     skip < Card::kOffGridRecords && !shaped(seam.after) && seam.after + 1 < known && !untold(seam.after + 1); ++skip)
                    ++seam.after;
                for (std::size_t skip = 0; skip < Card::kOffGridRecords && !shaped(seam.before) && seam.before >= 1 && !untold(seam.before);
                     ++skip)
                    --seam.before;
            }
            seam.told = shaped(seam.before) && shaped(seam.after);
            const std::uint64_t a = time(seam.before), b = time(seam.after);
            // (Where a ring was written from, its oldest goes back by no more
            // than a ring's records take, and the next ring's first goes on
            // by no more than two rings take: a step beyond either is a break.)
            seam.broken = Judged(Rule::kOutOfPlace, seam.told && (ring ? b + ringReach < a || b > a + 2 * ringReach + seam.step
                                                                  : !GoesOnBy(a, b, apart(seam.before, seam.after), seam.step)));
        }
        seams.push_back(seam);
    }
    auto mark = [&](std::size_t from, std::size_t to) {  // records [from, to)
        if (notFrames.empty()) notFrames.assign(count, false);
        std::fill(notFrames.begin() + static_cast<std::ptrdiff_t>(from), notFrames.begin() + static_cast<std::ptrdiff_t>(to), true);
    };
    // (A seam that ended a pair begins the next only with the next broken
    // seam: its record before lies in what was marked, and pairs farther
    // on would take the records between, in their place, for other bytes.)
    // (The records after a run that ended there go on from the last one
    // in its place before that run, `anchor`, when they are in theirs.)
    std::size_t carried = seams.size(), anchor = 0;
    for (std::size_t i = 0; i < seams.size(); ++i) {
        if (!seams[i].broken) continue;
        if (regridded && seams[i].alone == Edge::None && seams[i].after > seams[i].before + 1)
            mark(seams[i].before + 1, seams[i].after);
        bool found = false;
        if (seams[i].alone == Edge::Damage) {
            mark(firstReaching(seams[i].edge), count);
            continue;
        }
        if (seams[i].alone == Edge::Zeros) {
            mark(0, lastReaching(seams[i].edge));
            continue;
        }
        bool passed = false;  // a broken seam lies between
        for (std::size_t j = i + 1; j < seams.size() && j - i <= Card::kClustersAway && !found && !(passed && (carried == i || !passes)); ++j) {
            if (!seams[j].broken || seams[j].alone != Edge::None) continue;
            passed = true;
            const Seam& first = seams[i];
            const Seam& last = seams[j];
            const std::uint64_t step = std::max(first.step, last.step);
            if (carried == i && shaped(first.after) &&
                GoesOnBy(time(anchor), time(first.after), apart(anchor, first.after), step))
                continue;
            const std::uint64_t a = time(first.before), b = time(last.after);
            if (!GoesOnBy(a, b, apart(first.before, last.after), step)) continue;
            // Records in their place lie between those around them in time:
            // a bus that went quiet at both edges (it sends in bursts) holds
            // no other place's bytes there.
            const std::uint64_t inFirst = time(first.after), inLast = time(last.before);
            if (a <= inFirst && inFirst <= inLast && inLast <= b) continue;
            // (Nor does a run across clusters whose records go on from
            // those before it, or on to those after it, in their place:
            // its edges are those of two runs of other bytes, each the
            // bytes that belong at the other.)
            auto inPlace = [&](std::size_t k) {
                return k > first.before && k < last.after && shaped(k) &&
                       (GoesOnBy(a, time(k), apart(first.before, k), step) || GoesOnBy(time(k), b, apart(k, last.after), step));
            };
            bool held = false;
            for (std::size_t m = i + 1; m < j && !held; ++m) held = inPlace(seams[m].before) || inPlace(seams[m].after);
            if (held) continue;
            mark(firstReaching(first.edge), lastReaching(last.edge));
            found = true;
            anchor = carried == i ? anchor : first.before;
            carried = j;
            i = j - 1;  // its last edge may begin the next
        }
        if (found) continue;
        // A break in the cluster that damage ends (or begins) the records
        // in, or that damage among them fills from inside to its other edge.
        const std::uint64_t edge = seams[i].edge;
        if (after != Edge::None && end - edge < Card::kCluster) mark(firstReaching(edge), count);
        if (before != Edge::None && edge - at < Card::kCluster) mark(0, lastReaching(edge));
        for (const BadRun& run : damage) {
            if (run.zeros) continue;
            const std::uint64_t from = offset(run.first), to = offset(run.first + run.count - 1) + size;
            const std::uint64_t next = edge + Card::kCluster, previous = edge - Card::kCluster;
            // (Damage that begins at the cluster's other edge reaches a record over it.)
            if (from > edge && from + 2 * size < next && to + size >= next) mark(firstReaching(edge), run.first);
            if (to < edge && to > previous + 2 * size && from <= previous + size) mark(run.first + run.count, lastReaching(edge));
        }
    }
}

}  // namespace

void MarkClustersOutOfPlace(const std::uint8_t* data, std::size_t count, std::uint64_t at, const RecordRules& rules,
                            std::size_t ringStart, Edge before, Edge after, std::vector<bool>& notFrames,
                            const std::vector<BadRun>& damage, bool regridded, const std::uint8_t* next, std::uint64_t heard,
                            std::vector<std::uint64_t>* stepsTold) {
    const std::uint64_t size = rules.size;
    MarkOutOfPlace(
        data, count, [&](std::size_t k) { return at + k * size; }, [&](std::size_t k) { return k == ringStart; }, rules, before,
        after, notFrames, damage, regridded, ringStart == 0 ? next : nullptr, true, size, 0, heard, stepsTold);
}

void MarkClustersOutOfPlace(const std::uint8_t* data, const std::vector<std::uint64_t>& offsets, const std::vector<bool>& untold,
                            std::uint64_t leastBytes, const RecordRules& rules, std::vector<bool>& notFrames, std::uint64_t ringReach) {
    MarkOutOfPlace(
        data, offsets.size(), [&](std::size_t k) { return offsets[k]; }, [&](std::size_t k) { return k < untold.size() && untold[k]; },
        rules, Edge::None, Edge::None, notFrames, {}, false, nullptr, false, std::max<std::uint64_t>(1, leastBytes), ringReach);
}

void MarkOtherBus(const std::uint8_t* data, const std::vector<std::uint64_t>& offsets, const RecordRules& rules,
                  std::uint64_t from, std::uint64_t to, const std::function<std::size_t(std::uint64_t, const std::uint8_t**)>& cluster,
                  std::vector<bool>& notFrames) {
    const std::size_t count = offsets.size(), size = rules.size;
    auto frame = [&](const std::uint8_t* record) { return FrameShaped(record, rules); };
    auto pair = [&](const std::uint8_t* record) {
        return std::uint64_t{GetLe32(record + rules.idAt)} << 8 | record[rules.channelAt];
    };
    auto inside = [&](std::size_t k) { return offsets[k] + size > from && offsets[k] < to; };
    std::unordered_map<std::uint64_t, std::size_t> outside;  // how often each pair
    std::size_t told = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (!inside(k) && frame(data + k * size)) ++outside[pair(data + k * size)], ++told;
    // (Too few frames around tell no schedule, nor frames whose messages
    // seldom come again: identifiers of chance tell nothing of a bus.)
    if (told < Card::kBusFramesTold || Card::kOtherBusShare * outside.size() > told) return;
    // The bus's own quiet, told by its frames outside the damage: a quiet
    // bus's records go on by its steps, past seconds though they are.
    std::vector<std::uint64_t> steps;
    for (std::size_t k = 1; k < count; ++k) {
        const std::uint8_t *a = data + (k - 1) * size, *b = data + k * size;
        if (inside(k - 1) || inside(k) || !frame(a) || !frame(b)) continue;
        if (RecordTime(b, rules) > RecordTime(a, rules)) steps.push_back(RecordTime(b, rules) - RecordTime(a, rules));
    }
    const std::uint64_t quiet = QuietOf(steps);
    // The records of a grid whose frames go on in time, each after the one
    // before within seconds or the bus's quiet, three in four of them: a
    // bus's, read on its grid (bytes read off it go on as bytes do).
    std::vector<const std::uint8_t*> best;
    auto bus = [&](std::vector<const std::uint8_t*>& records) {
        std::size_t on = 0;
        std::uint64_t before = 0;
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (!frame(records[k])) continue;
            const std::uint64_t t = RecordTime(records[k], rules);
            on += k > 0 && (CloseBy(before, t, rules, true) || (t > before && t - before <= quiet));
            before = t;
        }
        return records.size() >= Card::kShapeLooked / 4 && 4 * on >= 3 * (records.size() - 1) ? on : 0;
    };
    for (std::size_t k = 0; k < count;) {
        if (!inside(k)) {
            ++k;
            continue;
        }
        // (The records of the cluster it lies in, those outside the damage too.)
        const std::uint64_t c = offsets[k] / Card::kCluster;
        std::size_t first = k, last = k;
        while (first > 0 && offsets[first - 1] / Card::kCluster == c) --first;
        while (last < count && offsets[last] / Card::kCluster == c) ++last;
        k = last;
        // Its records as read, or, where they are no bus's, those of the
        // grid its bytes hold one (another place's bytes lie on their own).
        best.clear();
        for (std::size_t m = first; m < last; ++m) best.push_back(data + m * size);
        if (bus(best) == 0) {
            // (A grid per block: a block header among them moves it. A
            // record between two that it goes on from and on to, strictly,
            // lies on one; bytes read off their grid seldom do.)
            best.clear();
            const std::uint8_t* bytes = nullptr;
            const std::size_t n = cluster(c * Card::kCluster, &bytes);
            auto on = [&](const std::uint8_t* a, const std::uint8_t* b) {
                const std::uint64_t x = RecordTime(a, rules), y = RecordTime(b, rules);
                return frame(a) && frame(b) && CloseBy(x, y, rules, true);
            };
            for (std::size_t at = size; at + 2 * size <= n; ++at)
                if (on(bytes + at - size, bytes + at) && on(bytes + at, bytes + at + size)) best.push_back(bytes + at);
            if (2 * best.size() * size < n) best.clear();
        }
        // (The frames of the cluster that lie outside the damage tell nothing of it.)
        std::vector<std::uint64_t> own;
        for (std::size_t m = first; m < last; ++m)
            if (!inside(m) && frame(data + m * size)) own.push_back(pair(data + m * size));
        // (Too few frames around but its own tell no schedule.)
        if (told - own.size() < Card::kBusFramesTold) continue;
        std::sort(own.begin(), own.end());
        auto seen = [&](std::uint64_t p) {
            const auto it = outside.find(p);
            if (it == outside.end()) return false;
            const auto [lo, hi] = std::equal_range(own.begin(), own.end(), p);
            return it->second > static_cast<std::size_t>(hi - lo);
        };
        std::size_t known = 0;
        std::vector<std::uint64_t> messages;  // of its frames
        for (const std::uint8_t* record : best)
            if (frame(record)) messages.push_back(pair(record)), known += seen(messages.back());
        const std::size_t frames = messages.size();
        // (Its own frames a bus's too: its messages come again.)
        std::sort(messages.begin(), messages.end());
        if (2 * static_cast<std::size_t>(std::unique(messages.begin(), messages.end()) - messages.begin()) > frames) continue;
        if (Judged(Rule::kOtherBus, frames != 0 && Card::kOtherBusShare * known < frames)) {
            if (notFrames.empty()) notFrames.assign(count, false);
            std::fill(notFrames.begin() + static_cast<std::ptrdiff_t>(first), notFrames.begin() + static_cast<std::ptrdiff_t>(last), true);
        }
    }
}

std::uint64_t QuietOf(std::vector<std::uint64_t>& steps) {
    if (steps.size() < Card::kQuietSteps) return 0;
    const auto q = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 3 / 4);
    std::nth_element(steps.begin(), q, steps.end());
    return 2 * *q;
}

std::vector<BadRun> SiftRecords(const std::uint8_t* data, std::size_t count, const RecordRules& rules, bool sealed,
                                std::size_t ringStart, const std::vector<bool>* copies, Edge before, Edge after,
                                std::uint64_t fileAt, std::uint64_t quietHeard) {
    std::vector<BadRun> runs;
    enum : std::uint8_t { kFrame = 0, kSuspect = 1, kHard = 2 };
    // Runs that touch the last one are one damage with it.
    auto join = [&](const BadRun& run) {
        if (runs.empty() || runs.back().first + runs.back().count < run.first) return runs.push_back(run);
        BadRun& last = runs.back();
        last.count = std::max(last.first + last.count, run.first + run.count) - last.first;
        last.zeros = last.zeros && run.zeros;
        last.copies = last.copies && run.copies;
    };
    // The records with a place before and after them for the edges: slot
    // k + 1 holds record k.
    const std::size_t slots = count + 2;
    static const std::uint8_t kZeros[80] = {};
    static const std::vector<std::uint8_t> kOther(80, 1);
    auto edgeBytes = [&](Edge edge) { return edge == Edge::Zeros ? kZeros : kOther.data(); };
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
        // (Sealed records are frames whatever their times.)
        if (sealed) return ShapeOf(record, rules) != RecordLook::Frame || copied(k) ? kHard : kFrame;
        const RecordLook seen = Classify(record, rules);
        if (seen == RecordLook::Zeros || seen == RecordLook::Broken || copied(k)) return kHard;
        const std::uint64_t t = RecordTime(record, rules);
        const bool back = havePrevious && k != ringStart && t < previous;
        const bool goesOn = havePrevious && CloseBy(previous, t, rules);
        havePrevious = true;
        previous = t;
        // (A record that goes on in time with one beside it is on its grid: a
        // clock that was set moves the frames after it too.)
        if (seen == RecordLook::OffTime && !goesOn && !(k + 1 < count && CloseBy(t, RecordTime(record + rules.size, rules), rules)) &&
            Judged(Rule::kOffItsGrid, OffItsGrid(record, rules, lastFrame)))
            return kHard;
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
    // The bus's own quiet: the upper quartile of the steps forward between
    // frames, twice over (asked for beside damage alone, told once). Zeros
    // the card lost reach no record beyond them, so beside them a step
    // breaks only past the bus's own: a quiet bus's every step would
    // otherwise break from the frame before. Beside other bytes, which may
    // reach into a record, so only between records that are frames as read
    // (`quietOn`). Where a bus sends a frame every few seconds or less it is
    // within kCloseBySeconds and changes nothing.
    std::uint64_t quiet = 0;
    auto busQuiet = [&] {
        if (quiet != 0) return quiet;
        std::vector<std::uint64_t> steps;
        for (std::size_t k = 1; k < count; ++k) {
            if (kinds[k] == kHard || kinds[k + 1] == kHard || k == ringStart) continue;
            const std::uint64_t a = RecordTime(data + (k - 1) * rules.size, rules), b = RecordTime(data + k * rules.size, rules);
            if (b >= a) steps.push_back(b - a);
        }
        const std::uint64_t own = QuietOf(steps);
        return quiet = std::max<std::uint64_t>(Card::kCloseBySeconds * rules.second, own != 0 ? own : quietHeard);
    };
    // (Slots of two records, the one after the other: both frames as read,
    // the later within seconds or the bus's quiet of the earlier.)
    auto stepsOn = [&](std::size_t x, std::size_t y) {
        if (x == 0 || y > count || kinds[x] != kFrame || kinds[y] != kFrame) return false;
        const std::uint64_t a = RecordTime(at(x), rules), b = RecordTime(at(y), rules);
        return b > a && (CloseStep(b - a, rules) || b - a <= busQuiet());
    };
    // Beside other bytes a step within the bus's quiet goes on where the
    // records hold it beyond what the bytes may reach: each goes on from the
    // one before, from the earlier record back (or from the later one on) as
    // far as a few dozen bytes reach, or to where the data end whole.
    // (Records of another recording of the bus go on among themselves by
    // its steps, and break where they meet this one's.)
    auto quietOn = [&](std::size_t x, std::size_t y) {
        if (!stepsOn(x, y)) return false;
        const std::size_t reach = Card::kReach / rules.size + 1;
        bool back = true, on = true;
        for (std::size_t m = x, n = 0; back && n < reach && !(m == 1 && before == Edge::None); --m, ++n) back = stepsOn(m - 1, m);
        for (std::size_t m = y, n = 0; on && n < reach && !(m == count && after == Edge::None); ++m, ++n) on = stepsOn(m, m + 1);
        return back || on;
    };
    if (!sealed) {
        // (A clock that is set moves every frame after it, not a few.)
        const std::size_t reach = Card::kReach / rules.size + 1;
        auto time = [&](std::size_t k) { return RecordTime(data + k * rules.size, rules); };
        // (A time of 0 is no clock's: the zeros a card lost, read as a
        // record's time, tell nothing of the frames beside them.)
        auto clock = [&](std::size_t k) { return !NoTime(data + k * rules.size, rules); };
        for (std::size_t k = std::max<std::size_t>(i, 2) - 1; k + 1 < count; ++k) {
            if (kinds[k] == kHard || !clock(k - 1)) continue;
            const std::uint64_t a = time(k - 1);
            std::size_t end = k + 1;
            while (end < count && end - k <= reach && !CloseBy(a, time(end), rules)) ++end;
            if (end == count || !CloseBy(a, time(end), rules) || !clock(end) || kinds[end + 1] == kHard) continue;
            // (Where a ring was written from, the records after go back from
            // the one before it: none goes on from that one.)
            const std::uint64_t e = time(end);
            bool out = true;
            for (std::size_t m = k; m < end && out; ++m)
                out = (time(m) < a && !CloseStep(a - time(m), rules)) || (time(m) > e && !CloseStep(time(m) - e, rules));
            if (!Judged(Rule::kTimesOverwritten, out)) continue;
            for (std::size_t m = k; m < end; ++m) kinds[m + 1] = kHard;
            k = end - 1;
        }
        // Beside damage of other bytes at the start or the end, the records
        // its few dozen bytes may reach whose times do not go on from the
        // frames on their other side are its bytes, so far as the times
        // break (a ring's oldest record goes back as written).
        auto breaks = [&](std::size_t x, std::size_t y) {
            return Judged(Rule::kBrokenBeside, !CloseBy(time(x), time(y), rules) && !quietOn(x + 1, y + 1));
        };
        if (after == Edge::Damage)
            for (std::size_t k = count; k-- > 1 && count - k <= reach && k != ringStart && breaks(k - 1, k);) kinds[k + 1] = kHard;
        if (before == Edge::Damage)
            for (std::size_t k = 0; k + 1 < count && k < reach && k + 1 != ringStart && breaks(k, k + 1); ++k) kinds[k + 1] = kHard;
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
        bool hard = false;
        std::size_t records = 0, repeated = 0;  // of the records among the damage, those that repeat others
        while (i < slots && kinds[i] != kFrame) hard = kinds[i++] == kHard || hard;
        if (hard) {
            // The damage is what is no frame for certain, each stretch of it
            // on its own; the records beside it that only leave the file's
            // times, before it, after it or between two stretches, are taken
            // below as far as their times break, the rest looked at on their
            // own. (A clock set leaves every frame after it outside the
            // file's times: a time alone never joins two damages.)
            while (kinds[run.first] != kHard) ++run.first;
            for (i = run.first; i < slots && kinds[i] == kHard; ++i)
                if (i != 0 && i != count + 1) ++records, repeated += copied(i - 1);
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
            hard = NoClocks(data, first, to, rules) || OffGridRun(data, count, first, to, after, rules) != 0;
            if (!hard) {
                // The frames of a clock that was set go on from each other;
                // where their times break inside the run, bytes read off
                // their grid (a copy a few bytes off) may begin: those alone,
                // and the records beside them, are no frames.
                for (std::size_t k = first + 1; k < to; ++k) {
                    const std::uint64_t a = RecordTime(data + (k - 1) * size, rules), b = RecordTime(data + k * size, rules);
                    if (!NoTime(data + k * size, rules) && CloseBy(a, b, rules)) continue;
                    const std::size_t off = OffGridRun(data, count, k, to, a, rules);
                    if (off == 0) continue;
                    join(BadRun{k - 1, std::min(k + off + 1, count) - (k - 1)});
                    k += off;
                }
            }
        }
        if (!hard) continue;
        run.count = i - run.first;
        run.copies = records != 0 && repeated == records;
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
        // (Records marked as another place's are marked as far as its bytes
        // reach. Zeros the card lost are whole sectors: where they end at a
        // sector's edge, they reach no record beyond it that has a time.)
        const bool reaches = !sealed && !run.copies;
        const std::uint8_t* previousRecord = run.first > 0 && reaches ? at(run.first - 1) : nullptr;
        const std::uint8_t* nextRecord = i < slots && reaches ? at(i) : nullptr;
        const bool walledAfter = run.zeros && fileAt != kNowhere && i >= 1 && i <= count && !NoTime(at(i), rules) &&
                                 (fileAt + (i - 1) * size) % Card::kSector == 0;
        if (previousRecord && (!run.zeros || (AllZero(at(run.first), size) && ZerosReachBack(previousRecord, rules)))) {
            --run.first;
            ++run.count;
        }
        if (nextRecord && !walledAfter && (!run.zeros || (AllZero(at(i - 1), size) && nextRecord[0] == 0))) ++run.count;
        // Records beside the damage whose times break from the frames on
        // their other side are its bytes too: as far as its bytes reach,
        // and further where they leave the file's times. Not those that go
        // on (a clock that was set).
        if (!sealed) {
            const std::size_t reach = Card::kReach / rules.size;
            auto goesOn = [&](std::size_t slot, std::size_t next) {  // slots of records, the one after the other
                // (Nothing on the other side, where the data end, tells no break.)
                if ((slot == 0 && before == Edge::None) || (next == count + 1 && after == Edge::None)) return true;
                if (slot == 0 || next > count) return false;
                if (next == ringStart + 1) return true;  // (where the ring was written from)
                // (Bytes of another kind read as records repeat one time and
                // one identifier; two frames of a moment are of two.)
                auto on = [&](std::size_t x, std::size_t y) {
                    const std::uint64_t a = RecordTime(at(x), rules), b = RecordTime(at(y), rules);
                    return (b > a || (b == a && GetLe32(at(x) + rules.idAt) != GetLe32(at(y) + rules.idAt))) &&
                           (CloseStep(b - a, rules) || (run.zeros && b - a <= busQuiet()) || quietOn(x, y));
                };
                if (on(slot, next)) return true;
                // (A ring no one told may have been written from where the
                // times go back between records that each go on from their
                // other neighbour.)
                return ringStart == Card::kRingUnknown && slot > 1 && next < count && kinds[slot - 1] != kHard &&
                       kinds[next + 1] != kHard && on(slot - 1, slot) && on(next, next + 1);
            };
            // (Behind a record whose time breaks from the one before it,
            // other bytes may have begun in that one's last bytes. A copy of
            // the file's own bytes tells where its bytes begin: the record
            // before it goes on into other times.)
            for (std::size_t n = 0; run.first > 1 && kinds[run.first - 1] != kHard &&
                                    (n < reach || kinds[run.first - 1] == kSuspect) &&
                                    (!goesOn(run.first - 2, run.first - 1) || (!run.zeros && !run.copies && !goesOn(run.first - 1, run.first)));
                 ++n) {
                --run.first;
                ++run.count;
            }
            for (std::size_t n = 0, end = run.first + run.count; !walledAfter && end < count + 1 && kinds[end] != kHard &&
                                    (n < reach || kinds[end] == kSuspect) && !goesOn(end, end + 1);
                 ++n, end = run.first + run.count)
                ++run.count;
            i = std::max(i, run.first + run.count);  // (the records it took are looked at no more)
        }
        // Back to the records alone.
        std::size_t from = std::max<std::size_t>(run.first, 1);
        std::size_t to = std::min(run.first + run.count, count + 1);
        if (to <= from) continue;
        run.first = from - 1;
        run.count = to - from;
        // (Named zeros only where a record's worth of them lies among the records.)
        bool whole = false;
        for (std::size_t k = from; k < to && !whole; ++k) whole = AllZero(at(k), size);
        run.zeros = run.zeros && whole;
        join(run);
    }
    return runs;
}

}  // namespace recstore
