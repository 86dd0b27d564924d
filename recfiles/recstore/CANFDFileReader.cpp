#include "recfiles/recstore/CANFDFileReader.h"

#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <limits>
#include <new>

namespace recstore {

namespace {

// Inflates the zlib stream of a block into exactly rawLen bytes: 0, or the
// failure in zlib's numbering (-3 damaged or short data, -5 more data than
// rawLen), as the traces have always given it. *inflated: the bytes a sound
// stream held when they were fewer than rawLen, else 0. One decompressor per
// thread, kept.
int InflateBlock(std::uint8_t* dest, std::uint64_t rawLen, const std::uint8_t* in, std::uint64_t len,
                 std::size_t* inflated = nullptr) {
    struct Decompressor {
        libdeflate_decompressor* state = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(state); }
    };
    thread_local Decompressor d;
    if (inflated) *inflated = 0;
    if (!d.state) return -4;  // out of memory
    std::size_t actual = 0;
    switch (libdeflate_zlib_decompress(d.state, in, len, dest, rawLen, &actual)) {
    case LIBDEFLATE_SUCCESS:
        if (actual == rawLen) return 0;
        if (inflated) *inflated = actual;
        return -3;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return -5;
    default: return -3;
    }
}

// The bytes the zlib stream of `len` bytes inflates to when it ends with
// them, counted in a small window; 0 when it does not, or holds more than any
// block. Its bytes come as `input(at, n)` gives them, n at a time at most.
template <class Input>
std::uint64_t InflatedSize(std::uint64_t len, std::uint64_t n, Input&& input) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    std::vector<std::uint8_t> window(1u << 16);
    std::uint64_t total = 0, fed = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= Card::kMaxBlock) {
        if (z.avail_in == 0 && fed < len) {
            const std::uint64_t chunk = std::min(n, len - fed);
            z.next_in = const_cast<Bytef*>(input(fed, static_cast<std::size_t>(chunk)));
            z.avail_in = static_cast<uInt>(chunk);
            fed += chunk;
        }
        z.next_out = window.data();
        z.avail_out = static_cast<uInt>(window.size());
        rc = inflate(&z, Z_NO_FLUSH);
        total += window.size() - z.avail_out;
        // (Nothing more comes out until more is fed; all of it fed, it does not end there.)
        if (rc == Z_BUF_ERROR && z.avail_in == 0) rc = fed == len ? Z_DATA_ERROR : Z_OK;
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && fed == len;
    inflateEnd(&z);
    return whole && total <= Card::kMaxBlock ? total : 0;
}

// What a read gives when it cannot read.
DTU_ReadResult Failed() {
    DTU_ReadResult failed{};
    failed.end = DTU_READ_FAILED;
    return failed;
}

std::uint32_t RecordsIn(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + CANFDFileReader::kRecordSize - 1) / CANFDFileReader::kRecordSize);
}

}  // namespace

CANFDFileReader::CANFDFileReader() {
    dataType_ = 1;
    headerSize = kHeaderSize;
    blockHeaderSize = kBlockHeaderSize;
    recordSize = kRecordSize;
    packs = true;
    quickAt = 3;  // (the flags' last byte: reserved bits, all clear)
    quickMost = 0;
    rules = Rules();
}

RecordRules CANFDFileReader::Rules() {
    RecordRules r;
    r.size = kRecordSize;
    r.wideTime = true;
    r.idAt = 8;
    r.flagsAt = 12;
    r.channelAt = 14;
    r.lengthAt = 15;
    r.dataAt = 16;
    r.maxLength = 64;
    r.second = 1000000;
    return r;
}

CANFDFileReader::~CANFDFileReader() { CANFDFileReader::Close(); }

bool CANFDFileReader::Open(const DTU_OpenParams* params) {
    // A reopen starts from nothing, also without a Close in between.
    Close();
    damage_.Clear();
    return CWinFile::Open(params);
}

bool CANFDFileReader::Close() {
    window_.Clear();
    fileBuffer_ = std::vector<std::uint8_t>();  // (its room too)
    inflateBuffer_.reset();
    inflateCapacity_ = 0;
    headerLoaded_ = false;
    leftover_ = 0;
    heldAt_ = 0;
    held_ = plat::RawArea<std::uint8_t>();
    return CWinFile::Close();
}

bool CANFDFileReader::SetParam(std::uint32_t id, const void* value) {
    if (id == DTU_PARAM_PIECE_BYTES && value) {
        std::uint32_t bytes;
        std::memcpy(&bytes, value, sizeof bytes);
        pieceBytes_ = bytes == 0 ? kPieceBytes : bytes;
        return true;
    }
    if (id == DTU_PARAM_POOL && value) {
        std::memcpy(&lentPool_, value, sizeof lentPool_);
        if (lentPool_) pool_.reset();
        return true;
    }
    return TakeWatch(id, value) || TakeWorkersParam(id, value, &workers_, pool_);
}

bool CANFDFileReader::GetParam(std::uint32_t id, std::uint32_t* out) {
    if (!out) return false;
    if (id == DTU_GETPARAM_V3_PIECES_KEPT) {
        *out = piecesKept_ ? 1 : 0;
        return true;
    }
    if (id != DTU_GETPARAM_V3_READ_ALL) return false;
    // A read from here on finds no data: it writes to no area.
    *out = opened_ && headerLoaded_ && leftover_ == 0 && !More() ? 1 : 0;
    return true;
}

