#include "recfiles/recstore/CANFDFileReader.h"

#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecLog.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <atomic>
#include <utility>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>

namespace recstore {

namespace {

// Frame records that a number of record bytes held, a cut record counted.
std::uint32_t RecordsIn(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + CANFDFileReader::kRecordSize - 1) / CANFDFileReader::kRecordSize);
}

// Inflates the zlib stream of a block into exactly rawLen bytes: 0, or the
// failure in zlib's numbering (-3 damaged or short data, -5 more data than
// rawLen), as the traces have always given it. *inflated: the bytes a sound
// stream held when they were fewer than rawLen, else 0. One decompressor per
// thread, kept.
int InflateBlock(std::uint8_t* dest, std::uint32_t rawLen, const std::uint8_t* in, std::uint32_t len,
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

// The bytes a zlib stream inflates to, counted in a small window; 0 when it
// does not inflate or holds more than any block.
std::uint64_t InflatedSize(const std::uint8_t* in, std::uint32_t len) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    std::vector<std::uint8_t> window(1u << 16);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = len;
    std::uint64_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= CANFDFileReader::kMaxBlockRawLength) {
        z.next_out = window.data();
        z.avail_out = static_cast<uInt>(window.size());
        rc = inflate(&z, Z_NO_FLUSH);
        total += window.size() - z.avail_out;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && total <= CANFDFileReader::kMaxBlockRawLength ? total : 0;
}

}  // namespace

CANFDFileReader::CANFDFileReader() { dataType_ = 1; }

CANFDFileReader::~CANFDFileReader() { CANFDFileReader::Close(); }

bool CANFDFileReader::Open(const DTU_OpenParams* params) {
    // A reopen starts from nothing, also without a Close in between.
    Close();
    damage_.clear();
    return CWinFile::Open(params);
}

bool CANFDFileReader::GetDamagedBlock(std::uint32_t index, DTU_DamagedBlock* out) {
    if (index >= damage_.size()) return false;
    *out = damage_[index];
    return true;
}

bool CANFDFileReader::Close() {
    windowLength_ = 0;
    fileBuffer_.clear();
    fileBuffer_.shrink_to_fit();
    inflateBuffer_.reset();
    inflateCapacity_ = 0;
    headerLoaded_ = false;
    readOffset_ = 0;
    leftover_ = 0;
    heldAt_ = 0;
    held_ = plat::RawArea<std::uint8_t>();
    seen_.Clear();
    order_ = {};
    plainGrids_.clear();
    newestPlain_ = 0;
    recordsIndexed_ = false;
    records_.Clear();
    shortAsked_ = shortNext_ = 0;
    nextBlock_ = 1;
    payloadLength_ = 0;
    declaredLength_ = 0;
    tailChecked_ = false;
    prev_ = Previous{};
    resyncFrom_ = resyncAt_ = 0;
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
    return TakeWorkersParam(id, value, &workers_, pool_);
}

bool CANFDFileReader::GetParam(std::uint32_t id, std::uint32_t* out) {
    if (!out) return false;
    if (id == DTU_GETPARAM_V3_PIECES_KEPT) {
        *out = piecesKept_ ? 1 : 0;
        return true;
    }
    if (id != DTU_GETPARAM_V3_READ_ALL) return false;
    // A read from here on finds no data: it writes to no area.
    *out = opened_ && headerLoaded_ && readOffset_ >= payloadLength_ && leftover_ == 0 ? 1 : 0;
    return true;
}

plat::WorkerPool& CANFDFileReader::Pool() {
    if (lentPool_) return *lentPool_;
    if (!pool_) pool_ = std::make_unique<plat::WorkerPool>(workers_);
    return *pool_;
}

std::vector<CANFDFileReader::Piece> CANFDFileReader::PlanPieces(const Survey& survey) {
    std::vector<Piece> pieces;
    if (!survey.compressed || !survey.damaged.empty() || leftover_ != 0 || survey.dataLength == 0) return pieces;
    pieces.reserve(survey.blocks);
    std::uint64_t offset = readOffset_;
    std::uint64_t inflated = 0;
    for (std::uint32_t i = 0; i < survey.blocks; ++i) {
        // The survey read the headers just now; one it did not keep is read again.
        BlockHeader block;
        if (i < survey.sound.size() && survey.sound[i].first == offset) block = survey.sound[i].second;
        else if (!ReadBlockHeader(offset, &block)) return {};
        if (!IsValid(block)) return {};
        const std::uint64_t raw = block.compressed() ? block.rawLen : block.len;
        // A block of broken records would split a record between two pieces.
        if (raw % kRecordSize != 0) return {};
        pieces.push_back({offset, 0, inflated, block});
        inflated += raw;
        offset += kBlockHeaderSize + block.len;
    }
    if (inflated != survey.dataLength || offset > payloadLength_) return {};
    return pieces;
}

bool CANFDFileReader::FillBatch(const std::vector<Piece>& pieces, std::size_t first, std::size_t end, Batch& batch,
                                bool spread) {
    batch.first = first;
    batch.end = end;
    batch.ok = false;
    const Piece& last = pieces[end - 1];
    const std::uint64_t from = pieces[first].offset;
    const std::uint64_t to = last.offset + kBlockHeaderSize + last.block.len;
    const std::uint64_t outBase = pieces[first].to;
    batch.outLength = last.to + (last.block.compressed() ? last.block.rawLen : last.block.len) - outBase;
    batch.stored.Reserve(to - from);
    batch.out.Reserve(batch.outLength);
    {
        // Batches are filled side by side; the file is read by one at a time.
        std::lock_guard lock(readMutex_);
        if (!ReadAt(kHeaderSize + from, batch.stored.data(), to - from)) return false;
    }
    std::atomic<bool> failed{false};
    batch.hashes.assign(end - first, 0);
    batch.bad.assign(end - first, {});
    auto inflate = [&](std::size_t k) {
        const Piece& p = pieces[first + k];
        const std::uint8_t* in = batch.stored.data() + (p.offset + kBlockHeaderSize - from);
        std::uint8_t* dest = batch.out.data() + (p.to - outBase);
        batch.hashes[k] = StoredHash(p.block, in);
        const std::uint64_t raw = p.block.compressed() ? p.block.rawLen : p.block.len;
        if (!p.block.compressed()) {
            std::memcpy(dest, in, p.block.len);
        } else if (InflateBlock(dest, p.block.rawLen, in, p.block.len) != 0) {
            failed = true;
            return;
        }
        batch.bad[k] = SiftRecords(dest, raw / kRecordSize, rules_, p.block.compressed());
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
        reader->FillBatch(*pieces, first, end, *batch, false);
    } catch (...) {
        batch->ok = false;  // out of memory: the read goes block by block from this batch on
    }
    state.store(kFilled, std::memory_order_release);
    plat::WorkerPool::Done(state);
}

