#include "recfiles/recstore/WinFileEx.h"

#include "platform/SystemTime.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace recstore {

namespace {

bool AllDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int Digits(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

std::uint64_t CalendarToMs(int year, int month, int day, int hour, int minute, int second) {
    std::int64_t seconds = plat::UtcToSeconds(plat::MakeSystemTime(year, month, day, hour, minute, second));
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds) * 1000;
}

}  // namespace

CWinFileEx::~CWinFileEx() { CWinFileEx::Close(); }

std::uint64_t CWinFileEx::TimeFromFileName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 18) return 0;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string ext = name.substr(dot + 1);
    if (ext != "CRF" && ext != "crf") return 0;
    if (name.size() == 18) {
        if (dot != 14 || !AllDigits(name, 0, 14)) return 0;
        return CalendarToMs(Digits(name, 0, 4), Digits(name, 4, 2), Digits(name, 6, 2), Digits(name, 8, 2),
                            Digits(name, 10, 2), Digits(name, 12, 2));
    }
    if (name.size() <= 22 || dot < 19) return 0;
    // "YYYY-MM-DD_hh-mm-ss" just before the dot.
    std::size_t at = dot - 19;
    static const char kPattern[] = "dddd-dd-dd_dd-dd-dd";
    for (std::size_t i = 0; i < 19; ++i) {
        char c = name[at + i];
        if (kPattern[i] == 'd' ? (c < '0' || c > '9') : c != kPattern[i]) return 0;
    }
    return CalendarToMs(Digits(name, at, 4), Digits(name, at + 5, 2), Digits(name, at + 8, 2), Digits(name, at + 11, 2),
                        Digits(name, at + 14, 2), Digits(name, at + 17, 2));
}

bool CWinFileEx::GetDamagedBlock(std::uint32_t index, DTU_DamagedBlock* out) {
    if (index >= damage_.size()) return false;
    *out = damage_[index];
    return true;
}

void CWinFileEx::NoteDamage(std::uint64_t payloadOffset, std::uint32_t number, std::uint32_t kind,
                            std::uint32_t framesLost, std::uint64_t length) {
    DTU_DamagedBlock d{};
    d.block = number;
    d.kind = kind;
    d.offset = payloadOffset + kHeaderSize;
    d.framesLost = framesLost;
    d.length = length;
    char lost[16] = "unknown";
    if (framesLost != DTU_FRAMES_UNKNOWN) std::snprintf(lost, sizeof(lost), "%u", framesLost);
    RS_TRACE("CWinFileEx::ReadAsFrm",
             "Damaged block! file:%s, block:%u, fileoffset:%" PRIu64 ", length:%" PRIu64 ", kind:%u, frames lost:%s\n",
             path_.c_str(), d.block, d.offset, d.length, kind, lost);
    // A header of zeros before zeros where the blocks were is one run of them.
    if (!damage_.empty() && kind == DTU_DAMAGE_ZEROS && damage_.back().kind == DTU_DAMAGE_FILE_HEADER &&
        d.offset >= kHeaderSize && d.offset <= kHeaderSize + kBlockHeaderSize &&
        AllZero(payload_.data(), std::min<std::uint64_t>(payload_.size(), d.offset - kHeaderSize))) {
        DTU_DamagedBlock& last = damage_.back();
        last.kind = DTU_DAMAGE_ZEROS;
        last.block = number;
        last.framesLost = framesLost;
        last.length = d.offset + length - last.offset;
        return;
    }
    // Zeros and records that are no frames, one right after the other, are one damaged range.
    auto local = [](std::uint32_t k) { return k == DTU_DAMAGE_ZEROS || k == DTU_DAMAGE_RECORDS; };
    if (!damage_.empty() && local(kind) && local(damage_.back().kind) &&
        damage_.back().offset + damage_.back().length == d.offset) {
        DTU_DamagedBlock& last = damage_.back();
        if (kind != DTU_DAMAGE_ZEROS) last.kind = DTU_DAMAGE_RECORDS;
        last.framesLost = last.framesLost == DTU_FRAMES_UNKNOWN || framesLost == DTU_FRAMES_UNKNOWN
                              ? DTU_FRAMES_UNKNOWN
                              : last.framesLost + framesLost;
        last.length += length;
        return;
    }
    damage_.push_back(d);
}

void CWinFileEx::NoteRefusal() {
    // The blocks were planned on the bytes read: a block that runs into the
    // refused byte, or blocks the header counts behind it, are no cut end.
    const std::uint64_t at = RefusedAt();
    std::uint32_t number = number_ + 1;
    std::erase_if(damage_, [&](const DTU_DamagedBlock& d) {
        const bool end = (d.kind == DTU_DAMAGE_CUT || d.kind == DTU_DAMAGE_MISSING || d.kind == DTU_DAMAGE_LENGTH ||
                          d.kind == DTU_DAMAGE_STALE) &&
                         d.offset + d.length >= at;
        if (end) number = std::min(number, d.block);
        return end;
    });
    NoteDamage(at - kHeaderSize, number, DTU_DAMAGE_READ, DTU_FRAMES_UNKNOWN, realSize_ - at);
}

bool CWinFileEx::SoundHeader(std::uint32_t offs, std::uint64_t len) {
    return len != 0 && len % kRecordSize == 0 && offs % kRecordSize == 0 && offs < len;
}

bool CWinFileEx::Fits(std::uint64_t at) const {
    const std::uint64_t total = payload_.size();
    if (at + kBlockHeaderSize > total) return false;
    const std::uint64_t len = GetLe32(payload_.data() + at + 4);
    return SoundHeader(GetLe32(payload_.data() + at), len) && at + kBlockHeaderSize + len <= total;
}

bool CWinFileEx::RunsPastEnd(std::uint64_t at) const {
    const std::uint64_t total = payload_.size();
    if (at + kBlockHeaderSize > total) return false;
    const std::uint64_t len = GetLe32(payload_.data() + at + 4);
    return SoundHeader(GetLe32(payload_.data() + at), len) && at + kBlockHeaderSize + len > total;
}

bool CWinFileEx::ShapedRecords(std::uint64_t at) const {
    // Records read a few bytes off, or bytes of something else, mostly have
    // a length or an identifier no frame has.
    const std::uint64_t total = payload_.size();
    const std::uint64_t data = at + kBlockHeaderSize;
    const std::uint64_t slots = std::min<std::uint64_t>(GetLe32(payload_.data() + at + 4), total - data) / kRecordSize;
    if (slots == 0) return false;
    std::uint64_t shaped = 0;
    for (std::uint64_t k = 0; k < slots; ++k) {
        const RecordLook look = Classify(payload_.data() + data + k * kRecordSize, rules_);
        if (look == RecordLook::Frame || look == RecordLook::OffTime) ++shaped;
    }
    return shaped * 4 >= slots * 3;
}

CWinFileEx::Proof CWinFileEx::ProveChain(std::uint64_t at, std::uint32_t notBefore) const {
    const std::uint64_t total = payload_.size();
    // So many blocks landing header on header are no chance of the bytes.
    constexpr int kEnough = 16;
    if (!ShapedRecords(at)) return Proof::None;
    auto oldestInTime = [&] {
        // The ring's oldest record, when the end left it; else its first.
        const std::uint64_t present = (total - at - kBlockHeaderSize) / kRecordSize;
        std::uint64_t oldest = GetLe32(payload_.data() + at) / kRecordSize;
        if (oldest >= present) oldest = 0;
        return present != 0 && TimeAt(at + kBlockHeaderSize, oldest) >= notBefore;
    };
    if (RunsPastEnd(at)) {
        // The last block, cut: every record the end left must be a frame of this recording.
        const std::uint64_t data = at + kBlockHeaderSize;
        const std::uint64_t slots = (total - data) / kRecordSize;
        if (slots < 3 || !oldestInTime()) return Proof::None;
        for (std::uint64_t k = 0; k < slots; ++k)
            if (Classify(payload_.data() + data + k * kRecordSize, rules_) != RecordLook::Frame) return Proof::None;
        return Proof::Weak;
    }
    std::uint64_t cur = at;
    int hops = 0;
    while (Fits(cur)) {
        cur += kBlockHeaderSize + GetLe32(payload_.data() + cur + 4);
        ++hops;
        if (cur == total || hops >= kEnough) return Proof::Strong;
    }
    // Ended on a block the end of the file cut, or on damage: bytes of
    // records land header on header now and then, not twice in a row with
    // the times going on.
    return hops >= 2 && oldestInTime() ? Proof::Weak : Proof::None;
}

