/// \file
/// QELBorrowed, and how the tables' typed Put and Find calls turn a value's
/// type into its ownership mode (see \ref ownership).
#ifndef QEL_RDM_TYPED_VALUE_H
#define QEL_RDM_TYPED_VALUE_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMOwnership.h"

#include <QELBaseUnknown.h>
#include <QELRef.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

/// A pointer that a table is to borrow (QELRDMOwnershipBorrowed): stored,
/// never freed nor counted, so the caller keeps the object alive while it is
/// stored.
///
///     table.Put(key, QELBorrowed(&policy));
template <class T>
class QELBorrowed {
public:
  /// Says that `pointer` is lent to the table.
  explicit QELBorrowed(T* pointer) noexcept : pointer_(pointer) {}
  /// The lent pointer.
  T* get() const noexcept { return pointer_; }

private:
  T* pointer_;  // the caller's; neither the wrapper nor the table frees it
};

/// The non-member accessors of a walk's entry (RefOf, OwnedOf and
/// BorrowedOf, which a generic lambda calls without `.template`), and what
/// the tables' typed calls and lookups share, which is not for direct use.
namespace qelrdm {

/// A typed value as the untyped calls take it: the pointer and its mode.
struct UntypedValue {
  /// The pointer to store; a counted object's QELBaseUnknown subobject.
  void* pointer;
  /// How the table is to hold it.
  QELRDMOwnership ownership;
};

/// Whether a value of type `Value` is stored as a string copy: a string, or
/// text that a string is made from (a literal, a string view, a
/// `std::string` or `std::u16string`).
template <class Value>
inline constexpr bool kIsText = !std::is_null_pointer_v<std::decay_t<Value>> &&
                                (std::is_convertible_v<const Value&, const QELUnicodeString&> ||
                                 std::is_convertible_v<const Value&, std::string_view> ||
                                 std::is_convertible_v<const Value&, std::u16string_view>);

/// Calls `use` with `value` as a string: the string itself, or one made
/// from the text.
template <class Value, class Use>
void WithText(const Value& value, Use use) {
  if constexpr (std::is_convertible_v<const Value&, const QELUnicodeString&>) {
    use(static_cast<const QELUnicodeString&>(value));
  } else if constexpr (std::is_convertible_v<const Value&, std::string_view>) {
    use(QELUnicodeString(std::string_view(value)));
  } else {
    use(QELUnicodeString(std::u16string_view(value)));
  }
}

/// Always false, for a static_assert that fires only when its template is
/// used.
template <class T>
inline constexpr bool kNever = false;

/// The address by which a table knows an object: a QELBaseUnknown's is its
/// QELBaseUnknown subobject, whatever its other bases, so that a counted key
/// and a lookup with the derived pointer agree.
template <class T>
const void* AddressOf(const T* object) noexcept {
  if constexpr (std::is_base_of_v<QELBaseUnknown, T>) {
    return static_cast<const QELBaseUnknown*>(object);
  } else {
    return object;
  }
}

/// Whether T has a plain `operator new` of its own (or of a base). With it,
/// or with any of the forms below, a std::unique_ptr<T> frees through T's
/// own `operator delete`, which a table, freeing with the global one, would
/// not call.
template <class T, class = void>
inline constexpr bool kHasClassNew = false;
/// The plain new.
template <class T>
inline constexpr bool kHasClassNew<T, std::void_t<decltype(T::operator new (std::size_t{1}))>> =
    true;
/// The aligned new alone.
template <class T, class = void>
inline constexpr bool kHasClassAlignedNew = false;
/// The aligned new alone.
template <class T>
inline constexpr bool kHasClassAlignedNew<
    T, std::void_t<decltype(T::operator new (std::size_t{1}, std::align_val_t{1}))>> = true;
/// The plain delete.
template <class T, class = void>
inline constexpr bool kHasClassDelete = false;
/// The plain delete.
template <class T>
inline constexpr bool
    kHasClassDelete<T, std::void_t<decltype(T::operator delete(static_cast<void*>(nullptr)))>> =
        true;
/// The sized delete alone.
template <class T, class = void>
inline constexpr bool kHasClassSizedDelete = false;
/// The sized delete alone.
template <class T>
inline constexpr bool kHasClassSizedDelete<
    T, std::void_t<decltype(T::operator delete (static_cast<void*>(nullptr), std::size_t{1}))>> =
    true;
/// Whether T allocates or frees through class members of its own.
template <class T>
inline constexpr bool kHasClassAllocation =
    kHasClassNew<T> || kHasClassAlignedNew<T> || kHasClassDelete<T> || kHasClassSizedDelete<T>;

/// Whether `Value` is a std::shared_ptr.
template <class Value>
inline constexpr bool kIsSharedPtr = false;
/// A std::shared_ptr of any T.
template <class T>
inline constexpr bool kIsSharedPtr<std::shared_ptr<T>> = true;

/// Whether `Value` is text of code units `Char`: a pointer to them, an
/// array of them, or what converts to a view of them.
template <class Value, class Char>
inline constexpr bool kIsTextOf =
    std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::decay_t<Value>>>, Char> ||
    std::is_convertible_v<const Value&, std::basic_string_view<Char>>;

/// Whether the platform's wchar_t text is UTF-16 code units, which a
/// string takes as they are (Windows).
inline constexpr bool kWideTextIsUtf16 = std::is_convertible_v<const wchar_t*, QELUnicodeString>;

/// A counted object: the table takes a reference of its own.
template <class T>
UntypedValue Untyped(const QELRef<T>& value) noexcept {
  return {static_cast<QELBaseUnknown*>(value.get()), QELRDMOwnershipCounted};
}
/// A lent object: the table never touches it. A counted object is stored as
/// its QELBaseUnknown subobject, which GetIUnknown answers; BorrowedOf
/// converts it back.
template <class T>
UntypedValue Untyped(const QELBorrowed<T>& value) noexcept {
  return {const_cast<void*>(AddressOf(value.get())), QELRDMOwnershipBorrowed};
}
/// An owned block, moved in: the table frees it, with the global operator
/// delete.
template <class T, class Deleter>
UntypedValue Untyped(std::unique_ptr<T, Deleter>&& value) noexcept {
  static_assert(std::is_same_v<Deleter, std::default_delete<T>> && !std::is_array_v<T>,
                "a table frees an owned block with the global operator delete: hand over a "
                "std::unique_ptr<T> of a plain new T");
  static_assert(std::is_trivially_destructible_v<T>,
                "a table frees an owned block without running its destructor, so "
                "std::unique_ptr<T> is taken only for a trivially destructible T: derive T from "
                "QELBaseUnknown and put a QELRef<T> (counted), put a string value as a "
                "QELUnicodeString (copied), or keep the object yourself and put QELBorrowed(p)");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "a table frees an owned block with the unaligned operator delete: an over-aligned "
                "T cannot be handed over as std::unique_ptr<T>");
  static_assert(!kHasClassAllocation<T>,
                "a table frees an owned block with the global operator delete, and T has an "
                "operator new or delete of its own: keep the std::unique_ptr<T> yourself and put "
                "QELBorrowed(p.get()), or derive T from QELBaseUnknown and put a QELRef<T>");
  return {const_cast<void*>(static_cast<const void*>(value.get())), QELRDMOwnershipOwned};
}
/// An owned block given as an lvalue: refused, since the table would take it
/// from under its holder.
template <class T, class Deleter>
UntypedValue Untyped(std::unique_ptr<T, Deleter>& value) noexcept {
  static_assert(kNever<T>, "move the std::unique_ptr in (std::move) to hand the block over");
  return {value.get(), QELRDMOwnershipOwned};
}
/// An owned block of a const holder, lvalue or moved: refused, since a
/// const holder cannot let go and would free the block after the table.
template <class T, class Deleter>
UntypedValue Untyped(const std::unique_ptr<T, Deleter>& value) noexcept {
  static_assert(kNever<T>,
                "a const std::unique_ptr cannot let go of its block, which it would then free "
                "after the table: move a non-const std::unique_ptr in (std::move) to hand the "
                "block over");
  return {value.get(), QELRDMOwnershipOwned};
}
/// Any other value: refused, each kind with what to write instead.
template <class Value>
UntypedValue Untyped(const Value& /*value*/) noexcept {
  using Plain = std::remove_cv_t<std::decay_t<Value>>;
  if constexpr (std::is_null_pointer_v<Plain>) {
    static_assert(kNever<Value>,
                  "nullptr does not say what kind of value is missing: to store the key alone, "
                  "put an empty holder, such as QELRef<T>(), std::unique_ptr<T>() or "
                  "QELBorrowed<T>(nullptr)");
#if defined(__cpp_char8_t)
  } else if constexpr (kIsTextOf<Value, char8_t>) {
    static_assert(kNever<Value>,
                  "char8_t text is UTF-8, which a table takes as char: put "
                  "std::string_view(reinterpret_cast<const char*>(text), length), or write the "
                  "literal without the u8 prefix");
#endif
  } else if constexpr (!kWideTextIsUtf16 && kIsTextOf<Value, wchar_t>) {
    static_assert(kNever<Value>,
                  "wchar_t text is not UTF-16 on this platform: convert it to UTF-8 (char, for "
                  "example with std::wcsrtombs under a UTF-8 locale) or to UTF-16 (char16_t) "
                  "text, or write the literal with the u prefix");
  } else if constexpr (std::is_pointer_v<Plain>) {
    static_assert(kNever<Value>,
                  "a raw pointer does not say who frees it: put a QELRef<T> (counted: T derives "
                  "from QELBaseUnknown), a std::unique_ptr<T> (owned: the table frees it) or "
                  "QELBorrowed(p) (borrowed: the caller keeps it alive)");
  } else if constexpr (kIsSharedPtr<Plain>) {
    static_assert(kNever<Value>,
                  "a table cannot share a std::shared_ptr's ownership: keep the std::shared_ptr "
                  "and put QELBorrowed(p.get()) (borrowed), or derive T from QELBaseUnknown and "
                  "put a QELRef<T> (counted)");
  } else if constexpr (std::is_arithmetic_v<Plain> || std::is_enum_v<Plain>) {
    static_assert(kNever<Value>,
                  "a table stores no number: put it as text (std::to_string(n)) or as an owned "
                  "block (std::make_unique<long>(n))");
  } else {
    static_assert(kNever<Value>,
                  "a table stores a string (a QELUnicodeString, UTF-8 or UTF-16 text, a "
                  "std::string or a string view), a QELRef<T> (counted), a std::unique_ptr<T> "
                  "moved in (owned) or QELBorrowed(p) (borrowed): give the value as one of these");
  }
  return {nullptr, QELRDMOwnershipNone};
}

