#pragma once
// Type 8: CSV lines of DBC-decoded signals, one per complete cycle of the
// channel's timed-record identifiers: date, time, then the physical value of
// every signal of every timed message the DBC holds.
#include "recfiles/framexport/AheadPieces.h"
#include "recfiles/framexport/CsvMultiExport.h"
#include "recfiles/framexport/PageAhead.h"
#include "platform/RawArea.h"
#include "recfiles/framexport/SlicedText.h"

#include "dbc/sigcodec/SigCodec.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sigcodec {
class SignalDecoder;
}

namespace framexport {

extern const ExportRow kCsvDbcRow;

struct DbcFrameRecord {
    // Identifier word (bit 30 remote, bit 31 extended), length, CAN FD flags
    // (bit 0 BRS, bit 1 ESI, in reserved[0]) and data: the codec's frame record.
    SIGCODEC_CanFdFrame frame{};
    std::uint8_t fd = 0;       // 1 for a CAN FD frame
    std::uint64_t offset = 0;  // us after the base
    std::uint64_t base = 0;    // us

    // Cycle key: the identifier word without the remote and kind bits 29 and 30.
    std::uint32_t Key() const { return frame.id & ~0x60000000u; }
};

// Where the signal values of the timed messages go: per timed identifier the
// position of its message (-1 when the DBC has none), per position the
// decoder's message and its first column.
struct DbcColumns {
    std::vector<int> positionOfTimed;  // parallel to the timed identifiers
    std::vector<int> message;          // per position: the decoder's message index
    std::vector<std::size_t> first;    // per position: index of its first signal column
    std::size_t columns = 0;           // signal columns in all
};

class CCsvDBCBuffer : public IBuffer {
public:
    static constexpr std::uint32_t kDefaultCapacity = 10000;
    static constexpr std::size_t kMaxHeldFrames = 65536;

    CCsvDBCBuffer(const std::vector<std::uint32_t>& timedIds, DbcColumns columns,
                  std::shared_ptr<const sigcodec::SignalDecoder> decoder);
    ~CCsvDBCBuffer() override;

    std::uint32_t GetTextLength() const override { return textLength_; }
    // One of `parts` at once: a batch holds that share of the rows and frames,
    // and lends that share of text to be written.
    void ShareMemory(std::uint32_t parts) override;
    bool AddRecord(const void* record, std::uint32_t length) override;
    // The same from the source record, built straight into its place.
    bool TakesSources() const override { return true; }
    bool AddSource(const std::uint8_t* source, bool v3, FrameBuild build, const FrameBasis& basis) override;
    std::uint32_t GetCompletedRows() const override { return completedNow_; }
    // Also full once the rows held carry many frames: rows of many timed
    // messages are large, and writing them sooner changes nothing in the file.
    bool IsFull() const override { return count_ >= capacity_ || rows_ * timedIds_.size() >= heldFrames_; }
    bool IsEmpty() const override { return count_ == 0; }
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    const char* Render() override;
    // The rows rendered ahead stay in the pieces they were rendered in.
    const TextSlices& RenderSlices() override;
    // Clears the completed rows only: the cycle open now goes on.
    void Reset() override;
    void SetBaseTime(std::uint64_t micros) override;
    void SourceBegins() override;
    bool KeepsTextUntilNextRender() const override { return true; }
    bool KeepsTextUntilWritten() const override { return ahead_.On(); }
    // Completed rows are rendered on the run's pool while further frames come.
    bool RendersAhead() const override { return true; }
    void SetAheadPool(plat::WorkerPool* pool) override;
    void UseRunMemory(RunMemory* memory) override;
    std::uint64_t RenderTag() const override { return ahead_.LastTag(); }
    void TextWritten(std::uint64_t tag) override { ahead_.Reclaim(tag); }
    // Its text blocks go back to the run's shelf as they are written.
    void OutputClosed() override {
        if (rows_ == 0) ahead_.LetGo();
    }

    // Of the run: whether a frame of a timed key came, and the rows completed.
    bool Came(std::uint32_t key) const {
        const int slot = SlotOf(key);
        return slot >= 0 && came_[static_cast<std::size_t>(slot)] != 0;
    }
    std::uint64_t CompletedRows() const { return completedRows_; }
    void ForgetHeld() {
        std::fill(came_.begin(), came_.end(), 0);
        completedRows_ = 0;
    }

private:
    // The frame slot of a timed key, -1 for other keys.
    int SlotOf(std::uint32_t key) const;
    // Restarts the open cycle on its first key, then puts the frame in; returns its key.
    std::uint32_t Put(const void* record, std::uint32_t length);
    // The same for a frame of identifier word `id` that `fill` writes into the
    // record given.
    template <class Fill>
    std::uint32_t PutBuilt(std::uint32_t id, const Fill& fill);
    static void StreamBuild(const SourceRecord& record, const FrameBasis& basis, DbcFrameRecord* at);
    // The open cycle took a frame of `key`.
    bool Took(std::uint32_t key);
    // Empties the open cycle.
    void Restart();
    void Complete();
    // What rendering one row needs of its own: rows render on several threads.
    struct RowScratch {
        std::vector<double> values;
        std::unique_ptr<bool[]> active;
        std::vector<char> decoded;  // per position
    };
    RowScratch& Scratch(std::size_t slice);
    void PrepareScratch(RowScratch& s) const;
    void RenderRow(std::size_t row, TextOut& out, RowScratch& scratch) const;
    // Rows [first, last) into `area` from its start; the bytes written.
    std::size_t RenderRows(std::size_t first, std::size_t last, RowScratch& scratch, plat::RawArea<char>& area) const;
    // Rows rendered ahead: [first, first + rows), with scratch room of their
    // own, and room for a row that does not fit in what is left of a block.
    struct RowSpec {
        std::size_t first = 0, rows = 0;
        RowScratch scratch;
        std::vector<char> spare;
    };
    friend class AheadPieces<CCsvDBCBuffer, RowSpec>;
    std::size_t RenderPiece(RowSpec& spec, BlockText& text) const;
    // Posts the completed rows not yet posted.
    void PostRows();
    // Completed rows that make a piece now.
    std::size_t RowsOfNextPiece() const;
    // Room a row's text takes at most.
    std::size_t RowBound() const { return 64 + 26 * columns_.columns; }
    // The most rows a batch holds: full at its capacity or at its frames.
    std::size_t BatchRows() const;

