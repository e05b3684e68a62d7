// Our three tables as contenders: the string table (string values, and
// counted objects), the internal table (borrowed pointers) and the pointer
// table, each driven through its public interface as a caller would.
#include "bench_data.h"

#include <RDMUtils.h>

#include <string_view>

namespace side_bench {
namespace {

// A table's capacity hint: the entry count, as every contender is told.
int Hint(std::size_t count) { return static_cast<int>(count); }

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

// String keys to borrowed pointers: each stored key's value is the address
// of the key object `next` names, which the dependent probes look up next.
// With kTyped, membership goes through the typed Contains (borrowed
// pointers have no typed getter).
template <bool kTyped = false>
class OurInternalTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit OurInternalTable(const Keys& keys)
      : keys_(keys), table_(u"benchmark", Hint(keys.stored.size())), current_(&keys.storedQel[0]) {}

  void Put(std::uint32_t i) {
    table_.PutPointer(keys_.storedQel[i], &keys_.storedQel[keys_.next[i]], QELRDMOwnershipBorrowed);
  }
  void Hit(std::uint32_t i) { Get(keys_.storedQel[i]); }
  void Miss(std::uint32_t i) { Get(keys_.absentQel[i]); }
  bool Contains(std::uint32_t i) {
    if constexpr (kTyped) {
      return table_.Contains(keys_.storedQel[i]);
    } else {
      return table_.ContainsKey(keys_.storedQel[i]) != 0;
    }
  }
  void Remove(std::uint32_t i) { table_.RemoveKey(keys_.storedQel[i]); }
  void Chase() {
    void* out = nullptr;
    table_.GetPointer(*current_, out);
    current_ = static_cast<const QELUnicodeString*>(out);
    ObserveAnswer(current_);
  }

private:
  void Get(const QELUnicodeString& key) {
    void* out = nullptr;
    table_.GetPointer(key, out);
    benchmark::DoNotOptimize(out);
  }

  const Keys& keys_;
  QELRDMInternalUnicodeStringHashtable table_;
  const QELUnicodeString* current_;
};

// Borrowed addresses to borrowed addresses: each stored key's value is the
// stored key `next` names. kTyped as for OurInternalTable.
template <bool kTyped = false>
class OurPointerTable {
public:
  using Keys = AddressKeys;
  static const Keys& KeysFor(std::size_t count) { return AddressKeysFor(count); }

  explicit OurPointerTable(const Keys& keys)
      : keys_(keys), table_("benchmark", Hint(keys.stored.size())), current_(keys.stored[0]) {}

  void Put(std::uint32_t i) {
    table_.PutPointer(keys_.stored[i], QELRDMOwnershipBorrowed, keys_.stored[keys_.next[i]],
                      QELRDMOwnershipBorrowed);
  }
  void Hit(std::uint32_t i) { Get(keys_.stored[i]); }
  void Miss(std::uint32_t i) { Get(keys_.absent[i]); }
  bool Contains(std::uint32_t i) {
    if constexpr (kTyped) {
      return table_.Contains(keys_.stored[i]);
    } else {
      return table_.ContainsKey(keys_.stored[i]) != 0;
    }
  }
  void Remove(std::uint32_t i) { table_.RemoveKey(keys_.stored[i]); }
  void Chase() {
    void* out = nullptr;
    table_.GetPointer(current_, out);
    current_ = out;
    ObserveAnswer(current_);
  }

private:
  void Get(void* key) {
    void* out = nullptr;
    table_.GetPointer(key, out);
    benchmark::DoNotOptimize(out);
  }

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
// and gives back a reference, as a caller who keeps the answer must.
enum class CountedLookup { kBare, kHeld, kTyped };

template <CountedLookup kLookup, class Table, class Key>
void LookUpCounted(const Table& table, const Key& key) {
  if constexpr (kLookup == CountedLookup::kTyped) {
    benchmark::DoNotOptimize(table.FindRef(key));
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

  void Put(std::uint32_t i) { table_.PutIUnknown(keys_.storedQel[i], objects_[i]); }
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
    table_.PutIUnknown(keys_.stored[i], QELRDMOwnershipBorrowed, objects_[i]);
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

  RegisterAll<OurTypedStringTable>(kStringTable, size, "ours-typed");
  Register(kInternalTable, "contains", size, "ours-typed", Contains<OurInternalTable<true>>);
  Register(kPointerTable, "contains", size, "ours-typed", Contains<OurPointerTable<true>>);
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
}

}  // namespace side_bench