/// A pointer table's key given as a plain pointer: borrowed, since an
/// address used as a key identifies and is not handed over.
template <class T>
UntypedValue UntypedKey(const T* key) noexcept {
  return {const_cast<void*>(AddressOf(key)), QELRDMOwnershipBorrowed};
}
/// A counted key.
template <class T>
UntypedValue UntypedKey(const QELRef<T>& key) noexcept {
  return Untyped(key);
}
/// A key said to be borrowed.
template <class T>
UntypedValue UntypedKey(const QELBorrowed<T>& key) noexcept {
  return Untyped(key);
}
/// An owned key, moved in.
template <class T, class Deleter>
UntypedValue UntypedKey(std::unique_ptr<T, Deleter>&& key) noexcept {
  return Untyped(std::move(key));
}
/// An owned key given as an lvalue: refused, as for a value.
template <class T, class Deleter>
UntypedValue UntypedKey(std::unique_ptr<T, Deleter>& key) noexcept {
  return Untyped(key);
}
/// An owned key of a const holder: refused, as for a value.
template <class T, class Deleter>
UntypedValue UntypedKey(const std::unique_ptr<T, Deleter>& key) noexcept {
  return Untyped(key);
}

/// The address by which the pointer table knows `key` in its untyped calls
/// when K derives from QELBaseUnknown: that of its QELBaseUnknown
/// subobject, as AddressOf and so the typed calls know it. Only for a
/// complete K derived from QELBaseUnknown (kIsCountedKey).
template <class K>
void* CountedKeyAddress(K* key) noexcept {
  return const_cast<void*>(
      static_cast<const volatile void*>(static_cast<const volatile QELBaseUnknown*>(key)));
}
/// Whether a K* key is known by its QELBaseUnknown subobject: K is a
/// complete class with an accessible, unambiguous QELBaseUnknown base. A
/// pointer to an incomplete class is known by its address as given, as
/// nothing can convert it.
template <class K>
inline constexpr bool kIsCountedKey = std::is_convertible_v<K*, const volatile QELBaseUnknown*>;
/// For the untyped calls' overloads that take a counted key.
template <class K>
using IfCountedKey = std::enable_if_t<kIsCountedKey<K>, int>;

