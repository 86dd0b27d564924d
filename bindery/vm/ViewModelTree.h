#pragma once
// Trees of view models: every node that can have children is a tree; the
// outermost tree stands for the whole hierarchy towards the views.
#include <functional>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/vm/ViewModelArray.h"

namespace vm {

class BINDERY_API ViewModelTree : public ViewModelArray {
public:
    explicit ViewModelTree(IModel* model = nullptr);
    ~ViewModelTree() override;

    // On the tree root these reach the hierarchy's current item first.
    bool HasProp(const std::string& name) const override;
    bool SetPropW(const std::string& name, const base::Value& value) override;
    bool GetPropW(const std::string& name, base::Value& value) const override;
    int GetType() const override;
    using ViewModel::GetRoot;
    // The outermost tree above this one (or this one).
    const ViewModel* GetRoot() const override;
    bool Reset() override;

    virtual bool DataChanged(ViewModelTree* item);
    virtual bool CanDrop(ViewModel* target, ViewModel* dragged);
    virtual bool OnDrop(ViewModel* target, ViewModel* dragged);
    virtual void Expand(ViewModel* item);
    virtual bool ExpandAll();
    virtual void Collapse(ViewModel* item);
    virtual bool CollapseAll();

    bool IsTreeRoot() const;

protected:
    // Announces the clearing on the tree root around clear() and drops the current item.
    bool ResetWith(const std::function<void()>& clear);
    ViewModelTree* TreeRoot() const;
    ViewModel* CurrentItem() const;
};

class BINDERY_API ViewModelTreeExt : public ViewModelTree {
public:
    explicit ViewModelTreeExt(IModel* model = nullptr);
    ~ViewModelTreeExt() override;

    bool Reset() override;
    const std::vector<ViewModel*>& GetItems() const override;
    void InsertItems(const std::vector<ViewModel*>& items, int index) override;
    void RemoveItems(int start, int count) override;

    // Whether one view model matches the filter text; true here.
    virtual bool FilterOne(ViewModel* item, const std::string& text);
    virtual const std::vector<ViewModel*>& GetAllItems() const;

    // The tree root filters with a non-empty text.
    bool IsUsingItems() const;
    // Whether node stays visible: it matches or a descendant does.
    bool DoFilter(ViewModel* node, const std::string& text, bool narrowing);
    bool Filter(const std::string& text);
    const std::string& GetFilterText() const { return filter_; }

private:
    std::string filter_;
    std::vector<ViewModel*> all_;
};

}  // namespace vm
