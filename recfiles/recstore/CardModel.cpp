#include "recfiles/recstore/CardModel.h"

#include "recfiles/recstore/DamageKinds.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace recstore {

bool GoesOn(const BlockView& before, const BlockView& after) {
    return Judged(Rule::kGoesOn,
                  before.known && after.known && GoesOnBy(before.last, after.first, 1, std::max(before.step, after.step)));
}

BlockHead CardFile::HeadAt(std::uint64_t at) {
    const std::uint64_t size = Size();
    if (at + blockHeaderSize > size) return {};
    // (The walk and the judgments of a block look at the same few headers
    // again and again.)
    Known& known = heads_[at / blockHeaderSize % heads_.size()];
    if (known.size == size && known.at == at) return known.head;
    const std::uint8_t* bytes = Bytes(at, blockHeaderSize);
    BlockHead head = Head(bytes);
    head.zeros = AllZero(bytes, blockHeaderSize);
    head.sound = Judged(Rule::kSound, head.sound);
    known = {at, size, head};
    return head;
}

std::uint64_t CardFile::ZerosEnd(std::uint64_t at, std::uint64_t to) {
    to = std::min(to, Size());
    std::uint64_t x = at;
    while (x < to) {
        // (What was found all zeros before is not read again.)
        if (x >= zerosFrom_ && x < zerosTo_) {
            x = zerosTo_;
            continue;
        }
        if (!Going(x)) break;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Card::kSearchBytes, to - x));
        if (zerosFrom_ > x) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, zerosFrom_ - x));
        const std::size_t k = ZerosAhead(Bytes(x, n), n);
        x += k;
        if (k < n) break;
    }
    if (x > at) {
        // (Joined to none known, the run found is what is known.)
        const bool touches = at <= zerosTo_ && x >= zerosFrom_;
        zerosFrom_ = touches ? std::min(zerosFrom_, at) : at;
        zerosTo_ = touches ? std::max(zerosTo_, x) : x;
    }
    return std::min(x, to);
}

std::uint64_t CardFile::ZerosStart(std::uint64_t from, std::uint64_t to) {
    to = std::min(to, Size());
    // (Zeros found before, running to `to`, are not read again.)
    std::uint64_t x = zerosTo_ >= to && zerosFrom_ < to ? std::max(from, zerosFrom_) : to;
    while (x > from && Going(x)) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Card::kSearchBytes, x - from));
        const std::size_t k = ZerosBehind(Bytes(x - n, n), n);
        x -= k;
        if (k < n) break;
    }
    return x;
}

std::uint64_t CardFile::NextHeadAt(std::uint64_t at, std::uint64_t to) {
    // (Both versions keep a block's length in the header's bytes from the
    // fifth on, and a sound block holds some.)
    constexpr std::uint64_t kLengthAt = 4;
    while (at + blockHeaderSize <= to && Going(at)) {
        // The places of a window whose quick byte tells nothing. (The places
        // up to the next whole window's worth, so that the window read at
        // the first serves those after it.)
        const std::uint64_t last = std::min<std::uint64_t>(to - blockHeaderSize, (at / Card::kSearchBytes + 1) * Card::kSearchBytes);
        const std::uint8_t* bytes = Bytes(at, static_cast<std::size_t>(last - at + blockHeaderSize));
        std::uint64_t x = at;
        while (x <= last && bytes[x - at + quickAt] > quickMost) ++x;
        if (x > last) {
            at = last + 1;
            continue;
        }
        const std::uint64_t zeros = ZerosEnd(x + kLengthAt, x + blockHeaderSize);
        if (zeros < x + blockHeaderSize) return x;
        // (Every header whose length bytes lie in the run is none.)
        const std::uint64_t end = ZerosEnd(x + blockHeaderSize, to);
        at = std::max(x + 1, end + 1 - blockHeaderSize);
    }
    return to;
}

BlockView ViewOf(const std::uint8_t* records, std::size_t count, const RecordRules& rules) {
    BlockView view;
    // (Zeros at either end, a sector the card lost, tell no time.)
    if (count == 0 || AllZero(records, rules.size) || AllZero(records + (count - 1) * rules.size, rules.size)) return view;
    auto time = [&](std::size_t k) { return RecordTime(records + k * rules.size, rules); };
    view.first = time(0);
    view.last = time(count - 1);
    for (std::size_t k = 1; k < count; ++k)
        if (time(k) >= time(k - 1)) view.step = std::max(view.step, time(k) - time(k - 1));
    view.known = true;
    return view;
}

BlockView CardFile::View(std::uint64_t at, const BlockHead& head) {
    std::vector<std::uint8_t> records;
    // (Fewer bytes than a record tell nothing: their view is none.)
    if (!head.sound || at + blockHeaderSize + head.stored > Size() || !Records(at, head, records)) return {};
    return ViewOf(records.data(), records.size() / recordSize, rules);
}

// ---- the walk --------------------------------------------------------------------------------

void CardWalk::Restart() {
    file_.Forget();
    file_.Resume();
    spans_.clear();
    pos_ = reached_ = 0;
    number_ = 1;
    start_ = 0;
    largest_ = largestRecords_ = 0;
    searchFrom_ = 0;
    ended_ = false;
    trustedFrom_ = ~0ull;
    past_.clear();
    judged_ = 0;
    plain_ = checked_ = false;
    checkedTo_ = largestAhead_ = 0;
    plainAhead_ = false;
    holes_.clear();
    gaps_.clear();
    lostBehind_ = {};
    sectors_.clear();
    sectorsHeld_ = 0;
    recent_.clear();
    leadEnd_ = 0;
    leadBroken_ = false;
    firstRecords_ = ~0ull;
    blockEnd_ = 0;
}


namespace {

// Where a ring whose records begin at `data` was written from: its oldest
// record's place, or none (~0) where it begins with its first slot or its
// write position is none.
std::uint64_t OldestPlace(std::uint64_t data, std::int64_t ring, std::uint64_t record) {
    return ring > 0 ? data + static_cast<std::uint64_t>(ring) * record : ~0ull;
}

// The record its ring starts at, of the records a block holds (-1: none).
std::int64_t RingOf(const BlockHead& head, std::uint32_t record) { return head.RingIn(head.stored, record); }

// Whether a block's header holds: sound, its write position one of its records.
bool Laid(const BlockHead& head, std::uint32_t record) { return head.sound && RingOf(head, record) >= 0; }

// The record at `at`: its time, and whether it has a frame's shape.
std::uint64_t TimeAt(CardFile& file, std::uint64_t at) { return file.Time(file.Bytes(at, file.recordSize)); }
bool ShapedAt(CardFile& file, std::uint64_t at) { return file.Shaped(file.Bytes(at, file.recordSize)); }
// The latest time of the records on the grid from `from` up to `to`.
std::uint64_t Latest(CardFile& file, std::uint64_t from, std::uint64_t to) {
    std::uint64_t latest = 0;
    for (std::uint64_t x = from; x + file.recordSize <= to; x += file.recordSize) latest = std::max(latest, TimeAt(file, x));
    return latest;
}

// The first place from `from` on that may hold a block header whose
// whole header lies before `to` and where `found` holds: `to` when none.
template <class Found>
std::uint64_t FirstHead(CardFile& file, std::uint64_t from, std::uint64_t to, Found&& found) {
    std::uint64_t x = file.NextHeadAt(from, to);
    while (x + file.blockHeaderSize <= to && !found(x)) x = file.NextHeadAt(x + 1, to);
    return x;
}

// Whether a chain of headers may land on `at`: the end, a file header or a sound block header.
bool Lands(CardFile& file, std::uint64_t at) { return at == file.Size() || file.FileHeaderAt(at) || file.HeadAt(at).sound; }

// Whether the compressed block at `at` inflates to the records its header says, its stream ending with it.
bool Inflates(CardFile& file, std::uint64_t at, const BlockHead& head) {
    std::uint64_t records = 0;
    return file.Stream(at + file.blockHeaderSize, head.stored, &records) && records == head.records;
}

// Where a span's bytes end.
std::uint64_t EndOf(const Span& s, std::uint64_t blockHeader) {
    return s.at + (s.kind == Span::kBlock ? blockHeader + s.head.stored : s.length);
}

// Whether a span tells of damage: the chain broke there.
bool Broken(const Span& s) { return s.kind != Span::kBlock || s.before != Edge::None || s.after != Edge::None; }

// The run of clusters of other bytes a damage may lie in reaches so far
// from it; the records around are read so far beyond that for their steps.
constexpr std::uint64_t kOtherReach = (Card::kClustersAway + 1) * Card::kCluster;

// A sector's key: the sum and the exclusive or of its words, folded (a
// pass the compiler runs many words a step: every sector of the records
// read is keyed). Sectors of one key are told apart by their bytes.
// (`zeros`: whether all its words are.)
std::uint64_t SectorKey(const std::uint8_t* sector, bool* zeros) {
    std::uint64_t sum = 0, mixed = 0, any = 0;
    for (std::size_t k = 0; k < Card::kSector; k += 8) {
        const std::uint64_t word = GetLe64(sector + k);
        sum += word;
        mixed ^= word;
        any |= word;
    }
    *zeros = any == 0;
    return (sum * 0x9E3779B97F4A7C15ull) ^ mixed ^ (mixed >> 29);
}

}  // namespace

std::uint64_t CardWalk::FirstSector() const {
    return (file_.headerSize + Card::kSector - 1) / Card::kSector * Card::kSector - file_.headerSize;
}

std::uint64_t CardWalk::TailFrom() const {
    return (file_.headerSize + file_.Size()) / Card::kSector * Card::kSector - file_.headerSize;
}

bool CardWalk::TailZeros() {
    const std::uint64_t size = file_.Size(), tailFrom = TailFrom();
    return tailFrom >= FirstSector() && tailFrom < size && file_.ZerosEnd(tailFrom, size) == size;
}

bool CardWalk::TailTook(std::uint64_t at) {
    const std::uint64_t bh = file_.blockHeaderSize;
    return at + bh > TailFrom() && at + bh <= file_.Size() && !Laid(file_.HeadAt(at), file_.recordSize) && TailZeros();
}

bool CardWalk::ZeroSector(std::uint64_t at) {
    return at >= FirstSector() && at <= file_.Size() && file_.Size() - at >= Card::kSector && (at + file_.headerSize) % Card::kSector == 0 &&
           AllZero(file_.Bytes(at, Card::kSector), Card::kSector);
}

void CardWalk::AddHole(std::uint64_t from, std::uint64_t to) {
    auto it = std::lower_bound(holes_.begin(), holes_.end(), std::make_pair(from, to));
    it = holes_.insert(it, {from, to});
    // (Joined with those it meets.)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> joined;
    for (const auto& h : holes_) {
        if (!joined.empty() && h.first <= joined.back().second) joined.back().second = std::max(joined.back().second, h.second);
        else joined.push_back(h);
    }
    holes_.swap(joined);
}

std::uint64_t CardWalk::SectorLostIn(std::uint64_t at) {
    const std::uint64_t bh = file_.blockHeaderSize, hs = file_.headerSize;
    // (The file's first sector holds its header: no block's.)
    if (hs + at < Card::kSector) return ~0ull;
    std::uint64_t sector = (hs + at) / Card::kSector * Card::kSector - hs;
    if (!ZeroSector(sector)) sector += Card::kSector;
    return sector < at + bh && ZeroSector(sector) ? sector : ~0ull;
}

bool CardWalk::LostHeader(std::uint64_t at, std::uint64_t largest, Whole::Gap* gap) {
    const std::uint64_t size = file_.Size(), bh = file_.blockHeaderSize, r = file_.recordSize, hs = file_.headerSize;
    // A sector of zeros the header's bytes lie in, and those of zeros behind it.
    const std::uint64_t sector = SectorLostIn(at);
    if (sector == ~0ull || largest == 0) return false;
    std::uint64_t zerosTo = sector + Card::kSector;
    while (ZeroSector(zerosTo)) zerosTo += Card::kSector;
    // The chain goes on at the first header behind the zeros whose block
    // leads on as the chain's do, within the most a block held. What lay
    // between is lost, at least the records whole blocks of those bytes hold.
    std::uint64_t next = size;
    for (std::uint64_t x = zerosTo; x + bh <= size && x <= zerosTo + largest + bh; ++x) {
        const BlockHead h = file_.HeadAt(x);
        const std::uint64_t y = x + bh + h.stored;
        std::uint64_t least = 0;
        if (!Laid(h, r) || y > size || !CardTally::LeastRecords(x - at, bh, r, !file_.packs, &least)) continue;
        if (y == size || Laid(file_.HeadAt(y), r) || ZeroSector((hs + y) / Card::kSector * Card::kSector - hs) ||
            file_.ZerosEnd(y, size) == size) {
            next = x;
            break;
        }
    }
    // No header behind: the lost one was the last block's, where records
    // on its grid run from the zeros to zeros to the file's end (the last
    // may end in zeros of its own).
    // (The zeros may have taken the headers of blocks before it too, each
    // moving the grid by a header's bytes: where the records behind do not
    // hold the grid the lost header gives, the first grid from where the
    // zeros behind begin that three or more of them hold, each of a
    // frame's shape, is theirs.)
    const bool last = next == size && zerosTo < size;
    std::uint64_t zerosEnd = last ? file_.ZerosEnd(zerosTo, size) : 0;
    if (last) {
        const std::uint64_t data = at + bh, behind = std::max(zerosTo, file_.ZerosStart(zerosTo, size)), lo = std::max(zerosEnd, data);
        const std::uint64_t first = data + (behind - data + r - 1) / r * r, step = std::gcd(bh, r);
        if (behind == zerosTo || first > size) return false;
        auto shaped = [&](std::uint64_t x) {
            std::uint64_t grid = x;
            while (grid >= lo + r && file_.Shaped(file_.Bytes(grid - r, static_cast<std::size_t>(r)))) grid -= r;
            return grid < lo + r;
        };
        next = first;
        if (!shaped(first)) {
            next = size + 1;
            for (std::uint64_t x = data + (behind - data + step - 1) / step * step; x < behind + r && x <= size && next > size; x += step)
                if (x != first && x >= lo + Card::kOffGridRecords * r && shaped(x)) next = x;
            if (next > size) return false;
        }
    }
    // The records behind the zeros, on the grid that ends at the header
    // found, are the lost header's block's last: read where each has a
    // frame's shape (a stream's bytes have none), a ring in the order its
    // times tell (they go back once at the most).
    *gap = {at, next, next, 0, 0};
    // (Those of a frame's shape back from the header found, up to the
    // zeros: none with a byte among them.)
    if (!last) zerosEnd = file_.ZerosEnd(zerosTo, next);
    std::uint64_t grid = next;
    while (grid >= std::max(zerosEnd, at + bh) + r && file_.Shaped(file_.Bytes(grid - r, static_cast<std::size_t>(r)))) grid -= r;
    // (The last block's: each of them a frame's, or nothing tells its grid.)
    if (last && grid >= std::max(zerosEnd, at + bh) + r) return false;
    std::uint64_t backs = 0;
    for (std::uint64_t p = grid + r; p < next; p += r) {
        const std::uint64_t before = file_.Time(file_.Bytes(p - r, static_cast<std::size_t>(r)));
        if (file_.Time(file_.Bytes(p, static_cast<std::size_t>(r))) < before) {
            ++backs;
            gap->ring = (p - grid) / r;
        }
    }
    // One step back is where the ring was written from, or a clock set back
    // in a block whose ring never came round: the reading that steps back
    // fewer times, with the newest record of the block right before and the
    // oldest of the block behind, tells which (the ring, where both do as often).
    if (backs == 1) {
        auto time = [&](std::uint64_t x) { return file_.Time(file_.Bytes(x, static_cast<std::size_t>(r))); };
        const std::uint64_t from = grid + gap->ring * r;
        const std::uint64_t newest = !recent_.empty() && recent_.back().second == at ? Latest(file_, recent_.back().first, at) : 0;
        const BlockHead behind = next + bh <= size ? file_.HeadAt(next) : BlockHead{};
        const std::uint64_t oldestAt = next + bh + behind.offs;
        const std::uint64_t oldest =
            !last && Laid(behind, r) && oldestAt + r <= size && !Hit(oldestAt, oldestAt + r) ? time(oldestAt) : ~0ull;
        const int ringBacks = (time(from) < newest) + (time(grid) < time(next - r)) + (oldest < time(from - r));
        const int laidBacks = 1 + (time(grid) < newest) + (oldest < time(next - r));
        if (laidBacks < ringBacks) gap->ring = 0;
    }
    if (grid < next && backs <= 1) {
        gap->keep = grid;
    } else {
        gap->ring = 0;
    }
    // (What lay between is counted where it is one block's, no larger than
    // the largest read: blocks of fewer records, or records of a block
    // whose header lies intact behind the zeros, tell no count.)
    const std::uint64_t lost = gap->keep - at;
    if (lost < bh + r || (lost - bh) % r != 0 || lost - bh > largest || !CardTally::LeastRecords(lost, bh, r, !file_.packs, &gap->least))
        gap->least = DTU_FRAMES_UNKNOWN;
    AddHole(sector, zerosTo);
    return true;
}

void CardWalk::Recent(std::uint64_t from, std::uint64_t to) {
    recent_.emplace_back(from, to);
    if (recent_.size() > 1 && to - recent_.front().second > Card::kSearchBytes) recent_.erase(recent_.begin());
}

bool CardWalk::TailLost(std::uint64_t end) {
    const std::uint64_t r = file_.recordSize, tailFrom = TailFrom();
    const RecordRules& rules = file_.rules;
    const std::uint64_t covered = tailFrom - (end - r);
    std::array<std::uint8_t, 80> last{};
    std::memcpy(last.data(), file_.Bytes(end - r, static_cast<std::size_t>(r)), static_cast<std::size_t>(r));
    // (Zeros past its data, its length whole, are a frame's own.)
    const bool lengthWhole = covered > rules.lengthAt;
    if (lengthWhole && covered >= rules.dataAt + std::min<std::uint32_t>(last[rules.lengthAt], rules.maxLength)) return false;
    // Lost unless the last record of its identifier before holds zeros
    // there too: a payload that changed may have changed there. (None
    // before: lost where the zeros took its length.)
    for (std::size_t b = recent_.size(); b-- > 0;) {
        const std::uint64_t from = recent_[b].first, to = std::min(recent_[b].second, end - r);
        for (std::uint64_t x = to; x >= from + r;) {
            x -= r;
            const std::uint8_t* e = file_.Bytes(x, static_cast<std::size_t>(r));
            if (std::memcmp(e + rules.idAt, last.data() + rules.idAt, 4) != 0) continue;
            return !AllZero(e + covered, static_cast<std::size_t>(r - covered));
        }
    }
    return !lengthWhole;
}

