// The tables' releases counted block by block: RemoveKey, Clear and
// destruction free each owned block and string copy exactly once and leave
// everything else alone, and copies of a string table free their shared
// entries once, after the last of them.
#include "AllocationTracker.h"
#include "CountingObject.h"
#include "LookingBackObject.h"
#include "OwnershipChecks.h"
#include "TableName.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace tracker = allocation_tracker;
using ownership_checks::FreeWatch;
using ownership_checks::WatchedBlock;

const QELUnicodeString kName("a table under test");
// Longer than a string keeps inside itself, so that copies allocate.
const std::array<QELUnicodeString, 4> kKeys = {QELUnicodeString("the first key of the table"),
                                               QELUnicodeString("the second key of the table"),
                                               QELUnicodeString("the third key of the table"),
                                               QELUnicodeString("the fourth key of the table")};
const QELUnicodeString kText("a string value too long to be kept inline");
const QELUnicodeString kPrimer("a key stored and removed again");

// Block modes and how often releasing an entry frees the block: mode 1
// needs a counted object, which the reference-counting tests cover.
struct BlockMode {
  int mode;
  int frees;
};
constexpr std::array<BlockMode, 4> kBlockModes = {
    {{QELRDMOwnershipOwned, 1}, {QELRDMOwnershipBorrowed, 0}, {QELRDMOwnershipNone, 0}, {5, 0}}};

// The three ways an entry leaves a table.
enum class Release { RemoveKey, Clear, Destruction };
constexpr std::array<Release, 3> kReleases = {Release::RemoveKey, Release::Clear,
                                              Release::Destruction};

const char* NameOf(Release release) {
  switch (release) {
    case Release::RemoveKey: return "RemoveKey";
    case Release::Clear: return "Clear";
    case Release::Destruction: return "destruction";
  }
  return "?";
}

// Releases the entries of `table` as `release` says; `removeEach(table)`
// removes them key by key.
template <class Table, class RemoveEach>
void ReleaseEntries(std::optional<Table>& table, Release release, RemoveEach removeEach) {
  switch (release) {
    case Release::RemoveKey: removeEach(*table); break;
    case Release::Clear: table->Clear(); break;
    case Release::Destruction: table.reset(); break;
  }
}

// Stores a key alone and removes it, so that the base table has made its
// storage, which it keeps while it is empty: the allocations live after that
// are the empty table's.
template <class Table>
long LiveOfAnEmptyTableWithStorage(Table& table) {
  table.PutString(&kPrimer, nullptr);
  table.RemoveKey(kPrimer);
  return tracker::Live();
}

// Stores one watched block per mode with `put(table, key, block, mode)`,
// releases the entries in each way, and checks that only mode 0 frees, once
// per block and only when its own entry goes.
template <class Table, class Put>
void ExpectOnlyModeZeroFreesBlocks(Put put) {
  for (Release release : kReleases) {
    SCOPED_TRACE(NameOf(release));
    std::array<WatchedBlock, kBlockModes.size()> blocks;
    std::optional<Table> table(std::in_place, kName, 8);
    for (std::size_t i = 0; i < kBlockModes.size(); ++i) {
      put(*table, kKeys[i], blocks[i].get(), kBlockModes[i].mode);
    }
    ReleaseEntries(table, release, [&blocks](Table& t) {
      for (std::size_t i = 0; i < kBlockModes.size(); ++i) {
        t.RemoveKey(kKeys[i]);
        EXPECT_EQ(blocks[i].Frees(), kBlockModes[i].frees) << "removed key " << i;
        if (i + 1 < blocks.size()) {
          EXPECT_EQ(blocks[i + 1].Frees(), 0) << "key " << i + 1 << " is still stored";
        }
      }
    });
    table.reset();
    for (std::size_t i = 0; i < kBlockModes.size(); ++i) {
      EXPECT_EQ(blocks[i].Frees(), kBlockModes[i].frees) << "mode " << kBlockModes[i].mode;
    }
  }
}

TEST(TableRelease, StringTableFreesInsertedBlocksOnlyInModeZero) {
  ExpectOnlyModeZeroFreesBlocks<QELRDMUnicodeStringHashtable>(
      [](QELRDMUnicodeStringHashtable& table, const QELUnicodeString& key, void* block, int mode) {
        table.Insert(new QELRDMUnicodeStringHashtableItem(&key, block, 1, mode));
      });
}

