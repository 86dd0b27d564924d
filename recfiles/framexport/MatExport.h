#pragma once
// Type 10: MAT files of DBC-decoded signals. Every frame becomes a 96-byte
// record that CMatBuffer decodes with the caller's sigcodec handle; the
// selected signals collect as time/value series that recstore's MAT writer
// stores.
#include "recfiles/framexport/Export.h"
#include "recfiles/recstore/RecStore.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/WorkerPool.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace framexport {

extern const ExportRow kMatRow;

namespace matrec {
constexpr std::uint32_t kRecordSize = 96;
constexpr std::uint32_t kExtended = 0x80000000u, kRemote = 0x40000000u;
constexpr std::uint32_t kLength = 4, kFdFlags = 5, kData = 8, kFd = 72, kRelative = 80, kAbsolute = 88;

// The MAT record of a source frame the export took, from the export's times
// (kRecordSize bytes at out).
void Build(const SourceRecord& record, const FrameBasis& basis, std::uint8_t* out);
}  // namespace matrec

class CMatBuffer : public IBuffer {
public:
    static constexpr std::uint32_t kDefaultCapacity = 50000;
    // Bytes of samples held in memory before they move to the spill file.
    static constexpr std::size_t kDefaultMemoryBudget = 8u << 20;
    // Batches of frames handed over to be stored at once: a few in flight
    // ride out a part whose job waits for a processor.
    static constexpr std::size_t kInFlight = 3;

    // `gridded`: the samples go onto a time grid, which is cut on the records'
    // absolute times, so their times are absolute whatever the time stamp choice.
    CMatBuffer(std::uint32_t dbcHandle, bool duplicateSignals,
               const std::map<std::string, std::set<std::string>>& selectedSignals,
               std::size_t memoryBudget = kDefaultMemoryBudget, bool gridded = false);
    ~CMatBuffer() override;

    // No bytes: the samples go to the MAT writer as a set (RenderSet).
    std::uint32_t GetTextLength() const override { return 0; }
    // Decodes the record; false when it does not decode or stores no selected signal.
    bool AddRecord(const void* record, std::uint32_t length) override;
    // The same from the source record: what the decoding needs of it is taken
    // now, without a MAT record made first.
    bool TakesSources() const override { return true; }
    bool AddSource(const std::uint8_t* source, bool v3, FrameBuild build, const FrameBasis& basis) override;
    bool SelectsFrames() const override { return true; }
    // The whole batch is one MAT write: the renderer never asks for a flush.
    bool IsFull() const override { return false; }
    bool IsEmpty() const override { return count_ == 0; }
    // The first record of the batch.
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    const char* Render() override;
    // Every sample handed over, for the MAT writer; null when nothing is held.
    const MatVariableSet* RenderSet();
    void Reset() override;

    // The most batches of frames it held at once (collected, handed over to
    // be stored, and kept for their room): what its frames in flight cost.
    std::size_t MostBatchesHeld() const { return mostBatches_; }

    // What the outputs hold of each chosen signal, added in: per message
    // whether a frame of it came, per signal the samples stored. Once every
    // sample handed over is stored (after the last RenderSet).
    using HeldByMessage = std::map<std::string, std::pair<bool, std::map<std::string, std::uint64_t>>>;
    void AddHeld(HeldByMessage& held) const;
    // A new run counts afresh.
    void ForgetHeld();

