#pragma once
// CANFDFileReader: reader of version-3 record files. A 64-byte header, then
// blocks of a 12-byte header (flags, inflated length, stored length) and either
// plain 80-byte records or one zlib stream of them. Reads go block by block
// as the card model finds the blocks, from the window its headers were read
// through (a read in pieces reads its compressed batches itself); compressed
// blocks are inflated into a buffer the reader owns.
#include "recfiles/recstore/CardModel.h"
#include "recfiles/recstore/CardWindow.h"
#include "recfiles/recstore/WinFile.h"

#include "platform/RawArea.h"
#include "platform/WorkerPool.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace recstore {

class CANFDFileReader : public CWinFile, private CardFile {
public:
    static constexpr std::uint32_t kHeaderSize = 64;
    static constexpr std::uint32_t kBlockHeaderSize = 12;
    static constexpr std::uint32_t kRecordSize = 80;
    // One read inflates at most this much beyond its first block.
    static constexpr std::uint64_t kMaxReadDataLength = 256ull << 20;
    // Raw bytes of one piece of DTU_ReadInPieces (whole blocks, at least one)
    // unless DTU_PARAM_PIECE_BYTES names fewer.
    static constexpr std::uint64_t kPieceBytes = 512u << 10;

    CANFDFileReader();
    ~CANFDFileReader() override;
    // A block header of the version as the card model judges it.
    static BlockHead HeadOf(const std::uint8_t* bytes);
    // How the version's records are laid out (no times of the file known).
    static RecordRules Rules();

    bool Open(const DTU_OpenParams* params) override;
    bool GetDamagedBlock(std::uint32_t index, DTU_DamagedBlock* out) override { return damage_.Get(index, out); }
    bool ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                   std::uint8_t* compressed) override;
    const void* GetUnCompressData() override;
    bool ReadInPieces(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                      DTU_PieceSink sink, void* context) override;
    DTU_ReadResult ReadNext(void* buffer, std::uint32_t bufferSize, DTU_PieceSink sink, void* context) override;
    bool Close() override;
    bool GetVer3HeaderInfo(DTU_Ver3Header* out) override;
    bool GetSpan(DTU_Span* out) override;
    bool SetParam(std::uint32_t id, const void* value) override;
    bool GetParam(std::uint32_t id, std::uint32_t* out) override;

