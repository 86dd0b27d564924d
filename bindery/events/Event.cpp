#include "bindery/events/Event.h"

#include <algorithm>

namespace events {

Event::Event(const std::string& type) : type_(type) {}
Event::~Event() {}

const base::Value& Event::GetParam(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? base::Value::null : it->second;
}

void Event::SetParam(const std::string& name, const base::Value& value) { params_[name] = value; }

std::string Event::ToString() const { return type_ + ":" + base::ParamsText(params_); }

EventListener::~EventListener() {}

EventEmitter::EventEmitter() {}
EventEmitter::~EventEmitter() { Reset(); }

bool EventEmitter::On(const std::string& type, EventListener* listener) {
    std::vector<EventListener*>& list = registrations_[type];
    if (!listener || std::find(list.begin(), list.end(), listener) != list.end()) return true;
    listener->Ref();
    list.push_back(listener);
    return true;
}

bool EventEmitter::Off(const std::string& type, EventListener* listener) {
    auto it = registrations_.find(type);
    if (it == registrations_.end()) return true;
    auto pos = std::find(it->second.begin(), it->second.end(), listener);
    if (pos == it->second.end()) return true;
    it->second.erase(pos);
    listener->Unref();
    return true;
}

bool EventEmitter::Exist(const std::string& type, EventListener* listener) const {
    auto it = registrations_.find(type);
    return it != registrations_.end() && std::find(it->second.begin(), it->second.end(), listener) != it->second.end();
}

bool EventEmitter::Emit(Event* event) {
    if (!event) return true;
    auto it = registrations_.find(event->GetType());
    if (it == registrations_.end()) return true;
    // Listeners registered from inside a call wait for the next emission; those
    // removed from inside are still called by this one. The snapshot holds a
    // reference to each listener and to the event, so that a removal or the
    // owner's destruction inside a call cannot free what is still to be used.
    std::vector<EventListener*> snapshot = it->second;
    for (EventListener* l : snapshot) l->Ref();
    event->Ref();
    for (EventListener* l : snapshot)
        if (l->OnEvent(event)) break;
    event->Unref();
    for (EventListener* l : snapshot) l->Unref();
    return true;
}

bool EventEmitter::Reset() {
    // Taken out first: a listener's destructor may come back to this emitter.
    std::map<std::string, std::vector<EventListener*>> old;
    old.swap(registrations_);
    for (auto& [type, list] : old)
        for (EventListener* l : list) l->Unref();
    return true;
}

}  // namespace events