std::uint64_t CWinFileEx::FindProven(std::uint64_t from, Proof least) const {
    const std::uint64_t total = payload_.size();
    for (std::uint64_t at = from; at + kBlockHeaderSize <= total; ++at) {
        const std::uint64_t len = GetLe32(payload_.data() + at + 4);
        if (!SoundHeader(GetLe32(payload_.data() + at), len)) continue;
        if (ProveChain(at, newest_) >= least) return at;
    }
    return kNone;
}

std::uint32_t CWinFileEx::TimeAt(std::uint64_t data, std::uint64_t slot) const {
    return GetLe32(payload_.data() + data + slot * kRecordSize);
}

void CWinFileEx::TakeTimes() {
    rules_ = RecordRules{};
    rules_.size = kRecordSize;
    const std::uint64_t low = std::min<std::uint32_t>(header_.fst, static_cast<std::uint32_t>(header_.lst));
    const std::uint64_t high = std::max<std::uint32_t>(header_.fst, static_cast<std::uint32_t>(header_.lst));
    // While the last block is looked for, a block found past damage must
    // hold records of about the header's times.
    constexpr std::uint64_t kHour = 36000000;  // in 100 us
    rules_.first = low > kHour ? low - kHour : 0;
    rules_.last = high + kHour;
    const std::uint64_t total = payload_.size();
    std::uint64_t pos = 0, lastAt = 0;
    bool found = false;
    std::uint32_t newestSoFar = 0;
    newest_ = 0;
    while (pos + kBlockHeaderSize <= total) {
        if (Fits(pos) || RunsPastEnd(pos)) {
            found = true;
            lastAt = pos;
            const std::uint32_t offs = GetLe32(payload_.data() + pos);
            const std::uint64_t len = GetLe32(payload_.data() + pos + 4);
            if (pos + kBlockHeaderSize + len >= total) break;
            // Only a block whose length leads to the next tells its newest
            // time: past damage its last slot may hold other bytes.
            const std::uint64_t next = pos + kBlockHeaderSize + len;
            if (next + kBlockHeaderSize > total || Fits(next) || RunsPastEnd(next))
                newestSoFar =
                    std::max(newestSoFar, NewestInRing(pos + kBlockHeaderSize, len / kRecordSize, offs / kRecordSize));
            pos = next;
            continue;
        }
        newest_ = newestSoFar;
        const std::uint64_t next = FindProven(pos + 1, Proof::Weak);
        // The records behind a damaged header, two frames in a row of about
        // the header's times agreeing, tell times of the file too (a last
        // block whose header alone was hit). Other bytes there may be the
        // file's own read off their grid, whose constant bytes (flags and
        // length) agree as times of their own.
        const std::uint64_t to = next == kNone ? total : next;
        if (to > pos + kBlockHeaderSize)
            newestSoFar = std::max(newestSoFar, NewestInRing(pos + kBlockHeaderSize,
                                                             (to - pos - kBlockHeaderSize) / kRecordSize, 0, true));
        pos = next;
        if (pos == kNone) break;
    }
    newest_ = 0;
    // The newest of every block walked: a last block that lost its records
    // leaves its own newest to the blocks before it.
    // (The header's last time is one record's, which damage may have hit.)
    std::uint64_t newest = std::max<std::uint64_t>(low, newestSoFar);
    if (found) {
        // Its records present, from its write position when the end left it.
        const std::uint64_t len = GetLe32(payload_.data() + lastAt + 4);
        const std::uint64_t present = std::min<std::uint64_t>(len, total - lastAt - kBlockHeaderSize) / kRecordSize;
        const std::uint64_t write = GetLe32(payload_.data() + lastAt) / kRecordSize;
        newest = std::max<std::uint64_t>(newest, NewestInRing(lastAt + kBlockHeaderSize, present, write < present ? write : 0));
    }
    rules_.first = low;
    rules_.last = newest;
}

std::uint32_t CWinFileEx::NewestInRing(std::uint64_t data, std::uint64_t slots, std::uint64_t first,
                                       bool framesOnly) const {
    // A time two records in a row agree on: one record of other bytes
    // (damage in the block) does not make the file's last time.
    constexpr std::uint32_t kCloseBy = 100000;  // 10 s in 100 us
    std::uint32_t newest = 0;
    // Around the ring as well: where it was written from may not be known.
    for (std::uint64_t k = 1; k <= slots && slots > 1; ++k) {
        const std::uint64_t older = (first + k - 1) % slots, newer = (first + k) % slots;
        const std::uint32_t a = TimeAt(data, older), b = TimeAt(data, newer);
        if (a > b || b - a > kCloseBy) continue;
        if (framesOnly && (Classify(payload_.data() + data + older * kRecordSize, rules_) != RecordLook::Frame ||
                           Classify(payload_.data() + data + newer * kRecordSize, rules_) != RecordLook::Frame))
            continue;
        newest = std::max(newest, b);
    }
    return newest;
}

std::int64_t CWinFileEx::SeenBefore(std::uint64_t data, std::uint64_t length) {
    if (length == 0) return -1;
    const std::uint8_t* bytes = payload_.data() + data;
    const std::uint64_t hash = HashOfBytes(bytes, length);
    const auto [from, to] = seen_.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if (it->second.second == length && std::memcmp(payload_.data() + it->second.first, bytes, length) == 0)
            return static_cast<std::int64_t>(it->second.first);
    seen_.emplace(hash, std::make_pair(data, length));
    return -1;
}

void CWinFileEx::IndexRecords(std::uint64_t data, std::uint64_t slots) {
    for (std::uint64_t k = 0; k < slots; ++k) {
        const std::uint8_t* record = payload_.data() + data + k * kRecordSize;
        if (Classify(record, rules_) == RecordLook::Zeros) continue;  // zeros are no copy of anything
        const std::uint64_t hash = HashOfBytes(record, kRecordSize);
        records_.Add(hash, data + k * kRecordSize);
    }
}

std::function<bool(std::uint64_t, std::uint64_t)> CWinFileEx::SameBytes() const {
    return [this](std::uint64_t x, std::uint64_t d) {
        // File offsets: the header's bytes, then the payload's.
        auto at = [&](std::uint64_t y) { return y < kHeaderSize ? rawHeader_[y] : payload_[y - kHeaderSize]; };
        return x >= d && x < kHeaderSize + payload_.size() && at(x) == at(x - d);
    };
}

std::vector<bool> CWinFileEx::Repeats(std::uint64_t data, std::uint64_t slots) {
    if (!indexed_) {
        // Built once, when a ring's times first go back: a file whose times
        // never do holds no copy of its own records in order.
        indexed_ = true;
        for (const auto& [at, count] : grids_) IndexRecords(at, count);
    }
    std::vector<bool> repeats;
    std::vector<std::uint64_t> apart;
    for (std::uint64_t k = 0; k < slots; ++k) {
        const std::uint8_t* record = payload_.data() + data + k * kRecordSize;
        if (Classify(record, rules_) == RecordLook::Zeros) continue;
        const std::uint64_t hash = HashOfBytes(record, kRecordSize);
        // Equal bytes alone prove nothing: a bus repeats frames, and a clock
        // set back gives them the times they had. Only a card's copy, whole
        // clusters after what it copies, is no frames.
        const std::uint64_t here = data + k * kRecordSize;
        std::uint64_t distance = 0;
        records_.Find(hash, [&](std::uint64_t seenAt) {
            if (!ClustersApart(here, seenAt) || std::memcmp(payload_.data() + seenAt, record, kRecordSize) != 0) return false;
            distance = here - seenAt;
            return true;
        });
        if (distance != 0) {
            if (repeats.empty()) {
                repeats.assign(slots, false);
                apart.assign(slots, 0);
            }
            repeats[k] = true;
            apart[k] = distance;
        }
        records_.Add(hash, here);
    }
    if (!repeats.empty()) KeepCardCopies(repeats, apart, kHeaderSize + data, kRecordSize, SameBytes());
    return repeats;
}

void CWinFileEx::ResetReadState() {
    runs_.clear();
    foreign_.clear();
    resumeAt_ = kNone;
    step_ = 0;
    stepVaries_ = false;
    seen_.clear();
    grids_.clear();
    planned_.clear();
    records_.Clear();
    indexed_ = false;
    run_ = 0;
    runAt_ = 0;
}

bool CWinFileEx::Close() {
    headerLoaded_ = false;
    payloadLoaded_ = false;
    ResetReadState();
    return CWinFile::Close();
}

bool CWinFileEx::GetParam(std::uint32_t id, std::uint32_t* out) {
    if (id != DTU_GETPARAM_V2_SECONDS || !out) return false;
    *out = static_cast<std::uint32_t>(storedLst_);
    return true;
}

bool CWinFileEx::GetVer2HeaderInfo(DTU_Ver2Header* out) {
    if (!headerLoaded_ && !LoadHeader()) return false;
    *out = header_;
    return true;
}