plat::WorkerPool& CANFDFileReader::Pool() {
    if (lentPool_) return *lentPool_;
    if (!pool_) pool_ = std::make_unique<plat::WorkerPool>(workers_);
    return *pool_;
}

// ---- the card model's view ----------------------------------------------------------------------

BlockHead CANFDFileReader::HeadOf(const std::uint8_t* bytes) {
    BlockHead head;
    head.flags = GetLe32(bytes);
    head.records = GetLe32(bytes + 4);
    head.stored = GetLe32(bytes + 8);
    const std::uint32_t compress = head.flags & 0xF;
    head.compressed = compress == 1;
    head.kindSound = compress <= 1 && (head.flags >> 4) == 0;
    // Valid as a logger writes it, of whole records.
    head.sound = head.kindSound && head.stored != 0 &&
                 (head.compressed ? head.records >= head.stored : head.records == head.stored) &&
                 head.records <= Card::kMaxBlock && head.records % kRecordSize == 0;
    return head;
}

std::uint64_t CANFDFileReader::Size() const {
    // The file's data as they are, past any header length, up to a refused read.
    const std::uint64_t end = std::min(realSize_, RefusedAt());
    return end > kHeaderSize ? end - kHeaderSize : 0;
}

const std::uint8_t* CANFDFileReader::Bytes(std::uint64_t at, std::size_t n) {
    return window_.Bytes(at, n, Size(), [&](std::uint64_t from, std::uint8_t* out, std::size_t length) {
        std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
        return ReadUpTo(kHeaderSize + from, out, length);
    });
}

std::uint64_t CANFDFileReader::ReadStored(std::uint64_t at, std::uint8_t* into, std::uint64_t n) {
    // (From the window the chain's headers were read through: the records
    // of small blocks are read on with them, not a second time.)
    return window_.Take(at, into, static_cast<std::size_t>(n), Size(), [&](std::uint64_t from, std::uint8_t* out, std::size_t length) {
        std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
        return ReadUpTo(kHeaderSize + from, out, length);
    });
}

bool CANFDFileReader::ReadPayload(std::uint64_t at, void* out, std::uint64_t n) {
    std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
    return ReadAt(kHeaderSize + at, out, n);
}

bool CANFDFileReader::Records(std::uint64_t at, const BlockHead& head, std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> stored(head.stored);
    if (!ReadPayload(at + kBlockHeaderSize, stored.data(), head.stored)) return false;
    if (!head.compressed) {
        out.swap(stored);
    } else {
        out.resize(head.records);
        if (InflateBlock(out.data(), head.records, stored.data(), head.stored) != 0) return false;
    }
    return out.size() % kRecordSize == 0;
}

bool CANFDFileReader::Stream(std::uint64_t at, std::uint64_t length, std::uint64_t* records) {
    // A zlib stream begins with a header that names deflate and checks itself.
    if (length < 2 || length > Card::kMaxBlock) return false;
    const std::uint8_t* head = Bytes(at, 2);
    if ((head[0] & 0x0F) != 8 || (head[0] << 8 | head[1]) % 31 != 0) return false;
    if (at + length > Size()) return false;
    // (Read through the window a search holds, whatever the length.)
    *records = InflatedSize(length, Card::kSearchBytes, [&](std::uint64_t from, std::size_t n) { return Bytes(at + from, n); });
    return *records != 0 && *records % kRecordSize == 0;
}

bool CANFDFileReader::FileHeaderAt(std::uint64_t at) {
    // A second recording's header where a block's should be, a block behind it.
    return at + kHeaderSize + kBlockHeaderSize <= Size() && GetLe16(Bytes(at, 4) + 2) == 3 && HeadAt(at + kHeaderSize).sound;
}

// ---- the header -------------------------------------------------------------------------------

bool CANFDFileReader::GetVer3HeaderInfo(DTU_Ver3Header* out) {
    if (!headerLoaded_ && !LoadHeader()) return false;
    *out = header_;
    return true;
}

bool CANFDFileReader::GetSpan(DTU_Span* out) {
    if (!headerLoaded_ && !LoadHeader()) return false;
    // The sound blocks one after the other from the first, up to the first
    // that is none or the end of the file: the first one's earliest record
    // and the last one's latest (a file never closed names neither; a
    // block that does not inflate gives way to the one before it).
    std::vector<std::pair<std::uint64_t, BlockHead>> chain;
    std::uint8_t raw[kBlockHeaderSize];
    for (std::uint64_t at = 0; at + kBlockHeaderSize <= Size() && ReadPayload(at, raw, sizeof(raw));) {
        const BlockHead head = HeadOf(raw);
        if (!head.sound || at + kBlockHeaderSize + head.stored > Size()) break;
        chain.emplace_back(at, head);
        at += kBlockHeaderSize + head.stored;
    }
    std::vector<std::uint8_t> records;
    const auto times = [&](std::size_t i, std::int64_t* earliest, std::int64_t* latest) {
        if (!Records(chain[i].first, chain[i].second, records) || records.empty()) return false;
        *earliest = std::numeric_limits<std::int64_t>::max();
        *latest = std::numeric_limits<std::int64_t>::min();
        for (std::size_t k = 0; k + kRecordSize <= records.size(); k += kRecordSize) {
            const auto t = static_cast<std::int64_t>(GetLe64(records.data() + k));
            *earliest = std::min(*earliest, t);
            *latest = std::max(*latest, t);
        }
        return true;
    };
    std::int64_t first = 0, last = 0, unused = 0;
    std::size_t i = 0;
    while (i < chain.size() && !times(i, &first, &unused)) ++i;
    std::size_t j = chain.size();
    while (j > i && !times(j - 1, &unused, &last)) --j;
    if (i == chain.size() || j == i) return false;
    out->first = first;
    out->last = std::max(first, last);
    return true;
}

