// The table fuzzer's reference model: the ledger and the map-like puts,
// removals and clears.
#include "reference_model.h"

#include "check.h"
#include "watched_frees.h"

#include <utility>

namespace tablefuzz {

void Ledger::Release(const void* object) {
  const std::size_t index = Index(object);
  ++releases_[index];
  if (onNextRelease_[index]) {
    const std::function<void()> action = std::move(onNextRelease_[index]);
    onNextRelease_[index] = nullptr;
    action();
  }
}

void Ledger::ExpectFree(const void* address) {
  watch::Watched* watched = watch::Find(address);
  CHECK(watched != nullptr && !watched->settled, "model frees unwatched %p", address);
  ++watched->expectedFrees;
  pending_.push_back(address);
}

void Ledger::Take(const ModelEntry& entry) {
  if (entry.keyHold == Hold::kReference) {
    AddRef(entry.keyAddress);
  }
  if (entry.objectHold == Hold::kReference) {
    AddRef(entry.object);
  }
}

void Ledger::DestroyDisplaced(const ModelEntry& entry, const ModelEntry& stored) {
  const auto passesOn = [&stored](const void* address, Hold hold) {
    return hold == Hold::kWatched &&
           ((stored.keyHold == Hold::kWatched && stored.keyAddress == address) ||
            (stored.objectHold == Hold::kWatched && stored.object == address));
  };
  if (!passesOn(entry.keyAddress, entry.keyHold)) {
    ReleaseHeld(entry.keyAddress, entry.keyHold);
  }
  if (!passesOn(entry.object, entry.objectHold)) {
    ReleaseHeld(entry.object, entry.objectHold);
  }
  if (entry.entryAddress != nullptr) {
    ExpectFree(entry.entryAddress);
  }
}

void Ledger::Verify() {
  for (std::size_t i = 0; i < kCounted; ++i) {
    const PoolObject& object = *pool->counted[i];
    CHECK(object.addRefs == addRefs_[i] && object.releases == releases_[i],
          "counted object %zu: %d AddRef and %d Release, the model expects %d and %d", i,
          object.addRefs, object.releases, addRefs_[i], releases_[i]);
  }
  for (const void* address : pending_) {
    watch::Watched& watched = *watch::Find(address);
    CHECK(watched.frees == watched.expectedFrees,
          "handed-over block %p freed %d time(s), the model expects %d", address, watched.frees,
          watched.expectedFrees);
    watched.settled = true;
  }
  pending_.clear();
  CHECK(fatalReports == fatalReports_, "%d QELFatalError report(s), the model expects %d",
        fatalReports, fatalReports_);
}

void Ledger::VerifyAllReturned() const {
  for (std::size_t i = 0; i < kCounted; ++i) {
    CHECK(pool->counted[i]->Held() == 0, "counted object %zu still holds %d reference(s)", i,
          pool->counted[i]->Held());
  }
  const watch::Watched* unsettled = watch::FirstUnsettled();
  CHECK(unsettled == nullptr, "handed-over block %p was never freed",
        unsettled != nullptr ? unsettled->address : nullptr);
}

std::size_t Ledger::Index(const void* object) {
  const std::size_t index = CountedIndex(object);
  CHECK(index < kCounted, "model counts references on %p, not a counted object", object);
  return index;
}

void Ledger::ReleaseHeld(const void* address, Hold hold) {
  if (hold == Hold::kWatched) {
    ExpectFree(address);
  } else if (hold == Hold::kReference) {
    Release(address);
  }
}

bool HasKey(const ModelEntry& entry, const Units& key) { return entry.key && *entry.key == key; }

bool HasKey(const ModelEntry& entry, const void* key) {
  return key != nullptr && !entry.key && entry.keyAddress == key;
}

bool SameKey(const ModelEntry& a, const ModelEntry& b) {
  if (a.key || b.key) {
    return a.key && b.key && *a.key == *b.key;
  }
  return a.keyAddress != nullptr && a.keyAddress == b.keyAddress;
}

std::optional<ModelEntry> Replace(ModelTable& table, ModelEntry entry) {
  const auto found =
      std::find_if(table.entries.begin(), table.entries.end(),
                   [&entry](const ModelEntry& stored) { return SameKey(stored, entry); });
  if (found == table.entries.end()) {
    table.entries.push_back(std::move(entry));
    return std::nullopt;
  }
  ModelEntry displaced = std::move(*found);
  *found = std::move(entry);
  return displaced;
}

void Store(ModelTable& table, ModelEntry entry, Ledger& ledger) {
  const ModelEntry stored = entry;
  if (std::optional<ModelEntry> displaced = Replace(table, std::move(entry))) {
    ledger.DestroyDisplaced(*displaced, stored);
  }
}

void ClearModel(ModelTable& table, Ledger& ledger) {
  std::vector<ModelEntry> taken;
  taken.swap(table.entries);
  for (const ModelEntry& entry : taken) {
    ledger.Destroy(entry);
  }
}

void LeaveModel(std::shared_ptr<ModelTable> model, Ledger& ledger) {
  if (model && model.use_count() == 1) {
    ClearModel(*model, ledger);
  }
}

void CheckValue(const ModelEntry* entry, const void* got, const char* getter) {
  if (entry == nullptr) {
    CHECK(got == nullptr, "%s answered %p for an absent key", getter, got);
  } else if (entry->objectHold == Hold::kCopy) {
    CHECK(IsCopyAddress(got), "%s answered %p, not a string copy", getter, got);
  } else {
    CHECK(got == entry->object, "%s answered %p, the model %p", getter, got, entry->object);
  }
}

void CheckCountedValue(const ModelEntry* entry, const void* got, bool kindTellsStrings) {
  const bool heldAsString =
      entry != nullptr &&
      (entry->objectHold == Hold::kCopy ||
       (kindTellsStrings && entry->kind == 0 && entry->ownership != QELRDMOwnershipNone));
  if (heldAsString) {
    CHECK(got == nullptr, "GetIUnknown answered %p for a string value", got);
  } else {
    CheckValue(entry, got, "GetIUnknown");
  }
}

void CheckText(const ModelEntry* entry, const QELUnicodeString& got) {
  const Units expected = entry != nullptr && entry->text ? *entry->text : Units();
  CHECK(UnitsOf(got) == expected, "GetString answered %zu unit(s), the model %zu",
        UnitsOf(got).size(), expected.size());
}

}  // namespace tablefuzz
