/*
 * Lets a test drive widgets against a view model whose state is plain public members, then read
 * those members to see what the widgets did. FormVm publishes its members under names by their
 * addresses, so a write through the binding lands in the member itself, while a member assigned
 * directly notifies nobody. Lambdas become commands through FnCommand, which FormVm uses to log
 * runs, and Make builds the widgets with their binding texts as dynamic properties.
 */
#pragma once
// A view model and small command, validator and widget helpers for the tests
// of the Qt layer.
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bindery/vm/ViewModel.h"

namespace binderytest {

class FnCommand : public vm::ICommand {
public:
    // Either function may be left out: without run the command succeeds and does nothing, without
    // can it is executable at any time.
    explicit FnCommand(std::function<bool(const std::string&)> run, std::function<bool()> can = nullptr)
        : run_(std::move(run)), can_(std::move(can)) {}
    bool Execute(const std::string& args) override { return run_ ? run_(args) : true; }
    bool CanExecute(const std::string&) override { return can_ ? can_() : true; }

private:
    std::function<bool(const std::string&)> run_;
    std::function<bool()> can_;
};

// Refuses texts holding "!".
class NoBangValidator : public vm::IValidator {
public:
    bool IsValid(const base::Value& value, std::string& error) override {
        // A value without text gives a null pointer here and passes as valid. The error text is
        // written only on refusal.
        const char* text = value.Str();
        if (text && std::string(text).find('!') != std::string::npos) {
            error = "no ! please";
            return false;
        }
        return true;
    }
};

class FormVm : public vm::ViewModel {
public:
    FormVm() {
        InstallField("count", &count);
        InstallField("name", &name);
        InstallField("choice", &choice);
        InstallField("choiceIdx", &choiceIdx);
        InstallField("options", &options);
        InstallField("shown", &shown);
        InstallField("flag", &flag);
        InstallField("title", &title);
        // The null setter makes "watched" a property that can be read but not written. It returns
        // count and adds one to reads, so a test can tell how often a binding asked for it.
        InstallAccessors<FormVm>("watched", &FormVm::GetWatched, nullptr);
        RegisterValidator("NoBang", new NoBangValidator());
    }
    bool GetWatched(base::Value& out) const {
        ++reads;
        out.I32(count);
        return true;
    }
    // Registers a command that counts its runs and records its arguments.
    void AddCommand(const std::string& commandName, bool* can = nullptr) {
        // The flag is kept as a pointer and read at each CanExecute, so a test can flip it after
        // registering; it must outlive the command. A run of "save" with argument "1" is recorded
        // as "save(1)".
        RegisterCommand(commandName, new FnCommand(
                                         [this, commandName](const std::string& args) {
                                             runs.push_back(commandName + "(" + args + ")");
                                             return true;
                                         },
                                         can ? std::function<bool()>([can] { return *can; }) : nullptr));
    }

    int count = 5;
    std::string name = "abc";
    std::string choice = "b";
    int choiceIdx = 2;
    std::string options = "a\nb\nc";
    int shown = 1;
    bool flag = true;
    std::string title = "root title";
    mutable int reads = 0;
    std::vector<std::string> runs;
};

// A child widget of the given type with an object name and dynamic properties.
template <typename W>
W* Make(QWidget* parent, const char* objectName, std::vector<std::pair<const char*, const char*>> props = {}) {
    // The parent owns the widget and deletes it, so callers keep a plain pointer.
    W* w = new W(parent);
    w->setObjectName(objectName);
    for (const auto& [name, value] : props) w->setProperty(name, QString::fromUtf8(value));
    return w;
}

}  // namespace binderytest