bool CANFDFileReader::ReadInPieces(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                                   std::uint32_t* dataLength, DTU_PieceSink sink, void* context) {
    *bytesConsumed = 0;
    *dataLength = 0;
    if (!opened_ || !buffer || bufferSize == 0) return false;
    if (!headerLoaded_ && !LoadHeader()) return false;
    for (;;) {
        std::vector<Piece> pieces;
        Survey survey;
        if (readOffset_ < payloadLength_ && leftover_ < bufferSize) {
            survey = GetItemInfo(bufferSize);
            pieces = PlanPieces(survey);
        }
        if (pieces.empty()) {
            // Plain data, damage on the way, or the end: the read as it always went.
            std::uint8_t compressed = 0;
            if (!ReadAsFrm(buffer, bufferSize, bytesConsumed, dataLength, &compressed)) return false;
            const void* data = compressed ? GetUnCompressData() : buffer;
            piecesKept_ = true;  // one piece
            if (*dataLength != 0) sink(context, data, *dataLength, *dataLength);
            return true;
        }

        // Batches of whole blocks, the next one read and inflated on the pool
        // while the sink works on the one before.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t first = 0; first < pieces.size();) {
            std::size_t end = first + 1;
            std::uint64_t raw = pieces[first].block.rawLen;
            while (end < pieces.size() && raw + pieces[end].block.rawLen <= pieceBytes_) raw += pieces[end++].block.rawLen;
            runs.emplace_back(first, end);
            first = end;
        }
        const std::uint32_t expected = static_cast<std::uint32_t>(survey.dataLength);
        std::uint64_t delivered = 0;
        std::size_t failedRun = runs.size();
        bool readFailed = false;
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
        FillBatch(pieces, runs[0].first, runs[0].second, batches_[0], runs[0].second - runs[0].first > 2);
        if (readsAhead)
            for (std::size_t k = 1; k <= kReadAhead && k < runs.size(); ++k) readAhead(k);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            Batch& batch = batches_[r % kBatches];
            if (!readsAhead && r != 0) FillBatch(pieces, runs[r].first, runs[r].second, batch, false);
            if (!batch.ok) {
                failedRun = r;
                break;
            }
            const std::uint64_t length =
                SettleBatch(pieces, batch, nextBlock_ + static_cast<std::uint32_t>(runs[r].first));
            if (length != 0) sink(context, batch.out.data(), static_cast<std::uint32_t>(length), expected);
            delivered += length;
            if (!ahead.empty()) {
                Pool().WaitWhile(ahead.front()->state, kFilling);
                ahead.pop_front();
            }
            // Into the batch of two hand-overs ago, which the sink now let go.
            if (readsAhead && r + 1 + kReadAhead < runs.size()) readAhead(r + 1 + kReadAhead);
        }
        awaitAhead();  // none fills a batch or reads the file while the rest is read below
        if (failedRun == runs.size()) {
            const Piece& last = pieces.back();
            prev_ = Previous{last.offset, last.offset + kBlockHeaderSize + last.block.len,
                             nextBlock_ + static_cast<std::uint32_t>(pieces.size()) - 1, !last.block.compressed(), false,
                             true, last.block.rawLen};
            readOffset_ = last.offset + kBlockHeaderSize + last.block.len;
            nextBlock_ += static_cast<std::uint32_t>(pieces.size());
        } else {
            // A block that does not inflate (or a failed read): from that batch
            // on, the read goes block by block as it always did, noting the
            // damage and filling the rest of the read from further blocks.
            readOffset_ = pieces[runs[failedRun].first].offset;
            nextBlock_ += static_cast<std::uint32_t>(runs[failedRun].first);
            const std::uint64_t room = survey.dataLength - delivered;
            Batch& rest = batches_[failedRun % kBatches];
            rest.out.Reserve(room);
            std::uint64_t got = 0;
            const std::uint64_t before = readOffset_;
            readFailed = !ReadData(rest.out.data(), room, room, &got);
            if (!readFailed && got == 0 && delivered == 0 && readOffset_ > before) continue;  // nothing yet: read on
            if (got != 0) sink(context, rest.out.data(), static_cast<std::uint32_t>(got), expected);
            delivered += got;
        }
        *dataLength = static_cast<std::uint32_t>(delivered);
        *bytesConsumed = static_cast<std::uint32_t>(delivered + kBlockHeaderSize * survey.blocks);
        return !readFailed;
    }
}

const void* CANFDFileReader::GetUnCompressData() { return inflateBuffer_.get(); }

bool CANFDFileReader::GetVer3HeaderInfo(DTU_Ver3Header* out) {
    if (!headerLoaded_ && !LoadHeader()) return false;
    *out = header_;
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
    std::uint64_t stored = realSize_ - kHeaderSize;
    declaredLength_ = header_.len;
    if (header_.ver != 3) {
        // Other bytes over the header (the blocks behind it chose this
        // reader): nothing of it can be believed. It is named, and handed
        // out without times, which the records then give.
        RS_TRACE(kFn, "File header overwritten, the blocks behind it are read without it\n");
        DTU_DamagedBlock d{};
        d.block = 0;
        d.kind = DTU_DAMAGE_FILE_HEADER;
        d.offset = 0;
        d.framesLost = 0;
        d.length = kHeaderSize;
        damage_.push_back(d);
        header_.ver = 3;
        header_.tm_first = header_.tm_end = header_.tm_start = header_.tm_offs = header_.items = 0;
        header_.len = 0;
        declaredLength_ = 0;
    }
    if (header_.len == 0 || header_.len == 0xFFFFFFFFu || header_.len > stored)
        header_.len = static_cast<std::uint32_t>(stored);
    // Every block the file holds is read, also past a length the logger did
    // not update before it lost power.
    payloadLength_ = stored;
    readOffset_ = 0;
    leftover_ = 0;
    nextBlock_ = 1;
    headerLoaded_ = true;
    extraExplained_ = false;
    if (LengthWritten() && declaredLength_ < stored) NoteStaleLength();
    TakeTimes();
    return true;
}

void CANFDFileReader::TakeTimes() {
    rules_ = RecordRules{};
    rules_.size = kRecordSize;
    rules_.wideTime = true;
    rules_.idAt = 8;
    rules_.flagsAt = 12;
    rules_.lengthAt = 15;
    rules_.dataAt = 16;
    rules_.maxLength = 64;
    rules_.second = 1000000;
    auto written = [](std::uint32_t seconds) { return seconds != 0 && seconds != 0xFFFFFFFFu; };
    constexpr std::uint64_t kSecond = 1000000;
    // The header's times are its first and last record's: a clock set while
    // recording puts frames up to the size of its step beyond them. A day
    // keeps those, and still tells a time made of other bytes (which lands
    // centuries away) from a frame's.
    constexpr std::uint64_t kClockSteps = 24ull * 3600 * kSecond;
    // No recording lasts this long: without a last time the window still tells them.
    constexpr std::uint64_t kLongestRecording = 10ull * 366 * 24 * 3600 * kSecond;
    const std::uint32_t firstSeconds = written(header_.tm_first) ? header_.tm_first
                                       : written(header_.tm_start) ? header_.tm_start
                                                                   : 0;
    if (firstSeconds == 0) return;  // nothing tells: only zeros and lengths do
    rules_.first = firstSeconds * kSecond - kClockSteps;
    // A header that does not count every block was not updated at the end:
    // its last time is as old as its length.
    const bool current = !LengthWritten() || declaredLength_ >= StoredLength();
    if (written(header_.tm_end) && current && header_.tm_end >= firstSeconds)
        rules_.last = (static_cast<std::uint64_t>(header_.tm_end) + 1) * kSecond + kClockSteps;
    else
        rules_.last = firstSeconds * kSecond + kLongestRecording;
}

std::uint64_t CANFDFileReader::StoredHash(const BlockHeader& block, const std::uint8_t* stored) {
    const std::uint64_t bytes = HashOfBytes(stored, block.len);
    return bytes ^ (static_cast<std::uint64_t>(block.rawLen) << 32 | block.flags) * 0x9E3779B97F4A7C15ull;
}

bool CANFDFileReader::ReadBefore(std::uint64_t offset, std::uint32_t number, const BlockHeader& block,
                                 const std::uint8_t* stored, std::uint64_t hash, std::uint64_t before) {
    bool itself = false;
    const bool copy = seen_.AnyOf(hash, [&](std::uint64_t earlier) {
        if (earlier == offset) return itself = true;  // itself, read again after damage
        std::vector<std::uint8_t> bytes(kBlockHeaderSize + block.len);
        bool read;
        {
            std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
            read = ReadAt(kHeaderSize + earlier, bytes.data(), bytes.size());
        }
        if (!read || GetLe32(bytes.data()) != block.flags || GetLe32(bytes.data() + 4) != block.rawLen ||
            GetLe32(bytes.data() + 8) != block.len ||
            std::memcmp(bytes.data() + kBlockHeaderSize, stored, block.len) != 0)
            return false;
        // Equal bytes alone prove no copy: a bus whose frames repeat, its
        // clock set back by whole seconds, records blocks the same as earlier
        // ones. A copy is one the file's structure shows: written again
        // right after itself (a retried write: with the block behind going
        // on from it in time it lost nothing; a clock set back by exactly its
        // own length at its edge looks the same, and is taken for one),
        // appended behind all the header counts, put in where the header
        // counts all but it, lying between blocks that go on from each other
        // in time without it, or in a copy of clusters.
        const bool adjacent = earlier + kBlockHeaderSize + block.len == offset;
        const bool retried = adjacent && ContinuesFrom(offset, block, stored);
        const bool last = offset + kBlockHeaderSize + block.len >= StoredLength();
        const bool beyond = LengthWritten() && declaredLength_ <= offset && last;
        // (Not when copies behind the header's length, or retried writes,
        // make up what it does not count: blocks a bus repeats are frames.)
        const bool putIn = LengthWritten() && !extraExplained_ &&
                           declaredLength_ + kBlockHeaderSize + block.len == StoredLength();
        const bool between = !adjacent && before != kNoBlock &&
                             (GoesOnPast(before, offset, block.len) || OutOfPlace(earlier, block.len));
        // ... or a card's copy of clusters that holds it, whole clusters after its like.
        const bool card = ClustersApart(offset, earlier) &&
                          CardCopy(kHeaderSize + offset, kHeaderSize + offset + kBlockHeaderSize + block.len,
                                   offset - earlier, kRecordSize, SameBytes());
        if (!adjacent && !beyond && !putIn && !between && !card) return false;
        // Elsewhere, under a header that counts the file as it is, it may
        // have taken a block's place: how many frames that held nothing tells.
        NoteDamage(offset, number, DTU_DAMAGE_DUPLICATE,
                   retried || beyond || putIn ? 0u : static_cast<std::uint32_t>(DTU_FRAMES_UNKNOWN),
                   kBlockHeaderSize + block.len);
        return true;
    });
    if (copy) return !itself;
    seen_.Add(hash, offset);
    if (order_.empty() || order_.back() < offset) order_.push_back(static_cast<std::uint32_t>(offset));
    return false;
}

