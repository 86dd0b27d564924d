#include "recfiles/recstore/WinFileEx.h"

#include "platform/SystemTime.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"
#include "recfiles/recstore/WordTicks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>

namespace recstore {

namespace {

int Digits(const char* text, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Where a span's records begin (a payload offset), and the bytes of them
// read (none of damage; zeros found at a span's end not among them).
std::uint64_t RecordsAt(const Span& s) { return s.kind == Span::kBlock ? s.at + CWinFileEx::kBlockHeaderSize : s.at; }
std::uint64_t RecordBytes(const Span& s) { return s.kind == Span::kDamage ? 0 : s.kind == Span::kBlock ? s.head.stored : s.length - s.zeros; }

}  // namespace

CWinFileEx::CWinFileEx() {
    headerSize = kHeaderSize;
    blockHeaderSize = kBlockHeaderSize;
    recordSize = kRecordSize;
    quickAt = kBlockHeaderSize - 1;  // (the length's last byte: no block reaches 64 MiB)
    quickMost = static_cast<std::uint8_t>(Card::kMaxBlock >> 24);
    rules.size = kRecordSize;
}

CWinFileEx::~CWinFileEx() { CWinFileEx::Close(); }

bool CWinFileEx::Open(const DTU_OpenParams* params) {
    // A reopen starts from nothing, also without a Close in between.
    Close();
    damage_.Clear();
    return CWinFile::Open(params);
}

std::uint64_t CWinFileEx::TimeFromFileName(const std::string& path) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    const std::size_t dot = std::min(name.rfind('.'), name.size());
    const std::string stem = name.substr(0, dot), ext = name.substr(dot);
    if (ext != ".CRF" && ext != ".crf") return 0;
    // The calendar fields (`d` a digit): the whole name before the dot, or
    // the end of it. Each field's place in the pattern.
    static const struct {
        const char* pattern;
        bool whole;
        std::size_t at[6];
    } kForms[] = {{"dddddddddddddd", true, {0, 4, 6, 8, 10, 12}}, {"dddd-dd-dd_dd-dd-dd", false, {0, 5, 8, 11, 14, 17}}};
    for (const auto& form : kForms) {
        const std::size_t n = std::strlen(form.pattern);
        if (form.whole ? stem.size() != n : stem.size() < n) continue;
        const char* text = stem.data() + stem.size() - n;
        if (!std::equal(text, text + n, form.pattern, [](char c, char p) { return p == 'd' ? c >= '0' && c <= '9' : c == p; }))
            continue;
        const std::int64_t seconds = plat::UtcToSeconds(plat::MakeSystemTime(
            Digits(text + form.at[0], 4), Digits(text + form.at[1], 2), Digits(text + form.at[2], 2),
            Digits(text + form.at[3], 2), Digits(text + form.at[4], 2), Digits(text + form.at[5], 2)));
        return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds) * 1000;
    }
    return 0;
}

BlockHead CWinFileEx::Head(const std::uint8_t* bytes) const {
    BlockHead head;
    const std::uint32_t offs = GetLe32(bytes), len = GetLe32(bytes + 4);
    head.stored = head.records = len;
    head.offs = offs;
    head.sound = len != 0 && len % kRecordSize == 0 && len <= Card::kMaxBlock;
    return head;
}

const std::uint8_t* CWinFileEx::Bytes(std::uint64_t at, std::size_t n) {
    if (at + n <= payload_.size()) return payload_.data() + at;
    // (Past what is held the file holds zeros.)
    beyond_.Reserve(n);
    const std::size_t held = at < payload_.size() ? static_cast<std::size_t>(payload_.size() - at) : 0;
    if (held != 0) std::memcpy(beyond_.data(), payload_.data() + at, held);
    std::memset(beyond_.data() + held, 0, n - held);
    return beyond_.data();
}

std::uint64_t CWinFileEx::TrailingZeros(std::uint64_t size) {
    std::vector<std::uint8_t> chunk(Card::kSearchBytes);
    std::uint64_t x = size;
    while (x > 0 && Going(size - x)) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), x));
        if (ReadUpTo(kHeaderSize + x - n, chunk.data(), n) < n) return 0;  // (a refused read: read as it is)
        const std::size_t k = ZerosBehind(chunk.data(), n);
        x -= k;
        if (k < n) break;
    }
    return size - x;
}

bool CWinFileEx::Records(std::uint64_t at, const BlockHead& head, std::vector<std::uint8_t>& out) {
    const std::uint64_t data = at + kBlockHeaderSize;
    const std::uint64_t slots = std::min<std::uint64_t>(head.stored, size_ - std::min(size_, data)) / kRecordSize;
    const std::uint64_t first = static_cast<std::uint64_t>(std::max<std::int64_t>(0, head.RingIn(slots * kRecordSize, kRecordSize)));
    out.resize(slots * kRecordSize);
    const std::uint8_t* records = Bytes(data, slots * kRecordSize);
    for (std::uint64_t k = 0; k < slots; ++k)
        std::memcpy(out.data() + k * kRecordSize, records + (first + k) % slots * kRecordSize, kRecordSize);
    return true;
}

std::uint64_t CWinFileEx::StartOf(const std::uint8_t* header, bool* secondsLost) {
    const std::uint64_t time = GetLe64(header + 8);
    const std::int64_t seconds = static_cast<std::int32_t>(GetLe32(header + 20));
    const bool lost = std::abs(seconds) > Card::kMaxSecondsWord;
    if (secondsLost) *secondsLost = lost;
    if (time < Card::kMinStartMs || time >= Card::kMaxStartMs) return 0;
    return time + static_cast<std::uint64_t>(lost ? 0 : seconds * 1000);
}

bool CWinFileEx::HeaderIn(const std::uint8_t* bytes, std::uint64_t room) const {
    if (room < kHeaderSize + kBlockHeaderSize || GetLe16(bytes + 2) != 2) return false;
    const BlockHead first = Head(bytes + kHeaderSize);
    return StartOf(bytes) != 0 && first.sound && first.RingIn(first.stored, kRecordSize) >= 0 &&
           kHeaderSize + kBlockHeaderSize + first.stored <= room;
}

bool CWinFileEx::FileHeaderAt(std::uint64_t at) {
    // A second recording's header where a block's should be: its own start,
    // and a block behind it.
    return at + kHeaderSize + kBlockHeaderSize <= size_ && HeaderIn(Bytes(at, kHeaderSize + kBlockHeaderSize), size_ - at);
}

bool CWinFileEx::JoinedAt(std::uint64_t at) {
    // (The file's own header again is a copy of it: no second recording
    // starts at the same millisecond.)
    return FileHeaderAt(at) && std::memcmp(Bytes(at, kHeaderSize), ownHeader_, kHeaderSize) != 0;
}

bool CWinFileEx::ReadNear(std::uint64_t offset, void* out, std::size_t size) {
    if (offset < nearAt_ || offset + size > nearAt_ + nearHeld_) {
        // The sectors around the bytes asked for. (A refusal among those not
        // asked for is none of this read's: the bytes asked for are read
        // again alone, and a refusal then is theirs.)
        // (And the sector after them: the span's walk asks next for the
        // bytes just behind, the next block's header and its oldest word.)
        const std::uint64_t from = offset / kNearPage * kNearPage;
        const std::size_t n = static_cast<std::size_t>((offset + size + 2 * kNearPage - 1) / kNearPage * kNearPage - from);
        const std::uint64_t refused = refusedAt_.load(std::memory_order_relaxed);
        near_.resize(std::max(near_.size(), n));
        nearAt_ = from;
        nearHeld_ = ReadUpTo(from, near_.data(), n);
        refusedAt_.store(refused, std::memory_order_release);
        if (offset + size > nearAt_ + nearHeld_) {
            nearHeld_ = 0;
            return ReadAt(offset, out, size);
        }
    }
    std::memcpy(out, near_.data() + (offset - nearAt_), size);
    return true;
}