TEST(TableRelease, InternalTableFreesPutBlocksOnlyInModeZero) {
  ExpectOnlyModeZeroFreesBlocks<QELRDMInternalUnicodeStringHashtable>(
      [](QELRDMInternalUnicodeStringHashtable& table, const QELUnicodeString& key, void* block,
         int mode) { table.PutPointer(key, block, mode); });
}

TEST(TableRelease, PointerTableFreesKeysAndValuesOnlyInModeZero) {
  constexpr std::size_t kPairs = kBlockModes.size() * kBlockModes.size();
  for (Release release : kReleases) {
    SCOPED_TRACE(NameOf(release));
    // Every pair of a key mode and a value mode, each in one entry.
    std::array<WatchedBlock, kPairs> keys;
    std::array<WatchedBlock, kPairs> values;
    const auto keyModeOf = [](std::size_t pair) { return kBlockModes[pair / kBlockModes.size()]; };
    const auto valueModeOf = [](std::size_t pair) {
      return kBlockModes[pair % kBlockModes.size()];
    };
    std::optional<QELRDMPointerHashtable> table(std::in_place, "pointer table", 8);
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      table->PutPointer(keys[pair].get(), keyModeOf(pair).mode, values[pair].get(),
                        valueModeOf(pair).mode);
    }
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      EXPECT_EQ(keys[pair].Frees() + values[pair].Frees(), 0) << "stored pair " << pair;
    }
    ReleaseEntries(table, release, [&](QELRDMPointerHashtable& t) {
      for (std::size_t pair = 0; pair < kPairs; ++pair) {
        t.RemoveKey(keys[pair].get());
        EXPECT_EQ(keys[pair].Frees(), keyModeOf(pair).frees) << "removed pair " << pair;
        EXPECT_EQ(values[pair].Frees(), valueModeOf(pair).frees) << "removed pair " << pair;
      }
    });
    table.reset();
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      SCOPED_TRACE(::testing::Message() << "key mode " << keyModeOf(pair).mode << ", value mode "
                                        << valueModeOf(pair).mode);
      EXPECT_EQ(keys[pair].Frees(), keyModeOf(pair).frees);
      EXPECT_EQ(values[pair].Frees(), valueModeOf(pair).frees);
    }
  }
}

// An owned value at an odd address, as a replacement operator new may give a
// small block, is a block like any other: answered as it was given, never
// read as a string, and freed once.
TEST(TableRelease, PointerTableTakesAnOwnedBlockAtAnOddAddressForABlock) {
  for (Release release : kReleases) {
    SCOPED_TRACE(NameOf(release));
    WatchedBlock key;
    WatchedBlock value(ownership_checks::BlockAddress::Odd);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(value.get()) % 2, 1u);
    std::optional<QELRDMPointerHashtable> table(std::in_place, "pointer table", 8);
    table->PutPointer(key.get(), QELRDMOwnershipBorrowed, value.get(), QELRDMOwnershipOwned);
    void* stored = nullptr;
    table->GetPointer(key.get(), stored);
    EXPECT_EQ(stored, value.get());
    QELUnicodeString text("not read from the block");
    table->GetString(key.get(), text);
    EXPECT_EQ(text, QELUnicodeString(""));
    ReleaseEntries(table, release, [&key](QELRDMPointerHashtable& t) { t.RemoveKey(key.get()); });
    table.reset();
    EXPECT_EQ(value.Frees(), 1);
    EXPECT_EQ(key.Frees(), 0);
  }
}

// The string tables store string copies and key-only entries alike; `Stored`
// answers the address of a key's stored value.
template <class Table, class Stored>
void ExpectStringCopiesFreedOnRelease(Stored stored) {
  for (Release release : kReleases) {
    SCOPED_TRACE(NameOf(release));
    const long before = tracker::Live();
    {
      std::optional<Table> table(std::in_place, kName, 8);
      const long emptyLive = LiveOfAnEmptyTableWithStorage(*table);
      table->PutString(&kKeys[0], &kText);
      table->PutString(&kKeys[1], &kText);
      table->PutString(&kKeys[2], nullptr);
      const FreeWatch first(stored(*table, kKeys[0]));
      const FreeWatch second(stored(*table, kKeys[1]));
      ReleaseEntries(table, release, [](Table& t) {
        for (const QELUnicodeString& key : kKeys) {
          t.RemoveKey(key);
        }
      });
      EXPECT_EQ(first.Frees(), 1);
      EXPECT_EQ(second.Frees(), 1);
      if (table) {
        EXPECT_EQ(tracker::Live(), emptyLive) << "entries, key copies or string copies remain";
      }
    }
    EXPECT_EQ(tracker::Live(), before);
  }
}

