/*
 * Turns frames into time and value series of the chosen signals and hands them as one set to the
 * MAT writer. AddRecord and AddSource meet in AddFrame, which lets the codec decode a frame on the
 * calling thread or, once a route for its identifier is learnt and checked, queues the bare
 * payload. Entries gather in a batch that Hand gives to one lane per part, whose pool job converts
 * and appends the samples and spills full series to files. RenderSet and Reset settle these jobs
 * first. The exporter at the end creates the buffers, opens the files and writes the sets.
 */
#include "recfiles/framexport/MatExport.h"

#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/framexport/GeneralBuffer.h"
#include "recfiles/framexport/RawExport.h"
#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/LeBytes.h"

#include "dbc/sigcodec/DBCCoder.h"
#include "dbc/sigcodec/J1939.h"
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/SigCodec.h"
#include "platform/NumText.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace framexport {

namespace {

// A fixed-size text field that may be full without a terminator.
std::string_view FieldText(const char* field, std::size_t size) { return std::string_view(field, strnlen(field, size)); }

}  // namespace

// ---- CMatBuffer --------------------------------------------------------------

namespace {

// The bit of a part in a frame's parts (parts beyond 30 share bit 31).
std::uint32_t PartBit(std::size_t part) { return std::uint32_t{1} << std::min<std::size_t>(part, 31); }

}  // namespace

// Plans are filled here and nowhere else, so pointers to a plan or its chosen signals stay good
// for the life of the buffer. Without duplicateSignals, two messages that choose the same signal
// name share one variable.
CMatBuffer::CMatBuffer(std::uint32_t dbcHandle, bool duplicateSignals,
                       const std::map<std::string, std::set<std::string>>& selectedSignals, std::size_t memoryBudget,
                       bool gridded)
    : dbcHandle_(dbcHandle),
      duplicateSignals_(duplicateSignals),
      gridded_(gridded),
      routed_(SIGCODEC_GetFrameType() == 0),
      message_(std::make_unique<SIGCODEC_Message>()),
      full_(std::make_unique<SIGCODEC_Message>()),
      memoryBudget_(memoryBudget) {
    capacity_ = kDefaultCapacity;
    std::memset(message_.get(), 0, sizeof(SIGCODEC_Message));
    std::memset(full_.get(), 0, sizeof(SIGCODEC_Message));
    std::memset(payload_, 0, sizeof payload_);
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
    // Each series gets its share of the budget at its first sample, and
    // spills whenever it fills it: the samples in memory stay within the
    // budget, and no series grows.
    std::size_t chosen = 0;
    // A sample takes two doubles, 16 bytes, so 64 MiB over 100 chosen signals gives 67108864 /
    // 1600 = 41943 samples a series. The max avoids a division by zero when nothing is chosen.
    for (const auto& [name, plan] : plans_) chosen += plan.chosen.size();
    firstRoom_ = std::clamp<std::size_t>(memoryBudget_ / (2 * sizeof(double) * std::max<std::size_t>(chosen, 1)), 16,
                                         std::size_t{1} << 16);
}

CMatBuffer::~CMatBuffer() {
    // The parts' jobs use this buffer: they end first, whatever they met.
    for (const auto& h : handed_) WaitStored(*h);
    {
        // A batch is counted off before its job is done with the lane and the mutex, so waiting
        // for the batches is not enough: each lane must also have given up its posted mark.
        std::unique_lock lock(lanesMutex_);
        lanesIdle_.wait(lock, [this] {
            return std::none_of(lanes_.begin(), lanes_.end(), [](const auto& lane) { return lane->posted; });
        });
    }
    CloseSpill();
    for (std::future<void>& closed : closing_) closed.wait();
}

// Fixes the number of parts at the first call, so the render pool has to be set before that. With
// 4 parts, 6 distinct variables get parts 0, 1, 2, 3, 0, 1; a variable met again under another
// message keeps its part.
std::size_t CMatBuffer::Parts() {
    if (!parts_.empty()) return parts_.size();
    const std::size_t parts = renderPool_ && renderPool_->Size() > 1 ? renderPool_->Size() : 1;
    parts_.resize(parts);
    fresh_.resize(parts);
    // By variable: the chosen signals of one name (under several messages) store into one series.
    std::map<std::string_view, std::uint32_t> partOf;
    for (auto& [message, plan] : plans_)
        for (Chosen& c : plan.chosen) {
            auto [it, added] = partOf.try_emplace(c.variable, static_cast<std::uint32_t>(partOf.size() % parts));
            c.part = it->second;
        }
    return parts;
}

// Appends one sample on the thread that works the variable's part. The series is looked up once
// and its pointer kept in the chosen signal; Reset empties the series but leaves it in the map, so
// the pointer stays good.
void CMatBuffer::Store(std::size_t part, const Pending& p) {
    Chosen& c = *p.chosen;
    if (!c.series) {
        // A variable is stored by one part only: the part finds or makes it
        // without a lock, among those gathered before (which nobody changes
        // while samples are stored) or those it made since.
        auto known = set_.variables.find(c.variable);
        c.series = known != set_.variables.end() ? &known->second : &fresh_[part][c.variable];
        if (c.series->times.capacity() == 0) {
            c.series->times.reserve(firstRoom_);
            c.series->values.reserve(firstRoom_);
        }
    }
    // The first definition that stores a sample holds for all later ones of this chosen signal: a
    // sample decoded under another definition is converted again from its raw bits, so that
    // scalings do not mix.
    if (!c.definition) c.definition = p.from;
    double value = p.value;
    if (p.from != c.definition) {
        std::uint64_t raw = p.raw;
        value = SIGCODEC_CalcActualValue(c.definition, &raw);
    }
    ++c.stored;
    MatSeries& series = *c.series;
    // Both vectors were reserved for firstRoom_ samples, so spilling at that size keeps push_back
    // from reallocating. Once a spill has failed, the series grow in memory instead.
    if (series.times.size() >= firstRoom_ && !spillFailed_.load(std::memory_order_relaxed))
        Spill(parts_[part], series);
    series.times.push_back(p.seconds);
    series.values.push_back(value);
}

