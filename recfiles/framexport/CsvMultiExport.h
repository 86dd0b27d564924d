#pragma once
// Types 2 and 3: CSV lines per cycle of the channel's timed-record
// identifiers. A row gathers the frames from the first to the last timed
// identifier; its time is put on a grid of the timed period. Type 2 gives
// every export identifier an identifier and a data column, type 3 puts them
// all into one column.
#include "recfiles/framexport/CsvExport.h"
#include "platform/RawArea.h"

#include <array>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace framexport {

extern const ExportRow kCsvMultiRow;
extern const ExportRow kCsvSingleRow;

struct IdColumnRecord {
    std::uint32_t id = 0;      // the source identifier word
    std::uint64_t offset = 0;  // us after the base
    std::uint64_t base = 0;    // us
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;  // up to 64 for a CAN FD frame
    std::uint8_t extended = 0;
};

// Row key: extended flag in bit 31, identifier in bits 0-28 (the form of the
// timed and export identifier lists).
inline std::uint32_t RowKey(std::uint32_t id, bool extended) {
    return (id & 0x1FFFFFFFu) | (extended ? 0x80000000u : 0u);
}

class CCsvMultiBuffer : public IBuffer {
public:
    static constexpr std::uint32_t kDefaultCapacity = 50000;
    using Row = std::map<std::uint32_t, IdColumnRecord>;

    CCsvMultiBuffer(const std::vector<std::uint32_t>& timedIds, const std::vector<std::uint32_t>& exportIds,
                    std::uint32_t periodMs);

    std::uint32_t GetTextLength() const override { return textLength_; }
    bool AddRecord(const void* record, std::uint32_t length) override;
    std::uint32_t GetCompletedRows() const override { return completedNow_; }
    bool IsFull() const override { return count_ >= capacity_; }
    bool IsEmpty() const override { return count_ == 0; }
    // The lowest-key record of the first completed row.
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    const char* Render() override;
    void Reset() override;
    // A new base time (a new source file) drops an open row that has not seen every timed key.
    void SetBaseTime(std::uint64_t micros) override;
    void SourceBegins() override;

    // Of the run: whether a frame of the key came, and how many completed
    // rows held a frame of an export key.
    bool Came(std::uint32_t key) const { return came_.count(key) != 0; }
    std::uint64_t RowsWith(std::uint32_t key) const;
    void ForgetHeld();

protected:
    // One line of a completed row.
    virtual void RenderRow(const Row& row, TextOut& out);
    // Bytes one line can take at most.
    virtual std::size_t LineBound() const;
    void PutTimeColumn(const Row& row, TextOut& out);

    std::vector<std::uint32_t> exportIds_;

private:
    std::size_t timedCount_;  // full width: any number of timed identifiers
    std::uint32_t firstKey_ = 0, lastKey_ = 0;
    std::uint32_t periodMs_;
    std::uint64_t firstBase_ = 0;
    std::int64_t previousGrid_ = 0;
    Row current_;
    std::vector<Row> completed_;
    std::uint32_t completedNow_ = 0;
    std::unordered_set<std::uint32_t> came_;
    std::vector<std::uint64_t> rowsWith_;  // parallel to exportIds_
    plat::RawArea<char> text_;  // grows to what a batch needs
    std::uint32_t textLength_ = 0;
};

class CCsvSingleBuffer : public CCsvMultiBuffer {
public:
    using CCsvMultiBuffer::CCsvMultiBuffer;

protected:
    void RenderRow(const Row& row, TextOut& out) override;
    std::size_t LineBound() const override;
};

// Digital inputs of the identifier-column exports: time and input level.
class CCsvBufferForDIEx : public CCsvBufferForDI {
public:
    bool AddRecord(const void* record, std::uint32_t length) override;
};

class CExportForCsvMulti : public CExport {
public:
    CExportForCsvMulti() : CExportForCsvMulti(kExportCsvMulti) {}

    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;
    bool OpenOutputFile(const std::wstring& folder) override { return OpenChannelFile(folder, kCsvMultiRow.extension); }
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;
    bool InsertHeader(int handle) override { return WriteCsvHeader(handle); }
    virtual bool WriteCsvHeader(int handle);
    int Init(const FrameXportParams& params) override;
    // The chosen identifiers of a channel that never came, or that no row
    // holds; and the first and last timed one, which make its rows.
    ChosenHeld Chosen() const override;
    bool ShowsEveryFramePlaced() const override { return false; }

protected:
    explicit CExportForCsvMulti(int exportType) : CExport(exportType, sizeof(IdColumnRecord)) {}
    // Period of the time grid in milliseconds.
    std::uint32_t Period() const { return Params().timedPeriod == 0 ? 100 : Params().timedPeriod; }
    bool WriteText(int handle, const std::string& text) {
        return WriteFileEx(handle, text.data(), static_cast<std::uint32_t>(text.size()));
    }

    // A frame slot's renderer is made (the slot owns it).
    void TakeBuffer(int slot, int kind, std::unique_ptr<CCsvMultiBuffer> buffer, const FrameXportParams& params);

private:
    IdColumnRecord rec_;
    std::array<CCsvMultiBuffer*, kFrameXportSlots> rows_{};
};

class CExportForCsvSingle : public CExportForCsvMulti {
public:
    CExportForCsvSingle() : CExportForCsvMulti(kExportCsvSingle) {}
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;
    bool WriteCsvHeader(int handle) override;
};

// "时间(ms),DI\r\n" in the legacy code page.
std::string DigitalInputCsvHeader();

}  // namespace framexport