bool CWinFileEx::ReadPlaced(std::uint64_t offset, void* out, std::size_t size) {
    if (swapped_ == 0) return size <= kNearPage ? ReadNear(offset, out, size) : ReadAt(offset, out, size);
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const std::uint64_t cluster = offset / Card::kCluster * Card::kCluster;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, cluster + Card::kCluster - offset));
        const std::uint64_t from = cluster == 0 ? offset + swapped_ : cluster == swapped_ ? offset - swapped_ : offset;
        if (!ReadAt(from, bytes, n)) return false;
        offset += n;
        bytes += n;
        size -= n;
    }
    return true;
}

std::uint64_t CWinFileEx::SwappedCluster(const std::uint8_t* first) {
    constexpr std::uint64_t kCluster = Card::kCluster;
    if (GetLe16(first + 2) == 2 && StartOf(first) != 0) return 0;  // (the file's own header)
    // The first cluster past the file's first that begins with a header
    // whose block fits the file from its start (and has one behind it: the
    // records behind the swap tell it).
    std::uint8_t raw[kHeaderSize + kBlockHeaderSize];
    std::uint64_t c = kCluster;
    for (;; c += kCluster) {
        if (c + 2 * kCluster > realSize_ || !ReadAt(c, raw, sizeof(raw))) return 0;
        if (HeaderIn(raw, realSize_)) break;
    }
    // The records on the chain from the file's first block, the clusters in
    // their place, go on from each other across each edge the swap made.
    swapped_ = c;
    std::uint8_t bytes[kRecordSize];
    const bool proven = GoesOnAcross(kHeaderSize, {kCluster, c, c + kCluster}, realSize_, [&](std::uint64_t at, std::size_t n) {
        return ReadPlaced(at, bytes, n) ? bytes : nullptr;
    });
    swapped_ = 0;
    return Judged(Rule::kSwapped, proven) ? c : 0;
}

void CWinFileEx::SwapClusters(std::uint64_t a, std::uint64_t b) {
    std::swap_ranges(payload_.data() + (a - kHeaderSize), payload_.data() + (a - kHeaderSize + Card::kCluster),
                     payload_.data() + (b - kHeaderSize));
}

bool CWinFileEx::GoesOnAcross(std::uint64_t from, std::vector<std::uint64_t> edges, std::uint64_t size,
                              const std::function<const std::uint8_t*(std::uint64_t, std::size_t)>& bytes) {
    const std::uint64_t reach = (Card::kStepsAround + 1) * kRecordSize;
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // The records within so many of each edge, in the order written (each
    // with its place in that order, and its side of the edge).
    struct Near {
        std::uint64_t written, time;
        bool after;
    };
    std::vector<std::vector<Near>> near(edges.size());
    std::uint64_t written = 0;
    for (std::uint64_t at = from; at + kBlockHeaderSize <= size && at < edges.back() + reach;) {
        const std::uint8_t* header = bytes(at, kBlockHeaderSize);
        if (header == nullptr) break;
        const BlockHead head = Head(header);
        const std::int64_t ring = head.RingIn(head.stored, kRecordSize);
        const std::uint64_t data = at + kBlockHeaderSize, slots = head.stored / kRecordSize;
        if (!head.sound || ring < 0) break;  // (the chain proves nothing beyond)
        // (Of a block the end cut, the records it holds.)
        for (std::uint64_t k = 0; k < slots; ++k, ++written) {
            const std::uint64_t place = data + (static_cast<std::uint64_t>(ring) + k) % slots * kRecordSize;
            for (std::size_t i = 0; i < edges.size() && place + kRecordSize <= size; ++i) {
                if (place + reach < edges[i] || place >= edges[i] + reach) continue;
                const std::uint8_t* record = bytes(place, kRecordSize);
                if (record == nullptr || !Shaped(record)) return false;
                near[i].push_back({written, Time(record), place + kRecordSize > edges[i]});
            }
        }
        at = data + head.stored;
    }
    for (const std::vector<Near>& records : near) {
        const std::size_t after = static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [](const Near& n) { return n.after; }));
        if (after < Card::kStepsAround / 2 || records.size() - after < Card::kStepsAround / 2) return false;
        // (A ring whose write position lies at the edge tells nothing of it.)
        std::uint64_t step = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> crossing;  // the times of the records written across it
        for (std::size_t k = 1; k < records.size(); ++k) {
            const Near &x = records[k - 1], &y = records[k];
            if (y.written != x.written + 1) continue;
            if (y.time < x.time) return false;
            if (x.after != y.after) crossing.emplace_back(x.time, y.time);
            else if (CloseStep(y.time - x.time, rules)) step = std::max(step, y.time - x.time);
        }
        if (crossing.empty()) return false;
        for (const auto& [a, b] : crossing)
            if (!GoesOnBy(a, b, 1, step)) return false;
    }
    return true;
}

std::pair<std::uint64_t, std::uint64_t> CWinFileEx::SwappedPair(const std::vector<Span>& spans) {
    constexpr std::uint64_t kCluster = Card::kCluster;
    const std::uint64_t reach = (Card::kStepsAround + 1) * kRecordSize;
    // The damage named, file offsets: its ranges, the records read on a
    // grid after it, and the bytes of other places its records were judged
    // to lie in.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> named;
    for (const Span& span : spans) {
        const std::uint64_t end = span.at + (span.kind == Span::kBlock ? kBlockHeaderSize + span.head.stored : span.length);
        if (span.kind != Span::kBlock) named.emplace_back(kHeaderSize + span.at, kHeaderSize + end);
        if (span.before != Edge::None) named.emplace_back(kHeaderSize + span.at, kHeaderSize + span.at);
        if (span.after != Edge::None) named.emplace_back(kHeaderSize + end, kHeaderSize + end);
        for (const auto& [a, b] : span.others) named.emplace_back(kHeaderSize + a, kHeaderSize + b);
    }
    // The clusters (past the first, whole in what is held) damage lies at
    // an edge of. (Damage at many clusters is no swap of two: the look
    // ends there, whatever the file's length.)
    constexpr std::size_t kMostClusters = 2 * Card::kClustersAway;
    std::vector<std::uint64_t> clusters;
    auto distinct = [&] {
        std::sort(clusters.begin(), clusters.end());
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
        return clusters.size();
    };
    for (const auto& [a, b] : named) {
        // (Each edge within reach of the range: a cluster's first, or the one behind it.)
        for (std::uint64_t edge = (a > reach ? a - reach : 0) / kCluster * kCluster + kCluster; edge < b + reach; edge += kCluster) {
            for (const std::uint64_t c : {edge - kCluster, edge})
                if (c >= kCluster && c + kCluster <= kHeaderSize + payload_.size()) clusters.push_back(c);
            if (clusters.size() > 4 * kMostClusters && distinct() > kMostClusters) return {0, 0};
        }
    }
    if (distinct() < 2 || clusters.size() > kMostClusters) return {0, 0};
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        for (std::size_t j = i + 1; j < clusters.size(); ++j) {
            const std::uint64_t a = clusters[i], b = clusters[j];
            // The edges the swap made, payload offsets; the last block the
            // walk laid far enough before the first for its records.
            std::vector<std::uint64_t> edges = {a, a + kCluster, b, b + kCluster};
            std::erase_if(edges, [&](std::uint64_t e) { return e >= kHeaderSize + size_; });
            for (std::uint64_t& e : edges) e -= kHeaderSize;
            std::uint64_t from = ~0ull;
            for (auto s = std::partition_point(spans.begin(), spans.end(),
                                               [&](const Span& span) { return span.at + kBlockHeaderSize + reach <= edges.front(); });
                 s != spans.begin() && from == ~0ull;)
                if ((--s)->kind == Span::kBlock && s->start == 0) from = s->at;
            auto held = [&](std::uint64_t at, std::size_t n) { return at + n <= payload_.size() ? payload_.data() + at : nullptr; };
            if (from == ~0ull || GoesOnAcross(from, edges, payload_.size(), held)) continue;
            SwapClusters(a, b);
            const bool proven = GoesOnAcross(from, edges, payload_.size(), held);
            SwapClusters(a, b);
            if (Judged(Rule::kSwapped, proven)) return {a, b};
        }
    }
    return {0, 0};
}

bool CWinFileEx::Close() {
    nearAt_ = nearHeld_ = 0;
    headerLoaded_ = false;
    payloadLoaded_ = false;
    size_ = 0;
    swapped_ = 0;
    runs_.clear();
    run_ = 0;
    return CWinFile::Close();
}

