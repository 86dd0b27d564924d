#pragma once
// CWinFileEx: reader of version-2 record files. A 24-byte header, then blocks of
// an 8-byte header (ring write offset, data length) and a ring of 20-byte
// records. Cards are pulled and headers left unfinished, so the header is
// repaired and every block position is checked against the data really read.
#include "recfiles/recstore/WinFile.h"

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
    void ResetReadState();
    // The payload position of the first sound block header after `from`,
    // counted in whole records from it: a ring offset and length of whole
    // records, inside the data, whose end is the end of the data or another
    // such header. 0 when none.
    std::uint64_t NextSoundBlock(std::uint64_t from) const;
    // A header the logger could have written: a ring offset inside a length
    // of whole records. Its counts can be believed.
    static bool SoundHeader(std::uint32_t offs, std::uint64_t len);
    void NoteDamage(std::uint64_t payloadOffset, std::uint32_t number, std::uint32_t kind, std::uint32_t framesLost);
    // After the last block delivered: a block header that the end of the file
    // cut, or whose data it cut off entirely.
    void NoteCutTail();

    DTU_Ver2Header header_{};
    bool headerLoaded_ = false;
    bool payloadLoaded_ = false;
    std::int32_t storedLst_ = 0;
    // Everything after the file header; one per reader, so that two readers never
    // share (and free) each other's data.
    std::vector<std::uint8_t> payload_;

    // Delivery state, as positions inside payload_.
    std::uint64_t consumed_ = 0;
    std::uint64_t remaining_ = 0;
    std::uint64_t blockPos_ = 0;  // position of the current block's header
    std::uint64_t dataStart_ = 0;
    std::uint64_t dataEnd_ = 0;
    std::uint64_t readPos_ = 0;
    std::uint64_t blockLeft_ = 0;
    bool needBlockHeader_ = true;
    bool lastBlock_ = false;  // the current block runs to the end of the data
    std::uint32_t blockNumber_ = 0;  // of the current block, counted from 1
    bool tailChecked_ = false;       // what follows the blocks delivered was looked at
    std::vector<DTU_DamagedBlock> damage_;
};

}  // namespace recstore
