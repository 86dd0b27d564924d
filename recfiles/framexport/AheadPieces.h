#pragma once
// The pieces of a renderer's batch that the run's workers render ahead of the
// Render: the renderer posts a piece as soon as its records are complete, and
// at the Render only collects the pieces' text, in order. Each piece renders
// into blocks of text taken as it fills them; a block comes back when the
// text it holds is written (or dropped), so that the room held follows what
// is rendered and not yet written, whatever the workers' pace. The blocks
// are the run's (RunMemory::TakeBlocks), all of one size: they go back to the
// run with the renderer and serve the next file's renderers whatever the
// lengths of their pieces, and the most the pieces may hold is reserved in
// the run's ledger. Without the run's memory a renderer keeps blocks of its own.
#include "recfiles/framexport/OutputWriter.h"
#include "platform/WorkerPool.h"
#include "recfiles/framexport/RunMemory.h"
#include "recfiles/framexport/TextOut.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace framexport {

// Text of a renderer's pieces lent to be written beyond which it posts no
// more pieces until some of it is written.
inline constexpr std::uint64_t kMostTextLent = std::uint64_t{8} << 20;

// Where a piece's text goes: blocks filled to their end one after the other
// (they are written one after the other, as slices); a line that does not fit
// in what is left of one goes on in the next.
class BlockText {
public:
    using NextBlock = char* (*)(void* context);
    BlockText(NextBlock next, void* context) : next_(next), context_(context) {}

    // Room for the next line, of at most `longest` bytes: the rest of the
    // block where that much is left, else `spare` (at least `longest`
    // bytes), whose bytes Took puts into the rest of the block and the next.
    TextOut Line(std::size_t longest, char* spare) {
        if (at_ == end_) Next();
        if (static_cast<std::size_t>(end_ - at_) >= longest) return TextOut(at_, static_cast<std::size_t>(end_ - at_));
        spare_ = spare;
        return TextOut(spare, longest);
    }
    // The line given room by the last Line was written to `out`.
    void Took(const TextOut& out) {
        if (!spare_) {
            at_ += out.Size();
            return;
        }
        const char* from = spare_;
        spare_ = nullptr;
        for (std::size_t left = out.Size(); left != 0;) {
            if (at_ == end_) Next();
            const std::size_t part = std::min(left, static_cast<std::size_t>(end_ - at_));
            std::memcpy(at_, from, part);
            at_ += part;
            from += part;
            left -= part;
        }
    }
    // The bytes written, and those of them in the last block.
    std::size_t Bytes() const { return full_ + LastBytes(); }
    std::size_t LastBytes() const { return static_cast<std::size_t>(at_ - begin_); }

private:
    void Next() {
        full_ += LastBytes();
        begin_ = at_ = next_(context_);
        end_ = begin_ + RunMemory::kBlockBytes;
    }

    NextBlock next_;
    void* context_;
    char* begin_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
    const char* spare_ = nullptr;  // the line went there
    std::size_t full_ = 0;         // bytes of the blocks before the last
};

// Owner: the renderer whose pieces they are. Its RenderPiece(Spec&,
// BlockText& text) renders a piece into `text` and returns the bytes
// written; it runs on any thread and reads nothing the placing thread writes
// meanwhile. Spec: what the renderer needs to know of a piece; kept with the
// piece from batch to batch (it may hold room of its own).
template <typename Owner, typename Spec>
class AheadPieces {
public:
    explicit AheadPieces(Owner& owner) : owner_(owner) {}
    ~AheadPieces() {
        Settle();
        if (!memory_) return;
        for (const Lent& lent : lent_) free_.insert(free_.end(), lent.blocks.begin(), lent.blocks.end());
        memory_->GiveBackBlocks(free_);
        if (run_ && !resting_) memory_->Unreserve(reserved_);
    }
    AheadPieces(const AheadPieces&) = delete;
    AheadPieces& operator=(const AheadPieces&) = delete;

    // The workers that render the pieces; only while no piece is posted.
    void SetPool(plat::WorkerPool* pool) {
        pool_ = pool;
        if (pool_ && !memory_) {
            own_ = std::make_unique<RunMemory>();
            memory_ = own_.get();
        }
    }
    // The text lent beyond which no more pieces are posted (kMostTextLent by default).
    void SetMostLent(std::uint64_t bytes) { mostLent_ = bytes; }
    // Only before the first piece: the blocks come from the run's shelf, and
    // what they may hold is reserved there: the text lent at its most, one
    // batch collected beyond it and the next one posted (`batchRoom` each).
    void UseMemory(RunMemory* memory, std::uint64_t batchRoom) {
        if (run_ || !memory || posted_ != 0 || !lent_.empty() || !free_.empty()) return;
        memory_ = memory;
        own_.reset();
        run_ = true;
        reserved_ = mostLent_ + 2 * batchRoom;
        memory_->Reserve(reserved_);
    }
    bool On() const { return pool_ != nullptr; }
    std::uint32_t Posted() const { return posted_; }