bool CWinFileEx::GetParam(std::uint32_t id, std::uint32_t* out) {
    if (!out) return false;
    if (id == DTU_GETPARAM_V2_RECORD_BYTES) {
        if (!payloadLoaded_) return false;
        std::uint64_t bytes = 0;
        for (const Run& run : runs_) bytes += run.to - run.from;
        *out = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
        return true;
    }
    if (id != DTU_GETPARAM_V2_SECONDS) return false;
    *out = static_cast<std::uint32_t>(storedLst_);
    return true;
}

bool CWinFileEx::GetVer2HeaderInfo(DTU_Ver2Header* out) {
    if (!headerLoaded_ && !LoadHeader()) return false;
    *out = header_;
    return true;
}

std::uint64_t CWinFileEx::WalkBlockHeaders(std::uint64_t* last) {
    std::uint64_t offset = kHeaderSize, counted = 0, blocks = 0;
    std::uint8_t raw[kBlockHeaderSize];
    *last = kHeaderSize;
    while (offset < realSize_ && ReadPlaced(offset, raw, sizeof(raw))) {
        *last = offset;
        std::uint64_t len = GetLe32(raw + 4);
        std::uint64_t unaccounted = realSize_ - kHeaderSize - kBlockHeaderSize - counted;
        if (len == 0 || len > unaccounted) len = unaccounted;
        counted += len;
        ++blocks;
        offset += kBlockHeaderSize + len;
    }
    return blocks;
}

void CWinFileEx::RepairLength() {
    if (realSize_ < kHeaderSize + kBlockHeaderSize) {
        header_.len = 0;
        return;
    }
    // Only the number of blocks matters: each costs 8 bytes of the payload.
    std::uint64_t last = 0;
    const std::uint64_t blocks = WalkBlockHeaders(&last);
    header_.len = static_cast<std::uint32_t>(realSize_ - kHeaderSize - kBlockHeaderSize * blocks);
}

bool CWinFileEx::LoadHeader() {
    static const char* const kFn = "CWinFileEx::GetVer2HeaderInfo";
    damage_.Clear();  // of the file opened before, also when this one has no header
    std::uint8_t raw[kHeaderSize];
    if (!ReadAt(0, raw, kHeaderSize)) return false;
    // (The file is read with its first cluster in its place, once its
    // records prove where it went: the swap is named at both clusters, none
    // lost.)
    swapped_ = SwappedCluster(raw);
    if (swapped_ != 0) {
        if (!ReadPlaced(0, raw, kHeaderSize)) return false;
        damage_.Note({1, DTU_DAMAGE_SWAPPED, 0, 0, 0, Card::kCluster}, 0, path_);
        RS_TRACE(kFn, "File: %s, first cluster swapped with the one at %" PRIu64 "\n", path_.c_str(), swapped_);
    }
    std::memcpy(ownHeader_, raw, kHeaderSize);
    header_.type = GetLe16(raw);
    header_.ver = GetLe16(raw + 2);
    header_.len = GetLe32(raw + 4);
    header_.time = GetLe64(raw + 8);
    header_.fst = GetLe32(raw + 16);
    header_.lst = static_cast<std::int32_t>(GetLe32(raw + 20));
    storedLen_ = header_.len;
    storedFst_ = header_.fst;
    RS_TRACE(kFn, "File: %s[size:%u]\n", path_.c_str(), fileSize_);
    RS_TRACE(kFn,
             "Fileheader raw type:0x%04X, ver:0x%04X, len:%u[0x%08X], time:%" PRIu64 "[0x%" PRIX64
             "], fst:%u[0x%08X], lst:%d[0x%08X]\n",
             header_.type, header_.ver, header_.len, header_.len, header_.time, header_.time, header_.fst,
             header_.fst, header_.lst, static_cast<unsigned>(header_.lst));

    header_.ver = 2;
    if (header_.len == 0 || header_.len >= realSize_) RepairLength();
    if (!GetTimeRange()) return false;
    if (header_.time == 0) {
        // No start: every frame's time counts from the earliest one read,
        // on the loggers' clock's first day, a time every output can write
        // (a time before it has no calendar date, and would leave the frames
        // none). The frames read first need not be the earliest: a ring
        // whose write position was lost with the start is read from where
        // its records lie, its oldest behind its newest. (The payload is
        // read now, to find that frame.)
        if (!LoadPayload()) return false;
        // (With no frame, there is no start to lose: the header is named as any other.)
        if (runs_.empty()) damage_.Retitle(DTU_DAMAGE_NO_START, DTU_DAMAGE_FILE_HEADER);
        const std::int64_t earliest = EarliestTicks();
        // The start's millisecond at or before that frame (a word counts 100 us).
        const std::int64_t earliestMs = earliest >= 0 ? earliest / 10 : -((-earliest + 9) / 10);
        header_.time = static_cast<std::uint64_t>(static_cast<std::int64_t>(Card::kMinStartMs) - earliestMs);
        RS_TRACE(kFn, "Start lost: frames count from the earliest read (%" PRId64 " ticks after the start), start:%" PRIu64 "\n",
                 earliest, header_.time);
    } else {
        RS_TRACE(kFn, "Fileheader modified type:0x%04X, ver:0x%04X, len:%u, time:%" PRIu64 ", fst:%u, lst:%u\n",
                 header_.type, header_.ver, header_.len, header_.time, header_.fst, static_cast<unsigned>(header_.lst));
    }
    headerLoaded_ = true;
    return true;
}