    std::vector<std::uint32_t> timedIds_;
    std::uint32_t firstKey_ = 0, lastKey_ = 0;
    // One frame slot per distinct timed key; the timed identifiers map onto them.
    std::vector<std::uint32_t> slotKeys_;    // ascending: slot s holds key slotKeys_[s]
    std::vector<int> slotOfTimed_;           // parallel to the timed identifiers
    std::vector<std::int32_t> smallSlot_;    // slot per key below kSmallKeys, -1 for other keys
    std::vector<char> came_;                 // per slot: a frame of its key came this run
    std::uint64_t completedRows_ = 0;        // this run
    static constexpr std::uint32_t kSmallKeys = 0x800;
    DbcColumns columns_;
    std::shared_ptr<const sigcodec::SignalDecoder> decoder_;
    std::vector<RowScratch> scratch_;  // per slice of a Render

    // The rows held, flat: per row one frame per slot and whether it arrived.
    // Row rows_ is the cycle open now.
    plat::RawArea<DbcFrameRecord> frames_;
    plat::RawArea<char> present_;
    std::vector<DbcFrameRecord> heads_;  // per completed row: its frame of the lowest key
    std::size_t rows_ = 0;
    // The open cycle: distinct keys it holds, timed or not, the other keys
    // (ascending) and the latest frame of the lowest of them.
    std::size_t keys_ = 0;
    std::vector<std::uint32_t> otherKeys_;
    DbcFrameRecord otherLow_;
    DbcFrameRecord shortRecord_;
    std::uint32_t completedNow_ = 0;
    plat::RawArea<char> text_;
    SlicedText sliced_;
    std::uint32_t textLength_ = 0;
    AheadPieces<CCsvDBCBuffer, RowSpec> ahead_{*this};
    std::size_t postedRows_ = 0;  // rows of the batch posted
    std::size_t rowsPerPiece_ = 1;
    std::size_t heldFrames_ = kMaxHeldFrames;  // frames of the rows a batch holds at most
    PageAhead pages_;  // of frames_, mapped ahead of the rows
};

class CCsvDBCBufferForDI : public CCsvBufferForDI {
public:
    // Takes the export's records (AddRecord), not sources: it has no frame build.
    bool TakesSources() const override { return false; }
    bool AddRecord(const void* record, std::uint32_t length) override;
};

class ExportForCsvDBC : public CExport {
public:
    ExportForCsvDBC();
    ~ExportForCsvDBC() override;

    // Loads the DBC files ('&'-separated, merged into one database): 13 when
    // one does not load, 2 when the output folder cannot be made.
    int Init(const FrameXportParams& params) override;
    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;
    bool OpenOutputFile(const std::wstring& folder) override { return OpenChannelFile(folder, kCsvDbcRow.extension); }
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    // Frame slots take the records as their sources (CCsvDBCBuffer::AddSource);
    // a record that is no frame of a message (an error frame, a trigger point
    // or record) would make a row of the bytes it holds: it is refused.
    bool AdmitsSources() const override { return true; }
    bool Admits(const SourceRecord& record) override;
    // The identifier word of a source frame's record (DbcFrameRecord::frame.id).
    static std::uint32_t IdWord(const SourceRecord& record);
    // The record of a source frame, from the export's times.
    static void Build(const SourceRecord& record, const FrameBasis& basis, DbcFrameRecord* out);
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;
    bool InsertHeader(int handle) override { return WriteCsvHeader(handle); }
    bool WriteCsvHeader(int handle);
    // The timed identifiers of a channel that never came (a row needs every
    // one of them), or, when all came, those of a channel without a row.
    ChosenHeld Chosen() const override;
    bool ShowsEveryFramePlaced() const override { return false; }

    static constexpr int kDbcFailed = 13;

    // The bytes of the header line (without its line end) and the columns of
    // a channel with these timed identifiers: in the legacy code page where it
    // holds every text, else in UTF-8 behind a byte-order mark, which then
    // begins the file.
    static std::string BuildHeader(const sigcodec::SignalDecoder& decoder, const std::vector<std::uint32_t>& timedIds,
                                   DbcColumns* columns);

private:
    std::shared_ptr<sigcodec::SignalDecoder> decoder_;
    std::array<std::string, kFrameXportSlots> headers_;
    std::array<CCsvDBCBuffer*, kFrameXportSlots> rows_{};  // of the frame slots; the slots own them
    DbcFrameRecord rec_;
};

}  // namespace framexport
