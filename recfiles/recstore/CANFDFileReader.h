#pragma once
// CANFDFileReader: reader of version-3 record files. A 64-byte header, then
// blocks of a 12-byte header (flags, inflated length, stored length) and either
// plain 80-byte records or one zlib stream of them. Reads go block by block
// straight from the file; compressed blocks are inflated into a buffer the
// reader owns.
#include "recfiles/recstore/BlockTable.h"
#include "recfiles/recstore/RecordIndex.h"
#include "recfiles/recstore/RecordSift.h"
#include "recfiles/recstore/WinFile.h"

#include "platform/RawArea.h"
#include "platform/WorkerPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace recstore {

class CANFDFileReader : public CWinFile {
public:
    static constexpr std::uint32_t kHeaderSize = 64;
    static constexpr std::uint32_t kBlockHeaderSize = 12;
    static constexpr std::uint32_t kRecordSize = 80;
    // No logger writes a block anywhere near this big; a larger declared length
    // is damage, and trusting it would size the inflate buffer from the file.
    static constexpr std::uint32_t kMaxBlockRawLength = 64u << 20;
    // One read inflates at most this much beyond its first block.
    static constexpr std::uint64_t kMaxReadDataLength = 256ull << 20;

    // How many damaged headers in a row a skip may cross before their lengths
    // are no longer believed.
    static constexpr int kMaxSkipChain = 16;

    CANFDFileReader();
    ~CANFDFileReader() override;

    bool Open(const DTU_OpenParams* params) override;
    bool GetDamagedBlock(std::uint32_t index, DTU_DamagedBlock* out) override;
    bool ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                   std::uint8_t* compressed) override;
    const void* GetUnCompressData() override;
    bool ReadInPieces(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                      DTU_PieceSink sink, void* context) override;
    // Raw bytes of one piece of DTU_ReadInPieces (whole blocks, at least one)
    // unless DTU_PARAM_PIECE_BYTES names fewer.
    static constexpr std::uint64_t kPieceBytes = 512u << 10;
    bool Close() override;
    bool GetVer3HeaderInfo(DTU_Ver3Header* out) override;
    bool SetParam(std::uint32_t id, const void* value) override;
    bool GetParam(std::uint32_t id, std::uint32_t* out) override;