bool CWinFileEx::GetTimeRange() {
    static const char* const kFn = "CWinFileEx::GetTimeRange";
    SYSTEMTIME local;
    bool secondsLost = false;
    const std::uint64_t start = StartOf(ownHeader_, &secondsLost);
    storedLst_ = header_.lst;
    if (start == 0 || !plat::SecondsToLocal(static_cast<std::int64_t>(header_.time / 1000), &local)) {
        header_.time = TimeFromFileName(path_);
        RS_TRACE(kFn, "Invalid timestamp, get timestamp from filename, now:%" PRIu64 "\n", header_.time);
        // The name tells the start to the second, or nothing: then the frames
        // have no date (a card's first cluster is the one most often lost),
        // and count from the first one read (LoadHeader).
        damage_.Note(header_.time != 0 ? DTU_DamagedBlock{1, DTU_DAMAGE_START, 8, 0, 0, 8}
                                       : DTU_DamagedBlock{1, DTU_DAMAGE_NO_START, 0, 0, 0, kHeaderSize},
                     0, path_);
    }
    if (secondsLost) damage_.Note({1, DTU_DAMAGE_SECONDS, 20, 0, 0, 4}, 0, path_);
    else header_.time += static_cast<std::int64_t>(header_.lst) * 1000;

    // The header's last block is a file offset, not one of the payload: one
    // the file no longer holds is looked for below. A header never brought
    // up to date, or one that leaves it unknown (0), names none: the chain of
    // blocks does, the last the reads reach (not the first block, which
    // would span the file over its first block alone).
    std::uint64_t lastBlock = header_.fst;
    if (lastBlock == 0 || (lastBlock + kBlockHeaderSize <= realSize_ && !BlockHeadAt(lastBlock))) {
        const std::vector<ChainBlock> chain = Chain();
        lastBlock = chain.empty() ? kHeaderSize : chain.back().at;
        RS_TRACE(kFn, "Header last block offset:%u invalid, the chain's last block at %" PRIu64 " taken\n", header_.fst,
                 lastBlock);
    }

    std::uint8_t block[kBlockHeaderSize], frame[kRecordSize];
    // A card that refuses to read the blocks, or a file cut before its
    // first whole record, leaves the times unknown: the reads name where it
    // refused, or where the file ends.
    auto refused = [&](const char* what, std::uint64_t at, std::size_t n) {
        RS_TRACE(kFn, "Read first %s failed!, offset:%" PRIu64 "\n", what, at);
        if (RefusedAt() == kNoRefusal && at + n <= realSize_) return false;
        header_.fst = 0;
        header_.lst = 0;
        return true;
    };
    if (!ReadPlaced(kHeaderSize, block, sizeof(block))) return refused("block header", kHeaderSize, sizeof(block));
    // A block's length: the file's where its header gives none or more. Its
    // oldest record lies at the ring's write position; one off the records
    // or outside them is damage, and the block's first slot serves.
    std::uint32_t offs = 0, len = 0;
    auto ring = [&](const char* which) {
        offs = GetLe32(block);
        len = GetLe32(block + 4);
        if (len == 0 || len > header_.len) {
            RS_TRACE(kFn, "%s block header invalid, .len=%u, .offs=%u, change .len=%u\n", which, len, offs, header_.len);
            len = header_.len;
        }
        if (offs % kRecordSize != 0 || offs >= len) offs = 0;
    };
    ring("first");
    std::uint64_t at = kHeaderSize + kBlockHeaderSize + static_cast<std::uint64_t>(offs);
    if (!ReadPlaced(at, frame, sizeof(frame))) return refused("frame", at, sizeof(frame));
    header_.fst = GetLe32(frame);

    // From here on a damaged last block leaves the last time at the first:
    // the records are still read, and their damage named then.
    auto firstForLast = [&](const char* why, std::uint64_t where) {
        RS_TRACE(kFn, "%s, offset:%" PRIu64 ", last frame time taken from the first\n", why, where);
        header_.lst = static_cast<std::int32_t>(header_.fst);
        return true;
    };
    if (!ReadPlaced(lastBlock, block, sizeof(block))) {
        // The header names a block the file no longer holds.
        RS_TRACE(kFn, "Read last block failed!, offset:%" PRIu64 "\n", lastBlock);
        WalkBlockHeaders(&lastBlock);
        if (!ReadPlaced(lastBlock, block, sizeof(block))) return firstForLast("Read last block failed", lastBlock);
    }
    const bool lost = GetLe64(block) == 0;  // a header of zeros
    ring("last");
    // The newest record lies just before the ring's write position.
    std::uint64_t end = offs != 0 ? offs : len / kRecordSize * kRecordSize;
    // A last block whose header was lost holds records up to the end of the
    // file, from where the file's header says it begins.
    if (lost && lastBlock + kBlockHeaderSize + end > realSize_)
        end = (realSize_ - lastBlock - kBlockHeaderSize) / kRecordSize * kRecordSize;
    if (end < kRecordSize) return firstForLast("Last block holds no whole frame", lastBlock);
    // The record must lie inside the file, counted from the last block's own data.
    if (lastBlock + kBlockHeaderSize + end > realSize_)
        return GetExceptionalFileLastTime() || firstForLast("GetExceptionalFileLastTime failed", lastBlock);
    at = lastBlock + kBlockHeaderSize + end - kRecordSize;
    if (!ReadPlaced(at, frame, sizeof(frame))) return firstForLast("Read last frame failed!", at);
    header_.lst = static_cast<std::int32_t>(GetLe32(frame));
    return true;
}

std::vector<CWinFileEx::ChainBlock> CWinFileEx::Chain() {
    std::vector<ChainBlock> chain;
    WalkChain([&](const ChainBlock& block) {
        chain.push_back(block);
        return true;
    });
    return chain;
}

void CWinFileEx::WalkChain(const std::function<bool(const ChainBlock&)>& each) {
    std::uint8_t raw[kBlockHeaderSize];
    for (std::uint64_t at = kHeaderSize; at + kBlockHeaderSize <= realSize_ && ReadPlaced(at, raw, sizeof(raw));) {
        const BlockHead head = Head(raw);
        if (!head.sound) break;
        const std::uint64_t records = head.stored / kRecordSize;
        const std::int64_t oldest = head.RingIn(head.stored, kRecordSize);
        if (at + kBlockHeaderSize + head.stored > realSize_) {
            // Cut by the file's end: a ring written from its start holds its
            // whole records up to there; one that wrapped, none in order.
            const std::uint64_t whole = (realSize_ - at - kBlockHeaderSize) / kRecordSize;
            if (oldest <= 0 && whole != 0) each({at, 0, whole});
            break;
        }
        if (!each({at, oldest > 0 ? static_cast<std::uint64_t>(oldest) : 0, records})) break;
        at += kBlockHeaderSize + head.stored;
    }
}

bool CWinFileEx::GetSpan(DTU_Span* out) {
    if (!headerLoaded_ && !LoadHeader()) return false;
    // Each word read on from the one before (the first from the start), as
    // the conversion reads them. A block's oldest and newest words are
    // enough where the newest reads a sure step on from the oldest (less
    // than a day, the block's frames between); elsewhere (a pause of days,
    // a clock set back inside it) every word of the block is read.
    // (Each block's words as its header is reached: a ring written from its
    // start has its oldest just behind its header and its newest just
    // before the next one, and a wrapped ring the two side by side, so the
    // walk reads the file about once a block.)
    std::int64_t near = 0;
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = std::numeric_limits<std::int64_t>::min();
    const auto take = [&](std::uint32_t word) {
        near = WordTicks(word, near);
        first = std::min(first, near);
        last = std::max(last, near);
    };
    std::vector<std::uint8_t> data;
    std::uint8_t word[4];
    WalkChain([&](const ChainBlock& block) {
        const std::uint64_t records = block.at + kBlockHeaderSize;
        const std::uint64_t newest = (block.oldest + block.records - 1) % block.records;
        if (!ReadPlaced(records + block.oldest * kRecordSize, word, sizeof(word))) return false;
        const std::uint32_t oldestWord = GetLe32(word);
        if (!ReadPlaced(records + newest * kRecordSize, word, sizeof(word))) return false;
        const std::uint32_t newestWord = GetLe32(word);
        const std::int64_t from = WordTicks(oldestWord, near);
        const std::int64_t on = (static_cast<std::int64_t>(newestWord) - from) & (kWordSpan - 1);
        if (on <= kShortStepTicks) {
            take(oldestWord);
            take(newestWord);
            return true;
        }
        data.resize(static_cast<std::size_t>(block.records * kRecordSize));
        if (!ReadPlaced(records, data.data(), data.size())) return false;
        for (std::uint64_t k = 0; k < block.records; ++k)
            take(GetLe32(data.data() + (block.oldest + k) % block.records * kRecordSize));
        return true;
    });
    if (first > last) return false;
    out->first = first;
    out->last = last;
    return true;
}

bool CWinFileEx::BlockHeadAt(std::uint64_t at) {
    std::uint8_t raw[kBlockHeaderSize];
    return at >= kHeaderSize && ReadPlaced(at, raw, sizeof(raw)) && (Head(raw).sound || GetLe64(raw) == 0);
}

bool CWinFileEx::GetExceptionalFileLastTime() {
    // The blocks from the first by their lengths, up to the one the end cuts
    // (at `offset`), and the whole one before it (at `before`, 0: none).
    std::uint64_t offset = kHeaderSize, before = 0;
    std::uint32_t offs = 0, len = 0, beforeEnd = 0;
    std::uint8_t block[kBlockHeaderSize], frame[kRecordSize];
    for (;;) {
        if (offset >= realSize_) return true;
        if (!ReadPlaced(offset, block, sizeof(block))) return false;
        offs = GetLe32(block);
        len = GetLe32(block + 4);
        if (len == 0 || len > header_.len) len = header_.len;
        if (offset + kBlockHeaderSize + len > realSize_) break;
        before = offset;
        beforeEnd = offs != 0 ? offs : len;
        offset += kBlockHeaderSize + len;
    }
    // The newest record: the last whole one of a cut ring written from its
    // start, else the newest of the block before.
    std::uint64_t at = before + kBlockHeaderSize + beforeEnd - kRecordSize;
    if (offs == 0) {
        const std::uint64_t whole = (realSize_ - kBlockHeaderSize - offset) / kRecordSize;
        if (whole < 1) return false;
        at = offset + kBlockHeaderSize + (whole - 1) * kRecordSize;
    } else if (before == 0 || beforeEnd < kRecordSize) {
        return false;
    }
    if (!ReadPlaced(at, frame, sizeof(frame))) return false;
    header_.lst = static_cast<std::int32_t>(GetLe32(frame));
    return true;
}

