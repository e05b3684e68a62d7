// Allocation failures in the pointer-keyed table: each allocation of each
// Put, for every key mode and every kind of value, fails in turn, and after
// each failure the table must be as it was, nothing leaked, every reference
// given back, a key or value handed over in mode 0 still the caller's, and
// std::bad_alloc must have reached the caller.
#include "AllocationTracker.h"
#include "CountingObject.h"
#include "OwnershipChecks.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace tracker = allocation_tracker;
using ownership_checks::Show;
using ownership_checks::SweepLeavingSceneUnchanged;
using ownership_checks::WatchedBlock;
using Table = QELRDMPointerHashtable;

// Texts longer than a string keeps inside itself, so that copies allocate.
const QELUnicodeString kText(
    "a stored text, long enough for the heap: past what a string keeps inside");
const QELUnicodeString kNewText(
    "the text the operation stores, on the heap: past what a string keeps inside");

// A counted object as the tables take it in mode 1: a QELBaseUnknown*
// converted to void*.
void* AsCounted(CountingObject& object) {
  return static_cast<void*>(static_cast<QELBaseUnknown*>(&object));
}

// A table with an entry of each kind: with a capacity hint of 1 the base
// table has room for four, so the next insertion must grow it. What it holds
// is declared first, so that it outlives it.
struct Scene {
  Scene()
      : liveAtStart(tracker::Live()), table(std::in_place, "the pointer table of the sweep", 1) {
    table->PutString(textKey.get(), QELRDMOwnershipBorrowed, kText);
    table->PutPointer(AsCounted(storedObject), QELRDMOwnershipCounted, AsCounted(storedObject),
                      QELRDMOwnershipCounted);
    table->PutPointer(keyOnlyKey.get(), QELRDMOwnershipBorrowed, nullptr, QELRDMOwnershipOwned);
    table->PutPointer(ownedKey.get(), QELRDMOwnershipOwned, borrowedValue.get(),
                      QELRDMOwnershipBorrowed);
  }

  // For each stored key and the new one: whether it is found, its value as a
  // pointer, a string and a counted object.
  std::vector<std::string> Observe() {
    std::vector<std::string> seen;
    int keyNumber = 0;
    for (void* key :
         {textKey.get(), AsCounted(storedObject), keyOnlyKey.get(), ownedKey.get(), newKey}) {
      void* value = nullptr;
      table->GetPointer(key, value);
      QELUnicodeString text;
      table->GetString(key, text);
      QELBaseUnknown* object = nullptr;
      table->GetIUnknown(key, object);
      seen.push_back("key " + std::to_string(keyNumber++) + ": found " +
                     std::to_string(table->ContainsKey(key)) + ", value " + Show(value) +
                     ", text \"" + text.CastToCharPtr() + "\", object " + Show(object));
    }
    return seen;
  }

  std::vector<int> Counts() const {
    return {storedObject.Held(),   keyObject.Held(),    valueObject.Held(),
            textKey.Frees(),       keyOnlyKey.Frees(),  ownedKey.Frees(),
            borrowedValue.Frees(), newKeyBlock.Frees(), newValueBlock.Frees()};
  }

  // Destroys the table and expects everything it held released: the owned
  // stored key freed once, the new key and value blocks as given, nothing
  // else freed, no reference kept and nothing it allocated still live.
  void ExpectReleasedWithTheTable(int newKeyFrees, int newValueFrees) {
    table.reset();
    EXPECT_EQ(storedObject.Held(), 0);
    EXPECT_EQ(keyObject.Held(), 0);
    EXPECT_EQ(valueObject.Held(), 0);
    EXPECT_EQ(textKey.Frees() + keyOnlyKey.Frees() + borrowedValue.Frees(), 0);
    EXPECT_EQ(ownedKey.Frees(), 1);
    EXPECT_EQ(newKeyBlock.Frees(), newKeyFrees);
    EXPECT_EQ(newValueBlock.Frees(), newValueFrees);
    const long freedBlocks =
        1 + (newKeyBlock.Frees() > 0 ? 1 : 0) + (newValueBlock.Frees() > 0 ? 1 : 0);
    EXPECT_EQ(tracker::Live(), liveAtStart - freedBlocks);
  }

