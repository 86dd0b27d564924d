#pragma once
// Named events with named value parameters, the emitter that sends them to
// registered listeners, and the listener interfaces.
#include <map>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/RefObj.h"
#include "bindery/base/Value.h"

namespace events {

class BINDERY_API Event : public base::RefObj<Event>, public base::NoneClonable {
public:
    explicit Event(const std::string& type);
    ~Event() override;

    const std::string& GetType() const { return type_; }
    void SetType(const std::string& type) { type_ = type; }
    // The stored parameter, or base::Value::null; never inserts.
    const base::Value& GetParam(const std::string& name) const;
    void SetParam(const std::string& name, const base::Value& value);
    // "type:" then "name=text " per parameter in name order.
    std::string ToString() const;

private:
    std::string type_;
    std::map<std::string, base::Value> params_;
};

class BINDERY_API EventListener : public base::RefObj<EventListener>, public base::NoneClonable {
public:
    ~EventListener() override;
    // True consumes the event: no later listener sees this emission.
    virtual bool OnEvent(Event* event) = 0;
};

class BINDERY_API DelegateEventListener : public EventListener {
public:
    typedef bool (*Callback)(void* user, Event* event);
    DelegateEventListener(Callback callback, void* user) : callback_(callback), user_(user) {}
    bool OnEvent(Event* event) override { return callback_ ? callback_(user_, event) : false; }

private:
    Callback callback_;
    void* user_;
};

class BINDERY_API EventEmitter : public base::RefObj<EventEmitter>, public base::NoneClonable {
public:
    EventEmitter();
    ~EventEmitter() override;

    // Each registration holds one reference to its listener.
    bool On(const std::string& type, EventListener* listener);
    bool Off(const std::string& type, EventListener* listener);
    bool Exist(const std::string& type, EventListener* listener) const;
    bool Emit(Event* event);
    bool Reset();

private:
    std::map<std::string, std::vector<EventListener*>> registrations_;
};

}  // namespace events