std::uint64_t CWinFileEx::WalkBlockHeaders(std::uint64_t* last) {
    std::uint64_t offset = kHeaderSize;
    std::uint64_t counted = 0;
    std::uint64_t blocks = 0;
    std::uint8_t raw[kBlockHeaderSize];
    *last = kHeaderSize;
    while (ReadAt(offset, raw, sizeof(raw))) {
        *last = offset;
        std::uint64_t len = GetLe32(raw + 4);
        std::uint64_t unaccounted = realSize_ - kHeaderSize - kBlockHeaderSize - counted;
        if (len == 0 || len > unaccounted) len = unaccounted;
        counted += len;
        ++blocks;
        offset += kBlockHeaderSize + len;
        if (offset >= realSize_) break;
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
    damage_.clear();  // of the file opened before, also when this one has no header
    std::uint8_t* raw = rawHeader_;
    if (!ReadAt(0, raw, kHeaderSize)) return false;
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

    RS_TRACE(kFn, "Fileheader modified type:0x%04X, ver:0x%04X, len:%u, time:%" PRIu64 ", fst:%u, lst:%u\n",
             header_.type, header_.ver, header_.len, header_.time, header_.fst, static_cast<unsigned>(header_.lst));
    ResetReadState();
    headerLoaded_ = true;
    return true;
}

bool CWinFileEx::GetTimeRange() {
    static const char* const kFn = "CWinFileEx::GetTimeRange";
    SYSTEMTIME local;
    // No logger's clock reads past 32 bits of seconds: random bytes over the
    // start land there nearly always.
    constexpr std::uint64_t kClockMs = (std::uint64_t{1} << 32) * 1000;
    bool valid = header_.time >= kMinValidTimeMs && header_.time < kClockMs &&
                 plat::SecondsToLocal(static_cast<std::int64_t>(header_.time / 1000), &local);
    if (!valid) {
        header_.time = TimeFromFileName(path_);
        RS_TRACE(kFn, "Invalid timestamp, get timestamp from filename, now:%" PRIu64 "\n", header_.time);
        // Neither the header nor the file's name tells when it began: the
        // frames have no date, which is named (a card's first cluster is the
        // one most often lost).
        // (Named with the first block, which it stands before.)
        if (header_.time == 0) damage_.push_back({1, DTU_DAMAGE_FILE_HEADER, 0, 0, 0, kHeaderSize});
    }
    storedLst_ = header_.lst;
    if (header_.lst != 0) header_.time += static_cast<std::int64_t>(header_.lst) * 1000;

    std::uint64_t lastBlock = header_.fst;
    if (lastBlock == 0 || lastBlock > header_.len) {
        RS_TRACE(kFn, "Header last block offset:%u invalid, change to first block\n", header_.fst);
        lastBlock = kHeaderSize;
    }

    std::uint8_t block[kBlockHeaderSize];
    std::uint8_t frame[kRecordSize];
    // A card that refuses to read the blocks leaves the times unknown: the
    // reads name where it refused.
    auto refused = [&] {
        if (RefusedAt() == kNoRefusal) return false;
        header_.fst = 0;
        header_.lst = 0;
        return true;
    };
    if (!ReadAt(kHeaderSize, block, sizeof(block))) {
        RS_TRACE(kFn, "Read first block header failed!, offset:%u\n", kHeaderSize);
        return refused();
    }
    std::uint32_t offs = GetLe32(block);
    std::uint32_t len = GetLe32(block + 4);
    if (len == 0 || len > header_.len) {
        RS_TRACE(kFn, "first block header invalid, .len=%u, .offs=%u, change .len=%u\n", len, offs, header_.len);
        len = header_.len;
    }
    // The oldest record lies at the ring's write position; one off the
    // records or outside them is damage, and the block's first slot serves.
    if (offs % kRecordSize != 0 || offs >= len) offs = 0;
    std::uint64_t at = kHeaderSize + kBlockHeaderSize + static_cast<std::uint64_t>(offs);
    if (!ReadAt(at, frame, sizeof(frame))) {
        RS_TRACE(kFn, "Read first frame failed!, offset:%" PRIu64 "\n", at);
        return refused();
    }
    header_.fst = GetLe32(frame);

    // From here on a damaged last block leaves the last time at the first:
    // the records are still read, and their damage named then.
    auto firstForLast = [&](const char* why, std::uint64_t where) {
        RS_TRACE(kFn, "%s, offset:%" PRIu64 ", last frame time taken from the first\n", why, where);
        header_.lst = static_cast<std::int32_t>(header_.fst);
        return true;
    };
    if (!ReadAt(lastBlock, block, sizeof(block))) {
        // The header names a block the file no longer holds.
        RS_TRACE(kFn, "Read last block failed!, offset:%" PRIu64 "\n", lastBlock);
        WalkBlockHeaders(&lastBlock);
        if (!ReadAt(lastBlock, block, sizeof(block))) return firstForLast("Read last block failed", lastBlock);
    }
    offs = GetLe32(block);
    len = GetLe32(block + 4);
    const bool lost = len == 0 && offs == 0;  // a header of zeros
    if (len == 0 || len > header_.len) {
        RS_TRACE(kFn, "last block header invalid, .len=%u, .offs=%u, change .len=%u\n", len, offs, header_.len);
        len = header_.len;
    }
    if (offs % kRecordSize != 0 || offs > len) offs = 0;
    // The newest record lies just before the ring's write position.
    std::uint64_t end = offs != 0 ? offs : len / kRecordSize * kRecordSize;
    // A last block whose header was lost holds records up to the end of the
    // file, from where the file's header says it begins: walked to from the
    // start, past damage, its records could be taken a few bytes off.
    if (lost && lastBlock + kBlockHeaderSize + end > realSize_ && realSize_ >= lastBlock + kBlockHeaderSize)
        end = (realSize_ - lastBlock - kBlockHeaderSize) / kRecordSize * kRecordSize;
    if (end < kRecordSize) return firstForLast("Last block holds no whole frame", lastBlock);
    // The record must lie inside the file, counted from the last block's own data.
    if (lastBlock + kBlockHeaderSize + end > realSize_) {
        if (!GetExceptionalFileLastTime()) return firstForLast("GetExceptionalFileLastTime failed", lastBlock);
        return true;
    }
    at = lastBlock + kBlockHeaderSize + end - kRecordSize;
    if (!ReadAt(at, frame, sizeof(frame))) return firstForLast("Read last frame failed!", at);
    header_.lst = static_cast<std::int32_t>(GetLe32(frame));
    return true;
}

bool CWinFileEx::GetExceptionalFileLastTime() {
    if (realSize_ <= kHeaderSize) return true;
    std::uint64_t offset = kHeaderSize;
    bool havePrevious = false;
    std::uint32_t prevOffs = 0;
    std::uint32_t prevLen = 0;
    std::uint64_t prevOffset = 0;
    std::uint8_t block[kBlockHeaderSize];
    std::uint8_t frame[kRecordSize];
    for (;;) {
        if (offset >= realSize_) return true;
        if (!ReadAt(offset, block, sizeof(block))) return false;
        std::uint32_t offs = GetLe32(block);
        std::uint32_t len = GetLe32(block + 4);
        if (len == 0 || len > header_.len) len = header_.len;
        if (offset + kBlockHeaderSize + len <= realSize_) {
            havePrevious = true;
            prevOffs = offs;
            prevLen = len;
            prevOffset = offset;
            offset += kBlockHeaderSize + len;
            continue;
        }
        std::uint64_t at = 0;
        if (offs == 0) {
            std::uint64_t whole = (realSize_ - kBlockHeaderSize - offset) / kRecordSize;
            if (whole < 1) return false;
            at = offset + kBlockHeaderSize + (whole - 1) * kRecordSize;
        } else {
            if (!havePrevious) return false;
            std::uint64_t end = prevOffs != 0 ? prevOffs : prevLen;
            if (end < kRecordSize) return false;
            at = prevOffset + kBlockHeaderSize + end - kRecordSize;
        }
        if (!ReadAt(at, frame, sizeof(frame))) return false;
        header_.lst = static_cast<std::int32_t>(GetLe32(frame));
        return true;
    }
}

bool CWinFileEx::ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                           std::uint32_t* dataLength, std::uint8_t* compressed) {
    *compressed = 0;
    *bytesConsumed = 0;
    *dataLength = 0;
    if (!opened_ || !buffer) return false;
    if (!headerLoaded_ && !LoadHeader()) return false;
    if (!payloadLoaded_) {
        std::size_t size = static_cast<std::size_t>(realSize_ > kHeaderSize ? realSize_ - kHeaderSize : 0);
        payload_.resize(size);
        if (size != 0) {
            // What the card gives up to a refused read is read as it is.
            const std::size_t got = ReadUpTo(kHeaderSize, payload_.data(), size);
            if (got < size && RefusedAt() == kNoRefusal) return false;
            payload_.resize(got);
        }
        payloadLoaded_ = true;
        PlanBlocks();
        if (RefusedAt() != kNoRefusal) NoteRefusal();
        run_ = 0;
        runAt_ = runs_.empty() ? 0 : runs_.front().from;
    }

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
    *bytesConsumed = static_cast<std::uint32_t>(delivered);
    *dataLength = static_cast<std::uint32_t>(delivered);
    return true;
}