bool CANFDFileReader::LoadHeader() {
    static const char* const kFn = "CANFDFileReader::GetFileHeaderInfo";
    std::uint8_t raw[kHeaderSize];
    if (!ReadAt(0, raw, sizeof(raw))) return false;
    header_.type = GetLe16(raw);
    header_.ver = GetLe16(raw + 2);
    std::memcpy(header_.reserved, raw + 4, sizeof(header_.reserved));
    header_.tm_first = GetLe32(raw + 40);
    header_.tm_end = GetLe32(raw + 44);
    header_.tm_start = GetLe32(raw + 48);
    header_.tm_offs = GetLe32(raw + 52);
    header_.items = GetLe32(raw + 56);
    header_.len = GetLe32(raw + 60);
    RS_TRACE(kFn, "File: %s[size:%u]\n", path_.c_str(), fileSize_);
    RS_TRACE(kFn, "File header: type:0x%X, ver:0x%X, tm_first:%u, tm_end:%u, tm_start:%u, tm_offs:%u, items:%u, len:%u\n",
             header_.type, header_.ver, header_.tm_first, header_.tm_end, header_.tm_start, header_.tm_offs,
             header_.items, header_.len);
    const std::uint64_t stored = realSize_ - kHeaderSize;
    if (header_.ver != 3) {
        // Other bytes over the header (the blocks behind it chose this
        // reader): nothing of it can be believed. It is named, and handed
        // out without times, which the records then give.
        RS_TRACE(kFn, "File header overwritten, the blocks behind it are read without it\n");
        damage_.Note({1, DTU_DAMAGE_FILE_HEADER, 0, 0, 0, kHeaderSize}, 0, path_);
        header_.ver = 3;
        header_.tm_first = header_.tm_end = header_.tm_start = header_.tm_offs = header_.items = 0;
        header_.len = 0;
    } else if (header_.len == 0 && header_.items == 0) {
        // A header whose length and count of records are both still 0 was
        // never brought up to date: the logger lost power before it closed
        // the file, and what it recorded after its last block reached the
        // card nothing tells. It counts none of the blocks.
        damage_.Note({1, DTU_DAMAGE_STALE, 0, DTU_FRAMES_UNKNOWN, 0, 0}, kHeaderSize, path_);
    }
    // A header that does not count every block was not updated at the end:
    // its last time is as old as its length.
    const std::uint32_t declared = Written(header_.len) ? header_.len : 0;
    declaredLen_ = header_.ver == 3 && !damage_.Any(DTU_DAMAGE_FILE_HEADER) ? declared : 0;
    gated_ = packedSeen_ = false;
    const bool current = declared == 0 || declared >= stored;
    // Every block the file holds is read, also past a length the logger did
    // not update before it lost power.
    if (declared == 0 || declared > stored) header_.len = static_cast<std::uint32_t>(stored);
    leftover_ = 0;
    number_ = 1;
    heldRecords_ = 0;
    refusedNoted_ = ended_ = false;
    headerLoaded_ = true;
    TakeTimes(current);
    tally_.Restart(declared, stored, true, current && Written(header_.tm_end) ? header_.tm_end : 0, 0,
                   Written(header_.tm_first) ? std::uint64_t{header_.tm_first} * rules.second : 0);
    walk_.Restart();
    return true;
}

void CANFDFileReader::TakeTimes(bool current) {
    rules.first = 1;
    rules.last = 0;
    const std::uint64_t first = Written(header_.tm_first) ? header_.tm_first : Written(header_.tm_start) ? header_.tm_start : 0;
    if (first == 0) return;  // nothing tells: only zeros and lengths do
    rules.first = (first - std::min(first, Card::kClockStepsSeconds)) * rules.second;
    rules.last = (Written(header_.tm_end) && current && header_.tm_end >= first ? header_.tm_end + 1 + Card::kClockStepsSeconds
                                                                                 : Card::kClockSeconds) *
                 rules.second;
}

// ---- reading ----------------------------------------------------------------------------------

void CANFDFileReader::Gate() {
    if (std::exchange(gated_, true)) return;
    // The chain is read as written, each block checked as it is read (one
    // pass): the card model judges only from where it breaks. (A header of
    // other bytes tells nothing of the file: judged whole.)
    if (!damage_.Any(DTU_DAMAGE_FILE_HEADER)) walk_.Checked(3);
}