bool CANFDFileReader::OutOfPlace(std::uint64_t earlier, std::uint32_t len) {
    // Its times leave those of the blocks on both sides, which go on from
    // each other without it (or, first of all, the block behind it goes
    // back from it): its frames went out there, a later one's the same.
    std::vector<std::uint8_t> own, after, prior;
    if (!BlockRecords(earlier, own) || !BlockRecords(earlier + kBlockHeaderSize + len, after)) return false;
    auto newest = [](const std::vector<std::uint8_t>& records) {
        std::uint64_t t = 0;
        for (std::size_t k = 0; k < records.size(); k += kRecordSize) t = std::max(t, GetLe64(records.data() + k));
        return t;
    };
    const std::uint64_t next = GetLe64(after.data());
    const auto it = std::lower_bound(order_.begin(), order_.end(), static_cast<std::uint32_t>(earlier));
    if (it == order_.begin()) return next < newest(own);
    if (!BlockRecords(*(it - 1), prior)) return false;
    const std::uint64_t before = newest(prior);
    return (GetLe64(own.data()) < before || newest(own) > next) && next >= before;
}

bool CANFDFileReader::BlockRecords(std::uint64_t offset, std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> stored;
    BlockHeader b;
    {
        std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
        std::uint8_t raw[kBlockHeaderSize];
        if (offset + kBlockHeaderSize > payloadLength_ || !ReadAt(kHeaderSize + offset, raw, sizeof(raw))) return false;
        b.flags = GetLe32(raw);
        b.rawLen = GetLe32(raw + 4);
        b.len = GetLe32(raw + 8);
        if (!IsValid(b) || offset + kBlockHeaderSize + b.len > payloadLength_) return false;
        stored.resize(b.len);
        if (!ReadAt(kHeaderSize + offset + kBlockHeaderSize, stored.data(), b.len)) return false;
    }
    out.resize(b.compressed() ? b.rawLen : b.len);
    if (!b.compressed()) out.swap(stored);
    else if (InflateBlock(out.data(), b.rawLen, stored.data(), b.len) != 0) return false;
    return out.size() >= kRecordSize && out.size() % kRecordSize == 0;
}

bool CANFDFileReader::GoesOnPast(std::uint64_t before, std::uint64_t offset, std::uint32_t len) {
    std::vector<std::uint8_t> older, itself, newer;
    if (!BlockRecords(before, older) || !BlockRecords(offset, itself) ||
        !BlockRecords(offset + kBlockHeaderSize + len, newer))
        return false;
    std::uint64_t newest = 0;
    for (std::size_t k = 0; k < older.size(); k += kRecordSize) newest = std::max(newest, GetLe64(older.data() + k));
    // It goes back from the block before, and the block behind goes on from that one.
    return GetLe64(itself.data()) < newest && GetLe64(newer.data()) >= newest;
}

Edge CANFDFileReader::EdgeBehind(std::uint64_t at, const std::uint8_t* records, std::uint64_t dataAt,
                                 std::uint64_t slots) {
    if (at + kBlockHeaderSize > payloadLength_) return Edge::None;  // the end of the data
    BlockHeader next;
    if (!ReadBlockHeader(at, &next)) return Edge::None;
    if (IsValid(next)) return Edge::None;
    // More of its own records (its length fell short), or those of a block
    // whose header alone was lost, are no other bytes.
    std::uint8_t bytes[kZeroEdge];
    if (at + sizeof(bytes) > payloadLength_) return Edge::Damage;
    if (!ReadAt(kHeaderSize + at, bytes, sizeof(bytes))) return RefusedAt() != kNoRefusal ? Edge::None : Edge::Damage;
    const bool frame = Classify(bytes, rules_) == RecordLook::Frame;
    const bool frameBehind = Classify(bytes + kBlockHeaderSize, rules_) == RecordLook::Frame;
    if (frame || frameBehind) {
        // Unless it repeats a record of the file: a copy of the file's own
        // bytes over the header, which may have begun in the block's last record.
        if ((frame && RepeatsFileRecord(bytes, at, records, dataAt, slots)) ||
            (frameBehind && RepeatsFileRecord(bytes + kBlockHeaderSize, at + kBlockHeaderSize, records, dataAt, slots)))
            return Edge::Damage;
        return Edge::None;
    }
    // Zeros the card lost run on past a header's few bytes.
    return AllZero(bytes, kZeroEdge) ? Edge::Zeros : Edge::Damage;
}

bool CANFDFileReader::ContinuesFrom(std::uint64_t at, const BlockHeader& block, const std::uint8_t* stored) {
    // The newest record of the block at `at` and the oldest of the block
    // behind it, each inflated when stored so.
    auto records = [&](const BlockHeader& b, const std::uint8_t* bytes, std::vector<std::uint8_t>& out) {
        out.resize(b.compressed() ? b.rawLen : b.len);
        if (!b.compressed()) {
            std::memcpy(out.data(), bytes, b.len);
            return b.len % kRecordSize == 0;
        }
        return InflateBlock(out.data(), b.rawLen, bytes, b.len) == 0 && b.rawLen % kRecordSize == 0;
    };
    std::vector<std::uint8_t> mine, theirs, stored2;
    const std::uint64_t nextAt = at + kBlockHeaderSize + block.len;
    if (nextAt + kBlockHeaderSize > payloadLength_) return true;  // nothing behind it to go on from it
    {
        // Batches may be filled meanwhile: the file is read under their lock.
        std::lock_guard lock(readMutex_);
        std::uint8_t raw[kBlockHeaderSize];
        if (!ReadAt(kHeaderSize + nextAt, raw, sizeof(raw))) return false;
        BlockHeader next;
        next.flags = GetLe32(raw);
        next.rawLen = GetLe32(raw + 4);
        next.len = GetLe32(raw + 8);
        if (!IsValid(next) || nextAt + kBlockHeaderSize + next.len > payloadLength_) return false;
        stored2.resize(next.len);
        if (!ReadAt(kHeaderSize + nextAt + kBlockHeaderSize, stored2.data(), next.len)) return false;
        theirs.resize(next.compressed() ? next.rawLen : next.len);
        if (!next.compressed()) std::memcpy(theirs.data(), stored2.data(), next.len);
        else if (InflateBlock(theirs.data(), next.rawLen, stored2.data(), next.len) != 0) return false;
        if (theirs.size() < kRecordSize) return false;
    }
    if (!records(block, stored, mine) || mine.empty()) return false;
    std::uint64_t step = 0;
    for (std::size_t k = kRecordSize; k < mine.size(); k += kRecordSize) {
        const std::uint64_t a = GetLe64(mine.data() + k - kRecordSize), b = GetLe64(mine.data() + k);
        if (b >= a) step = std::max(step, b - a);
    }
    const std::uint64_t newest = GetLe64(mine.data() + mine.size() - kRecordSize);
    const std::uint64_t oldest = GetLe64(theirs.data());
    return oldest >= newest && oldest - newest <= 2 * step + 1;
}

bool CANFDFileReader::LostPlainBlock(const Previous& before, std::uint64_t at, std::uint64_t next) {
    if (!before.valid || at != before.end || next < at + kBlockHeaderSize + kRecordSize ||
        next - at - kBlockHeaderSize > kMaxBlockRawLength || (next - at - kBlockHeaderSize) % kRecordSize != 0)
        return false;
    std::uint8_t head[kBlockHeaderSize];
    return ReadAt(kHeaderSize + at, head, sizeof(head)) &&
           std::all_of(head, head + sizeof(head), [](std::uint8_t b) { return b == 0; });
}