  CountingObject storedObject;
  CountingObject keyObject;
  CountingObject valueObject;
  WatchedBlock textKey;
  WatchedBlock keyOnlyKey;
  WatchedBlock ownedKey;
  WatchedBlock borrowedValue;
  WatchedBlock newKeyBlock;
  WatchedBlock newValueBlock;
  void* newKey = nullptr;  // what the operation stores under
  long liveAtStart;
  std::optional<Table> table;
};

// The key a Put stores under.
struct KeyForm {
  const char* name;
  int mode;
  enum { Block, Counted, Null } key;
};

const KeyForm kKeyForms[] = {
    {"borrowed key", QELRDMOwnershipBorrowed, KeyForm::Block},
    {"owned key", QELRDMOwnershipOwned, KeyForm::Block},
    {"counted key", QELRDMOwnershipCounted, KeyForm::Counted},
    {"key of mode none", QELRDMOwnershipNone, KeyForm::Block},
    {"key of an unknown mode", 7, KeyForm::Block},
    {"null key", QELRDMOwnershipOwned, KeyForm::Null},
};

// The value a Put stores, and what the table then holds.
struct ValueForm {
  const char* name;
  void (*put)(Scene& scene, int keyMode);
  const char* text;     // what GetString then answers
  int valueObjectHeld;  // the references then held on valueObject
  int valueBlockFrees;  // once the table goes
};

const char* const kStoredText =
    "the text the operation stores, on the heap: past what a string keeps inside";

const ValueForm kValueForms[] = {
    {"owned block",
     [](Scene& s, int keyMode) {
       s.table->PutPointer(s.newKey, keyMode, s.newValueBlock.get(), QELRDMOwnershipOwned);
     },
     "", 0, 1},
    {"borrowed block",
     [](Scene& s, int keyMode) {
       s.table->PutPointer(s.newKey, keyMode, s.newValueBlock.get(), QELRDMOwnershipBorrowed);
     },
     "", 0, 0},
    {"block of mode none",
     [](Scene& s, int keyMode) {
       s.table->PutPointer(s.newKey, keyMode, s.newValueBlock.get(), QELRDMOwnershipNone);
     },
     "", 0, 0},
    {"block of an unknown mode",
     [](Scene& s, int keyMode) {
       s.table->PutPointer(s.newKey, keyMode, s.newValueBlock.get(), 7);
     },
     "", 0, 0},
    {"counted pointer",
     [](Scene& s, int keyMode) {
       s.table->PutPointer(s.newKey, keyMode, AsCounted(s.valueObject), QELRDMOwnershipCounted);
     },
     "", 1, 0},
    {"no pointer",
     [](Scene& s, int keyMode) {
       s.table->PutPointer(s.newKey, keyMode, nullptr, QELRDMOwnershipCounted);
     },
     "", 0, 0},
    {"counted object",
     [](Scene& s, int keyMode) { s.table->PutIUnknown(s.newKey, keyMode, &s.valueObject); }, "", 1,
     0},
    {"no object", [](Scene& s, int keyMode) { s.table->PutIUnknown(s.newKey, keyMode, nullptr); },
     "", 0, 0},
    {"string by pointer",
     [](Scene& s, int keyMode) { s.table->PutString(s.newKey, keyMode, &kNewText); }, kStoredText,
     0, 0},
    {"string by reference",
     [](Scene& s, int keyMode) { s.table->PutString(s.newKey, keyMode, kNewText); }, kStoredText, 0,
     0},
    {"no string",
     [](Scene& s, int keyMode) {
       s.table->PutString(s.newKey, keyMode, static_cast<const QELUnicodeString*>(nullptr));
     },
     "", 0, 0},
};

std::string StringOf(Table& table, void* key) {
  QELUnicodeString text;
  table.GetString(key, text);
  return text.CastToCharPtr();
}