// Stores one part's share of a batch. Entries decoded by the codec bring finished samples, from
// which the part picks its own; routed entries bring payload bytes, from which it extracts the
// fields byPart lists for it.
void CMatBuffer::StorePart(const Batch& batch, std::size_t part) {
    std::uint8_t payload[sigcodec::kDecodeBufferBytes];
    std::memset(payload, 0, sizeof payload);
    const std::uint32_t bit = PartBit(part);
    bool wide = false;  // payload holds bytes beyond the first 8
    for (const Entry& e : batch.entries) {
        // A set bit says there may be work: parts from index 31 on share bit 31, so part 31 can
        // meet an entry meant for part 40. The part test and the empty range below sort that out.
        if (!(e.parts & bit)) continue;
        if (!e.route) {
            for (std::uint32_t k = e.first; k < e.first + e.count; ++k)
                if (batch.ordered[k].chosen->part == part) Store(part, batch.ordered[k]);
            continue;
        }
        const Route& r = *e.route;
        const std::uint32_t from = r.partStart[part], to = r.partStart[part + 1];
        if (from == to) continue;
        std::memcpy(payload, batch.payloads.data() + e.first, e.count);
        // An 8-byte payload overwrites only the first 8 bytes. After a 64-byte entry the other 56
        // still hold its data, and ExtractBits is given the whole buffer, so they are zeroed once.
        if (e.count > 8) wide = true;
        else if (wide) {
            std::memset(payload + 8, 0, 56);
            wide = false;
        }
        const std::uint32_t selector = r.multiplexer >= 0 ? Selector(r, payload) : 0;
        for (std::uint32_t at = from; at < to; ++at) {
            const Field& f = r.fields[r.byPart[at]];
            if (f.muxKind == SIGCODEC_MUX_MULTIPLEXED && r.multiplexer >= 0 && f.muxValue != selector) continue;
            const std::uint64_t raw =
                sigcodec::ExtractBits(payload, sigcodec::kDecodeBufferBytes, f.startBit, f.bitLength, f.motorola);
            std::uint64_t converted = raw;
            const double value = SIGCODEC_CalcActualValue(f.definition, &converted);
            Chosen* c = &r.plan->chosen[static_cast<std::size_t>(f.chosen)];
            Store(part, {c, f.definition, raw, value, e.seconds});
        }
    }
}

// Body of a lane's job: stores the waiting batches oldest first until none is left. Hand posts a
// job only for a lane without one, so one thread at a time works a part and its samples stay in
// order.
void CMatBuffer::DrainPart(PartLane& lane) {
    Batch* batch = nullptr;
    {
        std::lock_guard lock(lanesMutex_);
        batch = lane.waiting[lane.first];
    }
    for (;;) {
        try {
            StorePart(*batch, lane.part);
        } catch (...) {
            // The failure is kept for Retire to throw on the adding thread. The batch is still
            // counted off below, as whoever waits for it would otherwise wait forever.
            std::lock_guard lock(lanesMutex_);
            if (!storeFailure_) storeFailure_ = std::current_exception();
        }
        {
            std::lock_guard lock(lanesMutex_);
            // The slot is given back before the batch is counted off. Hand keeps at most kInFlight
            // batches outstanding, so the ring never holds more than that.
            lane.first = (lane.first + 1) % kInFlight;
            --lane.count;
        }
        // The batch is its owner's again once the last part counted it off.
        batch->left.fetch_sub(1, std::memory_order_acq_rel);
        partsStored_.fetch_add(1, std::memory_order_acq_rel);
        plat::WorkerPool::Done(partsStored_);
        // Hand raises count and reads posted under this same mutex. Either this job sees the new
        // batch here, or Hand sees posted false and posts the lane again, so no batch is left
        // lying.
        std::lock_guard lock(lanesMutex_);
        if (lane.count == 0) {
            // The last this job touches of the buffer, which may go once it sees the job let go.
            lane.posted = false;
            lanesIdle_.notify_all();
            return;
        }
        batch = lane.waiting[lane.first];
    }
}

void CMatBuffer::WaitStored(const Batch& batch) {
    while (batch.left.load(std::memory_order_acquire) != 0) {
        // The counter is read before left is checked again. If the last part finishes after that
        // check, partsStored_ has moved past seen and the wait ends, so the wake-up is not missed.
        const std::uint32_t seen = partsStored_.load(std::memory_order_acquire);
        if (batch.left.load(std::memory_order_acquire) == 0) break;
        renderPool_->WaitWhile(partsStored_, seen);
    }
}

// Parallel routes go past the codec, so it is given the last frame of each route listed since the
// previous replay, in the order those frames came. One call stands for a whole run of frames, and
// nothing is stored from it, as their samples are queued already.
void CMatBuffer::Replay() {
    if (replay_.empty()) return;
    std::sort(replay_.begin(), replay_.end(), [](const Route* a, const Route* b) { return a->lastSeq < b->lastSeq; });
    for (Route* route : replay_) {
        const Route& r = *route;
        SIGCODEC_CanFrame classic{};
        const void* input = &r.last;
        if (r.lastKind == SIGCODEC_KIND_CAN) {
            classic.id = r.last.id;
            classic.length = std::min<std::uint8_t>(r.last.length, 8);
            std::memcpy(classic.data, r.last.data, 8);
            input = &classic;
        }
        SIGCODEC_Analyse(dbcHandle_, input, r.lastKind, message_.get());
    }
    replay_.clear();
    replayedSeq_ = seq_;
}

// Gives the batch being filled, taking a spare before making a new one. Clearing keeps the room
// the vectors have grown to.
CMatBuffer::Batch& CMatBuffer::Collecting() {
    if (!collecting_) {
        if (spare_.empty()) {
            mostBatches_ = std::max(mostBatches_, ++batches_);
            collecting_ = std::make_unique<Batch>();
            collecting_->entries.reserve(kBatch);
            collecting_->payloads.reserve(kBatch * 8);
        } else {
            collecting_ = std::move(spare_.back());
            spare_.pop_back();
        }
        collecting_->entries.clear();
        collecting_->payloads.clear();
        collecting_->ordered.clear();
    }
    return *collecting_;
}