bool CANFDFileReader::More() {
    Gate();
    if (refusedNoted_) return false;
    if (walk_.Peek(0)) return true;
    if (Halted()) return false;  // (stopped: the end is none)
    if (RefusedAt() != kNoRefusal) {
        Refused(number_);
        return false;
    }
    if (!ended_) {
        // At the end of the data: a header length the file falls short of.
        ended_ = true;
        // A header's count of records is a fact where a payload of its
        // length can hold so many (plain records take 80 bytes each, a
        // stream at most a 1,032nd of what it inflates to): those it counts
        // that the file neither holds nor names lost were lost where the
        // data end. A count no payload of its length holds is other bytes
        // over it: the header is named, the count left aside.
        // (Where the file holds less than the header's length, what it
        // lacks may have been compressed, whatever was read.)
        const bool packable = packedSeen_ || Size() < declaredLen_;
        const std::uint64_t most = std::uint64_t{declaredLen_} * (packable ? kMostInflation : 1) / kRecordSize;
        if (header_.items != 0 && declaredLen_ != 0 && header_.items > most) {
            damage_.NoteFirst({1, DTU_DAMAGE_FILE_HEADER, 0, 0, 0, kHeaderSize}, path_);
            return false;
        }
        if (header_.items != 0) {
            damage_.HeaderCount(header_.items, heldRecords_, {number_, DTU_DAMAGE_MISSING, Size() + kHeaderSize, 0, 0, 0});
            return false;
        }
        // (Without a count, the header's length tells where the data
        // ended: zeros from among the chain's last blocks on to the file's
        // end took what lay between, which nothing counts.)
        std::vector<DTU_DamagedBlock> found;
        tally_.End(walk_.Reached(), number_, damage_.Counted(), found);
        if (!damage_.Any(DTU_DAMAGE_CUT))
            for (const DTU_DamagedBlock& d : found) NoteDamage(d);
    }
    return false;
}

void CANFDFileReader::Refused(std::uint32_t number) {
    refusedNoted_ = true;
    damage_.Refused(RefusedAt(), number, realSize_, path_);
}

DTU_ReadResult CANFDFileReader::Result(std::uint64_t length, std::uint64_t consumed, const void* data) {
    DTU_ReadResult got{};
    got.length = static_cast<std::uint32_t>(length);
    got.consumed = static_cast<std::uint32_t>(consumed);
    got.data = data;
    got.end = leftover_ != 0 || More() ? DTU_READ_MORE
              : refusedNoted_         ? DTU_READ_REFUSED
              : Halted()              ? DTU_READ_STOPPED
                                      : DTU_READ_END;
    got.damaged = damage_.Count();
    return got;
}

CANFDFileReader::Survey CANFDFileReader::Plan(std::uint64_t request, bool alike) {
    Gate();
    Survey survey;
    survey.dataLength = leftover_;
    survey.stored = leftover_;
    PlanOn(survey, request, alike);
    RS_TRACE("CANFDFileReader::GetItemInfo", "Requestlen:%" PRIu64 ", result: compress:%d, validlen:%" PRIu64 ", block:%u\n",
             request, survey.compressed ? 1 : 0, survey.dataLength, survey.blocks);
    return survey;
}

void CANFDFileReader::PlanOn(Survey& survey, std::uint64_t request, bool alike) {
    const bool on = survey.open;  // (the spans before were read)
    const std::uint64_t lead = survey.stored + kLead;
    survey.spans = 0;
    survey.open = false;
    auto soundBlock = [](const Span& span) { return span.kind == Span::kBlock && span.head.stored == span.length; };
    for (std::size_t k = 0; survey.stored < request && !refusedNoted_; ++k) {
        if (!alike && !survey.compressed && survey.stored >= lead) {
            survey.open = true;
            break;
        }
        const Span* span = walk_.Peek(k);
        if (!span) break;
        if (alike && k != 0 && soundBlock(*span) != soundBlock(*walk_.Peek(0))) break;
        if (span->kind == Span::kDamage) {
            survey.stored += span->length;
            survey.sound = false;
            survey.spans = k + 1;
            continue;
        }
        const bool block = span->kind == Span::kBlock;
        // (Records read on into the caller's area: a compressed block behind
        // them waits for the next read.)
        if (on && block && span->head.compressed) break;
        // (Compressed blocks within a page of each other are read on with
        // their headers, through the window's stream: planned no further
        // ahead than it keeps them, the read takes them from it.)
        if (block && span->head.compressed && span->head.stored < CardWindow::kPage && survey.stored >= lead) break;
        const std::uint64_t adds = block ? span->head.Held() : span->length - span->zeros;
        if (survey.blocks != 0 && survey.dataLength + adds > kMaxReadDataLength) break;
        survey.spans = k + 1;
        ++survey.blocks;
        survey.compressed = survey.compressed || (block && span->head.compressed);
        survey.sound = survey.sound && soundBlock(*span);
        survey.dataLength += adds;
        survey.stored += block ? kBlockHeaderSize + span->head.stored : span->length;
    }
}

