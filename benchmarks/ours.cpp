// Our three tables as contenders: the string table (string values, and
// counted objects), the internal table (borrowed pointers) and the pointer
// table, each driven through its public interface as a caller would.
#include "bench_data.h"

#include <RDMUtils.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace side_bench {
namespace {

// A table's capacity hint: the entry count, as every contender is told.
int Hint(std::size_t count) { return static_cast<int>(count); }

// A range-for over `table`, each entry's value read.
template <class Table>
void WalkValues(const Table& table) {
  for (const auto& entry : table) {
    benchmark::DoNotOptimize(entry.Object());
  }
}

// String keys to string values: each stored key's value is the text of the
// key `next` names. Hits read into a reused output string, as GetString's
// callers do.
class OurStringTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurStringTable(const Keys& keys)
      : keys_(keys),
        table_(u"benchmark", Hint(keys.stored.size())),
        answers_{keys.storedQel[0], {}} {}

  void Put(std::uint32_t i) {
    table_.PutString(keys_.storedQel[i], keys_.storedQel[keys_.next[i]]);
  }
  void Hit(std::uint32_t i) { Get(keys_.storedQel[i]); }
  void Miss(std::uint32_t i) { Get(keys_.absentQel[i]); }
  bool Contains(std::uint32_t i) const { return table_.ContainsKey(keys_.storedQel[i]) != 0; }
  void Remove(std::uint32_t i) { table_.RemoveKey(keys_.storedQel[i]); }
  void Walk() const { WalkValues(table_); }
  // The answer of one look-up, in one of two reused strings, is the key of
  // the next.
  void Chase() {
    table_.GetString(answers_[latest_], answers_[latest_ ^ 1]);
    latest_ ^= 1;
    benchmark::DoNotOptimize(answers_[latest_]);
  }

private:
  void Get(const QELUnicodeString& key) {
    table_.GetString(key, out_);
    benchmark::DoNotOptimize(out_);
  }

  const Keys& keys_;
  QELRDMUnicodeStringHashtable table_;
  QELUnicodeString out_;
  QELUnicodeString answers_[2];
  unsigned latest_ = 0;
};

// How the internal and pointer tables' values are put and read: borrowed
// through the untyped calls (kUntyped: PutPointer, GetPointer, ContainsKey)
// or the typed ones (kBorrowed: Put of a QELBorrowed, FindBorrowed,
// Contains), or owned blocks through the typed ones (kOwned: Put of a
// std::unique_ptr, FindOwned), each block holding the pointer a borrowed
// value would be.
enum class ValueAccess { kUntyped, kBorrowed, kOwned };

// An owned value: the pointer that the borrowed workloads store.
template <class Pointer>
struct OwnedBlock {
  Pointer next;
};

// Reads what `table` holds under `key` for `kAccess`: the borrowed pointer,
// or the one an owned block holds; null when the key is absent.
template <ValueAccess kAccess, class Pointer, class Table, class Key>
Pointer ValueOf(const Table& table, const Key& key) {
  if constexpr (kAccess == ValueAccess::kOwned) {
    const OwnedBlock<Pointer>* block = table.template FindOwned<OwnedBlock<Pointer>>(key);
    return block != nullptr ? block->next : nullptr;
  } else if constexpr (kAccess == ValueAccess::kBorrowed) {
    return table.template FindBorrowed<std::remove_pointer_t<Pointer>>(key);
  } else {
    void* out = nullptr;
    table.GetPointer(key, out);
    return static_cast<Pointer>(out);
  }
}

// Stores `value` under `key` in `table` for `kAccess`.
template <ValueAccess kAccess, class Pointer, class Table, class Key>
void PutValue(Table& table, const Key& key, Pointer value) {
  if constexpr (kAccess == ValueAccess::kOwned) {
    table.Put(key, std::make_unique<OwnedBlock<Pointer>>(OwnedBlock<Pointer>{value}));
  } else {
    table.Put(key, QELBorrowed(value));
  }
}

