#include "recfiles/recstore/WinFileEx.h"

#include "platform/SystemTime.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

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

bool CWinFileEx::SoundHeader(std::uint32_t offs, std::uint64_t len) {
    return len != 0 && len % kRecordSize == 0 && offs % kRecordSize == 0 && offs < len;
}

std::uint64_t CWinFileEx::NextSoundBlock(std::uint64_t from, std::uint32_t notBefore, bool recordsFrom) const {
    const std::uint64_t total = payload_.size();
    auto sound = [&](std::uint64_t at, bool mayBeCut) {
        if (at + kBlockHeaderSize > total) return false;
        const std::uint64_t len = GetLe32(payload_.data() + at + 4);
        if (!SoundHeader(GetLe32(payload_.data() + at), len)) return false;
        return mayBeCut || at + kBlockHeaderSize + len <= total;
    };
    // Record bytes can look like a header, and records read a few bytes off
    // like records: most of those it would hold must be frames of this file,
    // its oldest no older than the frames before the damage.
    auto framesInside = [&](std::uint64_t at) {
        const std::uint64_t data = at + kBlockHeaderSize;
        const std::uint64_t slots = GetLe32(payload_.data() + at + 4) / kRecordSize;
        const std::uint64_t oldest = GetLe32(payload_.data() + at) / kRecordSize;
        if (TimeAt(data, oldest) < notBefore) return false;
        std::uint64_t frames = 0;
        for (std::uint64_t k = 0; k < slots; ++k)
            if (SiftRecords(payload_.data() + data + k * kRecordSize, 1, rules_).empty()) ++frames;
        return frames * 2 > slots;
    };
    auto candidate = [&](std::uint64_t at) {
        if (!sound(at, false)) return false;
        const std::uint64_t next = at + kBlockHeaderSize + GetLe32(payload_.data() + at + 4);
        return (next == total || sound(next, true)) && framesInside(at);
    };
    auto search = [&] {
        // One header lost: the next lies a whole number of records on.
        for (std::uint64_t at = from; at + kBlockHeaderSize <= total; at += kRecordSize)
            if (candidate(at)) return at;
        if (recordsFrom) return std::uint64_t{0};
        // More lost: blocks are whole records behind 8-byte headers, so every
        // header lies on a multiple of 4, whatever the blocks before it held.
        for (std::uint64_t at = (from + 3) / 4 * 4; at + kBlockHeaderSize <= total; at += 4)
            if ((at - from) % kRecordSize != 0 && candidate(at)) return at;
        return std::uint64_t{0};
    };
    if (const std::uint64_t at = search(); at != 0 || notBefore == 0) return at;
    // The block before the damage may itself be out of place (a copy).
    notBefore = 0;
    return search();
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
    while (pos + kBlockHeaderSize <= total) {
        const std::uint32_t offs = GetLe32(payload_.data() + pos);
        const std::uint64_t len = GetLe32(payload_.data() + pos + 4);
        if (SoundHeader(offs, len)) {
            found = true;
            lastAt = pos;
            if (pos + kBlockHeaderSize + len >= total) break;
            const std::uint64_t write = offs / kRecordSize;
            newestSoFar = std::max(newestSoFar, TimeAt(pos + kBlockHeaderSize, (write == 0 ? len / kRecordSize : write) - 1));
            pos += kBlockHeaderSize + len;
            continue;
        }
        pos = NextSoundBlock(pos + kBlockHeaderSize, newestSoFar);
        if (pos == 0) break;
    }
    // The newest of every block walked: a last block that lost its records
    // leaves its own newest to the blocks before it.
    std::uint64_t newest = std::max<std::uint64_t>(high, newestSoFar);
    if (found) {
        // Its newest record lies before the write position, or, when that
        // was cut off, is the last whole one present.
        const std::uint64_t len = GetLe32(payload_.data() + lastAt + 4);
        const std::uint64_t present = std::min<std::uint64_t>(len, total - lastAt - kBlockHeaderSize) / kRecordSize;
        const std::uint64_t write = GetLe32(payload_.data() + lastAt) / kRecordSize;
        const std::uint64_t end = write != 0 && write <= present ? write : present;
        if (end != 0) newest = std::max<std::uint64_t>(newest, TimeAt(lastAt + kBlockHeaderSize, end - 1));
    }
    rules_.first = low;
    rules_.last = newest;
}