std::uint64_t CANFDFileReader::Settle(const Span& span, std::uint8_t* data, const std::uint8_t* stored,
                                      const std::vector<BadRun>* sealed) {
    const bool block = span.kind == Span::kBlock, compressed = block && span.head.compressed;
    // (The bytes held: a plain block's are those it stores, whatever else its header says.)
    const std::uint64_t length = block ? span.head.Held() : span.length - span.zeros;
    const std::uint64_t at = block ? span.at + kBlockHeaderSize : span.at;
    packedSeen_ = packedSeen_ || compressed;
    std::vector<DTU_DamagedBlock> found;
    const bool copy = block && tally_.Copy(span, stored, found);
    if (!copy) tally_.Count(span, found);
    for (const DTU_DamagedBlock& d : found) NoteDamage(d);
    if (copy) return 0;
    // While the chain holds, its records as written, but those whose bytes
    // the card lost (a stream's checksum vouches for its own); from a block
    // whose records do not keep its shape on, the records are judged.
    if (walk_.IsPlain() && (compressed || walk_.Keeps(data, at, length))) {
        tally_.Hear(data, length / kRecordSize, 0, span);  // (the bus's steps, which copies are told by)
        if (!compressed) tally_.Kept(at, length / kRecordSize);
        std::uint64_t kept = length;
        if (!compressed && walk_.Hit(at, at + length)) {
            kept = 0;
            std::uint64_t from = 0;
            for (const auto& [first, count] : walk_.Lost(at, at + length)) {
                NoteDamage({span.number, DTU_DAMAGE_ZEROS, at + first * kRecordSize, static_cast<std::uint32_t>(count), 0,
                            count * kRecordSize});
                std::memmove(data + kept, data + from, first * kRecordSize - from);
                kept += first * kRecordSize - from;
                from = (first + count) * kRecordSize;
            }
            std::memmove(data + kept, data + from, length - from);
            kept += length - from;
        }
        heldRecords_ += kept / kRecordSize;
        return kept;
    }
    walk_.JudgeOn();
    // An inflated block's checksum vouches that its records are the logger's.
    // (Blocks inflated ahead were sifted there: their bus is heard here.
    // Those the spans around told other bytes among are sifted again.)
    const bool siftedAhead = sealed && span.others.empty();
    if (siftedAhead) tally_.Hear(data, length / kRecordSize, 0, span);
    // (Records whose zeros were not read all end in zeros.)
    Span sifted = span;
    if (span.zeros != 0) sifted.after = Edge::Zeros;
    const std::vector<BadRun> bad = siftedAhead ? *sealed
                                                : tally_.Sift(data, length / kRecordSize, at, compressed, 0, sifted);
    std::uint64_t kept = 0, from = 0, left = 0;
    bool other = false;
    for (const BadRun& run : bad) {
        // A plain block's records are named where they lie; an inflated
        // one's left out with their block.
        if (!compressed || run.kept)
            NoteDamage({span.number, run.zeros ? DTU_DAMAGE_ZEROS : DTU_DAMAGE_RECORDS, at + run.first * kRecordSize,
                        run.kept ? 0 : span.counted && !run.other ? static_cast<std::uint32_t>(run.count) : DTU_FRAMES_UNKNOWN, 0,
                        run.count * kRecordSize});
        if (run.kept) continue;
        other = other || run.other;
        const std::uint64_t first = run.first * kRecordSize;
        std::memmove(data + kept, data + from, first - from);
        kept += first - from;
        from = first + run.count * kRecordSize;
        left += run.count;
    }
    std::memmove(data + kept, data + from, length - from);
    kept += length - from;
    heldRecords_ += kept / kRecordSize;
    if (span.zeros != 0)
        NoteDamage({span.number, DTU_DAMAGE_ZEROS, at + length, span.counted ? RecordsIn(span.zeros) : DTU_FRAMES_UNKNOWN, 0,
                    span.zeros});
    if (compressed && left != 0)
        NoteDamage({span.number, DTU_DAMAGE_RECORDS, span.at, other ? DTU_FRAMES_UNKNOWN : static_cast<std::uint32_t>(left), 0,
                    kBlockHeaderSize + span.head.stored});
    return kept;
}