/// Ends the caller's hold on what a put took over: an owned block passes to
/// the table. Anything else stays as it was.
template <class T, class Deleter>
void HandedOver(std::unique_ptr<T, Deleter>& value) noexcept {
  static_cast<void>(value.release());
}
/// Nothing passes for other values.
template <class Value>
void HandedOver(const Value& /*value*/) noexcept {}

/// Whether `value` is a null pointer to text, which says no value: the key
/// is stored alone, as the untyped puts store it for a null value.
template <class Value>
bool IsNullText(const Value& value) noexcept {
  if constexpr (std::is_pointer_v<Value>) {
    return value == nullptr;
  } else {
    return false;
  }
}

/// Stores `value` as its type says: text through `putText`, given the
/// string; any other value through `putHeld`, given its pointer and mode.
/// An owned block then passes to the table; when a put throws, it stays the
/// caller's.
template <class Value, class PutText, class PutHeld>
void PutTyped(Value&& value, PutText putText, PutHeld putHeld) {
  if constexpr (kIsText<Value>) {
    if (IsNullText(value)) {
      putHeld(nullptr, QELRDMOwnershipNone);
    } else {
      WithText(value, putText);
    }
  } else {
    const UntypedValue held = Untyped(std::forward<Value>(value));
    putHeld(held.pointer, held.ownership);
    HandedOver(value);
  }
}

