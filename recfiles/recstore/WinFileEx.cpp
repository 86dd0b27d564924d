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
                            std::uint32_t framesLost) {
    DTU_DamagedBlock d{};
    d.block = number;
    d.kind = kind;
    d.offset = payloadOffset + kHeaderSize;
    d.framesLost = framesLost;
    damage_.push_back(d);
    char lost[16] = "unknown";
    if (framesLost != DTU_FRAMES_UNKNOWN) std::snprintf(lost, sizeof(lost), "%u", framesLost);
    RS_TRACE("CWinFileEx::ReadAsFrm", "Damaged block! file:%s, block:%u, fileoffset:%" PRIu64 ", kind:%u, frames lost:%s\n",
             path_.c_str(), d.block, d.offset, kind, lost);
}

bool CWinFileEx::SoundHeader(std::uint32_t offs, std::uint64_t len) {
    return len != 0 && len % kRecordSize == 0 && offs % kRecordSize == 0 && offs < len;
}

std::uint64_t CWinFileEx::NextSoundBlock(std::uint64_t from) const {
    const std::uint64_t total = payload_.size();
    auto sound = [&](std::uint64_t at, bool mayBeCut) {
        if (at + kBlockHeaderSize > total) return false;
        const std::uint64_t len = GetLe32(payload_.data() + at + 4);
        if (!SoundHeader(GetLe32(payload_.data() + at), len)) return false;
        return mayBeCut || at + kBlockHeaderSize + len <= total;
    };
    // A block's data are whole records: the next header lies a whole number of them further on.
    for (std::uint64_t at = from; at + kBlockHeaderSize <= total; at += kRecordSize) {
        if (!sound(at, false)) continue;
        const std::uint64_t next = at + kBlockHeaderSize + GetLe32(payload_.data() + at + 4);
        if (next == total || sound(next, true)) return at;
    }
    return 0;
}