bool CANFDFileReader::Deliver(std::size_t spans, std::uint8_t* dest, std::uint64_t wanted, std::uint64_t* delivered) {
    static const char* const kFn = "CANFDFileReader::ReadData";
    std::uint64_t used = 0;
    if (leftover_ != 0) {
        RS_TRACE(kFn, "blocksize:%" PRIu64 "\n", leftover_);
        const std::uint64_t take = std::min(leftover_, wanted);
        std::memcpy(dest, held_.data() + heldAt_, take);
        heldAt_ += take;
        leftover_ -= take;
        used = take;
        wanted -= take;
    }
    for (std::size_t k = 0; k < spans && wanted > 0 && leftover_ == 0 && !refusedNoted_; ++k) {
        Span span;
        walk_.Next(&span);
        number_ = span.number + (span.kind == Span::kDamage ? 0 : 1);
        if (span.kind == Span::kDamage) {
            if (span.damage.kind == DTU_DAMAGE_JOINED) {
                // The recording behind has a header of its own, whose count
                // is none of the first one's.
                std::vector<DTU_DamagedBlock> found;
                tally_.End(span.at, number_, damage_.Counted(), found);
                for (const DTU_DamagedBlock& d : found) NoteDamage(d);
                tally_.Restart(0, 0, true, 0, 0);
            }
            if (tally_.EndsBefore(span, Size())) span.damage.framesLost = 0;
            NoteDamage(span.damage);
            if (span.damage.kind == DTU_DAMAGE_CUT) {
                // What the header counts beyond the cut block is lost with it.
                std::vector<DTU_DamagedBlock> found;
                tally_.CutEnd(span, damage_.OnlyBefore(DTU_DAMAGE_DUPLICATE), found);
                for (const DTU_DamagedBlock& d : found) damage_.CountCut(d);
            }
            continue;
        }
        const bool block = span.kind == Span::kBlock, compressed = block && span.head.compressed;
        const std::uint64_t data = block ? span.at + kBlockHeaderSize : span.at;
        const std::uint64_t stored = block ? span.head.stored : span.length - span.zeros;
        const std::uint64_t records = block ? span.head.Held() : span.length - span.zeros;
        // Plain records are read and sifted whole, where they go when they
        // fit, else where what this read does not take waits for the next:
        // a copy of every record cost more than the sifting.
        const bool fits = !compressed && stored <= wanted;
        if (compressed && fileBuffer_.size() < stored) fileBuffer_.resize(stored);
        if (!compressed && !fits) held_.Reserve(stored);
        std::uint8_t* const into = compressed ? fileBuffer_.data() : fits ? dest + used : held_.data();
        auto hold = [&] {
            const std::uint64_t frames = Settle(span, into, into, nullptr), take = std::min(frames, wanted);
            if (!fits) std::memcpy(dest + used, held_.data(), take);
            heldAt_ = take;
            leftover_ = frames - take;
            used += take;
            return take;
        };
        const std::uint64_t got = ReadStored(data, into, stored);
        if (got < stored) {
            // The card refused: the whole records before it are read, nothing from it on.
            if (RefusedAt() == kNoRefusal) return false;
            if (!compressed && got >= kRecordSize) {
                span.length = got / kRecordSize * kRecordSize;
                span.kind = Span::kRecords;
                span.zeros = 0;
                hold();
            }
            Refused(span.number);
            break;
        }
        if (compressed) {
            std::size_t inflated = 0;
            const int rc = InflateBlock(dest + used, records, fileBuffer_.data(), stored, &inflated);
            if (rc != 0 && (inflated == 0 || inflated % kRecordSize != 0)) {
                RS_TRACE(kFn, "Block offset:%" PRIu64 "(0x%" PRIX64 ") raw_len:%" PRIu64 " len:%" PRIu64 " uncompress failed, err:%d\n",
                         span.at, span.at, records, stored, rc);
                // What the block really held: its stream's own length when it
                // inflates to another than declared, else what it declared.
                // (A header among another place's bytes counts none of this recording's.)
                const std::uint64_t held =
                    rc == -5 ? InflatedSize(stored, stored, [&](std::uint64_t from, std::size_t) { return fileBuffer_.data() + from; }) : inflated;
                NoteDamage({span.number, DTU_DAMAGE_INFLATE, span.at,
                            span.Other(span.at, kBlockHeaderSize) ? DTU_FRAMES_UNKNOWN
                            : held != 0                          ? RecordsIn(held)
                            : rc == -5                           ? DTU_FRAMES_UNKNOWN
                                                                 : RecordsIn(records),
                            0, kBlockHeaderSize + stored});
                continue;
            }
            if (rc != 0) {
                // A sound stream of fewer records than its header says: its length alone lied.
                NoteDamage({span.number, DTU_DAMAGE_LENGTH, span.at, 0, 0, kBlockHeaderSize});
                span.head.records = inflated;
            }
            used += Settle(span, dest + used, fileBuffer_.data(), nullptr);
        }
        // (What the block took of the request: all it inflated to, or the frames this read took.)
        const std::uint64_t took = compressed ? span.head.records : hold();
        if (took >= wanted) break;
        wanted -= took;
    }
    *delivered = used;
    return true;
}

DTU_ReadResult CANFDFileReader::ReadNext(void* buffer, std::uint32_t bufferSize, DTU_PieceSink sink, void* context) {
    if (!opened_ || !buffer || bufferSize == 0 || (!headerLoaded_ && !LoadHeader())) return Failed();
    if (sink) return ReadPieces(buffer, bufferSize, sink, context);
    // Damaged stretches are stepped over, so a read goes on until it
    // delivers records or the data end; every round takes spans.
    for (;;) {
        bool again = false;
        const DTU_ReadResult got = ReadWhole(Plan(bufferSize), buffer, bufferSize, &again);
        if (!again) return got;
    }
}