std::uint64_t CWinFileEx::NamedLast() const {
    // (The header's last block is a file offset.)
    return storedFst_ >= kHeaderSize && storedFst_ < realSize_ ? storedFst_ - kHeaderSize : 0;
}

bool CWinFileEx::LoadPayload() {
    // The whole payload at once; what the card gives up to a refused read is
    // read as it is. A long run of zeros the file ends with (a card that
    // lost what followed) is held only a few clusters past the last byte
    // that is none: memory grows with the records, not with the zeros.
    const std::size_t size = static_cast<std::size_t>(realSize_ > kHeaderSize ? realSize_ - kHeaderSize : 0);
    walk_.Restart();  // (the watch may stop the read from here on)
    walk_.HeaderLast(NamedLast());
    size_ = span_ = size;
    pass_ = kReadPass;
    done_ = toldAt_ = 0;
    const std::uint64_t zeros = size > 2 * Card::kSearchBytes ? TrailingZeros(size) : 0;
    const std::size_t held = zeros > 2 * Card::kSearchBytes ? static_cast<std::size_t>(size - zeros + Card::kSearchBytes) : size;
    payload_.Resize(held, 0);
    // (In pieces, each told to the watch: on a slow card the bar moves and
    // a Stop is heard within a piece, and a piece of some MiB costs a fast
    // disk no more than one read of the whole.)
    std::size_t got = 0;
    for (bool going = Going(zeros); going && got < held;) {
        const std::size_t n = std::min<std::size_t>(kPayloadPiece, held - got);
        const std::size_t read = ReadUpTo(kHeaderSize + got, payload_.data() + got, n);
        got += read;
        if (read < n) break;
        going = Going(std::min<std::uint64_t>(size, zeros + got));
    }
    if (got == held) Going(size);
    payloadLoaded_ = true;
    if (Halted()) {  // (stopped: nothing is delivered)
        size_ = 0;
        return true;
    }
    if (got < held) {
        // (A short read that no refusal tells: the file is not as it was.)
        payloadLoaded_ = RefusedAt() != kNoRefusal;
        if (!payloadLoaded_) return false;
        payload_.Resize(got);
        size_ = got;
    }
    // (The passes after the read go over the records, not the zeros behind
    // them: the watch hears each pass as a whole.)
    span_ = std::max<std::uint64_t>(1, size_ - std::min<std::uint64_t>(size_, zeros));
    // (The first cluster and the one it was swapped with, in their place:
    // their bytes behind the file header's place trade places, and the
    // header's bytes in the file are the later cluster's first. The latter
    // is named among the damage in file order.)
    std::uint64_t c = swapped_;
    std::uint8_t first[kHeaderSize];
    if (c != 0 && c - kHeaderSize + Card::kCluster <= payload_.size() && ReadAt(0, first, kHeaderSize)) {
        std::swap_ranges(payload_.data(), payload_.data() + Card::kCluster - kHeaderSize, payload_.data() + c);
        std::memcpy(payload_.data() + c - kHeaderSize, first, kHeaderSize);
    }
    pass_ = kWalkPass;
    if (payload_.size() < size_) KnowZeros(payload_.size(), size_);  // (read backward above)
    // (A read the card refused ends the data: the card model names it.)
    if (swapped_ == 0 && RefusedAt() == kNoRefusal && PlanWhole()) return true;
    if (Halted()) return true;  // (stopped: nothing is delivered)
    if (Stale()) NoteDamage({1, DTU_DAMAGE_STALE, 0, DTU_FRAMES_UNKNOWN, 0, 0});
    // What the blocks hold, and the file's own first and last times, for
    // telling how far damage reaches: the first frame's, and the newest two
    // records in a row of a block agree on (one of other bytes tells none).
    std::vector<Span> spans;
    std::uint64_t total = 0;
    pass_ = kWalkPass;
    swaps_.clear();
    for (int pairs = 0;; ++pairs) {
        if (payload_.size() < size_) KnowZeros(payload_.size(), size_);  // (read backward above)
        spans.clear();
        for (Span span; walk_.Next(&span);) spans.push_back(span);
        // Two later clusters swapped, where their records prove it: read in
        // their place, the file walked again. (The file's first cluster was
        // found swapped before: its header told it.)
        if (swapped_ != 0 || Halted() || pairs == kMostSwaps) break;
        const auto [a, b] = SwappedPair(spans);
        if (b == 0) break;
        RS_TRACE("CWinFileEx::LoadPayload", "File: %s, clusters at %" PRIu64 " and %" PRIu64 " swapped\n", path_.c_str(), a, b);
        SwapClusters(a, b);
        swaps_.insert(swaps_.end(), {a, b});
        walk_.Restart();
    }
    if (Halted()) return true;  // (stopped: nothing is delivered)
    // The records read where they lie are held: blocks whose length runs
    // into the zeros not held, zeros and all.
    std::uint64_t needed = payload_.size();
    for (const Span& span : spans)
        if (span.kind != Span::kDamage) needed = std::max(needed, RecordsAt(span) + RecordBytes(span));
    needed = std::min<std::uint64_t>(needed, size_);
    if (needed > payload_.size()) {
        const std::size_t before = payload_.size();
        payload_.Resize(static_cast<std::size_t>(needed));
        std::memset(payload_.data() + before, 0, payload_.size() - before);
    }
    rules.first = std::min(TimeWord(header_.fst), TimeWord(static_cast<std::uint32_t>(header_.lst)));
    rules.last = std::max(TimeWord(header_.fst), TimeWord(static_cast<std::uint32_t>(header_.lst)));
    pass_ = kTimesPass;
    for (const Span& span : spans) {
        if (span.kind == Span::kDamage) continue;
        const std::uint64_t data = RecordsAt(span), bytes = RecordBytes(span);
        if (span.start == 0) total += bytes + span.zeros;
        for (std::uint64_t k = kRecordSize; k + kRecordSize <= bytes && data + k + kRecordSize <= payload_.size();
             k += kRecordSize) {
            if (k % (Card::kSearchBytes / kRecordSize * kRecordSize) == kRecordSize && !Going(data + k)) return true;
            const std::uint64_t a = Time(payload_.data() + data + k - kRecordSize), b = Time(payload_.data() + data + k);
            if (CloseBy(a, b, rules)) rules.last = std::max(rules.last, b);
        }
    }
    const bool lengthWritten = Written(storedLen_);
    // (Its records' times count from the header's start.)
    tally_.Restart(lengthWritten ? storedLen_ : 0, total, false, 0, NamedLast(), TimeWord(0));
    std::uint32_t leftOut = ~0u;  // the joined recording left out
    // The records of recordings joined behind the first, and how far their
    // time words go on to be on the first one's clock: put there once every
    // record was judged on its own recording's clock.
    struct Joined {
        std::uint64_t from, to;
        std::uint32_t shift;
    };
    std::vector<Joined> joined;
    std::uint32_t number = 0;  // of the last span (none yet)
    std::vector<DTU_DamagedBlock> found;
    auto note = [&] {
        for (const DTU_DamagedBlock& d : found) NoteDamage(d);
        found.clear();
    };
    newest_ = 0;
    pass_ = kOrderPass;
    // (The clusters read in their place, but the file's first, payload offsets in file order.)
    std::vector<std::uint64_t> moved = swaps_;
    if (c != 0) moved.push_back(c);
    for (std::uint64_t& at : moved) at -= kHeaderSize;
    std::sort(moved.begin(), moved.end());
    std::size_t named = 0;
    auto noteSwap = [&](std::uint32_t block, std::uint64_t upTo) {
        for (; named < moved.size() && moved[named] <= upTo; ++named)
            NoteDamage({block, DTU_DAMAGE_SWAPPED, moved[named], 0, 0, Card::kCluster});
    };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        if (!Going(span.at)) {
            runs_.clear();
            return true;
        }
        number = span.number;
        noteSwap(span.number, span.at);
        if (span.kind == Span::kDamage) {
            DTU_DamagedBlock d = span.damage;
            if (tally_.EndsBefore(span, size_)) d.framesLost = 0;
            if (d.kind == DTU_DAMAGE_JOINED) {
                // A second recording joined behind the first, whose header's
                // count is none of the first one's: its frames count from its
                // own start, and go on the first one's clock; one that began
                // before the first (or too long after it for a time word) is
                // left out, its frames counted. (Its words wrap below its own
                // start as the first one's do: a frame before it, its clock
                // set back, lies that much before its start on either clock.)
                // Each frame's offset from the first one's start is its word
                // on the first one's clock as the conversion reads it: one
                // outside a word's range would be dated elsewhere. (Only
                // frames tell it, records whose times go on from one beside
                // them: other bytes tell no time, and the sift leaves them out.)
                const std::uint64_t start = StartOf(Bytes(span.at, kHeaderSize));
                const std::uint64_t shift = start >= header_.time ? (start - header_.time) * (rules.second / 1000) : ~0ull;
                bool fits = shift <= 0xFFFFFFFFull;
                const std::size_t before = joined.size();
                std::uint64_t count = 0;
                for (std::size_t j = i + 1; j < spans.size() && spans[j].start == span.start + 1; ++j) {
                    const Span& s = spans[j];
                    const std::uint64_t from = RecordsAt(s), bytes = RecordBytes(s);
                    joined.push_back({from, from + (std::min<std::uint64_t>(from + bytes, payload_.size()) - from) / kRecordSize * kRecordSize,
                                      static_cast<std::uint32_t>(shift)});
                    const std::uint64_t to = joined.back().to;
                    count += (to - from) / kRecordSize;
                    auto word = [&](std::uint64_t k) { return WordOffset(GetLe32(payload_.data() + k)); };
                    auto goesOn = [&](std::uint64_t a, std::uint64_t b) {
                        return b + kRecordSize <= to && Shaped(payload_.data() + a) && Shaped(payload_.data() + b) &&
                               word(b) >= word(a) && CloseStep(static_cast<std::uint64_t>(word(b) - word(a)), rules);
                    };
                    for (std::uint64_t k = from; k + kRecordSize <= to; k += kRecordSize) {
                        const std::int64_t offset = word(k) + static_cast<std::int64_t>(shift);
                        const bool frame = (k >= from + kRecordSize && goesOn(k - kRecordSize, k)) || goesOn(k, k + kRecordSize);
                        fits = fits && (!frame || (offset >= 0 && offset <= 0xFFFFFFFFll));
                    }
                }
                if (!fits) {
                    joined.resize(before);
                    leftOut = span.start + 1;
                    d.framesLost = static_cast<std::uint32_t>(count);
                }
                tally_.End(span.at, number, damage_.Counted(), found);
                note();
                tally_.Restart(0, 0, false, 0, 0);
                newest_ = 0;  // (its times are judged on its own clock, as the walk judged them)
            }
            NoteDamage(d);
            continue;
        }
        if (span.start == leftOut) continue;
        if (span.kind == Span::kBlock && tally_.Copy(span, payload_.data() + span.at + kBlockHeaderSize, found)) {
            note();
            continue;
        }
        tally_.Count(span, found);
        note();
        // The oldest record of the block that follows, where its header tells it.
        std::uint64_t nextOldest = 0;
        if (i + 1 < spans.size() && spans[i + 1].kind == Span::kBlock && spans[i + 1].ring >= 0)
            nextOldest = Time(payload_.data() + spans[i + 1].at + kBlockHeaderSize + spans[i + 1].ring * kRecordSize);
        PlanRing(span, nextOldest);
    }
    noteSwap(number, ~0ull);
    tally_.End(size_, number + 1, damage_.Counted(), found);
    // The blocks the header counts behind a block the end cut are gone with
    // it: the least it lost is what the header counts beyond what is left.
    std::erase_if(found, [&](const DTU_DamagedBlock& d) { return damage_.RaiseCut(d); });
    note();
    // No length, but the last block's offset lies past the end: blocks are missing.
    if (!lengthWritten && Written(storedFst_) && storedFst_ >= realSize_ &&
        !damage_.Any(DTU_DAMAGE_CUT))
        NoteDamage({number + 1, DTU_DAMAGE_MISSING, size_, DTU_FRAMES_UNKNOWN, 0, 0});
    if (RefusedAt() != kNoRefusal) damage_.Refused(RefusedAt(), number + 1, realSize_, path_);
    for (const Joined& j : joined)
        for (std::uint64_t k = j.from; k + kRecordSize <= j.to; k += kRecordSize)
            PutLe32(payload_.data() + k, GetLe32(payload_.data() + k) + j.shift);
    if (!joined.empty()) Forget();  // (their records changed)
    run_ = 0;
    runAt_ = runs_.empty() ? 0 : runs_.front().from;
    return true;
}

