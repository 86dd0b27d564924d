#pragma once
// A QTreeView over a tree view model: each node's children are its rows, the
// columns come from the column rules of the view's "binding.value". The
// tree's collection events become Qt's begin/end notifications as they
// happen, so Qt's indexes never run ahead of or behind the hierarchy.
#include <QAbstractItemModel>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"
#include "bindery/qt/PopMenuSupport.h"

class QMimeData;
class QTreeView;

namespace vm {
class DataBinding;
class ViewModel;
class ViewModelTree;
}  // namespace vm

class BINDERY_API TreeModelOverViewModel : public QAbstractItemModel, public events::EventListener {
    Q_OBJECT
public:
    // The MIME format of a node dragged inside this process.
    static const char* const kDragFormat;

    // Null (and logged) without tree, view or "binding.value". The model
    // becomes the view's model and lives until the view is destroyed.
    static TreeModelOverViewModel* Create(vm::ViewModelTree* tree, QTreeView* view);
    ~TreeModelOverViewModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The payload names the node by a token of this process, never by address.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool OnEvent(events::Event* event) override;

    void ParseRules(const std::string& text);
    void ReleaseRules();
    // The dragged node of a payload made by this process; null for any other payload.
    static vm::ViewModel* GetDragVM(const QMimeData* data);
    vm::ViewModel* GetDropVM(int row, int column, const QModelIndex& parent) const;
    // The index's view model, or the bound tree for an index without one.
    vm::ViewModel* getItemViewModel(const QModelIndex& index) const;
    // The index's view model, or null.
    vm::ViewModel* indexVM(const QModelIndex& index) const;
    bool updateRow(const QModelIndex& index);
    void SetCurrent(const QModelIndex& index);
    // Column 0 index of a node; invalid for the bound tree and detached nodes.
    QModelIndex IndexOf(vm::ViewModel* node) const;
    QModelIndex getViewModelIndex(vm::ViewModel* vm) const;
    void openPersistentEditor(const QModelIndex& parent, int first, int count);

protected:
    TreeModelOverViewModel(vm::ViewModelTree* tree, QTreeView* view);

private slots:
    void OnAsyncUpdateTree();
    void OnAsyncExpandAll();
    void OnAsyncCollapseAll();
    void OnClicked(const QModelIndex& index);
    void OnActivated(const QModelIndex& index);
    void OnPressed(const QModelIndex& index);
    void OnWidgetDestroyed(QObject* object);
    void OnExpanded(const QModelIndex& index);

private:
    void Subscribe(bool on);
    vm::DataBinding* RuleAt(int column) const;
    bool AnyWidgetColumn() const;
    void FollowCurrent(int row);
    void SelectedViewModels(events::Event* event);
    // Begins an insertion or removal when the announced range fits the node;
    // false (and nothing begun) otherwise.
    bool BeginRows(events::Event* event, bool insert);

    QTreeView* view;         // not owned
    vm::ViewModelTree* tree;  // one reference held
    std::vector<vm::DataBinding*> rules;
    PopMenuSupport menuSupport;
    bool insertOpen;  // a begun insertion waits for its "item-add"
    bool removeOpen;  // a begun removal waits for its "item-remove"
    bool resetOpen;   // a begun reset waits for its end
};
