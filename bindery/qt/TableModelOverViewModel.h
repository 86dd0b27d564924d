#pragma once
// A QTableView over a collection view model: one row per item view model, one
// column per column rule of the view's "binding.value".
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/Value.h"
#include "bindery/events/Event.h"
#include "bindery/qt/PopMenuSupport.h"

class QHeaderViewExt;
class QTableView;

namespace vm {
class DataBinding;
class ViewModelArray;
}  // namespace vm

class BINDERY_API TableModelOverViewModel : public QAbstractTableModel, public events::EventListener {
    Q_OBJECT
public:
    // Null (and logged) without collection, view or "binding.value". The model
    // becomes the view's model and lives until the view is destroyed.
    static TableModelOverViewModel* Create(vm::ViewModelArray* array, QTableView* view);
    ~TableModelOverViewModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    virtual int calculateRowHeight(int row, const base::Value& value) const;
    bool OnEvent(events::Event* event) override;

    void ParseRules(const std::string& text);
    void ReleaseRules();
    bool updateRow(const QModelIndex& index);
    void HandleHeadview(const std::string& text);
    void handlePersistentEditor(bool force);

    QHeaderViewExt* Header() const { return header; }

protected:
    TableModelOverViewModel(vm::ViewModelArray* array, QTableView* view);

private slots:
    void OnActivated(const QModelIndex& index);
    void OnClicked(const QModelIndex& index);
    void OnWidgetDestroyed(QObject* object);
    void OnAsyncUpdateTable();
    void OnAsyncUpdateData();
    void OnHeadCheckBoxClick(int state, size_t col);

private:
    void Subscribe(bool on);
    vm::DataBinding* RuleAt(int column) const;
    void CloseHiddenEditors() const;

    QTableView* view;          // not owned
    vm::ViewModelArray* array;  // one reference held
    std::vector<vm::DataBinding*> rules;
    QHeaderViewExt* header;     // owned by the view
    bool autoResizeRows;
    int lastColumn;
    PopMenuSupport menuSupport;
    std::string checkPath;
    int headCheckColumn;
    bool layoutOpen;            // a sort announced a layout change not yet closed
};