bool CWinFileEx::RingMoved(const std::vector<Span>& blocks) {
    // (As the rings are planned: the newest of the block before, the oldest
    // of the block behind.)
    std::uint64_t newest = 0;
    auto told = [&](std::uint64_t at) { return !walk_.Hit(at, at + kRecordSize); };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Span& span = blocks[i];
        if (span.kind != Span::kBlock) continue;
        if (!Going(span.at)) return true;  // (stopped: nothing is delivered)
        const BlockHead& head = span.head;
        const std::uint64_t data = span.at + kBlockHeaderSize, slots = head.stored / kRecordSize, ring = head.offs / kRecordSize;
        auto time = [&](std::uint64_t slot) { return Time(payload_.data() + data + slot * kRecordSize); };
        // Each slot against the one before it, the last before the first: read
        // from the write position on, the ring is in order where every step but
        // the one into the write position goes on: a step over slots the card
        // lost goes into it where it lies among them, but for zeros that reach
        // back into the record before them (a write stopped inside a sector:
        // that record's bytes are no surer than theirs). (No division a
        // record: this runs over every record of a whole file.)
        std::uint64_t backs = 0, back = 0, latest = 0, before = 0, prior = 0;
        const std::uint64_t start = slots != 0 ? ring % slots : 0;
        for (std::uint64_t k = slots; k-- > 0;)
            if (told(data + k * kRecordSize)) {
                before = time(k);
                prior = k;
                break;
            }
        bool ordered = true;
        for (std::uint64_t k = 0; k < slots; ++k) {
            if (!told(data + k * kRecordSize)) continue;
            const std::uint64_t t = time(k);
            if (t < before) {
                ++backs;
                back = k;
                const std::uint64_t into = (start + slots - prior) % slots, steps = (k + slots - prior) % slots;
                ordered = ordered && into != 0 && into <= steps &&
                          (steps == 1 || !ZerosReachBack(payload_.data() + data + prior * kRecordSize, rules));
            }
            latest = std::max(latest, t);
            before = t;
            prior = k;
        }
        const Span* next = i + 1 < blocks.size() && blocks[i + 1].kind == Span::kBlock ? &blocks[i + 1] : nullptr;
        const std::uint64_t oldest = next ? next->at + kBlockHeaderSize + next->head.offs : 0;
        const std::uint64_t nextOldest = next && told(oldest) ? Time(payload_.data() + oldest) : 0;
        std::uint64_t newestBefore = back;  // (the slot before the one the times go back at, lost bytes passed over)
        for (std::uint64_t k = 1; k < slots; ++k) {
            newestBefore = (back + slots - k) % slots;
            if (told(data + newestBefore * kRecordSize)) break;
        }
        if (!ordered && backs == 1 && back != ring && (newest != 0 || nextOldest != 0) &&
            (newest == 0 || time(back) >= newest) && (nextOldest == 0 || time(newestBefore) <= nextOldest))
            return true;
        newest = std::max(newest, latest);
    }
    return false;
}

bool CWinFileEx::Stale() const {
    // A header whose length and last block's offset are both still 0 was
    // never brought up to date: the logger lost power before it closed the
    // file, and what it recorded after its last block reached the card
    // nothing tells. (A header lost whole tells nothing of it.)
    return !Written(storedLen_) && !Written(storedFst_) && StartOf(ownHeader_) != 0;
}