// Passes the collected batch on to the parts, waiting first while kInFlight batches are
// outstanding. With no pool, or a pool of one, the batch is stored right here and is spare again
// at once.
void CMatBuffer::Hand() {
    if (!collecting_) return;
    std::unique_ptr<Batch> batch = std::move(collecting_);
    if (batch->entries.empty()) {
        spare_.push_back(std::move(batch));
        return;
    }
    const std::size_t parts = Parts();
    if (parts < 2) {
        StorePart(*batch, 0);
        spare_.push_back(std::move(batch));
        return;
    }
    // Each part's job stores every batch, in the order handed over: the
    // samples of a variable keep their order, and no part waits for another.
    if (lanes_.empty())
        for (std::size_t k = 0; k < parts; ++k)
            lanes_.push_back(std::make_unique<PartLane>(*this, static_cast<std::uint32_t>(k)));
    while (handed_.size() >= kInFlight) Retire();
    Batch* b = batch.get();
    b->left.store(static_cast<std::uint32_t>(parts), std::memory_order_relaxed);
    handed_.push_back(std::move(batch));
    // Jobs neither queued nor at work are posted (outside the lock: a job the
    // pool has no room for runs here), woken now: the parts store while the
    // next batch is collected.
    std::vector<PartLane*> post;
    post.reserve(parts);
    {
        std::lock_guard lock(lanesMutex_);
        for (const auto& lane : lanes_) {
            lane->waiting[(lane->first + lane->count) % kInFlight] = b;
            ++lane->count;
            if (lane->posted) continue;
            lane->posted = true;
            post.push_back(lane.get());
        }
    }
    for (PartLane* lane : post) renderPool_->Post(*lane, true);
}

