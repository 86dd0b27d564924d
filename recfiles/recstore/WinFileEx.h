#pragma once
// CWinFileEx: reader of version-2 record files. A 24-byte header, then blocks of
// an 8-byte header (ring write offset, data length) and a ring of 20-byte
// records. Cards are pulled and headers left unfinished, so the header is
// repaired, and the blocks are read as the card model finds them.
#include "platform/RawArea.h"
#include "recfiles/recstore/CardModel.h"
#include "recfiles/recstore/WinFile.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace recstore {

class CWinFileEx : public CWinFile, private CardFile {
public:
    static constexpr std::uint32_t kHeaderSize = 24;
    static constexpr std::uint32_t kBlockHeaderSize = 8;
    static constexpr std::uint32_t kRecordSize = 20;
    // The payload is read so many bytes a call: a fifth of a second of a
    // card reader of 20 MB/s.
    static constexpr std::size_t kPayloadPiece = 4u << 20;

    CWinFileEx();
    ~CWinFileEx() override;

    bool Open(const DTU_OpenParams* params) override;
    bool ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                   std::uint8_t* compressed) override;
    DTU_ReadResult ReadNext(void* buffer, std::uint32_t bufferSize, DTU_PieceSink sink, void* context) override;
    bool Close() override;
    bool GetVer2HeaderInfo(DTU_Ver2Header* out) override;
    bool GetSpan(DTU_Span* out) override;
    bool GetParam(std::uint32_t id, std::uint32_t* out) override;
    bool SetParam(std::uint32_t id, const void* value) override { return TakeWatch(id, value); }
    bool GetDamagedBlock(std::uint32_t index, DTU_DamagedBlock* out) override { return damage_.Get(index, out); }

    // Recording start (ms since 1970, the name's calendar fields taken as UTC)
    // from a record file name "YYYYMMDDhhmmss.CRF" or "..YYYY-MM-DD_hh-mm-ss.CRF";
    // 0 for any other name.
    static std::uint64_t TimeFromFileName(const std::string& path);

