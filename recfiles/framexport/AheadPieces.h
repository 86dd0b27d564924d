#pragma once
// The pieces of a renderer's batch that the run's workers render ahead of the
// Render: the renderer posts a piece as soon as its records are complete, and
// at the Render only collects the pieces' text, in order. Each piece renders
// into a block of text room taken when it starts; a block comes back when the
// text it holds is written (or dropped), so that the room held follows what
// is rendered and not yet written, whatever the workers' pace. Given the run's
// memory, the blocks are borrowed from its shelf and go back there with the
// renderer, and the most the pieces may hold is reserved in its ledger.
#include "recfiles/framexport/OutputWriter.h"
#include "platform/RawArea.h"
#include "platform/WorkerPool.h"
#include "recfiles/framexport/RunMemory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace framexport {

// Text of a renderer's pieces lent to be written beyond which it posts no
// more pieces until some of it is written.
inline constexpr std::uint64_t kMostTextLent = std::uint64_t{8} << 20;

// Owner: the renderer whose pieces they are. Its RenderPiece(Spec&,
// plat::RawArea<char>& area) renders a piece into `area` from its start,
// growing it as needed (the bytes written so far kept), and returns the bytes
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
        for (std::unique_ptr<Block>& block : blocks_) memory_->GiveBack(std::move(block->text));
        if (!resting_) memory_->Unreserve(reserved_);
    }
    AheadPieces(const AheadPieces&) = delete;
    AheadPieces& operator=(const AheadPieces&) = delete;

    // The workers that render the pieces; only while no piece is posted.
    void SetPool(plat::WorkerPool* pool) { pool_ = pool; }
    // The text lent beyond which no more pieces are posted (kMostTextLent by default).
    void SetMostLent(std::uint64_t bytes) { mostLent_ = bytes; }
    // Only before the first piece: the blocks come from the run's shelf, and
    // what they may hold is reserved there: the text lent at its most, one
    // batch collected beyond it and the next one posted (`batchRoom` each).
    void UseMemory(RunMemory* memory, std::uint64_t batchRoom) {
        if (memory_ || !memory || !blocks_.empty()) return;
        memory_ = memory;
        reserved_ = mostLent_ + 2 * batchRoom;
        memory_->Reserve(reserved_);
    }
    bool On() const { return pool_ != nullptr; }
    std::uint32_t Posted() const { return posted_; }

    // The spec of the next piece, to fill in before Post.
    Spec& Next() {
        if (posted_ == pieces_.size()) pieces_.push_back(std::make_unique<Piece>());
        return pieces_[posted_]->spec;
    }
    // Posts the next piece; `room`: the text room it is expected to take.
    // While more text than the most lent waits to be written, waits until
    // some of it is: the text ahead of the file holds memory.
    void Post(std::size_t room) {
        if (lettingGo_) {  // written only on this thread
            std::lock_guard lock(blockMutex_);
            lettingGo_ = false;
            if (resting_) memory_->Reserve(reserved_);
            resting_ = false;
        }
        // The lock only when the text lent is at its most: the workers take
        // blocks under it, and the placing thread should not queue for it.
        if (lentBytes_.load(std::memory_order_relaxed) >= mostLent_) {
            if (memory_) memory_->ReportWait();
            std::unique_lock lock(blockMutex_);
            written_.wait(lock, [this] {
                return lent_.empty() || lentBytes_.load(std::memory_order_relaxed) < mostLent_;
            });
        }
        Piece& piece = *pieces_[posted_++];
        piece.set = this;
        piece.room = room;
        piece.block = nullptr;  // taken when it is rendered: a piece waiting holds no room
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
            if (piece.used != 0) slices.push_back({piece.block->text.data(), static_cast<std::uint32_t>(piece.used)});
            length += piece.used;
        }
        std::lock_guard lock(blockMutex_);
        Lent& lent = lent_.emplace_back();
        lent.tag = ++lastTag_;
        lent.bytes = length;
        lentBytes_.store(lentBytes_.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
        for (std::uint32_t p = 0; p < posted_; ++p) lent.blocks.push_back(pieces_[p]->block);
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
        for (std::uint32_t p = 0; p < posted_; ++p) free_.push_back(pieces_[p]->block);
        posted_ = 0;
    }
    // The text of the Collect of that tag is written (or dropped): its room
    // is free again. Any thread.
    void Reclaim(std::uint64_t tag) {
        std::vector<std::unique_ptr<Block>> going;
        bool rests = false;
        {
            std::lock_guard lock(blockMutex_);
            auto it = lent_.begin();
            while (it != lent_.end() && it->tag != tag) ++it;
            if (it == lent_.end()) return;
            if (lettingGo_) {
                for (Block* block : it->blocks) going.push_back(Detach(block));
            } else {
                free_.insert(free_.end(), it->blocks.begin(), it->blocks.end());
            }
            lentBytes_.store(lentBytes_.load(std::memory_order_relaxed) - it->bytes, std::memory_order_relaxed);
            lent_.erase(it);
            rests = lettingGo_ && Rests();
        }
        GiveBack(going);
        if (rests) memory_->Unreserve(reserved_);
        written_.notify_all();
    }
    // Between pieces (none posted), when the renderer's output closed: its
    // blocks go back to the run's shelf, those lent as soon as they are
    // written, until it posts again. A renderer whose file is done, waiting
    // for its turn to be told or for the next file, holds none of them, nor
    // its reserve once nothing it lent waits to be written.
    void LetGo() {
        if (!memory_ || posted_ != 0) return;
        std::vector<std::unique_ptr<Block>> going;
        bool rests = false;
        {
            std::lock_guard lock(blockMutex_);
            lettingGo_ = true;
            for (Block* block : free_) going.push_back(Detach(block));
            free_.clear();
            rests = Rests();
        }
        GiveBack(going);
        if (rests) memory_->Unreserve(reserved_);
    }