// Waits for the oldest batch and makes it spare before a job's failure is thrown, so the batch is
// not lost. The exchange lets each failure surface once. Hand and Settle can therefore throw too.
void CMatBuffer::Retire() {
    std::unique_ptr<Batch> b = std::move(handed_.front());
    handed_.pop_front();
    WaitStored(*b);
    spare_.push_back(std::move(b));
    std::exception_ptr failure;
    {
        std::lock_guard lock(lanesMutex_);
        failure = std::exchange(storeFailure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

// After this no job is storing, so the calling thread may read, move or clear the series.
void CMatBuffer::Settle() {
    Replay();
    Hand();
    while (!handed_.empty()) Retire();
}

void CMatBuffer::CloseSpill() {
    // The spill files have no name: closing them frees their space on every
    // path. Their pages are given back on the pool, side by side, while the
    // next samples come (the buffer waits for them when it goes).
    std::erase_if(closing_, [](const std::future<void>& closed) {
        return closed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    for (std::FILE* spill : set_.spills) {
        if (!spill) continue;
        // Lanes exist only with a pool of two or more threads; without them there may be no pool,
        // so the file is closed here.
        if (lanes_.empty()) std::fclose(spill);
        else closing_.push_back(renderPool_->Submit([spill] { std::fclose(spill); }));
    }
    set_.spills.clear();
    // The parts forget their files, so the next spill opens a new one. Runs still listed in a
    // series would now name closed files, which is why Reset clears them beforehand.
    for (Part& part : parts_) part = Part{};
    spillFailed_ = false;
}

// Moves the whole in-memory series to the part's file. A run is an extent with a column of times
// and one of values; the last run is filled first, then new ones of doubled capacity. With 4000 of
// 4096 used, 1000 more samples put 96 there and 904 into a run of 8192, if kLargestExtent allows
// it.
void CMatBuffer::Spill(Part& part, MatSeries& series) {
    if (!part.spill) {
        part.spill = std::tmpfile();
        if (!part.spill) {
            FX_TRACE("CMatBuffer::Spill", "no spill file, samples stay in memory\n");
            spillFailed_ = true;
            return;
        }
        // A part's own data needs no lock, but the list of files is shared, and two parts may open
        // their first file at the same moment. Runs refer to a file by its position in this list.
        std::lock_guard lock(variablesMutex_);
        part.file = static_cast<std::uint32_t>(set_.spills.size());
        set_.spills.push_back(part.spill);
    }
    const int fd = fileno(part.spill);
    // pwrite may write less than asked, so the loop goes on from what is done; an error or a write
    // of nothing gives false.
    auto put = [fd](const double* from, std::size_t n, std::uint64_t at) {
        const auto* bytes = reinterpret_cast<const char*>(from);
        for (std::size_t done = 0, size = n * sizeof(double); done < size;) {
            const ssize_t w = pwrite(fd, bytes + done, size - done, static_cast<off_t>(at + done));
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    };
    // Times and values go straight from the series into their columns of
    // the run. The runs change only once every write succeeded.
    const std::size_t n = std::min(series.times.size(), series.values.size());
    std::vector<MatSpillRun> runs;  // the last run, grown, and those added
    MatSpillRun run;
    bool grows = false;  // the series' last run is the first of runs
    if (!series.spilled.empty() && series.spilled.back().file == part.file) {
        run = series.spilled.back();
        grows = true;
    }
    std::uint64_t end = part.end;
    for (std::size_t done = 0; done < n;) {
        if (run.count == run.capacity) {
            // A capacity of 0 means no run has been started. A full last run does go in,
            // unchanged, so that runs.front() below is still the run it replaces.
            if (run.capacity != 0) runs.push_back(run);
            const std::uint64_t capacity = run.capacity == 0 ? std::max<std::uint64_t>(n, kFirstExtent)
                                                             : std::min<std::uint64_t>(2 * run.capacity, kLargestExtent);
            run = MatSpillRun{end, 0, capacity, part.file};
            end += capacity * 2 * sizeof(double);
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
    runs.push_back(run);
    if (grows) {
        series.spilled.back() = runs.front();
        series.spilled.insert(series.spilled.end(), runs.begin() + 1, runs.end());
    } else {
        series.spilled.insert(series.spilled.end(), runs.begin(), runs.end());
    }
    // The end moves only once all is written, so extents claimed by a failed spill are not taken.
    part.end = end;
    series.times.clear();  // the room stays
    series.values.clear();
}

// Remembers for each frame key the plan of its message, or that it has none, and searches by name
// only when the message differs from last time. resolved keeps an empty message name from passing
// for a searched one.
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

// The name last seen at a list position answers without a search. The name is still compared, as a
// multiplexed message can put another signal there. A signal that is not chosen gives -1, which is
// remembered too.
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

// Keeps one copy of each distinct conversion. Queued samples and routes point to the copies, which
// stay put when the vector grows because each has its own allocation. Factor and offset are
// compared by bytes, so even a NaN finds its copy.
const SIGCODEC_Signal* CMatBuffer::DefinitionOf(Chosen& c, const SIGCODEC_Signal& s) {
    // What the conversion of a raw value reads.
    auto same = [&s](const SIGCODEC_Signal& d) {
        return d.valueType == s.valueType && d.bitLength == s.bitLength && d.isSigned == s.isSigned &&
               std::memcmp(&d.factor, &s.factor, sizeof s.factor) == 0 &&
               std::memcmp(&d.offset, &s.offset, sizeof s.offset) == 0;
    };
    for (const auto& d : c.definitions)
        if (same(*d)) return d.get();
    c.definitions.push_back(std::make_unique<SIGCODEC_Signal>(s));
    return c.definitions.back().get();
}

// Decodes through the codec on the calling thread and queues the chosen signals as finished
// samples. The result tells whether any was queued; decoded tells whether the codec took the
// frame, which Learn needs even when nothing was queued.
bool CMatBuffer::AnalyseInOrder(const void* input, std::uint8_t kind, std::uint64_t frameKey, double seconds,
                                bool* decoded) {
    *decoded = SIGCODEC_Analyse(dbcHandle_, input, kind, message_.get()) == 1;
    if (!*decoded) return false;
    const SIGCODEC_Message& m = *message_;
    Plan* plan = PlanFor(frameKey, FieldText(m.name, sizeof m.name));
    if (!plan) return false;
    plan->came = true;
    Batch& batch = Collecting();
    const std::size_t first = batch.ordered.size();
    const std::uint32_t n = std::min<std::uint32_t>(m.signalCount, 256);
    for (std::uint32_t i = 0; i < n; ++i) {
        const SIGCODEC_Signal& s = m.signalList[i];
        const int chosen = ChosenAt(*plan, i, FieldText(s.name, sizeof s.name));
        if (chosen < 0) continue;
        Chosen& c = plan->chosen[static_cast<std::size_t>(chosen)];
        const SIGCODEC_Signal* definition = DefinitionOf(c, s);
        std::uint64_t raw = s.rawValue;
        const double value = SIGCODEC_CalcActualValue(definition, &raw);
        batch.ordered.push_back({&c, definition, s.rawValue, value, seconds});
    }
    if (batch.ordered.size() == first) return false;
    Entry& e = batch.entries.emplace_back();
    e.route = nullptr;
    e.seconds = seconds;
    e.first = static_cast<std::uint32_t>(first);
    e.count = static_cast<std::uint32_t>(batch.ordered.size() - first);
    e.parts = 0;
    Parts();  // the chosen signals know their parts
    for (std::size_t k = first; k < batch.ordered.size(); ++k) e.parts |= PartBit(batch.ordered[k].chosen->part);
    return true;
}

void CMatBuffer::Payload(const SIGCODEC_CanFdFrame& frame, std::uint8_t kind, std::uint8_t* out) {
    // A classic frame (and a CAN FD frame of up to 8 bytes) gives its 8 data
    // bytes; a longer CAN FD payload its bytes, zeros after its length.
    if (kind == SIGCODEC_KIND_CAN || frame.length <= 8) {
        std::memcpy(out, frame.data, 8);
        std::memset(out + 8, 0, 56);
    } else {
        // AddRecord and AddSource cap length at 64, which the copy and the subtraction depend on.
        // A 12-byte payload leaves bytes 12 to 63 zero.
        std::memcpy(out, frame.data, frame.length);
        std::memset(out + frame.length, 0, 64 - frame.length);
    }
}

// The selector is the multiplexer's converted value cut to 16 bits: -1 selects 65535, and 65537
// selects 1. Learn computes it the same way, and the two have to agree. The route must have a
// multiplexer.
std::uint32_t CMatBuffer::Selector(const Route& route, const std::uint8_t* payload) {
    const Field& mux = route.fields[static_cast<std::size_t>(route.multiplexer)];
    std::uint64_t raw =
        sigcodec::ExtractBits(payload, sigcodec::kDecodeBufferBytes, mux.startBit, mux.bitLength, mux.motorola);
    const double physical = SIGCODEC_CalcActualValue(route.muxDefinition.get(), &raw);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(kq::TruncToInt64(physical))) & 0xFFFFu;
}

// Tells on the adding thread whether the parts will find a chosen signal in this payload, so that
// AddFrame can count the frame without waiting for them.
bool CMatBuffer::Stores(const Route& route, const std::uint8_t* payload) const {
    if (route.alwaysStores) return true;
    if (route.multiplexer < 0) return false;
    const std::uint32_t selector = Selector(route, payload);
    return std::find(route.storingSelectors.begin(), route.storingSelectors.end(), selector) !=
           route.storingSelectors.end();
}

// Decides once how later frames of this key are handled, from the record its first frame left in
// message_, so nothing may be decoded in between. Where the check fails, the route stays kOrdered
// and the codec goes on decoding its frames; a route becomes kParallel only when the decoding done
// here matches the codec's.
void CMatBuffer::Learn(Route& route, const SIGCODEC_CanFdFrame& frame, std::uint8_t kind, bool decoded) {
    const std::uint32_t pgn = sigcodec::PgnMaskedId(frame.id & SIGCODEC_ID_MASK);
    // J1939 transport frames carry pieces of a longer message, so what one decodes to depends on
    // those before it. They go to the codec as they come and stay out of the replay.
    route.transport = pgn == sigcodec::kTpCm || pgn == sigcodec::kTpDt;
    route.decodes = decoded;
    route.way = Route::kOrdered;
    if (route.transport) return;
    route.way = Route::kRefused;
    if (!decoded) return;
    const SIGCODEC_Message& m = *message_;
    auto found = plans_.find(FieldText(m.name, sizeof m.name));
    if (found == plans_.end()) return;
    Plan& plan = found->second;
    plan.came = true;
    route.plan = &plan;
    route.way = Route::kOrdered;  // until the signal list is learnt and checked

    // The record lists what the multiplexer kept; the route needs every
    // signal, which the message by identifier lists when it is this message.
    const std::uint32_t kept = std::min<std::uint32_t>(m.signalCount, 256);
    const SIGCODEC_Message* all = &m;
    for (std::uint32_t i = 0; i < kept; ++i) {
        if (m.signalList[i].muxKind != SIGCODEC_MUX_MULTIPLEXER) continue;
        if (SIGCODEC_GetMessageById(dbcHandle_, frame.id & SIGCODEC_ID_MASK, full_.get()) != 1) return;
        if (FieldText(full_->name, sizeof full_->name) != FieldText(m.name, sizeof m.name) || full_->size != m.size)
            return;
        all = full_.get();
        break;
    }
    const std::uint32_t count = std::min<std::uint32_t>(all->signalCount, 256);
    std::vector<Field> fields;
    int multiplexer = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SIGCODEC_Signal& s = all->signalList[i];
        if (s.bitLength > 64) return;  // the codec logs these
        fields.push_back({s.startBit, s.bitLength, s.byteOrder != 0, s.muxKind, s.muxValue, -1, nullptr});
        if (s.muxKind == SIGCODEC_MUX_MULTIPLEXER && multiplexer < 0) multiplexer = static_cast<int>(i);
    }
    // This frame decoded the learnt way must give the codec's record.
    Payload(frame, kind, payload_);
    std::uint32_t selector = 0;
    if (multiplexer >= 0) {
        const SIGCODEC_Signal& mux = all->signalList[multiplexer];
        std::uint64_t raw = sigcodec::ExtractBits(payload_, sigcodec::kDecodeBufferBytes, mux.startBit, mux.bitLength,
                                                  mux.byteOrder != 0);
        selector = static_cast<std::uint32_t>(
                       static_cast<std::int32_t>(kq::TruncToInt64(SIGCODEC_CalcActualValue(&mux, &raw)))) &
                   0xFFFFu;
    }
    // Walks the full list, leaves out what the selector rules out, and compares the rest with the
    // codec's record one to one. For signals M, A (mux 0), B (mux 1) and C with selector 1, the
    // record must list M, B, C with the raw values extracted here. A differing, extra or missing
    // signal keeps the route in order.
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SIGCODEC_Signal& s = all->signalList[i];
        if (multiplexer >= 0 && s.muxKind == SIGCODEC_MUX_MULTIPLEXED && s.muxValue != selector) continue;
        if (at >= kept) return;
        const SIGCODEC_Signal& d = m.signalList[at++];
        const bool same = FieldText(d.name, sizeof d.name) == FieldText(s.name, sizeof s.name) &&
                          d.startBit == s.startBit && d.bitLength == s.bitLength && d.byteOrder == s.byteOrder &&
                          d.isSigned == s.isSigned && d.valueType == s.valueType && d.muxKind == s.muxKind &&
                          d.muxValue == s.muxValue && std::memcmp(&d.factor, &s.factor, sizeof s.factor) == 0 &&
                          std::memcmp(&d.offset, &s.offset, sizeof s.offset) == 0 &&
                          d.rawValue == sigcodec::ExtractBits(payload_, sigcodec::kDecodeBufferBytes, s.startBit,
                                                              s.bitLength, s.byteOrder != 0);
        if (!same) return;
    }
    if (at != kept) return;

    bool any = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SIGCODEC_Signal& s = all->signalList[i];
        auto chosen = plan.byName.find(FieldText(s.name, sizeof s.name));
        if (chosen == plan.byName.end()) continue;
        Field& f = fields[i];
        f.chosen = chosen->second;
        f.definition = DefinitionOf(plan.chosen[static_cast<std::size_t>(f.chosen)], s);
        any = true;
        // One chosen signal outside the multiplexing means that each frame stores something.
        // Otherwise only frames whose selector is listed do.
        if (multiplexer < 0 || s.muxKind != SIGCODEC_MUX_MULTIPLEXED) route.alwaysStores = true;
        else route.storingSelectors.push_back(s.muxValue);
    }
    if (!any) {
        route.way = Route::kRefused;
        return;
    }
    // A copy, as the list it comes from lies in message_ or full_, which later decoding
    // overwrites.
    if (multiplexer >= 0) route.muxDefinition = std::make_unique<SIGCODEC_Signal>(all->signalList[multiplexer]);
    route.fields = std::move(fields);
    route.multiplexer = multiplexer;
    const std::size_t parts = Parts();
    // byPart groups the chosen fields by part; partStart holds where each group begins, plus the
    // end. With two parts and fields 0, 2 and 3 belonging to parts 0, 1 and 0, byPart is 0, 3, 2
    // and partStart is 0, 2, 3.
    route.partStart.assign(parts + 1, 0);
    for (std::size_t k = 0; k < parts; ++k) {
        route.partStart[k] = static_cast<std::uint32_t>(route.byPart.size());
        for (std::size_t i = 0; i < route.fields.size(); ++i) {
            const int chosen = route.fields[i].chosen;
            if (chosen >= 0 && plan.chosen[static_cast<std::size_t>(chosen)].part == k)
                route.byPart.push_back(static_cast<std::uint16_t>(i));
        }
    }
    route.partStart[parts] = static_cast<std::uint32_t>(route.byPart.size());
    for (std::size_t k = 0; k < parts; ++k)
        if (route.partStart[k] != route.partStart[k + 1]) route.partMask |= PartBit(k);
    route.way = Route::kParallel;
}

// Takes a frame laid out as matrec::Build writes it. False means a record too short, no DBC handle
// or a frame without a chosen signal, not a full buffer.
bool CMatBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (length < matrec::kRecordSize || dbcHandle_ == 0) return false;
    const auto* r = static_cast<const std::uint8_t*>(record);
    SIGCODEC_CanFdFrame frame{};
    frame.id = recstore::GetLe32(r);
    frame.length = std::min<std::uint8_t>(r[matrec::kLength], 64);
    std::memcpy(frame.data, r + matrec::kData, 64);
    if (!AddFrame(frame, r[matrec::kFd] != 0, recstore::GetLe64(r + matrec::kRelative),
                  recstore::GetLe64(r + matrec::kAbsolute)))
        return false;
    // count_ is 1 here only for the first stored frame, the one record kept whole for PeekRecords.
    if (count_ == 1) std::memcpy(first_, r, matrec::kRecordSize);
    return true;
}

// The same path as AddRecord without a MAT record for each frame: only the first stored one is
// built. The payload is copied, so the buffer does not need the source bytes after the call.
bool CMatBuffer::AddSource(const std::uint8_t* source, bool v3, FrameBuild, const FrameBasis& basis) {
    if (dbcHandle_ == 0) return false;
    const SourceRecord record = v3 ? DecodeV3Record(source) : DecodeV2Record(source);
    // As the MAT record would hold it (matrec::Build).
    SIGCODEC_CanFdFrame frame;
    frame.reserved[0] = frame.reserved[1] = frame.reserved[2] = 0;
    const bool fd = v3 && (record.flags & kV3Fd);
    frame.id = (record.id & 0x1FFFFFFFu) |
               ((v3 ? record.flags & kV3Extended : record.flags & kV2Extended) ? matrec::kExtended : 0) |
               ((v3 ? record.flags & kV3Remote : record.flags & kV2Remote) ? matrec::kRemote : 0);
    frame.length = std::min<std::uint8_t>(record.length, 64);
    // Sizes known here copy without a loop; a classic frame's bytes beyond 8 are never read.
    if (fd) std::memcpy(frame.data, record.data, 64);
    else std::memcpy(frame.data, record.data, 8);
    if (!AddFrame(frame, fd, FrameOffset(record, basis), UtcMicros(record, basis.base))) return false;
    if (count_ == 1) matrec::Build(record, basis, first_);
    return true;
}

// Decodes the frame in order or queues it for the parts, notes it for the replay and hands over a
// full batch. True means that at least one chosen signal was queued, and only such frames raise
// count_.
bool CMatBuffer::AddFrame(const SIGCODEC_CanFdFrame& frame, bool fd, std::uint64_t relative, std::uint64_t absolute) {
    const std::uint8_t kind = fd ? SIGCODEC_KIND_CANFD : SIGCODEC_KIND_CAN;
    // Microseconds become seconds: 2500000 gives 2.5. A gridded buffer takes the absolute time
    // even when relative time is set.
    const double seconds = static_cast<double>(relativeTime_ && !gridded_ ? relative : absolute) * 0.000001;
    // The kind sits above the 32 identifier bits. The route key below adds the length from bit 40
    // for CAN FD payloads over 8 bytes, so 12-byte and 16-byte frames of one identifier learn
    // separate routes.
    const std::uint64_t frameKey = static_cast<std::uint64_t>(kind) << 32 | frame.id;
    const void* input = &frame;
    SIGCODEC_CanFrame classic;  // made only for the codec
    auto inOrder = [&](bool* decoded) {
        if (kind == SIGCODEC_KIND_CAN) {
            classic = SIGCODEC_CanFrame{};
            classic.id = frame.id;
            classic.length = std::min<std::uint8_t>(frame.length, 8);
            std::memcpy(classic.data, frame.data, 8);
            input = &classic;
        }
        return AnalyseInOrder(input, kind, frameKey, seconds, decoded);
    };
    ++seq_;
    bool stored = false, decoded = false;
    if (!routed_) {
        stored = inOrder(&decoded);
    } else {
        // Which message a frame decodes into follows from its identifier and
        // kind, and for a long CAN FD payload from its length.
        const std::uint64_t routeKey =
            frameKey | (kind == SIGCODEC_KIND_CANFD && frame.length > 8 ? std::uint64_t{frame.length} << 40 : 0);
        Route* route = routeKey == lastKey_ ? lastRoute_ : nullptr;
        // Frames of many identifiers take turns: the routes met lately are
        // at hand without a lookup.
        std::pair<std::uint64_t, Route*>& cached = routeCache_[(routeKey * 0x9E3779B97F4A7C15ull) >> 52];
        if (!route && cached.first == routeKey && cached.second) {
            route = cached.second;
            lastKey_ = routeKey;
            lastRoute_ = route;
        }
        if (!route) {
            std::unique_ptr<Route>& slot = routes_[routeKey];
            if (!slot) {
                // The first frame of a key is stored through the codec and then learnt from. route
                // stays null, so the switch below does not store the same frame a second time.
                slot = std::make_unique<Route>();
                stored = inOrder(&decoded);
                Learn(*slot, frame, kind, decoded);
            } else {
                route = slot.get();
            }
            lastKey_ = routeKey;
            lastRoute_ = slot.get();
            cached = {routeKey, slot.get()};
        }
        if (route) {
            switch (route->way) {
            case Route::kOrdered:
                stored = inOrder(&decoded);
                break;
            case Route::kRefused:
                break;
            case Route::kParallel: {
                // The payload as the codec assembles it: 8 bytes, or 64 of a long CAN FD frame.
                const std::uint8_t* payload = frame.data;
                const std::uint32_t bytes = kind == SIGCODEC_KIND_CAN || frame.length <= 8 ? 8 : 64;
                if (bytes == 64 && frame.length < 64) {
                    Payload(frame, kind, payload_);
                    payload = payload_;
                }
                if (route->alwaysStores) {
                    stored = true;
                } else {
                    // Stores reads the selector from a buffer of kDecodeBufferBytes, so a payload
                    // still in the frame is first copied out and padded.
                    if (payload != payload_) Payload(frame, kind, payload_);
                    stored = Stores(*route, payload_);
                }
                if (stored) {
                    Batch& batch = Collecting();
                    Entry& e = batch.entries.emplace_back();
                    e.route = route;
                    e.seconds = seconds;
                    // For a routed entry, first and count are a byte range of payloads; for one
                    // from AnalyseInOrder they are a range of ordered. StorePart tells them apart
                    // by the null route.
                    e.first = static_cast<std::uint32_t>(batch.payloads.size());
                    e.count = bytes;
                    e.parts = route->partMask;
                    batch.payloads.resize(e.first + bytes);
                    if (bytes == 8) std::memcpy(batch.payloads.data() + e.first, payload, 8);
                    else std::memcpy(batch.payloads.data() + e.first, payload, 64);
                }
                break;
            }
            }
        }
        Route& used = *lastRoute_;
        if (used.decodes && !used.transport) {
            // A route joins replay_ at its first frame since the last replay. With replayedSeq_ at
            // 100, one last used at 90 is added at frame 105; at frame 110 its lastSeq is 105, so
            // it is not added twice.
            if (used.lastSeq <= replayedSeq_) replay_.push_back(&used);
            used.lastSeq = seq_;
            used.lastKind = kind;
            // A route's frames are all of one kind: a classic one is replayed from its 8 bytes.
            used.last.id = frame.id;
            used.last.length = frame.length;
            if (kind == SIGCODEC_KIND_CAN) std::memcpy(used.last.data, frame.data, 8);
            else used.last = frame;
        }
    }
    // This may wait for the oldest batch and may throw a failure a job met with earlier frames, so
    // an exception here need not concern this frame.
    if (collecting_ && collecting_->entries.size() >= kBatch) Hand();
    if (!stored) return false;
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    ++count_;
    return true;
}

// Whatever index is asked for, the first stored record is the answer, as no other is kept. Bytes
// of out beyond kRecordSize stay untouched.
bool CMatBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t) const {
    if (count_ == 0) return false;
    std::memcpy(out, first_, std::min<std::uint32_t>(length, matrec::kRecordSize));
    return true;
}

// There is no text to hand out: the samples leave through RenderSet.
const char* CMatBuffer::Render() { return nullptr; }

// To be called after Settle only, since Store searches set_.variables without a lock. Store makes
// a series in fresh_ only when set_ lacks it, so no name is left behind by the merge.
void CMatBuffer::Gather() {
    // The nodes move, so the parts' pointers to their series stay good.
    for (auto& made : fresh_) set_.variables.merge(made);
}

// Gives the set to write, or null when no frame was stored or there is no DBC handle. The set
// stays the buffer's own and is emptied by the next Reset.
const MatVariableSet* CMatBuffer::RenderSet() {
    Settle();
    Gather();
    // The writer needs room of its own now; batches are made again when needed.
    batches_ -= spare_.size();
    spare_.clear();
    if (count_ == 0 || dbcHandle_ == 0) return nullptr;
    std::vector<std::string> trace;
    trace.reserve(set_.variables.size() + 1);
    trace.push_back(
        plat::Format("MatBuffer:%p varCount:%zu\n", static_cast<const void*>(&set_), set_.variables.size()));
    for (const auto& [name, series] : set_.variables)
        trace.push_back(plat::Format("Mat var:%s dataCount:%zu\n", name.c_str(), series.values.size()));
    TraceLines("CMatBuffer::GetData", __LINE__, trace);
    for (std::FILE* spill : set_.spills)
        if (std::fflush(spill) != 0) FX_TRACE("CMatBuffer::GetData", "spill flush failed\n");
    return &set_;
}

// Adds to what held already has, so that several buffers can be summed. The jobs raise stored
// without a lock, so they have to be settled before the counts are read.
void CMatBuffer::AddHeld(HeldByMessage& held) const {
    for (const auto& [name, plan] : plans_) {
        auto& [came, signals] = held[name];
        came = came || plan.came;
        for (const auto& [signal, index] : plan.byName) signals[signal] += plan.chosen[static_cast<std::size_t>(index)].stored;
    }
}

void CMatBuffer::ForgetHeld() {
    for (auto& [name, plan] : plans_) {
        plan.came = false;
        for (Chosen& c : plan.chosen) c.stored = 0;
    }
}

// Empties the buffer but leaves the came marks and stored counts, which ForgetHeld clears, so they
// add up over several files.
void CMatBuffer::Reset() {
    Settle();
    Gather();
    count_ = 0;
    // The series stay in the map, empty, because the chosen signals keep pointers to them.
    for (auto& [name, series] : set_.variables) {
        series.times.clear();
        series.values.clear();
        series.spilled.clear();
    }
    CloseSpill();
}

// ---- CExportForMAT -----------------------------------------------------------

namespace {
// Read when a buffer is created, so a change reaches only buffers made after it. Each buffer gets
// the whole amount.
std::atomic<std::size_t> matMemoryBudget{CMatBuffer::kDefaultMemoryBudget};
}  // namespace

void SetMatMemoryBudget(std::size_t bytes) { matMemoryBudget = bytes; }

int CExportForMAT::Init(const FrameXportParams& params) {
    if (IsInitialised()) return 0;
    if (params.dbcHandle == 0) {
        const std::wstring message = XportSettings::Instance().GetString(kMsgNoDbcHandle);
        XportNotifier::Instance().Notify(message);
        FX_TRACE("CExportForMAT::Init", "no DBC handle, nothing to decode with\n");
        return kXportDbcMissing;
    }
    // The messages the codec holds: a chosen one it lacks is named so, not as
    // one that never came.
    knownMessages_.clear();
    auto message = std::make_unique<SIGCODEC_Message>();
    for (bool more = SIGCODEC_GetFirstMessage(params.dbcHandle, message.get()) == 1; more;
         more = SIGCODEC_GetNextMessage(params.dbcHandle, message.get()) == 1)
        knownMessages_.emplace(FieldText(message->name, sizeof message->name));
    // Buffers from an earlier run count anew, or their old samples would make a signal look held
    // in this one.
    for (CMatBuffer* mat : matBuffers_)
        if (mat) mat->ForgetHeld();
    return CExport::Init(params);
}

// Lists the chosen signals of which no channel stored a sample. Each starts at zero, so it is
// listed even when no buffer exists. With 0 samples on one channel and 20 on another the sum is
// 20, and the signal is left out.
ChosenHeld CExportForMAT::Chosen() const {
    CMatBuffer::HeldByMessage held;
    for (const auto& [message, signals] : Params().selectedSignals)
        for (const std::string& signal : signals) held[message].second[signal] = 0;
    // A message came when it came on any channel; a signal is held when any channel's file holds it.
    for (const CMatBuffer* mat : matBuffers_)
        if (mat) mat->AddHeld(held);
    ChosenHeld chosen;
    for (const auto& [message, state] : held) {
        ChosenHeld::Message m{message, {}, knownMessages_.count(message) != 0, state.first};
        for (const auto& [signal, samples] : state.second)
            if (samples == 0) m.absent.push_back(signal);
        if (!m.absent.empty()) chosen.messages.push_back(std::move(m));
    }
    return chosen;
}

// out must hold kRecordSize bytes; zeroing them first leaves kFd and the data beyond 8 bytes at
// zero for classic frames. The two source versions have their own flag bits, so v3 picks the
// masks.
void matrec::Build(const SourceRecord& record, const FrameBasis& basis, std::uint8_t* out) {
    std::memset(out, 0, matrec::kRecordSize);
    const bool v3 = record.v3;
    std::uint32_t id = record.id & 0x1FFFFFFFu;
    if (v3 ? record.flags & kV3Extended : record.flags & kV2Extended) id |= matrec::kExtended;
    if (v3 ? record.flags & kV3Remote : record.flags & kV2Remote) id |= matrec::kRemote;
    recstore::PutLe32(out, id);
    out[matrec::kLength] = record.length;
    if (v3 && (record.flags & kV3Fd)) {
        out[matrec::kFdFlags] =
            static_cast<std::uint8_t>((record.flags & kV3Brs ? 1 : 0) | (record.flags & kV3Esi ? 2 : 0));
        std::memcpy(out + matrec::kData, record.data, 64);
        out[matrec::kFd] = 1;
    } else {
        std::memcpy(out + matrec::kData, record.data, 8);
    }
    recstore::PutLe64(out + matrec::kRelative, FrameOffset(record, basis));
    // UTC for either version, as a version-3 record holds it: a version-2
    // frame is not put eight hours after a version-3 one of the same moment.
    recstore::PutLe64(out + matrec::kAbsolute, UtcMicros(record, basis.base));
}

bool CExportForMAT::Admits(const SourceRecord& record) {
    // Digital inputs have lines of their own.
    return record.Kind() == kKindDigitalInput || RefusesAllButMessageFrames(record);
}

bool CExportForMAT::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if (!Admits(record)) return false;
    // Both converters build in rec_, so each conversion overwrites the record before it.
    matrec::Build(record, Basis(), rec_);
    *out = OutputRecord(rec_);
    return true;
}

bool CExportForMAT::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if (!Admits(record)) return false;
    matrec::Build(record, Basis(), rec_);
    *out = OutputRecord(rec_);
    return true;
}