std::int64_t CWinFileEx::PlanRing(std::uint64_t at, std::uint32_t number, std::uint64_t length, std::uint32_t offs,
                                  std::uint32_t promised, bool headerLost, const std::vector<bool>* allowed,
                                  bool counted) {
    const std::uint64_t slots = length / kRecordSize;
    if (slots == 0) return 0;
    const std::uint64_t data = at + kBlockHeaderSize;
    const bool onRecord = !headerLost && offs % kRecordSize == 0 && offs / kRecordSize < slots;
    const std::size_t ringStart = onRecord ? offs / kRecordSize : 0;
    std::vector<bool> copies;
    if (indexed_) copies = Repeats(data, slots);
    MarkForeign(data, slots, copies);
    MarkClustersOutOfPlace(payload_.data() + data, slots, kHeaderSize + data, rules_, ringStart, Edge::None, Edge::None,
                           copies);
    std::vector<BadRun> bad;
    std::vector<bool> frame;
    auto sift = [&] {
        bad = SiftRecords(payload_.data() + data, slots, rules_, false, ringStart, copies.empty() ? nullptr : &copies);
        frame.clear();
        if (bad.empty() && !allowed) return;
        frame.assign(slots, true);
        if (allowed)
            for (std::uint64_t k = 0; k < slots; ++k) frame[k] = (*allowed)[k];
        for (const BadRun& run : bad) std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(run.first), run.count, false);
    };
    sift();
    auto isFrame = [&](std::uint64_t k) { return frame.empty() || frame[k]; };
    // The frames of a ring follow in time from its write position on; only
    // its frames tell, not what damage left of the other records.
    auto inOrderFrom = [&](std::uint64_t first) {
        bool have = false;
        std::uint32_t before = 0;
        for (std::uint64_t k = 0; k < slots; ++k) {
            const std::uint64_t slot = (first + k) % slots;
            if (!isFrame(slot)) continue;
            const std::uint32_t t = TimeAt(data, slot);
            if (have && t < before) return false;
            before = t;
            have = true;
        }
        return true;
    };
    std::uint64_t first = ringStart;
    bool ordered = inOrderFrom(first);
    if (!indexed_ && !ordered) {
        // Times that go back inside a ring: the clock was set, or records of
        // the file were copied here. From here on every record is looked up.
        copies = Repeats(data, slots);
        MarkForeign(data, slots, copies);
        MarkClustersOutOfPlace(payload_.data() + data, slots, kHeaderSize + data, rules_, ringStart, Edge::None,
                               Edge::None, copies);
        if (!copies.empty()) {
            sift();
            ordered = inOrderFrom(first);
        }
    } else if (!indexed_) {
        grids_.emplace_back(data, slots);
    }
    if (!onRecord || !ordered) {
        // Where the times go back is where the ring was written from; with
        // one such place it is certain, with none every order is the same.
        std::uint64_t backs = 0, at0 = 0;
        std::int64_t previous = -1;
        for (std::uint64_t k = 0; k < slots; ++k)
            if (isFrame(k)) previous = static_cast<std::int64_t>(k);
        for (std::uint64_t k = 0; k < slots && previous >= 0; ++k) {
            if (!isFrame(k)) continue;
            if (TimeAt(data, k) < TimeAt(data, static_cast<std::uint64_t>(previous))) {
                ++backs;
                at0 = k;
            }
            previous = static_cast<std::int64_t>(k);
        }
        // A write position the header gives stands unless the times show
        // another one that joins the blocks around it: a clock set back
        // inside the block goes back there too, but the frames from there
        // on are older than those of the block before, or their newest is
        // newer than those of the block after.
        bool timesTell = backs <= 1;
        if (timesTell && onRecord) {
            std::uint64_t lastOf = at0 == 0 ? slots - 1 : at0 - 1;
            while (lastOf != at0 && !isFrame(lastOf)) lastOf = lastOf == 0 ? slots - 1 : lastOf - 1;
            const bool afterPrevious = newest_ == 0 || TimeAt(data, at0) >= newest_;
            const std::uint64_t next = data + length;
            bool beforeNext = true;
            if (Fits(next)) {
                const std::uint64_t nextSlots = GetLe32(payload_.data() + next + 4) / kRecordSize;
                const std::uint64_t nextFirst = GetLe32(payload_.data() + next) / kRecordSize;
                if (nextFirst < nextSlots)
                    beforeNext = TimeAt(data, lastOf) <= TimeAt(next + kBlockHeaderSize, nextFirst);
            }
            // With no block on either side nothing joins: a clock set back
            // by more than the block had run goes back once, as a ring does.
            timesTell = (newest_ != 0 || Fits(next)) && afterPrevious && beforeNext;
        }
        if (timesTell) {
            first = at0;
            if (!headerLost) NoteDamage(at, number, DTU_DAMAGE_RING, 0, kBlockHeaderSize + length);
        } else if (!onRecord && !headerLost) {
            NoteDamage(at, number, DTU_DAMAGE_RING, promised, kBlockHeaderSize + length);
            return -1;
        }
        // Otherwise the frames themselves go back in time: delivered as written.
    }
    // Records are counted where the header places them: a write position off
    // its records may be no header at all, and its slots no records. Where
    // the caller marks the slots, it names the damage itself.
    if (!allowed)
        for (const BadRun& run : bad)
            NoteDamage(data + run.first * kRecordSize, number, run.zeros ? DTU_DAMAGE_ZEROS : DTU_DAMAGE_RECORDS,
                       counted && onRecord ? static_cast<std::uint32_t>(run.count) : DTU_FRAMES_UNKNOWN,
                       run.count * kRecordSize);
    // The frames from the ring's start on, in runs of neighbouring slots.
    for (std::uint64_t k = 0; k < slots;) {
        const std::uint64_t slot = (first + k) % slots;
        if (!isFrame(slot)) {
            ++k;
            continue;
        }
        std::uint64_t end = slot + 1;
        ++k;
        while (k < slots && end < slots && (first + k) % slots == end && isFrame(end)) {
            ++end;
            ++k;
        }
        for (std::uint64_t f = slot; f < end; ++f) newest_ = std::max(newest_, TimeAt(data, f));
        runs_.push_back({data + slot * kRecordSize, data + end * kRecordSize});
    }
    return static_cast<std::int64_t>(slots);
}

void CWinFileEx::FindForeign(std::uint64_t broken) {
    const std::uint64_t total = payload_.size();
    if (step_ == 0 || stepVaries_ || (resumeAt_ != kNone && broken < resumeAt_)) return;
    resumeAt_ = kNone;
    // The chain's own grid: a logger writes its blocks alike, so its
    // headers lie a block's length apart. Where one lies there again past
    // the damage (the file's last block may be shorter), the chain resumes.
    for (std::uint64_t x = broken + step_; x + kBlockHeaderSize <= total; x += step_) {
        const std::uint64_t len = GetLe32(payload_.data() + x + 4);
        if (((Fits(x) || RunsPastEnd(x)) && kBlockHeaderSize + len == step_) ||
            (Fits(x) && x + kBlockHeaderSize + len == total)) {
            resumeAt_ = x;
            break;
        }
    }
    if (resumeAt_ == kNone) return;  // bytes put in or lost: the grid is another from here on
    // A card's cluster whose every header place (two at least) holds none
    // holds another place's bytes (clusters swapped, or a copy): none of
    // its records, nor those it reaches into, are frames of this place.
    // One with a header in its place was only hit.
    const std::uint64_t first = (broken + kHeaderSize) / kCardCluster * kCardCluster;
    for (std::uint64_t c = first; c < resumeAt_ + kHeaderSize; c += kCardCluster) {
        const std::uint64_t from = c < kHeaderSize ? 0 : c - kHeaderSize;
        const std::uint64_t to = std::min(total, c + kCardCluster - kHeaderSize);
        // The header places in it, on the grid through `broken`.
        std::uint64_t x = from <= broken ? broken - (broken - from) / step_ * step_ : broken + (from - broken + step_ - 1) / step_ * step_;
        int places = 0;
        bool held = false;
        for (; x < to; x += step_) {
            ++places;
            held = held || x < broken || x >= resumeAt_;
        }
        if (places < 2 || held) continue;
        if (!foreign_.empty() && foreign_.back().second == from) foreign_.back().second = to;
        else foreign_.emplace_back(from, to);
    }
}