namespace {
constexpr unsigned kPlaceBits = 36;  // of a sector's slot: its place, below its key's high bits
constexpr std::uint64_t kPlace = (std::uint64_t{1} << kPlaceBits) - 1;
std::size_t SlotOf(std::uint64_t tag, std::size_t room) { return static_cast<std::size_t>(tag * 0x9E3779B97F4A7C15ull >> 20) & (room - 1); }
}  // namespace

void CardWalk::SectorRoom(std::size_t more) {
    if ((sectorsHeld_ + more) * 2 < sectors_.size()) return;
    // (Room at once for every sector of the payload the file header gives:
    // a table grown step by step is written again each step. Past it, or
    // where the header gives none, doubled as the sectors come: zeros a card
    // left behind the payload are none of its sectors, and a table sized for
    // the file took 32 MiB for 500 MiB of them.)
    const std::uint64_t given = std::min(file_.HeaderLength(), file_.Size());
    std::size_t room = std::max<std::size_t>(1024, 2 * sectors_.size());
    while (room < 2 * (given / Card::kSector + 1) || room <= 2 * (sectorsHeld_ + more)) room *= 2;
    std::vector<std::uint64_t> held(room, 0);
    for (const std::uint64_t slot : sectors_)
        if (slot != 0)
            for (std::size_t i = SlotOf(slot >> kPlaceBits, room);; i = (i + 1) & (room - 1))
                if (held[i] == 0) {
                    held[i] = slot;
                    break;
                }
    sectors_.swap(held);
}

bool CardWalk::NoteKeyed(const std::uint8_t* data, std::uint64_t at) {
    for (const KeyedSector& k : keyed_) {
        std::size_t i = k.slot;
        for (; sectors_[i] != 0; i = (i + 1) & (sectors_.size() - 1)) {
            if (sectors_[i] >> kPlaceBits != k.tag) continue;
            std::array<std::uint8_t, Card::kSector> seen{};
            std::memcpy(seen.data(), file_.Bytes(sectors_[i] & kPlace, Card::kSector), Card::kSector);
            if (std::memcmp(seen.data(), data + (k.sector - at), Card::kSector) == 0) return false;
        }
        sectors_[i] = k.tag << kPlaceBits | k.sector;
        ++sectorsHeld_;
    }
    return true;
}

bool CardWalk::Keeps(const std::uint8_t* data, std::uint64_t at, std::uint64_t length) {
    const std::uint64_t size = file_.Size(), r = file_.recordSize, hs = file_.headerSize, end = at + length;
    // The card's sectors that begin among them: one of zeros was lost (a
    // hole), the others are known by a key of their words, none may come
    // again. (One the next block's bytes end is read whole where its share
    // here is zeros.)
    const std::uint64_t firstSector = FirstSector();
    std::array<std::uint8_t, Card::kSector> whole{};
    auto wholeSector = [&](std::uint64_t sector) {
        std::memcpy(whole.data(), file_.Bytes(sector, Card::kSector), Card::kSector);
        return whole.data();
    };
    // (Keyed first, their slots looked up after: the table is larger than
    // a cache, and its slots are fetched side by side.)
    std::vector<KeyedSector>& keyed = keyed_;
    keyed.clear();
    SectorRoom(static_cast<std::size_t>(length / Card::kSector + 1));
    for (std::uint64_t sector = (hs + at + Card::kSector - 1) / Card::kSector * Card::kSector - hs; sector < end; sector += Card::kSector) {
        if (sector < firstSector || sector + Card::kSector > size || sector > kPlace) continue;
        const bool inside = sector + Card::kSector <= end;
        const std::uint8_t* own = data + (sector - at);
        if (!inside) {
            if (AllZero(own, static_cast<std::size_t>(end - sector)) && AllZero(wholeSector(sector), Card::kSector))
                AddHole(sector, sector + Card::kSector);
            continue;
        }
        bool zeros = false;
        const std::uint64_t tag = (SectorKey(own, &zeros) >> kPlaceBits) | 1;
        if (zeros) {
            AddHole(sector, sector + Card::kSector);
            continue;
        }
        // (A file header among them is a copy of the file's first sector,
        // or a recording's put there: no records of this chain.)
        if (GetLe16(own + 2) == version_ && file_.FileHeaderAt(sector)) return false;
        keyed.push_back({sector, tag, SlotOf(tag, sectors_.size())});
        __builtin_prefetch(&sectors_[keyed.back().slot]);
    }
    if (!NoteKeyed(data, at)) return false;
    // (A card's clusters out of their order: the times go back where one
    // begins, and leap forward where another does by as much or half as
    // much. A clock set back once steps back and leaps nowhere; a sector
    // the card lost there is a hole, no order.)
    const std::uint64_t grid = at % r;
    std::uint64_t back = 0, leap = 0;
    for (std::uint64_t edge = (hs + at) / Card::kCluster * Card::kCluster + Card::kCluster - hs; edge < end; edge += Card::kCluster) {
        const std::uint64_t after = (edge - grid + r - 1) / r * r + grid, before = (edge - grid) / r * r + grid - r;
        if (before < at || after + r > end || Hit(before, after + r)) continue;
        const std::uint64_t from = file_.Time(data + (before - at)), to = file_.Time(data + (after - at));
        if (to < from) back = std::max(back, from - to);
        else leap = std::max(leap, to - from);
    }
    if (back != 0 && leap >= back / 2) return false;
    // Each record has a frame's shape, but those the card lost; zeros of
    // the file's last sector, part-filled, over a record that has none were lost.
    const std::uint64_t tailFrom = TailFrom();
    const bool tailZeros = end > tailFrom && TailZeros();
    bool tailLost = false;
    for (std::uint64_t k = 0; k + r <= length; k += r) {
        if (file_.Shaped(data + k) || Hit(at + k, at + k + r)) continue;
        if (!tailZeros || at + k + r <= tailFrom) return false;
        tailLost = true;
    }
    Recent(at, end);
    if (tailZeros && (tailLost || (end - r < tailFrom && TailLost(end)))) AddHole(tailFrom, size);
    return true;
}

bool CardWalk::ZerosBehind(std::uint64_t at) {
    const std::uint64_t size = file_.Size(), hs = file_.headerSize;
    if (at < size && file_.ZerosEnd(at, size) < size) return false;
    // (Zeros that began a whole sector or more before, among the chain's
    // bytes, are sectors the card lost there, and what lay behind them.)
    const std::uint64_t from = file_.ZerosStart(at - std::min<std::uint64_t>(at, 2 * Card::kSector), at);
    const std::uint64_t sector = (hs + from + Card::kSector - 1) / Card::kSector * Card::kSector - hs;
    return sector + Card::kSector > at;
}

bool CardWalk::CheckAhead(std::uint64_t to) {
    const std::uint64_t size = file_.Size(), bh = file_.blockHeaderSize, r = file_.recordSize, hs = file_.headerSize;
    checkedTo_ = std::max(checkedTo_, pos_);
    while (checkedTo_ < to) {
        const std::uint64_t y = checkedTo_;
        if (!file_.Going(y)) return true;  // (stopped: the walk ends at its next look)
        // The end (or a header the end cut), zeros to the end, a sound
        // header, or one a sector the card lost took.
        if (y + bh > size || (file_.HeadAt(y).zeros && file_.ZerosEnd(y, size) == size)) {
            checkedTo_ = ~0ull;
            if (y + bh > size || ZerosBehind(y)) return true;
            // (Zeros from among the last block's plain records on, over a
            // whole record at least, are sectors the card lost: holes the
            // block is read around, as a sector lost inside the chain is. A
            // stream they reach does not inflate: what lay behind it is judged.)
            const std::uint64_t from = file_.ZerosStart(y - std::min<std::uint64_t>(y, r + Card::kSector), y);
            const std::uint64_t sector = (hs + from + Card::kSector - 1) / Card::kSector * Card::kSector - hs;
            return plainAhead_ && y >= r && sector + r <= y;
        }
        // (A header leads on where its block's first and last records have
        // a frame's shape: bytes put in among its records or lost from them
        // move both its records behind and the next header off their places.)
        const BlockHead head = file_.HeadAt(y);
        const std::uint64_t data = y + bh, held = (std::min(data + head.stored, size) - std::min(data, size)) / r * r;
        // (A record among whose bytes lies a sector the card lost, in zeros
        // no longer than a cluster and the zeros of the records beside it,
        // or zeros to the end, is lost there: the chain goes on around it.
        // Zeros that run on further may have taken what the header's length
        // leads to: judged.)
        // (So is one among the file's last sector, part-filled, all zeros.)
        auto lost = [&](std::uint64_t sector) {
            if (sector == hs + TailFrom() && TailZeros()) return true;
            if (sector < hs || !ZeroSector(sector - hs)) return false;
            const std::uint64_t at = sector - hs, reach = Card::kCluster + 2 * r, end = file_.ZerosEnd(at, size);
            return end == size || end - file_.ZerosStart(at - std::min(at, reach), at) <= reach;
        };
        auto shaped = [&](std::uint64_t at) {
            if (file_.Shaped(file_.Bytes(at, static_cast<std::size_t>(r)))) return true;
            for (std::uint64_t s = (hs + at) / Card::kSector * Card::kSector; s < hs + at + r; s += Card::kSector)
                if (lost(s)) return true;
            return false;
        };
        if (Laid(head, r) && (head.compressed || held == 0 || (shaped(data) && shaped(data + held - r)))) {
            checkedTo_ = y + bh + head.stored;
            largestAhead_ = std::max(largestAhead_, head.stored);
            plainAhead_ = !head.compressed;
            continue;
        }
        if (TailTook(y)) {
            checkedTo_ = ~0ull;
            return true;
        }
        Whole::Gap gap;
        if (!LostHeader(y, largestAhead_, &gap)) return false;
        gaps_.push_back(gap);
        checkedTo_ = gap.to;
        plainAhead_ = false;
    }
    return true;
}

bool RepeatsAsABus(CardFile& file, std::uint64_t a, std::uint64_t b, std::uint64_t end, const ByteRanges& holes) {
    const std::uint64_t bh = file.blockHeaderSize;
    auto next = [&](std::uint64_t at) { return at + bh + file.HeadAt(at).stored; };
    // (Right behind its like: a retried write, or a clock set back by a
    // block's length at its edge; nothing tells which, the judgments name it.)
    if (next(a) == b) return false;
    std::vector<std::uint8_t> x;
    auto alike = [&](std::uint64_t p, std::uint64_t q) {
        const BlockHead hp = file.HeadAt(p), hq = file.HeadAt(q);
        if (!hp.sound || !hq.sound || hp.stored != hq.stored || q + bh + hq.stored > end) return false;
        const std::uint8_t* bytes = file.Bytes(p, static_cast<std::size_t>(bh + hp.stored));
        x.assign(bytes, bytes + bh + hp.stored);
        return std::memcmp(x.data(), file.Bytes(q, static_cast<std::size_t>(bh + hq.stored)), x.size()) == 0;
    };
    // The runs of blocks alike from both, to where they part.
    std::uint64_t p = a, q = b;
    while (next(q) < end && alike(next(p), next(q))) {
        p = next(p);
        q = next(q);
    }
    if (next(q) >= end) return false;
    // A clock set back repeats the bus's frames: each run goes on in time,
    // a step of its own records apart, into a block of its own. A copy put
    // in leaves the block behind it going on from the one it took the place
    // of.
    auto view = [&](std::uint64_t at) { return file.View(at, file.HeadAt(at)); };
    const BlockView run = view(p), behindRun = view(next(p)), again = view(q), behindAgain = view(next(q));
    // (A sector the card lost over the header or first record behind one
    // run leaves that side nothing to tell: the other tells alone. A card
    // copy of whole sectors is another condition's.)
    const auto lost = [&](std::uint64_t x) { return Meets(holes, x, x + bh + file.recordSize); };
    const bool lostRun = lost(next(p)), lostAgain = lost(next(q));
    if (run.step != 0 && again.step != 0)
        return !(lostRun && lostAgain) && (lostRun || GoesOn(run, behindRun)) && (lostAgain || GoesOn(again, behindAgain));
    // (A block of one record has no step. A clock set back by whole periods
    // repeats the bus's times too: the block behind each run lies as far on
    // from it, or behind a frame the bus sent once more on one side. A copy's
    // lies as far on from the block it took the place of.)
    if (!run.known || !again.known || !behindRun.known || !behindAgain.known) return false;
    const std::uint64_t from = run.last;
    auto secondBehind = [&](std::uint64_t at) { return next(at) < end ? view(next(at)) : BlockView{}; };
    const BlockView runSecond = secondBehind(next(p)), againSecond = secondBehind(next(q));
    return behindRun.first >= from && behindAgain.first >= from &&
           (behindRun.first == behindAgain.first || (againSecond.known && againSecond.first == behindRun.first) ||
            (runSecond.known && runSecond.first == behindAgain.first));
}

bool CardWalk::IsWhole(Whole* whole, const std::function<bool(const Whole&)>& holds) {
    const std::uint64_t size = file_.Size(), bh = file_.blockHeaderSize, r = file_.recordSize, hs = file_.headerSize;
    *whole = {};
    holes_.clear();
    gaps_.clear();
    // (A block or a sector again, byte for byte, is a copy or a bus that
    // repeats itself: the card model tells which. A block is known by its
    // header and its first and last bytes: a stream's end holds its checksum.)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;  // hash, offset
    constexpr std::uint64_t kEdge = 64;
    // The card's sectors among the chain's bytes, looked at once each as the
    // chain reaches them (its first is the file's first whole one behind the
    // file header): one all zeros is a sector the card lost, a hole in the
    // chain; the others are keyed, none may come again (as Keeps keys them).
    const std::uint64_t firstSector = FirstSector();
    std::uint64_t scanned = firstSector;
    bool sectors = true;  // no sector again
    sectors_.clear();
    sectorsHeld_ = 0;
    auto scan = [&](std::uint64_t to) {
        to = std::min(to, size);
        while (scanned + Card::kSector <= to) {
            if (!file_.Going(scanned)) return false;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Card::kSearchBytes, (size - scanned) / Card::kSector * Card::kSector));
            const std::uint8_t* bytes = file_.Bytes(scanned, n);
            keyed_.clear();
            SectorRoom(n / Card::kSector);
            for (std::size_t k = 0; k < n; k += Card::kSector) {
                bool zeros = false;
                const std::uint64_t tag = (SectorKey(bytes + k, &zeros) >> kPlaceBits) | 1;
                if (!zeros && scanned + k <= kPlace) {
                    keyed_.push_back({scanned + k, tag, SlotOf(tag, sectors_.size())});
                    __builtin_prefetch(&sectors_[keyed_.back().slot]);
                } else if (zeros && !holes_.empty() && holes_.back().second == scanned + k) {
                    holes_.back().second += Card::kSector;
                } else if (zeros) {
                    holes_.emplace_back(scanned + k, scanned + k + Card::kSector);
                }
            }
            sectors = NoteKeyed(bytes, scanned) && sectors;
            scanned += n;
        }
        return true;
    };
    // The file's last sector, part-filled, all zeros: lost where a record of
    // the chain in it is no frame (a record may end in zeros of its own).
    const std::uint64_t tailFrom = TailFrom();
    const bool tailZeros = TailZeros();
    bool tailLost = false;
    auto hit = [&](std::uint64_t from, std::uint64_t to) { return Hit(from, to); };
    bool laid = true;
    std::uint64_t at = 0, largest = 0;
    recent_.clear();
    bool lastPlain = false;
    while (at + bh <= size) {
        if (!file_.Going(at) || !scan(at + bh)) return false;
        BlockHead head = file_.HeadAt(at);
        Whole::Gap gap;
        // (Zeros behind the chain; not where its last record lies in a
        // sector of them: they began among its records.)
        if (head.zeros && ZerosBehind(at) && !(at >= r && Hit(at - r, at))) {
            whole->tail = tailZeros && at + bh > tailFrom && at < size;
            break;
        }
        if (!Laid(head, r) && LostHeader(at, largest, &gap)) {
            // Its header lost with a sector: the chain goes on behind it.
            const std::uint64_t least = (gap.least == DTU_FRAMES_UNKNOWN ? 0 : gap.least) + (gap.to - gap.keep) / r;
            if (!scan(std::min(size, gap.to + bh))) return false;
            gaps_.push_back(gap);
            whole->last = at;
            whole->lastTo = gap.keep;
            whole->stored += gap.to - at;
            whole->records += least * r;
            ++whole->blocks;
            ++whole->gaps;
            whole->slack += (gap.to - at) / (bh + r) - std::min<std::uint64_t>(1, (gap.to - at) / (bh + r));
            at = gap.to;
            continue;
        }
        if (head.zeros) {
            // (Zeros to the file's end that began among the chain's records:
            // sectors the card lost ran on over the blocks behind.)
            whole->tail = file_.ZerosEnd(at, size) == size;
            break;
        }
        laid = Laid(head, r);
        // (The end cuts the last block: its whole records are read from its oldest.)
        const bool cut = laid && at + bh + head.stored > size;
        // (Every plain record has a frame's shape: a length, an identifier
        // and a time a frame has, but those the card lost. A stream's
        // checksum vouches for its own.)
        const std::uint64_t data = at + bh, chunk = Card::kSearchBytes / r * r;
        const std::uint64_t held = cut ? (head.compressed ? 0 : (size - data) / r * r) : head.stored;
        // (Up to the end of the sector its last record ends in: one lost
        // there, all zeros, holds the records it took.)
        if (laid && !scan((hs + data + held + Card::kSector - 1) / Card::kSector * Card::kSector - hs)) return false;
        for (std::uint64_t p = data; laid && !head.compressed && p < data + held; p += chunk) {
            if (!file_.Going(p)) return false;
            const std::size_t n = static_cast<std::size_t>(std::min(chunk, data + held - p));
            const std::uint8_t* bytes = file_.Bytes(p, n);
            for (std::size_t k = 0; laid && k < n; k += r) {
                if (FrameShaped(bytes + k, file_.rules) || hit(p + k, p + k + r)) continue;
                laid = tailZeros && p + k + r > tailFrom;
                tailLost = tailLost || laid;
            }
        }
        if (!laid) break;
        largest = std::max(largest, head.stored);
        lastPlain = !head.compressed;
        if (lastPlain) Recent(data, data + held);
        if (cut) {
            whole->cut = true;
            whole->last = at;
            whole->lastTo = 0;
            whole->stored += bh + head.stored;
            whole->records += held;
            ++whole->blocks;
            at = size;
            break;
        }
        const std::uint64_t end = at + bh + head.stored;
        if (!hit(at, end)) {
            const std::uint64_t edge = std::min(head.stored, kEdge);
            const std::uint64_t first = HashOfBytes(file_.Bytes(at, static_cast<std::size_t>(bh + edge)), static_cast<std::size_t>(bh + edge));
            blocks.emplace_back(first * 0x9E3779B97F4A7C15ull ^ HashOfBytes(file_.Bytes(end - edge, static_cast<std::size_t>(edge)), static_cast<std::size_t>(edge)), at);
        }
        whole->last = at;
        whole->lastTo = 0;
        whole->records += head.Held();
        whole->stored += bh + head.stored;
        ++whole->blocks;
        at = end;
    }
    whole->headCut = laid && at < size && at + bh > size && file_.ZerosEnd(at, size) < size;
    whole->end = at;
    if (laid && tailZeros && !tailLost && lastPlain && at > tailFrom && at - r < tailFrom) tailLost = TailLost(at);
    if (tailLost) AddHole(tailFrom, size);
    // (Zeros behind the chain are no sector it lost.)
    while (!holes_.empty() && holes_.back().first >= at) holes_.pop_back();
    laid = laid && whole->blocks != 0 && holds(*whole);
    // (A block again is a copy, or a bus whose clock went back repeats one:
    // the card model tells which.)
    std::sort(blocks.begin(), blocks.end());
    for (std::size_t k = 1; laid && k < blocks.size(); ++k)
        laid = blocks[k].first != blocks[k - 1].first || BusRepeats(blocks[k - 1].second, blocks[k].second, at);
    // No sector again.
    if (laid && !scan(at)) return false;
    const bool zerosBehind = laid && sectors && file_.ZerosEnd(at, size) == size;
    // (The table left empty, as the walk found it: a walk that keys sectors
    // after this one would find each of these again.)
    std::fill(sectors_.begin(), sectors_.end(), 0);
    sectorsHeld_ = 0;
    return Judged(Rule::kWhole, laid && sectors && (zerosBehind || whole->headCut) && !file_.Halted());
}