bool CWinFileEx::PlanWhole() {
    CardWalk::Whole whole;
    // A field the logger left 0 tells nothing ("0 when unknown"): only one
    // written is held to the chain. A header lost whole is no header.
    const bool lengthKnown = Written(storedLen_), lastKnown = Written(storedFst_);
    if (!lengthKnown && !lastKnown && !Stale()) return false;
    std::uint64_t beyond = 0;  // what the header's length counts past a chain the file's end cut where a block ends
    bool tookBlocks = false;   // or past one whose last header the zeros at the file's end took
    // A header as of an earlier block: a logger brings its header up to date
    // every so often, and lost power after it last did. Its length is the
    // data of the blocks up to the one it names last, which is no block
    // but the last: from the block behind it, it counts nothing.
    std::uint64_t staleFrom = 0;
    std::uint32_t staleNumber = 0;
    const auto asOf = [&] {
        if (!lengthKnown || !lastKnown || storedFst_ < kHeaderSize) return false;
        std::uint64_t data = 0;
        std::uint32_t number = 1;
        for (std::uint64_t at = 0; at + kBlockHeaderSize <= payload_.size() && at + kHeaderSize <= storedFst_; ++number) {
            const std::uint32_t len = GetLe32(payload_.data() + at + 4);
            if (len == 0) return false;
            data += len;
            at += kBlockHeaderSize + len;
            if (at - kBlockHeaderSize - len + kHeaderSize == storedFst_) {
                if (data != storedLen_ || at >= Size()) return false;
                staleFrom = at;
                staleNumber = number + 1;
                return true;
            }
        }
        return false;
    };
    const bool plain = walk_.IsWhole(&whole, [&](const CardWalk::Whole& w) {
        const std::uint64_t data = w.stored - w.blocks * kBlockHeaderSize;
        // (Cut inside a block header: the header counts that block and its
        // last block lies there or behind.)
        // (A header as of a block before the last counts none behind it:
        // the chain there holds as far as the cut, as where a block is cut.)
        if (w.headCut) {
            if (!lengthKnown || storedLen_ <= data || (lastKnown && storedFst_ < kHeaderSize + w.end))
                return w.gaps == 0 && asOf() && staleFrom < w.end;
            beyond = storedLen_ - data;
            return true;
        }
        // (Cut: the header counts the cut block whole, and its last block
        // lies there or behind; cut where a block ends, behind the end.)
        if (!w.cut && lengthKnown && lastKnown && storedLen_ > data && storedFst_ >= kHeaderSize + w.end && w.end == Size()) {
            beyond = storedLen_ - data;
            return true;
        }
        // (Sectors lost over the header the chain ends at, the file's last
        // or those running on to its end: the header counts the blocks that
        // lay there, as much as their bytes hold.)
        if (w.tail && !w.cut && lengthKnown && storedLen_ > data && storedLen_ - data <= Size() - w.end &&
            (!lastKnown || (storedFst_ >= kHeaderSize + w.end && storedFst_ < kHeaderSize + Size()))) {
            beyond = storedLen_ - data;
            tookBlocks = true;
            return true;
        }
        // (Headers the card lost: each gap counted one block, it may have held more.)
        const std::uint64_t fewest = data - std::min(data, w.slack * kBlockHeaderSize);
        // (A chain that ends in such a stretch: the last block the header
        // names may be any whose header the zeros took there.)
        const auto lostLast = [&] {
            const std::uint64_t x = storedFst_ - kHeaderSize;
            return w.lastTo != 0 && storedFst_ >= kHeaderSize && x > w.last && x + kBlockHeaderSize <= w.lastTo &&
                   AllZero(payload_.data() + x, kBlockHeaderSize);
        };
        const bool holds = w.cut ? (!lengthKnown || storedLen_ >= fewest) && (!lastKnown || storedFst_ >= kHeaderSize + w.last)
                                 : (!lengthKnown || (storedLen_ >= fewest && storedLen_ <= data)) &&
                                       (!lastKnown || storedFst_ == kHeaderSize + w.last || lostLast());
        return holds || (w.gaps == 0 && asOf());
    });
    if (!plain) return false;
    // (Zeros that took blocks the header counts took what they cover of the
    // record before them too: its data were not zeros for certain.)
    if (tookBlocks) walk_.TailTookBlocks();
    if (whole.end > payload_.size()) {  // (records that end in zeros the read left behind)
        const std::size_t before = payload_.size();
        payload_.Resize(static_cast<std::size_t>(whole.end));
        std::memset(payload_.data() + before, 0, payload_.size() - before);
    }
    // (The passes after the walk: the rings' times, then their records planned.)
    pass_ = kTimesPass;
    walk_.Plain(whole.end);
    std::vector<Span> spans;
    for (Span span; walk_.Next(&span);) spans.push_back(std::move(span));
    if (RingMoved(spans)) {
        walk_.Restart();
        return false;
    }
    pass_ = kOrderPass;
    if (Stale()) NoteDamage({1, DTU_DAMAGE_STALE, 0, DTU_FRAMES_UNKNOWN, 0, 0});
    std::uint64_t read = 0;
    std::uint32_t number = 1;
    for (Span& span : spans) {
        if (!Going(span.at)) break;  // (stopped: nothing is delivered)
        if (staleNumber != 0 && span.at >= staleFrom) {
            NoteDamage({staleNumber, DTU_DAMAGE_STALE, staleFrom, DTU_FRAMES_UNKNOWN, 0, 0});
            staleNumber = 0;
        }
        number = span.number + 1;
        if (span.kind == Span::kDamage) {
            // (What the header's length counts beyond the records read is
            // lost; with no length written, or one counting less, what the
            // cut block's header counts, at least.)
            DTU_DamagedBlock d = span.damage;
            if (d.kind == DTU_DAMAGE_CUT && lengthKnown && staleFrom == 0)
                d.framesLost = static_cast<std::uint32_t>((storedLen_ - read) / kRecordSize);
            // (A header the card lost: its block's data, as the length counts them.)
            read = d.kind == DTU_DAMAGE_CUT ? storedLen_ : read + span.length - std::min<std::uint64_t>(span.length, kBlockHeaderSize);
            NoteDamage(d);
            continue;
        }
        // Every ring from its write position on, then from its start up to
        // it, but the records whose bytes the card lost. (The last records
        // of a block whose header the card lost from where their times tell.)
        const bool block = span.kind == Span::kBlock;
        const std::uint64_t data = block ? span.at + kBlockHeaderSize : span.at, length = block ? span.head.stored : span.length;
        const std::uint64_t offs = block ? span.head.offs : static_cast<std::uint64_t>(span.ring) * kRecordSize, end = data + length;
        const auto lost = walk_.Lost(data, end);
        for (const auto& [first, count] : lost)
            NoteDamage({span.number, DTU_DAMAGE_ZEROS, data + first * kRecordSize, static_cast<std::uint32_t>(count), 0, count * kRecordSize});
        auto keep = [&](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t k = from; k < to;) {
                const std::uint64_t slot = (k - data) / kRecordSize;
                const auto in = std::find_if(lost.begin(), lost.end(), [&](const auto& run) { return slot < run.first + run.second; });
                const std::uint64_t a = in == lost.end() ? to : std::min(to, data + in->first * kRecordSize);
                if (a > k) runs_.push_back({k, a});
                k = in == lost.end() ? to : std::max(a, data + (in->first + in->second) * kRecordSize);
            }
        };
        if (offs < length) keep(data + offs, end);
        if (offs != 0) keep(data, data + offs);
        read += length;
    }
    // (Cut where a block ends: the records of the blocks the header counts behind.)
    // (What the logger wrote after the header last counted nothing tells: the least lost.)
    if (beyond != 0) NoteDamage({number, DTU_DAMAGE_MISSING, size_, static_cast<std::uint32_t>(beyond / kRecordSize), DTU_LOST_AT_LEAST, 0});
    // (Cut inside a block header behind a header as of an earlier block:
    // the cut is named, what lay behind it nothing counts.)
    if (beyond == 0 && whole.headCut) NoteDamage({number, DTU_DAMAGE_CUT, whole.end, DTU_FRAMES_UNKNOWN, 0, size_ - whole.end});
    run_ = 0;
    runAt_ = runs_.empty() ? 0 : runs_.front().from;
    return true;
}