/// `object` held by `ownership` as a counted T, or null when it is not
/// counted or not a T. A string value is never counted.
template <class T>
QELRef<T> RefTo(void* object, int ownership) {
  static_assert(std::is_base_of_v<QELBaseUnknown, T>, "FindRef answers QELBaseUnknown objects");
  if (object == nullptr || ownership != QELRDMOwnershipCounted) {
    return nullptr;
  }
  auto* counted = static_cast<QELBaseUnknown*>(object);
  if constexpr (std::is_same_v<T, QELBaseUnknown>) {
    return QELRef<T>(counted);
  } else {
    return QELRef<T>(dynamic_cast<T*>(counted));
  }
}

/// The string value of `found`, a stored entry or null; null when there is
/// no entry or its value is not a string.
template <class Entry>
const QELUnicodeString* StringOf(const Entry* found) noexcept {
  return found != nullptr ? found->String() : nullptr;
}

/// The counted value of `found`, a stored entry or null, as a T holding a
/// reference of its own; null when there is no entry, its value is not
/// counted, or the object is not a T.
template <class T, class Entry>
QELRef<T> RefOf(const Entry* found) {
  return found != nullptr ? found->template Ref<T>() : nullptr;
}

/// The counted value of a walk's `entry` as a T holding a reference of its
/// own, as `entry.Ref<T>()` answers; a call that a generic lambda makes
/// without `.template`.
template <class T, class Entry, std::enable_if_t<!std::is_pointer_v<Entry>, int> = 0>
QELRef<T> RefOf(const Entry& entry) {
  return entry.template Ref<T>();
}