DTU_ReadResult CANFDFileReader::ReadWhole(const Survey& survey, void* buffer, std::uint32_t bufferSize, bool* again) {
    auto* dest = static_cast<std::uint8_t*>(buffer);
    std::uint64_t room = bufferSize, delivered = 0;
    if (survey.compressed) {
        if (inflateCapacity_ < survey.dataLength) {
            inflateBuffer_.reset();
            inflateCapacity_ = 0;
            inflateBuffer_.reset(new (std::nothrow) std::uint8_t[survey.dataLength]);
            if (!inflateBuffer_) {
                RS_TRACE("CANFDFileReader::ReadAsFrm", "Alloc uncompress memory failed!, len:%" PRIu64 "\n", survey.dataLength);
                return Failed();
            }
            inflateCapacity_ = survey.dataLength;
        }
        dest = inflateBuffer_.get();
        room = survey.dataLength;
    }
    // Only the bytes really inflated are reported: a block that failed to
    // inflate leaves no stale bytes in the delivered data.
    if (!Deliver(survey.spans, dest, room, &delivered)) return Failed();
    // The rest of a read of plain records planned as it is read.
    for (Survey on = survey; on.open && leftover_ == 0 && delivered < room && !refusedNoted_;) {
        PlanOn(on, bufferSize, false);
        std::uint64_t more = 0;
        if (on.spans == 0 || !Deliver(on.spans, dest + delivered, room - delivered, &more)) {
            if (on.spans != 0) return Failed();
            break;
        }
        delivered += more;
    }
    *again = delivered == 0 && (leftover_ != 0 || More());
    return Result(delivered, delivered + (survey.compressed ? kBlockHeaderSize * survey.blocks : 0), dest);
}

bool CANFDFileReader::ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                                std::uint32_t* dataLength, std::uint8_t* compressed) {
    const DTU_ReadResult got = ReadNext(buffer, bufferSize, nullptr, nullptr);
    *compressed = got.data != nullptr && got.data != buffer ? 1 : 0;
    *bytesConsumed = got.consumed;
    *dataLength = got.length;
    // A read that finds no data fails: the end of the data.
    return got.end != DTU_READ_FAILED && got.length != 0;
}

const void* CANFDFileReader::GetUnCompressData() { return inflateBuffer_.get(); }

// ---- reading in pieces ------------------------------------------------------------------------

bool CANFDFileReader::FillBatch(const std::vector<Piece>& pieces, std::size_t first, std::size_t end, Batch& batch,
                                bool spread, bool here) {
    batch.first = first;
    batch.end = end;
    batch.ok = false;
    const Span& last = pieces[end - 1].span;
    const std::uint64_t from = pieces[first].span.at;
    const std::uint64_t to = last.at + kBlockHeaderSize + last.head.stored;
    const std::uint64_t outBase = pieces[first].to;
    batch.outLength = pieces[end - 1].to + last.head.Held() - outBase;
    batch.stored.Reserve(to - from);
    batch.out.Reserve(batch.outLength);
    // (Blocks of a few records were read on with their headers: what the
    // window still holds of them is not read again.)
    const std::size_t n = static_cast<std::size_t>(to - from);
    std::size_t heldFrom = 0, heldTo = 0;
    if (here) window_.TakeHeld(from, batch.stored.data(), n, &heldFrom, &heldTo);
    if (heldFrom != 0 && !ReadPayload(from, batch.stored.data(), heldFrom)) return false;
    if (heldTo < n && !ReadPayload(from + heldTo, batch.stored.data() + heldTo, n - heldTo)) return false;
    std::atomic<bool> failed{false};
    batch.bad.assign(end - first, {});
    auto inflate = [&](std::size_t k) {
        const Piece& p = pieces[first + k];
        const std::uint8_t* in = batch.stored.data() + (p.span.at + kBlockHeaderSize - from);
        std::uint8_t* dest = batch.out.data() + (p.to - outBase);
        if (!p.span.head.compressed) {
            std::memcpy(dest, in, p.span.head.Held());
        } else if (InflateBlock(dest, p.span.head.records, in, p.span.head.stored) != 0) {
            failed = true;
        } else if (!walk_.IsPlain()) {
            batch.bad[k] = SiftRecords(dest, p.span.head.records / kRecordSize, rules, true);
        }
    };
    // A batch read ahead is inflated on its own thread, block after block:
    // the batches ahead keep the threads busy, and calling helpers in costs
    // more than a block takes. The batch the sink waits for is spread.
    if (spread) {
        Pool().ParallelFor(end - first, inflate);
    } else {
        for (std::size_t k = 0; k < end - first; ++k) inflate(k);
    }
    batch.ok = !failed;
    return batch.ok;
}

void CANFDFileReader::FillJob::Run() {
    try {
        reader->FillBatch(*pieces, first, end, *batch, false, false);
    } catch (...) {
        batch->ok = false;  // out of memory: the read goes block by block from this batch on
    }
    state.store(kFilled, std::memory_order_release);
    plat::WorkerPool::Done(state);
}

bool CANFDFileReader::ReadInPieces(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                                   std::uint32_t* dataLength, DTU_PieceSink sink, void* context) {
    const DTU_ReadResult got = ReadNext(buffer, bufferSize, sink, context);
    *bytesConsumed = got.consumed;
    *dataLength = got.length;
    return got.end != DTU_READ_FAILED && got.length != 0;
}

