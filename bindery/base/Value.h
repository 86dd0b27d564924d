#pragma once
// The tagged value that carries every property, event parameter, converter
// input and navigator argument of bindery.
#include <map>
#include <string>

#include "bindery/base/Export.h"

namespace base {

class BINDERY_API Value {
public:
    enum Tag {
        TYPE_EMPTY = 0,
        TYPE_INT = 1,
        TYPE_INT64 = 2,
        TYPE_DOUBLE = 3,
        TYPE_STRING = 4,
        TYPE_POINTER = 5,
        TYPE_OBJECT = 6,
    };
    // Management function of an owned object: op 1 returns a clone, op 0 destroys it.
    typedef void* (*ManageFunc)(void* object, int op);

    static const Value null;

    Value();
    Value(long long v);
    Value(int v);  // an integer as well; spares callers the long long spelling
    Value(bool v);
    Value(double v);
    Value(void* v);
    Value(const char* text);
    Value(const Value& other);
    Value& operator=(const Value& other);
    ~Value();

    Value& Copy(const Value& other);
    // Frees a text or an owned object; the tag stays.
    void Reset();

    // Setters: each resets first.
    Value& Bool(bool v);
    Value& I8(signed char v);
    Value& I16(short v);
    Value& I32(int v);
    Value& U8(unsigned char v);
    Value& U16(unsigned short v);
    Value& U32(unsigned int v);
    Value& Int(long long v);
    Value& I64(long long v);
    Value& U64(unsigned long long v);
    Value& Int64(long long v);
    Value& Float(double v);
    Value& F32(float v);
    Value& F64(double v);
    Value& Pointer(void* v);
    // A copy of at most maxLength characters, stopping at the first NUL.
    Value& Str(const char* text, unsigned maxLength = ~0u);
    // Takes over an object managed by f.
    Value& Object(void* object, ManageFunc f);

    // Getters.
    bool Bool() const;
    signed char I8() const;
    short I16() const;
    int I32() const;
    unsigned char U8() const;
    unsigned short U16() const;
    unsigned int U32() const;
    int Int() const;
    long long I64() const;
    unsigned long long U64() const;
    long long Int64() const;
    double F64() const;
    double Float() const;
    float F32() const;
    const char* Str() const;
    void* Pointer() const;
    void* Object() const;
    int Type() const { return tag_; }

    // Text form into buffer (at most size bytes with the terminator): integers
    // "%lld", doubles "%lf"; a string gives its own text. Null when there is none.
    const char* ToStr(char* buffer, unsigned size) const;

    // Change detection: 0 for equal; different tags compare as -1.
    int Cmp(const Value& other) const;
    int CmpInt(long long v) const;
    int CmpFloat(double v) const;
    int CmpStr(const char* text) const;

    // Sort order: a strict weak ordering by kind (empty, integer, double, string,
    // pointer, object), then by value. Integers compare on all 64 bits; NaN sorts
    // before every other double; a string without text before every text.
    int Order(const Value& other) const;

private:
    int tag_;
    union {
        long long i;
        double d;
        char* s;
        void* p;
    } u_;
    ManageFunc manage_;
};

// "name=text " for each entry in name order, the text being the ToStr form;
// values without a text form show nothing after the '='.
BINDERY_API std::string ParamsText(const std::map<std::string, Value>& params);

}  // namespace base