/// The block that `entry` owns, put as a std::unique_ptr<T>, or null when
/// its value is no owned block (a string copy, a counted or borrowed
/// pointer, no value). T must be the type put: a block keeps no type.
template <class T, class Entry, std::enable_if_t<!std::is_pointer_v<Entry>, int> = 0>
T* OwnedOf(const Entry& entry) noexcept {
  static_assert(std::is_trivially_destructible_v<T>,
                "an owned block was put as a std::unique_ptr<T> of a trivially destructible T: "
                "name that T; a string value is read with FindString, a counted one with "
                "FindRef");
  return entry.Ownership() == QELRDMOwnershipOwned && entry.String() == nullptr
             ? static_cast<T*>(entry.Object())
             : nullptr;
}

/// The pointer that `entry` borrows as the T* that was put as
/// QELBorrowed(p), or null when its value is not borrowed. A counted T is
/// stored as its QELBaseUnknown subobject and converted back, so the answer
/// is p whatever T's bases (and null when the object is not a T); any
/// other T must be the type put, as a borrowed pointer keeps no type.
template <class T, class Entry, std::enable_if_t<!std::is_pointer_v<Entry>, int> = 0>
T* BorrowedOf(const Entry& entry) noexcept {
  if (entry.Ownership() != QELRDMOwnershipBorrowed) {
    return nullptr;
  }
  void* const stored = entry.Object();
  if constexpr (std::is_base_of_v<QELBaseUnknown, std::remove_cv_t<T>> &&
                !std::is_same_v<std::remove_cv_t<T>, QELBaseUnknown>) {
    return dynamic_cast<T*>(static_cast<QELBaseUnknown*>(stored));
  } else {
    return static_cast<T*>(stored);
  }
}

/// OwnedOf of `found`, a stored entry or null.
template <class T, class Entry>
T* OwnedOf(const Entry* found) noexcept {
  return found != nullptr ? OwnedOf<T>(*found) : nullptr;
}
/// BorrowedOf of `found`, a stored entry or null.
template <class T, class Entry>
T* BorrowedOf(const Entry* found) noexcept {
  return found != nullptr ? BorrowedOf<T>(*found) : nullptr;
}

/// The stored entry of a string-keyed base table whose key matches, or
/// null; `hash` is the key's ComputeHashKey and `keyMatches(stored)` tells
/// whether a stored key is the one sought. The lookup is inlined into the
/// caller through the base table's LocateKnown. With `kFetchValue`, the
/// value of an entry whose hash matches is fetched while its key is
/// compared, for a caller that reads it next.
template <class Entry, bool kFetchValue, class KeyMatches>
const Entry* FindByKey(const QELSysSimpleHashTable* table, std::uint32_t hash,
                       KeyMatches keyMatches) noexcept {
  if (table == nullptr) {
    return nullptr;
  }
  return static_cast<const Entry*>(table->LocateKnown(hash, [&keyMatches](void* item) {
    const auto* candidate = static_cast<const Entry*>(item);
    if (kFetchValue) {
      __builtin_prefetch(candidate->GetObjectW());
    }
    const QELUnicodeString* stored = candidate->GetKey();
    return stored != nullptr && keyMatches(*stored);
  }));
}

