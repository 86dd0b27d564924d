/*
 * Answers property reads and writes from the view model's own properties first and from the model
 * behind GetModel second; expressions take the same route through vm_get_variable. Commands,
 * converters, validators and children sit in name tables that own one reference per entry, filled
 * and emptied by the shared helpers at the top. Window requests go out as events. Those that need
 * a reply clear the answer parameters on the shared event object, send, then read them back, so
 * that order must hold.
 */
#include "bindery/vm/ViewModel.h"

#include <cmath>

#include "bindery/base/Log.h"
#include "bindery/vm/Eval.h"
#include "bindery/vm/MenuData.h"

namespace vm {

ICommand::~ICommand() {}
// Commands can run unless a derived class says otherwise.
bool ICommand::CanExecute(const std::string&) { return true; }
IConverter::~IConverter() {}
IValidator::~IValidator() {}

namespace {

// Stores object under name, taking over the caller's reference; a different
// object held before is released.
template <typename T>
bool Register(std::map<std::string, T*>& map, const std::string& name, T* object) {
    // Refused before map[name], which would leave a null entry that HasCommand and its siblings
    // count as registered.
    if (!object) return false;
    // A new name yields a null slot, so first registration and replacement share the code below.
    T*& slot = map[name];
    if (slot == object) return true;
    T* old = slot;
    slot = object;
    // Released last, with the new object already in place, in case the old one's destructor looks
    // the name up.
    if (old) old->Unref();
    return true;
}

template <typename T>
void UnRegister(std::map<std::string, T*>& map, const std::string& name) {
    auto it = map.find(name);
    if (it == map.end()) return;
    T* old = it->second;
    // Erased before Unref, so a destructor that comes back to the map does not meet the dying
    // object.
    map.erase(it);
    if (old) old->Unref();
}

template <typename T>
T* Find(const std::map<std::string, T*>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

template <typename T>
void ReleaseAll(std::map<std::string, T*>& map) {
    std::map<std::string, T*> old;
    // The member map is already empty when the first destructor runs, so changes made to it from
    // there cannot upset the loop.
    old.swap(map);
    for (auto& [name, object] : old)
        if (object) object->Unref();
}

}  // namespace

ViewModel::ViewModel(IModel* model) : model_(model), parent_(nullptr) {}

ViewModel::~ViewModel() { ViewModel::Reset(); }

void ViewModel::Reset() {
    ReleaseAll(commands_);
    ReleaseAll(converters_);
    ReleaseAll(validators_);
    ReleaseAll(children_);
    SetModel(nullptr);
}

IModel* ViewModel::GetModel() const { return model_; }

void ViewModel::SetModel(IModel* model) {
    // Setting the same model again must stop here: the Unref below would drop the reference that
    // model_ still relies on.
    if (model == model_) return;
    IModel* old = model_;
    model_ = model;
    if (old) old->Unref();
}

bool ViewModel::HasProp(const std::string& name) const {
    if (Model::HasProp(name)) return true;
    // Goes through the virtual GetModel, not model_: a ViewModelArray returns its current row
    // here, so a name the list itself lacks is answered by that row.
    IModel* m = GetModel();
    return m ? m->HasProp(name) : false;
}

bool ViewModel::GetPropW(const std::string& name, base::Value& value) const {
    if (Model::HasProp(name)) return Model::GetPropW(name, value);
    IModel* m = GetModel();
    return m ? m->GetPropW(name, value) : false;
}

bool ViewModel::SetPropW(const std::string& name, const base::Value& value) {
    // A write lands where the name already lives. An own property shadows one of the same name in
    // the model, which then stays unchanged.
    if (Model::HasProp(name)) return Model::SetPropW(name, value);
    IModel* m = GetModel();
    return m ? m->SetPropW(name, value) : false;
}

bool ViewModel::On(const std::string& type, events::EventListener* listener) {
    if (model_) model_->On(type, listener);
    for (auto& [name, child] : children_)
        if (child) child->On(type, listener);
    // The result is that of the own registration; what the model and the children returned is
    // dropped.
    return Model::On(type, listener);
}

bool ViewModel::Off(const std::string& type, events::EventListener* listener) {
    // Reaches the model and children held now, so it undoes On only while they are the same ones.
    if (model_) model_->Off(type, listener);
    for (auto& [name, child] : children_)
        if (child) child->Off(type, listener);
    return Model::Off(type, listener);
}

bool ViewModel::EvalProp(const std::string& text, base::Value& out) const {
    // A plain name such as "price" skips the evaluator and is read as a property, keeping its
    // type; "(price)" is evaluated.
    if (text.find('$') == std::string::npos && text.find('(') == std::string::npos) return GetPropW(text, out);
    static const EvalHooks hooks = {vm_get_func, vm_get_variable};
    _ExprValue result;
    expr_value_init(&result);
    // The hooks take a plain void pointer, hence the cast; vm_get_variable turns it back into a
    // const ViewModel.
    int status = eval_execute(text.c_str(), &hooks, const_cast<ViewModel*>(this), &result);
    if (status != EVAL_OK) {
        base::Log(__FILE__, __LINE__, 2, "%s\n", eval_result_to_string(status));
        // A failed expression still leaves a number in out, so a caller that ignores the result
        // reads 0.0 and not an old value.
        out.F64(0.0);
        return false;
    }
    if (result.type == 1) {
        out.Str(result.str.text ? result.str.text : "", static_cast<unsigned>(result.str.length));
    } else {
        // For example 7.0 goes out as the integer 7, while 2.5 and 1e19 stay doubles.
        double d = result.number;
        // Integral results reach the views as 64-bit integers; infinities, NaN
        // and values beyond 64 bits stay doubles, as no 64-bit integer holds them
        // (the conversion would be undefined).
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9223372036854775808.0)
            out.Int64(static_cast<long long>(d));
        else
            out.F64(d);
    }
    // Cleared only now, as the string branch above still reads result.str.text.
    expr_value_clear(&result);
    return true;
}

bool ViewModel::ExecuteCommand(const std::string& name, const std::string& args) {
    ICommand* c = Find(commands_, name);
    // An unknown command and a failing one both give false, which ViewModelItem takes as its cue
    // to ask the ancestors.
    if (!c) return false;
    c->Ref();  // the command may unregister itself while it runs
    bool ok = c->Execute(args);
    c->Unref();
    return ok;
}

bool ViewModel::CanExecuteCommand(const std::string& name, const std::string& args) const {
    ICommand* c = Find(commands_, name);
    return c ? c->CanExecute(args) : false;
}

bool ViewModel::IsValidProp(const std::string& validatorName, const base::Value& value, std::string& error) {
    IValidator* v = Find(validators_, validatorName);
    // A missing validator counts as a failed check but leaves error untouched and records nothing.
    if (!v) return false;
    bool ok = v->IsValid(value, error);
    // Kept for HasValidatorError, which reads this flag instead of running the check again.
    v->last_result = ok;
    return ok;
}

bool ViewModel::Convert(const std::string& converterName, const base::Value& in, base::Value& out) {
    IConverter* c = Find(converters_, converterName);
    return c ? c->Convert(in, out) : false;
}

bool ViewModel::ConvertBack(const std::string& converterName, const base::Value& in, base::Value& out) {
    IConverter* c = Find(converters_, converterName);
    return c ? c->ConvertBack(in, out) : false;
}

bool ViewModel::HasCommand(const std::string& name) const { return commands_.count(name) > 0; }
bool ViewModel::HasConverter(const std::string& name) const { return converters_.count(name) > 0; }
bool ViewModel::HasValidator(const std::string& name) const { return validators_.count(name) > 0; }

bool ViewModel::RegisterCommand(const std::string& name, ICommand* command) { return Register(commands_, name, command); }
bool ViewModel::RegisterConverter(const std::string& name, IConverter* converter) {
    return Register(converters_, name, converter);
}
bool ViewModel::RegisterValidator(const std::string& name, IValidator* validator) {
    return Register(validators_, name, validator);
}
void ViewModel::UnRegisterCommand(const std::string& name) { UnRegister(commands_, name); }
void ViewModel::UnRegisterConverter(const std::string& name) { UnRegister(converters_, name); }
void ViewModel::UnRegisterValidator(const std::string& name) { UnRegister(validators_, name); }

int ViewModel::GetType() const { return VIEW_MODEL; }
ViewModel* ViewModel::GetParent() const { return parent_; }
bool ViewModel::SetParent(ViewModel* parent) {
    parent_ = parent;
    return true;
}
ViewModel* ViewModel::GetRoot() {
    // The cast to const selects the other overload; without it this method would call itself
    // forever.
    return const_cast<ViewModel*>(static_cast<const ViewModel*>(this)->GetRoot());
}
const ViewModel* ViewModel::GetRoot() const {
    // Climbs until a view model has no parent, so the result is never null and a detached view
    // model is its own root. The parent links must not form a loop.
    const ViewModel* vm = this;
    while (ViewModel* p = vm->GetParent()) vm = p;
    return vm;
}
bool ViewModel::GetContextMenuData(const std::string&, MenuData&) { return false; }
bool ViewModel::IsPropOneWay(const std::string&) const { return false; }
bool ViewModel::InitWindow() { return true; }

bool ViewModel::ClearValidatorError() {
    for (auto& [name, v] : validators_)
        if (v) v->last_result = true;
    return true;
}

bool ViewModel::HasValidatorError() const {
    // Runs no validator. last_result starts as true, so one that has not been checked yet counts
    // as no error.
    for (const auto& [name, v] : validators_)
        if (v && !v->last_result) return true;
    return false;
}

// Stores the child only; its parent pointer is not set here, so GetRoot on the child does not
// climb to this view model on account of this call.
bool ViewModel::SetSubViewModel(const std::string& name, ViewModel* child) { return Register(children_, name, child); }
ViewModel* ViewModel::GetSubViewModel(const std::string& name) const { return Find(children_, name); }

bool ViewModel::Rebind(const std::string& name, const std::string& value) {
    return SendEvent("rebind", {{"name", base::Value(name.c_str())}, {"value", base::Value(value.c_str())}});
}

bool ViewModel::Rebind(const std::string& name, const std::string& value, const std::string& valueEx) {
    return SendEvent("rebind", {{"name", base::Value(name.c_str())},
                                {"value", base::Value(value.c_str())},
                                {"value_ex", base::Value(valueEx.c_str())}});
}

bool ViewModel::SetControlMenu(const std::string& name, const MenuData& menu) {
    // Nobody to ask counts as success here and in CloseWindow, but as failure in WindowPos and
    // GetStyleSheet, which cannot return anything without an answer.
    if (!HasEmitter()) return true;
    // The event carries the address of the caller's menu, so a listener must not use it beyond the
    // menu's lifetime.
    return SendEvent("set_menu", {{"name", base::Value(name.c_str())},
                                  {"value", base::Value(static_cast<void*>(const_cast<MenuData*>(&menu)))}});
}

bool ViewModel::CloseWindow() {
    if (!HasEmitter()) return true;
    return SendEvent("close_window");
}

bool ViewModel::WindowPos(const std::string& name, int& x, int& y, int& w, int& h) {
    if (!HasEmitter()) return false;
    // The event object is reused: clear the answers so that an earlier
    // request's values cannot pass for this one's.
    static const char* const kAnswers[] = {"x", "y", "w", "h"};
    for (const char* a : kAnswers) event->SetParam(a, base::Value());
    if (!SendEvent("window_pos", {{"name", base::Value(name.c_str())}})) return false;
    bool answered = false;
    // One filled parameter is enough to count as an answer; all four outputs are then written.
    for (const char* a : kAnswers)
        if (event->GetParam(a).Type() != base::Value::TYPE_EMPTY) answered = true;
    if (!answered) return false;
    x = event->GetParam("x").Int();
    y = event->GetParam("y").Int();
    w = event->GetParam("w").Int();
    h = event->GetParam("h").Int();
    return true;
}

bool ViewModel::SetWindowPos(const std::string& name, int x, int y, int w, int h) {
    return SendEvent("set_window_pos",
                     {{"name", base::Value(name.c_str())}, {"x", x}, {"y", y}, {"w", w}, {"h", h}});
}

bool ViewModel::GetStyleSheet(const std::string& name, std::string& sheet) {
    if (!HasEmitter()) return false;
    event->SetParam("style_sheet", base::Value());
    if (!SendEvent("get_style_sheet", {{"name", base::Value(name.c_str())}})) return false;
    const base::Value& answer = event->GetParam("style_sheet");
    // The type tells no answer from an empty sheet: a listener that sets an empty string gives
    // true and clears sheet.
    if (answer.Type() == base::Value::TYPE_EMPTY) return false;
    const char* text = answer.Str();
    sheet = text ? text : "";
    return true;
}

bool ViewModel::SetStyleSheet(const std::string& name, const std::string& sheet) {
    return SendEvent("set_style_sheet",
                     {{"name", base::Value(name.c_str())}, {"style_sheet", base::Value(sheet.c_str())}});
}

EvalFunction vm_get_func(const char* name, void* context) { return default_get_func(name, context); }

int vm_get_variable(const char* name, void* context, _ExprValue* result) {
    const ViewModel* vm = static_cast<const ViewModel*>(context);
    base::Value v;
    // GetPropW is virtual, so a variable in a row's expression can also be found in the row's
    // ancestors.
    if (vm && name && vm->GetPropW(name, v)) {
        if (v.Type() == base::Value::TYPE_STRING) {
            const char* text = v.Str();
            std::string s = text ? text : "";
            return expr_value_set_string(result, s.data(), static_cast<int>(s.size()));
        }
        // Any type but a string enters the expression as a double.
        expr_value_set_number(result, v.F64());
        return EVAL_OK;
    }
    // Names that are not properties are left to the evaluator's default lookup.
    return default_get_variable(name, context, result);
}

}  // namespace vm
