#pragma once
// Owning list of result copies handed from a calculator to the result table.
#include <cstddef>
#include <memory>
#include <vector>

#include "bittimer/calc/IBitTimerResultItem.h"

class BitTimerResultList {
public:
    BitTimerResultList() = default;
    BitTimerResultList(const BitTimerResultList&) = delete;
    BitTimerResultList& operator=(const BitTimerResultList&) = delete;

    // Appends the item's clone; an item that gives no clone leaves a null entry.
    void Append(const IBitTimerResultItem& item);
    std::size_t Size() const { return items_.size(); }
    // Null when index is not below Size().
    const IBitTimerResultItem* At(std::size_t index) const;
    // Deletes every item and frees the storage.
    void Destroy();

private:
    std::vector<std::unique_ptr<IBitTimerResultItem>> items_;
};