private:
    // The card model's view of the file.
    BlockHead Head(const std::uint8_t* bytes) const override { return HeadOf(bytes); }
    std::uint64_t Size() const override;
    std::uint64_t HeaderLength() const override { return declaredLen_; }
    const std::uint8_t* Bytes(std::uint64_t at, std::size_t n) override;
    bool Records(std::uint64_t at, const BlockHead& head, std::vector<std::uint8_t>& out) override;
    bool Stream(std::uint64_t at, std::uint64_t length, std::uint64_t* records) override;
    bool FileHeaderAt(std::uint64_t at) override;
    bool Refused() const override { return RefusedAt() != kNoRefusal; }
    // The watch hears how far the reads' work came: the records of the
    // blocks the walk found ahead of a read count once a read took them
    // (read, inflated and handed over), the bytes a search passed as it
    // goes. (`tellNow_`: told whatever the place, once.)
    bool Watch(std::uint64_t at) override {
        if (!std::exchange(tellNow_, false) && !Telling(kHeaderSize + at)) return true;
        return Tell(kHeaderSize + walk_.Done(at));
    }
    bool tellNow_ = false;

    bool LoadHeader();
    // Before the first read: the chain is read as written while it holds
    // (CardWalk::Checked).
    void Gate();
    bool gated_ = false;
    std::uint32_t declaredLen_ = 0;  // the header's length as written (0: none)
    bool packedSeen_ = false;        // a compressed block was read
    // The most a deflate stream inflates to, per byte it stores.
    static constexpr std::uint64_t kMostInflation = 1032;
    // The file's own first and last times: the header's, when it holds them
    // and counts every block (`current`); else from its start on, for as
    // long as a recording could last.
    void TakeTimes(bool current);
    bool ReadPayload(std::uint64_t at, void* out, std::uint64_t n);
    void NoteDamage(const DTU_DamagedBlock& d) { damage_.Note(d, kHeaderSize, path_); }

    // The spans the next read covers: from the walk, until their stored
    // bytes reach the request (with `alike`, or the first span that is not
    // like the first: damage after sound blocks, a sound block after damage).
    struct Survey {
        std::size_t spans = 0;
        std::uint32_t blocks = 0;
        std::uint64_t dataLength = 0;
        bool compressed = false;
        bool sound = true;  // blocks only, each of whole records
        std::uint64_t stored = 0;  // the bytes of the spans, against the request
        // Plain records planned no further than kLead ahead of the read: the
        // rest are planned as they are read, so that the walk keeps to the
        // bytes the window still holds for the read.
        bool open = false;
    };
    static constexpr std::uint64_t kLead = 256u << 10;
    Survey Plan(std::uint64_t request, bool alike = false);
    // Plans on from the walk's next span, the survey's sums going on.
    void PlanOn(Survey& survey, std::uint64_t request, bool alike);
    // Reads the survey's spans whole: plain records into `buffer`, inflated
    // ones into the reader's own area. `again` when it delivered nothing and
    // the data go on.
    DTU_ReadResult ReadWhole(const Survey& survey, void* buffer, std::uint32_t bufferSize, bool* again);
    // Reads the walk's next `spans` into `dest` (room for `wanted`; plain
    // records up to it, the rest held for the next read). The bytes
    // delivered; false when the card refused a read.
    bool Deliver(std::size_t spans, std::uint8_t* dest, std::uint64_t wanted, std::uint64_t* delivered);
    // The records of a block or grid read into `data`: those that are no
    // frames left out and named, a copy named and left out whole. The bytes kept.
    std::uint64_t Settle(const Span& span, std::uint8_t* data, const std::uint8_t* stored,
                         const std::vector<BadRun>* sealed);
    // The card refused to read: the data end there, and the refusal is named.
    void Refused(std::uint32_t number);
    // Whether the data go on; at their end, names what the header's count tells.
    bool More();
    DTU_ReadResult ReadPieces(void* buffer, std::uint32_t bufferSize, DTU_PieceSink sink, void* context);
    DTU_ReadResult Result(std::uint64_t length, std::uint64_t consumed, const void* data);

    // A block of a read that goes in pieces, where it lies and where its
    // records go.
    struct Piece {
        Span span;
        std::uint64_t to;  // of its records in the batch's output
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
        std::vector<std::vector<BadRun>> bad;  // per block, as filled
    };
    // Reads and inflates the pieces [first, end) into the batch; false when
    // the read fails or a block does not inflate. With `spread`, its blocks
    // are inflated on the pool's threads side by side. `here`: on the
    // reading thread, which takes what the window still holds of them.
    bool FillBatch(const std::vector<Piece>& pieces, std::size_t first, std::size_t end, Batch& batch, bool spread,
                   bool here);
    plat::WorkerPool& Pool();

    DTU_Ver3Header header_{};
    bool headerLoaded_ = false;
    CardWalk walk_{*this};
    CardTally tally_{*this};
    DamageList damage_;
    std::uint32_t number_ = 1;  // of the block read next
    std::uint64_t heldRecords_ = 0;  // the records handed out, against the header's count
    bool refusedNoted_ = false, ended_ = false;
    std::uint64_t leftover_ = 0;  // bytes of frames of a plain block a read did not take (in held_)
    // A plain block is sifted whole: what a read did not take of it waits here (leftover_ bytes from heldAt_).
    plat::RawArea<std::uint8_t> held_;
    std::uint64_t heldAt_ = 0;
    std::vector<std::uint8_t> fileBuffer_;
    // The `n` stored bytes at payload offset `at` into `into`; how many there were.
    std::uint64_t ReadStored(std::uint64_t at, std::uint8_t* into, std::uint64_t n);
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
    // The model reads the file through a window of a fixed size.
    CardWindow window_;
};

}  // namespace recstore