bool CardWalk::Next(Span* out) {
    while (spans_.empty())
        if (!Step()) return false;
    if (!plain_) Judge();
    *out = spans_.front();
    // A block the end cut whose first records are another place's has that
    // place's header (a cluster moved there): what it counts past the end
    // was never this file's to lose.
    if (out->damage.kind == DTU_DAMAGE_CUT && !past_.empty() && past_.back().kind == Span::kBlock && past_.back().at == out->at &&
        past_.back().Other(out->at + file_.blockHeaderSize, file_.recordSize)) {
        out->damage.framesLost = DTU_FRAMES_UNKNOWN;
        out->damage.flags = 0;
    }
    reached_ = std::max(reached_, EndOf(*out, file_.blockHeaderSize));
    past_.push_back(std::move(spans_.front()));
    spans_.pop_front();
    // (Damage is judged a run of clusters ahead, with the records before it
    // for their steps: those handed out a burst before are enough.)
    const std::uint64_t keep = (Card::kStepsAround + 2) * file_.recordSize;
    while (!past_.empty() && EndOf(past_.front(), file_.blockHeaderSize) + keep < out->at) past_.pop_front();
    return true;
}

void CardWalk::Judge() {
    // Damage a run of clusters away may tell that the records of the first
    // span waiting are another place's: each damage is judged before the
    // first span it may reach is handed out, damage near damage at once.
    // (Judged a reach ahead at a time: a span handed out judges nothing again,
    // however short the spans between damage are.)
    const std::uint64_t needed = EndOf(spans_.front(), file_.blockHeaderSize) + kOtherReach;
    if (needed <= judged_) return;
    const std::uint64_t horizon = needed + kOtherReach;
    std::uint64_t from = ~0ull, to = 0;
    std::uint32_t start = 0;  // the recording of the damage judged together
    // (The spans before the last horizon were looked at then.)
    std::size_t k = static_cast<std::size_t>(
        std::partition_point(spans_.begin(), spans_.end(), [&](const Span& s) { return s.at < judged_; }) - spans_.begin());
    for (; Peek(k) && spans_[k].at < horizon; ++k) {
        const Span& s = spans_[k];
        if (!Broken(s)) continue;
        const std::uint64_t end = EndOf(s, file_.blockHeaderSize);
        if (from != ~0ull && (s.at > to + kOtherReach || end > from + 4 * kOtherReach || s.start != start)) {
            JudgeAround(from, to, start);
            from = ~0ull;
        }
        if (from == ~0ull) {
            from = s.at;
            start = s.start;
        }
        to = std::max(to, end);
    }
    if (from != ~0ull) JudgeAround(from, to, start);
    judged_ = horizon;
}

void CardWalk::JudgeAround(std::uint64_t from, std::uint64_t to, std::uint32_t start) {
    // The records of the spans around, in file order, each at its place:
    // the times of those before a run of clusters and after it go on from
    // each other, and those in it do not (another recording's, or this
    // one's from elsewhere) across blocks as within one.
    // (Of the recording `start` alone: one joined behind is another bus's,
    // and a version-2 one's times count from its own start.)
    const std::uint64_t r = file_.recordSize, bh = file_.blockHeaderSize, h = file_.headerSize;
    const std::uint64_t margin = kOtherReach + (Card::kStepsAround + 2) * r;
    const std::uint64_t lo = from > margin ? from - margin : 0, hi = to + margin;
    // Each span of records around: whether it waits, and its records among
    // all [first, last) (`whole`: a block that inflated).
    struct Near {
        Span* span;
        bool waits, whole = false;
        std::size_t first = 0, last = 0;
    };
    std::vector<Near> around;
    const auto take = [&](Span& s, bool waits) {
        if (s.kind != Span::kDamage && EndOf(s, bh) > lo && s.at < hi && s.start == start) around.push_back({&s, waits});
    };
    for (Span& s : past_) take(s, false);
    for (std::size_t k = 0; Peek(k) && spans_[k].at < hi; ++k) take(spans_[k], true);
    std::vector<std::uint8_t> bytes, records;
    std::vector<std::uint64_t> offsets;
    std::vector<bool> untold;
    bool wrappedBefore = false;
    std::uint64_t leastBytes = r, ringReach = 0;
    for (Near& near : around) {
        const Span& span = *near.span;
        const bool sealed = span.kind == Span::kBlock && span.head.compressed;
        const std::uint64_t data = span.kind == Span::kBlock ? span.at + bh : span.at, length = span.length;
        if (sealed) {
            if (!file_.Records(span.at, span.head, records)) continue;
            near.whole = true;
        } else {
            // (The zeros that end a stretch of records are not read again,
            // and the rest is read through the window a search holds: what
            // the reader holds stays that window, however long the stretch.)
            const std::uint64_t n = std::min(length - std::min(length, span.zeros), file_.Size() - std::min(file_.Size(), data)) / r * r;
            records.clear();
            for (std::uint64_t k = 0, piece = 0; k < n; k += piece) {
                piece = std::min<std::uint64_t>(n - k, Card::kSearchBytes / r * r);
                const std::uint8_t* p = file_.Bytes(data + k, static_cast<std::size_t>(piece));
                records.insert(records.end(), p, p + piece);
            }
        }
        const std::size_t n = records.size() / r, first = offsets.size();
        if (n == 0) continue;
        near.first = first;
        near.last = first + n;
        bytes.insert(bytes.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n * r));
        // (An inflated block's records lie spread over its stored bytes.)
        for (std::size_t k = 0; k < n; ++k) offsets.push_back(h + data + (sealed ? k * length / n : k * r));
        if (sealed) leastBytes = std::min<std::uint64_t>(leastBytes, (bh + length) / n);
        untold.resize(offsets.size(), false);
        if (!file_.packs) {
            // Version 2: a ring read as it lies goes back where it was
            // written from, and its first and last records sit beside
            // other blocks' as no bus sent them. (Where no header tells
            // that place, records read after damage, the times tell: other
            // bytes are told by the edges of clusters they break at.)
            const std::int64_t ring = span.ring;
            if (span.kind == Span::kBlock && ring >= 0) {
                // (A ring whose bytes a cluster's edge cut holds records of
                // the bytes behind, no frames or frames of elsewhere: its
                // records read from its oldest do not go on from each other,
                // and it tells nothing of what a ring spans.)
                const std::uint64_t oldest = file_.Time(records.data() + static_cast<std::size_t>(ring) % n * r);
                std::uint64_t last = oldest;
                bool goesOn = true;
                for (std::size_t j = 0; j < n && goesOn; ++j) {
                    const std::uint8_t* record = records.data() + (static_cast<std::size_t>(ring) + j) % n * r;
                    goesOn = Classify(record, file_.rules) == RecordLook::Frame && CloseBy(last, file_.Time(record), file_.rules);
                    last = file_.Time(record);
                }
                if (goesOn) ringReach = std::max(ringReach, last - oldest);
            }
            untold[first] = ring > 0 || wrappedBefore;
            if (ring > 0 && static_cast<std::size_t>(ring) < n) untold[first + static_cast<std::size_t>(ring)] = true;
            wrappedBefore = ring > 0;
        }
    }
    std::vector<bool> marks;
    // (A ring's step tells where it leaves what a ring of the blocks read spans.)
    MarkClustersOutOfPlace(bytes.data(), offsets, untold, leastBytes, file_.rules, marks, ringReach);
    // (Where the times tell nothing, another bus's messages do: version-2
    // times count from each file's own start.)
    std::vector<std::uint8_t> cluster;
    MarkOtherBus(bytes.data(), offsets, file_.rules, h + from, h + to,
                 [&](std::uint64_t at, const std::uint8_t** out) {
                     const std::uint64_t a = std::max(at, h) - h, b = std::min(at + Card::kCluster - h, file_.Size());
                     const std::uint8_t* p = file_.Bytes(a, static_cast<std::size_t>(b - std::min(a, b)));
                     cluster.assign(p, p + (b - std::min(a, b)));
                     *out = cluster.data();
                     return cluster.size();
                 },
                 marks);
    if (marks.empty()) return;
    // The bytes the marked records reach, payload offsets, with what lies
    // between them (a block that did not inflate among them is theirs).
    // (Records with none of the file's before them, only damage, have no
    // records around them to be out of place among: the file's first.)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const std::size_t firstOwn = static_cast<std::size_t>(
        std::find_if(offsets.begin(), offsets.end(), [&](std::uint64_t at) { return at - h >= firstRecords_; }) - offsets.begin());
    for (std::size_t k = 0; k < marks.size(); ++k) {
        if (k == firstOwn && offsets[k] - h == firstRecords_)
            while (k < marks.size() && marks[k]) ++k;
        if (k >= marks.size() || !marks[k]) continue;
        if (k == 0 || !marks[k - 1]) ranges.emplace_back(offsets[k] - h, 0);
        ranges.back().second = offsets[k] - h + r;
    }
    for (const auto& [a, b] : ranges)
        RS_TRACE("CardWalk::JudgeAround", "Records %" PRIu64 "-%" PRIu64 " lie in clusters of another place's bytes\n", a, b);
    for (const Near& near : around) {
        if (!near.waits) continue;
        Span& span = *near.span;
        // (The blocks of the chain from the file's first, before any damage, lie in their place.)
        if (span.kind == Span::kBlock && span.start == 0 && EndOf(span, bh) <= leadEnd_) continue;
        const std::uint64_t begin = span.kind == Span::kBlock && !span.head.compressed ? span.at + bh : span.at;
        const std::uint64_t end = EndOf(span, bh);
        std::vector<std::pair<std::uint64_t, std::uint64_t>>& others = span.others;
        if (near.whole) {
            // (A block that inflated is one: other bytes lie around it whole, or not at all.)
            if (std::all_of(marks.begin() + static_cast<std::ptrdiff_t>(near.first), marks.begin() + static_cast<std::ptrdiff_t>(near.last),
                            [](bool m) { return m; }))
                others.emplace_back(begin, end);
        } else {
            for (const auto& [a, b] : ranges)
                if (a < end && begin < b) others.emplace_back(std::max(a, begin), std::min(b, end));
        }
        std::sort(others.begin(), others.end());
        std::size_t kept = 0;
        for (std::size_t k = 0; k < others.size(); ++k)
            if (kept != 0 && others[k].first <= others[kept - 1].second) others[kept - 1].second = std::max(others[kept - 1].second, others[k].second);
            else others[kept++] = others[k];
        others.resize(kept);
    }
}

const Span* CardWalk::Peek(std::size_t k) {
    while (spans_.size() <= k)
        if (!Step()) return nullptr;
    return &spans_[k];
}

bool CardWalk::Step() {
    // A walk its reader's caller stopped ends where it was: what the step
    // found so far it found only in part.
    const std::size_t before = spans_.size();
    const bool stepped = StepOn();
    if (!file_.Halted()) return stepped;
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(before), spans_.end());
    ended_ = true;
    return false;
}

