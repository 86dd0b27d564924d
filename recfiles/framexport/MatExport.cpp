#include "recfiles/framexport/MatExport.h"

#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/framexport/RawExport.h"
#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/LeBytes.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace framexport {

using namespace matrec;

namespace {

// A fixed-size text field that may be full without a terminator.
std::string_view FieldText(const char* field, std::size_t size) { return std::string_view(field, strnlen(field, size)); }

}  // namespace

// ---- CMatBuffer --------------------------------------------------------------

CMatBuffer::CMatBuffer(std::uint32_t dbcHandle, bool duplicateSignals,
                       const std::map<std::string, std::set<std::string>>& selectedSignals, std::size_t memoryBudget,
                       bool gridded)
    : dbcHandle_(dbcHandle),
      duplicateSignals_(duplicateSignals),
      gridded_(gridded),
      message_(std::make_unique<SIGCODEC_Message>()),
      memoryBudget_(memoryBudget) {
    capacity_ = kDefaultCapacity;
    std::memset(message_.get(), 0, sizeof(SIGCODEC_Message));
    // Every selected signal gets its variable name once, here.
    for (const auto& [messageName, signalNames] : selectedSignals) {
        Plan& plan = plans_[messageName];
        plan.message = messageName;
        for (const std::string& name : signalNames) {
            plan.byName.emplace(name, static_cast<int>(plan.chosen.size()));
            Chosen& c = plan.chosen.emplace_back();
            c.variable = duplicateSignals_ ? messageName + "_" + name : name;
        }
    }
    // Each series gets its share of the budget at its first sample, so that
    // it fills up to the first spill without growing, and keeps that room.
    std::size_t chosen = 0;
    for (const auto& [name, plan] : plans_) chosen += plan.chosen.size();
    firstRoom_ = std::clamp<std::size_t>(memoryBudget_ / (2 * sizeof(double) * std::max<std::size_t>(chosen, 1)), 16,
                                         std::size_t{1} << 16);
}

CMatBuffer::~CMatBuffer() {
    // The storing tasks use this buffer: they end first, whatever they met.
    for (const auto& h : handed_)
        if (h->stored.valid()) h->stored.wait();
    CloseSpill();
}

void CMatBuffer::Store(const std::vector<Pending>& batch) {
    for (const Pending& p : batch) {
        Chosen& c = *p.chosen;
        if (!c.series) {
            c.series = &set_.variables[c.variable];
            if (c.series->times.capacity() == 0) {
                c.series->times.reserve(firstRoom_);
                c.series->values.reserve(firstRoom_);
            }
        }
        std::uint64_t raw = p.raw;
        c.series->times.push_back(p.seconds);
        c.series->values.push_back(SIGCODEC_CalcActualValue(c.definition.get(), &raw));
        inMemory_ += 2 * sizeof(double);
        if (inMemory_ > memoryBudget_ && !spillFailed_) Spill();
    }
}

void CMatBuffer::Hand() {
    if (pending_.empty()) return;
    if (!renderPool_ || renderPool_->Size() < 2) {
        Store(pending_);
        pending_.clear();
        return;
    }
    // One thread stores every batch, in the order handed over: the samples
    // keep their order, and the series grow in one allocator arena, not in
    // one per pool thread. (A pool of two is the caller and one thread, which
    // takes every job submitted.)
    if (!storer_) storer_ = std::make_unique<plat::WorkerPool>(2);
    while (handed_.size() >= kInFlight) Retire();
    std::unique_ptr<Handed> h;
    if (spare_.empty()) {
        h = std::make_unique<Handed>();
    } else {
        h = std::move(spare_.back());
        spare_.pop_back();
    }
    h->samples.swap(pending_);
    pending_.clear();
    Handed* batch = h.get();
    h->stored = storer_->Submit([this, batch] { Store(batch->samples); });
    handed_.push_back(std::move(h));
}

void CMatBuffer::Retire() {
    std::unique_ptr<Handed> h = std::move(handed_.front());
    handed_.pop_front();
    h->stored.get();
    spare_.push_back(std::move(h));
}

void CMatBuffer::Settle() {
    while (!handed_.empty()) Retire();
    if (!pending_.empty()) {
        Store(pending_);
        pending_.clear();
    }
}

void CMatBuffer::CloseSpill() {
    // The spill file has no name: closing it frees its space on every path.
    if (set_.spill) std::fclose(set_.spill);
    set_.spill = nullptr;
    spillEnd_ = 0;
    spillFailed_ = false;
}