private:
    // The card model's view of the file.
    BlockHead Head(const std::uint8_t* bytes) const override;
    std::uint64_t Size() const override { return size_; }
    std::uint64_t HeaderLength() const override { return Written(storedLen_) ? storedLen_ : 0; }
    const std::uint8_t* Bytes(std::uint64_t at, std::size_t n) override;
    bool Records(std::uint64_t at, const BlockHead& head, std::vector<std::uint8_t>& out) override;
    bool Stream(std::uint64_t, std::uint64_t, std::uint64_t*) override { return false; }
    bool FileHeaderAt(std::uint64_t at) override;
    bool JoinedAt(std::uint64_t at) override;
    // (The whole file is read, walked and planned, pass after pass, before
    // its first records are delivered, within the first read: the watch
    // hears of every MiB each pass comes on, the passes shown as one stretch
    // of work in that read's share of the file, never going back.)
    // The read passes every byte of the file, the passes after it the
    // records (`span_`): each pass after the read weighs alike, however many
    // zeros the file ends with, and the read as much as they do together (on
    // a slow card it is most of the work: a bar of whole percents moves
    // every 0.6 s of a 200 MB file read at 20 MB/s).
    bool Watch(std::uint64_t at) override {
        const std::uint64_t passed = pass_ == kReadPass ? std::min(at, size_)
                                                         : static_cast<std::uint64_t>(static_cast<double>(std::min(at, span_)) /
                                                                                      static_cast<double>(span_) * static_cast<double>(size_));
        constexpr std::uint64_t kReadWeight = kPasses - 1;
        const std::uint64_t before = pass_ == kReadPass ? 0 : (kReadWeight + pass_ - 1) * size_;
        done_ = std::max(done_, before + (pass_ == kReadPass ? kReadWeight : 1) * std::min(passed, size_));
        const std::uint64_t whole = (kReadWeight + kPasses - 1) * std::max<std::uint64_t>(size_, 1);
        return Told(done_, kHeaderSize + static_cast<std::uint64_t>(static_cast<double>(done_) / static_cast<double>(whole) *
                                                                    static_cast<double>(std::min<std::uint64_t>(readBytes_, size_))));
    }
    std::uint64_t readBytes_ = 0;  // the size of the read that plans the file
    std::uint64_t span_ = 1;       // the bytes the passes after the read go over
    // The passes of the plan: the payload read, walked, its times, its records ordered.
    enum Pass : std::uint64_t { kReadPass, kWalkPass, kTimesPass, kOrderPass, kPasses };
    std::uint64_t pass_ = kReadPass;
    std::uint64_t done_ = 0;  // the work of the passes so far, in bytes passed

    bool LoadHeader();
    void RepairLength();
    bool GetTimeRange();
    bool GetExceptionalFileLastTime();
    // Whether a block header lies at file offset `at`: a sound one, or one
    // of zeros (lost with its sector; its records are read from the end).
    bool BlockHeadAt(std::uint64_t at);
    // Walks the block headers from the first by their lengths (a missing or
    // oversized one taken as the rest of the file): the blocks counted, and
    // in *last the offset of the last header read.
    std::uint64_t WalkBlockHeaders(std::uint64_t* last);
    // A block of the chain from the first, as the reads reach it: its
    // file offset, its ring's oldest record and its records (a block the
    // file's end cuts: those whole, its ring never wrapped).
    struct ChainBlock {
        std::uint64_t at = 0;
        std::uint64_t oldest = 0, records = 0;
    };
    // The sound blocks one after the other from the first, up to the first
    // that is none (zeros behind, a header lost) or the end of the file.
    std::vector<ChainBlock> Chain();
    // The same blocks, each as the walk reaches it; `each` false ends the walk.
    void WalkChain(const std::function<bool(const ChainBlock&)>& each);
    // A header's start and seconds word as one start, ms; 0 when the start is none a clock gives.
    static std::uint64_t StartOf(const std::uint8_t* header, bool* secondsLost = nullptr);
    // Whether the `room` bytes at `bytes` begin with a file header of the
    // version: its own start, and a block behind it that fits.
    bool HeaderIn(const std::uint8_t* bytes, std::uint64_t room) const;
    // The file's first cluster, its header with it, swapped with a later
    // one: the file offset of the first cluster that begins with a file
    // header, where the file's first bytes (`first`) are none and the
    // records prove the swap (0 when they do not): on the chain from that
    // header, read with the two clusters in their place, the records go on
    // in time across the edge behind each of them and into the later one.
    std::uint64_t SwappedCluster(const std::uint8_t* first);
    // Reads exactly `size` bytes at file offset `offset` of the file with
    // the clusters swapped_ tells in their place.
    bool ReadPlaced(std::uint64_t offset, void* out, std::size_t size);
    // ReadAt of a few bytes, through the sectors around them kept from read
    // to read: the header's fields, the first and last frames and the
    // span's walk ask for a few bytes here and there, most of them in the
    // sector the read before them took (a block's newest word, the next
    // block's header and its oldest word). A call to the system costs more
    // than the copy of a sector; a page's copy costs as much again.
    bool ReadNear(std::uint64_t offset, void* out, std::size_t size);
    static constexpr std::size_t kNearPage = 512;
    std::vector<std::uint8_t> near_;
    std::uint64_t nearAt_ = 0;  // the file offset of near_
    std::size_t nearHeld_ = 0;  // its bytes read (0: none)
    std::uint64_t swapped_ = 0;  // the cluster the file's first was swapped with (0: none)
    // Two later clusters swapped: the pair (file offsets a < b) among the
    // clusters whose edges the damage the walk named (`spans`) lies at, whose
    // records, the two read in their place, go on in the order written
    // across each edge the swap made, where as they lie they do not; {0, 0}
    // when no pair is proven.
    std::pair<std::uint64_t, std::uint64_t> SwappedPair(const std::vector<Span>& spans);
    // Whether the records on the chain from the block header at `from`, each
    // ring from its oldest, go on from each other across each of `edges`
    // (rising): so many on either side of each have a frame's shape, and each
    // steps from the one written before it forward, across the edge by no
    // more than those on either side step. The offsets are of the `size`
    // bytes `bytes(at, n)` gives (nullptr where it cannot).
    bool GoesOnAcross(std::uint64_t from, std::vector<std::uint64_t> edges, std::uint64_t size,
                      const std::function<const std::uint8_t*(std::uint64_t, std::size_t)>& bytes);
    // The payload's clusters at file offsets a and b each in the other's place.
    void SwapClusters(std::uint64_t a, std::uint64_t b);
    static constexpr int kMostSwaps = 4;  // pairs looked for in a file
    std::vector<std::uint64_t> swaps_;  // the later clusters read in their place (file offsets), in pairs
    // The payload offset of the block the stored header names last; 0 where it names none.
    std::uint64_t NamedLast() const;
    // Reads the payload and plans what the reads deliver, span by span.
    bool LoadPayload();

    // A whole file (CardWalk::IsWhole, its header's length and last block
    // those of its chain): every record planned as written. False when the
    // file is not whole.
    bool PlanWhole();
    bool Stale() const;
    // Whether a ring of the chain up to `end` was written from another
    // place than its header says: its times from there go back once, where
    // those from the place they tell join the blocks around it (the card
    // model reads it from there).
    // (`blocks`: the whole chain's, as the walk lays them; the records lost
    // bytes touch tell no time.)
    bool RingMoved(const std::vector<Span>& blocks);
    // The records of a block or of a grid, in the order written, less those
    // that are no frames; `nextOldest`: the time of the next block's oldest
    // record (0 when none tells).
    void PlanRing(const Span& span, std::uint64_t nextOldest);
    void NoteDamage(const DTU_DamagedBlock& d) { damage_.Note(d, kHeaderSize, path_); }

    DTU_Ver2Header header_{};
    std::uint8_t ownHeader_[kHeaderSize] = {};  // the file's header bytes as read
    std::uint32_t storedLen_ = 0, storedFst_ = 0;  // `len` and `fst` as the file has them
    std::int32_t storedLst_ = 0;
    bool headerLoaded_ = false;
    bool payloadLoaded_ = false;
    // Everything after the file header; one per reader, so that two readers never
    // share (and free) each other's data.
    plat::RawArea<std::uint8_t> payload_;  // (left unwritten until read: zeroing a card's file cost a fifth of its read)
    // The payload's bytes as the file has them, up to a refused read: those
    // past payload_ are the zeros a long run of them ends the file with,
    // which are not held.
    std::uint64_t size_ = 0;
    plat::RawArea<std::uint8_t> beyond_;  // bytes handed out that reach past payload_
    // The bytes of zeros the file ends with, read backward from its end.
    std::uint64_t TrailingZeros(std::uint64_t size);
    CardWalk walk_{*this};
    CardTally tally_{*this};
    DamageList damage_;

    // What the reads deliver: runs of whole records inside payload_, in order.
    struct Run {
        std::uint64_t from = 0, to = 0;
    };
    std::vector<Run> runs_;
    // The ticks after the start of the earliest frame the reads deliver,
    // each word read from the one before it (WordTicks.h); 0 with none.
    std::int64_t EarliestTicks() const;
    std::uint64_t newest_ = 0;  // the newest time planned so far
    std::size_t run_ = 0;      // the run being delivered
    std::uint64_t runAt_ = 0;  // its next byte
};

}  // namespace recstore
