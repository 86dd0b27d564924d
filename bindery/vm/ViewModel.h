#pragma once
// The view model a window binds to: its own properties over a wrapped model,
// the commands, converters and validators that bindings name, child view
// models, expression properties and the window requests.
#include <map>
#include <string>

#include "bindery/base/Export.h"
#include "bindery/vm/Model.h"

struct _ExprValue;

namespace vm {

class MenuData;

class BINDERY_API ICommand : public base::RefObj<ICommand>, public base::NoneClonable {
public:
    ~ICommand() override;
    virtual bool CanExecute(const std::string& args);
    virtual bool Execute(const std::string& args) = 0;
};

class BINDERY_API IConverter : public base::RefObj<IConverter>, public base::NoneClonable {
public:
    ~IConverter() override;
    // Model value to view value.
    virtual bool Convert(const base::Value& in, base::Value& out) = 0;
    // View value to model value.
    virtual bool ConvertBack(const base::Value& in, base::Value& out) = 0;
};

class BINDERY_API IValidator : public base::RefObj<IValidator>, public base::NoneClonable {
public:
    ~IValidator() override;
    // False comes with a message in error.
    virtual bool IsValid(const base::Value& value, std::string& error) = 0;

    bool last_result = true;  // result of the last check through the view model
};

class BINDERY_API ViewModel : public Model {
public:
    enum { VIEW_MODEL = 0, VIEW_MODEL_ARRAY = 1, VIEW_MODEL_ITEM = 2, VIEW_MODEL_TREE = 3 };

    // Takes over the caller's reference of model (which may be null).
    explicit ViewModel(IModel* model = nullptr);
    ~ViewModel() override;

    bool HasProp(const std::string& name) const override;
    bool SetPropW(const std::string& name, const base::Value& value) override;
    bool GetPropW(const std::string& name, base::Value& value) const override;
    // Register on the wrapped model, every child view model, then itself.
    bool On(const std::string& type, events::EventListener* listener) override;
    bool Off(const std::string& type, events::EventListener* listener) override;

    // A property name, or an expression when the text holds "$" or "(".
    virtual bool EvalProp(const std::string& text, base::Value& out) const;
    virtual bool ExecuteCommand(const std::string& name, const std::string& args);
    virtual bool CanExecuteCommand(const std::string& name, const std::string& args) const;
    virtual bool IsValidProp(const std::string& validatorName, const base::Value& value, std::string& error);
    virtual bool Convert(const std::string& converterName, const base::Value& in, base::Value& out);
    virtual bool ConvertBack(const std::string& converterName, const base::Value& in, base::Value& out);
    virtual bool HasCommand(const std::string& name) const;
    virtual bool HasConverter(const std::string& name) const;
    virtual bool HasValidator(const std::string& name) const;
    // Registrations take over the caller's reference.
    virtual bool RegisterCommand(const std::string& name, ICommand* command);
    virtual bool RegisterConverter(const std::string& name, IConverter* converter);
    virtual bool RegisterValidator(const std::string& name, IValidator* validator);
    virtual void UnRegisterCommand(const std::string& name);
    virtual void UnRegisterConverter(const std::string& name);
    virtual void UnRegisterValidator(const std::string& name);
    virtual IModel* GetModel() const;
    virtual void SetModel(IModel* model);
    virtual int GetType() const;
    virtual ViewModel* GetParent() const;
    virtual bool SetParent(ViewModel* parent);
    virtual ViewModel* GetRoot();
    virtual const ViewModel* GetRoot() const;
    virtual bool GetContextMenuData(const std::string& name, MenuData& menu);
    virtual bool IsPropOneWay(const std::string& name) const;
    virtual bool InitWindow();

    bool ClearValidatorError();
    bool HasValidatorError() const;

    // Child view models; the parent takes over the caller's reference.
    bool SetSubViewModel(const std::string& name, ViewModel* child);
    ViewModel* GetSubViewModel(const std::string& name) const;
    const std::map<std::string, ViewModel*>& GetAllSubViewModel() const { return children_; }

    // Window requests, served by whatever window shows this view model.
    bool Rebind(const std::string& name, const std::string& value);
    bool Rebind(const std::string& name, const std::string& value, const std::string& valueEx);
    bool SetControlMenu(const std::string& name, const MenuData& menu);
    bool CloseWindow();
    // False, with the outputs unchanged, when no window answered.
    bool WindowPos(const std::string& name, int& x, int& y, int& w, int& h);
    bool SetWindowPos(const std::string& name, int x, int y, int w, int h);
    bool GetStyleSheet(const std::string& name, std::string& sheet);
    bool SetStyleSheet(const std::string& name, const std::string& sheet);

    // Releases commands, converters, validators, children and the wrapped model.
    void Reset();

private:
    IModel* model_;
    ViewModel* parent_;
    std::map<std::string, ICommand*> commands_;
    std::map<std::string, IConverter*> converters_;
    std::map<std::string, IValidator*> validators_;
    std::map<std::string, ViewModel*> children_;
};

// Expression hooks of view models: the built-in functions, and variables read
// as properties of the view model passed as context.
typedef int (*EvalFunction)(const _ExprValue* arg, void* context, _ExprValue* result);
BINDERY_API EvalFunction vm_get_func(const char* name, void* context);
BINDERY_API int vm_get_variable(const char* name, void* context, _ExprValue* result);

}  // namespace vm