// String keys to borrowed pointers: each stored key's value is the address
// of the key object `next` names, which the dependent probes look up next.
// kAccess says how the values are put and read.
template <ValueAccess kAccess = ValueAccess::kUntyped>
class OurInternalTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurInternalTable(const Keys& keys)
      : keys_(keys), table_(u"benchmark", Hint(keys.stored.size())), current_(&keys.storedQel[0]) {}

  void Put(std::uint32_t i) {
    if constexpr (kAccess == ValueAccess::kUntyped) {
      table_.PutPointer(keys_.storedQel[i], &keys_.storedQel[keys_.next[i]],
                        QELRDMOwnershipBorrowed);
    } else {
      PutValue<kAccess>(table_, keys_.storedQel[i], &keys_.storedQel[keys_.next[i]]);
    }
  }
  void Hit(std::uint32_t i) { benchmark::DoNotOptimize(Get(keys_.storedQel[i])); }
  void Miss(std::uint32_t i) { benchmark::DoNotOptimize(Get(keys_.absentQel[i])); }
  bool Contains(std::uint32_t i) {
    if constexpr (kAccess == ValueAccess::kUntyped) {
      return table_.ContainsKey(keys_.storedQel[i]) != 0;
    } else {
      return table_.Contains(keys_.storedQel[i]);
    }
  }
  void Remove(std::uint32_t i) { table_.RemoveKey(keys_.storedQel[i]); }
  void Walk() const { WalkValues(table_); }
  void Chase() {
    current_ = Get(*current_);
    ObserveAnswer(current_);
  }

private:
  const QELUnicodeString* Get(const QELUnicodeString& key) const {
    return ValueOf<kAccess, const QELUnicodeString*>(table_, key);
  }

  const Keys& keys_;
  QELRDMInternalUnicodeStringHashtable table_;
  const QELUnicodeString* current_;
};

// Borrowed addresses to borrowed addresses: each stored key's value is the
// stored key `next` names. kAccess as for OurInternalTable.
template <ValueAccess kAccess = ValueAccess::kUntyped>
class OurPointerTable {
public:
  using Keys = AddressKeys;
  static const Keys& KeysFor(std::size_t count) { return AddressKeysFor(count); }

  explicit OurPointerTable(const Keys& keys)
      : keys_(keys), table_("benchmark", Hint(keys.stored.size())), current_(keys.stored[0]) {}

  void Put(std::uint32_t i) {
    if constexpr (kAccess == ValueAccess::kUntyped) {
      table_.PutPointer(keys_.stored[i], QELRDMOwnershipBorrowed, keys_.stored[keys_.next[i]],
                        QELRDMOwnershipBorrowed);
    } else {
      PutValue<kAccess>(table_, keys_.stored[i], keys_.stored[keys_.next[i]]);
    }
  }
  void Hit(std::uint32_t i) { benchmark::DoNotOptimize(Get(keys_.stored[i])); }
  void Miss(std::uint32_t i) { benchmark::DoNotOptimize(Get(keys_.absent[i])); }
  bool Contains(std::uint32_t i) {
    if constexpr (kAccess == ValueAccess::kUntyped) {
      return table_.ContainsKey(keys_.stored[i]) != 0;
    } else {
      return table_.Contains(keys_.stored[i]);
    }
  }
  void Remove(std::uint32_t i) { table_.RemoveKey(keys_.stored[i]); }
  void Walk() const { WalkValues(table_); }
  void Chase() {
    current_ = Get(current_);
    ObserveAnswer(current_);
  }

private:
  void* Get(void* key) const { return ValueOf<kAccess, void*>(table_, key); }

  const Keys& keys_;
  QELRDMPointerHashtable table_;
  void* current_;
};

// The typed calls beside the untyped ones above: the same tables and
// workloads, looked up with FindString, FindRef and Contains, which answer
// what is stored without an out-parameter or a copy.
class OurTypedStringTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurTypedStringTable(const Keys& keys)
      : keys_(keys), table_(u"benchmark", Hint(keys.stored.size())), current_(&keys.storedQel[0]) {}

  void Put(std::uint32_t i) { table_.Put(keys_.storedQel[i], keys_.storedQel[keys_.next[i]]); }
  void Hit(std::uint32_t i) const {
    benchmark::DoNotOptimize(table_.FindString(keys_.storedQel[i]));
  }
  void Miss(std::uint32_t i) const {
    benchmark::DoNotOptimize(table_.FindString(keys_.absentQel[i]));
  }
  bool Contains(std::uint32_t i) const { return table_.Contains(keys_.storedQel[i]); }
  void Remove(std::uint32_t i) { table_.RemoveKey(keys_.storedQel[i]); }
  // The stored string answered is the key of the next look-up: no copy.
  void Chase() {
    current_ = table_.FindString(*current_);
    ObserveAnswer(current_);
  }

private:
  const Keys& keys_;
  QELRDMUnicodeStringHashtable table_;
  const QELUnicodeString* current_;
};

// The forms a string key is looked up by: the string itself, its UTF-16
// code units as a view, its UTF-8 text as a view.
enum class KeyForm { kString, kUtf16, kUtf8 };

