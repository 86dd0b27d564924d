#pragma once
// High tables: rows that belong to the application, cells read and written by
// (row, column, property name), one current row.
#include <string>

#include "bindery/base/Export.h"
#include "bindery/vm/ViewModel.h"

namespace vm {

class BINDERY_API ViewModelHTable : public ViewModel {
public:
    explicit ViewModelHTable(IModel* model = nullptr);

    virtual int Size() = 0;
    virtual int GetCurrent();
    // Rows from Size() on are refused; negative rows are stored as given.
    virtual bool SetCurrent(int row);
    virtual bool GetCellProp(int row, int column, const std::string& name, base::Value& out) = 0;
    virtual bool SetCellProp(int row, int column, const std::string& name, const base::Value& value) = 0;

    // Announcements around the application's row changes; false while nobody listens.
    bool BeforeAdd(int start, int end);
    bool AfterAdd();
    bool BeforeRemove(int start, int end);
    bool AfterRemove();
    bool Update();
    bool EmitCurrentChangedEvent();

private:
    bool GetCurrentProp(base::Value& out) const;
    bool SetCurrentProp(const base::Value& value);

    int current_;
};

}  // namespace vm