void CWinFileEx::MarkForeign(std::uint64_t data, std::uint64_t slots, std::vector<bool>& notFrames) const {
    MarkRanges(foreign_, data, static_cast<std::size_t>(slots), kRecordSize, notFrames);
}

std::vector<bool> CWinFileEx::NotHere(std::uint64_t data, std::uint64_t slots) {
    std::vector<bool> notFrames = Repeats(data, slots);
    MarkForeign(data, slots, notFrames);
    return notFrames;
}

std::uint64_t CWinFileEx::PlanOpenBlock(std::uint64_t at, std::uint32_t number, std::uint64_t length,
                                        std::uint32_t offs) {
    const std::uint64_t data = at + kBlockHeaderSize;
    const std::uint64_t slots = length / kRecordSize;
    const std::uint64_t end = data + length;
    const bool onRecord = offs % kRecordSize == 0 && offs / kRecordSize < slots;
    // A header where its length ends whose own length leads to the next
    // block (or the file's end) keeps the grid: only its write position is off.
    const std::uint64_t total = payload_.size();
    const std::uint64_t after = end + kBlockHeaderSize <= total ? end + kBlockHeaderSize + GetLe32(payload_.data() + end + 4) : kNone;
    const bool inPlace = after != kNone && (after == total || Fits(after) || RunsPastEnd(after));
    if (const std::uint64_t shifted = inPlace ? kNone : ShiftedHeader(end); shifted != kNone) {
        if (const std::uint64_t behind = PlanShiftedBlock(at, number, length, offs, shifted); behind != kNone) return behind;
    }
    FindForeign(end);
    // Only the header behind it may be damaged: the records behind that are
    // frames then. Otherwise the damage behind it may reach into its last
    // records, unless it is a run of zeros that does not.
    std::uint64_t proven = kNone;
    const std::uint32_t newest = NewestInRing(data, slots, onRecord ? offs / kRecordSize : 0);
    const Edge edge = HeaderAlone(end, newest, &proven) ? Edge::None : EdgeAt(end);
    // Its grid holds up to its first damage: past it, bytes may have been
    // inserted or lost, and what looks like records may be none.
    std::vector<bool> copies = NotHere(data, slots);
    MarkClustersOutOfPlace(payload_.data() + data, slots, kHeaderSize + data, rules_, onRecord ? offs / kRecordSize : 0,
                           Edge::None, edge, copies);
    // The bytes that hit the header alone may have begun in its last records.
    if (edge == Edge::None)
        MarkBrokenBesideDamage(payload_.data() + data, slots, rules_, onRecord ? offs / kRecordSize : 0, false, true, copies);
    const std::vector<BadRun> bad =
        SiftRecords(payload_.data() + data, slots, rules_, false, onRecord ? offs / kRecordSize : 0,
                    copies.empty() ? nullptr : &copies, Edge::None, edge);
    const std::uint64_t kept = bad.empty() ? slots : bad.front().first;
    if (kept != 0)
        PlanRing(at, number, kept * kRecordSize, offs < kept * kRecordSize ? offs : 0,
                 static_cast<std::uint32_t>(kept), false, nullptr, false);
    // Whole, it hands over at the next block's header.
    if (kept == slots) ++number_;
    return PlanDamage(data + kept * kRecordSize, number_, kept == slots, end + kBlockHeaderSize);
}

std::uint64_t CWinFileEx::ShiftedHeader(std::uint64_t end) const {
    // Within a record of where the block's length ends, on another grid:
    // a header of the length of the blocks before (a logger writes them
    // alike), whose chain goes on, block after block (or to the end of the
    // file), is no chance of the bytes there.
    const std::uint64_t total = payload_.size();
    for (std::uint64_t x = end >= kRecordSize ? end - kRecordSize + 1 : 0; x < end + kRecordSize; ++x) {
        if (x == end || !Fits(x)) continue;
        const std::uint64_t length = kBlockHeaderSize + GetLe32(payload_.data() + x + 4);
        if ((step_ == 0 || stepVaries_) ? ProveChain(x, newest_) == Proof::None
                                        : length != step_ && x + length != total)
            continue;
        std::uint64_t cur = x;
        int hops = 0;
        for (; hops < 2 && Fits(cur); ++hops) cur += kBlockHeaderSize + GetLe32(payload_.data() + cur + 4);
        if (hops == 2 || cur == total || (hops == 1 && RunsPastEnd(cur))) return x;
    }
    // Or the end of the file, within a record of where the block ends.
    if (total > end && total < end + kRecordSize) return total;
    return kNone;
}

std::uint64_t CWinFileEx::PlanShiftedBlock(std::uint64_t at, std::uint32_t number, std::uint64_t length,
                                           std::uint32_t offs, std::uint64_t shifted) {
    // Bytes were put in or lost inside the block: its records before that
    // place lie on its own grid, those after it on the grid of the header
    // behind. Where the place lies, the records tell: on the right grid
    // they have a frame's shape and go on in time from the one before.
    const std::uint64_t data = at + kBlockHeaderSize;
    const std::uint64_t own = std::min(length, shifted > data ? shifted - data : 0) / kRecordSize;  // slots on its grid
    const std::uint64_t lag = (shifted - data) % kRecordSize;  // the other grid, so far on
    const std::uint64_t other = shifted >= data + lag + kRecordSize ? (shifted - data - lag) / kRecordSize : 0;
    constexpr std::uint32_t kCloseBy = 100000;  // 10 s in 100 us
    // Its whole ring on its own grid is in time from its write position on,
    // round past its last slot.
    const std::uint64_t ring = offs % kRecordSize == 0 && offs < length && own * kRecordSize == length
                                   ? offs / kRecordSize
                                   : kNone;
    // A frame's shape, in time with the one before it or the one after it
    // (the first on a grid follows bytes of the other).
    auto good = [&](std::uint64_t from, std::uint64_t k, std::uint64_t count) {
        const RecordLook look = Classify(payload_.data() + from + k * kRecordSize, rules_);
        if (look != RecordLook::Frame && look != RecordLook::OffTime) return false;
        auto goesOn = [&](std::uint64_t a, std::uint64_t b) {
            const std::uint32_t ta = TimeAt(from, a), tb = TimeAt(from, b);
            return tb >= ta && tb - ta <= kCloseBy;
        };
        const bool inRing = from == data && ring != kNone && ring != 0;
        const bool hasBefore = inRing ? k != ring : k > 0;
        const bool hasAfter = inRing ? (k + 1) % count != ring : k + 1 < count;
        return count == 1 || (hasBefore && goesOn((k + count - 1) % count, k)) ||
               (hasAfter && goesOn(k, (k + 1) % count));
    };
    // The place: its own grid's good records before it, the other's after
    // it, the most of both; as far on as that lets (its own grid is proven).
    const std::uint64_t n = std::max(own, other);
    std::vector<int> after(n + 1, 0);
    for (std::uint64_t k = n; k-- > 0;) after[k] = after[k + 1] + (k < other && good(data + lag, k, other) ? 1 : 0);
    std::uint64_t split = 0;
    int best = -1, before = 0;
    for (std::uint64_t k = 0; k <= n; ++k) {
        if (before + after[k] >= best) {
            best = before + after[k];
            split = k;
        }
        if (k < own && good(data, k, own)) ++before;
    }
    // Bytes left at the end of the file, too few for a header, with its own
    // grid holding to its end, are no bytes put in: it is read as it is.
    if (shifted == payload_.size() && split >= own) return kNone;
    // The place lies in a record beside that split, which may still look
    // whole on its grid (and a grid's last record has no frame after it to
    // tell by): two on either side are left out with what lies between.
    constexpr std::uint64_t kMargin = 2;
    const std::uint64_t ownEnd = data + (std::min(split, own) > kMargin ? std::min(split, own) - kMargin : 0) * kRecordSize;
    const std::uint64_t otherFrom = std::min(shifted, data + lag + std::min(split + kMargin, other) * kRecordSize);
    RS_TRACE("CWinFileEx::ReadAsFrm", "Block at payload offset:%" PRIu64 " shifted: the next header at %" PRIu64
             ", its own records up to %" PRIu64 ", the other grid's from %" PRIu64 "\n", at, shifted, ownEnd, otherFrom);
    if (ownEnd > data)
        PlanRing(at, number, ownEnd - data, offs < ownEnd - data ? offs : 0,
                 static_cast<std::uint32_t>((ownEnd - data) / kRecordSize), false, nullptr, false);
    if (otherFrom > ownEnd) NoteDamage(ownEnd, number, DTU_DAMAGE_RECORDS, DTU_FRAMES_UNKNOWN, otherFrom - ownEnd);
    if (shifted > otherFrom)
        PlanRing(otherFrom - kBlockHeaderSize, number, shifted - otherFrom, 0,
                 static_cast<std::uint32_t>((shifted - otherFrom) / kRecordSize), true, nullptr, false);
    return shifted;
}

