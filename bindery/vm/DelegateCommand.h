#pragma once
// A command that calls member functions of one object: the execute function
// and, optionally, the can-execute function (none means always executable).
#include <string>

#include "bindery/base/Export.h"
#include "bindery/vm/ViewModel.h"

namespace vm {

template <class T>
class BINDERY_API DelegateCommand : public ICommand {
public:
    typedef bool (T::*ExecuteFn)(const std::string& args);
    typedef bool (T::*CanExecuteFn)(const std::string& args);

    // target is not owned; it outlives the command (it registers it on itself).
    DelegateCommand(T* target, ExecuteFn execute, CanExecuteFn canExecute = nullptr)
        : target_(target), execute_(execute), canExecute_(canExecute) {}

    bool CanExecute(const std::string& args) override {
        if (!target_ || !canExecute_) return true;
        return (target_->*canExecute_)(args);
    }
    bool Execute(const std::string& args) override {
        if (!target_ || !execute_) return false;
        return (target_->*execute_)(args);
    }

private:
    T* target_;
    ExecuteFn execute_;
    CanExecuteFn canExecute_;
};

}  // namespace vm
