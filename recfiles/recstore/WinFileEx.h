#pragma once
// CWinFileEx: reader of version-2 record files. A 24-byte header, then blocks of
// an 8-byte header (ring write offset, data length) and a ring of 20-byte
// records. Cards are pulled and headers left unfinished, so the header is
// repaired and every block position is checked against the data really read.
#include "recfiles/recstore/RecordIndex.h"
#include "recfiles/recstore/RecordSift.h"
#include "recfiles/recstore/WinFile.h"

#include <functional>
#include <unordered_map>
#include <utility>

#include <vector>

namespace recstore {

class CWinFileEx : public CWinFile {
public:
    static constexpr std::uint32_t kHeaderSize = 24;
    static constexpr std::uint32_t kBlockHeaderSize = 8;
    static constexpr std::uint32_t kRecordSize = 20;
    // Header times below 8 hours after 1970 are not real recording times.
    static constexpr std::uint64_t kMinValidTimeMs = 28800000;
    static constexpr std::uint64_t kNone = ~0ull;  // no such position

    ~CWinFileEx() override;

    bool ReadAsFrm(void* buffer, std::uint32_t bufferSize, std::uint32_t* bytesConsumed, std::uint32_t* dataLength,
                   std::uint8_t* compressed) override;
    bool Close() override;
    bool GetVer2HeaderInfo(DTU_Ver2Header* out) override;
    bool GetParam(std::uint32_t id, std::uint32_t* out) override;
    bool GetDamagedBlock(std::uint32_t index, DTU_DamagedBlock* out) override;