bool CWinFileEx::HeaderAlone(std::uint64_t at, std::uint32_t before, std::uint64_t* proven) {
    // A header the block before places here gives a grid: a proven header on
    // it, behind records that are all frames, tells the header alone was
    // hit; frames on it up to the end of the file, that it is the last
    // block's (its header hit, or never written).
    const std::uint64_t total = payload_.size();
    const std::uint64_t data = at + kBlockHeaderSize;
    *proven = kNone;
    std::uint64_t end = kNone;
    for (std::uint64_t k = data;; k += kRecordSize) {
        if (k + kRecordSize > total) {
            end = total;
            break;
        }
        if (SoundHeader(GetLe32(payload_.data() + k), GetLe32(payload_.data() + k + 4)) &&
            ProveChain(k, newest_) != Proof::None) {
            *proven = end = k;
            break;
        }
        const RecordLook look = Classify(payload_.data() + k, rules_);
        if (look != RecordLook::Frame && look != RecordLook::OffTime) break;
    }
    if (end == kNone || end < data) return false;
    const std::uint64_t slots = (end - data) / kRecordSize;
    // Right behind a damaged header, a record outside the file's times is
    // as likely the damage's as a clock's, unless it goes on from the
    // frames before it.
    // Times that span over half of what a time word holds (a clock that
    // fell, a recording of days) place no record inside them by proof.
    const bool timesTell = rules_.first <= rules_.last && rules_.last - rules_.first < (std::uint64_t{1} << 31);
    if (slots != 0 && (!timesTell || Classify(payload_.data() + data, rules_) != RecordLook::Frame)) {
        constexpr std::uint32_t kCloseBy = 100000;  // 10 s in 100 us
        const std::uint32_t t = TimeAt(data, 0);
        if (before == 0 || t < before || t - before > kCloseBy) return false;
    }
    const std::vector<bool> copies = NotHere(data, slots);
    return SiftRecords(payload_.data() + data, slots, rules_, false, 0, copies.empty() ? nullptr : &copies).empty();
}

Edge CWinFileEx::EdgeAt(std::uint64_t at) const {
    // Zeros the card lost run on past a header's few bytes: a header of
    // zeros alone is other damage (one never written, or overwritten).
    constexpr std::uint64_t kZeroEdge = kBlockHeaderSize + kRecordSize;
    const std::uint64_t total = payload_.size();
    const std::uint64_t bytes = std::min<std::uint64_t>(kZeroEdge, total > at ? total - at : 0);
    return bytes != 0 && AllZero(payload_.data() + at, bytes) ? Edge::Zeros : Edge::Damage;
}

std::uint64_t CWinFileEx::PlanDamage(std::uint64_t from, std::uint32_t number, bool atHeader,
                                     std::uint64_t floor) {
    const std::uint64_t total = payload_.size();
    std::uint64_t q = kNone;
    // Past clusters of another place's bytes the chain's own grid goes on
    // where it resumes; headers among those bytes are another place's.
    const bool resumes = resumeAt_ != kNone && resumeAt_ > from && !foreign_.empty() &&
                         foreign_.back().second > from && foreign_.back().first < resumeAt_;
    const bool allFrames = !resumes && atHeader && HeaderAlone(from, newest_, &q);  // every record behind the header to where the data go on
    if (resumes) q = resumeAt_;
    else if (q == kNone && !allFrames) q = FindProven(from, Proof::Weak);
    if (q == from) return q;
    const std::uint64_t end = q == kNone ? total : q;
    auto kindOf = [&](std::uint64_t a, std::uint64_t b) {
        std::uint64_t zeros = 0;
        for (std::uint64_t i = a; i < b; ++i) zeros += payload_[i] == 0;
        if (zeros * 2 >= b - a) return static_cast<std::uint32_t>(DTU_DAMAGE_ZEROS);
        return static_cast<std::uint32_t>(atHeader && a == from ? DTU_DAMAGE_HEADER : DTU_DAMAGE_RECORDS);
    };
    auto sift = [&](std::uint64_t data, std::uint64_t slots, Edge before) {
        const std::vector<bool> copies = NotHere(data, slots);
        return SiftRecords(payload_.data() + data, slots, rules_, false, 0, copies.empty() ? nullptr : &copies,
                           before);
    };
    // Forward: the records behind a header whose place the block before
    // proves, up to their first damage.
    const std::uint64_t fdata = from + kBlockHeaderSize;
    std::uint64_t forwardEnd = from;
    if (atHeader && !allFrames && fdata <= end) {
        // What damaged the header may reach into them.
        const std::uint64_t slots = (end - fdata) / kRecordSize;
        const std::vector<BadRun> bad = sift(fdata, slots, EdgeAt(from));
        forwardEnd = fdata + (bad.empty() ? slots : bad.front().first) * kRecordSize;
    }
    const std::uint32_t offs = GetLe32(payload_.data() + from);
    const std::uint32_t declared = from + kBlockHeaderSize <= total ? GetLe32(payload_.data() + from + 4) : 0;
    if (allFrames) {
        // Every record behind the header is a frame: the header alone was hit.
        const std::uint64_t length = (end - fdata) / kRecordSize * kRecordSize;
        const bool ringOk = SoundHeader(offs, std::max<std::uint64_t>(length, 1)) && offs < length;
        bool headerLost = !ringOk;
        if (q != kNone) {
            // Its length holds: its write position alone is off (named as it is planned).
            if (declared == length) headerLost = false;
            else NoteDamage(from, number, DTU_DAMAGE_LENGTH, 0, kBlockHeaderSize);
        } else if (declared == 0 || declared == 0xFFFFFFFFu) {
            // The last block, its length never written: what the end left of it.
            if (fdata + length != total) NoteDamage(from, number, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN, total - from);
        } else if (declared > length) {
            NoteDamage(from, number, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN, total - from);
        } else if (declared != length) {
            NoteDamage(from, number, DTU_DAMAGE_LENGTH, DTU_FRAMES_UNKNOWN, total - from);
        } else {
            headerLost = false;  // its length holds: its write position alone is off
        }
        PlanRing(from, number, length, ringOk || !headerLost ? offs : 0, static_cast<std::uint32_t>(length / kRecordSize),
                 headerLost);
        return end;
    }
    // Backward: the whole records that end where the proven header begins,
    // back to their last damage; none before `floor`, nor in a header lost at `from`.
    std::uint64_t backFrom = end;
    std::uint64_t gridFrom = end;
    if (q != kNone) {
        const std::uint64_t lowest = std::min(std::max({floor, from, atHeader ? fdata : from}), q);
        gridFrom = q - (q - lowest) / kRecordSize * kRecordSize;
        const std::uint64_t slots = (q - gridFrom) / kRecordSize;
        const std::vector<BadRun> bad = sift(gridFrom, slots, EdgeAt(gridFrom >= 8 ? gridFrom - 8 : 0));
        backFrom = gridFrom + (bad.empty() ? 0 : bad.back().first + bad.back().count) * kRecordSize;
    }
    // The damage between what the grids give, with nothing to count it by.
    if (forwardEnd > fdata) NoteDamage(from, number, kindOf(from, fdata), DTU_FRAMES_UNKNOWN, kBlockHeaderSize);
    const std::uint64_t gapFrom = std::max(forwardEnd, from);
    const std::uint64_t gapTo = std::max(gapFrom, backFrom);
    if (gapTo > gapFrom) NoteDamage(gapFrom, number, kindOf(gapFrom, gapTo), DTU_FRAMES_UNKNOWN, gapTo - gapFrom);
    if (atHeader && forwardEnd > fdata && q != kNone && gridFrom == fdata) {
        // One block whose middle was hit: its ring in the order of its times.
        const std::uint64_t slots = (q - fdata) / kRecordSize;
        std::vector<bool> allowed(slots, false);
        for (std::uint64_t k = 0; k < slots; ++k) {
            const std::uint64_t at = fdata + k * kRecordSize;
            allowed[k] = at < forwardEnd || at >= backFrom;
        }
        PlanRing(from, number, q - fdata, 0, static_cast<std::uint32_t>(slots), true, &allowed);
        return end;
    }
    if (forwardEnd > fdata)
        PlanRing(from, number, forwardEnd - fdata, 0, static_cast<std::uint32_t>((forwardEnd - fdata) / kRecordSize),
                 true, nullptr, false);
    if (backFrom < end)
        PlanRing(backFrom - kBlockHeaderSize, number, end - backFrom, 0,
                 static_cast<std::uint32_t>((end - backFrom) / kRecordSize), true, nullptr, false);
    return end;
}

