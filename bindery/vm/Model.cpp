/*
 * Keeps a table of named properties, each backed by accessor methods or by a raw field pointer
 * with a one-letter type code, and moves values between them and base::Value. InstallProp must
 * fill the table before GetPropW or SetPropW can find a name. A write reads the old value, skips
 * an equal one, stores the new one and then announces it through SendEvent, which reuses one event
 * object. That object and the emitter exist only once On has been called, so a model without
 * listeners emits nothing.
 */
#include "bindery/vm/Model.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bindery/base/Log.h"

namespace vm {

IModel::IModel() : block_event_nr(0), event(nullptr), emitter(nullptr) {}

IModel::~IModel() {
    if (emitter) emitter->Unref();
    if (event) event->Unref();
    emitter = nullptr;
    event = nullptr;
}

bool IModel::On(const std::string& type, events::EventListener* listener) {
    if (!emitter) {
        emitter = new events::EventEmitter();
        event = new events::Event("prop-changed");
    }
    BINDERY_CHECK_TEXT(listener != NULL && this->emitter != NULL, "listener != NULL && this->emitter != NULL", false);
    return emitter->On(type, listener);
}

bool IModel::Off(const std::string& type, events::EventListener* listener) {
    // Without an earlier On there is no emitter, and the call is refused.
    BINDERY_CHECK_TEXT(listener != NULL && this->emitter != NULL, "listener != NULL && this->emitter != NULL", false);
    return emitter->Off(type, listener);
}

bool IModel::Emit(events::Event* ev) {
    if (block_event_nr != 0 || !ev || !emitter) return false;
    // A listener may release this model; the emitter stays until the emission ends.
    events::EventEmitter* e = emitter;
    e->Ref();
    bool ok = e->Emit(ev);
    e->Unref();
    return ok;
}

bool IModel::BlockEvents() {
    // Blocks nest: after two BlockEvents calls, one UnblockEvents leaves the count at 1 and events
    // are still dropped.
    ++block_event_nr;
    return true;
}

bool IModel::UnblockEvents() {
    // An unmatched call is refused, which keeps the count from going below zero.
    BINDERY_CHECK_TEXT(block_event_nr > 0, "this->block_event_nr > 0", false);
    --block_event_nr;
    return true;
}

bool IModel::SendEvent(const std::string& type, std::initializer_list<std::pair<const char*, base::Value>> params) {
    if (!HasEmitter()) return false;
    event->SetType(type);
    for (const auto& [name, value] : params) event->SetParam(name, value);
    return Emit(event);
}

bool IModel::EmitPropChange(const std::string& name, const base::Value& old, const base::Value& value) {
    return SendEvent("prop-changed",
                     {{"name", base::Value(name.c_str())}, {"old", old}, {"value", value}, {"kind", base::Value("PropChange")}});
}

bool IModel::EmitPropsChange() {
    // The old and value parameters are not set here and may still hold an earlier change;
    // listeners tell the two cases apart by kind.
    return SendEvent("prop-changed", {{"name", base::Value("")}, {"kind", base::Value("PropsChange")}});
}

// ---------------------------------------------------------------------------

namespace {

const char kStringTypeName[] = "NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";

// Maps a run-time type name to the code that PropDesc switches on. One-letter names come from the
// Itanium C++ ABI and, apart from l and m, serve as the code themselves; longer ones are looked up
// in the table.
char TypeCode(const std::string& name, unsigned size) {
    if (name.empty()) return 0;
    if (name.size() == 1) {
        // A long is 8 bytes on 64-bit Linux and 4 on 32-bit, so l becomes x or i by size.
        if (name[0] == 'l') return size == 8 ? 'x' : 'i';
        if (name[0] == 'm') return size == 8 ? 'y' : 'j';
        return name[0];
    }
    static const struct {
        const char* name;
        char code;
    } kNames[] = {
        {"signed char", 'a'}, {"bool", 'b'}, {"unsigned char", 'h'}, {"short", 's'},
        {"unsigned short", 't'}, {"int", 'i'}, {"unsigned int", 'j'}, {"__int64", 'x'},
        {"unsigned __int64", 'y'}, {"float", 'f'}, {"double", 'd'}, {kStringTypeName, 'z'},
    };
    for (const auto& n : kNames)
        if (name == n.name) return n.code;
    // Names outside the table, such as an enum's, go by width as signed integers: a 4-byte enum
    // gets 'i', while a 24-byte struct gets 0 and InstallProp refuses it.
    switch (size) {
    case 1: return 'a';
    case 2: return 's';
    case 4: return 'i';
    case 8: return 'x';
    default: return 0;
    }
}

// Width of the field for each code; a field of another size is refused, as
// reading or writing it would touch memory beside it.
bool SizeFits(char code, unsigned size) {
    switch (code) {
    case 'a': case 'b': case 'h':
        BINDERY_CHECK_TEXT(size == 1, "this->size == sizeof(int8_t)", false);
        return true;
    case 's': case 't':
        BINDERY_CHECK_TEXT(size == 2, "this->size == sizeof(int16_t)", false);
        return true;
    case 'i': case 'j':
        BINDERY_CHECK_TEXT(size == 4, "this->size == sizeof(int32_t)", false);
        return true;
    case 'x': case 'y':
        BINDERY_CHECK_TEXT(size == 8, "this->size == sizeof(int64_t)", false);
        return true;
    case 'f':
        BINDERY_CHECK_TEXT(size == sizeof(float), "this->size == sizeof(float)", false);
        return true;
    case 'd':
        BINDERY_CHECK_TEXT(size == sizeof(double), "this->size == sizeof(double)", false);
        return true;
    case 'z':
        BINDERY_CHECK_TEXT(size == sizeof(std::string), "this->size == sizeof(std::string)", false);
        return true;
    default:
        return true;
    }
}

template <typename T>
T Load(const void* p) {
    T v;
    // Copying bytes keeps the access legal when the field's declared type differs from T, as for
    // an enum read as int32_t.
    memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void Store(void* p, T v) {
    memcpy(p, &v, sizeof(T));
}

}  // namespace

void Model::PropDesc::Dump(const char* prefix, unsigned number) const {
    printf("%s:%u %c %p %u\n", prefix ? prefix : "", number, type ? type : ' ', data, size);
}

bool Model::PropDesc::GetPropW(const Model* model, base::Value& out) const {
    // A getter takes precedence; type code and size are then not consulted.
    if (getter) return (model->*getter)(out);
    if (!data) return true;  // nothing to read; the caller's value stays
    if (!SizeFits(type, size)) return false;
    switch (type) {
    case 'a': out.I8(Load<int8_t>(data)); break;
    case 'h': out.U8(Load<uint8_t>(data)); break;
    case 's': out.I16(Load<int16_t>(data)); break;
    case 't': out.U16(Load<uint16_t>(data)); break;
    case 'i': out.I32(Load<int32_t>(data)); break;
    case 'j': out.U32(Load<uint32_t>(data)); break;
    // Read as a byte, since loading a bool from a byte other than 0 or 1 is undefined.
    case 'b': out.Bool(Load<uint8_t>(data) != 0); break;
    case 'x': out.I64(Load<int64_t>(data)); break;
    case 'y': out.U64(Load<uint64_t>(data)); break;
    case 'f': out.F32(Load<float>(data)); break;
    case 'd': out.F64(Load<double>(data)); break;
    case 'z': {
        const std::string* s = static_cast<const std::string*>(data);
        out.Str(s->c_str(), static_cast<unsigned>(s->size()));
        break;
    }
    default: break;
    }
    return true;
}

bool Model::PropDesc::SetPropW(Model* model, const base::Value& in) const {
    if (setter) return (model->*setter)(in);
    // A property installed with a getter and a null setter ends here, as its data is null.
    if (!data) return false;  // read-only
    if (!SizeFits(type, size)) return false;
    switch (type) {
    case 'a': Store<int8_t>(data, in.I8()); break;
    case 'h': Store<uint8_t>(data, in.U8()); break;
    case 's': Store<int16_t>(data, in.I16()); break;
    case 't': Store<uint16_t>(data, in.U16()); break;
    case 'i': Store<int32_t>(data, in.I32()); break;
    case 'j': Store<uint32_t>(data, in.U32()); break;
    case 'b': Store<bool>(data, in.Bool()); break;
    case 'x': Store<int64_t>(data, in.I64()); break;
    case 'y': Store<uint64_t>(data, in.U64()); break;
    case 'f': Store<float>(data, in.F32()); break;
    case 'd': Store<double>(data, in.F64()); break;
    case 'z': {
        // A value of another type, a number say, empties the field; text is taken up to its first
        // zero byte.
        const char* text = in.Type() == base::Value::TYPE_STRING ? in.Str() : nullptr;
        *static_cast<std::string*>(data) = text ? text : "";
        break;
    }
    default: break;
    }
    return true;
}

Model::Model() {}
Model::~Model() { props.clear(); }

bool Model::InstallProp(const std::string& name, Getter getter, Setter setter) {
    PropDesc d;
    d.getter = getter;
    d.setter = setter;
    // An existing entry of that name is replaced.
    props[name] = d;
    return true;
}

// Stores only the pointer: the field must outlive the entry or be uninstalled first.
bool Model::InstallProp(const std::string& name, const std::string& typeName, void* data, unsigned size) {
    char ctype = TypeCode(typeName, size);
    // An unknown long name of an odd size is an unsupported type.
    BINDERY_CHECK_TEXT(ctype != '\0', "ctype != '\\0'", false);
    PropDesc d;
    d.type = ctype;
    d.data = data;
    d.size = size;
    props[name] = d;
    return true;
}

bool Model::UninstallProp(const std::string& name) { return props.erase(name) > 0; }

void Model::UninstallAllProps() { props.clear(); }

bool Model::HasProp(const std::string& name) const { return props.count(name) > 0; }

bool Model::GetPropW(const std::string& name, base::Value& value) const {
    auto it = props.find(name);
    if (it == props.end()) return false;
    return it->second.GetPropW(this, value);
}

bool Model::SetPropW(const std::string& name, const base::Value& value) {
    auto it = props.find(name);
    BINDERY_CHECK_TEXT(it != props.end(), "found", false);
    // A copy: the write below may install or remove properties.
    PropDesc p = it->second;
    base::Value old;
    // With a setter but no getter this succeeds and old stays a default Value.
    BINDERY_CHECK_TEXT(p.GetPropW(this, old), "p.GetProp(this, old)", false);
    // Equal values return success without a write or an event: a field holding 5 set to 5 stays
    // silent, while setting 7 writes it and emits old 5, value 7.
    if (old.Cmp(value) == 0) return true;
    if (!p.SetPropW(this, value)) return false;
    // Sent after the write, so a listener reading a field-backed property sees the new value. The
    // result is ignored: a blocked or unheard event does not fail the write.
    EmitPropChange(name, old, value);
    return true;
}

}  // namespace vm