bool CWinFileEx::SeenBefore(std::uint64_t data, std::uint64_t length) {
    if (length == 0) return false;
    const std::uint8_t* bytes = payload_.data() + data;
    const std::uint64_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), length));
    const auto [from, to] = seen_.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if (it->second.second == length && std::memcmp(payload_.data() + it->second.first, bytes, length) == 0)
            return true;
    seen_.emplace(hash, std::make_pair(data, length));
    return false;
}

void CWinFileEx::ResetReadState() {
    runs_.clear();
    seen_.clear();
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
    std::uint8_t raw[kHeaderSize];
    if (!ReadAt(0, raw, sizeof(raw))) return false;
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
    bool valid = header_.time >= kMinValidTimeMs &&
                 plat::SecondsToLocal(static_cast<std::int64_t>(header_.time / 1000), &local);
    if (!valid) {
        header_.time = TimeFromFileName(path_);
        RS_TRACE(kFn, "Invalid timestamp, get timestamp from filename, now:%" PRIu64 "\n", header_.time);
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
    if (!ReadAt(kHeaderSize, block, sizeof(block))) {
        RS_TRACE(kFn, "Read first block header failed!, offset:%u\n", kHeaderSize);
        return false;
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
        return false;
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
        if (size != 0 && !ReadAt(kHeaderSize, payload_.data(), size)) return false;
        payloadLoaded_ = true;
        PlanBlocks();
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
                                  std::uint32_t promised, bool headerLost) {
    const std::uint64_t slots = length / kRecordSize;
    if (slots == 0) return 0;
    const std::uint64_t data = at + kBlockHeaderSize;
    const std::vector<BadRun> bad = SiftRecords(payload_.data() + data, slots, rules_);
    std::vector<bool> frame;
    if (!bad.empty()) {
        frame.assign(slots, true);
        for (const BadRun& run : bad) std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(run.first), run.count, false);
    }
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
    const bool onRecord = !headerLost && offs % kRecordSize == 0 && offs / kRecordSize < slots;
    std::uint64_t first = onRecord ? offs / kRecordSize : 0;
    if (!onRecord || !inOrderFrom(first)) {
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
        if (backs <= 1) {
            first = at0;
            if (!headerLost) NoteDamage(at, number, DTU_DAMAGE_RING, 0, kBlockHeaderSize + length);
        } else if (!onRecord && !headerLost) {
            NoteDamage(at, number, DTU_DAMAGE_RING, promised, kBlockHeaderSize + length);
            return -1;
        }
        // Otherwise the frames themselves go back in time: delivered as written.
    }
    // Records are counted where the header places them: a write position off
    // its records may be no header at all, and its slots no records.
    for (const BadRun& run : bad)
        NoteDamage(data + run.first * kRecordSize, number, run.zeros ? DTU_DAMAGE_ZEROS : DTU_DAMAGE_RECORDS,
                   onRecord ? static_cast<std::uint32_t>(run.count) : DTU_FRAMES_UNKNOWN, run.count * kRecordSize);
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

void CWinFileEx::Uncounted(std::size_t from) {
    // What it lost of its records is not known either.
    for (std::size_t i = from; i < damage_.size(); ++i) damage_[i].framesLost = DTU_FRAMES_UNKNOWN;
}

void CWinFileEx::PlanBlocks() {
    static const char* const kFn = "CWinFileEx::ReadAsFrm";
    runs_.clear();
    seen_.clear();
    newest_ = 0;
    TakeTimes();
    const std::uint64_t total = payload_.size();
    // A length of 0 or all ones was never written and counts nothing.
    const bool lengthWritten = storedLen_ != 0 && storedLen_ != 0xFFFFFFFFu;
    std::uint64_t pos = 0;
    std::uint32_t number = 0;
    std::uint64_t promised = 0;      // record bytes the blocks walked so far hold by their own lengths
    bool promiseKnown = true;        // false once a block's length says nothing
    bool staleNoted = false;
    // A block the end of the file cut: noted last, with what the header counts after it.
    bool cut = false;
    std::uint64_t cutAt = 0, cutLength = 0;
    std::uint32_t cutNumber = 0, cutLost = 0;
    auto noteStale = [&] {
        if (lengthWritten && !staleNoted && promised >= storedLen_) {
            // The logger wrote blocks after it last counted them in the header.
            NoteDamage(pos, number, DTU_DAMAGE_STALE, 0, 0);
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
        const std::uint32_t offs = GetLe32(payload_.data() + pos);
        const std::uint64_t declared = GetLe32(payload_.data() + pos + 4);
        const std::uint64_t available = total - pos - kBlockHeaderSize;
        const bool whole = declared % kRecordSize == 0;
        if (declared != 0 && whole && declared <= available) {
            if (SeenBefore(pos + kBlockHeaderSize, declared)) {
                // Written twice: its frames went out with the first. It counts
                // for nothing the header counts, so a block it took the place
                // of shows as missing.
                NoteDamage(pos, number, DTU_DAMAGE_DUPLICATE, 0, kBlockHeaderSize + declared);
                pos += kBlockHeaderSize + declared;
                continue;
            }
            noteStale();
            PlanRing(pos, number, declared, offs, static_cast<std::uint32_t>(declared / kRecordSize), false);
            promised += declared;
            pos += kBlockHeaderSize + declared;
            continue;
        }
        noteStale();
        // A header damaged or lost: the records before the next sound block
        // are this block's, or, when more headers were lost, those of several.
        // A sound header whose length runs past the end is most likely a block
        // the end cut: a block behind it, if its length lied, begins after
        // whole records of it, and a header found between them would be the
        // bytes of its records, read a few bytes off.
        const bool soundHeader = SoundHeader(offs, declared);
        if (const std::uint64_t next = NextSoundBlock(pos + kBlockHeaderSize, newest_, soundHeader); next != 0) {
            const std::uint64_t stretch = next - pos - kBlockHeaderSize;
            const std::uint64_t skew = stretch % kRecordSize;  // the records end where the next block begins
            const bool lost = GetLe32(payload_.data() + pos) == 0 && declared == 0;
            if (lost || skew != 0) {
                // Nothing tells how many records were there.
                NoteDamage(pos, number, lost ? DTU_DAMAGE_ZEROS : DTU_DAMAGE_RECORDS, DTU_FRAMES_UNKNOWN,
                           kBlockHeaderSize + skew);
            } else {
                NoteDamage(pos, number, DTU_DAMAGE_LENGTH, 0, kBlockHeaderSize);
            }
            const std::size_t before = damage_.size();
            PlanRing(pos + skew, number, stretch - skew, offs, static_cast<std::uint32_t>(stretch / kRecordSize),
                     lost || skew != 0);
            if (lost || skew != 0) Uncounted(before);
            if (!lost && skew == 0) promised += stretch;
            else promiseKnown = false;
            pos = next;
            continue;
        }
        // The last block: only its whole records, so that a wrapped ring
        // never splices half a record into the stream.
        const std::uint64_t present = available - available % kRecordSize;
        if (declared != 0 && whole) {
            // Cut by the end of the file. When its write position itself was
            // cut off, the slots present from the start are the newest records.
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
            // The header did not count it, or its own is no header a logger
            // wrote (bytes of something else, whose length counts nothing):
            // nothing tells what followed it.
            if (!lengthWritten || promised >= storedLen_ || !SoundHeader(offs, declared)) promiseKnown = false;
            promised += declared;
        } else {
            // No length to go by: what the end of the file left of it.
            const std::size_t before = damage_.size();
            PlanRing(pos, number, present, offs >= present ? 0 : offs,
                     static_cast<std::uint32_t>(present / kRecordSize), false);
            // A header of zeros was lost, maybe with those of blocks after
            // it, whose lost headers then count as records.
            if (offs == 0 && declared == 0) Uncounted(before);
            if (!whole)
                NoteDamage(pos, number, DTU_DAMAGE_LENGTH, DTU_FRAMES_UNKNOWN, total - pos);
            else if (available != present)  // a length never written, and a record cut
                NoteDamage(pos, number, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN, total - pos);
            promiseKnown = false;
        }
        pos = total;
    }

    // Frames the header counts beyond the blocks present: blocks cut off at
    // the end or lost in between; the file cannot tell which.
    std::uint32_t missing = 0;
    bool blocksMissing = false;
    if (lengthWritten && promiseKnown && storedLen_ > promised) {
        const std::uint64_t extra = storedLen_ - promised;
        missing = extra % kRecordSize == 0 ? static_cast<std::uint32_t>(extra / kRecordSize) : DTU_FRAMES_UNKNOWN;
        blocksMissing = true;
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