void CWinFileEx::PlanRing(const Span& span, std::uint64_t nextOldest) {
    const std::uint64_t data = RecordsAt(span), slots = RecordBytes(span) / kRecordSize;
    if (slots == 0) return;
    const std::uint8_t* records = payload_.data() + data;
    auto time = [&](std::uint64_t slot) { return Time(records + slot * kRecordSize); };
    // Where the times go back is where a ring was written from: with one
    // such place it is certain (-1 with more), with none every order is the same.
    // (Before the records are sifted, only a place where the records go on
    // in time on both sides, and where no card's cluster begins, tells a
    // write position: other bytes may begin there.)
    // (`b` follows `a` by no more than frames of one bus lie apart.)
    auto follows = [&](std::uint64_t a, std::uint64_t b) { return CloseBy(time(a), time(b), rules); };
    auto goesOn = [&](std::uint64_t k) { return k + 1 >= slots || follows(k, k + 1); };
    auto fromTimes = [&](const std::vector<bool>& frame, bool sifted) -> std::int64_t {
        // (`prior`: the record told before `previous`; records of no
        // frame's shape between them tell nothing.)
        std::int64_t backs = 0, at = 0, previous = -1, prior = -1;
        for (std::uint64_t k = slots; k-- > 0 && prior < 0;)
            if (frame[k]) (previous < 0 ? previous : prior) = static_cast<std::int64_t>(k);
        for (std::uint64_t k = 0; k < slots && previous >= 0; ++k) {
            if (!frame[k]) continue;
            const std::uint64_t from = kHeaderSize + data + static_cast<std::uint64_t>(previous) * kRecordSize;
            const std::uint64_t last = static_cast<std::uint64_t>(previous);
            // (or it goes back from `previous` by no more than frames of one
            // bus lie apart: `previous` is the ring's newest frame then.)
            const bool priorOn = prior < 0 || prior > previous || follows(static_cast<std::uint64_t>(prior), last) ||
                                 (time(k) < time(last) && follows(k, last));
            const bool tells = sifted || ((kHeaderSize + data + (k + 1) * kRecordSize - 1) / Card::kCluster == from / Card::kCluster &&
                                          goesOn(k) && priorOn);
            if (tells && time(k) < time(last)) {
                ++backs;
                at = static_cast<std::int64_t>(k);
            }
            prior = std::exchange(previous, static_cast<std::int64_t>(k));
        }
        return backs == 1 ? at : backs == 0 ? 0 : -1;
    };
    // (Records of no frame's shape among them tell no times.)
    std::int64_t ring = span.ring;
    auto ringSlot = [](std::int64_t slot) { return slot >= 0 ? static_cast<std::size_t>(slot) : Card::kRingUnknown; };
    std::vector<bool> shaped(slots);
    for (std::uint64_t k = 0; k < slots && ring < 0; ++k) shaped[k] = Shaped(records + k * kRecordSize);
    // (Records whose zeros were not read all end in zeros: those are named with them.)
    Span sifted = span;
    if (span.zeros != 0) sifted.after = Edge::Zeros;
    const std::vector<BadRun> bad = tally_.Sift(records, slots, data, false,
                                                ringSlot(ring >= 0 ? ring : fromTimes(shaped, false)), sifted);
    std::vector<bool> frame(slots, true);
    for (const BadRun& run : bad) {
        if (!run.kept) std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(run.first), run.count, false);
        NoteDamage({span.number, run.zeros ? DTU_DAMAGE_ZEROS : DTU_DAMAGE_RECORDS, data + run.first * kRecordSize,
                    run.kept ? 0u : span.counted && !run.other ? static_cast<std::uint32_t>(run.count) : DTU_FRAMES_UNKNOWN, 0,
                    run.count * kRecordSize});
    }
    if (span.zeros != 0)
        NoteDamage({span.number, DTU_DAMAGE_ZEROS, data + slots * kRecordSize,
                    span.counted ? static_cast<std::uint32_t>(span.zeros / kRecordSize) : DTU_FRAMES_UNKNOWN, 0, span.zeros});
    // (A clock set back inside the block goes back there too, but its frames
    // from there on are older than those before, or newer than those after.)
    const std::int64_t told = fromTimes(frame, true);
    std::uint64_t last = told >= 0 ? static_cast<std::uint64_t>(told) : 0;  // the newest frame from there on
    for (std::uint64_t k = 0; k < slots; ++k) {
        last = (last + slots - 1) % slots;
        if (frame[last]) break;
    }
    bool ordered = ring >= 0;  // the frames from the header's write position go on in time
    for (std::uint64_t k = 1, before = ~0ull; ordered && k <= slots; ++k) {
        const std::uint64_t slot = (static_cast<std::uint64_t>(ring) + k - 1) % slots;
        if (!frame[slot]) continue;
        ordered = before == ~0ull || time(slot) >= before;
        before = time(slot);
    }
    const bool joins = Judged(Rule::kRingOrder, !ordered && told >= 0 && told != ring && (newest_ != 0 || nextOldest != 0) &&
                       (newest_ == 0 || time(static_cast<std::uint64_t>(told)) >= newest_) &&
                       (nextOldest == 0 || time(last) <= nextOldest));
    if (ring < 0 || (joins && span.kind == Span::kBlock)) {
        ring = std::max<std::int64_t>(0, told);
        if (span.kind == Span::kBlock) NoteDamage({span.number, DTU_DAMAGE_RING, span.at, 0, 0, kBlockHeaderSize + span.head.stored});
    }
    // The frames from the ring's start on, in runs of neighbouring slots.
    for (std::uint64_t k = 0; k < slots;) {
        const std::uint64_t slot = (static_cast<std::uint64_t>(ring) + k) % slots;
        ++k;
        if (!frame[slot]) continue;
        // (The slots from it on, up to the ring's end: a ring read on from its last slot goes on at its first.)
        std::uint64_t end = slot + 1;
        while (k < slots && end < slots && frame[end]) {
            ++end;
            ++k;
        }
        runs_.push_back({data + slot * kRecordSize, data + end * kRecordSize});
        for (std::uint64_t f = slot; f < end; ++f) newest_ = std::max(newest_, time(f));
    }
}

std::int64_t CWinFileEx::EarliestTicks() const {
    // The frames in the order they are handed out, each word read from the
    // one before it as the conversion reads them; the first from the start.
    std::int64_t ticks = 0, earliest = std::numeric_limits<std::int64_t>::max();
    for (const Run& run : runs_)
        for (std::uint64_t k = run.from; k + kRecordSize <= run.to; k += kRecordSize) {
            ticks = WordTicks(GetLe32(payload_.data() + k), ticks);
            earliest = std::min(earliest, ticks);
        }
    return runs_.empty() ? 0 : earliest;
}

DTU_ReadResult CWinFileEx::ReadNext(void* buffer, std::uint32_t bufferSize, DTU_PieceSink sink, void* context) {
    DTU_ReadResult got{};
    got.end = DTU_READ_FAILED;
    readBytes_ = bufferSize;
    if (!opened_ || !buffer || (!headerLoaded_ && !LoadHeader()) || (!payloadLoaded_ && !LoadPayload())) return got;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t delivered = 0;
    while (delivered < bufferSize && run_ < runs_.size()) {
        const Run& run = runs_[run_];
        const std::uint64_t take = std::min<std::uint64_t>(bufferSize - delivered, run.to - runAt_);
        std::memcpy(out + delivered, payload_.data() + runAt_, take);
        delivered += take;
        runAt_ += take;
        if (runAt_ == run.to && ++run_ < runs_.size()) runAt_ = runs_[run_].from;
    }
    got.end = run_ < runs_.size()           ? DTU_READ_MORE
              : Halted()                    ? DTU_READ_STOPPED
              : RefusedAt() != kNoRefusal   ? DTU_READ_REFUSED
                                            : DTU_READ_END;
    got.length = got.consumed = static_cast<std::uint32_t>(delivered);
    got.data = buffer;
    got.damaged = damage_.Count();
    if (sink && delivered != 0) sink(context, buffer, got.length, got.length);
    return got;
}

bool CWinFileEx::ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                           std::uint32_t* dataLength, std::uint8_t* compressed) {
    const DTU_ReadResult got = ReadNext(buffer, bufferSize, nullptr, nullptr);
    *compressed = 0;
    *bytesConsumed = got.consumed;
    *dataLength = got.length;
    return got.end != DTU_READ_FAILED;
}

}  // namespace recstore