// Stored (or absent) key i of `keys` in the form `kForm`.
template <KeyForm kForm>
decltype(auto) KeyIn(const StringKeys& keys, bool stored, std::uint32_t i) {
  if constexpr (kForm == KeyForm::kString) {
    return (stored ? keys.storedQel[i] : keys.absentQel[i]);
  } else if constexpr (kForm == KeyForm::kUtf16) {
    return std::u16string_view(stored ? keys.stored[i] : keys.absent[i]);
  } else {
    return std::string_view(stored ? keys.storedUtf8[i] : keys.absentUtf8[i]);
  }
}

// The string table's typed finds by a key of form `kForm`, answering the
// stored string without a copy; Contains for membership.
template <KeyForm kForm>
class OurStringFinds {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurStringFinds(const Keys& keys)
      : keys_(keys), table_(u"benchmark", Hint(keys.stored.size())) {}

  void Put(std::uint32_t i) { table_.Put(keys_.storedQel[i], keys_.storedQel[keys_.next[i]]); }
  void Hit(std::uint32_t i) const {
    benchmark::DoNotOptimize(table_.FindString(KeyIn<kForm>(keys_, true, i)));
  }
  void Miss(std::uint32_t i) const {
    benchmark::DoNotOptimize(table_.FindString(KeyIn<kForm>(keys_, false, i)));
  }
  bool Contains(std::uint32_t i) const { return table_.Contains(KeyIn<kForm>(keys_, true, i)); }

private:
  const Keys& keys_;
  QELRDMUnicodeStringHashtable table_;
};

// The internal table's typed Contains by a key of form `kForm`.
template <KeyForm kForm>
class OurInternalContains {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurInternalContains(const Keys& keys)
      : keys_(keys), table_(u"benchmark", Hint(keys.stored.size())) {}

  void Put(std::uint32_t i) {
    table_.PutPointer(keys_.storedQel[i], &keys_.storedQel[keys_.next[i]], QELRDMOwnershipBorrowed);
  }
  bool Contains(std::uint32_t i) const { return table_.Contains(KeyIn<kForm>(keys_, true, i)); }

private:
  const Keys& keys_;
  QELRDMInternalUnicodeStringHashtable table_;
};

// How a counted value is looked up: GetIUnknown, its answer used as it is
// (kBare) or held in a QELRef (kHeld), or FindRef (kTyped), which also takes
// and gives back a reference, as a caller who keeps the answer must; or,
// the same objects put as QELBorrowed, FindBorrowed (kBorrowed).
enum class CountedLookup { kBare, kHeld, kTyped, kBorrowed };

template <CountedLookup kLookup, class Table, class Key>
void LookUpCounted(const Table& table, const Key& key) {
  if constexpr (kLookup == CountedLookup::kTyped) {
    benchmark::DoNotOptimize(table.FindRef(key));
  } else if constexpr (kLookup == CountedLookup::kBorrowed) {
    benchmark::DoNotOptimize(table.template FindBorrowed<QELBaseUnknown>(key));
  } else {
    QELBaseUnknown* out = nullptr;
    table.GetIUnknown(key, out);
    if constexpr (kLookup == CountedLookup::kHeld) {
      benchmark::DoNotOptimize(QELRef<QELBaseUnknown>(out));
    } else {
      benchmark::DoNotOptimize(out);
    }
  }
}

// Counted objects under string keys in `Table`. The table holds one
// reference on each object for as long as it stores it.
template <class Table, CountedLookup kLookup>
class OurCountedValues {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurCountedValues(const Keys& keys)
      : keys_(keys),
        objects_(CountedObjectsFor(keys.stored.size())),
        table_(u"benchmark", Hint(keys.stored.size())) {}

  void Put(std::uint32_t i) {
    if constexpr (kLookup == CountedLookup::kBorrowed) {
      table_.Put(keys_.storedQel[i], QELBorrowed(objects_[i]));
    } else {
      table_.PutIUnknown(keys_.storedQel[i], objects_[i]);
    }
  }
  void Hit(std::uint32_t i) { LookUpCounted<kLookup>(table_, keys_.storedQel[i]); }
  void Miss(std::uint32_t i) { LookUpCounted<kLookup>(table_, keys_.absentQel[i]); }

private:
  const Keys& keys_;
  const std::vector<QELBaseUnknown*>& objects_;
  Table table_;
};

// Counted objects under borrowed addresses, looked up as above.
template <CountedLookup kLookup>
class OurPointerCountedValues {
public:
  using Keys = AddressKeys;
  static const Keys& KeysFor(std::size_t count) { return AddressKeysFor(count); }

  explicit OurPointerCountedValues(const Keys& keys)
      : keys_(keys),
        objects_(CountedObjectsFor(keys.stored.size())),
        table_("benchmark", Hint(keys.stored.size())) {}

