#pragma once
// Models: objects with named properties read and written as base::Value, which
// announce their changes as events.
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/RefObj.h"
#include "bindery/base/Value.h"
#include "bindery/events/Event.h"

namespace vm {

class BINDERY_API IModel : public base::RefObj<IModel>, public base::NoneClonable {
public:
    IModel();
    ~IModel() override;

    virtual bool HasProp(const std::string& name) const = 0;
    virtual bool SetPropW(const std::string& name, const base::Value& value) = 0;
    virtual bool GetPropW(const std::string& name, base::Value& value) const = 0;
    // The first registration creates the emitter and the model's one event object.
    virtual bool On(const std::string& type, events::EventListener* listener);
    virtual bool Off(const std::string& type, events::EventListener* listener);
    // False while blocked (the event is dropped), without emitter or for null.
    virtual bool Emit(events::Event* event);
    virtual bool BlockEvents();
    virtual bool UnblockEvents();
    virtual bool EmitPropChange(const std::string& name, const base::Value& old, const base::Value& value);
    virtual bool EmitPropsChange();

    bool IsEventsBlocked() const { return block_event_nr != 0; }
    // Someone registered a listener once: the emitter and the event exist.
    bool HasEmitter() const { return emitter != nullptr && event != nullptr; }

    // Sets the type and the given parameters on the model's event object and
    // emits it. False without emitter. Other parameters keep earlier values.
    bool SendEvent(const std::string& type,
                   std::initializer_list<std::pair<const char*, base::Value>> params = {});

protected:
    int block_event_nr;
    events::Event* event;
    events::EventEmitter* emitter;
};

class BINDERY_API Model : public IModel {
public:
    typedef bool (Model::*Getter)(base::Value& out) const;
    typedef bool (Model::*Setter)(const base::Value& in);

    struct BINDERY_API PropDesc {
        Getter getter = nullptr;
        Setter setter = nullptr;
        char type = 0;
        void* data = nullptr;
        unsigned size = 0;

        void Dump(const char* prefix, unsigned number) const;
        bool GetPropW(const Model* model, base::Value& out) const;
        bool SetPropW(Model* model, const base::Value& in) const;
    };

    Model();
    ~Model() override;

    virtual bool InstallProp(const std::string& name, Getter getter, Setter setter);
    // typeName is the run-time type name of the field (typeid(field).name()).
    virtual bool InstallProp(const std::string& name, const std::string& typeName, void* data, unsigned size);
    virtual bool UninstallProp(const std::string& name);
    virtual void UninstallAllProps();

    bool HasProp(const std::string& name) const override;
    bool SetPropW(const std::string& name, const base::Value& value) override;
    bool GetPropW(const std::string& name, base::Value& value) const override;

    // Installs a field under its own run-time type name.
    template <typename T>
    bool InstallField(const std::string& name, T* field) {
        return InstallProp(name, typeid(T).name(), field, sizeof(T));
    }
    // Installs member functions of a derived model.
    template <typename D>
    bool InstallAccessors(const std::string& name, bool (D::*getter)(base::Value&) const,
                          std::type_identity_t<bool (D::*)(const base::Value&)> setter) {
        return InstallProp(name, static_cast<Getter>(getter), static_cast<Setter>(setter));
    }

protected:
    std::map<std::string, PropDesc> props;
};

}  // namespace vm