bool CWinFileEx::JoinedHeaderAt(std::uint64_t at) const {
    const std::uint64_t total = payload_.size();
    if (at + kHeaderSize + kBlockHeaderSize > total) return false;
    const std::uint8_t* head = payload_.data() + at;
    constexpr std::uint64_t kClockMs = (std::uint64_t{1} << 32) * 1000;
    const std::uint64_t start = GetLe64(head + 8);
    if (GetLe16(head + 2) != 2 || start < kMinValidTimeMs || start >= kClockMs) return false;
    return Fits(at + kHeaderSize) && ProveChain(at + kHeaderSize, 0) != Proof::None;
}

bool CWinFileEx::ShiftChain(std::uint64_t at, std::uint64_t units, std::uint64_t* records) {
    *records = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint64_t cur = at; Fits(cur) && !JoinedHeaderAt(cur); cur += kBlockHeaderSize + GetLe32(payload_.data() + cur + 4)) {
            const std::uint64_t slots = GetLe32(payload_.data() + cur + 4) / kRecordSize;
            for (std::uint64_t k = 0; k < slots; ++k) {
                std::uint8_t* record = payload_.data() + cur + kBlockHeaderSize + k * kRecordSize;
                const std::uint64_t t = GetLe32(record) + units;
                if (pass == 0) {
                    ++*records;
                    if (t > 0xFFFFFFFFull) return false;
                } else {
                    for (int b = 0; b < 4; ++b) record[b] = static_cast<std::uint8_t>(t >> (8 * b));
                }
            }
        }
    }
    return true;
}

bool CWinFileEx::CopyOf(std::uint64_t original, std::uint64_t at, std::uint64_t before, bool beyondCount) const {
    // Equal bytes alone prove no copy: a bus whose frames repeat, its clock
    // set back by whole seconds, records blocks the same as earlier ones. A
    // copy is one the file's structure shows: written again right after
    // itself (a clock set back by exactly a block's length at its edge looks
    // the same, and is taken for a retried write), appended behind all the
    // header counts, or lying between blocks that go on from each other in
    // time without it.
    const std::uint64_t length = GetLe32(payload_.data() + at + 4);
    const std::uint64_t next = at + kBlockHeaderSize + length;
    if (original + length == at) return true;
    // The earlier one may be the copy, put in before its own place: its
    // times leave those of the blocks on both sides, which go on from each
    // other without it (or, first of all, the block behind it goes back
    // from it). Its frames went out there; this one's are the same.
    auto oldest = [&](std::uint64_t header) {
        const std::uint64_t slots = GetLe32(payload_.data() + header + 4) / kRecordSize;
        const std::uint64_t first = GetLe32(payload_.data() + header) / kRecordSize;
        return first < slots ? TimeAt(header + kBlockHeaderSize, first) : 0u;
    };
    auto newestOf = [&](std::uint64_t header) {
        return NewestInRing(header + kBlockHeaderSize, GetLe32(payload_.data() + header + 4) / kRecordSize,
                            GetLe32(payload_.data() + header) / kRecordSize);
    };
    const std::uint64_t earlier = original - kBlockHeaderSize;
    const std::uint64_t behindEarlier = original + length;
    if (Fits(behindEarlier) && behindEarlier != at) {
        const auto it = std::lower_bound(planned_.begin(), planned_.end(), earlier);
        const std::uint32_t own = newestOf(earlier);
        if (it == planned_.begin()) {
            if (own != 0 && oldest(behindEarlier) < own) return true;
        } else {
            const std::uint32_t newest = newestOf(*(it - 1));
            const std::uint32_t next = oldest(behindEarlier);
            if (newest != 0 && (oldest(earlier) < newest || own > next) && next >= newest) return true;
        }
    }
    // ... or a card's copy of clusters that holds it, whole clusters after its like.
    const std::uint64_t like = original - kBlockHeaderSize;
    if (ClustersApart(at, like) && CardCopy(kHeaderSize + at, kHeaderSize + next, at - like, kRecordSize, SameBytes()))
        return true;
    if (next >= payload_.size()) return beyondCount;
    if (before == kNone || !Fits(next)) return false;
    const std::uint64_t beforeSlots = GetLe32(payload_.data() + before + 4) / kRecordSize;
    const std::uint32_t newest =
        NewestInRing(before + kBlockHeaderSize, beforeSlots, GetLe32(payload_.data() + before) / kRecordSize);
    const std::uint64_t nextSlots = GetLe32(payload_.data() + next + 4) / kRecordSize;
    const std::uint64_t nextFirst = GetLe32(payload_.data() + next) / kRecordSize;
    const std::uint64_t first = GetLe32(payload_.data() + at) / kRecordSize;
    // It goes back from the block before, and the block behind goes on from that one.
    return newest != 0 && nextFirst < nextSlots && first < length / kRecordSize &&
           TimeAt(at + kBlockHeaderSize, first) < newest && TimeAt(next + kBlockHeaderSize, nextFirst) >= newest;
}

bool CWinFileEx::RetriedWrite(std::uint64_t original, std::uint64_t at) const {
    const std::uint64_t length = GetLe32(payload_.data() + at + 4);
    if (original + length != at) return false;
    const std::uint64_t next = at + kBlockHeaderSize + length;
    return !Fits(next) || GoesOnFrom(at, next);  // (nothing behind it to go on from it)
}

bool CWinFileEx::GoesOnFrom(std::uint64_t before, std::uint64_t after) const {
    // The newest frame of the one, the oldest of the other, and the largest
    // step between the frames of either: no block's frames fit between.
    std::uint32_t step = 0, newest = 0, oldest = 0;
    for (const std::uint64_t header : {before, after}) {
        const std::uint64_t slots = GetLe32(payload_.data() + header + 4) / kRecordSize;
        const std::uint64_t first = GetLe32(payload_.data() + header) / kRecordSize;
        const std::uint64_t data = header + kBlockHeaderSize;
        if (slots == 0 || first >= slots) return false;
        for (std::uint64_t k = 1; k < slots; ++k) {
            const std::uint32_t a = TimeAt(data, (first + k - 1) % slots), b = TimeAt(data, (first + k) % slots);
            if (b >= a) step = std::max(step, b - a);
        }
        if (header == before) newest = TimeAt(data, (first + slots - 1) % slots);
        else oldest = TimeAt(data, first);
    }
    return oldest >= newest && oldest - newest <= 2u * step + 1;
}

std::uint32_t CWinFileEx::MissingBesideCopies(std::uint64_t extra, const std::vector<Copy>& copies) const {
    // A copy the header counts beyond the blocks present either took a
    // block's place (the blocks around it leave a gap in time there) or was
    // counted itself (they go on from each other); a gap elsewhere is a
    // block lost that nothing sizes. A copy with no sound block on one side
    // (the last block written again) tells neither.
    std::uint64_t atGaps = 0, counted = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> around;  // the sound blocks on either side of each copy
    for (const Copy& copy : copies) {
        const auto it = std::lower_bound(planned_.begin(), planned_.end(), copy.at);
        if (it == planned_.begin() || it == planned_.end()) return DTU_FRAMES_UNKNOWN;
        const bool gap = !GoesOnFrom(*(it - 1), *it);
        around.emplace_back(*(it - 1), *it);
        (gap ? atGaps : counted) += copy.bytes;
    }
    for (std::size_t k = 1; k < planned_.size(); ++k)
        if (std::find(around.begin(), around.end(), std::make_pair(planned_[k - 1], planned_[k])) == around.end() &&
            !GoesOnFrom(planned_[k - 1], planned_[k]))
            return DTU_FRAMES_UNKNOWN;
    if (atGaps == 0 && extra <= counted) return 0;
    if (counted == 0 && extra == atGaps && extra % kRecordSize == 0) return static_cast<std::uint32_t>(extra / kRecordSize);
    return DTU_FRAMES_UNKNOWN;
}