/// The ComputeHashKey of a string key, in each form it is looked up by: a
/// string, UTF-16 code units or UTF-8 text.
inline std::uint32_t HashOfKey(const QELUnicodeString& key) noexcept {
  return key.ComputeHashKey();
}
/// The same for UTF-16 code units.
inline std::uint32_t HashOfKey(std::u16string_view key) noexcept {
  return QELUnicodeString::ComputeHashKey(key);
}
/// The same for UTF-8 text.
inline std::uint32_t HashOfKey(std::string_view key) noexcept {
  return QELUnicodeString::ComputeHashKey(key);
}
/// Whether a stored key is `key`, in each form it is looked up by.
inline bool KeyEquals(const QELUnicodeString& stored, const QELUnicodeString& key) noexcept {
  return stored == key;
}
/// The same for UTF-16 code units.
inline bool KeyEquals(const QELUnicodeString& stored, std::u16string_view key) noexcept {
  return stored.Equals(key);
}
/// The same for UTF-8 text.
inline bool KeyEquals(const QELUnicodeString& stored, std::string_view key) noexcept {
  return stored.Equals(key);
}

/// FindByKey of `key`, whose HashOfKey is `hash`, for a caller that needs
/// the hash again (to remove what it finds).
template <class Entry, bool kFetchValue, class Key>
const Entry* FindByString(const QELSysSimpleHashTable* table, const Key& key,
                          std::uint32_t hash) noexcept {
  return FindByKey<Entry, kFetchValue>(
      table, hash, [&key](const QELUnicodeString& stored) { return KeyEquals(stored, key); });
}
/// FindByKey of `key`.
template <class Entry, bool kFetchValue, class Key>
const Entry* FindByString(const QELSysSimpleHashTable* table, const Key& key) noexcept {
  return FindByString<Entry, kFetchValue>(table, key, HashOfKey(key));
}

/// The units of UTF-8 text that one lookup decodes on the stack: most keys
/// fit; a longer text is decoded as it is hashed and compared.
constexpr std::size_t kLookupUnits = 256;

/// FindByKey of UTF-8 text: text that is not all ASCII is decoded once, and
/// its units are hashed and compared as a UTF-16 key's are.
template <class Entry, bool kFetchValue>
const Entry* FindByString(const QELSysSimpleHashTable* table, std::string_view key) noexcept {
  std::array<char16_t, kLookupUnits> units;
  std::size_t decoded = 0;
  // cppcheck-suppress unreadVariable ; it reads the template calls below as comparisons
  const std::uint32_t hash =
      QELUnicodeString::ComputeHashKey(key, units.data(), units.size(), decoded);
  if (decoded <= units.size()) {
    return FindByString<Entry, kFetchValue>(table, std::u16string_view(units.data(), decoded),
                                            hash);
  }
  return FindByString<Entry, kFetchValue>(table, key, hash);
}

/// A string key in the form its lookup takes: a string as it is, UTF-16
/// text as code units, UTF-8 text as bytes. None is copied.
inline const QELUnicodeString& AsLookupKey(const QELUnicodeString& key) noexcept { return key; }
/// UTF-16 code units, embedded NULs included.
inline std::u16string_view AsLookupKey(std::u16string_view key) noexcept { return key; }
/// UTF-8 text, embedded NULs included.
inline std::string_view AsLookupKey(std::string_view key) noexcept { return key; }
/// NUL-terminated UTF-16 text; null is the empty key.
inline std::u16string_view AsLookupKey(const char16_t* key) noexcept {
  return key != nullptr ? std::u16string_view(key) : std::u16string_view();
}
/// NUL-terminated UTF-8 text; null is the empty key.
inline std::string_view AsLookupKey(const char* key) noexcept {
  return key != nullptr ? std::string_view(key) : std::string_view();
}

/// The stored entry of a pointer-keyed base table under `key`, or null (a
/// null key is never found), inlined into the caller.
template <class Entry>
const Entry* FindByAddress(const QELSysSimpleHashTable& table, const void* key) noexcept {
  if (key == nullptr) {
    return nullptr;
  }
  return static_cast<const Entry*>(table.LocateKnown(
      QELSimpleHashIt(const_cast<void*>(key)),
      [key](void* item) { return static_cast<const Entry*>(item)->GetKey() == key; }));
}

}  // namespace qelrdm

#endif