void CMatBuffer::Spill() {
    if (!set_.spill) set_.spill = std::tmpfile();
    if (!set_.spill) {
        FX_TRACE("CMatBuffer::Spill", "no spill file, samples stay in memory\n");
        spillFailed_ = true;
        return;
    }
    const int fd = fileno(set_.spill);
    // A variable's samples go on filling its last run, then a new one twice
    // as large at the end of the file: a series keeps a few runs however many
    // spills there are. Times and values go straight from the series into
    // their columns of the run. The runs change only once every write succeeded.
    struct Change {
        MatSeries* series;
        bool added;  // a new run, else the last run grows
        MatSpillRun run;
    };
    std::vector<Change> changes;
    std::uint64_t end = spillEnd_;
    auto put = [fd](const double* from, std::size_t n, std::uint64_t at) {
        const auto* bytes = reinterpret_cast<const char*>(from);
        for (std::size_t done = 0, size = n * sizeof(double); done < size;) {
            const ssize_t w = pwrite(fd, bytes + done, size - done, static_cast<off_t>(at + done));
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    };
    for (auto& [name, series] : set_.variables) {
        const std::size_t n = std::min(series.times.size(), series.values.size());
        if (n == 0) continue;
        MatSpillRun run;
        bool added = false;
        if (!series.spilled.empty()) run = series.spilled.back();
        for (std::size_t done = 0; done < n;) {
            if (run.count == run.capacity) {
                if (run.capacity != 0) changes.push_back({&series, added, run});
                const std::uint64_t capacity = run.capacity == 0 ? std::max<std::uint64_t>(n, kFirstExtent)
                                                                 : std::min<std::uint64_t>(2 * run.capacity, kLargestExtent);
                run = MatSpillRun{end, 0, capacity};
                end += capacity * 2 * sizeof(double);
                added = true;
            }
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, run.capacity - run.count));
            if (!put(series.times.data() + done, take, run.TimesAt() + run.count * sizeof(double)) ||
                !put(series.values.data() + done, take, run.ValuesAt() + run.count * sizeof(double))) {
                // What was written is never referenced: the samples stay here.
                FX_TRACE("CMatBuffer::Spill", "spill write failed, samples stay in memory\n");
                spillFailed_ = true;
                return;
            }
            run.count += take;
            done += take;
        }
        changes.push_back({&series, added, run});
    }
    for (const Change& change : changes) {
        if (change.added) change.series->spilled.push_back(change.run);
        else change.series->spilled.back() = change.run;
    }
    // The series keep their first room, and only that: the next samples fill
    // it without growing it again, and a series that grew past its share
    // gives the rest back, so that memory stays within the budget.
    auto empty = [this](std::vector<double>& v) {
        if (v.capacity() <= firstRoom_) {
            v.clear();
            return;
        }
        std::vector<double>().swap(v);
        v.reserve(firstRoom_);
    };
    for (auto& [name, series] : set_.variables) {
        empty(series.times);
        empty(series.values);
    }
    spillEnd_ = end;
    inMemory_ = 0;
}

CMatBuffer::Plan* CMatBuffer::PlanFor(std::uint64_t frameKey, std::string_view messageName) {
    Known& known = byFrame_[frameKey];
    if (known.message != messageName || !known.resolved) {
        known.message.assign(messageName);
        auto found = plans_.find(messageName);
        known.plan = found == plans_.end() ? nullptr : &found->second;
        known.resolved = true;
    }
    return known.plan;
}

int CMatBuffer::ChosenAt(Plan& plan, std::uint32_t position, std::string_view signalName) {
    if (position >= plan.positions.size()) plan.positions.resize(position + 1);
    Position& at = plan.positions[position];
    if (at.name != signalName) {
        at.name.assign(signalName);
        auto found = plan.byName.find(signalName);
        at.chosen = found == plan.byName.end() ? -1 : found->second;
    }
    return at.chosen;
}

bool CMatBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (length < kRecordSize || dbcHandle_ == 0) return false;
    const auto* r = static_cast<const std::uint8_t*>(record);
    SIGCODEC_CanFdFrame frame{};
    frame.id = recstore::GetLe32(r);
    frame.length = std::min<std::uint8_t>(r[kLength], 64);
    std::memcpy(frame.data, r + kData, 64);
    const std::uint8_t kind = r[kFd] ? SIGCODEC_KIND_CANFD : SIGCODEC_KIND_CAN;
    const void* input = &frame;
    SIGCODEC_CanFrame classic{};
    if (kind == SIGCODEC_KIND_CAN) {
        classic.id = frame.id;
        classic.length = std::min<std::uint8_t>(frame.length, 8);
        std::memcpy(classic.data, frame.data, 8);
        input = &classic;
    }
    if (SIGCODEC_Analyse(dbcHandle_, input, kind, message_.get()) != 1) return false;
    const SIGCODEC_Message& m = *message_;
    Plan* plan = PlanFor(static_cast<std::uint64_t>(kind) << 32 | frame.id, FieldText(m.name, sizeof m.name));
    if (!plan) return false;

    const double seconds =
        static_cast<double>(recstore::GetLe64(r + (relativeTime_ && !gridded_ ? kRelative : kAbsolute))) * 0.000001;
    bool stored = false;
    const std::uint32_t n = std::min<std::uint32_t>(m.signalCount, 256);
    for (std::uint32_t i = 0; i < n; ++i) {
        const SIGCODEC_Signal& s = m.signalList[i];
        const int chosen = ChosenAt(*plan, i, FieldText(s.name, sizeof s.name));
        if (chosen < 0) continue;
        Chosen& c = plan->chosen[static_cast<std::size_t>(chosen)];
        if (!c.defined) {
            // A message's signal of one name has one definition.
            c.definition = std::make_unique<SIGCODEC_Signal>(s);
            c.defined = true;
        }
        pending_.push_back({&c, s.rawValue, seconds});
        stored = true;
    }
    if (!stored) return false;
    if (pending_.size() >= kBatch) Hand();
    if (count_ == 0) {
        firstRecordBaseTime_ = baseTime_;
        std::memcpy(first_, r, kRecordSize);
    }
    ++count_;
    return true;
}

