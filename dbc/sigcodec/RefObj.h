#pragma once
// Reference counting of the codec's shared objects: an object is made with one reference,
// each holder adds one, and the last release deletes it. Counts are plain integers: an
// object is used by one thread at a time.
#include <cstdint>
#include <utility>

namespace kq {

template <class T>
class RefObj {
public:
    RefObj(const RefObj&) = delete;
    RefObj& operator=(const RefObj&) = delete;

    void AddRef() { ++refs_; }
    // Drops one reference; at 0 (or below) the object is deleted.
    void Release() {
        if (--refs_ <= 0) delete this;
    }
    std::int32_t RefCount() const { return refs_; }

protected:
    RefObj() = default;
    virtual ~RefObj() = default;

private:
    std::int32_t refs_ = 1;
};

// One held reference of a RefObj, released when the holder goes.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over the reference the caller holds.
    explicit Ref(T* adopted) : object_(adopted) {}
    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) object_->Release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace kq