bool CardWalk::StepOn() {
    const std::uint64_t size = file_.Size(), bh = file_.blockHeaderSize, r = file_.recordSize, data = pos_ + bh,
                        searchFrom = std::exchange(searchFrom_, 0);
    if (ended_ || pos_ >= (plain_ ? std::min(plainTo_, size) : size) || !file_.Going(pos_)) {
        ended_ = true;
        return false;
    }
    if (plain_) {
        if (!gaps_.empty() && gaps_.front().from == pos_) {
            const Whole::Gap gap = gaps_.front();
            gaps_.erase(gaps_.begin());
            LostWith(gap);
            return true;
        }
        if (checked_) {
            // Zeros to the end end the chain. A block is handed out once
            // the chain holds a run of clusters on behind it: damage there
            // may tell that its records are another place's, and it is
            // judged from the first block not handed out.
            if (((pos_ + bh > size || file_.HeadAt(pos_).zeros) && ZerosBehind(pos_)) || TailTook(pos_)) {
                ended_ = true;
                return false;
            }
            const BlockHead head = file_.HeadAt(pos_);
            // (A block the end cut is read as written where its records
            // there have a frame's shape, all of them: a length that lies
            // reads other bytes as its records.)
            // (A read the card refused ends the data where the card model tells it.)
            bool holds = CheckAhead(std::min(size, pos_ + bh + head.stored + kOtherReach)) && !file_.Refused();
            for (std::uint64_t p = data; holds && !head.compressed && data + head.stored > size && p + r <= size; p += r)
                holds = file_.Shaped(file_.Bytes(p, static_cast<std::size_t>(r)));
            if (!holds) {
                plain_ = checked_ = false;
                return true;
            }
        }
        const BlockHead head = file_.HeadAt(pos_);
        if (head.compressed && Hit(pos_, pos_ + bh + head.stored)) {
            // A stream a lost sector reached inflates no more: its records are lost.
            Damage(pos_, bh + head.stored, DTU_DAMAGE_ZEROS, static_cast<std::uint32_t>(head.records / r));
            ++number_;
            pos_ += bh + head.stored;
            return true;
        }
        if (pos_ + bh > size) {  // (the end cut a header)
            Damage(pos_, size - pos_, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN);
            pos_ = size;
            return true;
        }
        if (pos_ + bh + head.stored > size) {
            Cut(pos_, head);
            pos_ = size;
            return true;
        }
        Block(pos_, head);
        pos_ += bh + head.stored;
        return true;
    }
    if (lostBehind_.to != 0 && lostBehind_.from == pos_) {
        LostWith(std::exchange(lostBehind_, {}));
        return true;
    }
    if (pos_ != 0 && file_.FileHeaderAt(pos_) && JoinedBehind(pos_)) {
        // A second recording joined behind the first: its records count from its own start.
        Damage(pos_, file_.headerSize, DTU_DAMAGE_JOINED, 0);
        ++start_;
        pos_ += file_.headerSize;
        return true;
    }
    // Zeros from the place of the header behind a block to the end that
    // began no sector before it are those behind the recording: one run,
    // nothing in them read as records. (Fewer bytes than a header may be
    // a header the end cut, its write position 0.)
    if (pos_ != 0 && pos_ == blockEnd_ && pos_ + bh <= size && file_.HeadAt(pos_).zeros && ZerosBehind(pos_)) {
        Damage(pos_, size - pos_, DTU_DAMAGE_ZEROS, 0);
        pos_ = size;
        return true;
    }
    if (pos_ + bh > size) {
        Damage(pos_, size - pos_, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN);
        pos_ = size;
        return true;
    }
    // The chain's own header: sound, and its length leads to the next (or
    // the end, or a header the end cut): one whose write position fits too
    // (version 2), or whose length leads to another sound one, or whose
    // records have a frame's shape (other bytes read as a header, or a
    // header a byte off, rarely hold both).
    // (A length that runs past the end by more than the records of any
    // block read is a bit error or other bytes: its records lie on its grid
    // up to the next trusted header, its length lost. Unless they run on in
    // time up to the end of the file, a record short of it at most: the
    // last block, longer than those before, the end cut it; what it lost
    // its length does not tell.)
    BlockHead head = file_.HeadAt(pos_);
    const std::uint64_t end = data + head.stored;
    const std::int64_t ring = RingOf(head, r);
    const std::uint64_t oldest = OldestPlace(data, ring, r);
    if (largestRecords_ != 0 && end > size + largestRecords_ &&
        (head.compressed || ring < 0 || data + Card::kOffGridRecords * r > size || data + (Run(data, size, false, oldest) + 1) * r <= size))
        head.sound = false;
    // (Bytes put in among a block's records or lost from them move the
    // next header a few bytes off the place its length gives: a header read
    // there of the last record's bytes and that header's own leads no two
    // headers on, and its records are off their grid, where the header less
    // than a record away leads on so, its records whole.)
    auto twoOn = [&](std::uint64_t x) {
        const BlockHead h = file_.HeadAt(x);
        const std::uint64_t y = x + bh + h.stored;
        if (!Laid(h, r) || y > size || !Lands(file_, y)) return false;
        const std::uint64_t z = y + bh + file_.HeadAt(y).stored;
        return y == size || file_.FileHeaderAt(y) || (z <= size && Lands(file_, z));
    };
    auto shaped = [&](std::uint64_t x) { return Shaped(x + bh, file_.HeadAt(x).stored); };
    auto leads = [&] {
        const BlockHead next = file_.HeadAt(end);
        const std::uint64_t behind = end + bh + next.stored;
        if (next.sound && !file_.packs && !twoOn(end) && !shaped(end))
            for (std::uint64_t x = std::max(end - std::min(end, r - 1), data + 1); x < end + r && x + bh <= size; ++x)
                if (x != end && twoOn(x) && shaped(x)) return false;
        // (A header the end cut leads on from records that go on to it: bytes
        // put in among them leave a few bytes where one would begin.)
        // (A write position that fits tells a version-2 header only where its
        // length does not run past the end by more than any block holds: a
        // header a byte off reads its length a byte up, a multiple of 256.)
        // (Zeros from there to the end that began no sector before it are
        // those behind the recording: its last block ends there.)
        // (A quiet bus's records step on by more than they run on in time
        // for: they lead there where each comes no earlier than the one before.)
        return end == size ||
               (end + bh > size && (head.compressed || Run(data, end, false, oldest) * r == end - data || QuietAcross(data, end, ring))) ||
               (next.zeros && ZerosBehind(end)) ||
               (next.sound &&
                ((!file_.packs && RingOf(next, r) >= 0 && behind <= size + std::max(largestRecords_, head.records)) ||
                 next.compressed || Lands(file_, behind) || (behind > size && size < end + bh + r) || shaped(end) ||
                 // (version 3: its block cut by a cluster's edge, its records before it whole)
                 (file_.packs && EdgeCuts(end, file_.ClusterEnd(end))) ||
                 // (bytes put in among its first records: those before them still go on)
                 (behind <= size && Run(end + bh, behind, false) >= Card::kOffGridRecords))) ||
               file_.FileHeaderAt(end) ||
               // (Sectors the card lost from an edge among the next header's
               // bytes, its records whole before them: the damage begins there.)
               (SectorLostIn(end) - end < bh && shaped(pos_));
    };
    // (Version 2: a length that runs on past a cluster's edge where the
    // records on its grid give out, none of them holding it up to its end,
    // is another place's header: the first cluster of another recording,
    // its last block running over the bytes of this one behind the edge,
    // which lie on grids of their own.)
    auto outAtEdge = [&] {
        if (file_.packs || head.compressed || file_.ClusterEnd(data) >= end ||
            Run(std::max(data, end - std::min(end, Card::kOffGridRecords * r)), end, true, oldest) >= Card::kOffGridRecords)
            return false;
        // (where the records give out, a cluster's edge lies in the record)
        const std::uint64_t stop = data + Run(data, end, false, oldest) * r;
        return stop > data && stop < end && file_.ClusterEnd(stop - 1) < stop + r && !QuietAcross(data, end, ring);
    };
    // (A plain block of a file not packed in clusters whose length leads
    // to zeros where the next header should be: the two readings below.)
    const bool zerosNext = head.sound && !head.compressed && !file_.packs && end + bh <= size && file_.HeadAt(end).zeros;
    // Zeros from among its records on to the end of the file: a sector the
    // card lost there (or, where the file header names a block behind it
    // last, the file's last, part-filled one) and those behind took its last
    // records and whatever lay behind. Its records are read up to the zeros,
    // those they reach into left out; what lay behind is lost, nothing tells
    // how much. (A whole sector of zeros on the card's grid among a block's
    // records no logger writes: it tells the damage whichever block the
    // header names last, this one too.)
    if (zerosNext && file_.ZerosEnd(end, size) == size) {
        const std::uint64_t hs = file_.headerSize, zeros = file_.ZerosStart(data, end);
        const std::uint64_t sector = (hs + zeros + Card::kSector - 1) / Card::kSector * Card::kSector - hs;
        if (sector < end && (ZeroSector(sector) || (headerLast_ > pos_ && sector == TailFrom() && TailZeros()))) {
            Block(pos_, head);
            // (A record the sector's first bytes lie in may be a frame's still, its bytes changed.)
            if ((sector - data) % r != 0) spans_.back().after = Edge::Zeros;
            Damage(end, size - end, DTU_DAMAGE_ZEROS, DTU_FRAMES_UNKNOWN);
            pos_ = size;
            return true;
        }
    }
    if (head.sound && end <= size && !outAtEdge() && Judged(Rule::kLeads, leads())) {
        Block(pos_, head);
        pos_ = end;
        return true;
    }
    // Zeros the card lost over the place its length gives the next header,
    // and on over the headers of blocks behind (a sector over blocks smaller
    // than it, a cluster): its records are read up to them, and the chain
    // goes on behind them as the whole-file check reads it. (The lengths
    // behind tell nothing; a quiet bus's records hold no grid in time.)
    // (Its records are the newest before the zeros, as the whole-file check
    // tells them: where those behind step back once, the ring's write
    // position or a clock set, its newest tells which.)
    auto lostBehind = [&](Whole::Gap* gap) {
        Recent(data, end);
        if (LostHeader(end, std::max(largest_, head.stored), gap)) return true;
        recent_.pop_back();
        return false;
    };
    if (Whole::Gap gap; zerosNext && lostBehind(&gap)) {
        Block(pos_, head);
        spans_.back().after = EdgeAt(end, gap.to);
        lostBehind_ = gap;
        pos_ = end;
        return true;
    }
    // Its records hold its grid as far as they go on in time; where zeros
    // the card lost reach the place its length gives the next header (zeros
    // move no bytes), the records behind that place hold theirs as far as
    // they go on up to a trusted header no more than a block away. A
    // header found among them is their bytes read off the grid.
    const bool plain = head.sound && !head.compressed;
    const std::uint64_t held = plain ? Run(data, std::min(end, size), false, oldest) : 0;
    const std::uint64_t behind =
        plain && end + bh < size && held * r + r <= head.stored && EdgeAt(end - r, end) == Edge::Zeros ? Run(end + bh, size, false) : 0;
    std::uint64_t placed = 0;
    for (std::uint64_t k = std::min(behind, std::max(largest_, head.stored) / r); k + 1 >= behind && k > 0 && placed == 0; --k)
        if (Trusted(end + bh + k * r)) placed = end + bh + k * r;
    const std::uint64_t from = std::max({pos_ + 1, searchFrom, data + (held > 1 ? held - 1 : 0) * r, placed});
    const std::uint64_t next = NextTrusted(from);
    // A header lost behind it: its length holds.
    if (head.sound && Holds(pos_, head, next)) {
        Block(pos_, head);
        searchFrom_ = from;
        // (A header whose write position is one of the records behind it
        // lost only its length, unless a sector of the card begins in the
        // record before it.)
        if (!file_.HeadAt(end).LengthOnlyLost(next - end - bh, r) || SectorIn(end - r, end)) spans_.back().after = EdgeAt(end, next);
        pos_ = end;
        return true;
    }
    if (Judged(Rule::kCut, head.sound && end > size &&
                           (next == size || (!head.compressed && Shaped(data, head.stored) && !Trusted(next, size))))) {
        Cut(pos_, head);
        pos_ = size;
        return true;
    }
    Gap(pos_, next);
    pos_ = next;
    return true;
}

void CardWalk::LostWith(const Whole::Gap& gap) {
    // Headers the card lost with a sector: the records their blocks held, at least.
    Damage(pos_, gap.keep - pos_, DTU_DAMAGE_ZEROS, static_cast<std::uint32_t>(gap.least));
    spans_.back().damage.flags = gap.least == DTU_FRAMES_UNKNOWN ? 0 : DTU_LOST_AT_LEAST;
    if (gap.keep < gap.to)
        spans_.push_back({.kind = Span::kRecords, .ring = static_cast<std::int64_t>(gap.ring), .number = number_, .start = start_,
                          .at = gap.keep, .length = gap.to - gap.keep});
    ++number_;
    pos_ = gap.to;
}

void CardWalk::Cut(std::uint64_t at, const BlockHead& head) {
    // The last block, cut by the end of the file: its whole records, so that
    // a wrapped ring never splices half a record in. When its write
    // position itself was cut off, the records present from the start are
    // the newest. What the logger wrote after it nothing tells.
    // Its grid holds as far as its records have a frame's shape: the
    // card's sectors of another place behind may hold records of a grid of
    // their own.
    const std::uint64_t data = at + file_.blockHeaderSize, r = file_.recordSize, size = file_.Size();
    std::uint64_t present = head.compressed ? 0 : (size - data) / r * r;
    const std::uint32_t lost = static_cast<std::uint32_t>((head.records - present + r - 1) / r);
    // (The end of the file ends the last grid, unless it cut a record: a
    // record of the block's grid over its start is of both. Its times go
    // back where its write position says the ring was written from.)
    // (A whole file's: every whole record, nothing judged.)
    const std::int64_t ring = RingOf(head, r);
    std::uint64_t held = head.compressed ? 0 : plain_ ? present : Run(data, size, false, OldestPlace(data, ring, r)) * r;
    // (A quiet bus pauses longer than records run on in time for: its
    // records hold where each has a frame's shape, in the order of its ring.)
    // (Its clock may have been set back among them, as anywhere.)
    if (!head.compressed && held < present && QuietAcross(data, data + present, head.RingIn(present, r), true)) held = present;
    // (Or where the records on the grid that ends with the file go on in
    // time from where its own give out: bytes lost or put in before the
    // end moved the last records off it.)
    const bool shapeless = held + Card::kShapeLooked * r <= present;
    const std::uint64_t tail = head.compressed || plain_ || (!shapeless && (size - data) % r == 0) ? 0 : Run(data, size, true);
    // (Each after the one before, inside the file's times: bytes of a bus
    // whose payloads never change, read off their grid, repeat one time,
    // and its short frames' zeros read as times lie in 1970.)
    std::uint64_t forward = 0;
    for (std::uint64_t k = 0, later = ~0ull; k < tail; ++k) {
        const std::uint8_t* record = file_.Bytes(size - (k + 1) * r, r);
        const std::uint64_t t = file_.Time(record);
        forward += later > t && Classify(record, file_.rules) == RecordLook::Frame;
        later = t;
    }
    const bool regrid = !plain_ && Judged(Rule::kCutOffGrid, shapeless || (tail >= Card::kOffGridRecords && forward == tail &&
                                      size - tail * r <= data + held + r &&
                                      // (and begin where the block's own give out, as far back as the
                                      // record either grid has at the place: a grid that runs back over
                                      // the block's whole records reads their bytes a second time)
                                      size - tail * r + r >= data + held));
    const std::uint64_t last = regrid ? size - tail * r : size;
    if (regrid) present = held = std::min(held, (last - data) / r * r);
    // (A length that runs past the end by more than the records of any
    // block read is other bytes over the header: its count tells nothing.
    // Nor does a header whose grid does not hold: it may be another place's.)
    const bool unknown = regrid || (largestRecords_ != 0 && data + head.stored > size + largestRecords_);
    if (present != 0) {
        BlockHead cut = head;
        cut.stored = cut.records = present;
        if (ring >= 0 && cut.RingIn(present, r) < 0) cut.offs = 0;
        Block(at, cut);
        --number_;
    }
    Damage(at, size - at, DTU_DAMAGE_CUT, unknown ? DTU_FRAMES_UNKNOWN : lost);
    spans_.back().damage.flags = unknown ? 0 : DTU_LOST_AT_LEAST;
    if (regrid) Regrid({{data + held, data + held}}, std::max(last, data + held), size, -1);
    ++number_;
}

bool CardWalk::Holds(std::uint64_t at, const BlockHead& head, std::uint64_t to) {
    const std::uint64_t r = file_.recordSize, bh = file_.blockHeaderSize, data = at + bh, end = data + head.stored;
    if (end + bh > to || (to - end - bh) % r != 0) return false;
    if (head.compressed) return Inflates(file_, at, head);
    // (Where the damage took the header behind it, it may reach back into
    // its last records, and the records behind begin behind the header:
    // records of the grid behind that run back past its end are bytes of
    // another place in its records, and its length lies.)
    // (Where its last record has no frame's shape and the grid behind runs
    // whole into it, the bytes lost or put in lie inside that record: a
    // version-2 sector lost moves the records behind by what a header
    // takes, and they look like a header's records there.)
    // So it holds where neither grid runs into the other (or zeros lie where its own give out).
    const std::uint64_t held = data + Run(data, end, false, OldestPlace(data, RingOf(head, r), r)) * r;
    if (held >= end || EdgeAt(held, end) == Edge::Zeros) return Judged(Rule::kHolds, true);
    return Judged(Rule::kHolds, to - Run(data, to, true, ~0ull, UnknownRing()) * r >= end);
}

bool CardWalk::Shaped(std::uint64_t data, std::uint64_t length) {
    // Three in four have a frame's shape, and their times go on from each
    // other, but for one step (a clock set): records read off their grid
    // repeat one time (a bus whose payloads never change) or jump about.
    if (const int fixed = Fixed(Rule::kShaped); fixed >= 0) return fixed != 0;
    const std::uint64_t r = file_.recordSize;
    const std::uint64_t n = std::min<std::uint64_t>(Card::kShapeLooked, std::min(length, file_.Size() - std::min(file_.Size(), data)) / r);
    if (n == 0) return false;
    const std::uint8_t* records = file_.Bytes(data, n * r);
    // (It ends as soon as the answer is no: it is asked at every place of a
    // search. A length no frame has tells most places first.)
    const std::uint64_t unshapedAllowed = n - (3 * n + 3) / 4;
    for (std::uint64_t k = 0, tooLong = 0; k < n; ++k)
        if (records[k * r + file_.rules.lengthAt] > file_.rules.maxLength && ++tooLong > unshapedAllowed) return false;
    // (A quiet bus steps on by more than seconds, again and again: each
    // step forward, within as much as a clock is set by. The one step that
    // breaks otherwise, its ring's write position or its clock set back,
    // may lie among them.)
    std::uint64_t shaped = 0, unshaped = 0, forward = 0, ties = 0, broken = 0, quiet = 0, before = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        if (!file_.Shaped(records + k * r)) {
            if (++unshaped > unshapedAllowed) return false;
            continue;
        }
        const std::uint64_t t = file_.Time(records + k * r);
        if (shaped++ != 0) {
            forward += t > before;
            ties += t == before;
            if (!CloseBy(before, t, file_.rules)) {
                ++broken;
                quiet += t > before && t - before <= Card::kClockStepsSeconds * file_.rules.second;
                if (broken - quiet > 1) return false;
            }
        }
        before = t;
    }
    // (Those it did not end at are three in four at least, broken once at most.)
    // (A busy bus's frames share a tick: ties go on where some time steps
    // forward, bytes read off their grid repeat one time throughout.)
    return shaped < 3 || (forward + (forward > 0 ? ties : 0)) * 2 >= shaped - 1;
}

bool CardWalk::Trusted(std::uint64_t at, std::uint64_t to) {
    if (const int fixed = Fixed(Rule::kTrusted); fixed >= 0) return fixed != 0;
    // (Damage behind a header's first records may take the rest of them:
    // the blocks after it tell then.)
    const std::uint64_t size = file_.Size(), bh = file_.blockHeaderSize, edge = file_.ClusterEnd(at);
    bool shaped = false;
    // (A chain that holds for two blocks up to a sector the card lost inside
    // the cluster it begins in, its next block's first record in the zeros,
    // breaks for that loss: another place's cluster ends at its edge.)
    const std::uint64_t h = file_.headerSize, r = file_.recordSize;
    auto lost = [&](int hops) {
        const std::uint64_t sector = (h + at + bh + r - 1) / Card::kSector * Card::kSector - h;
        return to == ~0ull && hops > Card::kChainHops && sector < edge && sector + Card::kSector <= size &&
               AllZero(file_.Bytes(sector, Card::kSector), Card::kSector);
    };
    for (int hops = 1; hops <= Card::kChainLooked; ++hops) {
        const BlockHead head = file_.HeadAt(at);
        const std::uint64_t data = at + bh;
        // (Up to the file's last sector, part-filled and lost, it holds to
        // the end of the file: what lay there was lost with it.)
        if (!Laid(head, file_.recordSize)) return lost(hops) || (to == ~0ull && shaped && hops > Card::kChainHops && TailTook(at));
        const bool whole = head.compressed || Shaped(data, head.stored);
        if (!whole && (hops > 1 || Run(data, data + head.stored, false) < Card::kOffGridRecords)) return lost(hops);
        shaped = shaped || whole;
        at = data + head.stored;
        if (at == to || at == size) return shaped;
        if (at > std::min(to, size))
            // The last block, cut: behind a chain, or holding records enough to tell.
            return to == ~0ull && shaped && (hops >= Card::kChainHops || (!head.compressed && size - data >= 3 * file_.recordSize));
        // (Or lands on the block the file header names last: the data confirm the field, as a cluster's edge passed does.)
        if (to == ~0ull && shaped &&
            (file_.FileHeaderAt(at) || (hops >= Card::kChainHops && (at > edge || (at == headerLast_ && Laid(file_.HeadAt(at), file_.recordSize))))))
            return true;
    }
    return to == ~0ull;
}

std::uint64_t CardWalk::NextTrusted(std::uint64_t from) {
    if (from == trustedFrom_) return trustedAt_;
    const std::uint64_t size = file_.Size(), h = file_.headerSize;
    const std::uint64_t x = FirstHead(file_, from, size, [&](std::uint64_t x) { return Trusted(x); });
    // (The first block of a recording joined behind this one: the damage
    // ends at its file header.)
    trustedFrom_ = from;
    trustedAt_ = x < size && x >= from + h && file_.JoinedAt(x - h) && JoinedBehind(x - h) ? x - h : x;
    return trustedAt_;
}

bool CardWalk::JoinedBehind(std::uint64_t at) {
    const std::uint64_t size = file_.Size(), bh = file_.blockHeaderSize, h = file_.headerSize;
    if ((h + at) % Card::kCluster != 0) return true;
    // (Its first block lies before the edge.)
    const std::uint64_t edge = file_.ClusterEnd(at);
    for (std::uint64_t x = at + h; x < size; x += bh + file_.HeadAt(x).stored) {
        if (x >= edge) return Lands(file_, x);
        if (!file_.HeadAt(x).sound) return true;  // (broken before its edge: nothing told)
    }
    return true;
}

void CardWalk::Gap(std::uint64_t from, std::uint64_t to) {
    for (;;) {
        // Blocks among the damaged bytes whose chain lands on the next trusted
        // header are the file's own.
        const std::uint64_t x = FirstHead(file_, from + 1, to, [&](std::uint64_t x) { return Trusted(x, to); });
        if (x < to) {
            GapRecords(from, x);
            Chain(x, to);
            return;
        }
        const std::uint64_t y = OwnChain(from, to);
        if (y == from) break;
        if (y == to) return;
        from = y;  // (what follows the chain is damage again)
    }
    GapRecords(from, to);
}

