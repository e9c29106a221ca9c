#pragma once
// Base of every reference-counted class, and Ref<T>, the owning pointer.
//
// The count is intrusive and atomic, so a Ref can be made from `this` anywhere and
// retainCount() is exact: it is the number of Refs (and explicit retains) alive.
// A new object starts at 0; the first Ref makes it 1. Never make a Ref from `this`
// inside a destructor.
//
//   Ref<Thing> t = makeRef<Thing>(args);   // retainCount() == 1
//   Ref<Object> o = t;                     // 2

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Export.h"

namespace platform {

class Class;

class QPLAT_API Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // Reference counting. Thread-safe.
  void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t retainCount() const noexcept { return refs_.load(std::memory_order_acquire); }

  // The class descriptor of the dynamic type; subclasses override with QUILLAN_CLASS.
  static const Class* staticClass();
  virtual const Class* getClass() const;
  bool isKindOfClass(const Class* cls) const;

  // Identity by default; value classes override.
  virtual std::string description() const;
  virtual bool isEqual(const Object* other) const { return other == this; }
  virtual size_t hash() const { return std::hash<const void*>()(this); }

 private:
  mutable std::atomic<uint32_t> refs_{0};
};

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(o.leak()) {}
  ~Ref() {
    if (p_) p_->release();
  }

  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
  // Gives up ownership without releasing; the caller balances it.
  T* leak() noexcept { return std::exchange(p_, nullptr); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// dynamic_cast for Refs: null when the object is not a U.
template <class U, class T>
Ref<U> refCast(const Ref<T>& r) noexcept {
  return Ref<U>(dynamic_cast<U*>(r.get()));
}

struct RefHash {
  template <class T>
  size_t operator()(const Ref<T>& r) const noexcept {
    return std::hash<const void*>()(r.get());
  }
};

}  // namespace platform

// Declares the class descriptor accessors of a class; define them with QUILLAN_DEFINE_CLASS.
#define QUILLAN_CLASS                            \
 public:                                         \
  static const ::platform::Class* staticClass(); \
  const ::platform::Class* getClass() const override;