    // Once every sample handed over is stored.
    const MatVariableSet& Variables() {
        Settle();
        Gather();
        return set_;
    }

private:
    // A selected signal of a message and the series its samples go to (found
    // or made by its part at its first sample; map nodes never move, not even
    // when gathered into the set). Its definitions are kept here, one per way
    // of converting raw values; the first one a stored sample brings is the
    // one its values are worked out with, as a message's signal of one name
    // has one definition.
    struct Chosen {
        std::string variable;
        std::uint32_t part = 0;  // the part of the variables that stores its samples
        std::uint64_t stored = 0;  // samples stored, by its part alone
        MatSeries* series = nullptr;
        const SIGCODEC_Signal* definition = nullptr;  // of the storing side
        std::vector<std::unique_ptr<SIGCODEC_Signal>> definitions;
    };
    // A decoded value on its way to its series, with its physical value as
    // `from` gives it.
    struct Pending {
        Chosen* chosen;
        const SIGCODEC_Signal* from;
        std::uint64_t raw;
        double value;
        double seconds;
    };
    // What is known of a position of the decoded signal list: the name seen
    // there last and which chosen signal it is (-1 none). Decoded lists keep
    // their order from frame to frame, so the names rarely need a lookup.
    struct Position {
        std::string name;
        int chosen = -1;
    };
    struct Plan {
        std::string message;
        bool came = false;  // a frame decoded into it
        std::map<std::string, int, std::less<>> byName;  // signal name -> index in chosen
        std::vector<Chosen> chosen;
        std::vector<Position> positions;
    };
    // How the frames of one identifier, kind and (long CAN FD) length decode,
    // learnt from the first of them, which the codec decodes. Their message
    // is fixed by these alone, so the rest decode on the worker threads from
    // the signal list learnt. Transport frames of J1939 keep the codec: its
    // transfer listener follows them in order.
    struct Field {
        std::uint32_t startBit, bitLength;
        bool motorola;
        std::uint8_t muxKind;
        std::uint32_t muxValue;
        int chosen;  // -1 when not selected
        const SIGCODEC_Signal* definition;  // of the chosen signal, else null
    };
    struct Route {
        enum Way : std::uint8_t { kOrdered, kRefused, kParallel } way = kOrdered;
        bool decodes = false;  // its frames decode into a message of the codec
        bool transport = false;
        Plan* plan = nullptr;
        std::vector<Field> fields;
        // The chosen fields by the part that stores them: part k's are
        // byPart[partStart[k]] .. byPart[partStart[k + 1]] (indices in fields).
        std::vector<std::uint16_t> byPart;
        std::vector<std::uint32_t> partStart;
        std::uint32_t partMask = 0;  // as Entry::parts
        int multiplexer = -1;                      // index in fields
        std::unique_ptr<SIGCODEC_Signal> muxDefinition;
        bool alwaysStores = false;                 // a selected signal no multiplexer drops
        std::vector<std::uint32_t> storingSelectors;  // else the selector values that keep one
        // The last frame of the route, replayed through the codec so that its
        // database ends with the raw values of the last frame decoded.
        std::uint64_t lastSeq = 0;
        std::uint8_t lastKind = 0;
        SIGCODEC_CanFdFrame last{};
    };
    // A frame of a batch: decoded on a worker by its route from its payload,
    // bytes `first`..`first + count` of the batch's (8 or 64), or (null
    // route) decoded already in order into `first`..`first + count` of the
    // batch's ordered samples. `parts` has bit k set when part k stores a
    // sample of it (bit 31 for parts beyond).
    struct Entry {
        const Route* route;
        double seconds;
        std::uint32_t first, count;
        std::uint32_t parts;
    };
    // Frames handed over at a time.
    static constexpr std::size_t kBatch = 16384;
    struct Batch {
        std::vector<Entry> entries;
        std::vector<std::uint8_t> payloads;
        std::vector<Pending> ordered;
        std::atomic<std::uint32_t> left{0};  // parts that have not stored it yet
    };
    // The storing of one part on the run's pool: its job stores the batches
    // handed to the part in the order handed over, and is posted only when
    // the part has work and the job is neither queued nor at work, so one
    // thread at a time stores a part and its variables keep their order.
    struct PartLane final : plat::WorkerPool::Job {
        PartLane(CMatBuffer& buffer, std::uint32_t index) : owner(buffer), part(index) {}
        void Run() override { owner.DrainPart(*this); }
        CMatBuffer& owner;
        const std::uint32_t part;
        // Under lanesMutex_: the batches it has yet to store, oldest first
        // (never more than those in flight), and whether its job is posted.
        std::array<Batch*, kInFlight> waiting{};
        std::size_t first = 0, count = 0;
        bool posted = false;
    };

    // The plan of the decoded message, null when the message is not selected.
    Plan* PlanFor(std::uint64_t frameKey, std::string_view messageName);
    int ChosenAt(Plan& plan, std::uint32_t position, std::string_view signalName);
    // The kept definition of `c` that converts raw values as `s` does.
    const SIGCODEC_Signal* DefinitionOf(Chosen& c, const SIGCODEC_Signal& s);
    // Decodes a frame (its data as the MAT record holds it: 64 bytes of a CAN
    // FD frame, 8 and zeros of a classic one); false when it stores no sample.
    bool AddFrame(const SIGCODEC_CanFdFrame& frame, bool fd, std::uint64_t relative, std::uint64_t absolute);
    // The codec decodes the frame here, in order; its selected samples join the batch.
    // `decoded` tells whether the codec decoded it at all.
    bool AnalyseInOrder(const void* input, std::uint8_t kind, std::uint64_t frameKey, double seconds, bool* decoded);
    // Learns the route of the first frame of its key from the codec's record of it.
    void Learn(Route& route, const SIGCODEC_CanFdFrame& frame, std::uint8_t kind, bool decoded);
    // The payload of a frame as the codec assembles it for the message.
    static void Payload(const SIGCODEC_CanFdFrame& frame, std::uint8_t kind, std::uint8_t* out64);
    static std::uint32_t Selector(const Route& route, const std::uint8_t* payload);
    bool Stores(const Route& route, const std::uint8_t* payload) const;
    // Decodes and stores the samples of `batch` that go to the variables of
    // `part`, in frame order. The variables are stored in parts side by side
    // on the run's pool, each part's batches in the order handed over, while
    // the frames of the next batch are collected.
    void StorePart(const Batch& batch, std::size_t part);
    // The job of a part: stores the batches waiting for it, then lets it be posted again.
    void DrainPart(PartLane& lane);
    // Waits (running the pool's jobs meanwhile) until every part stored the batch.
    void WaitStored(const Batch& batch);
    // The parts the variables are stored in (made at the first route learnt
    // or batch handed over).
    std::size_t Parts();
    void Store(std::size_t part, const Pending& sample);
    // The codec's database takes the raw values of the last frame of every
    // route used since the last replay, in frame order: each of its messages
    // ends with those of the last frame that decoded into it, as if every
    // frame had gone through the codec.
    void Replay();
    // The batch being collected.
    Batch& Collecting();
    // Hands the collected frames over to be decoded and stored.
    void Hand();
    // Waits until every sample handed over is stored.
    void Settle();
    // Waits for the oldest batch handed over; a part that failed throws here.
    void Retire();
    // Moves the variables the parts made into set_.
    void Gather();
    // A series full of its room goes to its part's spill file, filling its
    // last run, then a new one twice as large: a series keeps a few runs
    // however often it spills, and never grows in memory. When the file
    // cannot be written its samples stay in memory.
    struct Part;
    void Spill(Part& part, MatSeries& series);
    void CloseSpill();