std::uint64_t CANFDFileReader::Sift(std::uint8_t* data, std::uint64_t length, std::uint64_t offset,
                                    std::uint32_t number, const BlockHeader& block, const std::vector<BadRun>* bad,
                                    bool counted, Edge before, Edge after) {
    std::vector<BadRun> found;
    // An inflated block's checksum vouches that its records are the logger's.
    std::vector<bool> copies;
    if (!block.compressed()) {
        copies = Repeats(data, offset + kBlockHeaderSize, length / kRecordSize);
        // No header where its length ends: the cluster that holds that place was hit too.
        // The frame after them, a plain block's first, tells of the last cluster.
        Edge behind = after;
        BlockHeader next;
        std::uint8_t first[kRecordSize];
        bool firstRead = false;
        const std::uint64_t end = offset + kBlockHeaderSize + length;
        // (Only when a cluster's edge lies inside its last record.)
        const bool edgeInLast = length >= kRecordSize && (kHeaderSize + end - 1) / kCardCluster !=
                                                             (kHeaderSize + end - kRecordSize) / kCardCluster;
        std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
        if (behind == Edge::None && length == block.len && end + kBlockHeaderSize <= payloadLength_ &&
            ReadBlockHeader(end, &next)) {
            if (!IsValid(next)) behind = Edge::Damage;
            else if (edgeInLast && !next.compressed() && next.len >= kRecordSize)
                firstRead = ReadAt(kHeaderSize + end + kBlockHeaderSize, first, kRecordSize);
        }
        MarkClustersOutOfPlace(data, length / kRecordSize, kHeaderSize + offset + kBlockHeaderSize, rules_, 0, before,
                               behind, copies, firstRead ? first : nullptr);
    }
    if (!bad || !copies.empty()) {
        found = SiftRecords(data, length / kRecordSize, rules_, block.compressed(), 0,
                            copies.empty() ? nullptr : &copies, block.compressed() ? Edge::None : before,
                            block.compressed() ? Edge::None : after);
        bad = &found;
    }
    if (bad->empty()) return length;
    std::uint64_t kept = 0, from = 0, left = 0;
    for (const BadRun& run : *bad) {
        const std::uint64_t at = run.first * kRecordSize;
        std::memmove(data + kept, data + from, at - from);
        kept += at - from;
        from = at + run.count * kRecordSize;
        left += run.count;
        // A plain block's records are named where they lie; an inflated one's with their block.
        if (!block.compressed())
            NoteDamage(offset + kBlockHeaderSize + at, number, run.zeros ? DTU_DAMAGE_ZEROS : DTU_DAMAGE_RECORDS,
                       counted ? static_cast<std::uint32_t>(run.count) : DTU_FRAMES_UNKNOWN, run.count * kRecordSize);
    }
    std::memmove(data + kept, data + from, length - from);
    kept += length - from;
    if (block.compressed())
        NoteDamage(offset, number, DTU_DAMAGE_RECORDS, static_cast<std::uint32_t>(left), kBlockHeaderSize + block.len);
    return kept;
}

void CANFDFileReader::IndexPlainRecords() {
    recordsIndexed_ = true;
    std::vector<std::uint8_t> bytes;
    for (const auto& [from, count] : plainGrids_) {
        bytes.resize(count * kRecordSize);
        bool read;
        {
            std::lock_guard lock(readMutex_);  // batches may be filled meanwhile
            read = ReadAt(kHeaderSize + from, bytes.data(), bytes.size());
        }
        if (!read) continue;
        for (std::uint64_t k = 0; k < count; ++k)
            if (!AllZero(bytes.data() + k * kRecordSize, kRecordSize))
                records_.Add(HashOfBytes(bytes.data() + k * kRecordSize, kRecordSize), from + k * kRecordSize);
    }
    plainGrids_.clear();
    plainGrids_.shrink_to_fit();
}

bool CANFDFileReader::RepeatsFileRecord(const std::uint8_t* record, std::uint64_t at, const std::uint8_t* data,
                                        std::uint64_t dataAt, std::uint64_t slots) {
    for (std::uint64_t k = 0; k < slots; ++k)
        if (ClustersApart(at, dataAt + k * kRecordSize) && std::memcmp(data + k * kRecordSize, record, kRecordSize) == 0)
            return true;
    if (!recordsIndexed_) IndexPlainRecords();
    std::uint8_t other[kRecordSize];
    return records_.Find(HashOfBytes(record, kRecordSize), [&](std::uint64_t seenAt) {
        if (!ClustersApart(at, seenAt)) return false;
        std::lock_guard lock(readMutex_);
        return ReadAt(kHeaderSize + seenAt, other, kRecordSize) && std::memcmp(other, record, kRecordSize) == 0;
    });
}

std::function<bool(std::uint64_t, std::uint64_t)> CANFDFileReader::SameBytes() {
    // The file's bytes, a cluster at a time, kept for the one question.
    auto clusters = std::make_shared<std::unordered_map<std::uint64_t, std::vector<std::uint8_t>>>();
    auto byte = [this, clusters](std::uint64_t x, int* out) {
        auto [it, fresh] = clusters->try_emplace(x / kCardCluster);
        if (fresh) {
            it->second.resize(kCardCluster);
            std::lock_guard lock(readMutex_);
            it->second.resize(ReadUpTo(x / kCardCluster * kCardCluster, it->second.data(), kCardCluster));
        }
        if (x % kCardCluster >= it->second.size()) return false;
        *out = it->second[x % kCardCluster];
        return true;
    };
    return [byte](std::uint64_t x, std::uint64_t d) {
        int a = 0, b = 0;
        return x >= d && byte(x, &a) && byte(x - d, &b) && a == b;
    };
}

std::vector<bool> CANFDFileReader::Repeats(const std::uint8_t* data, std::uint64_t at, std::uint64_t slots) {
    if (!recordsIndexed_) {
        // A file whose times never go back holds no copy of its own records.
        bool back = false;
        for (std::uint64_t k = 0; k < slots; ++k) {
            const std::uint8_t* record = data + k * kRecordSize;
            if (AllZero(record, kRecordSize)) continue;
            const std::uint64_t t = GetLe64(record);
            back = back || t < newestPlain_;
            newestPlain_ = std::max(newestPlain_, t);
        }
        if (!back) {
            plainGrids_.emplace_back(at, slots);
            return {};
        }
        IndexPlainRecords();
    }
    std::vector<bool> repeats;
    std::vector<std::uint64_t> apart;
    std::uint8_t other[kRecordSize];
    for (std::uint64_t k = 0; k < slots; ++k) {
        const std::uint8_t* record = data + k * kRecordSize;
        if (AllZero(record, kRecordSize)) continue;  // zeros are no copy of anything
        const std::uint64_t hash = HashOfBytes(record, kRecordSize);
        const std::uint64_t here = at + k * kRecordSize;
        bool known = false;
        std::uint64_t distance = 0;
        records_.Find(hash, [&](std::uint64_t seenAt) {
            if (seenAt == here) {
                known = true;  // itself, sifted again
                return false;
            }
            // Equal bytes alone prove nothing: a bus repeats frames, and a
            // clock set back gives them the times they had. Only a card's
            // copy, whole clusters after what it copies, is no frames.
            if (!ClustersApart(here, seenAt) || distance != 0) return false;
            const std::uint8_t* seen = nullptr;
            if (seenAt >= at && seenAt < here) {
                seen = data + (seenAt - at);
            } else {
                std::lock_guard lock(readMutex_);
                if (ReadAt(kHeaderSize + seenAt, other, kRecordSize)) seen = other;
            }
            if (seen && std::memcmp(seen, record, kRecordSize) == 0) distance = here - seenAt;
            return false;
        });
        if (distance != 0) {
            if (repeats.empty()) {
                repeats.assign(slots, false);
                apart.assign(slots, 0);
            }
            repeats[k] = true;
            apart[k] = distance;
        }
        if (!known) records_.Add(hash, here);
    }
    if (!repeats.empty()) KeepCardCopies(repeats, apart, kHeaderSize + at, kRecordSize, SameBytes());
    return repeats;
}

