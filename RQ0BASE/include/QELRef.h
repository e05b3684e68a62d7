/// \file
/// QELRef<T>: a holder of one reference on a QELBaseUnknown (or a subclass),
/// given back when the holder lets go.
#ifndef QEL_REF_H
#define QEL_REF_H

#include "RDMUtilsNeedsCxx17.h"

#include "QELBaseUnknown.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

/// A holder of one reference on a QELBaseUnknown (or a subclass).
///
/// Copying takes one more reference (AddRef); destruction, reset() and
/// assigning over a holder give its reference back (Release), each once the
/// holder no longer points at the object, so that a Release may read the
/// holder (it finds it null, or holding what was assigned); moving hands
/// the reference on and takes none. Constructing from a raw pointer takes a
/// reference of the holder's own, for objects that the caller does not own a
/// reference on (a table's GetIUnknown, for one); Adopt takes over a
/// reference the caller already holds. A new object is made with
/// QELMakeRef, which hands its creator's reference to the holder:
///
///     auto session = QELMakeRef<Session>("alice");
template <class T>
class QELRef {
public:
  /// A null holder.
  QELRef() noexcept = default;
  /// A null holder, as from nullptr.
  // cppcheck-suppress noExplicitConstructor ; a null holder, as from nullptr
  QELRef(std::nullptr_t) noexcept {}
  /// Takes a reference of its own on `object` (none for null); the caller's
  /// references stay the caller's.
  explicit QELRef(T* object) noexcept : object_(object) { AddRefHeld(); }
  /// Holds the same object as `other`, with one more reference.
  QELRef(const QELRef& other) noexcept : QELRef(other.object_) {}
  /// Takes `other`'s reference over; `other` is then null.
  QELRef(QELRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  /// Holds the object of a holder of a subclass, with one more reference.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  // cppcheck-suppress noExplicitConstructor ; converts as the pointers do
  QELRef(const QELRef<U>& other) noexcept : QELRef(other.get()) {}
  /// Takes the reference of a holder of a subclass over; `other` is then
  /// null.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  // cppcheck-suppress noExplicitConstructor ; converts as the pointers do
  QELRef(QELRef<U>&& other) noexcept : object_(other.Detach()) {}
  /// Gives the reference back, if any, once the holder is null.
  ~QELRef() {
    static_assert(std::is_base_of_v<QELBaseUnknown, T>,
                  "QELRef<T> holds only counted objects: derive T from QELBaseUnknown, or hand a "
                  "table a std::unique_ptr<T> (owned) or QELBorrowed(p) (borrowed)");
    ReleaseHeld();
  }

  /// Copy and move assignment at once: `other` is built by copying or
  /// moving, then exchanged, and the former reference goes with it.
  QELRef& operator=(QELRef other) noexcept {
    swap(other);
    return *this;
  }

  /// A holder of the reference that the caller holds on `object`, which
  /// passes to the holder: no reference is taken.
  static QELRef Adopt(T* object) noexcept {
    QELRef held;
    held.object_ = object;
    return held;
  }

  /// Gives the reference back; the holder is then null.
  void reset() noexcept { QELRef().swap(*this); }
  /// Exchanges the held objects; no reference changes hands.
  void swap(QELRef& other) noexcept { std::swap(object_, other.object_); }

  /// The held object, or null; the holder keeps its reference.
  T* get() const noexcept { return object_; }
  /// The held object, which must not be null.
  T& operator*() const noexcept { return *object_; }
  /// The held object, which must not be null.
  T* operator->() const noexcept { return object_; }
  /// Whether an object is held.
  explicit operator bool() const noexcept { return object_ != nullptr; }

private:
  template <class U>
  friend class QELRef;

  // Hands the reference over to a holder of a base class.
  T* Detach() noexcept { return std::exchange(object_, nullptr); }
  void AddRefHeld() const noexcept {
    if (object_ != nullptr) {
      object_->AddRef();
    }
  }
  // The holder is null before the Release runs, so that a Release reading
  // the holder finds no object that may be gone.
  void ReleaseHeld() noexcept {
    if (T* object = std::exchange(object_, nullptr)) {
      object->Release();
    }
  }

  T* object_ = nullptr;  // holds one reference, unless null
};

/// A new T made from `arguments`, held with the reference it is born with.
///
/// A counted object starts with one reference, its creator's: QELMakeRef
/// hands that one to the holder, so the object goes when the last holder
/// lets go. (`QELRef<T>(new T)` would take a second reference, and the
/// creator's would never be given back.)
template <class T, class... Arguments>
QELRef<T> QELMakeRef(Arguments&&... arguments) {
  return QELRef<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

/// Holders compare as the pointers they hold.
template <class T, class U>
bool operator==(const QELRef<T>& a, const QELRef<U>& b) noexcept {
  return a.get() == b.get();
}
/// Holders differ when they hold different pointers.
template <class T, class U>
bool operator!=(const QELRef<T>& a, const QELRef<U>& b) noexcept {
  return a.get() != b.get();
}
/// Whether `a` is null.
template <class T>
bool operator==(const QELRef<T>& a, std::nullptr_t) noexcept {
  return !a;
}
/// Whether `a` is null.
template <class T>
bool operator==(std::nullptr_t, const QELRef<T>& a) noexcept {
  return !a;
}
/// Whether `a` holds an object.
template <class T>
bool operator!=(const QELRef<T>& a, std::nullptr_t) noexcept {
  return static_cast<bool>(a);
}
/// Whether `a` holds an object.
template <class T>
bool operator!=(std::nullptr_t, const QELRef<T>& a) noexcept {
  return static_cast<bool>(a);
}
/// The total order of std::less on the pointers, for ordered containers.
template <class T>
bool operator<(const QELRef<T>& a, const QELRef<T>& b) noexcept {
  return std::less<T*>()(a.get(), b.get());
}

/// Exchanges the held objects of `a` and `b`.
template <class T>
void swap(QELRef<T>& a, QELRef<T>& b) noexcept {
  a.swap(b);
}

/// Hashes a holder as the pointer it holds.
template <class T>
struct std::hash<QELRef<T>> {
  /// The hash of the held pointer.
  std::size_t operator()(const QELRef<T>& held) const noexcept {
    return std::hash<T*>()(held.get());
  }
};

#endif