// out keeps the caller's value when there is no channel, no buffer or no such record. For a signal
// buffer the index makes no difference.
void CExportForMAT::GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) {
    CChannelBuffer* channel = CurrentChannel();
    std::uint8_t first[matrec::kRecordSize];
    if (channel && channel->HasBuffer() && channel->Buffer()->PeekRecords(first, matrec::kRecordSize, index))
        *out = recstore::GetLe64(first + matrec::kRelative);
}

bool CExportForMAT::OpenOutputFile(const std::wstring& folder) {
    const bool input = CurrentIsDigitalInput();
    if (!OpenChannelFile(folder, input ? L".txt" : kMatRow.extension)) return false;
    if (!input) {
        LendWorkers(CurrentHandle());
    }
    return true;
}

void CExportForMAT::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    std::unique_ptr<IBuffer> buffer;
    if (kind == kKindDigitalInput) {
        // The samples are kept as MAT records, one line each: a signal
        // renderer would take none of them (no DBC message is a digital
        // input), and the file of the inputs would stay empty.
        buffer = std::make_unique<CDIBuffer>(std::make_unique<CGeneralBuffer>(RecordSize()), RecordSize(), ExportType());
        UsePlainHandle(*this, slot);
    } else {
        auto mat = std::make_unique<CMatBuffer>(params.dbcHandle, params.duplicateSignals != 0, params.selectedSignals,
                                                matMemoryBudget.load(), params.matStep != 0);
        // A plain pointer beside the owner, as InstallBuffer takes the buffer itself. WriteHeld
        // knows a signal slot by this entry.
        matBuffers_[static_cast<std::size_t>(slot)] = mat.get();
        buffer = std::move(mat);
    }
    InstallBuffer(slot, kind, params, std::move(buffer));
}