std::uint64_t CANFDFileReader::SettleBatch(const std::vector<Piece>& pieces, Batch& batch, std::uint32_t number) {
    const std::uint64_t outBase = pieces[batch.first].to;
    const std::uint64_t storedBase = pieces[batch.first].offset;
    std::uint64_t kept = 0;
    for (std::size_t k = 0; k < batch.end - batch.first; ++k) {
        const Piece& p = pieces[batch.first + k];
        const std::uint64_t raw = p.block.compressed() ? p.block.rawLen : p.block.len;
        std::uint8_t* data = batch.out.data() + (p.to - outBase);
        const std::uint8_t* stored = batch.stored.data() + (p.offset + kBlockHeaderSize - storedBase);
        const std::uint32_t at = number + static_cast<std::uint32_t>(k);
        const std::uint64_t before = batch.first + k > 0 ? pieces[batch.first + k - 1].offset
                                     : prev_.valid                ? prev_.offset
                                                                  : kNoBlock;
        if (ReadBefore(p.offset, at, p.block, stored, batch.hashes[k], before)) continue;
        const std::uint64_t frames = Sift(data, raw, p.offset, at, p.block, &batch.bad[k], true);
        if (data != batch.out.data() + kept) std::memmove(batch.out.data() + kept, data, frames);
        kept += frames;
    }
    return kept;
}

void CANFDFileReader::NoteStaleLength() {
    // Blocks a retried write put in twice, one right after the other, the
    // header may not count: when it counts all but those, it is current.
    {
        std::uint64_t at = 0, copies = 0;
        BlockHeader block, before;
        bool have = false;
        std::vector<std::uint8_t> mine, theirs;
        while (at + kBlockHeaderSize <= StoredLength() && ReadBlockHeader(at, &block) && IsValid(block) &&
               at + kBlockHeaderSize + block.len <= StoredLength()) {
            if (have && block.flags == before.flags && block.rawLen == before.rawLen && block.len == before.len) {
                mine.resize(block.len);
                theirs.resize(block.len);
                if (ReadAt(kHeaderSize + at + kBlockHeaderSize, mine.data(), block.len) &&
                    ReadAt(kHeaderSize + at - block.len, theirs.data(), block.len) && mine == theirs)
                    copies += kBlockHeaderSize + block.len;
            }
            before = block;
            have = true;
            at += kBlockHeaderSize + block.len;
        }
        if (copies != 0 && at == StoredLength() && declaredLength_ + copies == StoredLength()) {
            extraExplained_ = true;
            return;
        }
    }
    // The header's length ends on a block boundary behind sound blocks: the
    // blocks from there on were written after it was.
    std::uint64_t offset = 0;
    std::uint32_t number = 1;
    BlockHeader block;
    while (offset < declaredLength_ && ReadBlockHeader(offset, &block) && IsValid(block)) {
        offset += kBlockHeaderSize + block.len;
        ++number;
    }
    if (offset != declaredLength_) return;
    // Copies of blocks it counts, appended behind them, are no blocks it missed.
    constexpr int kCopiesLooked = 4;
    std::uint64_t at = offset;
    for (int n = 0; n < kCopiesLooked && at < StoredLength(); ++n) {
        if (!ReadBlockHeader(at, &block) || !IsValid(block) || at + kBlockHeaderSize + block.len > StoredLength()) break;
        std::vector<std::uint8_t> copy(block.len), earlier(block.len);
        if (!ReadAt(kHeaderSize + at + kBlockHeaderSize, copy.data(), block.len)) break;
        bool found = false;
        BlockHeader other;
        for (std::uint64_t o = 0; o < offset && !found && ReadBlockHeader(o, &other) && IsValid(other);
             o += kBlockHeaderSize + other.len)
            found = other.flags == block.flags && other.rawLen == block.rawLen && other.len == block.len &&
                    ReadAt(kHeaderSize + o + kBlockHeaderSize, earlier.data(), block.len) && earlier == copy;
        if (!found) break;
        at += kBlockHeaderSize + block.len;
    }
    if (at >= StoredLength()) {
        extraExplained_ = at > offset;
        return;
    }
    // The logger wrote blocks after it last counted them: what blocks behind
    // those were lost, nothing tells.
    NoteDamage(offset, number, DTU_DAMAGE_STALE, DTU_FRAMES_UNKNOWN, 0);
}

std::uint32_t CANFDFileReader::CutLoss(std::uint64_t blockEnd, std::uint32_t records) const {
    // Blocks the header counts after the cut one are gone as well, and what
    // they held is not known; nor is it when the header never counted the
    // cut block (a length never written, or not updated since).
    const bool counted = LengthWritten() && declaredLength_ >= StoredLength();
    return counted && declaredLength_ <= blockEnd ? records : DTU_FRAMES_UNKNOWN;
}

bool CANFDFileReader::ReadBlockHeader(std::uint64_t offset, BlockHeader* out) {
    const std::uint64_t at = kHeaderSize + offset;
    const std::uint8_t* raw = nullptr;
    std::uint8_t alone[kBlockHeaderSize];
    if (at >= windowAt_ && at - windowAt_ + kBlockHeaderSize <= windowLength_) {
        raw = window_.data() + (at - windowAt_);
    } else if (at <= realSize_ && realSize_ - at >= kBlockHeaderSize) {
        // No larger than the file: a short recording's reader keeps no more.
        const std::uint64_t length = std::min<std::uint64_t>(kHeaderWindow, realSize_ - at);
        window_.Reserve(length);
        windowLength_ = 0;
        if (ReadAt(at, window_.data(), length)) {
            windowAt_ = at;
            windowLength_ = length;
            raw = window_.data();
        }
    }
    if (!raw) {
        // Past the end, or the window did not read: the header alone, as it always was.
        if (!ReadAt(at, alone, sizeof(alone))) return false;
        raw = alone;
    }
    out->flags = GetLe32(raw);
    out->rawLen = GetLe32(raw + 4);
    out->len = GetLe32(raw + 8);
    return true;
}

bool CANFDFileReader::IsValid(const BlockHeader& block) const {
    std::uint32_t compress = block.flags & 0xF;
    std::uint32_t encrypt = (block.flags >> 4) & 0xF;
    std::uint32_t reserved = block.flags >> 8;
    if (compress > 1 || encrypt != 0 || reserved != 0) return false;
    if (block.len == 0 || block.rawLen == 0 || block.rawLen < block.len) return false;
    if (compress == 0 && block.rawLen != block.len) return false;
    return block.rawLen <= kMaxBlockRawLength;
}

void CANFDFileReader::TraceInvalid(const char* function, std::uint64_t offset, const BlockHeader& block) {
    std::uint64_t fileOffset = offset + kHeaderSize;
    RS_TRACE(function,
             "Invalid Block! fileoffset:%" PRIu64 "(0x%" PRIX64 "), Header.compress:0x%X, encrypt:0x%X, res:0x%X, "
             "raw_Len:%u(0x%08X), len:%u(0x%08X)\n",
             fileOffset, fileOffset, block.flags & 0xF, (block.flags >> 4) & 0xF, block.flags >> 8, block.rawLen,
             block.rawLen, block.len, block.len);
}

bool CANFDFileReader::LengthTrusted(std::uint64_t offset, const BlockHeader& block) {
    BlockHeader at = block;
    for (int hop = 0; hop < kMaxSkipChain; ++hop) {
        if (at.len == 0) return false;
        offset += kBlockHeaderSize + at.len;
        if (offset == payloadLength_) return true;
        if (offset + kBlockHeaderSize > payloadLength_) return false;
        if (!ReadBlockHeader(offset, &at)) return false;
        if (IsValid(at)) return true;
    }
    return false;
}

std::uint64_t CANFDFileReader::NextBlockAfter(std::uint64_t offset, const BlockHeader& block, bool* searched) {
    *searched = false;
    if (LengthTrusted(offset, block)) return offset + kBlockHeaderSize + block.len;
    *searched = true;
    // A sound header may begin inside these 12 bytes: the block before this
    // one may have held more than its length said.
    return Resync(offset + 1);
}

bool CANFDFileReader::Sound(const BlockHeader& block) const {
    // Plain blocks hold whole records, and so do inflated ones: a sound block
    // declares a multiple of 80 bytes.
    return IsValid(block) && block.rawLen % kRecordSize == 0;
}

bool CANFDFileReader::SoundWithin(std::uint64_t at, BlockHeader* block) {
    // (A length that runs past the data breaks a chain there too.)
    return at + kBlockHeaderSize <= payloadLength_ && ReadBlockHeader(at, block) && Sound(*block) &&
           block->len <= payloadLength_ - at - kBlockHeaderSize;
}

