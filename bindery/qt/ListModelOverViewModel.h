#pragma once
// A QListView over a collection view model: one row per item, showing the one
// property that the view's "binding.value" rule names, with the view's current
// row kept in step with the collection's current item.
#include <QAbstractListModel>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"

class QListView;

namespace vm {
class DataBinding;
class ViewModelArray;
}  // namespace vm

class BINDERY_API ListModelOverViewModel : public QAbstractListModel, public events::EventListener {
    Q_OBJECT
public:
    // Null (and logged) without collection, view or "binding.value". The model
    // becomes the view's model and lives until the view is destroyed.
    static ListModelOverViewModel* Create(vm::ViewModelArray* array, QListView* view);
    ~ListModelOverViewModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool OnEvent(events::Event* event) override;

protected:
    ListModelOverViewModel(vm::ViewModelArray* array, QListView* view);

private slots:
    void OnActivated(const QModelIndex& index);
    void OnWidgetDestroyed(QObject* object);

private:
    void Subscribe(bool on);

    QListView* view;            // not owned
    vm::DataBinding* rule;      // owned
    vm::ViewModelArray* array;  // one reference held
};