void CWinFileEx::ResetReadState() {
    consumed_ = 0;
    remaining_ = 0;
    blockPos_ = 0;
    dataStart_ = dataEnd_ = readPos_ = 0;
    blockLeft_ = 0;
    needBlockHeader_ = true;
    lastBlock_ = false;
    blockNumber_ = 0;
    tailChecked_ = false;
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

void CWinFileEx::RepairLength() {
    if (realSize_ < kHeaderSize + kBlockHeaderSize) {
        header_.len = 0;
        return;
    }
    // Only the number of blocks matters: each costs 8 bytes of the payload.
    std::uint64_t offset = kHeaderSize;
    std::uint64_t counted = 0;
    std::uint64_t blocks = 0;
    std::uint8_t raw[kBlockHeaderSize];
    while (ReadAt(offset, raw, sizeof(raw))) {
        std::uint64_t len = GetLe32(raw + 4);
        std::uint64_t unaccounted = realSize_ - kHeaderSize - kBlockHeaderSize - counted;
        if (len == 0 || len > unaccounted) len = unaccounted;
        counted += len;
        ++blocks;
        offset += kBlockHeaderSize + len;
        if (offset >= realSize_) break;
    }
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
    remaining_ = header_.len;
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
    std::uint64_t at = kHeaderSize + kBlockHeaderSize + static_cast<std::uint64_t>(offs);
    if (!ReadAt(at, frame, sizeof(frame))) {
        RS_TRACE(kFn, "Read first frame failed!, offset:%" PRIu64 "\n", at);
        return false;
    }
    header_.fst = GetLe32(frame);

    if (!ReadAt(lastBlock, block, sizeof(block))) {
        RS_TRACE(kFn, "Read last block failed!, offset:%" PRIu64 "\n", lastBlock);
        return false;
    }
    offs = GetLe32(block);
    len = GetLe32(block + 4);
    if (len == 0 || len > header_.len) {
        RS_TRACE(kFn, "last block header invalid, .len=%u, .offs=%u, change .len=%u\n", len, offs, header_.len);
        len = header_.len;
    }
    // The newest record lies just before the ring's write position.
    std::uint64_t end = offs != 0 ? offs : len / kRecordSize * kRecordSize;
    if (end < kRecordSize) {
        RS_TRACE(kFn, "Last block at offset:%" PRIu64 " holds no whole frame, .len=%u, .offs=%u\n", lastBlock, len,
                 offs);
        return false;
    }
    // The record must lie inside the file, counted from the last block's own data.
    if (lastBlock + kBlockHeaderSize + end > realSize_) {
        if (!GetExceptionalFileLastTime()) {
            RS_TRACE(kFn, "GetExceptionalFileLastTime failed\n");
            return false;
        }
        return true;
    }
    at = lastBlock + kBlockHeaderSize + end - kRecordSize;
    if (!ReadAt(at, frame, sizeof(frame))) {
        RS_TRACE(kFn, "Read last frame failed!, offset:%" PRIu64 "\n", at);
        return false;
    }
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
    static const char* const kFn = "CWinFileEx::ReadAsFrm";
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
    }

    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t total = payload_.size();
    std::uint64_t wanted = std::min<std::uint64_t>(bufferSize, remaining_);
    std::uint64_t delivered = 0;
    while (wanted > 0 && consumed_ < header_.len) {
        if (needBlockHeader_) {
            if (blockPos_ + kBlockHeaderSize > total) {
                RS_TRACE(kFn, "Block header at payload offset:%" PRIu64 " lies past the data (%" PRIu64 " bytes)\n",
                         blockPos_, total);
                remaining_ = 0;
                break;
            }
            ++blockNumber_;
            std::uint32_t offs = GetLe32(payload_.data() + blockPos_);
            std::uint64_t declared = GetLe32(payload_.data() + blockPos_ + 4);
            std::uint64_t available = total - blockPos_ - kBlockHeaderSize;
            // The logger writes whole records: another length is damage.
            bool whole = declared % kRecordSize == 0;
            const bool sound = SoundHeader(offs, declared);
            if (declared == 0 || declared > available || !whole) {
                // A length never written or damaged: when a sound block
                // follows, this one's records end where that one begins.
                if (const std::uint64_t next = NextSoundBlock(blockPos_ + kBlockHeaderSize); next != 0) {
                    declared = next - blockPos_ - kBlockHeaderSize;
                    whole = true;
                    if (offs >= declared || offs % kRecordSize != 0) offs = 0;
                    NoteDamage(blockPos_, blockNumber_, DTU_DAMAGE_LENGTH, 0);
                }
            }
            std::uint64_t len = whole ? declared : available;
            if (len == 0 || len > remaining_) len = remaining_;
            // A block without a finished or sound length, or cut by the end of
            // the file, is the last one: only its whole records are delivered,
            // so that a wrapped ring never splices half a record into the stream.
            bool last = declared == 0 || declared > available || !whole;
            if (len > available) len = available;
            if (last) {
                len -= len % kRecordSize;
                // The write position itself was cut off: the slots present
                // from the start are the newest records, in order.
                if (offs >= len) offs = 0;
                if (!whole)
                    NoteDamage(blockPos_, blockNumber_, DTU_DAMAGE_LENGTH, DTU_FRAMES_UNKNOWN);
                else if (declared > available)
                    NoteDamage(blockPos_, blockNumber_, DTU_DAMAGE_CUT,
                               sound ? static_cast<std::uint32_t>((declared - len + kRecordSize - 1) / kRecordSize)
                                     : DTU_FRAMES_UNKNOWN);
                tailChecked_ = true;
            }
            if (offs >= len) {
                RS_TRACE(kFn, "Block at payload offset:%" PRIu64 " has ring offset:%u outside its %" PRIu64
                         " data bytes, stop\n", blockPos_, offs, len);
                remaining_ = 0;
                break;
            }
            dataStart_ = blockPos_ + kBlockHeaderSize;
            dataEnd_ = dataStart_ + len;
            readPos_ = dataStart_ + offs;
            blockLeft_ = len;
            lastBlock_ = last;
            needBlockHeader_ = false;
        }

        std::uint64_t take = std::min(blockLeft_, wanted);
        std::uint64_t toEnd = dataEnd_ - readPos_;
        if (take > toEnd) {
            std::memcpy(out + delivered, payload_.data() + readPos_, toEnd);
            std::memcpy(out + delivered + toEnd, payload_.data() + dataStart_, take - toEnd);
            readPos_ = dataStart_ + (take - toEnd);
        } else {
            std::memcpy(out + delivered, payload_.data() + readPos_, take);
            readPos_ += take;
        }
        delivered += take;
        wanted -= take;
        blockLeft_ -= take;
        remaining_ -= take;
        consumed_ += take;
        if (blockLeft_ == 0) {
            needBlockHeader_ = true;
            blockPos_ = dataEnd_;
            if (lastBlock_) {
                remaining_ = 0;
                break;
            }
        }
    }
    if (needBlockHeader_ && !tailChecked_ && (consumed_ >= header_.len || remaining_ == 0)) NoteCutTail();
    *bytesConsumed = static_cast<std::uint32_t>(delivered);
    *dataLength = static_cast<std::uint32_t>(delivered);
    return true;
}

void CWinFileEx::NoteCutTail() {
    tailChecked_ = true;
    const std::uint64_t total = payload_.size();
    if (blockPos_ >= total) return;
    // A header the end of the file cut, or one whose records never came.
    if (blockPos_ + kBlockHeaderSize > total) {
        NoteDamage(blockPos_, blockNumber_ + 1, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN);
        return;
    }
    const std::uint32_t offs = GetLe32(payload_.data() + blockPos_);
    const std::uint64_t declared = GetLe32(payload_.data() + blockPos_ + 4);
    const std::uint64_t available = total - blockPos_ - kBlockHeaderSize;
    if (declared <= available) return;
    NoteDamage(blockPos_, blockNumber_ + 1, DTU_DAMAGE_CUT,
               SoundHeader(offs, declared) ? static_cast<std::uint32_t>(declared / kRecordSize) : DTU_FRAMES_UNKNOWN);
}

}  // namespace recstore
