#pragma once
// CWinFileEx: reader of version-2 record files. A 24-byte header, then blocks of
// an 8-byte header (ring write offset, data length) and a ring of 20-byte
// records. Cards are pulled and headers left unfinished, so the header is
// repaired and every block position is checked against the data really read.
#include "recfiles/recstore/RecordSift.h"
#include "recfiles/recstore/WinFile.h"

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
    // deliver, in recording order, and the damage on the way.
    void PlanBlocks();
    // Plans the ring of the block at `at` (its header), `length` bytes of
    // whole records: its records that are frames, from its write position
    // when that is a whole record whose frames follow in time, else from
    // where their times begin. A block whose times do not tell it is left
    // out, its `promised` records lost. The records present, or -1 when the
    // block was left out.
    std::int64_t PlanRing(std::uint64_t at, std::uint32_t number, std::uint64_t length, std::uint32_t offs,
                          std::uint32_t promised, bool headerLost);
    // The damage noted from the `from`-th on lost frames nobody can count:
    // records read behind a header that was lost.
    void Uncounted(std::size_t from);
    // The time word of record `slot` of the block whose data begin at `data`.
    std::uint32_t TimeAt(std::uint64_t data, std::uint64_t slot) const;
    // The payload position of the first sound block header after `from`,
    // counted in whole records from it: a ring offset and length of whole
    // records, inside the data, whose end is the end of the data or another
    // such header, whose records are mostly frames of this file and whose
    // oldest is no older than `notBefore`. 0 when none. Where more headers
    // may have been lost it also looks between whole records; not behind a
    // header of its own (`recordsFrom`), whose records lie whole from `from` on.
    std::uint64_t NextSoundBlock(std::uint64_t from, std::uint32_t notBefore, bool recordsFrom = false) const;
    // A header the logger could have written: a ring offset inside a length
    // of whole records. Its counts can be believed.
    static bool SoundHeader(std::uint32_t offs, std::uint64_t len);
    // The file's own first and last times for telling frames from damage:
    // the first frame's, and the newest record of the last block the file
    // really holds (its header may count fewer).
    void TakeTimes();
    // Whether the block whose data of `length` bytes begin at `data` holds
    // the same records as a block before it (then it is left out).
    bool SeenBefore(std::uint64_t data, std::uint64_t length);
    void NoteDamage(std::uint64_t payloadOffset, std::uint32_t number, std::uint32_t kind, std::uint32_t framesLost,
                    std::uint64_t length);

    DTU_Ver2Header header_{};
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
    // Hashes of the data of the blocks planned, with where the data lie.
    std::unordered_multimap<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace recstore