TEST(TableRelease, StringTableFreesItsStringCopies) {
  ExpectStringCopiesFreedOnRelease<QELRDMUnicodeStringHashtable>(
      [](const QELRDMUnicodeStringHashtable& table, const QELUnicodeString& key) {
        return static_cast<const void*>(table.FindString(key));
      });
}

TEST(TableRelease, InternalTableFreesItsStringCopies) {
  ExpectStringCopiesFreedOnRelease<QELRDMInternalUnicodeStringHashtable>(
      [](QELRDMInternalUnicodeStringHashtable& table, const QELUnicodeString& key) {
        void* value = nullptr;
        table.GetPointer(key, value);
        return static_cast<const void*>(value);
      });
}

TEST(TableRelease, PointerTableFreesItsStringCopiesAndOwnedKeys) {
  for (Release release : kReleases) {
    SCOPED_TRACE(NameOf(release));
    std::array<WatchedBlock, 3> keys;
    const long before = tracker::Live();
    {
      std::optional<QELRDMPointerHashtable> table(std::in_place, "pointer table", 8);
      WatchedBlock primer;
      table->PutPointer(primer.get(), QELRDMOwnershipBorrowed, nullptr, QELRDMOwnershipNone);
      table->RemoveKey(primer.get());
      const long emptyLive = tracker::Live();

      table->PutString(keys[0].get(), QELRDMOwnershipOwned, &kText);
      table->PutString(keys[1].get(), QELRDMOwnershipBorrowed, kText);
      table->PutString(keys[2].get(), QELRDMOwnershipOwned, nullptr);
      void* firstCopy = nullptr;
      void* secondCopy = nullptr;
      table->GetPointer(keys[0].get(), firstCopy);
      table->GetPointer(keys[1].get(), secondCopy);
      const FreeWatch first(firstCopy);
      const FreeWatch second(secondCopy);
      ReleaseEntries(table, release, [&keys](QELRDMPointerHashtable& t) {
        for (const WatchedBlock& key : keys) {
          t.RemoveKey(key.get());
        }
      });
      EXPECT_EQ(first.Frees(), 1);
      EXPECT_EQ(second.Frees(), 1);
      EXPECT_EQ(keys[0].Frees(), 1);
      EXPECT_EQ(keys[1].Frees(), 0);
      EXPECT_EQ(keys[2].Frees(), 1);
      if (table) {
        // The two owned keys were counted in emptyLive and are gone now.
        EXPECT_EQ(tracker::Live(), emptyLive - 2) << "entries or string copies remain";
      }
    }
    EXPECT_EQ(tracker::Live(), before - 2);
  }
}

// Copies of the two string tables, which share one underlying table.
template <class Table>
class SharedTableRelease : public ::testing::Test {
protected:
  // Stores `block` under `key` in mode 0, and a counted object beside it.
  static void PutOwned(Table& table, const QELUnicodeString& key, const WatchedBlock& block,
                       CountingObject& counted);

  // A source and a target table, each with an owned block and a counted
  // object of its own under kKeys[0] and kKeys[1]. What they hold is
  // declared first, so that it outlives them.
  struct SourceAndTarget {
    SourceAndTarget() {
      PutOwned(*source, kKeys[0], sourceBlock, sourceCounted);
      PutOwned(*target, kKeys[1], targetBlock, targetCounted);
    }
    WatchedBlock sourceBlock;
    WatchedBlock targetBlock;
    CountingObject sourceCounted;
    CountingObject targetCounted;
    std::optional<Table> source{std::in_place, kName, 8};
    std::optional<Table> target{std::in_place, kName, 8};
  };
};

