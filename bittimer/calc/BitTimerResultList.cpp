/*
 * Stores heap clones, so a pointer from At survives later Append calls but not Destroy.
 */
#include "bittimer/calc/BitTimerResultList.h"

void BitTimerResultList::Append(const IBitTimerResultItem& item) { items_.push_back(item.Clone()); }

const IBitTimerResultItem* BitTimerResultList::At(std::size_t index) const {
    return index < items_.size() ? items_[index].get() : nullptr;
}

void BitTimerResultList::Destroy() {
    items_.clear();
    items_.shrink_to_fit();
}