private:
    struct BlockHeader {
        std::uint32_t flags = 0;
        std::uint32_t rawLen = 0;
        std::uint32_t len = 0;
        bool compressed() const { return (flags & 0xF) == 1; }
    };
    struct Survey {
        bool compressed = false;
        std::uint64_t dataLength = 0;
        std::uint32_t blocks = 0;
        // Damaged blocks the survey came across, in file order. When it found no
        // data, the reader notes them itself and steps over those it may skip
        // (to skipTo); otherwise the copy notes each one as it gets there.
        std::vector<DTU_DamagedBlock> damaged;
        std::uint64_t skipTo = 0;
        std::uint32_t skipToBlock = 0;
        // The sound blocks it counted, where their headers lie and what they
        // say, in file order: a plan of the read takes them from here.
        std::vector<std::pair<std::uint64_t, BlockHeader>> sound;
        // The block header it could not read (the card refused), or ~0.
        std::uint64_t unread = ~0ull;
        std::uint32_t unreadBlock = 0;
    };

    bool LoadHeader();
    // A block of a read that goes in pieces, where it lies and where its
    // records go.
    struct Piece {
        std::uint64_t offset;  // of its header in the data
        std::uint64_t from;    // of its stored bytes in the batch's read
        std::uint64_t to;      // of its records in the batch's output
        BlockHeader block;
    };
    // A run of blocks read with one read and inflated side by side.
    struct Batch {
        std::size_t first = 0, end = 0;  // pieces
        // Every byte is read into or inflated before it is read: growing
        // them zeroes nothing, which cost as much as a fault on every page.
        // Mapped page by page: readers beside each other on their own
        // threads would each keep an allocator arena with room to spare, and
        // an area of a short recording would be taken whole at a piece's size.
        Batch() {
            stored.MapFromSystem();
            out.MapFromSystem();
        }
        plat::RawArea<std::uint8_t> stored;
        plat::RawArea<std::uint8_t> out;
        std::uint64_t outLength = 0;
        bool ok = false;
        // Per block, as filled: the hash of what it stores and its records that are no frames.
        std::vector<std::uint64_t> hashes;
        std::vector<std::vector<BadRun>> bad;
    };
    // The blocks of the survey, when it has no damage and every block holds
    // whole records; else empty.
    std::vector<Piece> PlanPieces(const Survey& survey);
    // Reads and inflates the pieces [first, end) into the batch; false when
    // the read fails or a block does not inflate.
    // With `spread`, its blocks are inflated on the pool's threads side by side.
    bool FillBatch(const std::vector<Piece>& pieces, std::size_t first, std::size_t end, Batch& batch, bool spread);
    plat::WorkerPool& Pool();
    bool ReadBlockHeader(std::uint64_t offset, BlockHeader* out);
    // The file's own first and last times: the header's, when it holds them
    // and counts every block; else from its start on, for as long as a
    // recording could last.
    void TakeTimes();
    static std::uint64_t StoredHash(const BlockHeader& block, const std::uint8_t* stored);
    // Whether the block at `offset` (its stored bytes `stored`) was read
    // before: then it is named and left out. Remembered otherwise.
    // `before`: the header offset of the block read just before it (kNoBlock when none).
    bool ReadBefore(std::uint64_t offset, std::uint32_t number, const BlockHeader& block, const std::uint8_t* stored,
                    std::uint64_t hash, std::uint64_t before);
    static constexpr std::uint64_t kNoBlock = ~0ull;
    // The records of the sound block whose header lies at `offset`, inflated when stored so.
    bool BlockRecords(std::uint64_t offset, std::vector<std::uint8_t>& out);
    // Whether the block behind the one at `offset` (`len` stored bytes) goes
    // on in time from the block at `before`: the one between them is extra.
    bool GoesOnPast(std::uint64_t before, std::uint64_t offset, std::uint32_t len);
    // Leaves out the records of the block's data that are no frames (the
    // runs `bad`, or those found here when null), naming them (`counted`:
    // with how many, else as not known): the bytes of frames that remain,
    // moved together.
    std::uint64_t Sift(std::uint8_t* data, std::uint64_t length, std::uint64_t offset, std::uint32_t number,
                       const BlockHeader& block, const std::vector<BadRun>* bad, bool counted,
                       Edge before = Edge::None, Edge after = Edge::None);
    // Per record of the plain block whose `slots` records (`data`) lie at
    // payload offset `at`, whether it repeats a record of the plain blocks
    // sifted before it (or an earlier one of its own): a card hands back a
    // cluster of the file's own earlier bytes where ours was, and on the
    // grid such a copy reads as whole records of another time. Empty when
    // none does. The records are looked up only once a plain block's times
    // went back (a clock set, or such a copy): the index of those before is
    // then read from the file.
    std::vector<bool> Repeats(const std::uint8_t* data, std::uint64_t at, std::uint64_t slots);
    // Zero bytes that tell of a run of zeros rather than of a header's few
    // (a frame's unused data bytes are zeros as well).
    static constexpr std::size_t kZeroEdge = kBlockHeaderSize + 2 * kRecordSize;
    // What lies behind a plain block whose stored bytes end at `at`: a
    // header of zeros, other damage, or a sound block (or the end).
    // `records`: the block's own (`slots` at payload offset `dataAt`), which
    // what lies behind may repeat.
    Edge EdgeBehind(std::uint64_t at, const std::uint8_t* records, std::uint64_t dataAt, std::uint64_t slots);
    // Whether the record at payload offset `at` repeats one of the plain
    // blocks sifted before, or of the `slots` records at `data` (payload
    // offset `dataAt`). Indexes those sifted before at its first use.
    bool RepeatsFileRecord(const std::uint8_t* record, std::uint64_t at, const std::uint8_t* data,
                           std::uint64_t dataAt, std::uint64_t slots);
    void IndexPlainRecords();
    // Whether file byte x equals byte x - distance, read a cluster at a time.
    std::function<bool(std::uint64_t, std::uint64_t)> SameBytes();
    // Whether the block behind the one at `at` (its stored bytes `stored`)
    // goes on from its newest record in time.
    bool ContinuesFrom(std::uint64_t at, const BlockHeader& block, const std::uint8_t* stored);
    // Dedupes and sifts the blocks of a filled batch in file order, the first
    // of them block `number`: the bytes it hands over.
    std::uint64_t SettleBatch(const std::vector<Piece>& pieces, Batch& batch, std::uint32_t number);
    bool IsValid(const BlockHeader& block) const;
    void TraceInvalid(const char* function, std::uint64_t offset, const BlockHeader& block);
    Survey GetItemInfo(std::uint64_t request);
    // Copies up to `wanted` record bytes into `dest` (room for `capacity`);
    // `delivered` tells how many. False only on a read error.
    bool ReadData(std::uint8_t* dest, std::uint64_t capacity, std::uint64_t wanted, std::uint64_t* delivered);
    // A plain block cut by the end of the data ends the data after its whole records.
    void CutAt(std::uint64_t blockOffset, std::uint64_t recordBytes);
    // An invalid block whose stored length still leads, inside the data, to the
    // end of the data or to a valid block (possibly across a few more such blocks).
    bool LengthTrusted(std::uint64_t offset, const BlockHeader& block);
    // Where the data go on after the damaged block at `offset`: behind it by
    // its length when that can be trusted, else at the next sound block found
    // after its header (*searched then set); 0 when there is none.
    std::uint64_t NextBlockAfter(std::uint64_t offset, const BlockHeader& block, bool* searched);
    // The first offset from `from` on where a sound block begins: a valid
    // header of whole records whose length ends the data or leads to another
    // valid header. 0 when none. A chain of such blocks that breaks off
    // inside another that runs on past the break is bytes of another place
    // (a cluster the card put elsewhere): the one that runs on is taken.
    std::uint64_t Resync(std::uint64_t from);
    // The first offset in [from, to) where a header begins that `take` takes, or 0.
    std::uint64_t FindHeader(std::uint64_t from, std::uint64_t to,
                             const std::function<bool(std::uint64_t, const BlockHeader&)>& take);
    // Where the chain of sound headers from `at` breaks: the first offset
    // along it without one; 0 when it ends the data or holds as far as looked.
    std::uint64_t ChainBreak(std::uint64_t at);
    // Whether the chain of sound headers from `at` ends the data or holds
    // two headers from `past` on.
    bool ChainPast(std::uint64_t at, std::uint64_t past);
    bool Sound(const BlockHeader& block) const;
    // Whether a sound header is at `at` whose block ends within the data.
    bool SoundWithin(std::uint64_t at, BlockHeader* block);
    static DTU_DamagedBlock Damaged(std::uint64_t offset, std::uint32_t number, std::uint32_t kind,
                                    std::uint32_t framesLost, std::uint64_t length);
    // Notes a damaged block once and traces it.
    void NoteDamage(const DTU_DamagedBlock& block);
    // Whether the card refused a read (RefusedAt): then the data end at the
    // block at `blockOffset` (number `number`), whose bytes did not all come,
    // and the refusal is named once in place of any end met there.
    bool StopAtRefusal(std::uint64_t blockOffset, std::uint32_t number);
    void NoteDamage(std::uint64_t offset, std::uint32_t number, std::uint32_t kind, std::uint32_t framesLost,
                    std::uint64_t length) {
        NoteDamage(Damaged(offset, number, kind, framesLost, length));
    }
    // The file's data as they are, past any header length (a cut block shortens payloadLength_).
    std::uint64_t StoredLength() const { return realSize_ - kHeaderSize; }

    // The block read last: a damaged stretch right behind it may be the
    // rest of it, when its length fell short of its data.
    struct Previous {
        std::uint64_t offset = 0;  // of its header in the data
        std::uint64_t end = 0;     // just after its stored bytes, as its length says
        std::uint32_t number = 0;
        bool plain = false;
        bool inflateFailed = false;
        bool valid = false;
        std::uint32_t rawLen = 0;
    };
    // Whether the damaged stretch [at, next) is the rest of the block before:
    // one whose stream, run on into it, inflates whole and ends with it, or a
    // plain one followed by whole records. A header of zeros begins a block of its own.
    bool ShortBlockBefore(const Previous& before, std::uint64_t at, std::uint64_t next);
    // Whether the damaged stretch [at, next) is a plain block whose header
    // the card lost: a block ended at `at`, a header of zeros lies there,
    // and whole records fill the rest up to the next block.
    bool LostPlainBlock(const Previous& before, std::uint64_t at, std::uint64_t next);

    // At the end of the data: a header length the file falls short of, when
    // no damaged block told of the end yet.
    void NoteMissingTail();
    // The header's length was written (neither 0 nor all ones).
    bool LengthWritten() const { return declaredLength_ != 0 && declaredLength_ != 0xFFFFFFFFu; }
    // A header length short of the file: where the blocks it counts end.
    void NoteStaleLength();
    // The frames lost with a block the end of the file cut, whose stored
    // bytes would have ended at `blockEnd`: its own `records`, or not known
    // when the header counts more after it.
    std::uint32_t CutLoss(std::uint64_t blockEnd, std::uint32_t records) const;

    DTU_Ver3Header header_{};
    std::uint32_t declaredLength_ = 0;  // `len` as the file header gives it
    bool extraExplained_ = false;      // copies the file holds make up what that length leaves out
    bool tailChecked_ = false;
    Previous prev_;
    bool headerLoaded_ = false;
    std::uint64_t payloadLength_ = 0;  // the file's data, later shortened by a cut last block
    std::uint64_t readOffset_ = 0;
    std::uint64_t leftover_ = 0;  // bytes of frames of a plain block a read did not take (in held_)
    std::uint32_t nextBlock_ = 1;  // number of the block whose header lies at readOffset_
    std::vector<DTU_DamagedBlock> damage_;
    RecordRules rules_;
    // The blocks read: the hash of what each stores, with where it lies.
    BlockTable seen_;
    // Where they lie, in file order (payload offsets fit 32 bits: a record
    // file's length does): the block before one found again.
    std::vector<std::uint32_t> order_;
    // Whether the block at `earlier` (`len` stored bytes), read before, lies
    // out of its place in time: a copy of a later block put in before it.
    bool OutOfPlace(std::uint64_t earlier, std::uint32_t len);
    // The plain blocks sifted (payload offset of their data, records), the
    // newest time among their records, and, once a time went back, each of
    // their records by the hash of its bytes with where it lies.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> plainGrids_;
    std::uint64_t newestPlain_ = 0;
    bool recordsIndexed_ = false;
    RecordIndex records_;
    // A plain block is sifted whole: what a read did not take of it waits here (leftover_ bytes from heldAt_).
    plat::RawArea<std::uint8_t> held_;
    std::uint64_t heldAt_ = 0;
    // The last stretch asked whether it is the rest of the block before, and the answer.
    std::uint64_t shortAsked_ = 0, shortNext_ = 0;
    bool shortAnswer_ = false;
    // The last search for a sound block: the survey and the copy ask alike.
    std::uint64_t resyncFrom_ = 0;
    std::uint64_t resyncAt_ = 0;
    std::vector<std::uint8_t> fileBuffer_;
    std::unique_ptr<std::uint8_t[]> inflateBuffer_;
    std::uint64_t inflateCapacity_ = 0;
    unsigned workers_ = 1;
    std::uint64_t pieceBytes_ = kPieceBytes;  // DTU_PARAM_PIECE_BYTES
    std::unique_ptr<plat::WorkerPool> pool_;  // made at the first read that can use it
    plat::WorkerPool* lentPool_ = nullptr;     // DTU_PARAM_POOL: the caller's, used instead
    // Kept from read to read: the batches filled while the sink works on
    // one, that one, and the two it had before, whose bytes it may still read.
    static constexpr std::size_t kReadAhead = 2;
    static constexpr std::size_t kBatches = kReadAhead + 3;
    std::mutex readMutex_;  // the file, which batches filled side by side read
    Batch batches_[kBatches];
    // The read at work hands over no more batches than there are: each stays until the next read.
    bool piecesKept_ = false;
    // A batch read ahead: filled by a worker, or by the reading thread when
    // it comes to the batch first (it waits with WaitWhile): a worker is
    // woken only when jobs pile up, not for every batch.
    struct FillJob final : plat::WorkerPool::Job {
        CANFDFileReader* reader = nullptr;
        const std::vector<Piece>* pieces = nullptr;
        std::size_t first = 0, end = 0;
        Batch* batch = nullptr;
        std::atomic<std::uint32_t> state{0};  // kFilling, then kFilled
        void Run() override;
    };
    static constexpr std::uint32_t kFilling = 1, kFilled = 2;
    FillJob fills_[kBatches];  // of batches_ alike
    // Block headers are read through a window of the file: a survey reads a
    // header every few kilobytes, and a read of the file for each cost more
    // than the survey. Only the reading thread reads headers, while no batch
    // is being filled.
    static constexpr std::size_t kHeaderWindow = 64u << 10;
    plat::RawArea<std::uint8_t> window_;
    std::uint64_t windowAt_ = 0;      // file offset of its first byte
    std::uint64_t windowLength_ = 0;  // 0: none held
};

}  // namespace recstore