bool CMatBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t) const {
    if (count_ == 0) return false;
    std::memcpy(out, first_, std::min<std::uint32_t>(length, kRecordSize));
    return true;
}

const char* CMatBuffer::Render() {
    textLength_ = 0;
    Settle();
    if (count_ == 0 || dbcHandle_ == 0) return nullptr;
    FX_TRACE("CMatBuffer::GetData", "MatBuffer:%p varCount:%zu\n", static_cast<const void*>(&set_),
             set_.variables.size());
    for (const auto& [name, series] : set_.variables)
        FX_TRACE("CMatBuffer::GetData", "Mat var:%s dataCount:%zu\n", name.c_str(), series.values.size());
    if (set_.spill && std::fflush(set_.spill) != 0) FX_TRACE("CMatBuffer::GetData", "spill flush failed\n");
    textLength_ = 4;
    return reinterpret_cast<const char*>(&set_);
}

void CMatBuffer::Reset() {
    Settle();
    count_ = 0;
    for (auto& [name, series] : set_.variables) {
        series.times.clear();
        series.values.clear();
        series.spilled.clear();
    }
    inMemory_ = 0;
    CloseSpill();
}

// ---- CExportForMAT -----------------------------------------------------------

namespace {
std::atomic<std::size_t> matMemoryBudget{CMatBuffer::kDefaultMemoryBudget};
}  // namespace

void SetMatMemoryBudget(std::size_t bytes) { matMemoryBudget = bytes; }

int CExportForMAT::Init(const FrameXportParams& params) {
    if (params.dbcHandle == 0) {
        const std::wstring message = XportSettings::Instance().GetString(kMsgNoDbcHandle);
        XportNotifier::Instance().Notify(message);
        FX_TRACE("CExportForMAT::Init", "no DBC handle, nothing to decode with\n");
        return kXportDbcMissing;
    }
    return CExport::Init(params);
}

void CExportForMAT::Build(const SourceRecord& record, bool extended, bool remote, bool fd, std::uint64_t relative,
                          std::uint64_t absolute) {
    std::memset(rec_, 0, sizeof(rec_));
    std::uint32_t id = record.id & 0x1FFFFFFFu;
    if (extended) id |= kExtended;
    if (remote) id |= kRemote;
    recstore::PutLe32(rec_, id);
    rec_[kLength] = record.length;
    if (fd) {
        rec_[kFdFlags] = static_cast<std::uint8_t>((record.flags & kV3Brs ? 1 : 0) | (record.flags & kV3Esi ? 2 : 0));
        std::memcpy(rec_ + kData, record.data, 64);
        rec_[kFd] = 1;
    } else {
        std::memcpy(rec_ + kData, record.data, 8);
    }
    recstore::PutLe64(rec_ + kRelative, relative);
    recstore::PutLe64(rec_ + kAbsolute, absolute);
}

bool CExportForMAT::ConvertVer3Record(const SourceRecord& record, const void** out) {
    Build(record, record.flags & kV3Extended, record.flags & kV3Remote, record.flags & kV3Fd, Ver3Offset(record),
          record.time);
    *out = rec_;
    return true;
}

bool CExportForMAT::ConvertVer2Record(const SourceRecord& record, const void** out) {
    if (record.flags & (kV2Error | kV2Trigger)) return false;
    const std::uint64_t inFile = record.time * 100;
    Build(record, record.flags & kV2Extended, record.flags & kV2Remote, false, inFile + BaseTime() - FirstBaseTime(),
          BaseTime() + inFile);
    *out = rec_;
    return true;
}

void CExportForMAT::GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) {
    CChannelBuffer* channel = CurrentChannel();
    std::uint8_t first[kRecordSize];
    if (channel && channel->HasBuffer() && channel->Buffer()->PeekRecords(first, kRecordSize, index))
        *out = recstore::GetLe64(first + kRelative);
}

bool CExportForMAT::OpenOutputFile(const std::wstring& folder) {
    return OpenChannelFile(folder, CurrentIsDigitalInput() ? L".txt" : kMatRow.extension);
}

void CExportForMAT::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    std::unique_ptr<IBuffer> buffer =
        std::make_unique<CMatBuffer>(params.dbcHandle, params.duplicateSignals != 0, params.selectedSignals,
                                     matMemoryBudget.load(), params.matStep != 0);
    if (kind == kKindDigitalInput) {
        buffer = std::make_unique<CDIBuffer>(std::move(buffer), RecordSize(), ExportType());
        UsePlainHandle(*this, slot);
    }
    InstallBuffer(slot, kind, params, std::move(buffer));
}

const ExportRow kMatRow{kExportMat, L".mat", kExportHandleMat, MakeExporter<CExportForMAT>};

}  // namespace framexport
