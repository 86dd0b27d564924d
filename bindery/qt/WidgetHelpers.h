#pragma once
// Small helpers of the Qt layer: window placement from navigator arguments,
// event subscriptions by list, integer properties, the item flags of a bound
// column and HTML to plain text.
#include <QModelIndex>
#include <string>
#include <vector>

#include "bindery/base/Export.h"

class QWidget;

namespace events {
class EventListener;
}
namespace vm {
class DataBinding;
class NavigatorRequest;
class ViewModel;
}  // namespace vm

// At the cursor: centred on it, kept inside the positive quadrant. Otherwise
// moved to (x, y) unless either is -1.
BINDERY_API void HandlePos(QWidget* widget, int x, int y, bool atCursor);
// A zero width or height leaves the size as it is.
BINDERY_API void HandleWindowSize(QWidget* widget, int width, int height);
BINDERY_API void HandlePos(QWidget* widget, vm::NavigatorRequest* request);
BINDERY_API void HandleWindowSize(QWidget* widget, vm::NavigatorRequest* request);

BINDERY_API void EventOn(vm::ViewModel* vm, events::EventListener* listener, const char* const* names, int count);
BINDERY_API void EventOff(vm::ViewModel* vm, events::EventListener* listener, const char* const* names, int count);

BINDERY_API int GetPropInt(vm::ViewModel* vm, const std::string& name, int defaultValue);
BINDERY_API bool SetPropInt(vm::ViewModel* vm, const std::string& name, int value);

// Item flags of a cell of a model whose columns are the given bindings.
BINDERY_API int ToFlags(const std::vector<vm::DataBinding*>& rules, const QModelIndex& index, vm::ViewModel* rowVm);

BINDERY_API std::string ConvertHtmlToPlainText(const std::string& html);

namespace vm {
// A rule key's value, or the empty text when the rule does not carry it.
std::string RuleExtra(const DataBinding* rule, const char* key);
// Qt alignment of the texts "left" and "right", anything else centred.
int AlignmentOf(const std::string& text);
// Releases every rule and empties the list.
void ReleaseRuleList(std::vector<DataBinding*>& rules);
}  // namespace vm