std::uint64_t CardWalk::OwnChain(std::uint64_t from, std::uint64_t to) {
    // (Version 2: damage again before the chain behind the first passed the
    // cluster it begins in breaks it short of the next trusted header. A
    // chain of blocks whose times lie between those of the records before
    // the damage and of the block behind is the file's own in its place.)
    if (file_.packs) return OwnCluster(from, to);
    const std::uint64_t r = file_.recordSize, bh = file_.blockHeaderSize, data = from + bh;
    const std::uint64_t before = data < to ? Run(data, to, false) : 0;
    if (before == 0) return from;
    const std::uint64_t lo = Latest(file_, data, data + before * r);
    std::uint64_t y = 0;
    const BlockView next = to < file_.Size() ? file_.View(to, file_.HeadAt(to)) : BlockView{};
    const std::uint64_t x = FirstHead(file_, data + before * r, to, [&](std::uint64_t x) {
        std::uint64_t first = 0, last = 0;
        int hops = 0;
        y = x;
        for (BlockHead head; Laid(head = file_.HeadAt(y), r) && y + bh + head.stored <= to && Shaped(y + bh, head.stored);
             y += bh + head.stored, ++hops) {
            const BlockView view = file_.View(y, head);
            if (!view.known) break;
            if (hops == 0) first = view.first;
            last = view.last;
        }
        return hops >= Card::kChainHops && CloseBy(lo, first, file_.rules) && !(next.known && last > next.first);
    });
    if (x == to) return from;
    GapRecords(from, x);
    Chain(x, y);
    return y;
}

std::uint64_t CardWalk::OwnCluster(std::uint64_t from, std::uint64_t to) {
    // (In a cluster that the damage reaches from its start: a block laid
    // before, whose records run on into the cluster, holds it as its own
    // place, and a chain among its bytes that does not go on from that block
    // is another place's.)
    const std::uint64_t bh = file_.blockHeaderSize;
    const std::uint64_t begins = (file_.headerSize + from) % Card::kCluster == 0 ? from : file_.ClusterEnd(from);
    std::uint64_t y = 0;
    const std::uint64_t x = FirstHead(file_, std::max(from + 1, begins), to, [&](std::uint64_t x) {
        // (Followed no further than the edge: a chain that passes it was trusted or broke past it.)
        const std::uint64_t edge = file_.ClusterEnd(x);
        int hops = 0;
        y = x;
        for (BlockHead head; y <= edge && (head = file_.HeadAt(y)).sound && y + bh + head.stored <= to &&
                             (head.compressed || Shaped(y + bh, head.stored));
             y += bh + head.stored, ++hops) {
        }
        // (It breaks at the edge where its next header is cut by it or
        // begins at it, or where that header lies whole before it and the
        // edge cuts its block: records up to the edge, a stream past it.)
        return hops >= Card::kChainHops && y <= edge && (y + bh > edge || EdgeCuts(y, edge));
    });
    if (x == to) return from;
    GapRecords(from, x, 0, file_.ClusterEnd(x) - Card::kCluster);
    Chain(x, y);
    return y;
}

bool CardWalk::EdgeCuts(std::uint64_t at, std::uint64_t edge) {
    const BlockHead head = file_.HeadAt(at);
    const std::uint64_t data = at + file_.blockHeaderSize;
    if (!head.sound || data + head.stored <= edge) return false;
    return head.compressed || edge - data < file_.recordSize || Shaped(data, edge - data);
}

void CardWalk::GapRecords(std::uint64_t from, std::uint64_t to, std::uint64_t runsTo, std::uint64_t edge) {
    const std::uint64_t bh = file_.blockHeaderSize, r = file_.recordSize, data = from + bh;
    // (The bytes [at, until) of a header hit, or whose length alone was lost.)
    const auto hit = [&](std::uint64_t at, std::uint64_t until, bool lengthOnly) {
        Damage(at, until - at, lengthOnly ? static_cast<std::uint32_t>(DTU_DAMAGE_LENGTH) : KindOf(at, until, DTU_DAMAGE_HEADER), 0);
    };
    if (to < data + (file_.packs ? 1 : r)) {
        // No room for a record (or a stream): what a header's bytes were.
        hit(from, to, false);
        return;
    }
    const BlockHead head = file_.HeadAt(from);
    // (A stream's block, and the bytes behind it up to the next header.)
    const auto stream = [&](const BlockHead& block) {
        Block(from, block);
        if (data + block.stored < to) GapRecords(data + block.stored, to, 0, edge);
    };
    // A whole stream from behind the header to the next, or as long as the
    // header says: the header alone was hit.
    std::uint64_t inflated = 0;
    for (const std::uint64_t length : {to - data, head.stored}) {
        if ((head.sound && (!head.compressed || length == head.stored)) || length == 0 || data + length > to ||
            !file_.Stream(data, length, &inflated))
            continue;
        hit(from, data, head.kindSound && !head.zeros);
        stream({.stored = length, .records = inflated, .flags = 1, .compressed = true, .sound = true});
        return;
    }
    // (One that does not inflate is another place's header, unless its
    // length leads on to a block: its stream alone was hit then.)
    // Its stream ends before the next header: a header was lost there.
    const std::uint64_t streamEnd = data + head.stored;
    const BlockHead behind = file_.HeadAt(streamEnd);
    std::uint64_t held = 0;
    if (head.sound && head.compressed && streamEnd <= to &&
        (Inflates(file_, from, head) || streamEnd == to || behind.sound ||
         (behind.stored != 0 && streamEnd + bh + behind.stored <= file_.Size() && file_.Stream(streamEnd + bh, behind.stored, &held)))) {
        stream(head);
        return;
    }
    // Plain records: on the grid behind the header place, and on the grid
    // that ends where the next header begins. A header that kept its fields
    // keeps its write position, and its length, where it leads to a grid.
    const bool kept = head.sound && !head.compressed;
    const std::int64_t ring = kept ? RingOf(head, r) : -1;
    const std::uint64_t end = kept ? data + head.stored : to;
    // (No record is read across the edge of the cluster a chain at `to`
    // holds from: the bytes before it may be another place's.)
    const bool across = edge > data && edge < to;
    // (Whether the grid that ends at `to` runs whole back to `x`, going on in time.)
    const auto runsBack = [&](std::uint64_t x) { return Run(x, to, true) * r == to - x; };
    if ((to - data) % r == 0 && !across) {
        // One grid from one to the other: one block's records. A write
        // position among them tells only its length lied.
        // (A length never written, or a lying one, tells nothing of the
        // records; other bytes over its last word reach on into them. Where
        // blocks may be compressed, only a header that says it is not tells
        // the bytes were records; bytes more than a block holds may be blocks.)
        const std::int64_t own = head.zeros ? -1 : head.RingIn(to - data, r);
        const bool lengthOnly = head.LengthOnlyLost(to - data, r);
        // (A header that kept its fields, its length running on past the
        // next header, was not hit: the damage lies behind its records.)
        if (!kept || end != to) hit(from, data, lengthOnly);
        // (Where the grid's record before the first has a frame's shape and
        // goes on in time into it, the header's place held a record's
        // bytes: a block before it ended off this grid, a card's copy's
        // last block cut by its cluster, and nothing touched the first.)
        Records(data, to, own, (!file_.packs || (head.kindSound && !head.zeros && !head.compressed)) && to - data <= largest_,
                (lengthOnly && (kept || !SectorIn(data, data + r))) || head.stored == to - data || (kept && end > to) ||
                        (data >= r && runsBack(data - r))
                    ? Edge::None : EdgeAt(from, data),
                Edge::None);
        return;
    }
    if (!across && !Laid(head, r) && (to - from) / r >= Card::kOffGridRecords && runsBack(from)) {
        // (The grid that ends at the next header runs whole back over the
        // header's place, going on in time: the place held records, their
        // header lost among other bytes before (a chain of another place's
        // blocks that ran on past its cluster's edge into them).)
        Records(from, to, -1, false, from >= r && runsBack(from - r) ? Edge::None : Edge::Damage, Edge::None);
        return;
    }
    if (!across && kept && Holds(from, head, to)) {
        // Its length holds: the header behind it alone was lost (if what
        // lies behind is no more than a block holds).
        Records(data, end, ring, true, Edge::None, EdgeAt(end, to));
        hit(end, end + bh, false);
        Records(end + bh, to, -1, to - end - bh <= largest_, EdgeAt(end, to), Edge::None);
        return;
    }
    // Bytes put in or lost, or other bytes where records and a header were:
    // the records of each grid as far as they have a frame's shape, and
    // where both do, the place where those going on in time give way. A
    // header among the bytes between whose records have a frame's shape
    // begins a grid of its own: the stretch is two.
    // (A header that kept its fields tells where its ring was written from,
    // on the grid from it and on the grid that ends where its records do.)
    const std::uint64_t slots = kept ? head.stored / r : 0;
    const std::uint64_t oldestFirst = OldestPlace(data, ring, r);
    const std::uint64_t oldestLast = ring > 0 && to >= (slots - static_cast<std::uint64_t>(ring)) * r
                                         ? to - (slots - static_cast<std::uint64_t>(ring)) * r : ~0ull;
    const std::uint64_t backRun = Run(data, to, true, oldestLast, oldestLast == ~0ull ? UnknownRing() : 0);
    std::uint64_t f = data + Run(data, to, false, oldestFirst, kept ? 0 : UnknownRing()) * r, b = to - backRun * r;
    if (across) {
        f = std::min(f, data + (edge - data) / r * r);
        b = std::max(b, to - (to - edge) / r * r);
    }
    // (Records of the grid that ends at a header found behind a sound
    // header's run, lying whole among that run's own records, are bytes
    // read off their grid: a card's copy of a block cut in two by a
    // cluster's edge. The run holds; the grid begins behind it.)
    if (b + r <= runsTo && b >= data) {
        b = to - (to - std::min(runsTo, to)) / r * r;
    } else if (oldestLast == ~0ull && f < b && b - f < r && backRun > 1 && backRun < UnknownRing() && b >= data + r &&
               ShapedAt(file_, b - r)) {
        // (Version 2: where the other grid's records end within a record of
        // this one's, the record before this one's oldest may be its ring's
        // newest: after all of them, by no more than the records the ring
        // lost between take.)
        std::uint64_t newest = 0, step = 0, previous = 0;
        for (std::uint64_t k = 0; k < backRun; ++k) {
            const std::uint64_t t = TimeAt(file_, b + k * r);
            if (k > 0 && t >= previous) step = std::max(step, t - previous);
            newest = std::max(newest, t);
            previous = t;
        }
        const std::uint64_t t = TimeAt(file_, b - r);
        if (t > newest && GoesOnBy(newest, t, UnknownRing() - backRun, step)) b -= r;
    }
    // (The header its length leads to, where its records end whole: the
    // chain goes on there, as far as that block's oldest record goes on in
    // time from these, whatever other bytes took the rest of its records.)
    // (Looked at only where a header lies right behind the records.)
    const auto leadsOn = [&](std::uint64_t x, const BlockHead& inner) {
        const std::uint64_t oldest = x + bh + static_cast<std::uint64_t>(RingOf(inner, r)) * r;
        return ShapedAt(file_, oldest) && CloseBy(Latest(file_, data, f), TimeAt(file_, oldest), file_.rules);
    };
    const std::uint64_t x = FirstHead(file_, kept && f == end ? f : f + 1, b - std::min(b, r), [&](std::uint64_t x) {
        const BlockHead inner = file_.HeadAt(x);
        // (A header right behind the records, its own records whole in
        // shape, is one the chain already judged and did not lead on to: a
        // card's copy of the file's own blocks goes on in time as they do.)
        if (!Laid(inner, r) || inner.compressed) return false;
        const bool shaped = Shaped(x + bh, inner.stored);
        return x == f ? !shaped && leadsOn(x, inner) : shaped;
    });
    if (x + bh + r <= b) {
        GapRecords(from, x, f, edge);
        GapRecords(x, to, 0, edge);
        return;
    }
    if (!kept) hit(from, data, false);
    bool between = false;  // the records each grid has at the place are the damage's
    if (f > b) {
        // (The record either grid has at the place may still look whole:
        // the damage between is its neighbours' on both sides. Where either
        // grid's record there goes on as well as the other's, one record on
        // each side, both lie over the damage: those beside them are whole.
        // Not where a cluster begins between them: the bytes behind may be
        // another place's, and the edge judges the records beside it.)
        std::uint64_t latest = 0;
        const std::uint64_t split = Split(data, to, b, f, &latest);
        f = data + (split - data) / r * r;
        b = to - (to - split) / r * r;
        between = latest == split + r && b < latest && file_.ClusterEnd(f) >= latest;
        if (between) b = to - (to - latest) / r * r;
    }
    RS_TRACE("CardWalk::GapRecords", "Damaged stretch %" PRIu64 "-%" PRIu64 ": records on the grids up to %" PRIu64
             " and from %" PRIu64 "\n", from, to, f, b);
    const std::size_t laid = spans_.size();
    Regrid({{data, f}}, b, to, ring);
    for (std::size_t k = laid; between && k < spans_.size(); ++k) {
        Span& s = spans_[k];
        if (s.kind == Span::kRecords && s.at + s.length == f) s.after = Edge::None;
        if (s.kind == Span::kRecords && s.at == b) s.before = Edge::None;
    }
}

void CardWalk::Regrid(std::vector<std::pair<std::uint64_t, std::uint64_t>> grids, std::uint64_t b, std::uint64_t to,
                      std::int64_t ring) {
    // Between them a grid of its own may begin at a sector's edge: the
    // records of a block whose header the damage took, in their place.
    const std::uint64_t h = file_.headerSize, r = file_.recordSize, bh = file_.blockHeaderSize, enough = Card::kShapeLooked * r;
    // (The grid before may run a record over the edge: its bytes are of both.)
    for (std::uint64_t sector = (h + grids.back().second) / Card::kSector * Card::kSector; sector + enough <= h + b;
         sector += Card::kSector) {
        const std::uint64_t e = sector > h ? sector - h : 0;
        if (!file_.Going(e)) break;
        // (Records of zeros have no frame's shape: a sector that begins a
        // record's length of zeros and the first records after it begins no grid.)
        if (file_.ZerosEnd(e, e + r + enough) >= e + r + enough) continue;
        for (std::uint64_t g = std::max(e, grids.back().first + 1); g < e + r && g + enough <= b; ++g) {
            if (g < grids.back().second && (g - grids.back().first) % r == 0) continue;  // (the grid before)
            const std::uint64_t n = Shaped(g, b - g) ? Run(g, b, false) : 0;
            if (n < Card::kShapeLooked) continue;
            auto& [start, end] = grids.back();
            end = std::min(end, start + (g - start) / r * r);
            grids.emplace_back(g, g + n * r);
            sector = (h + g + n * r) / Card::kSector * Card::kSector - Card::kSector;  // (the loop steps to the sector it ends in)
            break;
        }
    }
    grids.emplace_back(b, to);
    for (std::size_t k = 0; k < grids.size(); ++k) {
        const auto [first, last] = grids[k];
        const std::uint64_t previous = k == 0 ? first : grids[k - 1].second, next = k + 1 < grids.size() ? grids[k + 1].first : last;
        if (first > previous) Damage(previous, first - previous, KindOf(previous, first, DTU_DAMAGE_RECORDS), DTU_FRAMES_UNKNOWN);
        // (Two grids that meet, or nearly, meet where bytes were put in or
        // lost, unless zeros alone lie between: a record begins with its time.)
        auto edge = [&](std::uint64_t at, std::uint64_t to) {
            const Edge e = EdgeAt(at, to);
            return to < at + r && e != Edge::Zeros ? Edge::Damage : e;
        };
        // (Records that run to where their header's length ends, a sound
        // header there, end whole: the damage begins behind that header.
        // Their oldest goes on from the record before their header: a
        // card's copy of another place's block begins no such run.)
        const BlockHead own = k == 0 && first >= bh + r ? file_.HeadAt(first - bh) : BlockHead{};
        auto closed = [&] {
            if (!own.sound || own.compressed || first + own.stored != last || last + bh + r > file_.Size()) return false;
            const BlockHead behind = file_.HeadAt(last);
            if (!Laid(behind, r) || !ShapedAt(file_, last + bh) || !ShapedAt(file_, first - bh - r)) return false;
            const std::uint64_t oldest = first + static_cast<std::uint64_t>(std::max<std::int64_t>(0, RingOf(own, r))) * r;
            return CloseBy(TimeAt(file_, first - bh - r), TimeAt(file_, oldest), file_.rules);
        };
        // (A grid whose first record a frame on its grid goes back to, by
        // less than a bus pauses, begins at a ring's oldest: the ring's
        // newest before it is whole, and so is the grid from there.)
        const auto wraps = [&] {
            if (k + 1 != grids.size() || first < r || first + r > last) return false;
            const std::uint8_t* newest = file_.Bytes(first - r, r);
            // (Its time taken before another read: the bytes are valid until then.)
            const std::uint64_t t = file_.Time(newest);
            return Classify(newest, file_.rules) == RecordLook::Frame && CloseBy(TimeAt(file_, first), t, file_.rules, true);
        };
        Records(first, last, k == 0 && ring < static_cast<std::int64_t>((last - first) / r) ? ring : -1, false,
                k == 0 || wraps() ? Edge::None : edge(previous, first), k + 1 == grids.size() || closed() ? Edge::None : edge(last, next));
    }
}

std::uint64_t CardWalk::UnknownRing() const {
    // (Version 2: a ring as long as the blocks read, written from anywhere.)
    return file_.packs ? 0 : largest_ / file_.recordSize;
}

std::uint64_t CardWalk::Run(std::uint64_t from, std::uint64_t to, bool back, std::uint64_t oldest, std::uint64_t ring) {
    // Records of a frame's shape that go on in time from each other; where
    // the times break, on as long as the next few go on again (a clock set):
    // bytes of another place break from what went before and go on as bytes
    // do, repeating one time (a bus whose payloads never change) or jumping about.
    // (A ring of `ring` records whose write position nothing tells goes
    // back once in so many, within seconds, to its oldest, and on from
    // there: its few records after the place may be fewer than a clock
    // set needs.)
    const std::uint64_t r = file_.recordSize;
    const std::uint64_t n = (to - from) / r;
    auto at = [&](std::uint64_t k) { return back ? to - (k + 1) * r : from + k * r; };
    // (The times of records k - 1 and k, in file order.)
    auto earlier = [&](std::uint64_t k) { return TimeAt(file_, at(back ? k : k - 1)); };
    auto later = [&](std::uint64_t k) { return TimeAt(file_, at(back ? k - 1 : k)); };
    auto on = [&](std::uint64_t k, bool strictly) {  // record k goes on from the one before it in time
        return at(back ? k - 1 : k) == oldest || CloseBy(earlier(k), later(k), file_.rules, strictly);
    };
    // (Record k, of a frame's shape, goes on after the one before it.)
    auto after = [&](std::uint64_t k) { return k < n && ShapedAt(file_, at(k)) && on(k, true); };
    std::uint64_t k = 0, wrapped = 0;
    for (; k < n && ShapedAt(file_, at(k)); ++k) {
        if (k == 0 || on(k, false)) continue;
        // (record k is where a ring was written from)
        if (ring > 1 && (wrapped == 0 || k - wrapped >= ring) && CloseBy(later(k), earlier(k), file_.rules, true) && after(k + 1)) {
            wrapped = k;
            continue;
        }
        std::uint64_t next = 1;
        while (next < Card::kOffGridRecords && after(k + next)) ++next;
        if (next < Card::kOffGridRecords) break;
    }
    return k;
}