template <>
void SharedTableRelease<QELRDMUnicodeStringHashtable>::PutOwned(QELRDMUnicodeStringHashtable& table,
                                                                const QELUnicodeString& key,
                                                                const WatchedBlock& block,
                                                                CountingObject& counted) {
  table.Insert(new QELRDMUnicodeStringHashtableItem(&key, block.get(), 1, QELRDMOwnershipOwned));
  table.PutIUnknown(kKeys[3], &counted);
}

template <>
void SharedTableRelease<QELRDMInternalUnicodeStringHashtable>::PutOwned(
    QELRDMInternalUnicodeStringHashtable& table, const QELUnicodeString& key,
    const WatchedBlock& block, CountingObject& counted) {
  table.PutPointer(key, block.get(), QELRDMOwnershipOwned);
  table.PutIUnknown(kKeys[3], &counted);
}

using StringTables =
    ::testing::Types<QELRDMUnicodeStringHashtable, QELRDMInternalUnicodeStringHashtable>;
TYPED_TEST_SUITE(SharedTableRelease, StringTables, TableName);

TYPED_TEST(SharedTableRelease, CopyConstructionSharesUntilTheLastCopyGoes) {
  // Either the source or the copy may be the last to go.
  for (bool sourceGoesFirst : {false, true}) {
    SCOPED_TRACE(sourceGoesFirst ? "source goes first" : "copy goes first");
    WatchedBlock block;
    CountingObject counted;
    std::optional<TypeParam> source(std::in_place, kName, 8);
    this->PutOwned(*source, kKeys[0], block, counted);
    std::optional<TypeParam> copy(std::in_place, *source);
    EXPECT_EQ(copy->ContainsKey(kKeys[0]), 1);
    std::optional<TypeParam>& first = sourceGoesFirst ? source : copy;
    std::optional<TypeParam>& last = sourceGoesFirst ? copy : source;
    first.reset();
    EXPECT_EQ(block.Frees(), 0);
    EXPECT_EQ(counted.Held(), 1);
    EXPECT_EQ(last->ContainsKey(kKeys[0]), 1);
    last.reset();
    EXPECT_EQ(block.Frees(), 1);
    EXPECT_EQ(counted.Held(), 0);
  }
}

TYPED_TEST(SharedTableRelease, AssignmentReleasesTheTargetsFormerTableIfItWasItsLastSharer) {
  typename TestFixture::SourceAndTarget tables;
  auto& [sourceBlock, targetBlock, sourceCounted, targetCounted, source, target] = tables;

  *target = *source;
  EXPECT_EQ(targetBlock.Frees(), 1);
  EXPECT_EQ(targetCounted.Held(), 0);
  EXPECT_EQ(target->ContainsKey(kKeys[0]), 1);
  EXPECT_EQ(target->ContainsKey(kKeys[1]), 0);

  source.reset();
  EXPECT_EQ(sourceBlock.Frees(), 0);
  EXPECT_EQ(sourceCounted.Held(), 1);
  target.reset();
  EXPECT_EQ(sourceBlock.Frees(), 1);
  EXPECT_EQ(sourceCounted.Held(), 0);
  EXPECT_EQ(targetBlock.Frees(), 1);
}

TYPED_TEST(SharedTableRelease, AssignmentLeavesTheTargetsFormerTableToItsOtherSharers) {
  typename TestFixture::SourceAndTarget tables;
  auto& [sourceBlock, targetBlock, sourceCounted, targetCounted, source, target] = tables;
  std::optional<TypeParam> targetsCopy(std::in_place, *target);

  *target = *source;
  EXPECT_EQ(targetBlock.Frees(), 0);
  EXPECT_EQ(targetCounted.Held(), 1);
  EXPECT_EQ(targetsCopy->ContainsKey(kKeys[1]), 1);
  targetsCopy.reset();
  EXPECT_EQ(targetBlock.Frees(), 1);
  EXPECT_EQ(targetCounted.Held(), 0);

  target.reset();
  source.reset();
  EXPECT_EQ(sourceBlock.Frees(), 1);
  EXPECT_EQ(sourceCounted.Held(), 0);
}

