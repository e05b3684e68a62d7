// What RemoveIf and the releases that destroy or shrink tables free, counted
// by the tests' allocator: owned blocks and string copies freed once, a
// failed allocation leaving the table as it was, a Clear that keeps its
// size hint while a Release destroys another table, and a Release that
// destroys the table it is stored in, after which nothing reads the freed
// table (the allocator fills freed blocks with a pattern, so such a read
// fails the plain run too).
#include "AllocationTracker.h"
#include "CountingObject.h"
#include "LookingBackObject.h"
#include "OwnershipChecks.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace tracker = allocation_tracker;
using ownership_checks::WatchedBlock;

QELUnicodeString Numbered(int i) { return QELUnicodeString(("key " + std::to_string(i)).c_str()); }

TEST(RemoveIfRelease, InternalTableFreesOwnedBlocksAndStringCopiesOnce) {
  WatchedBlock chosen;
  WatchedBlock kept;
  QELRDMInternalUnicodeStringHashtable table("owned", 8);
  table.PutPointer(Numbered(0), chosen.get(), QELRDMOwnershipOwned);
  table.PutPointer(Numbered(1), kept.get(), QELRDMOwnershipOwned);
  const auto putAndRemoveAString = [&table] {
    table.PutString(Numbered(2), QELUnicodeString("a string copy long enough to live on the heap"));
    EXPECT_EQ(table.RemoveIf([](const auto& entry) { return entry.String() != nullptr; }), 1u);
  };
  putAndRemoveAString();
  const long before = tracker::Live();
  putAndRemoveAString();
  EXPECT_EQ(tracker::Live(), before);
  EXPECT_EQ(table.RemoveIf([&chosen](const auto& entry) { return entry.Object() == chosen.get(); }),
            1u);
  EXPECT_EQ(chosen.Frees(), 1);
  EXPECT_EQ(kept.Frees(), 0);
  table.Clear();
  EXPECT_EQ(kept.Frees(), 1);
}

TEST(RemoveIfRelease, PointerTableFreesOwnedKeysAndValuesOnce) {
  WatchedBlock key;
  WatchedBlock value;
  WatchedBlock keptKey;
  int borrowed = 0;
  QELRDMPointerHashtable table(4);
  table.PutPointer(key.get(), QELRDMOwnershipOwned, value.get(), QELRDMOwnershipOwned);
  table.PutPointer(keptKey.get(), QELRDMOwnershipOwned, &borrowed, QELRDMOwnershipBorrowed);
  EXPECT_EQ(table.RemoveIf([&key](const auto& entry) { return entry.Key() == key.get(); }), 1u);
  EXPECT_EQ(key.Frees(), 1);
  EXPECT_EQ(value.Frees(), 1);
  EXPECT_EQ(keptKey.Frees(), 0);
  table.Clear();
  EXPECT_EQ(keptKey.Frees(), 1);
}

// A fill and a RemoveIf of every entry leave as many allocations live as
// before them, once the base table has its storage.
TEST(RemoveIfRelease, StringTableFreesEverythingAnEntryMade) {
  QELRDMUnicodeStringHashtable table("copies", 8);
  const auto fillAndRemove = [&table] {
    for (int i = 0; i < 6; ++i) {
      table.PutString(Numbered(i), QELUnicodeString("a value long enough to live on the heap"));
    }
    EXPECT_EQ(table.RemoveIf([](const auto&) { return true; }), 6u);
  };
  fillAndRemove();
  const long before = tracker::Live();
  fillAndRemove();
  EXPECT_EQ(tracker::Live(), before);
  EXPECT_TRUE(table.empty());
}

// RemoveIf allocates once, before it removes anything: when that fails the
// table is as it was.
template <class Table, class Put>
void ExpectFailedRemoveIfLeavesTheTable(Put put) {
  CountingObject counted[4];
  Table table("swept", 4);
  for (int i = 0; i < 4; ++i) {
    put(table, i, counted[i]);
  }
  const long allocations = ownership_checks::SweepAllocationFailures(
      [&table] { table.RemoveIf([](const auto&) { return true; }); },
      [&](long) {
        EXPECT_EQ(table.size(), 4u);
        for (const CountingObject& object : counted) {
          EXPECT_EQ(object.Held(), 1);
        }
      });
  EXPECT_EQ(allocations, 1);
  EXPECT_TRUE(table.empty());
  for (const CountingObject& object : counted) {
    EXPECT_EQ(object.Held(), 0);
  }
}

TEST(RemoveIfRelease, FailedAllocationLeavesEveryTableAsItWas) {
  ExpectFailedRemoveIfLeavesTheTable<QELRDMUnicodeStringHashtable>(
      [](auto& table, int i, QELBaseUnknown& o) { table.PutIUnknown(Numbered(i), &o); });
  ExpectFailedRemoveIfLeavesTheTable<QELRDMInternalUnicodeStringHashtable>(
      [](auto& table, int i, QELBaseUnknown& o) { table.PutIUnknown(Numbered(i), &o); });
  static int keys[4];
  ExpectFailedRemoveIfLeavesTheTable<QELRDMPointerHashtable>(
      [](auto& table, int i, QELBaseUnknown& o) {
        table.PutIUnknown(&keys[i], QELRDMOwnershipBorrowed, &o);
      });
}

