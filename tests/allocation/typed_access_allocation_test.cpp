// The typed calls' allocations: lookups by view copy no key, whatever its
// length, and an owned block handed over as a std::unique_ptr is freed once.
#include "AllocationTracker.h"
#include "OwnershipChecks.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tracker = allocation_tracker;

namespace {

// Has no destructor to run, so a table may own one: the owned mode frees the block and runs no
// destructor.
struct Statistics {
  long requests;
  long failures;
};

// Keys past the string's inline units, so that a copy of one would allocate.
const std::string kLongUtf8 =
    "a key of more than forty-three units, \xC3\xA9 and \xF0\x9F\x94\x91 included";
// The same text as kLongUtf8, so both name one key: \xC3\xA9 is U+00E9 and \xF0\x9F\x94\x91 is
// U+1F511.
const std::u16string kLongUtf16 =
    u"a key of more than forty-three units, \u00E9 and \U0001F511 included";

template <class Table>
void ExpectViewLookupsAllocateNothing(Table& table) {
  table.Put(QELUnicodeString(std::string_view{kLongUtf8}), "value");
  // Joined before the count is read, because the joining allocates. It starts with the whole
  // stored key, so a match on the prefix alone would show up as a false hit.
  const std::string longer = kLongUtf8 + " and more";
  const long made = tracker::Made();
  EXPECT_NE(table.FindString(std::string_view{kLongUtf8}), nullptr);
  EXPECT_NE(table.FindString(std::u16string_view{kLongUtf16}), nullptr);
  EXPECT_TRUE(table.Contains(kLongUtf8));
  EXPECT_TRUE(table.Contains(kLongUtf16));
  // The entry is there but holds a string, so asking for another kind of value gives null.
  EXPECT_EQ(table.FindRef(kLongUtf8), nullptr);
  EXPECT_EQ(table.template FindOwned<Statistics>(kLongUtf8), nullptr);
  EXPECT_EQ(table.template FindBorrowed<Statistics>(kLongUtf16), nullptr);
  EXPECT_FALSE(table.Contains(longer));
  // Stored from UTF-8 and removed through UTF-16; the removal falls within the counted stretch
  // too.
  table.RemoveKey(kLongUtf16);
  EXPECT_FALSE(table.Contains(kLongUtf8));
  EXPECT_EQ(tracker::Made(), made);
}

TEST(ViewLookups, StringTableCopiesNoKey) {
  QELRDMUnicodeStringHashtable table(QELUnicodeString("views"), 8);
  ExpectViewLookupsAllocateNothing(table);
}

TEST(ViewLookups, InternalTableCopiesNoKey) {
  QELRDMInternalUnicodeStringHashtable table(QELUnicodeString("views"), 8);
  ExpectViewLookupsAllocateNothing(table);
}

// Each table frees a std::unique_ptr's block exactly once: when its entry
// goes, and not when the same block is put again under its key.
TEST(OwnedValues, UniquePtrBlockIsFreedOnceByEveryTable) {
  // Runs one sequence over each table; `put` and `remove` hide how that table is called.
  auto check = [](auto put, auto remove) {
    auto block = std::make_unique<Statistics>();
    const ownership_checks::FreeWatch watch(block.get());
    Statistics* const raw = block.get();
    put(std::move(block));
    EXPECT_EQ(block, nullptr);
    // `put` takes its block by value, so had the table not taken it over, the parameter's
    // destructor would have freed it by now.
    EXPECT_EQ(watch.Frees(), 0);
    remove();
    EXPECT_EQ(watch.Frees(), 1) << static_cast<const void*>(raw);
  };
  QELRDMUnicodeStringHashtable strings(QELUnicodeString("owned"), 8);
  check([&](std::unique_ptr<Statistics> block) { strings.Put("stats", std::move(block)); },
        [&] { strings.RemoveKey("stats"); });
  QELRDMInternalUnicodeStringHashtable internal(QELUnicodeString("owned"), 8);
  check([&](std::unique_ptr<Statistics> block) { internal.Put("stats", std::move(block)); },
        [&] { internal.Clear(); });
  QELRDMPointerHashtable pointers(8);
  int key = 0;
  check([&](std::unique_ptr<Statistics> block) { pointers.Put(&key, std::move(block)); },
        [&] { pointers.RemoveKey(&key); });
  auto ownedKey = std::make_unique<Statistics>();
  const ownership_checks::FreeWatch keyWatch(ownedKey.get());
  const Statistics* const keyAddress = ownedKey.get();
  check(
      [&](std::unique_ptr<Statistics> block) {
        // Moves the captured key out, so this callable is good for a single call.
        pointers.Put(std::move(ownedKey), std::move(block));
      },
      [&] { pointers.Clear(); });
  EXPECT_EQ(keyWatch.Frees(), 1) << static_cast<const void*>(keyAddress);
}

// When the table cannot take the entry, the block stays the std::unique_ptr's.
TEST(OwnedValues, FailedPutLeavesTheBlockWithTheCaller) {
  QELRDMUnicodeStringHashtable strings(QELUnicodeString("owned"), 8);
  QELRDMInternalUnicodeStringHashtable internal(QELUnicodeString("owned"), 8);
  QELRDMPointerHashtable pointers(8);
  int key = 0;
  auto block = std::make_unique<Statistics>();
  const ownership_checks::FreeWatch watch(block.get());
  // One block is offered to the three tables in turn, which works only while each failed Put
  // leaves it in place.
  for (int table = 0; table < 3; ++table) {
    // Armed after the tables and the block exist, so that the next allocation, the one to fail, is
    // made by Put.
    tracker::FailAfter(1);
    try {
      if (table == 0) {
        // std::move is only a cast here: `block` is emptied only if Put really takes it.
        strings.Put("stats", std::move(block));
      } else if (table == 1) {
        internal.Put("stats", std::move(block));
      } else {
        pointers.Put(&key, std::move(block));
      }
    } catch (const std::bad_alloc&) {
    }
    // Shows that the failure was reached; a Put that allocated nothing would otherwise go
    // unnoticed.
    EXPECT_TRUE(tracker::Failed()) << table;
    tracker::FailAfter(0);
    EXPECT_NE(block, nullptr) << table;
    EXPECT_EQ(watch.Frees(), 0) << table;
  }
  EXPECT_TRUE(strings.empty() && internal.empty() && pointers.empty());
}

}  // namespace
