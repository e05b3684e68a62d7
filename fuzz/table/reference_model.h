// The table fuzzer's reference model, built from standard containers: what
// each underlying table holds (one entry per key, as a map), how each entry
// holds its pointers, and the ledger of what the library should have done
// to the pool and to the blocks handed over so far.
#ifndef RDMUTILS_FUZZ_TABLE_REFERENCE_MODEL_H
#define RDMUTILS_FUZZ_TABLE_REFERENCE_MODEL_H

#include "pool.h"

#include <RDMUtils.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tablefuzz {

// How an entry holds one of its pointers, and so what destroying it releases.
enum class Hold {
  kNothing,    // no value, borrowed, mode -1 or an unknown mode: left alone
  kCopy,       // a string copy the table made itself, at an address not known
  kWatched,    // a block or string handed over with mode 0: freed once
  kReference,  // one reference on a pool object: released once
};

struct ModelEntry {
  std::optional<Units> key;    // string keys; none for a null key
  void* keyAddress = nullptr;  // pointer keys
  Hold keyHold = Hold::kNothing;
  void* object = nullptr;  // what the getters answer; unknown (null) for kCopy
  Hold objectHold = Hold::kNothing;
  std::optional<Units> text;     // what GetString answers, when it reads a string
  void* entryAddress = nullptr;  // an entry built by the caller, freed by the table
  int kind = 0;                  // string-keyed entries, for Clone
  int ownership = QELRDMOwnershipNone;

  bool HasValue() const { return objectHold == Hold::kCopy || object != nullptr; }
};

// One underlying table: one entry per key, plus any number without a key.
// A replacement keeps its entry's place.
struct ModelTable {
  std::vector<ModelEntry> entries;
};

// What the model expects the library to have done so far.
class Ledger {
public:
  void AddRef(const void* object) { ++addRefs_[Index(object)]; }
  // Also runs, once, what OnNextRelease set for the object.
  void Release(const void* object);
  void ExpectFree(const void* address);
  void ExpectFatalReports(int count) { fatalReports_ += count; }

  // The model's side of a counted object's look-back: `action` runs from the
  // model's next Release of pool object `index`, at the point where the
  // library's Release of it should run, and sees the model as it is then.
  void OnNextRelease(std::size_t index, std::function<void()> action) {
    onNextRelease_[index] = std::move(action);
  }
  void ForgetNextRelease(std::size_t index) { onNextRelease_[index] = nullptr; }

  // The references a new entry takes.
  void Take(const ModelEntry& entry);
  void Destroy(const ModelEntry& entry) { DestroyDisplaced(entry, ModelEntry{}); }
  // Destroys an entry that `stored` replaced: a block handed over with mode
  // 0 that `stored` holds with mode 0 too passes on to it and is not freed.
  void DestroyDisplaced(const ModelEntry& entry, const ModelEntry& stored);

  // Compares the model's accounting with what really happened.
  void Verify();
  // Every reference given back and every watched block settled.
  void VerifyAllReturned() const;

private:
  static std::size_t Index(const void* object);
  void ReleaseHeld(const void* address, Hold hold);

  std::array<int, kCounted> addRefs_{};
  std::array<int, kCounted> releases_{};
  std::array<std::function<void()>, kCounted> onNextRelease_;
  // Blocks whose expected frees grew since the last Verify.
  std::vector<const void*> pending_;
  int fatalReports_ = 0;
};

// Whether `entry` is stored under `key`. String keys compare by text,
// pointer keys by address; an entry without a key matches nothing.
bool HasKey(const ModelEntry& entry, const Units& key);
bool HasKey(const ModelEntry& entry, const void* key);
bool SameKey(const ModelEntry& a, const ModelEntry& b);

template <class Key>
ModelEntry* EntryWithKey(ModelTable& table, const Key& key) {
  const auto found = std::find_if(table.entries.begin(), table.entries.end(),
                                  [&key](const ModelEntry& entry) { return HasKey(entry, key); });
  return found != table.entries.end() ? &*found : nullptr;
}

template <class Key>
const ModelEntry* EntryWithKey(const ModelTable& table, const Key& key) {
  return EntryWithKey(const_cast<ModelTable&>(table), key);
}

// Puts `entry` in the place of the entry with an equal key, if any, and
// answers that displaced entry, which the caller destroys.
std::optional<ModelEntry> Replace(ModelTable& table, ModelEntry entry);

// A put: the new entry is in before the displaced one is destroyed.
void Store(ModelTable& table, ModelEntry entry, Ledger& ledger);

// RemoveKey: the entry is out before it is destroyed.
template <class Key>
void Erase(ModelTable& table, const Key& key, Ledger& ledger) {
  const auto found = std::find_if(table.entries.begin(), table.entries.end(),
                                  [&key](const ModelEntry& entry) { return HasKey(entry, key); });
  if (found == table.entries.end()) {
    return;
  }
  const ModelEntry removed = std::move(*found);
  table.entries.erase(found);
  ledger.Destroy(removed);
}

// Every entry leaves the table before the first is destroyed; what a
// destruction stores meanwhile stays.
void ClearModel(ModelTable& table, Ledger& ledger);

// Gives up one share of an underlying table; the last sharer destroys it.
void LeaveModel(std::shared_ptr<ModelTable> model, Ledger& ledger);

// A getter's answer against the model's entry (null when the key is absent).
void CheckValue(const ModelEntry* entry, const void* got, const char* getter);
// GetIUnknown's answer: what CheckValue expects, except null for a value the
// table holds as a string (a copy of its own, or, where `kindTellsStrings`,
// a string-keyed entry's value of kind 0), which is no counted object.
void CheckCountedValue(const ModelEntry* entry, const void* got, bool kindTellsStrings);
void CheckText(const ModelEntry* entry, const QELUnicodeString& got);

}  // namespace tablefuzz

#endif