TYPED_TEST(SharedTableRelease, SelfAssignmentAndAssignmentBetweenCopiesReleaseNothing) {
  WatchedBlock block;
  CountingObject counted;
  const long before = tracker::Live();
  {
    std::optional<TypeParam> table(std::in_place, kName, 8);
    this->PutOwned(*table, kKeys[0], block, counted);
    TypeParam& alias = *table;
    *table = alias;
    std::optional<TypeParam> copy(std::in_place, *table);
    *copy = *table;
    *table = *copy;
    EXPECT_EQ(block.Frees(), 0);
    EXPECT_EQ(counted.Held(), 1);
    EXPECT_EQ(table->ContainsKey(kKeys[0]), 1);
    EXPECT_EQ(copy->ContainsKey(kKeys[0]), 1);
    table.reset();
    EXPECT_EQ(block.Frees(), 0);
    copy.reset();
    EXPECT_EQ(block.Frees(), 1);
    EXPECT_EQ(counted.Held(), 0);
  }
  EXPECT_EQ(tracker::Live(), before - 1);
}

// The allocations made while `operation` runs.
template <class Operation>
long AllocationsOf(Operation operation) {
  const long before = tracker::Made();
  operation();
  return tracker::Made() - before;
}

// A Release that puts into its table while Clear empties it leaves the table
// its size hint: filling it to the hint afterwards allocates no more than
// filling a new table with that hint, where a table that fell back to the
// default hint grows many times on the way.
template <class Table, class PutCounted, class PutAdded, class Fill>
void ExpectClearKeepsTheHint(PutCounted putCounted, PutAdded putAdded, Fill fill) {
  constexpr int kHint = 4096;
  LookingBackObject watched;
  Table table("cleared table", kHint);
  putCounted(table, watched);
  watched.onRelease = [&table, putAdded] { putAdded(table); };
  table.Clear();
  ASSERT_EQ(watched.held, 0);
  Table fresh("new table", kHint);
  const long freshFill = AllocationsOf([&fresh, fill] { fill(fresh, kHint); });
  const long clearedFill = AllocationsOf([&table, fill] { fill(table, kHint); });
  EXPECT_LE(clearedFill, freshFill);
}

// Short keys, which a string keeps inside itself.
std::vector<QELUnicodeString> NumberedKeys(int count) {
  std::vector<QELUnicodeString> keys;
  for (int i = 0; i < count; ++i) {
    keys.emplace_back(std::to_string(i).c_str());
  }
  return keys;
}

// A moved-from table starts again with the default size hint: filling it
// allocates as filling a new table made without a hint does.
TYPED_TEST(SharedTableRelease, AMovedFromTableFillsAsANewOneWithoutAHint) {
  using Table = TypeParam;
  const std::vector<QELUnicodeString> keys = NumberedKeys(20);
  const auto fill = [&keys](Table& table) {
    for (const QELUnicodeString& key : keys) {
      table.PutString(&key, nullptr);
    }
  };
  Table moved("moved from", 1000);
  const Table taken(std::move(moved));
  Table fresh("new table", 0);
  // NOLINTNEXTLINE(bugprone-use-after-move): moved-from tables work
  EXPECT_EQ(AllocationsOf([&moved, fill] { fill(moved); }),
            AllocationsOf([&fresh, fill] { fill(fresh); }));
}

TEST(TableRelease, StringTableClearKeepsTheHintWhenAReleasePuts) {
  const std::vector<QELUnicodeString> keys = NumberedKeys(4096);
  ExpectClearKeepsTheHint<QELRDMUnicodeStringHashtable>(
      [](QELRDMUnicodeStringHashtable& t, QELBaseUnknown& o) { t.PutIUnknown(kKeys[0], &o); },
      [](QELRDMUnicodeStringHashtable& t) { t.PutString(&kKeys[1], nullptr); },
      [&keys](QELRDMUnicodeStringHashtable& t, int count) {
        for (int i = 0; i < count; ++i) {
          t.PutString(&keys[static_cast<std::size_t>(i)], nullptr);
        }
      });
}

TEST(TableRelease, InternalTableClearKeepsTheHintWhenAReleasePuts) {
  const std::vector<QELUnicodeString> keys = NumberedKeys(4096);
  ExpectClearKeepsTheHint<QELRDMInternalUnicodeStringHashtable>(
      [](QELRDMInternalUnicodeStringHashtable& t, QELBaseUnknown& o) {
        t.PutIUnknown(kKeys[0], &o);
      },
      [](QELRDMInternalUnicodeStringHashtable& t) { t.PutString(&kKeys[1], nullptr); },
      [&keys](QELRDMInternalUnicodeStringHashtable& t, int count) {
        for (int i = 0; i < count; ++i) {
          t.PutString(&keys[static_cast<std::size_t>(i)], nullptr);
        }
      });
}