bool CardWalk::QuietAcross(std::uint64_t data, std::uint64_t end, std::int64_t ring, bool clockSet) {
    // A quiet bus pauses longer than records run on in time for: where it
    // paused at a cluster's edge, its records seem to give out there. They
    // hold across it when each, from the ring's oldest, has a frame's shape
    // and comes no earlier than the one before, and the steps beside an
    // edge are no longer than the bus's pauses elsewhere in the block.
    const std::uint64_t r = file_.recordSize, n = (end - data) / r, h = file_.headerSize;
    // (Records enough for a step beside no edge.)
    if (n <= Card::kOffGridRecords || end > file_.Size()) return false;
    // (A record the edge lies in or begins.)
    auto atEdge = [&](std::uint64_t p) { return (h + p) % Card::kCluster == 0 || file_.ClusterEnd(p) < p + r; };
    const std::uint64_t first = ring > 0 ? static_cast<std::uint64_t>(ring) : 0;
    std::uint64_t before = 0, beside = 0, elsewhere = 0, previous = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t p = data + (first + k) % n * r;
        const std::uint8_t* record = file_.Bytes(p, static_cast<std::size_t>(r));
        if (!file_.Shaped(record)) return false;
        const std::uint64_t t = file_.Time(record);
        if (k != 0) {
            const bool edge = p == previous + r && (atEdge(p) || atEdge(previous));
            if (t < before) {
                // (A clock set back once, not where a ring wraps. Another
                // place's records from a cluster's edge on may go back so
                // too: the records copied, judged after, tell them.)
                if (!clockSet || p != previous + r) return false;
                clockSet = false;
            } else {
                std::uint64_t& step = edge ? beside : elsewhere;
                step = std::max(step, t - before);
            }
        }
        before = t;
        previous = p;
    }
    return beside <= elsewhere;
}

std::uint64_t CardWalk::Split(std::uint64_t a, std::uint64_t b, std::uint64_t lo, std::uint64_t hi, std::uint64_t* latest) {
    // A record goes on where its time comes after its neighbour's on its
    // grid, within seconds: other bytes read as records rarely do, and a
    // bus whose payloads never change, read a few bytes off, repeats one time.
    const std::uint64_t r = file_.recordSize;
    auto goingOn = [&](std::uint64_t first, std::uint64_t n) {
        std::vector<std::uint64_t> times(n);
        std::vector<int> good(n + 1, 0);
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint8_t* record = file_.Bytes(first + k * r, r);
            times[k] = file_.Shaped(record) ? file_.Time(record) : 0;
        }
        auto on = [&](std::uint64_t x, std::uint64_t y) { return times[x] != 0 && CloseBy(times[x], times[y], file_.rules, true); };
        // (Version 2: a ring's newest record is followed by its oldest,
        // within seconds before it, and the records after go on from that.)
        auto wraps = [&](std::uint64_t k) {
            return !file_.packs && k + 2 < n && CloseBy(times[k + 1], times[k], file_.rules, true) && on(k + 1, k + 2);
        };
        // (Each way on asks for a later time: a record of no frame's shape has none, 0.)
        for (std::uint64_t k = 0; k < n; ++k) good[k] = (k > 0 && on(k - 1, k)) || (k + 1 < n && on(k, k + 1)) || wraps(k);
        return good;
    };
    const std::uint64_t n = (b - a) / r, bFirst = b - n * r;
    const std::vector<int> forward = goingOn(a, n), backward = goingOn(bFirst, n);
    std::vector<int> before(n + 1, 0), after(n + 2, 0);  // good forward records before k, backward ones from k
    for (std::uint64_t k = 0; k < n; ++k) before[k + 1] = before[k] + forward[k];
    for (std::uint64_t k = n; k-- > 0;) after[k] = after[k + 1] + backward[k];
    // (The records of the grid from `a` before the place and of the grid
    // ending at `b` from it, the place `s` itself or the first record of the
    // grid from `a` behind it.)
    auto score = [&](std::uint64_t s, std::uint64_t k) {
        const std::uint64_t kb = s <= bFirst ? 0 : std::min(n, (s - bFirst + r - 1) / r);
        return before[k] + after[kb];
    };
    std::uint64_t best = lo;
    int bestScore = -1;
    for (std::uint64_t k = (lo - a) / r; k <= n && a + k * r <= hi; ++k) {
        const std::uint64_t s = a + k * r;
        if (score(s, k) > bestScore) {
            bestScore = score(s, k);
            best = s;
        }
        if (latest && score(s, k) == bestScore) *latest = s;
    }
    // Where the record a cluster's edge lies in is as good a place as any,
    // the edge is the place: a card swaps whole clusters, and the record
    // each grid has over the edge holds bytes of both.
    for (std::uint64_t e = file_.ClusterEnd(lo); e <= hi && e > a; e += Card::kCluster) {
        const std::uint64_t k = (e - a) / r;
        const bool at = a + k * r >= lo && score(a + k * r, k) == bestScore;
        if (!at && (k >= n || a + (k + 1) * r > hi || score(a + (k + 1) * r, k + 1) != bestScore)) continue;
        if (latest) *latest = e;
        return e;
    }
    return best;
}

bool CardWalk::SectorIn(std::uint64_t from, std::uint64_t to) const {
    const std::uint64_t h = file_.headerSize;
    return (h + to - 1) / Card::kSector > (h + from) / Card::kSector;
}

Edge CardWalk::EdgeAt(std::uint64_t at, std::uint64_t to) {
    // Zeros the card lost run on past a header's few bytes.
    const std::uint64_t n = std::min<std::uint64_t>(to - std::min(to, at), file_.blockHeaderSize + file_.recordSize);
    if (n == 0) return Edge::None;
    return AllZero(file_.Bytes(at, n), n) ? Edge::Zeros : Edge::Damage;
}

std::uint32_t CardWalk::KindOf(std::uint64_t at, std::uint64_t to, std::uint32_t otherwise) {
    // Zeros the card lost run a record long at least (records hold zeros
    // of their own); a header's few bytes are all zeros. (Read through the
    // window a search holds, up to the first such run.)
    const std::uint64_t needed = std::min<std::uint64_t>(to - std::min(to, at), file_.recordSize);
    std::uint64_t run = 0;
    for (std::uint64_t x = at; x < to && file_.Going(x);) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Card::kSearchBytes, to - x));
        const std::uint8_t* bytes = file_.Bytes(x, n);
        for (std::size_t k = 0; k < n; ++k)
            if ((run = bytes[k] == 0 ? run + 1 : 0) >= needed) return static_cast<std::uint32_t>(DTU_DAMAGE_ZEROS);
        x += n;
    }
    return otherwise;
}

void CardWalk::Chain(std::uint64_t at, std::uint64_t to) {
    while (at < to) {
        const BlockHead head = file_.HeadAt(at);
        Block(at, head);
        at += file_.blockHeaderSize + head.stored;
    }
}

void CardWalk::Block(std::uint64_t at, const BlockHead& given) {
    // (A block holds no byte past the file's end, whatever its header says
    // and whoever judged it: the bytes read are the file's. A plain block
    // holds whole records: the end, or a card that refused a read found
    // after it was judged, may cut one, whose bytes are none.)
    BlockHead head = given;
    const std::uint64_t room = file_.Size() - std::min(file_.Size(), at + file_.blockHeaderSize);
    if (head.stored > room) head.stored = head.records = head.compressed ? room : room / file_.recordSize * file_.recordSize;
    largest_ = std::max(largest_, head.stored);
    largestRecords_ = std::max(largestRecords_, head.records);
    if (!leadBroken_ && at == leadEnd_ && head.stored == given.stored) leadEnd_ = at + file_.blockHeaderSize + head.stored;
    else leadBroken_ = true;
    firstRecords_ = std::min(firstRecords_, at + file_.blockHeaderSize);
    blockEnd_ = at + file_.blockHeaderSize + head.stored;
    spans_.push_back({.kind = Span::kBlock, .ring = RingOf(head, file_.recordSize), .number = number_++, .start = start_, .at = at,
                      .length = head.stored, .head = head});
}

void CardWalk::Records(std::uint64_t from, std::uint64_t to, std::int64_t ring, bool counted, Edge before, Edge after) {
    leadBroken_ = true;
    to = std::min(to, file_.Size());
    if (to < from + file_.recordSize) return;
    firstRecords_ = std::min(firstRecords_, from);
    // Zeros that run on to its end, longer than a search reads at once, are
    // read no more: those a few clusters past the last record that holds
    // anything (what is read of them is read as zeros are; the rest is
    // named with them). Not inside a ring written from anywhere but its
    // start, which reads on from its end.
    const std::uint64_t r = file_.recordSize, length = (to - from) / r * r, end = from + length, margin = 2 * Card::kCluster / r * r + r;
    std::uint64_t zeros = 0;
    if (ring <= 0 && length > 2 * Card::kSearchBytes + margin) {
        const std::uint64_t z = file_.ZerosStart(from, end);
        const std::uint64_t kept = from + (z - from + r - 1) / r * r + margin;
        if (kept + Card::kSearchBytes <= end) zeros = end - kept;
    }
    spans_.push_back({.kind = Span::kRecords, .counted = counted, .ring = ring, .number = number_++, .start = start_, .at = from,
                      .length = length, .zeros = zeros, .before = before, .after = after});
}

void CardWalk::Damage(std::uint64_t at, std::uint64_t length, std::uint32_t kind, std::uint32_t lost) {
    leadBroken_ = true;
    spans_.push_back({.kind = Span::kDamage, .number = number_, .start = start_, .at = at, .length = length,
                      .damage = {number_, kind, at, lost, 0, length}});
}

// ---- what the blocks read tell -----------------------------------------------------------------

void CardTally::Restart(std::uint64_t declared, std::uint64_t total, bool withHeaders, std::uint32_t lastSeconds,
                        std::uint64_t lastBlock, std::uint64_t firstTime) {
    firstTime_ = firstTime;
    lastBlock_ = lastBlock;
    lastAt_ = 0;
    seen_.Clear();
    order_ = {};
    declared_ = declared;
    total_ = total;
    withHeaders_ = withHeaders;
    lastSeconds_ = lastSeconds;
    counted_ = busStep_ = busLast_ = busQuiet_ = busQuietMost_ = busHeard_ = 0;
    busOf_ = 0;
    stale_ = indexed_ = regridded_ = packed_ = false;
    runFrom_ = runLast_ = runAfter_ = 0;
    copies_.clear();
    carry_ = 0;
    newest_ = lastShaped_ = 0;
    shaped_ = lastHeard_ = false;
    grids_.clear();
    records_.Clear();
}

bool CardTally::Equal(std::uint64_t at, const BlockHead& head, const std::uint8_t* stored) {
    const BlockHead other = file_.HeadAt(at);
    return other.flags == head.flags && other.stored == head.stored && other.records == head.records &&
           at + file_.blockHeaderSize + head.stored <= file_.Size() &&
           std::memcmp(file_.Bytes(at + file_.blockHeaderSize, head.stored), stored, head.stored) == 0;
}

std::uint64_t CardTally::Hash(const BlockHead& head, const std::uint8_t* stored) {
    // Every block read is hashed, and nearly none is ever found again: the
    // hash takes its ends and words spread over its middle, not every byte
    // (Equal compares every byte of each block the hash finds). A block's
    // ends hold its first and last records' times, or its stream's checksum.
    constexpr std::size_t kHashEnds = 64, kHashWords = 32;
    const std::uint64_t n = head.stored;
    const std::uint64_t hash = (head.records << 32 | head.flags) * 0x9E3779B97F4A7C15ull;
    if (n <= 2 * kHashEnds + kHashWords * 8) return hash ^ HashOfBytes(stored, n);
    std::array<std::uint8_t, 2 * kHashEnds + kHashWords * 8> sampled;
    std::memcpy(sampled.data(), stored, kHashEnds);
    std::memcpy(sampled.data() + kHashEnds, stored + n - kHashEnds, kHashEnds);
    const std::uint64_t stride = (n - 2 * kHashEnds - 8) / kHashWords;
    for (std::uint64_t k = 0; k < kHashWords; ++k)
        std::memcpy(sampled.data() + 2 * kHashEnds + k * 8, stored + kHashEnds + k * stride, 8);
    return hash ^ HashOfBytes(sampled.data(), sampled.size()) ^ n * 0xC2B2AE3D27D4EB4Full;
}

namespace {

// The block whose header lies at `at`, as blocks are compared.
BlockView ViewAt(CardFile& file, std::uint64_t at) { return file.View(at, file.HeadAt(at)); }

// The bytes the block `head` at `at` stores, held apart from the file's window.
std::vector<std::uint8_t> StoredAt(CardFile& file, std::uint64_t at, const BlockHead& head) {
    const std::uint8_t* p = file.Bytes(at + file.blockHeaderSize, head.stored);
    return {p, p + head.stored};
}

}  // namespace

