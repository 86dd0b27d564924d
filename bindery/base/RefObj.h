#pragma once
// Intrusive reference counting for the library's objects. The creator holds the
// first reference; whoever stores a pointer takes one more or takes over the
// caller's. Counts are plain integers: every user runs on the GUI thread.
#include "bindery/base/Export.h"

namespace base {

template <typename T>
class BINDERY_API RefObj {
public:
    RefObj() : ref_count(1) {}
    virtual ~RefObj() {}

    void Ref() { ++ref_count; }
    void Unref() {
        if (--ref_count <= 0) delete this;
    }
    int RefCount() const { return ref_count; }

protected:
    int ref_count;
};

// Objects that live behind pointers only: no copies.
class BINDERY_API NoneClonable {
public:
    NoneClonable() = default;
    virtual ~NoneClonable() {}
    NoneClonable(const NoneClonable&) = delete;
    NoneClonable& operator=(const NoneClonable&) = delete;
};

}  // namespace base