DTU_ReadResult CANFDFileReader::ReadPieces(void* buffer, std::uint32_t bufferSize, DTU_PieceSink sink, void* context) {
    for (;;) {
        std::vector<Piece> pieces;
        Survey survey;
        if (leftover_ == 0 && !refusedNoted_) {
            survey = Plan(bufferSize);
            // Damage on the way (zeros over a cluster, other bytes, zeros a
            // card left behind the recording): the sound blocks before it go
            // in pieces, the damage in a read of its own, and the sound blocks
            // behind it in pieces again, so that no read is inflated whole
            // into one area.
            if (survey.compressed && !survey.sound) survey = Plan(bufferSize, true);
            if (survey.compressed && survey.sound)
                for (std::size_t k = 0; k < survey.spans; ++k)
                    pieces.push_back({*walk_.Peek(k), k == 0 ? 0 : pieces.back().to + pieces.back().span.head.Held()});
        }
        if (pieces.empty()) {
            // Plain data, damage, or the end: the read whole, as it always went
            // (the planned spans; held records or a refusal as a read without pieces).
            bool again = false;
            const DTU_ReadResult got = survey.spans != 0 ? ReadWhole(survey, buffer, bufferSize, &again)
                                                         : ReadNext(buffer, bufferSize, nullptr, nullptr);
            if (again) continue;  // nothing yet: read on
            piecesKept_ = true;  // one piece
            if (got.length != 0) sink(context, got.data, got.length, got.length);
            return got;
        }

        // Batches of whole blocks, the next one read and inflated on the pool
        // while the sink works on the one before.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t first = 0, end = 1; first < pieces.size(); first = end++) {
            while (end < pieces.size() && pieces[end].to + pieces[end].span.head.Held() - pieces[first].to <= pieceBytes_) ++end;
            runs.emplace_back(first, end);
        }
        const std::uint32_t expected = static_cast<std::uint32_t>(survey.dataLength);
        std::uint64_t delivered = 0;
        // The batches read ahead use this frame's pieces: they end before
        // the pieces go, also when the sink throws.
        std::deque<FillJob*> ahead;  // the fills of the batches after the one handed over, in order
        struct AwaitAhead {
            plat::WorkerPool& pool;
            std::deque<FillJob*>& fills;
            void operator()() {
                for (FillJob* f : fills) pool.WaitWhile(f->state, kFilling);
                fills.clear();
            }
            ~AwaitAhead() { (*this)(); }
        } awaitAhead{Pool(), ahead};
        auto readAhead = [&](std::size_t k) {
            FillJob& job = fills_[k % kBatches];
            job.reader = this;
            job.pieces = &pieces;
            job.first = runs[k].first;
            job.end = runs[k].second;
            job.batch = &batches_[k % kBatches];
            job.state.store(kFilling, std::memory_order_relaxed);
            ahead.push_back(&job);
            Pool().Post(job);
        };
        // A batch of a block or two is inflated here, and a read of no more
        // than two batches (a short recording) is read here batch by batch:
        // waking a worker for it costs more than the block takes, and the
        // sink would be waiting for it before the worker had begun.
        const bool readsAhead = runs.size() > kReadAhead;
        // No batch is filled twice in a read of no more batches than the reader keeps.
        piecesKept_ = runs.size() <= kBatches;
        FillBatch(pieces, runs[0].first, runs[0].second, batches_[0], runs[0].second - runs[0].first > 2, true);
        if (readsAhead)
            for (std::size_t k = 1; k <= kReadAhead; ++k) readAhead(k);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            Batch& batch = batches_[r % kBatches];
            if (!readsAhead && r != 0) FillBatch(pieces, runs[r].first, runs[r].second, batch, false, true);
            // The blocks in file order: copies left out, records that are no frames named.
            const std::uint64_t outBase = pieces[runs[r].first].to, storedBase = pieces[runs[r].first].span.at;
            std::uint64_t kept = 0;
            if (!batch.ok) {
                // A block that does not inflate (or a failed read): this batch
                // goes block by block, noting the damage, into its own area;
                // the batches after it are taken as they were read.
                batch.out.Reserve(batch.outLength);
                if (!Deliver(batch.end - batch.first, batch.out.data(), batch.outLength, &kept)) return Failed();
            }
            for (std::size_t k = batch.first; batch.ok && k < batch.end; ++k) {
                Span span;
                walk_.Next(&span);
                number_ = span.number + 1;
                std::uint8_t* data = batch.out.data() + (pieces[k].to - outBase);
                const std::uint8_t* stored = batch.stored.data() + (span.at + kBlockHeaderSize - storedBase);
                const std::uint64_t frames =
                    Settle(span, data, stored, span.head.compressed ? &batch.bad[k - batch.first] : nullptr);
                if (data != batch.out.data() + kept) std::memmove(batch.out.data() + kept, data, frames);
                kept += frames;
            }
            if (kept != 0) sink(context, batch.out.data(), static_cast<std::uint32_t>(kept), expected);
            delivered += kept;
            // (The watch hears the batch taken, wherever the walk is.)
            tellNow_ = true;
            Going(0);
            if (!ahead.empty()) {
                Pool().WaitWhile(ahead.front()->state, kFilling);
                ahead.pop_front();
            }
            if (refusedNoted_) break;  // the card refused: nothing from there on
            // Into the batch of two hand-overs ago, which the sink now let go.
            if (readsAhead && r + 1 + kReadAhead < runs.size()) readAhead(r + 1 + kReadAhead);
        }
        awaitAhead();
        // Nothing yet (a batch that did not inflate, or blocks whose records
        // are all another place's bytes): read on.
        if (delivered == 0 && More()) continue;
        return Result(delivered, delivered + kBlockHeaderSize * survey.blocks, nullptr);
    }
}

}  // namespace recstore