private:
    struct Block {
        plat::RawArea<char> text;
    };
    struct Lent {
        std::uint64_t tag = 0;
        std::uint64_t bytes = 0;
        std::vector<Block*> blocks;
    };
    static constexpr std::uint32_t kQueued = 1, kDone = 2;
    // A piece of a batch, rendered by a worker (or by its owner, waiting for it).
    struct Piece final : plat::WorkerPool::Job {
        AheadPieces* set = nullptr;
        Spec spec;
        std::size_t room = 0;
        Block* block = nullptr;
        std::size_t used = 0;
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
    // Takes the block out of those it owns; under blockMutex_.
    std::unique_ptr<Block> Detach(Block* block) {
        auto it = std::find_if(blocks_.begin(), blocks_.end(),
                               [block](const std::unique_ptr<Block>& b) { return b.get() == block; });
        std::unique_ptr<Block> owned = std::move(*it);
        blocks_.erase(it);
        return owned;
    }
    void GiveBack(std::vector<std::unique_ptr<Block>>& going) {
        for (std::unique_ptr<Block>& block : going) memory_->GiveBack(std::move(block->text));
    }

    void Render(Piece& piece) {
        if (!piece.block) piece.block = Take(piece.room);
        plat::RawArea<char>& area = piece.block->text;
        const std::size_t before = area.size();
        if (before < piece.room) area.Resize(piece.room, 0);
        piece.used = owner_.RenderPiece(piece.spec, area);
        if (memory_ && area.size() != before) memory_->Regrown(before, area.size());
    }
    // The smallest free block with room enough (pieces cut short keep to
    // small blocks), or a new one.
    Block* Take(std::size_t room) {
        {
            std::lock_guard lock(blockMutex_);
            std::size_t best = free_.size();
            for (std::size_t i = 0; i < free_.size(); ++i)
                if (free_[i]->text.size() >= room &&
                    (best == free_.size() || free_[i]->text.size() < free_[best]->text.size()))
                    best = i;
            if (best != free_.size()) {
                Block* block = free_[best];
                free_[best] = free_.back();
                free_.pop_back();
                return block;
            }
        }
        // A new block is made outside the lock: the others take and give back theirs meanwhile.
        auto made = std::make_unique<Block>();
        if (memory_) made->text = memory_->Borrow(room);
        else made->text.Resize(room);
        Block* block = made.get();
        std::lock_guard lock(blockMutex_);
        blocks_.push_back(std::move(made));
        return block;
    }

    Owner& owner_;
    plat::WorkerPool* pool_ = nullptr;
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::uint32_t posted_ = 0;
    std::mutex blockMutex_;  // the blocks: the workers take them, the writing thread gives them back
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<Block*> free_;
    std::condition_variable written_;  // some text lent is written
    std::deque<Lent> lent_;            // the text of each Collect not yet answered
    // Its bytes: changed under blockMutex_, read without it by Post.
    std::atomic<std::uint64_t> lentBytes_{0};
    std::uint64_t lastTag_ = 0;
    std::uint64_t mostLent_ = kMostTextLent;
    RunMemory* memory_ = nullptr;
    std::uint64_t reserved_ = 0;
    // Set by LetGo, cleared by Post (both on the placing thread), under blockMutex_.
    bool lettingGo_ = false;
    // The reserve given back (Rest), taken again by the next Post; under blockMutex_.
    bool resting_ = false;
};

}  // namespace framexport
