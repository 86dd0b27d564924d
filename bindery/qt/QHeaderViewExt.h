#pragma once
// A table's horizontal header that puts an input widget under a column's
// title: a filter edit or combo box bound to a view-model property, a check
// combo box, or a check box that sets the whole column.
#include <QHeaderView>
#include <QPoint>
#include <QString>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"
#include "bindery/vm/Binding.h"

namespace vm {
class ViewModel;
}  // namespace vm

class BINDERY_API QHeaderViewExt : public QHeaderView, public events::EventListener {
    Q_OBJECT
public:
    // Holds one reference of viewModel; parent is the table view.
    QHeaderViewExt(Qt::Orientation orientation, vm::ViewModel* viewModel, const std::string& rules, QWidget* parent);
    ~QHeaderViewExt() override;

    // Rebuilds the rules and the widgets from the rule text.
    void Init(const std::string& rules);
    void CloneProps(QHeaderView* other);
    void ReleaseRules();
    void Clear();
    bool OnEvent(events::Event* event) override;
    void OnPropChangeEvent(events::Event* event);
    void OnChangeImpl(const std::string& widgetProp);

    // The header widget of a column, or null.
    QWidget* TitleWidget(int column) const;

signals:
    void checkboxCurrentColumn(int state, size_t col);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private slots:
    void onSelectionChanged(int index);
    void OnEditeChange(const QString& text);
    void OnCheckboxCurrentColumn(int state);

private:
    std::vector<vm::DataBinding*> rules;
    vm::ViewModel* viewModel;
    std::vector<QWidget*> titleWidgets;
    std::vector<QString> optionsText;
    mutable std::vector<QPoint> popupPos;
    bool writingBack;
};

Q_DECLARE_METATYPE(vm::DataBinding*)
