#pragma once
// Type 10: MAT files of DBC-decoded signals. Every frame becomes a 96-byte
// record that CMatBuffer decodes with the caller's sigcodec handle; the
// selected signals collect as time/value series that recstore's MAT writer
// stores.
#include "recfiles/framexport/Export.h"
#include "recfiles/recstore/RecStore.h"

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {
class WorkerPool;
}

struct SIGCODEC_Message;
struct SIGCODEC_Signal;

namespace framexport {

extern const ExportRow kMatRow;

namespace matrec {
constexpr std::uint32_t kRecordSize = 96;
constexpr std::uint32_t kExtended = 0x80000000u, kRemote = 0x40000000u;
constexpr std::uint32_t kLength = 4, kFdFlags = 5, kData = 8, kFd = 72, kRelative = 80, kAbsolute = 88;
}  // namespace matrec

class CMatBuffer : public IBuffer {
public:
    static constexpr std::uint32_t kDefaultCapacity = 50000;
    // Bytes of samples held in memory before they move to the spill file.
    static constexpr std::size_t kDefaultMemoryBudget = 8u << 20;

    // `gridded`: the samples go onto a time grid, which is cut on the records'
    // absolute times, so their times are absolute whatever the time stamp choice.
    CMatBuffer(std::uint32_t dbcHandle, bool duplicateSignals,
               const std::map<std::string, std::set<std::string>>& selectedSignals,
               std::size_t memoryBudget = kDefaultMemoryBudget, bool gridded = false);
    ~CMatBuffer() override;

    std::uint32_t GetTextLength() const override { return textLength_; }
    // Decodes the record; false when it does not decode or stores no selected signal.
    bool AddRecord(const void* record, std::uint32_t length) override;
    // The whole batch is one MAT write: the renderer never asks for a flush.
    bool IsFull() const override { return false; }
    bool IsEmpty() const override { return count_ == 0; }
    // The first record of the batch.
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    // The MatVariableSet (as bytes of its address, 4 long) that DTU_Write takes.
    const char* Render() override;
    void Reset() override;

    // Once every sample handed over is stored.
    const MatVariableSet& Variables() {
        Settle();
        return set_;
    }

private:
    // A selected signal of a message and the series its samples go to (found
    // in the variable set at its first sample; map nodes never move). Its
    // definition is copied at its first decode, before any of its samples is
    // handed over; the series belongs to the storing side.
    struct Chosen {
        std::string variable;
        MatSeries* series = nullptr;
        bool defined = false;
        std::unique_ptr<SIGCODEC_Signal> definition;
    };
    // A decoded value on its way to its series: the physical value is
    // worked out where it is stored.
    struct Pending {
        Chosen* chosen;
        std::uint64_t raw;
        double seconds;
    };
    // Samples handed over at a time.
    static constexpr std::size_t kBatch = 32768;
    // What is known of a position of the decoded signal list: the name seen
    // there last and which chosen signal it is (-1 none). Decoded lists keep
    // their order from frame to frame, so the names rarely need a lookup.
    struct Position {
        std::string name;
        int chosen = -1;
    };
    struct Plan {
        std::string message;
        std::map<std::string, int, std::less<>> byName;  // signal name -> index in chosen
        std::vector<Chosen> chosen;
        std::vector<Position> positions;
    };
    // The plan of the decoded message, null when the message is not selected.
    Plan* PlanFor(std::uint64_t frameKey, std::string_view messageName);
    int ChosenAt(Plan& plan, std::uint32_t position, std::string_view signalName);
    // Stores the samples of `batch` in their series, in order (on a pool
    // thread while the frames of the next batch are decoded).
    void Store(const std::vector<Pending>& batch);
    // Hands the decoded samples over to be stored.
    void Hand();
    // Waits until every sample handed over is stored.
    void Settle();
    // Waits for the oldest batch handed over.
    void Retire();
    // Moves the samples in memory to the spill file, into each variable's
    // extents. When the file cannot be written they stay in memory.
    void Spill();
    void CloseSpill();

    std::uint32_t dbcHandle_;
    bool duplicateSignals_;
    bool gridded_;
    std::map<std::string, Plan, std::less<>> plans_;  // one per selected message, made at start
    // Identifier and kind of a frame -> its message and that message's plan.
    struct Known {
        std::string message;
        Plan* plan = nullptr;
        bool resolved = false;
    };
    std::unordered_map<std::uint64_t, Known> byFrame_;
    MatVariableSet set_;
    std::unique_ptr<SIGCODEC_Message> message_;  // reused by every decode
    std::vector<Pending> pending_;  // decoded, not yet handed over
    // Batches handed over, oldest first, each with the end of its storing:
    // a few in flight ride out a storing thread that waits for a processor.
    struct Handed {
        std::vector<Pending> samples;
        std::future<void> stored;
    };
    static constexpr std::size_t kInFlight = 4;
    std::deque<std::unique_ptr<Handed>> handed_;
    std::vector<std::unique_ptr<Handed>> spare_;  // their room is kept
    std::unique_ptr<plat::WorkerPool> storer_;
    std::uint8_t first_[matrec::kRecordSize] = {};
    std::uint32_t textLength_ = 0;
    std::size_t memoryBudget_;
    std::size_t inMemory_ = 0;  // bytes of samples in memory
    std::size_t firstRoom_ = 16;  // samples a series has room for at first
    std::uint64_t spillEnd_ = 0;
    bool spillFailed_ = false;
    // Samples the first run of a variable holds at least, and the most any holds.
    static constexpr std::uint64_t kFirstExtent = 256, kLargestExtent = 1u << 20;
};

// The memory budget of the MAT buffers the exporter makes (tests set it small).
void SetMatMemoryBudget(std::size_t bytes);

class CExportForMAT : public CExport {
public:
    CExportForMAT() : CExport(kExportMat, matrec::kRecordSize) {}

    // Without a codec handle no frame could decode: the run is refused with
    // kXportDbcMissing instead of ending in success with no file.
    int Init(const FrameXportParams& params) override;
    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    bool ConvertVer3Record(const SourceRecord& record, const void** out) override;
    bool ConvertVer2Record(const SourceRecord& record, const void** out) override;
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;

private:
    void Build(const SourceRecord& record, bool extended, bool remote, bool fd, std::uint64_t relative,
               std::uint64_t absolute);

    std::uint8_t rec_[matrec::kRecordSize] = {};
};

}  // namespace framexport