    // Recording start (ms since 1970, the name's calendar fields taken as UTC)
    // from a record file name "YYYYMMDDhhmmss.CRF" or "..YYYY-MM-DD_hh-mm-ss.CRF";
    // 0 for any other name.
    static std::uint64_t TimeFromFileName(const std::string& path);

private:
    bool LoadHeader();
    void RepairLength();
    bool GetTimeRange();
    bool GetExceptionalFileLastTime();
    // Walks the block headers from the first by their lengths (a missing or
    // oversized one taken as the rest of the file): the blocks counted, and
    // in *last the offset of the last header read.
    std::uint64_t WalkBlockHeaders(std::uint64_t* last);
    void ResetReadState();
    // Walks the blocks of the loaded payload once: the runs of records to
    // deliver, in recording order, and the damage on the way. A block is read
    // on the grid of records its header gives when the header is proven: the
    // file's own chain of blocks leads to it, or, after damage, the chain it
    // starts holds (see ProveChain). Bytes no proven header accounts for are
    // damage, with a count only where the file tells it.
    void PlanBlocks();
    // Plans the ring of the block at `at` (its header), `length` bytes of
    // whole records, of which only the slots `allowed` marks (all when null)
    // may hold frames: its records that are frames, from its write position
    // when that is a whole record whose frames follow in time, else from
    // where their times begin. A block whose times do not tell it is left
    // out, its `promised` records lost. `counted`: the grid is the block's
    // own, so the records it leaves out are counted. The records present, or
    // -1 when the block was left out.
    std::int64_t PlanRing(std::uint64_t at, std::uint32_t number, std::uint64_t length, std::uint32_t offs,
                          std::uint32_t promised, bool headerLost, const std::vector<bool>* allowed = nullptr,
                          bool counted = true);
    // A block whose length leads to no proven header: its records up to
    // where its grid stops holding, then the damage behind it. Where the
    // data go on.
    std::uint64_t PlanOpenBlock(std::uint64_t at, std::uint32_t number, std::uint64_t length, std::uint32_t offs);
    // Damage from payload offset `from` on (`atHeader`: a block's header
    // should lie there, as the block before it ends there): up to the next
    // proven header, whose grid gives the whole records just before it that
    // are frames; a header position the block before proves gives those just
    // after it. No record is taken before `floor` (past a header that should
    // lie there). Where the data go on: that header, or the end of the payload.
    std::uint64_t PlanDamage(std::uint64_t from, std::uint32_t number, bool atHeader, std::uint64_t floor);
    // Whether only the header at `at`, a header's place the block before
    // gives, was hit: the records on its grid are frames up to a proven
    // header (then in *proven) or to the end of the file, the first of them
    // within the file's times or going on from `before` (the newest frame
    // before it).
    bool HeaderAlone(std::uint64_t at, std::uint32_t before, std::uint64_t* proven);
    // What lies at payload offset `at` as the edge of records before it: a
    // header of zeros, or other damage.
    Edge EdgeAt(std::uint64_t at) const;
    // The time word of record `slot` of the block whose data begin at `data`.
    std::uint32_t TimeAt(std::uint64_t data, std::uint64_t slot) const;
    // A sound header whose block lies inside the payload.
    bool Fits(std::uint64_t at) const;
    // A sound header whose block runs past the end of the payload.
    bool RunsPastEnd(std::uint64_t at) const;
    // How strongly the chain of blocks from the header at `at` shows it is
    // one: Strong when it leads on, header after header, to the end of the
    // file (or to a block the end cut, or on for many blocks), Weak when two
    // blocks or more lead to damage and the first holds no records older
    // than `notBefore`. Each block's records must have a frame's shape.
    enum class Proof { None, Weak, Strong };
    Proof ProveChain(std::uint64_t at, std::uint32_t notBefore) const;
    // Whether most of the whole records on the grid of the header at `at` have a frame's shape.
    bool ShapedRecords(std::uint64_t at) const;
    // The first proven header at or after `from` (payload offset, any byte:
    // bytes inserted shift the blocks behind them); 0 when none.
    std::uint64_t FindProven(std::uint64_t from, Proof least) const;
    // Whether the block at `at`, the same as the one whose data lie at
    // `original`, was written again right after it with the blocks behind
    // it going on from it in time.
    bool RetriedWrite(std::uint64_t original, std::uint64_t at) const;
    // Whether a second recording's file header lies at `at`, where a block's
    // should: its own start, and a chain of blocks behind it that holds.
    bool JoinedHeaderAt(std::uint64_t at) const;
    // Puts the records of the chain of blocks from `at` on the first
    // recording's clock, `units` (100 us) later; false when a time would
    // not fit, and then nothing is changed. The records given so, in *records.
    bool ShiftChain(std::uint64_t at, std::uint64_t units, std::uint64_t* records);
    // Whether the block at `at`, whose data equal those at `original`, is a
    // copy the file's structure shows (see PlanBlocks); `before`: the header
    // of the sound block planned before it (kNone when none); `beyondCount`:
    // the header counted every block before it.
    bool CopyOf(std::uint64_t original, std::uint64_t at, std::uint64_t before, bool beyondCount) const;
    // A header the logger could have written: a ring offset inside a length
    // of whole records. Its counts can be believed.
    static bool SoundHeader(std::uint32_t offs, std::uint64_t len);
    // The file's own first and last times, for telling how far damage
    // reaches: the first frame's, and the newest record of the last block
    // the file really holds (its header may count fewer).
    void TakeTimes();
    // Where a block holding the same data as the one of `length` bytes at
    // `data` lies, -1 when none did (then it is remembered).
    std::int64_t SeenBefore(std::uint64_t data, std::uint64_t length);
    // The newest time that two records in a row of the ring of `slots`
    // records at `data`, oldest at `first`, agree on; 0 when none do.
    // `framesOnly`: both must be frames of the rules' times.
    std::uint32_t NewestInRing(std::uint64_t data, std::uint64_t slots, std::uint64_t first,
                               bool framesOnly = false) const;
    // Per slot of the `slots` records at `data`, whether it repeats a record
    // of the grids planned before it (or of its own earlier slots); empty
    // when none does. Builds the index of those records at its first use.
    std::vector<bool> Repeats(std::uint64_t data, std::uint64_t slots);
    void IndexRecords(std::uint64_t data, std::uint64_t slots);
    // Whether file byte x equals byte x - distance.
    std::function<bool(std::uint64_t, std::uint64_t)> SameBytes() const;
    void NoteDamage(std::uint64_t payloadOffset, std::uint32_t number, std::uint32_t kind, std::uint32_t framesLost,
                    std::uint64_t length);
    // The card refused to read the payload from RefusedAt() on: what the
    // planning named for the end it met there is no end of the data.
    void NoteRefusal();

    DTU_Ver2Header header_{};
    std::uint8_t rawHeader_[kHeaderSize] = {};  // as the file holds it
    std::uint32_t storedLen_ = 0;  // `len` and `fst` as the file has them
    std::uint32_t storedFst_ = 0;
    bool headerLoaded_ = false;
    bool payloadLoaded_ = false;
    std::int32_t storedLst_ = 0;
    // Everything after the file header; one per reader, so that two readers never
    // share (and free) each other's data.
    std::vector<std::uint8_t> payload_;

    // What the reads deliver: runs of whole records inside payload_, in order.
    struct Run {
        std::uint64_t from = 0, to = 0;
    };
    std::vector<Run> runs_;
    std::size_t run_ = 0;          // the run being delivered
    std::uint64_t runAt_ = 0;      // its next byte
    std::vector<DTU_DamagedBlock> damage_;
    RecordRules rules_;
    std::uint32_t newest_ = 0;  // the time of the newest frame planned so far
    std::uint32_t number_ = 0;  // of the block being planned, counted from 1
    // Hashes of the data of the blocks planned, with where the data lie.
    std::unordered_multimap<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> seen_;
    // The grids planned so far (data offset, slots), and, once a ring's
    // times went back, every record on them by its bytes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> grids_;
    // The headers of the sound blocks planned, in file order.
    std::vector<std::uint64_t> planned_;
    bool indexed_ = false;
    RecordIndex records_;
};

}  // namespace recstore
