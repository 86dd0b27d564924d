#pragma once
// Lookup of model records by their exact name (letter case and length), answering the
// first record of a name as a search in file order would. The records must not move or
// change while the index is in use.
#include <string>

#include "app/a2l/A2lText.h"
#include <string_view>
#include <unordered_map>

template <class Record>
class A2lNameIndex {
public:
    A2lNameIndex() = default;
    template <class List>  // a list of records
    explicit A2lNameIndex(const List& records, A2lText Record::*name = &Record::name) {
        index_.reserve(records.size());
        for (const Record& r : records) add(r, name);
    }

    // Adds a record after those added before it (a name already held keeps its first record).
    void add(const Record& r, A2lText Record::*name = &Record::name) { index_.emplace(std::string_view(r.*name), &r); }

    const Record* find(std::string_view name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string_view, const Record*> index_;
};
