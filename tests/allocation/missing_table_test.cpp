// String-keyed tables whose underlying table could not be created: each
// operation is ignored without failing, takes nothing over and touches no
// out-parameter.
#include "AllocationTracker.h"
#include "CountingObject.h"
#include "OwnershipChecks.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace tracker = allocation_tracker;
using ownership_checks::WatchedBlock;

// Short enough to be kept inside the string, so that the underlying table
// is the first thing a table allocates.
const QELUnicodeString kShortName("short");
const QELUnicodeString kKey("a key too long to be kept inline");
const QELUnicodeString kText("a value too long to be kept inline");

// Builds `table` with the creation of its underlying table failing.
template <class Table>
void EmplaceWithoutUnderlyingTable(std::optional<Table>& table) {
  tracker::FailAfter(1);
  table.emplace(kShortName, 8);
  const bool failed = tracker::Failed();
  tracker::FailAfter(0);
  ASSERT_TRUE(failed);
}

template <class Table>
std::string DumpOf(Table& table) {
  ::testing::internal::CaptureStdout();
  table.DumpEntries();
  return ::testing::internal::GetCapturedStdout();
}

TEST(MissingTable, StringTableIgnoresEveryOperation) {
  CountingObject counted;
  WatchedBlock block;
  std::optional<QELRDMUnicodeStringHashtable> good(std::in_place, kShortName, 8);
  good->PutIUnknown(kKey, &counted);
  const long before = tracker::Live();
  {
    std::optional<QELRDMUnicodeStringHashtable> table;
    EmplaceWithoutUnderlyingTable(table);

    table->PutString(&kKey, &kText);
    table->PutString(kKey, kText);
    table->PutString(&kKey, nullptr);
    table->PutIUnknown(&kKey, &counted);
    table->PutIUnknown(kKey, nullptr);
    EXPECT_EQ(table->ContainsKey(kKey), 0);

    QELUnicodeString text("untouched");
    table->GetString(kKey, text);
    EXPECT_STREQ(text.CastToCharPtr(), "untouched");
    QELBaseUnknown* object = &counted;
    table->GetIUnknown(kKey, object);
    EXPECT_EQ(object, &counted);
    QELListValQELUnicodeString keys;
    keys.Append(kText);
    table->Keys(keys);
    EXPECT_EQ(keys.GetSize(), 1);

    // The entry stays the caller's, who destroys it.
    auto* entry = new QELRDMUnicodeStringHashtableItem(&kKey, block.get(), 1, QELRDMOwnershipOwned);
    table->Insert(entry);
    EXPECT_EQ(block.Frees(), 0);
    EXPECT_EQ(entry->GetObjectW(), block.get());
    delete entry;
    EXPECT_EQ(block.Frees(), 1);

    // Cloning to or from it copies nothing.
    good->Clone(*table);
    table->Clone(*good);
    EXPECT_EQ(table->ContainsKey(kKey), 0);
    QELListValQELUnicodeString goodKeys;
    good->Keys(goodKeys);
    EXPECT_EQ(goodKeys.GetSize(), 1);

    table->RemoveKey(kKey);
    table->Clear();
    EXPECT_EQ(DumpOf(*table), "");
    const QELRDMUnicodeStringHashtable copy(*table);
    EXPECT_EQ(copy.ContainsKey(kKey), 0);
  }
  // One reference, the good table's; the block went with the caller's entry.
  EXPECT_EQ(counted.Held(), 1);
  EXPECT_EQ(tracker::Live(), before - 1);
  good.reset();
  EXPECT_EQ(counted.Held(), 0);
}

TEST(MissingTable, InternalTableIgnoresEveryOperation) {
  CountingObject counted;
  WatchedBlock block;
  const long before = tracker::Live();
  {
    std::optional<QELRDMInternalUnicodeStringHashtable> table;
    EmplaceWithoutUnderlyingTable(table);

    QELUnicodeString value(kText);
    table->PutString(&kKey, &kText);
    table->PutString(kKey, value);
    table->PutIUnknown(kKey, &counted);
    // A block handed over in mode 0 stays the caller's.
    table->PutPointer(kKey, block.get(), QELRDMOwnershipOwned);
    table->PutPointer(&kKey, static_cast<QELBaseUnknown*>(&counted), QELRDMOwnershipCounted);
    EXPECT_EQ(table->ContainsKey(kKey), 0);
    EXPECT_EQ(table->Size(), 0);

    QELUnicodeString text("untouched");
    table->GetString(kKey, text);
    EXPECT_STREQ(text.CastToCharPtr(), "untouched");
    void* pointer = block.get();
    table->GetPointer(kKey, pointer);
    EXPECT_EQ(pointer, block.get());
    table->GetPointer(0, pointer);
    EXPECT_EQ(pointer, block.get());
    QELBaseUnknown* object = &counted;
    table->GetIUnknown(kKey, object);
    EXPECT_EQ(object, &counted);

    table->RemoveKey(kKey);
    table->Clear();
    EXPECT_EQ(DumpOf(*table), "");
    QELRDMInternalUnicodeStringHashtable copy(*table);
    EXPECT_EQ(copy.Size(), 0);
  }
  EXPECT_TRUE(counted.Untouched());
  EXPECT_EQ(block.Frees(), 0);
  EXPECT_EQ(tracker::Live(), before);
}

}  // namespace