void CWinFileEx::PlanBlocks() {
    static const char* const kFn = "CWinFileEx::ReadAsFrm";
    ResetReadState();
    newest_ = 0;
    TakeTimes();
    const std::uint64_t total = payload_.size();
    // A length of 0 or all ones was never written and counts nothing.
    const bool lengthWritten = storedLen_ != 0 && storedLen_ != 0xFFFFFFFFu;
    std::uint64_t pos = 0;
    std::uint32_t& number = number_;
    number = 0;
    std::uint64_t promised = 0;      // record bytes the blocks walked so far hold by their own lengths, copies left out
    std::uint64_t retried = 0;       // the copies of retried writes, which the header may count or not
    std::vector<Copy> copies;        // the blocks the file holds twice
    bool promiseKnown = true;        // false once a block's length says nothing
    bool staleNoted = false;
    std::uint64_t lastPlanned = kNone;  // the header of the last sound block planned
    // A block the end of the file cut: noted last, with what the header counts after it.
    bool cut = false;
    std::uint64_t cutAt = 0, cutLength = 0;
    std::uint32_t cutNumber = 0, cutLost = 0;
    auto noteStale = [&] {
        if (lengthWritten && !staleNoted && promised >= storedLen_) {
            // The logger wrote blocks after it last counted them in the
            // header: what blocks behind that were lost nothing tells.
            NoteDamage(pos, number, DTU_DAMAGE_STALE, DTU_FRAMES_UNKNOWN, 0);
            staleNoted = true;
        }
    };
    while (pos < total) {
        ++number;
        if (pos + kBlockHeaderSize > total) {
            noteStale();
            RS_TRACE(kFn, "Block header at payload offset:%" PRIu64 " cut by the end of the data (%" PRIu64
                     " bytes)\n", pos, total);
            NoteDamage(pos, number, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN, total - pos);
            promiseKnown = false;
            break;
        }
        if (JoinedHeaderAt(pos)) {
            // A second recording joined to this one: its frames count from
            // its own start. Behind the first one's header count nothing is
            // stale.
            const std::uint64_t start = GetLe64(payload_.data() + pos + 8) +
                                        static_cast<std::int64_t>(static_cast<std::int32_t>(GetLe32(payload_.data() + pos + 20))) * 1000;
            std::uint64_t records = 0;
            const bool later = start >= header_.time && ShiftChain(pos + kHeaderSize, (start - header_.time) * 10, &records);
            RS_TRACE(kFn, "A second recording's header at payload offset:%" PRIu64 ", start:%" PRIu64 "%s\n", pos, start,
                     later ? "" : ", its times cannot be given on the first one's clock");
            NoteDamage(pos, number, DTU_DAMAGE_JOINED, later ? 0 : static_cast<std::uint32_t>(records), kHeaderSize);
            staleNoted = true;
            promiseKnown = false;
            --number;
            pos += kHeaderSize;
            if (!later) {
                // Left out: walk its chain past it.
                while (Fits(pos)) pos += kBlockHeaderSize + GetLe32(payload_.data() + pos + 4);
            }
            continue;
        }
        const std::uint32_t offs = GetLe32(payload_.data() + pos);
        const std::uint64_t declared = GetLe32(payload_.data() + pos + 4);
        if (Fits(pos)) {
            const std::uint64_t data = pos + kBlockHeaderSize;
            const std::uint64_t next = data + declared;
            if (const std::int64_t original = SeenBefore(data, declared);
                original >= 0 && CopyOf(static_cast<std::uint64_t>(original), pos, lastPlanned, lengthWritten && promised + retried >= storedLen_)) {
                // Written twice: its frames went out with the first. Written
                // again right after itself, with the blocks behind going on
                // from it in time, it is a retried write, which the header
                // may count or not; elsewhere, or with a gap behind it, it
                // took a block's place (which the header's count then shows
                // as missing).
                if (RetriedWrite(static_cast<std::uint64_t>(original), pos)) retried += declared;
                copies.push_back({pos, declared});
                NoteDamage(pos, number, DTU_DAMAGE_DUPLICATE, 0, kBlockHeaderSize + declared);
                pos = next;
                continue;
            }
            lastPlanned = pos;
            planned_.push_back(pos);
            if (step_ == 0) step_ = kBlockHeaderSize + declared;
            else if (step_ != kBlockHeaderSize + declared) stepVaries_ = true;
            noteStale();
            promised += declared;
            // A header behind it that runs past the end is the last block's
            // only when its records are records.
            // Bytes past the last block, too few for a header: bytes put in
            // inside it, when its records hold its grid only up to a place.
            if (next < total && next + kBlockHeaderSize > total) {
                const std::uint64_t shifted = PlanShiftedBlock(pos, number, declared, offs, total);
                if (shifted != kNone) {
                    promiseKnown = false;
                    pos = shifted;
                    continue;
                }
            }
            if (next + kBlockHeaderSize > total || Fits(next) || JoinedHeaderAt(next) ||
                (RunsPastEnd(next) && (total - next - kBlockHeaderSize < kRecordSize || ShapedRecords(next)))) {
                PlanRing(pos, number, declared, offs, static_cast<std::uint32_t>(declared / kRecordSize), false);
                pos = next;
                continue;
            }
            // Its length leads to no header: how far its grid holds, then the damage.
            promiseKnown = false;
            pos = PlanOpenBlock(pos, number, declared, offs);
            continue;
        }
        noteStale();
        const std::uint64_t available = total - pos - kBlockHeaderSize;
        // A block the end cut, unless a chain of blocks that no chance
        // makes begins among the records it would hold.
        const std::uint64_t proven =
            RunsPastEnd(pos) ? FindProven(pos + 1, ShapedRecords(pos) ? Proof::Strong : Proof::Weak) : kNone;
        if (RunsPastEnd(pos) && proven != kNone && proven >= pos + kBlockHeaderSize) {
            const std::uint64_t data = pos + kBlockHeaderSize;
            if ((proven - data) % kRecordSize == 0 && proven > data) {
                // Its length alone lied: its records end where the next block begins.
                NoteDamage(pos, number, DTU_DAMAGE_LENGTH, 0, kBlockHeaderSize);
                PlanRing(pos, number, proven - data, offs, static_cast<std::uint32_t>((proven - data) / kRecordSize),
                         false);
                promised += proven - data;
                pos = proven;
                continue;
            }
            // Read as far as its grid holds.
            promiseKnown = false;
            pos = PlanOpenBlock(pos, number, (proven - data) / kRecordSize * kRecordSize, offs);
            continue;
        }
        if (RunsPastEnd(pos) && proven == kNone) {
            // The last block, cut by the end of the file: only its whole
            // records, so that a wrapped ring never splices half a record in.
            // When its write position itself was cut off, the slots present
            // from the start are the newest records.
            const std::uint64_t present = available - available % kRecordSize;
            const std::uint32_t from = offs % kRecordSize == 0 && offs >= present && offs < declared ? 0 : offs;
            const auto records = static_cast<std::uint32_t>(declared / kRecordSize);
            const std::int64_t planned = PlanRing(pos, number, present, from, records, false);
            if (planned >= 0) {  // else its write position left it out, and it is noted so
                cut = true;
                cutAt = pos;
                cutLength = total - pos;
                cutNumber = number;
                cutLost = records - static_cast<std::uint32_t>(planned);
            }
            // The header did not count it: nothing tells what followed it.
            if (!lengthWritten || promised + retried >= storedLen_) promiseKnown = false;
            promised += declared;
            break;
        }
        // No proven block begins here: damage up to where one does.
        promiseKnown = false;
        FindForeign(pos);
        pos = PlanDamage(pos, number, true, 0);
    }

    // Frames the header counts beyond the blocks present: blocks cut off at
    // the end or lost in between; the file cannot tell which.
    std::uint32_t missing = 0;
    bool blocksMissing = false;
    if (lengthWritten && promiseKnown && storedLen_ > promised) {
        const std::uint64_t extra = storedLen_ - promised;
        missing = !copies.empty()              ? MissingBesideCopies(extra, copies)
                  : extra % kRecordSize == 0 ? static_cast<std::uint32_t>(extra / kRecordSize)
                                             : DTU_FRAMES_UNKNOWN;
        blocksMissing = missing != 0;
    } else if (!lengthWritten && storedFst_ != 0 && storedFst_ != 0xFFFFFFFFu && storedFst_ >= kHeaderSize + total &&
               promiseKnown && !cut) {
        // No length, but the last block's offset lies past the end.
        missing = DTU_FRAMES_UNKNOWN;
        blocksMissing = true;
    }
    if (cut) {
        if (blocksMissing || !promiseKnown)
            cutLost = !promiseKnown || missing == DTU_FRAMES_UNKNOWN ? DTU_FRAMES_UNKNOWN : cutLost + missing;
        NoteDamage(cutAt, cutNumber, DTU_DAMAGE_CUT, cutLost, cutLength);
    } else if (blocksMissing) {
        NoteDamage(total, number + 1, DTU_DAMAGE_MISSING, missing, 0);
    }
}

}  // namespace recstore