TEST(PointerTableSweep, EveryPutOfEveryKeyModeLeavesTheTableAsItWasWhenAnAllocationFails) {
  for (const KeyForm& keyForm : kKeyForms) {
    for (const ValueForm& valueForm : kValueForms) {
      SCOPED_TRACE(::testing::Message() << keyForm.name << ", " << valueForm.name);
      Scene scene;
      switch (keyForm.key) {
        case KeyForm::Block: scene.newKey = scene.newKeyBlock.get(); break;
        case KeyForm::Counted: scene.newKey = AsCounted(scene.keyObject); break;
        case KeyForm::Null: scene.newKey = nullptr; break;
      }
      const long allocations =
          SweepLeavingSceneUnchanged(scene, [&] { valueForm.put(scene, keyForm.mode); });
      // The entry and the base table's growth at least.
      EXPECT_GE(allocations, 2);

      // A null key is stored but never found.
      const bool findable = keyForm.key != KeyForm::Null;
      EXPECT_EQ(scene.table->ContainsKey(scene.newKey), findable ? 1 : 0);
      if (findable) {
        EXPECT_EQ(StringOf(*scene.table, scene.newKey), valueForm.text);
      }
      EXPECT_EQ(scene.keyObject.Held(), keyForm.key == KeyForm::Counted ? 1 : 0);
      EXPECT_EQ(scene.valueObject.Held(), valueForm.valueObjectHeld);
      EXPECT_EQ(scene.newKeyBlock.Frees() + scene.newValueBlock.Frees(), 0);
      const bool ownedKeyBlock =
          keyForm.key == KeyForm::Block && keyForm.mode == QELRDMOwnershipOwned;
      scene.ExpectReleasedWithTheTable(ownedKeyBlock ? 1 : 0, valueForm.valueBlockFrees);
    }
  }
}

TEST(PointerTableSweep, PutOverAStoredKeyKeepsTheOlderValueOnFailure) {
  Scene scene;
  SweepLeavingSceneUnchanged(scene, [&] {
    scene.table->PutString(scene.textKey.get(), QELRDMOwnershipBorrowed, kNewText);
  });
  EXPECT_EQ(StringOf(*scene.table, scene.textKey.get()), kStoredText);
  scene.table->RemoveKey(scene.textKey.get());
  EXPECT_EQ(scene.table->ContainsKey(scene.textKey.get()), 0);
  scene.ExpectReleasedWithTheTable(0, 0);
}

TEST(PointerTableSweep, FailedGetStringChangesNothing) {
  Scene scene;
  {
    // Shorter than the stored text, so that the assignment must allocate.
    const QELUnicodeString previous("before");
    QELUnicodeString out(previous);
    EXPECT_GT(SweepLeavingSceneUnchanged(
                  scene, [&] { scene.table->GetString(scene.textKey.get(), out); },
                  [&](long failing) {
                    EXPECT_EQ(out == previous, 1) << "allocation " << failing << " failed";
                  }),
              0);
    EXPECT_EQ(out == kText, 1);
  }
  scene.ExpectReleasedWithTheTable(0, 0);
}

// An entry is one heap block of three words, which fit the smallest block
// of a 64-bit C heap; a string value adds its copy alone.
TEST(PointerTableAllocations, AnEntryIsOneBlockOfThreeWords) {
  QELRDMPointerHashtable table("the pointer table of the allocation count", 16);
  int keys[3] = {};
  int value = 0;
  table.PutPointer(&keys[0], QELRDMOwnershipBorrowed, &value, QELRDMOwnershipBorrowed);
  const long before = tracker::Made();
  const std::size_t bytesBefore = tracker::BytesMade();
  table.PutPointer(&keys[1], QELRDMOwnershipBorrowed, &value, QELRDMOwnershipBorrowed);
  EXPECT_EQ(tracker::Made() - before, 1);
  EXPECT_EQ(tracker::BytesMade() - bytesBefore, 3 * sizeof(void*));
  table.PutString(&keys[2], QELRDMOwnershipBorrowed, QELUnicodeString("short"));
  EXPECT_EQ(tracker::Made() - before, 3);
  EXPECT_EQ(tracker::BytesMade() - bytesBefore, 6 * sizeof(void*) + sizeof(QELUnicodeString));
}

}  // namespace