    // The spec of the next piece, to fill in before Post.
    Spec& Next() {
        if (posted_ == pieces_.size()) {
            pieces_.push_back(std::make_unique<Piece>());
            // Its blocks are listed on the workers: the list is made here.
            pieces_.back()->blocks.reserve(kListedBlocks);
        }
        return pieces_[posted_]->spec;
    }
    // Posts the next piece. While more text than the most lent waits to be
    // written, waits until some of it is: the text ahead of the file holds memory.
    void Post() {
        if (lettingGo_) {  // written only on this thread
            std::lock_guard lock(blockMutex_);
            lettingGo_ = false;
            if (resting_) memory_->Reserve(reserved_);
            resting_ = false;
        }
        // The lock only when the text lent is at its most: the workers take
        // blocks under it, and the placing thread should not queue for it.
        if (lentBytes_.load(std::memory_order_relaxed) >= mostLent_) {
            if (run_) memory_->ReportWait();
            std::unique_lock lock(blockMutex_);
            written_.wait(lock, [this] {
                return lent_.empty() || lentBytes_.load(std::memory_order_relaxed) < mostLent_;
            });
        }
        Piece& piece = *pieces_[posted_++];
        piece.set = this;
        piece.used = 0;
        piece.state.store(kQueued, std::memory_order_relaxed);
        // The piece itself goes to the workers: pieces_ may grow meanwhile.
        pool_->Post(piece);
    }
    // Waits until the first n pieces posted are rendered.
    void Await(std::uint32_t n) {
        for (std::uint32_t p = 0; p < n && p < posted_; ++p) pool_->WaitWhile(pieces_[p]->state, kQueued);
    }
    // Waits for each piece in order; a piece for which redo(spec) says so is
    // rendered again here. Their text goes to `slices`, their blocks stay
    // lent until Reclaim(LastTag()); the pieces are forgotten. Returns the bytes.
    template <typename Redo>
    std::uint64_t Collect(TextSlices& slices, Redo&& redo) {
        slices.clear();
        std::uint64_t length = 0;
        for (std::uint32_t p = 0; p < posted_; ++p) {
            Piece& piece = *pieces_[p];
            pool_->WaitWhile(piece.state, kQueued);
            if (redo(piece.spec)) Render(piece);
            for (std::size_t b = 0; b < piece.blocks.size(); ++b) {
                const bool last = b + 1 == piece.blocks.size();
                const std::size_t bytes = last ? piece.lastBytes : RunMemory::kBlockBytes;
                if (bytes != 0) slices.push_back({piece.blocks[b], static_cast<std::uint32_t>(bytes)});
            }
            length += piece.used;
        }
        std::lock_guard lock(blockMutex_);
        Lent& lent = lent_.emplace_back();
        lent.tag = ++lastTag_;
        lent.bytes = length;
        lentBytes_.store(lentBytes_.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
        for (std::uint32_t p = 0; p < posted_; ++p) {
            std::vector<char*>& blocks = pieces_[p]->blocks;
            lent.blocks.insert(lent.blocks.end(), blocks.begin(), blocks.end());
            blocks.clear();
        }
        posted_ = 0;
        return length;
    }
    // The tag of the last Collect.
    std::uint64_t LastTag() const { return lastTag_; }
    // Forgets the pieces, once rendered; what they rendered is dropped.
    void Settle() {
        if (!pool_ || posted_ == 0) return;
        Await(posted_);
        std::lock_guard lock(blockMutex_);
        for (std::uint32_t p = 0; p < posted_; ++p) {
            std::vector<char*>& blocks = pieces_[p]->blocks;
            free_.insert(free_.end(), blocks.begin(), blocks.end());
            blocks.clear();
        }
        posted_ = 0;
    }
    // The text of the Collect of that tag is written (or dropped): its room
    // is free again. Any thread.
    void Reclaim(std::uint64_t tag) {
        std::vector<char*> going;
        bool rests = false;
        {
            std::lock_guard lock(blockMutex_);
            auto it = lent_.begin();
            while (it != lent_.end() && it->tag != tag) ++it;
            if (it == lent_.end()) return;
            if (lettingGo_) going.swap(it->blocks);
            else free_.insert(free_.end(), it->blocks.begin(), it->blocks.end());
            lentBytes_.store(lentBytes_.load(std::memory_order_relaxed) - it->bytes, std::memory_order_relaxed);
            lent_.erase(it);
            rests = lettingGo_ && Rests();
        }
        memory_->GiveBackBlocks(going);
        if (rests) memory_->Unreserve(reserved_);
        written_.notify_all();
    }
    // Between pieces (none posted), when the renderer's output closed: its
    // blocks go back to the run's shelf, those lent as soon as they are
    // written, until it posts again. A renderer whose file is done, waiting
    // for its turn to be told, or for the next file, holds none of them, nor
    // its reserve once nothing it lent waits to be written.
    void LetGo() {
        if (!run_ || posted_ != 0) return;
        std::vector<char*> going;
        bool rests = false;
        {
            std::lock_guard lock(blockMutex_);
            lettingGo_ = true;
            going.swap(free_);
            rests = Rests();
        }
        memory_->GiveBackBlocks(going);
        if (rests) memory_->Unreserve(reserved_);
    }

private:
    struct Lent {
        std::uint64_t tag = 0;
        std::uint64_t bytes = 0;
        std::vector<char*> blocks;
    };
    static constexpr std::uint32_t kQueued = 1, kDone = 2;
    // Blocks a piece's list has room for from the start (a piece of whole
    // records of a hand-over takes some tens).
    static constexpr std::size_t kListedBlocks = 64;
    // Blocks taken from the run at a time when the renderer has none free.
    static constexpr std::size_t kTakenAtOnce = 16;
    // A piece of a batch, rendered by a worker (or by its owner, waiting for it).
    struct Piece final : plat::WorkerPool::Job {
        AheadPieces* set = nullptr;
        Spec spec;
        std::vector<char*> blocks;  // its text, in order: all full but the last
        std::size_t filled = 0;     // blocks the render going on has come to
        std::size_t used = 0;       // bytes
        std::size_t lastBytes = 0;  // bytes of the last block
        std::atomic<std::uint32_t> state{0};
        void Run() override {
            set->Render(*this);
            state.store(kDone, std::memory_order_release);
            plat::WorkerPool::Done(state);
        }
    };

    // Letting go and nothing lent: the reserve goes until the next Post, given
    // back by the caller once its blocks are (held never above what is
    // reserved); under blockMutex_.
    bool Rests() {
        if (resting_ || !lent_.empty()) return false;
        resting_ = true;
        return true;
    }

    // Rendered again, a piece fills the blocks it had first; those it no longer fills are free.
    void Render(Piece& piece) {
        piece.filled = 0;
        BlockText text(&NextBlockOf, &piece);
        piece.used = owner_.RenderPiece(piece.spec, text);
        piece.lastBytes = text.LastBytes();
        if (piece.filled == piece.blocks.size()) return;
        std::lock_guard lock(blockMutex_);
        free_.insert(free_.end(), piece.blocks.begin() + static_cast<std::ptrdiff_t>(piece.filled), piece.blocks.end());
        piece.blocks.resize(piece.filled);
    }
    static char* NextBlockOf(void* context) {
        Piece& piece = *static_cast<Piece*>(context);
        if (piece.filled == piece.blocks.size()) piece.blocks.push_back(piece.set->Take());
        return piece.blocks[piece.filled++];
    }
    // A free block of the renderer's, else some of the run's.
    char* Take() {
        std::lock_guard lock(blockMutex_);
        if (free_.empty()) memory_->TakeBlocks(kTakenAtOnce, free_);
        char* block = free_.back();
        free_.pop_back();
        return block;
    }

    Owner& owner_;
    plat::WorkerPool* pool_ = nullptr;
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::uint32_t posted_ = 0;
    std::mutex blockMutex_;  // the blocks: the workers take them, the writing thread gives them back
    std::vector<char*> free_;
    std::condition_variable written_;  // some text lent is written
    std::deque<Lent> lent_;            // the text of each Collect not yet answered
    // Its bytes: changed under blockMutex_, read without it by Post.
    std::atomic<std::uint64_t> lentBytes_{0};
    std::uint64_t lastTag_ = 0;
    std::uint64_t mostLent_ = kMostTextLent;
    RunMemory* memory_ = nullptr;       // where its blocks come from
    std::unique_ptr<RunMemory> own_;    // without the run's
    bool run_ = false;                  // memory_ is the run's: what it may hold is reserved there
    std::uint64_t reserved_ = 0;
    // Set by LetGo, cleared by Post (both on the placing thread), under blockMutex_.
    bool lettingGo_ = false;
    // The reserve given back (Rest), taken again by the next Post; under blockMutex_.
    bool resting_ = false;
};

}  // namespace framexport