// The three tables behind one face: a counted entry and a text entry.
template <class Table>
void PutCounted(Table& table, int i, QELBaseUnknown& object) {
  table.PutIUnknown(Numbered(i), &object);
}
void PutCounted(QELRDMPointerHashtable& table, int i, QELBaseUnknown& object) {
  static int keys[8];
  table.PutIUnknown(&keys[i], QELRDMOwnershipBorrowed, &object);
}
template <class Table>
void PutKeyAlone(Table& table, int i) {
  table.PutString(Numbered(i), QELUnicodeString("text"));
}
void PutKeyAlone(QELRDMPointerHashtable& table, int i) {
  static std::vector<int> keys(5000);
  table.PutPointer(&keys[static_cast<std::size_t>(i)], QELRDMOwnershipBorrowed, nullptr,
                   QELRDMOwnershipNone);
}

// The allocations made while `operation` runs.
template <class Operation>
long AllocationsOf(Operation operation) {
  const long before = tracker::Made();
  operation();
  return tracker::Made() - before;
}

// A Release that destroys another table while Clear empties this one leaves
// this one its size hint: filling it to the hint afterwards allocates no
// more than filling a new table with that hint.
template <class Table>
void ExpectClearKeepsTheHintWhileAReleaseDestroysAnotherTable() {
  constexpr int kHint = 4096;
  LookingBackObject watched;
  auto another = std::make_unique<Table>("another", 4);
  PutKeyAlone(*another, 0);
  Table table("cleared", kHint);
  PutCounted(table, 0, watched);
  watched.onRelease = [&another] { another.reset(); };
  table.Clear();
  ASSERT_FALSE(another);
  const auto fill = [](Table& filled) {
    for (int i = 0; i < kHint; ++i) {
      PutKeyAlone(filled, i);
    }
  };
  Table fresh("new", kHint);
  const long freshFill = AllocationsOf([&] { fill(fresh); });
  const long clearedFill = AllocationsOf([&] { fill(table); });
  EXPECT_LE(clearedFill, freshFill);
}

TEST(ClearRelease, KeepsTheHintWhileAReleaseDestroysAnotherTable) {
  ExpectClearKeepsTheHintWhileAReleaseDestroysAnotherTable<QELRDMUnicodeStringHashtable>();
  ExpectClearKeepsTheHintWhileAReleaseDestroysAnotherTable<QELRDMInternalUnicodeStringHashtable>();
  ExpectClearKeepsTheHintWhileAReleaseDestroysAnotherTable<QELRDMPointerHashtable>();
}

// A Release that destroys the table it is stored in, from each operation
// that releases every entry: nothing reads or writes the freed table after
// it (the freed pattern would fail the run), and every other entry is
// released once.
enum class Step { Clear, CopyAssignment, MoveAssignment, RemoveIf };

template <class Table>
void RunEveryStepWhoseReleaseDestroysTheTable() {
  for (Step step : {Step::Clear, Step::CopyAssignment, Step::MoveAssignment, Step::RemoveIf}) {
    if (step == Step::CopyAssignment && !std::is_copy_assignable_v<Table>) {
      continue;
    }
    SCOPED_TRACE(static_cast<int>(step));
    LookingBackObject watched;
    CountingObject neighbours[3];
    Table other("other", 4);
    auto table = std::make_unique<Table>("destroyed", 4);
    Table* const live = table.get();
    for (int i = 0; i < 3; ++i) {
      PutCounted(*table, i, neighbours[i]);
    }
    PutCounted(*table, 3, watched);
    watched.onRelease = [&table] { table.reset(); };
    switch (step) {
      case Step::Clear: live->Clear(); break;
      case Step::CopyAssignment:
        if constexpr (std::is_copy_assignable_v<Table>) {
          *live = other;
        }
        break;
      case Step::MoveAssignment: *live = std::move(other); break;
      case Step::RemoveIf: live->RemoveIf([](const auto&) { return true; }); break;
    }
    EXPECT_FALSE(table);
    EXPECT_EQ(watched.held, 0);
    for (const CountingObject& neighbour : neighbours) {
      EXPECT_EQ(neighbour.Held(), 0);
      EXPECT_EQ(neighbour.releases, 1);
    }
  }
}

TEST(ReleaseDestroyingItsTableLeavesItUnread, StringTable) {
  RunEveryStepWhoseReleaseDestroysTheTable<QELRDMUnicodeStringHashtable>();
}

TEST(ReleaseDestroyingItsTableLeavesItUnread, InternalTable) {
  RunEveryStepWhoseReleaseDestroysTheTable<QELRDMInternalUnicodeStringHashtable>();
}

TEST(ReleaseDestroyingItsTableLeavesItUnread, PointerTable) {
  RunEveryStepWhoseReleaseDestroysTheTable<QELRDMPointerHashtable>();
}

}  // namespace
