#pragma once
// A list that hides rows by a filter text and orders them by a property while
// keeping every row it owns.
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/vm/ViewModelArray.h"

namespace vm {

class BINDERY_API ViewModelArrayExt : public ViewModelArray {
public:
    explicit ViewModelArrayExt(IModel* model = nullptr);
    ~ViewModelArrayExt() override;

    // Whether the row shows under the filter text; true here.
    virtual bool FilterOne(ViewModel* row, const std::string& filter);
    // Order of two rows by the property key (negative: a first).
    virtual int Compare(Model* a, Model* b, const std::string& key);
    virtual const std::vector<ViewModel*>& GetAllItems() const;

    bool Add(ViewModel* item, int index) override;
    bool AddWithoutSetCurrent(ViewModel* item, int index, bool keepCurrent) override;
    bool Add(const std::vector<ViewModel*>& items, int index) override;
    bool Reset() override;
    const std::vector<ViewModel*>& GetItems() const override;
    void InsertItems(const std::vector<ViewModel*>& items, int index) override;
    void RemoveItems(int start, int count) override;

    bool Filter(const std::string& filter);
    // "<direction><separator><key>": '0' sorts descending, anything else ascending.
    bool Sort(const std::string& args);

    const std::string& GetFilterText() const { return filter_; }
    const std::string& GetSortText() const { return sort_; }

private:
    bool UsingView() const { return !filter_.empty() || !sort_.empty(); }
    // The rows that pass the filter text, in their order (all without one).
    std::vector<ViewModel*> Shown(const std::vector<ViewModel*>& rows);

    std::string sort_;
    std::string filter_;
    std::vector<ViewModel*> all_;
};

// The ordering Sort uses.
class BINDERY_API Comparator {
public:
    Comparator(bool ascending, const std::string& key, ViewModelArrayExt* list)
        : ascending(ascending), key(key), list(list) {}
    bool operator()(ViewModel* a, ViewModel* b) const;

    bool ascending;
    std::string key;
    ViewModelArrayExt* list;
};

}  // namespace vm