  void Put(std::uint32_t i) {
    if constexpr (kLookup == CountedLookup::kBorrowed) {
      table_.Put(keys_.stored[i], QELBorrowed(objects_[i]));
    } else {
      table_.PutIUnknown(keys_.stored[i], QELRDMOwnershipBorrowed, objects_[i]);
    }
  }
  void Hit(std::uint32_t i) { LookUpCounted<kLookup>(table_, keys_.stored[i]); }
  void Miss(std::uint32_t i) { LookUpCounted<kLookup>(table_, keys_.absent[i]); }

private:
  const Keys& keys_;
  const std::vector<QELBaseUnknown*>& objects_;
  QELRDMPointerHashtable table_;
};

}  // namespace

void RegisterOurs(std::size_t size) {
  using Internal = QELRDMInternalUnicodeStringHashtable;
  using Strings = QELRDMUnicodeStringHashtable;
  RegisterAll<OurStringTable>(kStringTable, size, "ours");
  RegisterLookups<OurCountedValues<Strings, CountedLookup::kBare>>(kObjectTable, size, "ours");
  RegisterAll<OurInternalTable<>>(kInternalTable, size, "ours");
  RegisterAll<OurPointerTable<>>(kPointerTable, size, "ours");
  Register(kStringTable, "walk", size, "ours", Walk<OurStringTable>);
  Register(kInternalTable, "walk", size, "ours", Walk<OurInternalTable<>>);
  Register(kPointerTable, "walk", size, "ours", Walk<OurPointerTable<>>);

  RegisterAll<OurTypedStringTable>(kStringTable, size, "ours-typed");
  RegisterAll<OurInternalTable<ValueAccess::kBorrowed>>(kInternalTable, size, "ours-typed");
  RegisterAll<OurPointerTable<ValueAccess::kBorrowed>>(kPointerTable, size, "ours-typed");
  // Owned blocks read with FindOwned, beside the borrowed pointers above.
  RegisterLookups<OurInternalTable<ValueAccess::kOwned>>(kInternalTable, size, "ours-owned");
  Register(kInternalTable, "chase", size, "ours-owned",
           Chase<OurInternalTable<ValueAccess::kOwned>>);
  RegisterLookups<OurPointerTable<ValueAccess::kOwned>>(kPointerTable, size, "ours-owned");
  Register(kPointerTable, "chase", size, "ours-owned", Chase<OurPointerTable<ValueAccess::kOwned>>);
  RegisterLookups<OurCountedValues<Strings, CountedLookup::kTyped>>(kObjectTable, size,
                                                                    "ours-typed");
  Register(kInternalTable, "contains", size, "ours-view",
           Contains<OurInternalContains<KeyForm::kUtf16>>);
  Register(kInternalTable, "contains", size, "ours-utf8",
           Contains<OurInternalContains<KeyForm::kUtf8>>);
  RegisterFinds<OurStringFinds<KeyForm::kString>>(kFindTable, size, "ours");
  RegisterFinds<OurStringFinds<KeyForm::kUtf16>>(kFindTable, size, "ours-view");
  RegisterFinds<OurStringFinds<KeyForm::kUtf8>>(kFindTable, size, "ours-utf8");
  RegisterFinds<OurStringFinds<KeyForm::kUtf8>>(kUtf8FindTable, size, "ours");
  RegisterFinds<OurStringFinds<KeyForm::kUtf16>>(kUtf8FindTable, size, "ours-view");
  // GetIUnknown whose answer is then held, as FindRef's is.
  RegisterLookups<OurCountedValues<Strings, CountedLookup::kHeld>>(kObjectTable, size, "ours-held");
  RegisterLookups<OurCountedValues<Internal, CountedLookup::kHeld>>(kInternalObjectTable, size,
                                                                    "ours");
  RegisterLookups<OurCountedValues<Internal, CountedLookup::kTyped>>(kInternalObjectTable, size,
                                                                     "ours-typed");
  RegisterLookups<OurPointerCountedValues<CountedLookup::kHeld>>(kPointerObjectTable, size, "ours");
  RegisterLookups<OurPointerCountedValues<CountedLookup::kTyped>>(kPointerObjectTable, size,
                                                                  "ours-typed");
  // The same objects put as QELBorrowed and read with FindBorrowed, beside
  // FindRef on the same table.
  RegisterLookups<OurCountedValues<Strings, CountedLookup::kBorrowed>>(kObjectTable, size,
                                                                       "ours-borrowed");
  RegisterLookups<OurCountedValues<Internal, CountedLookup::kBorrowed>>(kInternalObjectTable, size,
                                                                        "ours-borrowed");
  RegisterLookups<OurPointerCountedValues<CountedLookup::kBorrowed>>(kPointerObjectTable, size,
                                                                     "ours-borrowed");
}

}  // namespace side_bench