    std::uint32_t dbcHandle_;
    bool duplicateSignals_;
    bool gridded_;
    bool routed_;  // frames decode on the workers where they can (codec frames, not device frames)
    std::map<std::string, Plan, std::less<>> plans_;  // one per selected message, made at start
    // Identifier and kind of a frame -> its message and that message's plan.
    struct Known {
        std::string message;
        Plan* plan = nullptr;
        bool resolved = false;
    };
    std::unordered_map<std::uint64_t, Known> byFrame_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Route>> routes_;
    std::array<std::pair<std::uint64_t, Route*>, 4096> routeCache_{};  // by a hash of the key
    std::uint64_t lastKey_ = ~std::uint64_t{0};
    Route* lastRoute_ = nullptr;
    std::vector<Route*> replay_;  // routes used since the last replay
    std::uint64_t seq_ = 0;       // frames seen
    std::uint64_t replayedSeq_ = 0;
    // A payload as the codec assembles it, zeros beyond the frame's bytes.
    std::uint8_t payload_[1793];
    MatVariableSet set_;
    std::unique_ptr<SIGCODEC_Message> message_;  // reused by every decode
    std::unique_ptr<SIGCODEC_Message> full_;     // the unfiltered record, when learning a route
    std::unique_ptr<Batch> collecting_;
    std::deque<std::unique_ptr<Batch>> handed_;
    std::vector<std::unique_ptr<Batch>> spare_;  // their room is kept
    std::size_t batches_ = 0, mostBatches_ = 0;  // held now, and at most
    // One job per part on the run's pool (made at the first batch handed over to several).
    std::vector<std::unique_ptr<PartLane>> lanes_;
    std::mutex lanesMutex_;
    std::condition_variable lanesIdle_;  // a part's job let go of the buffer
    std::exception_ptr storeFailure_;    // the first a part met, under lanesMutex_
    // Bumped when a part stored a batch: what its owner waits on.
    std::atomic<std::uint32_t> partsStored_{0};
    // Spill files being closed on the pool (the buffer waits for them when it goes).
    std::vector<std::future<void>> closing_;
    std::uint8_t first_[matrec::kRecordSize] = {};
    std::size_t memoryBudget_;
    // The variables are stored in parts side by side; a part spills into a
    // file of its own (parts writing one file would wait for each other in
    // the system).
    struct Part {
        std::FILE* spill = nullptr;
        std::uint32_t file = 0;  // its index in set_.spills
        std::uint64_t end = 0;   // of its spill file
    };
    std::vector<Part> parts_;
    // The variables each part made since they were last gathered into set_
    // (when all samples handed over are stored).
    std::vector<std::map<std::string, MatSeries>> fresh_;
    std::mutex variablesMutex_;  // set_.spills, which the parts add to
    std::size_t firstRoom_ = 16;  // samples a series has room for
    std::atomic<bool> spillFailed_{false};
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
    // The chosen signals no MAT file holds a sample of, by message.
    ChosenHeld Chosen() const override;
    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    // Frame slots take the records as their sources (CMatBuffer::AddSource).
    bool AdmitsSources() const override { return true; }
    // A record that is no frame of a message (an error frame, a trigger point
    // or record) would give samples of the bytes it holds: it is refused, in
    // both versions.
    bool Admits(const SourceRecord& record) override;
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;

protected:
    // A frame slot's samples go to the MAT writer as one set; digital-input
    // slots write text.
    bool WriteHeld(CChannelBuffer& channel, int handle, bool mayWriteBehind) override;

private:

    std::uint8_t rec_[matrec::kRecordSize] = {};
    std::set<std::string> knownMessages_;  // of the codec, when the run began
    std::array<CMatBuffer*, kFrameXportSlots> matBuffers_{};  // of the frame slots; the slots own them
};

}  // namespace framexport