TEST(TableRelease, PointerTableClearKeepsTheHintWhenAReleasePuts) {
  std::vector<int> keys(4097);
  ExpectClearKeepsTheHint<QELRDMPointerHashtable>(
      [&keys](QELRDMPointerHashtable& t, QELBaseUnknown& o) {
        t.PutIUnknown(&keys.back(), QELRDMOwnershipBorrowed, &o);
      },
      [&keys](QELRDMPointerHashtable& t) {
        t.PutPointer(&keys.back(), QELRDMOwnershipBorrowed, nullptr, QELRDMOwnershipNone);
      },
      [&keys](QELRDMPointerHashtable& t, int count) {
        for (int i = 0; i < count; ++i) {
          t.PutPointer(&keys[static_cast<std::size_t>(i)], QELRDMOwnershipBorrowed, nullptr,
                       QELRDMOwnershipNone);
        }
      });
}

// A Clear whose Release stores more than the table's storage takes, with
// each allocation failing in turn: what the Release stored stays, whether
// or not the table can take it back into its own storage, the released
// entry goes, and nothing leaks.
template <class Table, class PutCounted, class PutNumbered, class HasNumbered>
void ExpectClearKeepsWhatAReleaseStoresWhateverFails(PutCounted putCounted, PutNumbered putNumbered,
                                                     HasNumbered hasNumbered) {
  constexpr int kPuts = 6;  // more than a table with the hint 4 first takes
  for (long failing = 1;; ++failing) {
    LookingBackObject watched;
    std::array<bool, kPuts> stored{};
    bool failed = false;
    const long liveBefore = tracker::Live();
    {
      Table table("table under test", 4);
      putCounted(table, watched);
      watched.onRelease = [&table, &stored, putNumbered] {
        for (int i = 0; i < kPuts; ++i) {
          try {
            putNumbered(table, i);
            stored[static_cast<std::size_t>(i)] = true;
          } catch (const std::bad_alloc&) {
          }
        }
      };
      tracker::FailAfter(failing);
      table.Clear();
      failed = tracker::Failed();
      tracker::FailAfter(0);
      EXPECT_EQ(watched.held, 0) << "allocation " << failing << " failed";
      for (int i = 0; i < kPuts; ++i) {
        EXPECT_EQ(hasNumbered(table, i), stored[static_cast<std::size_t>(i)])
            << "allocation " << failing << " failed; key " << i;
      }
    }
    EXPECT_EQ(tracker::Live(), liveBefore) << "allocation " << failing << " failed";
    if (!failed || ::testing::Test::HasFailure()) {
      break;
    }
  }
}

TEST(TableRelease, StringTableClearKeepsWhatAReleaseStoresWhateverFails) {
  const std::vector<QELUnicodeString> keys = NumberedKeys(6);
  ExpectClearKeepsWhatAReleaseStoresWhateverFails<QELRDMUnicodeStringHashtable>(
      [](QELRDMUnicodeStringHashtable& t, QELBaseUnknown& o) { t.PutIUnknown(kKeys[0], &o); },
      [&keys](QELRDMUnicodeStringHashtable& t, int i) {
        t.PutString(keys[static_cast<std::size_t>(i)], kText);
      },
      [&keys](QELRDMUnicodeStringHashtable& t, int i) {
        return t.ContainsKey(keys[static_cast<std::size_t>(i)]) != 0;
      });
}

TEST(TableRelease, PointerTableClearKeepsWhatAReleaseStoresWhateverFails) {
  std::array<int, 7> keys{};
  ExpectClearKeepsWhatAReleaseStoresWhateverFails<QELRDMPointerHashtable>(
      [&keys](QELRDMPointerHashtable& t, QELBaseUnknown& o) {
        t.PutIUnknown(&keys.back(), QELRDMOwnershipBorrowed, &o);
      },
      [&keys](QELRDMPointerHashtable& t, int i) {
        t.PutString(&keys[static_cast<std::size_t>(i)], QELRDMOwnershipBorrowed, kText);
      },
      [&keys](QELRDMPointerHashtable& t, int i) {
        return t.ContainsKey(&keys[static_cast<std::size_t>(i)]) != 0;
      });
}

}  // namespace
