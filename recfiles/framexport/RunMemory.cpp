#include "recfiles/framexport/RunMemory.h"

#include <algorithm>
#include <utility>

namespace framexport {

std::size_t RunMemory::SizeClass(std::size_t bytes) {
    // Eight sizes between two powers of two: requests a little apart (a
    // piece a few lines longer, a line room learned a little larger) are
    // served by the same areas, for at most an eighth more room.
    std::size_t step = kPage;
    while (step * 16 <= bytes) step *= 2;
    return (bytes + step - 1) / step * step;
}

plat::RawArea<char> RunMemory::Borrow(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    std::lock_guard lock(mutex_);
    // Not much larger: a read area lent for a piece of text would hold megabytes for kilobytes.
    const std::size_t most = 2 * bytes + kSlack;
    std::size_t best = shelf_.size();
    for (std::size_t i = 0; i < shelf_.size(); ++i) {
        const std::size_t size = shelf_[i].size();
        if (size >= bytes && size <= most && (best == shelf_.size() || size < shelf_[best].size())) best = i;
    }
    plat::RawArea<char> area;
    if (best != shelf_.size()) {
        area = std::move(shelf_[best]);
        shelf_.erase(shelf_.begin() + static_cast<std::ptrdiff_t>(best));  // the rest stay oldest first
        shelved_ -= area.size();
        area.Open();
    } else {
        const std::size_t size = SizeClass(bytes);
        MakeRoom(size);
        // Made and freed on any thread: mapped, so that a freed area is the system's again.
        area.MapFromSystem();
        area.Resize(size);
        made_ += area.size();
    }
    held_ += area.size();
    Note();
    return area;
}

void RunMemory::MakeRoom(std::uint64_t bytes) {
    // Areas the shelf could not lend give way to the bytes just taken where
    // the run would keep more than it ever kept: what it keeps grows only
    // when it holds more, not with the files it saw. Only as many as that,
    // and those too small for this request first: a short piece's area
    // dropping a whole piece's would have the next piece map its area afresh.
    const auto over = [&] { return held_ + shelved_ + bytes > mostKept_; };
    for (auto it = shelf_.begin(); it != shelf_.end() && over();) {
        if (it->size() >= bytes) {
            ++it;
            continue;
        }
        shelved_ -= it->size();
        it = shelf_.erase(it);
    }
    std::size_t drop = 0;
    for (; drop < shelf_.size() && over(); ++drop) shelved_ -= shelf_[drop].size();
    shelf_.erase(shelf_.begin(), shelf_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void RunMemory::GiveBack(plat::RawArea<char>&& area) {
    if (area.size() == 0) return;
    std::lock_guard lock(mutex_);
    held_ -= area.size();
    // The shelf keeps a few areas for the files to come, never more than the
    // run ever reserved: beyond that an area goes back to the allocator.
    // What the renderers reserve is what they may hold at their most, far
    // more than they take: a shelf that kept all of it would hold it all.
    if (shelved_ + area.size() > std::min<std::uint64_t>(mostBound_, kShelfBytes)) return;
    shelved_ += area.size();
    // Nobody may touch it while it waits: what still writes into it would
    // write into the next borrower's text.
    area.Shut();
    shelf_.push_back(std::move(area));
    mostShelved_ = std::max(mostShelved_, shelved_);
}

void RunMemory::TakeBlocks(std::size_t count, std::vector<char*>& into) {
    std::lock_guard lock(mutex_);
    const std::size_t kept = std::min(count, freeBlocks_.size());
    for (std::size_t b = 0; b < kept; ++b) {
        char* block = freeBlocks_.back();
        freeBlocks_.pop_back();
        plat::FenceRoom(block, kBlockBytes, kBlockBytes);
        into.push_back(block);
    }
    shelved_ -= kept * kBlockBytes;
    // The shelf holds no more: the run holds more text than it ever did.
    // Blocks never lent before are made as they are first lent; their slab
    // is mapped a few at a time.
    for (std::size_t b = kept; b < count; ++b) {
        if (freshLeft_ == 0) {
            plat::RawArea<char> slab;
            slab.MapFromSystem();
            slab.Resize(kSlabBlocks * kBlockBytes);
            plat::FenceRoom(slab.data(), 0, slab.size());
            fresh_ = slab.data();
            freshLeft_ = kSlabBlocks;
            slabs_.push_back(std::move(slab));
        }
        plat::FenceRoom(fresh_, kBlockBytes, kBlockBytes);
        into.push_back(fresh_);
        fresh_ += kBlockBytes;
        --freshLeft_;
        made_ += kBlockBytes;
        blocksMade_ += kBlockBytes;
    }
    held_ += count * kBlockBytes;
    Note();
}

void RunMemory::GiveBackBlocks(const std::vector<char*>& blocks) {
    if (blocks.empty()) return;
    std::lock_guard lock(mutex_);
    for (char* block : blocks) {
        // Nobody may touch it while it waits: what still writes into it would
        // write into the next borrower's text.
        plat::FenceRoom(block, 0, kBlockBytes);
        freeBlocks_.push_back(block);
    }
    held_ -= blocks.size() * kBlockBytes;
    shelved_ += blocks.size() * kBlockBytes;
    // The blocks stay for the next files' text; an area on the shelf (a
    // lane's read area, given back as the run ends) gives way to them.
    const std::uint64_t most = std::min<std::uint64_t>(mostBound_, kShelfBytes);
    std::size_t drop = 0;
    for (; drop < shelf_.size() && shelved_ > most; ++drop) shelved_ -= shelf_[drop].size();
    shelf_.erase(shelf_.begin(), shelf_.begin() + static_cast<std::ptrdiff_t>(drop));
    mostShelved_ = std::max(mostShelved_, shelved_);
}

plat::RawArea<char> RunMemory::LendTable(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    std::lock_guard lock(mutex_);
    std::size_t best = tables_.size();
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const std::size_t size = tables_[i].size();
        if (size >= bytes && (best == tables_.size() || size < tables_[best].size())) best = i;
    }
    plat::RawArea<char> table;
    if (best != tables_.size()) {
        table = std::move(tables_[best]);
        tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(best));
        table.Open();
        return table;
    }
    // Tables of an earlier run's smaller batches serve none of this run's.
    const std::size_t size = SizeClass(bytes);
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(), [&](const plat::RawArea<char>& t) { return t.size() < size; }),
                  tables_.end());
    table.MapFromSystem();
    table.Resize(size);
    made_ += table.size();
    return table;
}

