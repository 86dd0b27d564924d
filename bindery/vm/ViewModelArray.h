#pragma once
// Collection view models: a list of child view models with one current row,
// announcing every change before and after it happens, and the row view model
// that finds what it lacks in its ancestors.
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/vm/ViewModel.h"

namespace vm {

class BINDERY_API ViewModelArray : public ViewModel {
public:
    explicit ViewModelArray(IModel* model = nullptr);
    ~ViewModelArray() override;

    virtual int Size() const;
    // Index -1 appends. The list takes over the caller's reference.
    virtual bool Add(ViewModel* item, int index);
    virtual bool AddWithoutSetCurrent(ViewModel* item, int index, bool keepCurrent);
    virtual bool Add(const std::vector<ViewModel*>& items, int index);
    virtual bool Remove(ViewModel* item);
    virtual bool Remove(int start, int count);
    virtual bool Reset();
    virtual ViewModel* Get(int index) const;
    virtual int IndexOf(const ViewModel* item) const;
    virtual int GetCurrent() const;
    virtual bool SetCurrent(int index);
    virtual bool BeginBatch();
    virtual bool EndBatch();
    virtual bool EnableAutoResizeHeight(bool enable);
    virtual bool UpdateViewModel();
    virtual const std::vector<ViewModel*>& GetItems() const;
    // Low-level insertion and removal, without events.
    virtual void InsertItems(const std::vector<ViewModel*>& items, int index);
    virtual void RemoveItems(int start, int count);

    // The current row: the list's properties fall through to it.
    IModel* GetModel() const override;
    int GetType() const override;

    ViewModel* GetCurrentViewModel() const;
    bool GetSelectRows(std::vector<int>& rows);
    bool GetSelectViewModels(std::vector<ViewModel*>& rows);
    static bool ResetArray(std::vector<ViewModel*>& items);
    bool IsAutoResizeHeight() const { return resize_height_; }

protected:
    // The root view model when that is a list, else null.
    ViewModelArray* RootList() const;
    // The list that records the current row: the root list, or this one.
    ViewModelArray* CurrentHolder();
    void StoreCurrent(int index, ViewModel* vm);
    bool SendListEvent(const std::string& type, ViewModelArray* parent, int start, int end);
    bool SendRemoveAll(const std::string& type);
    // Add, announcing only the first shown of the rows: those that become
    // visible at index (the others are kept out of sight by InsertItems).
    bool AddShown(const std::vector<ViewModel*>& items, int index, int shown);
    ViewModelArray* ParentList() const;

    int current_index;
    ViewModel* current_vm;
    std::vector<ViewModel*> items;

private:
    bool GetSizeProp(base::Value& out) const;
    bool GetCurrentProp(base::Value& out) const;
    bool SetCurrentProp(const base::Value& in);

    bool resize_height_;
};

class BINDERY_API ViewModelItem : public ViewModel {
public:
    // With inherit, what the item lacks is looked up in its ancestors.
    explicit ViewModelItem(IModel* model = nullptr, bool inherit = false);
    ~ViewModelItem() override;

    int GetIndex() const;
    int GetType() const override;

    bool HasProp(const std::string& name) const override;
    bool SetPropW(const std::string& name, const base::Value& value) override;
    bool GetPropW(const std::string& name, base::Value& value) const override;
    bool ExecuteCommand(const std::string& name, const std::string& args) override;
    bool CanExecuteCommand(const std::string& name, const std::string& args) const override;
    bool HasCommand(const std::string& name) const override;
    bool IsValidProp(const std::string& validatorName, const base::Value& value, std::string& error) override;
    bool HasValidator(const std::string& name) const override;
    bool HasConverter(const std::string& name) const override;
    bool Convert(const std::string& converterName, const base::Value& in, base::Value& out) override;
    bool ConvertBack(const std::string& converterName, const base::Value& in, base::Value& out) override;

private:
    bool GetIndexProp(base::Value& out) const;
    // Asks the ancestors, with the guard set so that a list asking its current
    // row does not come back here.
    template <typename F>
    bool AskAncestors(bool& guard, F f) const;

    bool inherit_;
    mutable bool in_has_prop_ = false;
    mutable bool in_set_prop_ = false;
    mutable bool in_get_prop_ = false;
    mutable bool in_execute_ = false;
    mutable bool in_can_execute_ = false;
    mutable bool in_has_command_ = false;
    mutable bool in_is_valid_ = false;
    mutable bool in_has_validator_ = false;
    mutable bool in_has_converter_ = false;
    mutable bool in_convert_ = false;
    mutable bool in_convert_back_ = false;
};

}  // namespace vm