bool CardTally::Copy(const Span& span, const std::uint8_t* stored, std::vector<DTU_DamagedBlock>& damage) {
    const BlockHead& head = span.head;
    if (head.stored == 0) return false;
    // The block read before that it repeats, if any.
    const std::uint64_t hash = Hash(head, stored);
    std::uint64_t earlier = ~0ull;
    seen_.AnyOf(hash, [&](std::uint64_t at) {
        if (at != span.at && Equal(at, head, stored)) earlier = at;
        return earlier != ~0ull;
    });
    if (earlier == ~0ull) {
        seen_.Add(hash, span.at);
        order_.push_back(static_cast<std::uint32_t>(span.at));
        return false;
    }
    // Equal bytes alone prove no copy: a bus whose payloads never change,
    // its clock set back, records blocks again. A copy is one the file's
    // structure shows, each proof with what it tells of the frames the copy
    // may have taken the place of.
    const std::uint64_t bh = file_.blockHeaderSize, size = file_.Size(), next = span.at + bh + head.stored;
    const std::uint64_t bytes = head.stored + (withHeaders_ ? bh : 0);  // as the header counts
    const std::uint64_t behindLike = earlier + bh + head.stored;  // (its like stores as much)
    const bool adjacent = behindLike == span.at;
    // (Records read on a grid after damage may hold lost headers' bytes:
    // the count of what was read is no longer the header's.)
    // (A copy named before is a block the count leaves out: with it the
    // header's count and the file's bytes already agree, and a bus's
    // blocks sent again are counted.)
    std::uint64_t named = 0;
    for (const CopySeen& c : copies_) named += c.bytes;
    const bool counts = declared_ != 0 && !regridded_;
    // (Past a count the file already ran beyond with blocks of its own, the
    // header was last brought up to date before them: it tells nothing of
    // those after.)
    const bool beyond = counts && counted_ >= declared_ && !stale_;
    const bool extra = counts && declared_ + bytes + named == total_;
    // (A block inside the run of repeats the one before it found ends that run.)
    // (The run repeats the blocks behind its like, one by one: a block
    // like another far from there is the bus's own repeat, and ends it.)
    const bool inRun = span.at > runFrom_ && span.at <= runLast_;
    std::uint64_t after = inRun ? runAfter_ : next, last = inRun ? runLast_ : span.at;
    for (std::uint64_t twin = behindLike; !inRun;) {
        const BlockHead h = file_.HeadAt(after), t = file_.HeadAt(twin);
        if (!h.sound || after + bh + h.stored > size) break;
        const std::vector<std::uint8_t> again = StoredAt(file_, after, h);
        const bool same = h.stored == head.stored && std::memcmp(again.data(), stored, h.stored) == 0;
        if (!same && !(t.sound && twin + bh + t.stored <= span.at && Equal(twin, h, again.data()))) break;
        twin += same ? 0 : bh + t.stored;
        last = after;
        after += bh + h.stored;
    }
    runFrom_ = span.at;
    runLast_ = last;
    runAfter_ = after;
    const BlockView before = ViewAt(file_, order_.back());  // (the one it repeats is among them)
    const BlockView own = file_.View(span.at, head);
    const BlockView behind = ViewAt(file_, after);
    const BlockView runEnd = last == span.at ? own : ViewAt(file_, last);
    // (Blocks go on from each other by the bus's steps: a block of one
    // record has none of its own. Where no step was heard, a bus quieter
    // than frames close by, nothing tells a leap.)
    // (A quiet bus steps its quiet again and again: so far it goes on too.)
    const auto busGoesOn = [&](const BlockView& a, const BlockView& b) {
        const std::uint64_t step = std::max({busStep_, a.step, b.step});
        return a.known && b.known && (step == 0 || GoesOnBy(a.last, b.first, 1, std::max(step, busQuiet_)));
    };
    const bool uncounted = Judged(Rule::kUncounted, beyond || (extra && (adjacent || !behind.known)));
    const bool outOfTime = own.first < before.last || own.last > behind.first;
    // (A clock set back by as long as the run repeats the blocks its like
    // began: the block behind goes on from the run's end as it goes on from
    // the block before the run. Only a copy put in leaves the block behind
    // nearer the block before it than the run's end.)
    const bool nearerBefore = runEnd.last > behind.first || behind.first - before.last < behind.first - runEnd.last;
    // (A block of one record has no step: the bus goes on from it into the
    // block behind only where their times tell the bus's own repeat.)
    const bool repeats = own.step != 0 || RepeatsAsABus(file_, earlier, span.at, size, {});
    const bool between = Judged(Rule::kPutIn, !adjacent && before.known && behind.known && behind.first >= before.last && outOfTime &&
                         !(busGoesOn(runEnd, behind) && repeats) && nearerBefore);
    // (Repeats that run to the end and end in the header's last second
    // are the recording's own last frames where the bus sent before them
    // what it sent before their like: its schedule repeated with its clock.
    // A block alone like another, those before it like none, is no such
    // run: whatever the schedule, a clock set back repeats blocks in a row.)
    const std::uint64_t endsAt = before.last / file_.rules.second;
    const auto itEarlier = std::lower_bound(order_.begin(), order_.end(), static_cast<std::uint32_t>(earlier));
    const BlockView beforeFirst = itEarlier == order_.begin() ? BlockView{} : ViewAt(file_, *(itEarlier - 1));
    // (Their frames but for the times, as far back as both blocks go: a
    // bus's schedule brings the same last frame or burst round again and
    // again, its counters only every few bursts.)
    const auto endAlike = [&](std::uint64_t a, std::uint64_t b) {
        std::vector<std::uint8_t> x, y;
        if (!file_.Records(a, file_.HeadAt(a), x) || !file_.Records(b, file_.HeadAt(b), y)) return false;
        const std::size_t r = file_.recordSize, id = file_.rules.idAt, n = std::min(x.size(), y.size()) / r;
        const std::uint8_t *p = x.data() + x.size() / r * r, *q = y.data() + y.size() / r * r;
        for (std::size_t k = 1; k <= n; ++k)
            if (std::memcmp(p - k * r + id, q - k * r + id, r - id) != 0) return false;
        return n != 0;
    };
    const bool endsRecording = after >= size && (inRun || last != span.at) && runEnd.known &&
                               lastSeconds_ == runEnd.last / file_.rules.second && beforeFirst.known &&
                               endAlike(order_.back(), *(itEarlier - 1));
    const bool pastEnd = Judged(Rule::kPastEnd, !behind.known && before.known &&
                         ((lastBlock_ != 0 && lastBlock_ < span.at && declared_ != 0) ||
                          (!endsRecording && ((lastSeconds_ != 0 && lastSeconds_ >= endsAt && own.first < before.last) ||
                                              (lastSeconds_ == endsAt && own.last / file_.rules.second != endsAt)))));
    const BlockView first = ViewAt(file_, earlier);
    // (Past the copies named behind it: a copy of it right behind it, the
    // bus sending the same bytes again later, leaves it in its place.)
    std::uint64_t behindEarlier = behindLike;
    for (auto c = copies_.begin(); (c = std::find_if(c, copies_.end(), [&](const CopySeen& s) { return s.at == behindEarlier; })) != copies_.end();)
        behindEarlier += c->bytes + (withHeaders_ ? 0 : bh);
    const BlockView afterFirst = behindEarlier != span.at ? ViewAt(file_, behindEarlier) : BlockView{};
    const auto within = [&](std::uint64_t t) { return t >= beforeFirst.last && t <= afterFirst.first; };
    // (The file's first block begins in the second its header says the
    // recording began: one there that does not, the block behind it
    // beginning in that second, was put in before it.)
    const auto inFirstSecond = [&](std::uint64_t t) { return t >= firstTime_ && t - firstTime_ < file_.rules.second; };
    const bool earlierOut = Judged(Rule::kLikeOutOfPlace, afterFirst.known && first.known &&
                            (beforeFirst.known ? afterFirst.first >= beforeFirst.last && (!within(first.first) || !within(first.last))
                                               : afterFirst.first < first.last ||
                                                     (earlier == 0 && firstTime_ != 0 && !inFirstSecond(first.first) &&
                                                      inFirstSecond(afterFirst.first))));
    const bool card = Judged(Rule::kCardCopy, (span.at - earlier) % Card::kSector == 0 &&
                      CardCopy(file_.headerSize + span.at, file_.headerSize + next, span.at - earlier, nullptr));
    // (A clock set back repeats blocks going back from the one before,
    // then each after the block before its like.)
    const auto alike = [&](std::uint64_t a, std::uint64_t b) {
        const BlockHead h = file_.HeadAt(b);
        return Equal(a, h, StoredAt(file_, b, h).data());
    };
    const bool leaps = Judged(Rule::kLeap, before.known && own.known && order_.back() + bh + file_.HeadAt(order_.back()).stored == span.at &&
                                               own.first > before.last && !busGoesOn(before, own) &&
                                               (itEarlier == order_.begin() || !alike(order_.back(), *(itEarlier - 1))));
    const bool retried = Judged(Rule::kRetried, adjacent);
    std::uint32_t proofs = 0;
    for (const auto& [held, flag] : {std::pair{retried, DTU_COPY_RETRIED}, {uncounted, DTU_COPY_UNCOUNTED},
                                     {between, DTU_COPY_PUT_IN}, {pastEnd, DTU_COPY_PAST_END},
                                     {earlierOut, DTU_COPY_BEFORE_LIKE}, {card, DTU_COPY_CARD}, {leaps, DTU_COPY_LEAP}})
        if (held) proofs |= static_cast<std::uint32_t>(flag);
    if (proofs == 0) {
        order_.push_back(static_cast<std::uint32_t>(span.at));
        return false;
    }
    const bool aroundGoOn = GoesOn(before, behind);
    copies_.push_back({span.at, bytes, span.number, order_.size() - 1, before.known && behind.known, !aroundGoOn});
    // (A block again right after itself, the header counting it, is a
    // retried write or a bus's frames repeated by a clock set back a
    // block's length at its edge: nothing tells which. A copy the header
    // counts, where it counts every byte of the file, took the place of a
    // block the logger wrote, unless the blocks around it go on in time.)
    const bool countsAll = declared_ != 0 && total_ <= declared_;
    // (A header whose count ends at the block before, naming it its last,
    // in a file the end cuts behind the run, one the logger never closed:
    // it is as it stood when that block was written, and the blocks behind
    // may be ones the logger wrote after; its count tells nothing of them.)
    const BlockHead endHead = file_.HeadAt(after);
    const bool cutBehind = after < size && (after + bh > size || (endHead.sound && after + bh + endHead.stored > size));
    const bool asOfBefore =
        !withHeaders_ && counts && counted_ == declared_ && lastBlock_ != 0 && lastBlock_ == lastAt_ && cutBehind;
    const bool none = (uncounted && !asOfBefore) || ((earlierOut || pastEnd) && !countsAll && !asOfBefore) || (between && aroundGoOn);
    std::string names;
    for (const CopyProofRow& proof : kCopyProofs)
        if (proofs & proof.flag) names += std::string(names.empty() ? "" : ", ") + RowOf(proof.rule).name;
    RS_TRACE("CardTally::Copy", "Block %u at %" PRIu64 " repeats the one at %" PRIu64 ": a copy by %s\n", span.number, span.at,
             earlier, names.c_str());
    damage.push_back({span.number, DTU_DAMAGE_DUPLICATE, span.at, none ? 0u : DTU_FRAMES_UNKNOWN, proofs, bh + head.stored});
    return true;
}

void CardTally::Count(const Span& span, std::vector<DTU_DamagedBlock>& damage) {
    // Blocks from the header's count on were written after it was: what
    // blocks behind them were lost nothing tells. A count that ends inside
    // a block counts blocks the file lacks before it (or holds more).
    const std::uint64_t bytes = (span.kind == Span::kBlock ? span.head.stored : span.length) + (withHeaders_ ? file_.blockHeaderSize : 0);
    if (declared_ != 0 && !stale_ && declared_ < counted_ + bytes) {
        stale_ = true;
        damage.push_back({span.number, declared_ <= counted_ ? DTU_DAMAGE_STALE : DTU_DAMAGE_MISSING, span.at, DTU_FRAMES_UNKNOWN, 0, 0});
    }
    counted_ += bytes;
    if (span.kind == Span::kBlock) lastAt_ = span.at, packed_ = packed_ || span.head.compressed;
    regridded_ = regridded_ || span.kind == Span::kRecords;
}

bool CardTally::LeastRecords(std::uint64_t bytes, std::uint32_t blockHeader, std::uint32_t record, bool plain,
                             std::uint64_t* least) {
    *least = 0;
    if (bytes == 0) return true;
    // Any blocks: m of them hold at least m records, and at least their
    // stored bytes' worth (a stream inflates to no fewer bytes).
    const std::uint64_t smallest = blockHeader + record;
    *least = (bytes + smallest - 1) / smallest;
    if (!plain) return true;
    // Plain: bytes = m headers + k records. m is one of every `cycle`
    // counts in a row (so many headers fill whole records); the most that
    // fit leave the fewest records.
    const std::uint64_t cycle = record / std::gcd(blockHeader, record);
    std::uint64_t m0 = 0;
    for (std::uint64_t m = 1; m <= cycle && m0 == 0; ++m)
        if (m * blockHeader % record == bytes % record) m0 = m;
    if (m0 == 0 || m0 * smallest > bytes) return false;  // (no whole blocks: the count is of something else)
    const std::uint64_t most = m0 + (bytes / smallest - m0) / cycle * cycle;
    *least = (bytes - most * blockHeader) / record;
    return true;
}

void CardTally::CutEnd(const Span& span, bool alone, std::vector<DTU_DamagedBlock>& damage) {
    // Only a header that counts the blocks before the cut one whole, the
    // bytes before it where the logger put them.
    // (A cut block whose count nothing tells, its records read on
    // another grid, tells nothing of what followed it.)
    const std::uint64_t bh = file_.blockHeaderSize;
    const bool headerCut = span.length < bh;
    if (!withHeaders_ || declared_ == 0 || stale_ || !alone || (!headerCut && span.damage.framesLost == DTU_FRAMES_UNKNOWN)) return;
    const BlockHead head = headerCut ? BlockHead{} : file_.HeadAt(span.at);
    const bool whole = head.sound;
    const std::uint64_t ends = whole ? span.at + bh + head.stored : span.at;
    std::uint64_t least = 0;
    if (declared_ < ends ||
        !LeastRecords(declared_ - ends, static_cast<std::uint32_t>(bh), file_.recordSize, !packed_ && !head.compressed, &least))
        return;
    const std::uint64_t own = whole ? span.damage.framesLost : 0;
    // (A header that counts up to the cut block counts nothing of what was
    // written behind it: "at least 0" is no count.)
    if (own + least == 0) return;
    damage.push_back({span.number, DTU_DAMAGE_MISSING, span.at, static_cast<std::uint32_t>(std::min<std::uint64_t>(own + least, DTU_FRAMES_UNKNOWN - 1)),
                      DTU_LOST_AT_LEAST, 0});
}

void CardTally::End(std::uint64_t end, std::uint32_t number, bool clean, std::vector<DTU_DamagedBlock>& damage) {
    // Records the header counts beyond those the blocks present hold: blocks
    // cut off at the end or lost inside; how many the logger wrote after it
    // last counted, nothing tells (unless its last block is the last read).
    const std::uint64_t held = withHeaders_ ? end : counted_;  // (a block the end cut, counted whole, is not held whole)
    if (declared_ <= held || stale_) return;
    const std::uint64_t missing = declared_ - held, r = file_.recordSize;
    // Copies the header may count: each put in where the blocks around it
    // go on in time, or in a lost block's place where they leave a gap; a
    // gap elsewhere is a block lost that nothing sizes.
    // (A header that names the last block read as its last counts records
    // lost before it, in the bytes the file holds there: more than those is
    // a length overwritten.)
    const bool lastNamed = lastBlock_ != 0 && lastBlock_ == lastAt_;  // the header names the last block read as its last
    bool counts = clean && !withHeaders_ && missing % r == 0 && (!lastNamed || missing <= lastAt_);
    std::uint64_t atGaps = 0, putIn = 0;
    for (const CopySeen& c : copies_) {
        counts = counts && c.told;
        (c.gap ? atGaps : putIn) += c.bytes;
    }
    for (std::size_t k = 1; counts && !copies_.empty() && k < order_.size(); ++k)
        counts = std::any_of(copies_.begin(), copies_.end(), [&](const CopySeen& c) { return c.before == k - 1; }) ||
                 GoesOn(ViewAt(file_, order_[k - 1]), ViewAt(file_, order_[k]));
    if (counts && atGaps == 0 && missing <= putIn) return;  // it counted the copies put in
    counts = counts && (copies_.empty() || (putIn == 0 && missing == atGaps));
    damage.push_back({number, DTU_DAMAGE_MISSING, end, counts ? static_cast<std::uint32_t>(missing / r) : DTU_FRAMES_UNKNOWN,
                      counts && !lastNamed ? std::uint32_t{DTU_LOST_AT_LEAST} : 0u, 0});
    // (The frames of the blocks whose places copies took are those counted.)
    for (const CopySeen& c : copies_)
        if (counts) damage.push_back({c.number, DTU_DAMAGE_DUPLICATE, c.at, 0, 0, c.bytes});
}

bool CardTally::EndsBefore(const Span& span, std::uint64_t size) const {
    return span.kind == Span::kDamage && span.damage.kind == DTU_DAMAGE_ZEROS && span.at + span.length >= size &&
           declared_ != 0 && !stale_ && copies_.empty() && counted_ == declared_ && lastBlock_ < span.at;
}

// ---- records the file holds twice ---------------------------------------------------------------

std::uint64_t CardTally::Common(std::uint64_t x, std::uint64_t d, std::uint64_t limit, bool back) {
    // File offsets: the file header's bytes are no copy of anything here.
    const std::uint64_t h = file_.headerSize, end = h + file_.Size();
    std::array<std::uint8_t, Card::kSector> chunk;
    std::uint64_t n = 0;
    while (n < limit) {
        const std::uint64_t room = back ? (x - n >= h + d ? x - n - h - d : 0) : (x + n < end ? end - x - n : 0);
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>({Card::kSector, room, limit - n}));
        if (k == 0) break;
        const std::uint64_t at = back ? x - n - k : x + n;
        std::memcpy(chunk.data(), file_.Bytes(at - h, k), k);
        const std::uint8_t* other = file_.Bytes(at - h - d, k);
        std::size_t same = 0;
        if (back)
            while (same < k && chunk[k - 1 - same] == other[k - 1 - same]) ++same;
        else
            while (same < k && chunk[same] == other[same]) ++same;
        n += same;
        if (same < k) break;
    }
    compared_ += n;
    return n;
}

int CardTally::CardCopy(std::uint64_t from, std::uint64_t to, std::uint64_t distance,
                         std::pair<std::uint64_t, std::uint64_t>* extent) {
    // A copy's bytes run on past the records or block found: into the
    // record it began or ended in, across block headers. So far and no further.
    if (from < file_.headerSize + distance) return 0;
    from -= Common(from, distance, Card::kCopyFarthest, true);
    to += Common(to, distance, Card::kCopyFarthest, false);
    // (A copy of the file's first bytes begins with its header, which the data hold not.)
    const std::uint64_t h = file_.headerSize;
    if (from == h + distance && from >= 3 * h && file_.FileHeaderAt(from - 2 * h)) from -= h;
    // Bytes beside a copy may equal it by chance: its edge lies a little
    // inside what is equal. A card copies whole sectors: both its edges lie
    // on them, or one and it runs a sector long (records a bus repeats, its
    // clock set back, are equal a few records at a time).
    const std::uint64_t slack = file_.recordSize, up = (from + Card::kSector - 1) / Card::kSector * Card::kSector,
                        down = to / Card::kSector * Card::kSector;
    const bool begins = up - from < slack, ends = to - down < slack;
    if (extent) *extent = {begins ? up : from, ends ? down : to};
    // (Equal bytes that hold no whole sector between its edges are none:
    // a few bytes at a sector's start alike by chance, a record's zeros.)
    return begins && ends && up < down ? 2 : (begins || ends) && to - from >= Card::kSector ? 1 : 0;
}

std::array<std::uint64_t, 3> CardTally::CopyOver(std::uint64_t from, std::uint64_t to) {
    // A copy begins on a sector, at or a little before the records it made
    // none; what it copies lies whole sectors before it, its first bytes
    // the like of those at the edge, the nearest first.
    constexpr std::size_t kLooked = 32;
    const std::uint64_t h = file_.headerSize, sector = Card::kSector;
    // (The sectors within reach are found by the hash of their first bytes,
    // held as the edge moves back: compared with every sector within reach,
    // each edge of a long run of damage would read the megabyte before it again.)
    std::unordered_map<std::uint64_t, std::deque<std::uint64_t>> starts;  // hash -> file offsets of sector starts, highest first
    std::uint64_t low = 0, high = 0;  // the sector starts held, [low, high], when held
    bool held = false;
    auto hashAt = [&](std::uint64_t s) { return HashOfBytes(file_.Bytes(s - h, kLooked), kLooked); };
    auto drop = [&](std::uint64_t s) {  // (the highest held: the first of its hash)
        const auto it = starts.find(hashAt(s));
        it->second.pop_front();
        if (it->second.empty()) starts.erase(it);
    };
    compared_ = 0;
    for (std::uint64_t edge = (h + to) / sector * sector; edge + 2 * sector > h + from && edge >= h + sector; edge -= sector) {
        if (edge - h + kLooked > file_.Size()) continue;
        std::array<std::uint8_t, kLooked> here;
        std::memcpy(here.data(), file_.Bytes(edge - h, kLooked), kLooked);
        // The starts within reach (a sector at least: the edge lies a sector past the file's start).
        const std::uint64_t span = std::min(edge - h, Card::kCopyFarthest);
        const std::uint64_t first = edge - span / sector * sector, last = edge - sector;
        // Those above reach go, those come within it are held. (The edge
        // moves a sector at a time: one start goes at most, and one stays.)
        for (; held && high > last; high -= sector) drop(high);
        if (!held) {
            // (Read at once when the first are held.)
            const std::uint8_t* before = file_.Bytes(first - h, last + kLooked - first);
            for (std::uint64_t s = last; s >= first && s <= last; s -= sector)
                starts[HashOfBytes(before + (s - first), kLooked)].push_back(s);
            low = first;
            high = last;
            held = true;
        }
        for (; low > first; low -= sector) starts[hashAt(low - sector)].push_back(low - sector);
        const auto it = starts.find(HashOfBytes(here.data(), kLooked));
        if (it == starts.end()) continue;
        const std::deque<std::uint64_t> candidates = it->second;  // (following a candidate reads the window)
        for (const std::uint64_t s : candidates) {
            if (compared_ >= Card::kCopyCompared) break;
            std::pair<std::uint64_t, std::uint64_t> extent;
            if (std::memcmp(here.data(), file_.Bytes(s - h, kLooked), kLooked) != 0 || !CardCopy(edge, edge + kLooked, edge - s, &extent) ||
                extent.second <= h + from || extent.first >= h + to)
                continue;
            return {extent.first - h, extent.second - h, edge - s};
        }
    }
    return {0, 0, 0};
}

void CardTally::Index() {
    indexed_ = true;
    const std::uint64_t r = file_.recordSize;
    for (const auto& [at, count] : grids_)
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint8_t* record = file_.Bytes(at + k * r, r);
            if (!AllZero(record, r)) records_.Add(HashOfBytes(record, r), at + k * r);
        }
    grids_.clear();
    grids_.shrink_to_fit();
}