void RunMemory::KeepTable(plat::RawArea<char>&& table) {
    if (table.size() == 0) return;
    std::lock_guard lock(mutex_);
    table.Shut();
    tables_.push_back(std::move(table));
}

void RunMemory::Regrown(std::size_t before, std::size_t after) {
    std::lock_guard lock(mutex_);
    if (after > before) {
        MakeRoom(after - before);
        made_ += after - before;
        ++grown_;
    }
    held_ = held_ - before + after;
    Note();
}

void RunMemory::Reserve(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bound_ += bytes;
    if (bound_ > mostBound_) mostBound_ = bound_;
}

void RunMemory::Unreserve(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bound_ -= bytes;
}

void RunMemory::ReportWait() {
    std::function<void(std::uint64_t, std::uint64_t)> watch;
    std::uint64_t held = 0, bound = 0;
    {
        std::lock_guard lock(mutex_);
        watch = watch_;
        held = held_;
        bound = bound_;
    }
    if (watch) watch(held, bound);
}

void RunMemory::SetWaitWatch(std::function<void(std::uint64_t, std::uint64_t)> watch) {
    std::lock_guard lock(mutex_);
    watch_ = std::move(watch);
}

void RunMemory::StartCounting() {
    std::lock_guard lock(mutex_);
    mostHeld_ = held_;
    mostBound_ = bound_;
    mostOver_ = 0;
    mostKept_ = held_ + shelved_;
    mostShelved_ = shelved_;
    made_ = 0;
    grown_ = 0;
}

void RunMemory::Note() {
    if (held_ > mostHeld_) mostHeld_ = held_;
    if (held_ + shelved_ > mostKept_) mostKept_ = held_ + shelved_;
    if (held_ > bound_ && held_ - bound_ > mostOver_) mostOver_ = held_ - bound_;
}

std::uint64_t RunMemory::Held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::uint64_t RunMemory::MostHeld() const {
    std::lock_guard lock(mutex_);
    return mostHeld_;
}

std::uint64_t RunMemory::Bound() const {
    std::lock_guard lock(mutex_);
    return bound_;
}

std::uint64_t RunMemory::MostBound() const {
    std::lock_guard lock(mutex_);
    return mostBound_;
}

std::uint64_t RunMemory::MostKept() const {
    std::lock_guard lock(mutex_);
    return mostKept_;
}

std::uint64_t RunMemory::MostShelved() const {
    std::lock_guard lock(mutex_);
    return mostShelved_;
}

std::uint64_t RunMemory::Made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

std::uint64_t RunMemory::BlocksMade() const {
    std::lock_guard lock(mutex_);
    return blocksMade_;
}

std::uint64_t RunMemory::TimesGrown() const {
    std::lock_guard lock(mutex_);
    return grown_;
}

std::uint64_t RunMemory::MostOver() const {
    std::lock_guard lock(mutex_);
    return mostOver_;
}

}  // namespace framexport
