/*
 * Declares a Qt table model that is also an event listener, so one object serves the view's reads
 * and edits and follows the table's events. Create is the way in, as the constructor is protected.
 * The model holds a reference on the table but none on the view, whose destruction it watches
 * through a slot.
 */
#pragma once
// A QTableView over a high-table view model: cells read and written through
// the table's cell access, one column per column rule.
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"

class QHeaderViewExt;
class QTableView;

namespace vm {
class DataBinding;
class ViewModelHTable;
}  // namespace vm

class BINDERY_API HighTableModelOverViewModel : public QAbstractTableModel, public events::EventListener {
    Q_OBJECT
public:
    static HighTableModelOverViewModel* Create(vm::ViewModelHTable* table, QTableView* view);
    ~HighTableModelOverViewModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool OnEvent(events::Event* event) override;

    void ParseRules(const std::string& text);
    void ReleaseRules();
    bool updateRow(const QModelIndex& index);
    void HandleHeadview(const std::string& text);

protected:
    HighTableModelOverViewModel(vm::ViewModelHTable* table, QTableView* view);

private slots:
    void OnActivated(const QModelIndex& index);
    void OnClicked(const QModelIndex& index);
    void OnWidgetDestroyed(QObject* object);
    void OnAsyncUpdateTable();

private:
    void Subscribe(bool on);
    vm::DataBinding* RuleAt(int column) const;

    QTableView* view;             // not owned
    vm::ViewModelHTable* table;   // one reference held
    // One rule for each column, in column order; ReleaseRules must run before a new text is
    // parsed.
    std::vector<vm::DataBinding*> rules;
    // Column that was current at the last rebind, 0 if there was none.
    int lastColumn;
    QHeaderViewExt* header;       // owned by the view
    // Shared by sort and the "sorted" event, which must see the state that sort left.
    bool layoutOpen;
};