std::vector<bool> CardTally::Repeats(const std::uint8_t* data, std::uint64_t at, std::uint64_t count) {
    const std::uint64_t r = file_.recordSize;
    if (!indexed_) {
        // A file whose times never go back holds no copy of its own records.
        // Only the clock's times tell: those of records with a frame's
        // shape that go on from the one before or into the one after
        // within seconds, as a bus's frames do (a copy's as much as the
        // frames after a clock set back). A record of other bytes, its
        // time zeros or anything at all, leaps away from those beside it:
        // were it heard, every record read after it would be looked up
        // among all those read before.
        bool back = false;
        // (Held apart from the tally while every record is looked at: the
        // records' bytes could be any of its words to the compiler.)
        const RecordRules rules = file_.rules;
        std::uint64_t newest = newest_, lastShaped = lastShaped_;
        bool shaped = shaped_, lastHeard = lastHeard_;
        auto heard = [&](std::uint64_t t) {
            back = back || t < newest;
            newest = std::max(newest, t);
        };
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint8_t* record = data + k * r;
            if (AllZero(record, r) || NoTime(record, rules) || !CardFile::Shaped(record, rules)) continue;
            const std::uint64_t t = RecordTime(record, rules);
            const bool goesOn = shaped && CloseBy(lastShaped, t, rules);
            if (goesOn && !lastHeard) heard(lastShaped);
            if (goesOn) heard(t);
            shaped = true;
            lastShaped = t;
            lastHeard = goesOn;
        }
        newest_ = newest;
        lastShaped_ = lastShaped;
        shaped_ = shaped;
        lastHeard_ = lastHeard;
        if (!back) {
            grids_.emplace_back(at, count);
            return {};
        }
        Index();
    }
    std::vector<std::uint64_t> apart(count, 0);  // per record, how far before it the record it repeats lies (0: none)
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint8_t* record = data + k * r;
        if (AllZero(record, r)) continue;  // zeros are no copy of anything
        const std::uint64_t hash = HashOfBytes(record, r), here = at + k * r;
        std::uint64_t distance = 0;
        bool known = false;
        records_.Find(hash, [&](std::uint64_t seenAt) {
            known = known || seenAt == here;
            // Equal bytes alone prove nothing: a bus repeats frames, and a
            // clock set back gives them the times they had. Only a card's
            // copy, whole sectors after what it copies, is no frames.
            if (seenAt >= here || (here - seenAt) % Card::kSector != 0 || distance != 0) return false;
            const std::uint8_t* other = seenAt >= at ? data + (seenAt - at) : file_.Bytes(seenAt, r);
            if (std::memcmp(other, record, r) == 0) distance = here - seenAt;
            return false;
        });
        apart[k] = distance;
        if (!known) records_.Add(hash, here);
    }
    // (Only runs of two records or more at one distance.)
    std::vector<bool> repeats(count, false);
    const std::uint64_t h = file_.headerSize;
    for (std::size_t k = 0; k < count;) {
        if (apart[k] == 0) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < count && apart[end] == apart[k]) ++end;
        // (With one edge on a sector, what it copied leaps from the record
        // before it, back in time or on over the frames of a clock set back:
        // records a bus repeats, its clock set back, go on.)
        std::pair<std::uint64_t, std::uint64_t> extent;
        const int edges = end - k >= 2 ? CardCopy(h + at + k * r, h + at + end * r, apart[k], &extent) : 0;
        const std::size_t a = edges == 0 || extent.first <= h + at ? 0 : static_cast<std::size_t>((extent.first - h - at) / r);
        if (Judged(Rule::kRecordsCopied,
                   edges == 2 || (edges == 1 && a > 0 &&
                                  !CloseBy(RecordTime(data + (a - 1) * r, file_.rules), RecordTime(data + k * r, file_.rules), file_.rules)))) {
            // Every record the copied bytes reach is none of this place's frames.
            const std::size_t b = std::min<std::size_t>(count, static_cast<std::size_t>((extent.second - h - at + r - 1) / r));
            std::fill(repeats.begin() + static_cast<std::ptrdiff_t>(a), repeats.begin() + static_cast<std::ptrdiff_t>(b), true);
            end = std::max(end, b);
        }
        k = end;
    }
    return repeats;
}

void CardTally::Hear(const std::uint8_t* data, std::uint64_t count, std::size_t ringStart, const Span& span) {
    // The bus's quiet: its largest step forward from frame to frame, blocks
    // and rings read in the order of their times, short of a clock set
    // (damage makes it larger, never smaller).
    if (span.start != busOf_) busStep_ = busLast_ = busQuiet_ = busQuietMost_ = busHeard_ = 0, busOf_ = span.start;  // a recording joined: another bus
    const RecordRules& rules = file_.rules;
    const std::uint64_t r = file_.recordSize, closeBy = Card::kCloseBySeconds * rules.second;
    std::uint64_t step = busStep_, last = busLast_;
    auto hear = [&](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t k = from; k < to; ++k) {
            const std::uint64_t t = RecordTime(data + k * r, rules);
            if (last != 0 && t >= last) busSteps_[busHeard_++ % busSteps_.size()] = t - last;
            if (last != 0 && t > last) {
                if (t - last < closeBy) step = std::max(step, t - last);
                if (t - last > busQuietMost_) busQuiet_ = std::exchange(busQuietMost_, t - last);
                else busQuiet_ = std::max(busQuiet_, t - last);
            }
            last = t;
        }
    };
    const std::uint64_t oldest = ringStart < count ? ringStart : 0;
    hear(oldest, count);
    hear(0, oldest);
    busStep_ = step;
    busLast_ = last;
}

std::vector<BadRun> CardTally::Sift(const std::uint8_t* data, std::uint64_t count, std::uint64_t at, bool sealed,
                                    std::size_t ringStart, const Span& span) {
    Hear(data, count, ringStart, span);
    const std::uint64_t r = file_.recordSize, h = file_.headerSize;
    if (sealed) {
        if (span.Other(at, count * r)) return {BadRun{0, static_cast<std::size_t>(count), false, false, true}};
        return SiftRecords(data, count, file_.rules, true);
    }
    const Edge before = span.before, after = span.after;
    std::vector<bool>& notFrames = notFrames_;
    if (std::vector<bool> repeats = Repeats(data, at, count); repeats.empty())
        notFrames.assign(count, false);
    else
        notFrames.swap(repeats);
    notFrames.resize(count);
    for (std::uint64_t k = 0; k < count && !span.others.empty(); ++k)
        notFrames[k] = notFrames[k] || span.Other(at + k * r, r);
    std::vector<std::uint64_t> heard(busSteps_.begin(), busSteps_.begin() + static_cast<std::ptrdiff_t>(std::min(busHeard_, busSteps_.size())));
    const std::uint64_t quiet = QuietOf(heard);
    // (The two looks at the records' cluster edges tell the bus's steps once.)
    // (A quiet bus's step as heard: the upper quartile of its steps, where
    // it is past seconds.)
    const std::uint64_t quietStep = CloseStep(quiet / 2, file_.rules) ? 0 : quiet / 2;
    std::vector<std::uint64_t> stepsTold;
    auto markClusters = [&](const std::vector<BadRun>& damage, bool regridded, const std::uint8_t* next) {
        // (Where the spans around told where other bytes lie, the records'
        // own seams tell no more: a break beside damage is theirs.)
        if (span.others.empty())
            MarkClustersOutOfPlace(data, count, h + at, file_.rules, ringStart, before, after, notFrames, damage, regridded, next,
                                   std::max(busStep_, quietStep), &stepsTold);
    };
    auto sift = [&] { return SiftRecords(data, count, file_.rules, false, ringStart, &notFrames, before, after, h + at, quiet); };
    markClusters({}, false, nullptr);
    std::vector<BadRun> bad = sift();
    sifted_ = notFrames;
    // Records read off their grid where a card put the file's own bytes:
    // the copy's bytes tell which records it reaches. Its next sectors may
    // hold what followed the bytes it copied (which it copied over), read
    // off this grid too: as far as they go on from the copy in time.
    // Records whose grid was found after damage: the damage may be a copy
    // that reaches into the first of them.
    // A copy that ran over what it copied on to the end of the records
    // before (past a header) goes on here.
    std::vector<BadRun> looked = bad;
    if (span.kind == Span::kRecords) looked.push_back({0, 1});
    const bool goesOn = carry_ != 0 && at >= carry_ && at <= carry_ + file_.blockHeaderSize + r;
    if (goesOn) looked.insert(looked.begin(), BadRun{0, 0});
    std::vector<BadRun> reach = bad;  // the damage whose bytes' reach no copy found told
    for (const BadRun& run : looked) {
        if (run.zeros || run.copies) continue;
        std::array<std::uint64_t, 3> copy{at, at, 0};  // (one that ran on from the records before)
        if (run.count != 0) {
            copy = CopyOver(at + run.first * r, at + (run.first + run.count) * r);
            if (copy[1] <= copy[0]) continue;
            std::erase_if(reach, [&](const BadRun& d) { return d.first == run.first && d.count == run.count; });
        }
        const auto [from, to, distance] = copy;
        const std::uint64_t a = from <= at ? 0 : (from - at) / r;
        std::uint64_t b = std::min(count, (to - at + r - 1) / r);
        // (Only a copy that ran over what it copied.)
        // (Sector by sector: the record each next sector begins in.)
        auto sectorEnd = [&] { return std::min(count, ((h + at + b * r) / Card::kSector * Card::kSector + Card::kSector - h - at + r - 1) / r); };
        for (; to - distance >= from && b < count && (b > a || run.count == 0) &&
               OffGridRun(data, count, b, sectorEnd(), b == 0 ? 0 : RecordTime(data + (b - 1) * r, file_.rules), file_.rules) != 0;)
            b = sectorEnd();
        for (std::uint64_t k = a; k < b; ++k) notFrames[k] = true;
        if (b == count && to - distance >= from) carry_ = at + count * r;
    }
    if (goesOn && carry_ <= at) carry_ = 0;
    // A cluster of other bytes begins (or ends) where the times break before the damage found.
    // (The next block's oldest record follows a block's in time.)
    std::array<std::uint8_t, 80> next{};
    const std::uint64_t behind = at + count * r;
    const BlockHead head = file_.HeadAt(behind);
    const bool followed = span.kind == Span::kBlock && head.sound && !head.compressed && r <= next.size() &&
                          behind + file_.blockHeaderSize + head.stored <= file_.Size();
    if (followed)
        std::memcpy(next.data(), file_.Bytes(behind + file_.blockHeaderSize + std::max<std::int64_t>(0, head.RingIn(head.stored, r)) * r, r), r);
    // (A copy's bytes end where they stop being the like of those it
    // copied: the records behind them in its cluster are this place's,
    // whatever the times tell at the cluster's edge, where a bus may pause.)
    markClusters(reach, span.kind == Span::kRecords, followed ? next.data() : nullptr);
    if (notFrames != sifted_) bad = sift();
    // (Its time and more before the edge are whole, but the bytes it uses
    // behind are zeros the logger never wrote: lost, as where the chain
    // holds to the end, not read as a frame it never was.)
    if (const std::uint64_t end = at + count * r, edge = (h + end - 1) / Card::kSector * Card::kSector;
        count != 0 && end == file_.Size() && edge > h + end - r && (bad.empty() || bad.back().first + bad.back().count < count)) {
        const std::uint8_t* last = data + (count - 1) * r;
        const std::uint64_t from = edge - (h + end - r);  // the edge's place in the record
        if (Judged(Rule::kZerosOverLast, from < UsedBytes(last, file_.rules) && AllZero(last + from, r - from) && file_.Shaped(last)))
            bad.push_back(BadRun{static_cast<std::size_t>(count - 1), 1, true, false, false, false});
    }
    // Records the spans around told another place's bytes: what they took
    // the place of, nothing tells.
    for (BadRun& run : bad) run.other = span.Other(at + run.first * r, run.count * r);
    return bad;
}

// ---- the damage named --------------------------------------------------------------------------

void DamageList::NoteFirst(DTU_DamagedBlock d, const std::string& path) {
    std::vector<DTU_DamagedBlock> after;
    after.swap(items_);
    Note(d, 0, path);
    items_.insert(items_.end(), after.begin(), after.end());
}

void DamageList::Note(DTU_DamagedBlock d, std::uint32_t headerSize, const std::string& path) {
    d.offset += headerSize;
    const DamageKindRow& row = DamageKindOf(d.kind);
    if (row.lost != LostPolicy::kCounted) {
        d.framesLost = row.lost == LostPolicy::kNone ? 0u : static_cast<std::uint32_t>(DTU_FRAMES_UNKNOWN);
        d.flags = 0;
    }
    // Behind a refused read nothing ends the data; each range once, a
    // later count of it (what the end told) in the place of the first.
    for (DTU_DamagedBlock& seen : items_) {
        if (seen.kind == DTU_DAMAGE_READ && d.offset + d.length >= seen.offset) return;
        if (seen.offset == d.offset && seen.kind == d.kind) {
            // (What proved a copy stays with it.)
            seen.framesLost = d.framesLost;
            seen.flags = (seen.flags & ~static_cast<std::uint32_t>(DTU_LOST_AT_LEAST)) | d.flags;
            return;
        }
    }
    char lost[32] = "unknown";
    if (d.framesLost != DTU_FRAMES_UNKNOWN)
        std::snprintf(lost, sizeof(lost), "%s%u", d.flags & DTU_LOST_AT_LEAST ? "at least " : "", d.framesLost);
    RS_TRACE("DamageList::Note", "Damaged block! file:%s, block:%u, fileoffset:%" PRIu64 ", length:%" PRIu64 ", %ls, frames lost:%s\n",
             path.c_str(), d.block, d.offset, d.length, row.english, lost);
    // Zeros, records that are no frames and the headers among them, one
    // right after the other, are one damaged range; a file header too, when
    // zeros run on from it.
    auto local = [](std::uint32_t k) { return k == DTU_DAMAGE_ZEROS || k == DTU_DAMAGE_RECORDS || k == DTU_DAMAGE_HEADER; };
    if (!items_.empty() && items_.back().offset + items_.back().length == d.offset &&
        ((local(d.kind) && local(items_.back().kind)) ||
         (d.kind == DTU_DAMAGE_ZEROS && items_.back().kind == DTU_DAMAGE_FILE_HEADER))) {
        DTU_DamagedBlock& last = items_.back();
        const bool records = last.kind == DTU_DAMAGE_RECORDS || d.kind == DTU_DAMAGE_RECORDS;
        if (last.kind != d.kind) last.kind = records ? DTU_DAMAGE_RECORDS : DTU_DAMAGE_ZEROS;
        last.framesLost = last.framesLost == DTU_FRAMES_UNKNOWN || d.framesLost == DTU_FRAMES_UNKNOWN
                              ? DTU_FRAMES_UNKNOWN
                              : last.framesLost + d.framesLost;
        last.flags |= d.flags & DTU_LOST_AT_LEAST;  // (a least count added to stays one)
        last.length += d.length;
        return;
    }
    items_.push_back(d);
}

void DamageList::Refused(std::uint64_t at, std::uint32_t number, std::uint64_t fileSize, const std::string& path) {
    // The blocks were read up to the refused byte: a block that runs into
    // it, or blocks the header counts behind it, are no cut end.
    std::erase_if(items_, [&](const DTU_DamagedBlock& d) {
        const bool end = d.offset + d.length >= at;
        if (end) number = std::min(number, d.block);
        return end;
    });
    Note({number, DTU_DAMAGE_READ, at, DTU_FRAMES_UNKNOWN, 0, fileSize - at}, 0, path);
}

bool DamageList::Get(std::uint32_t index, DTU_DamagedBlock* out) const {
    if (index >= items_.size()) return false;
    *out = items_[index];
    return true;
}

bool DamageList::RaiseCut(const DTU_DamagedBlock& missing) {
    if (missing.kind != DTU_DAMAGE_MISSING || items_.empty() || items_.back().kind != DTU_DAMAGE_CUT) return false;
    DTU_DamagedBlock& cut = items_.back();
    if (missing.framesLost != DTU_FRAMES_UNKNOWN && cut.framesLost != DTU_FRAMES_UNKNOWN)
        cut.framesLost = std::max(cut.framesLost, missing.framesLost);
    return true;
}

bool DamageList::CountCut(const DTU_DamagedBlock& missing) {
    if (items_.empty() || items_.back().kind != DTU_DAMAGE_CUT || missing.framesLost == DTU_FRAMES_UNKNOWN) return false;
    DTU_DamagedBlock& cut = items_.back();
    cut.framesLost = cut.framesLost == DTU_FRAMES_UNKNOWN ? missing.framesLost : std::max(cut.framesLost, missing.framesLost);
    cut.flags = DTU_LOST_AT_LEAST;
    return true;
}

void DamageList::Retitle(std::uint32_t from, std::uint32_t to) {
    if (items_.empty() || items_.front().kind != from) return;
    items_.front().kind = to;
    if (to == DTU_DAMAGE_FILE_HEADER && items_.size() >= 2 && items_[1].kind == DTU_DAMAGE_ZEROS &&
        items_[0].offset + items_[0].length == items_[1].offset) {
        items_[1].offset = items_[0].offset;
        items_[1].length += items_[0].length;
        items_.erase(items_.begin());
    }
}

bool DamageList::OnlyBefore(std::uint32_t kind) const {
    return items_.empty() || std::all_of(items_.begin(), items_.end() - 1, [&](const DTU_DamagedBlock& d) { return d.kind == kind; });
}

bool DamageList::Counted() const {
    // (The block the end cut is the end's own loss; what copies took the
    // end's count tells.)
    return std::none_of(items_.begin(), items_.end(), [](const DTU_DamagedBlock& d) {
        return d.kind != DTU_DAMAGE_CUT && d.kind != DTU_DAMAGE_DUPLICATE &&
               (d.framesLost == DTU_FRAMES_UNKNOWN || (d.flags & DTU_LOST_AT_LEAST));
    });
}

void DamageList::HeaderCount(std::uint64_t items, std::uint64_t held, DTU_DamagedBlock missing) {
    const bool cut = !items_.empty() && items_.back().kind == DTU_DAMAGE_CUT;
    std::uint64_t named = 0;
    bool unknown = false;
    for (std::size_t k = 0; k + (cut ? 1 : 0) < items_.size(); ++k) {
        const DTU_DamagedBlock& d = items_[k];
        if (d.framesLost == DTU_FRAMES_UNKNOWN) unknown = true;
        else named += d.framesLost, unknown = unknown || (d.flags & DTU_LOST_AT_LEAST);
    }
    if (!Judged(Rule::kHeaderCount, items > held + named)) return;
    DTU_DamagedBlock& count = cut ? items_.back() : items_.emplace_back(missing);
    count.framesLost = static_cast<std::uint32_t>(std::min<std::uint64_t>(items - held - named, DTU_FRAMES_UNKNOWN - 1));
    count.flags = unknown ? static_cast<std::uint32_t>(DTU_LOST_AT_LEAST) : 0u;
}

bool DamageList::Any(std::uint32_t kind) const {
    return std::any_of(items_.begin(), items_.end(), [&](const DTU_DamagedBlock& d) { return d.kind == kind; });
}

}  // namespace recstore
