#pragma once
// Listeners that tests register on emitters and models.
#include <functional>
#include <string>
#include <vector>

#include "bindery/events/Event.h"

namespace binderytest {

// Appends "<name>:<type>" to a shared journal, runs an optional action and
// answers `consume`. Tells when it is destroyed.
class Recorder : public events::EventListener {
public:
    Recorder(std::string name, std::vector<std::string>* journal, bool consume = false)
        : name_(std::move(name)), journal_(journal), consume_(consume) {}
    ~Recorder() override {
        if (destroyed_) *destroyed_ = true;
    }
    bool OnEvent(events::Event* e) override {
        if (journal_) journal_->push_back(name_ + ":" + e->GetType());
        events.push_back(e->ToString());
        if (action) action(e);
        return consume_;
    }

    std::function<void(events::Event*)> action;
    std::vector<std::string> events;  // ToString of every event seen
    bool* destroyed_ = nullptr;

private:
    std::string name_;
    std::vector<std::string>* journal_;
    bool consume_;
};

}  // namespace binderytest