// Slots without a signal buffer go to the base class. For the others mayWriteBehind is not used:
// pending writes are drained, then the set goes out in one call. A null set counts as success.
bool CExportForMAT::WriteHeld(CChannelBuffer& channel, int handle, bool mayWriteBehind) {
    CMatBuffer* mat = matBuffers_[static_cast<std::size_t>(channel.Slot())];
    if (!mat) return CExport::WriteHeld(channel, handle, mayWriteBehind);
    const MatVariableSet* set = mat->RenderSet();
    if (!set) return true;
    // One write of the whole set, after the text written behind.
    if (!DrainWrites() || !AnnounceWrite(handle, 1)) return false;
    int error = 0;
    if (!Writer().WriteMat(handle, *set, &error)) return MarkCut(handle, error);
    return true;
}

namespace {

// The level in bit 0 of the identifier at 0, whose kind bits the MAT record
// does not keep (every record of the slot is a sample); the relative time at
// 80, in relative milliseconds as the other binary formats' input files.
bool ReadMatDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    if (size < matrec::kRecordSize) return false;
    // Keeps the low 29 bits and sets bit 29: 0x80000001 gives 0x20000001.
    out->word = 0x20000000u | (LoadLe32(record) & 0x1FFFFFFFu);
    out->time = LoadLe64(record + matrec::kRelative);
    return true;
}

}  // namespace

const ExportRow kMatRow{kExportMat, L".mat", kExportHandleMat, MakeExporter<CExportForMAT>, {ReadMatDiSample}};

}  // namespace framexport