std::uint64_t CANFDFileReader::ChainBreak(std::uint64_t at) {
    // Still sound a few clusters and two blocks on, it is no stray cluster's
    // (nor of headers read a byte off, whose lengths are a cluster's many).
    const std::uint64_t far = at + 17 * kCardCluster;
    BlockHeader b;
    for (int hop = 0;; ++hop) {
        if (!SoundWithin(at, &b)) return at;
        if (hop >= 2 && at >= far) return 0;
        at += kBlockHeaderSize + b.len;
        if (at == payloadLength_) return 0;
    }
}

bool CANFDFileReader::ChainPast(std::uint64_t at, std::uint64_t past) {
    BlockHeader b;
    for (int sound = 0; sound < 2;) {
        if (!SoundWithin(at, &b)) return false;
        if (at >= past) ++sound;
        at += kBlockHeaderSize + b.len;
        if (at == payloadLength_) return true;
    }
    return true;
}

std::uint64_t CANFDFileReader::FindHeader(std::uint64_t from, std::uint64_t to,
                                          const std::function<bool(std::uint64_t, const BlockHeader&)>& take) {
    // Read in windows, the candidates tested in memory first.
    constexpr std::uint64_t kWindow = 1u << 16;
    std::vector<std::uint8_t> window(kWindow + kBlockHeaderSize);
    to = std::min(to, payloadLength_);
    for (std::uint64_t base = from; base < to && base + kBlockHeaderSize <= payloadLength_; base += kWindow) {
        const std::uint64_t size = std::min<std::uint64_t>(window.size(), payloadLength_ - base);
        if (!ReadAt(kHeaderSize + base, window.data(), size)) break;
        for (std::uint64_t i = 0; i < kWindow && base + i < to && i + kBlockHeaderSize <= size; ++i) {
            const std::uint8_t* p = window.data() + i;
            if (p[1] != 0 || p[2] != 0 || p[3] != 0 || p[0] > 1) continue;  // flags: plain or zlib, nothing else
            BlockHeader b;
            b.flags = GetLe32(p);
            b.rawLen = GetLe32(p + 4);
            b.len = GetLe32(p + 8);
            if (take(base + i, b)) return base + i;
        }
    }
    return 0;
}

std::uint64_t CANFDFileReader::Resync(std::uint64_t from) {
    if (from == resyncFrom_ && from != 0) return resyncAt_;
    auto leads = [&](std::uint64_t at, const BlockHeader& b) {
        const std::uint64_t next = at + kBlockHeaderSize + b.len;
        if (next == payloadLength_) return true;
        BlockHeader after;
        return next + kBlockHeaderSize <= payloadLength_ && ReadBlockHeader(next, &after) && Sound(after);
    };
    // Plain headers of one length are alike: those of a cluster the card put
    // in another place lead on as well, until its end. Another chain that
    // begins among their blocks and runs on past the cluster they break off
    // in is the file's own (a stray cluster's chain ends inside it).
    auto overtaken = [&](std::uint64_t at) {
        const std::uint64_t broken = ChainBreak(at);
        if (broken == 0) return false;
        const std::uint64_t clusterEnd = ((kHeaderSize + broken) / kCardCluster + 1) * kCardCluster - kHeaderSize;
        return FindHeader(at + 1, broken, [&](std::uint64_t other, const BlockHeader& b) {
                   return Sound(b) && ChainPast(other, clusterEnd);
               }) != 0;
    };
    const std::uint64_t found = FindHeader(from, payloadLength_, [&](std::uint64_t at, const BlockHeader& b) {
        return Sound(b) && leads(at, b) && !overtaken(at);
    });
    if (found != 0)
        RS_TRACE("CANFDFileReader::Resync", "Next sound block after offset:%" PRIu64 " at offset:%" PRIu64 "\n", from,
                 found);
    resyncFrom_ = from;
    resyncAt_ = found;
    return found;
}

DTU_DamagedBlock CANFDFileReader::Damaged(std::uint64_t offset, std::uint32_t number, std::uint32_t kind,
                                          std::uint32_t framesLost, std::uint64_t length) {
    DTU_DamagedBlock d{};
    d.block = number;
    d.kind = kind;
    d.offset = offset + kHeaderSize;
    d.framesLost = framesLost;
    d.length = length;
    return d;
}

bool CANFDFileReader::StopAtRefusal(std::uint64_t blockOffset, std::uint32_t number) {
    const std::uint64_t at = RefusedAt();
    if (at == kNoRefusal) return false;
    payloadLength_ = std::min(payloadLength_, blockOffset);
    leftover_ = 0;
    // Ends the data met at the refused byte are none.
    std::erase_if(damage_, [&](const DTU_DamagedBlock& d) {
        return (d.kind == DTU_DAMAGE_CUT || d.kind == DTU_DAMAGE_UNREADABLE || d.kind == DTU_DAMAGE_MISSING) &&
               d.offset + d.length >= at;
    });
    NoteDamage(Damaged(at - kHeaderSize, number, DTU_DAMAGE_READ, DTU_FRAMES_UNKNOWN, realSize_ - at));
    return true;
}

void CANFDFileReader::NoteDamage(const DTU_DamagedBlock& d) {
    // The survey and the copy may both come across a block; a stale header
    // is told of apart from the block it is told at.
    for (const DTU_DamagedBlock& seen : damage_)
        if (seen.offset == d.offset && (seen.kind == DTU_DAMAGE_STALE) == (d.kind == DTU_DAMAGE_STALE)) return;
    // Behind a refused read, nothing ends the data but the refusal.
    for (const DTU_DamagedBlock& seen : damage_)
        if (seen.kind == DTU_DAMAGE_READ && d.kind != DTU_DAMAGE_READ && d.offset + d.length >= seen.offset) return;
    damage_.push_back(d);
    static const char* const kWhat[] = {"", "invalid block header, skipped", "data do not inflate, skipped",
                                        "cut by the end of the file", "invalid block header, rest of the file lost",
                                        "invalid block length, read up to the next block",
                                        "file header not updated, blocks from here on read",
                                        "", "blocks the file header counts are missing", "",
                                        "records that are no frames, left out", "block written twice, copy left out",
                                        "file header overwritten", "the card refused to read from here on"};
    char lost[32] = "unknown";
    if (d.framesLost != DTU_FRAMES_UNKNOWN) std::snprintf(lost, sizeof(lost), "%u", d.framesLost);
    RS_TRACE("CANFDFileReader::NoteDamage", "Damaged block! file:%s, block:%u, fileoffset:%" PRIu64
             "(0x%" PRIX64 "), length:%" PRIu64 ", %s, frames lost:%s\n", path_.c_str(), d.block, d.offset, d.offset,
             d.length, d.kind < std::size(kWhat) ? kWhat[d.kind] : "", lost);
}

bool CANFDFileReader::ShortBlockBefore(const Previous& before, std::uint64_t at, std::uint64_t next) {
    if (!before.valid || at != before.end || next <= at) return false;
    if (!before.plain && !before.inflateFailed) return false;
    if (at == shortAsked_ && next == shortNext_) return shortAnswer_;
    bool rest = false;
    std::uint8_t head[kBlockHeaderSize];
    if (ReadAt(kHeaderSize + at, head, sizeof(head)) && std::all_of(head, head + sizeof(head), [](std::uint8_t b) {
            return b == 0;
        })) {
        rest = false;  // a header the card lost: no record, and no stream, begins with zeros
    } else if (before.plain) {
        rest = (next - at) % kRecordSize == 0;
    } else if (next - before.offset - kBlockHeaderSize <= kMaxBlockRawLength) {
        // Its stream runs on into the stretch: whole with it, and ending with it.
        std::vector<std::uint8_t> stored(next - before.offset - kBlockHeaderSize);
        z_stream z{};
        if (ReadAt(kHeaderSize + before.offset + kBlockHeaderSize, stored.data(), stored.size()) &&
            inflateInit(&z) == Z_OK) {
            std::vector<std::uint8_t> out(before.rawLen);
            z.next_in = stored.data();
            z.avail_in = static_cast<uInt>(stored.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rest = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == before.rawLen && z.avail_in == 0;
            inflateEnd(&z);
        }
    }
    shortAsked_ = at;
    shortNext_ = next;
    shortAnswer_ = rest;
    return rest;
}

void CANFDFileReader::NoteMissingTail() {
    if (tailChecked_ || !headerLoaded_) return;
    tailChecked_ = true;
    // A length never written (0 or all ones) says nothing; one the file
    // falls short of counts blocks the end of the file took.
    if (declaredLength_ == 0 || declaredLength_ == 0xFFFFFFFFu || declaredLength_ <= realSize_ - kHeaderSize) return;
    if (!damage_.empty() &&
        (damage_.back().kind == DTU_DAMAGE_CUT || damage_.back().kind == DTU_DAMAGE_UNREADABLE))
        return;  // the end of the data is told already
    NoteDamage(payloadLength_, nextBlock_, DTU_DAMAGE_MISSING, DTU_FRAMES_UNKNOWN, 0);
}

void CANFDFileReader::CutAt(std::uint64_t blockOffset, std::uint64_t recordBytes) {
    payloadLength_ = std::min(payloadLength_, blockOffset + kBlockHeaderSize + recordBytes);
}

CANFDFileReader::Survey CANFDFileReader::GetItemInfo(std::uint64_t request) {
    static const char* const kFn = "CANFDFileReader::GetItemInfo";
    Survey survey;
    if (leftover_ == 0 && readOffset_ >= payloadLength_) return survey;
    // Sums in 64 bits: the lengths come from the file.
    survey.dataLength = leftover_;
    std::uint64_t stored = leftover_;
    std::uint64_t offset = readOffset_;
    std::uint32_t number = nextBlock_;
    Previous before = prev_;
    survey.skipTo = offset;
    survey.skipToBlock = number;
    while (stored < request) {
        if (offset + kBlockHeaderSize > payloadLength_) {
            RS_TRACE(kFn, "offset(%" PRIu64 ") >= buffer_valid_size(%" PRIu64 ")\n", offset, payloadLength_);
            // The end of the file cut a block header.
            if (offset < payloadLength_)
                survey.damaged.push_back(
                    Damaged(offset, number, DTU_DAMAGE_CUT, DTU_FRAMES_UNKNOWN, StoredLength() - offset));
            break;
        }
        BlockHeader block;
        if (!ReadBlockHeader(offset, &block)) {
            survey.unread = offset;
            survey.unreadBlock = number;
            break;
        }
        std::uint64_t end = offset + kBlockHeaderSize + block.len;
        // An invalid header, or a length that runs past the data although a
        // sound block follows: the block is skipped up to where the data go on.
        std::uint64_t next = 0;
        bool searched = true;  // for the next block, its length not believed
        if (!IsValid(block)) {
            TraceInvalid(kFn, offset, block);
            next = NextBlockAfter(offset, block, &searched);
            if (next == 0) {
                survey.damaged.push_back(
                    Damaged(offset, number, DTU_DAMAGE_UNREADABLE, DTU_FRAMES_UNKNOWN, StoredLength() - offset));
                break;
            }
        } else if (end > payloadLength_) {
            next = Resync(offset + 1);
        }
        if (next != 0) {
            if (searched && ShortBlockBefore(before, offset, next)) {
                if (before.plain)
                    survey.damaged.push_back(Damaged(before.offset, before.number, DTU_DAMAGE_HEADER,
                                                     RecordsIn(next - offset), next - before.offset));
                before.end = next;
            } else if (LostPlainBlock(before, offset, next)) {
                // Read as a plain block (ReadData names its lost header).
                const std::uint64_t present = next - offset - kBlockHeaderSize;
                survey.dataLength += present;
                ++survey.blocks;
                stored += next - offset;
                before = Previous{offset, next, number, true, false, true, static_cast<std::uint32_t>(present)};
                offset = next;
                ++number;
                continue;
            } else {
                survey.damaged.push_back(Damaged(offset, number, DTU_DAMAGE_HEADER, DTU_FRAMES_UNKNOWN, next - offset));
                ++number;
            }
            stored += next - offset;
            offset = next;
            if (survey.dataLength == 0) {
                survey.skipTo = offset;
                survey.skipToBlock = number;
            }
            continue;
        }
        if (end > payloadLength_) {
            if (!block.compressed()) {
                std::uint64_t present = (payloadLength_ - offset - kBlockHeaderSize) / kRecordSize * kRecordSize;
                CutAt(offset, present);
                survey.dataLength += present;
                if (present != 0) ++survey.blocks;
                survey.damaged.push_back(Damaged(offset, number, DTU_DAMAGE_CUT, CutLoss(end, RecordsIn(block.len - present)),
                                                 StoredLength() - offset));
            } else {
                RS_TRACE(kFn, "Block offset:%" PRIu64 " len:%u runs past the end of the data, stop\n", offset,
                         block.len);
                survey.damaged.push_back(Damaged(offset, number, DTU_DAMAGE_CUT, CutLoss(end, RecordsIn(block.rawLen)),
                                                 StoredLength() - offset));
            }
            break;
        }
        std::uint64_t adds = block.compressed() ? block.rawLen : block.len;
        if (survey.blocks != 0 && survey.dataLength + adds > kMaxReadDataLength) break;
        ++survey.blocks;
        survey.sound.emplace_back(offset, block);
        if (block.compressed()) survey.compressed = true;
        survey.dataLength += adds;
        stored += block.len + kBlockHeaderSize;
        before = Previous{offset, end, number, !block.compressed(), false, true, block.rawLen};
        offset = end;
        ++number;
    }
    RS_TRACE(kFn, "Requestlen:%" PRIu64 ", validbufsize:%" PRIu64 " result: compress:%d, validlen:%" PRIu64
             ", block:%u\n", request, payloadLength_, survey.compressed ? 1 : 0, survey.dataLength, survey.blocks);
    return survey;
}

bool CANFDFileReader::ReadData(std::uint8_t* dest, std::uint64_t capacity, std::uint64_t wanted,
                               std::uint64_t* delivered) {
    static const char* const kFn = "CANFDFileReader::ReadData";
    std::uint64_t used = 0;
    *delivered = 0;
    // A read the card refused ends the data at the block it hit, with what
    // this read took before it; any other failed read fails the read.
    auto failed = [&](std::uint64_t blockOffset, std::uint32_t number) {
        *delivered = used;
        return StopAtRefusal(blockOffset, number);
    };
    if (leftover_ != 0) {
        RS_TRACE(kFn, "blocksize:%" PRIu64 "\n", leftover_);
        const std::uint64_t take = std::min({leftover_, wanted, capacity});
        if (take != 0) std::memcpy(dest, held_.data() + heldAt_, take);
        heldAt_ += take;
        leftover_ -= take;
        used = take;
        wanted -= take;
        if (leftover_ != 0) {
            *delivered = used;
            return true;
        }
    }
    while (wanted > 0 && readOffset_ + kBlockHeaderSize <= payloadLength_) {
        BlockHeader block;
        if (!ReadBlockHeader(readOffset_, &block)) return failed(readOffset_, nextBlock_);
        std::uint64_t dataAt = readOffset_ + kBlockHeaderSize;
        std::uint64_t next = 0;
        bool searched = true;
        if (!IsValid(block)) {
            TraceInvalid(kFn, readOffset_, block);
            next = NextBlockAfter(readOffset_, block, &searched);
            if (next == 0) {
                NoteDamage(readOffset_, nextBlock_, DTU_DAMAGE_UNREADABLE, DTU_FRAMES_UNKNOWN,
                           StoredLength() - readOffset_);
                break;
            }
        } else if (dataAt + block.len > payloadLength_) {
            // A sound block may begin inside this header: bytes were put in before it.
            next = Resync(readOffset_ + 1);
        }
        const std::uint64_t room = capacity - used;
        const std::uint64_t blockOffset = readOffset_;
        const std::uint32_t number = nextBlock_;
        const std::uint64_t before = prev_.valid ? prev_.offset : kNoBlock;
        // The frames a plain block gave, sifted in held_: what this read does
        // not take waits in memory for the next. True when the read is done.
        auto deliverHeld = [&](std::uint64_t frames) {
            const std::uint64_t take = std::min({frames, wanted, room});
            if (take != 0) std::memcpy(dest + used, held_.data(), take);
            heldAt_ = take;
            leftover_ = frames - take;
            used += take;
            if (take >= wanted || leftover_ != 0) return true;
            wanted -= take;
            return false;
        };
        if (next != 0) {
            if (searched && ShortBlockBefore(prev_, readOffset_, next)) {
                // The rest of the block before, whose length fell short.
                if (prev_.plain)
                    NoteDamage(prev_.offset, prev_.number, DTU_DAMAGE_HEADER, RecordsIn(next - readOffset_),
                               next - prev_.offset);
                prev_.end = next;
                readOffset_ = next;
                continue;
            }
            if (LostPlainBlock(prev_, readOffset_, next)) {
                // A block began here (the one before ended here) and the card
                // lost its header: whole records up to the next block are its
                // own, or, were more headers lost, what is left of several.
                // Its frames are read; how many it had is not known.
                const std::uint64_t present = next - dataAt;
                held_.Reserve(present);
                if (!ReadAt(kHeaderSize + dataAt, held_.data(), present)) return failed(blockOffset, number);
                NoteDamage(blockOffset, number, DTU_DAMAGE_ZEROS, DTU_FRAMES_UNKNOWN, kBlockHeaderSize);
                prev_ = Previous{blockOffset, next, number, true, false, true, static_cast<std::uint32_t>(present)};
                readOffset_ = next;
                ++nextBlock_;
                BlockHeader lost;
                lost.rawLen = lost.len = static_cast<std::uint32_t>(present);
                if (deliverHeld(Sift(held_.data(), present, blockOffset, number, lost, nullptr, false, Edge::Zeros)))
                    break;
                continue;
            }
            NoteDamage(readOffset_, nextBlock_, DTU_DAMAGE_HEADER, DTU_FRAMES_UNKNOWN, next - readOffset_);
            ++nextBlock_;
            readOffset_ = next;
            continue;
        }
        if (block.compressed()) {
            if (dataAt + block.len > payloadLength_) {
                RS_TRACE(kFn, "Block offset:%" PRIu64 " len:%u runs past the end of the data, stop\n", readOffset_,
                         block.len);
                NoteDamage(readOffset_, nextBlock_, DTU_DAMAGE_CUT, CutLoss(dataAt + block.len, RecordsIn(block.rawLen)),
                           StoredLength() - readOffset_);
                break;
            }
            // The destination must hold the whole block; else it waits for the next read.
            if (block.rawLen > room) break;
            if (fileBuffer_.size() < block.len) fileBuffer_.resize(block.len);
            if (!ReadAt(kHeaderSize + dataAt, fileBuffer_.data(), block.len)) return failed(blockOffset, number);
            std::size_t inflated = 0;
            const int rc = InflateBlock(dest + used, block.rawLen, fileBuffer_.data(), block.len, &inflated);
            prev_ = Previous{blockOffset, dataAt + block.len, number, false, rc != 0, true, block.rawLen};
            readOffset_ = dataAt + block.len;
            ++nextBlock_;
            if (rc != 0) {
                RS_TRACE(kFn, "Block offset:%" PRIu64 "(0x%" PRIX64 ") raw_len:%u len:%u uncompress failed, err:%d\n",
                         blockOffset, blockOffset, block.rawLen, block.len, rc);
                // What the block really held: its stream's own length when it
                // inflates to another than declared, else what it declared.
                std::uint64_t held = inflated;
                if (rc == -5) held = InflatedSize(fileBuffer_.data(), block.len);
                const std::uint32_t lost = held != 0 ? RecordsIn(held)
                                           : rc == -5 ? DTU_FRAMES_UNKNOWN
                                                      : RecordsIn(block.rawLen);
                NoteDamage(blockOffset, number, DTU_DAMAGE_INFLATE, lost, kBlockHeaderSize + block.len);
                // Its length leads to no block: other bytes took its place
                // (a card's copy ending inside it), and a sound block may
                // begin among its stored bytes.
                BlockHeader behind;
                if (readOffset_ + kBlockHeaderSize <= payloadLength_ && ReadBlockHeader(readOffset_, &behind) &&
                    !IsValid(behind)) {
                    const std::uint64_t again = Resync(blockOffset + 1);
                    if (again != 0 && again < readOffset_) readOffset_ = again;
                }
                continue;
            }
            const std::uint64_t hash = StoredHash(block, fileBuffer_.data());
            if (!ReadBefore(blockOffset, number, block, fileBuffer_.data(), hash, before))
                used += Sift(dest + used, block.rawLen, blockOffset, number, block, nullptr, true);
            if (block.rawLen >= wanted) break;
            wanted -= block.rawLen;
            continue;
        }
        // A plain block is read and sifted whole; what this read does not
        // take waits in memory for the next.
        std::uint64_t present = block.len;
        if (dataAt + present > payloadLength_) {
            present = (payloadLength_ - dataAt) / kRecordSize * kRecordSize;
            NoteDamage(readOffset_, nextBlock_, DTU_DAMAGE_CUT, CutLoss(dataAt + block.len, RecordsIn(block.len - present)),
                       StoredLength() - readOffset_);
            CutAt(readOffset_, present);
        }
        held_.Reserve(present);
        if (present != 0 && !ReadAt(kHeaderSize + dataAt, held_.data(), present)) return failed(blockOffset, number);
        prev_ = Previous{blockOffset, dataAt + block.len, number, true, false, true, block.rawLen};
        readOffset_ = dataAt + present;
        ++nextBlock_;
        std::uint64_t frames = 0;
        // A block the end of the file cut is no copy of a whole one.
        const bool whole = present == block.len;
        if (present != 0 && !(whole && ReadBefore(blockOffset, number, block, held_.data(),
                                                  StoredHash(block, held_.data()), before)))
            frames = Sift(held_.data(), present, blockOffset, number, block, nullptr, true, Edge::None,
                          whole ? EdgeBehind(dataAt + block.len, held_.data(), dataAt, present / kRecordSize)
                                : Edge::None);
        if (deliverHeld(frames)) break;
    }
    *delivered = used;
    return true;
}

bool CANFDFileReader::ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed,
                                std::uint32_t* dataLength, std::uint8_t* compressed) {
    static const char* const kFn = "CANFDFileReader::ReadAsFrm";
    *compressed = 0;
    *bytesConsumed = 0;
    *dataLength = 0;
    if (!opened_ || !buffer || bufferSize == 0) return false;
    if (!headerLoaded_ && !LoadHeader()) return false;

    // Damaged blocks are stepped over, so a read goes on until it delivers
    // records or the data end; every round moves the read offset forward.
    for (;;) {
        if (leftover_ == 0 && readOffset_ >= payloadLength_) {
            NoteMissingTail();
            return false;
        }

        if (leftover_ >= bufferSize) {
            std::memcpy(buffer, held_.data() + heldAt_, bufferSize);
            heldAt_ += bufferSize;
            leftover_ -= bufferSize;
            *bytesConsumed = *dataLength = bufferSize;
            return true;
        }

        const std::uint64_t startOffset = readOffset_;
        Survey survey = GetItemInfo(bufferSize);
        if (survey.dataLength == 0) {
            for (const DTU_DamagedBlock& d : survey.damaged) NoteDamage(d);
            if (survey.unread != ~0ull && StopAtRefusal(survey.unread, survey.unreadBlock)) return false;
            if (leftover_ != 0 || survey.skipTo <= readOffset_) return false;
            readOffset_ = survey.skipTo;
            nextBlock_ = survey.skipToBlock;
            continue;
        }
        std::uint64_t delivered = 0;
        if (!survey.compressed) {
            bool ok = ReadData(static_cast<std::uint8_t*>(buffer), bufferSize, bufferSize, &delivered);
            *bytesConsumed = *dataLength = static_cast<std::uint32_t>(delivered);
            if (ok && delivered == 0 && readOffset_ > startOffset) continue;
            return ok;
        }

        if (inflateCapacity_ < survey.dataLength) {
            inflateBuffer_.reset();
            inflateCapacity_ = 0;
            inflateBuffer_.reset(new (std::nothrow) std::uint8_t[survey.dataLength]);
            if (!inflateBuffer_) {
                RS_TRACE(kFn, "Alloc uncompress memory failed!, len:%" PRIu64 "\n", survey.dataLength);
                return false;
            }
            inflateCapacity_ = survey.dataLength;
        }
        bool ok = ReadData(inflateBuffer_.get(), survey.dataLength, survey.dataLength, &delivered);
        *compressed = 1;
        // Only the bytes really inflated are reported: a block that failed to
        // inflate leaves no stale bytes in the delivered data.
        *dataLength = static_cast<std::uint32_t>(delivered);
        *bytesConsumed = static_cast<std::uint32_t>(delivered + kBlockHeaderSize * survey.blocks);
        if (ok && delivered == 0 && readOffset_ > startOffset) {
            *compressed = 0;
            *bytesConsumed = 0;
            continue;
        }
        return ok;
    }
}

}  // namespace recstore
