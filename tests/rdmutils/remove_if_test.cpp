// Removal of the entries a predicate chooses (RemoveIf and erase_if) on the
// three tables: each entry is seen once, every chosen entry is released
// once and only after all of them are out, a Release may look back into the
// table or destroy it, and the tables can be default-constructed members.
#include "CountingObject.h"
#include "LookingBackObject.h"
#include "TableName.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// The three tables behind one face, with keys numbered 0 to 15.
template <class Table>
struct Numbered {
  static QELUnicodeString Key(int i) { return QELUnicodeString(std::to_string(i).c_str()); }
  static int NumberOf(const QELUnicodeString& key) { return std::stoi(key.ToUtf8()); }
  static void PutCounted(Table& table, int i, QELBaseUnknown& object) {
    table.PutIUnknown(Key(i), &object);
  }
  static void PutText(Table& table, int i) { table.Put(Key(i), "text"); }
  static bool Has(const Table& table, int i) { return table.ContainsKey(Key(i)) == 1; }
};
template <>
struct Numbered<QELRDMPointerHashtable> {
  static int slots[16];
  static int* Key(int i) { return &slots[i]; }
  static int NumberOf(const void* key) {
    return static_cast<int>(static_cast<const int*>(key) - slots);
  }
  static void PutCounted(QELRDMPointerHashtable& table, int i, QELBaseUnknown& object) {
    table.PutIUnknown(Key(i), QELRDMOwnershipBorrowed, &object);
  }
  static void PutText(QELRDMPointerHashtable& table, int i) { table.Put(Key(i), "text"); }
  static bool Has(const QELRDMPointerHashtable& table, int i) {
    return table.ContainsKey(static_cast<const void*>(Key(i))) == 1;
  }
};
int Numbered<QELRDMPointerHashtable>::slots[16];

template <class Table>
class RemoveIf : public testing::Test {
protected:
  using N = Numbered<Table>;
  // Entries 0 to count - 1, each holding its own counted object.
  void Fill(Table& table, int count) {
    for (int i = 0; i < count; ++i) {
      N::PutCounted(table, i, objects[i]);
    }
  }
  CountingObject objects[16];
};

using Tables = testing::Types<QELRDMUnicodeStringHashtable, QELRDMInternalUnicodeStringHashtable,
                              QELRDMPointerHashtable>;
TYPED_TEST_SUITE(RemoveIf, Tables, TableName);

TYPED_TEST(RemoveIf, RemovesWhatThePredicateChoosesSeeingEachEntryOnce) {
  using N = Numbered<TypeParam>;
  {
    TypeParam table("chosen", 4);
    this->Fill(table, 12);
    std::map<int, int> seen;
    const std::size_t removed = table.RemoveIf([&seen](const auto& entry) {
      const int number = N::NumberOf(entry.Key());
      ++seen[number];
      return number % 3 == 0;
    });
    EXPECT_EQ(removed, 4u);
    EXPECT_EQ(seen.size(), 12u);
    for (const auto& [number, times] : seen) {
      EXPECT_EQ(times, 1) << number;
    }
    EXPECT_EQ(table.size(), 8u);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(N::Has(table, i), i % 3 != 0) << i;
      EXPECT_EQ(this->objects[i].Held(), i % 3 != 0 ? 1 : 0) << i;
    }
    EXPECT_EQ(table.RemoveIf([](const auto&) { return false; }), 0u);
    EXPECT_EQ(table.size(), 8u);
  }
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(this->objects[i].addRefs, 1) << i;
    EXPECT_EQ(this->objects[i].releases, 1) << i;
  }
}

TYPED_TEST(RemoveIf, ChosenEntriesAreAllOutBeforeTheFirstRelease) {
  using N = Numbered<TypeParam>;
  LookingBackObject watched;
  TypeParam table("looked back at", 4);
  this->Fill(table, 6);
  N::PutCounted(table, 6, watched);
  int releasesSeenBefore = -1;
  watched.onRelease = [&] {
    releasesSeenBefore = this->objects[0].releases + this->objects[1].releases;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(N::Has(table, i), i >= 2) << i;
    }
    EXPECT_FALSE(N::Has(table, 6));
    EXPECT_EQ(table.size(), 4u);
    N::PutText(table, 9);  // stays, and is not offered to the predicate
  };
  int offered9 = 0;
  const std::size_t removed = table.RemoveIf([&offered9](const auto& entry) {
    const int number = N::NumberOf(entry.Key());
    offered9 += number == 9 ? 1 : 0;
    return number < 2 || number == 6;
  });
  EXPECT_EQ(removed, 3u);
  EXPECT_EQ(offered9, 0);
  EXPECT_GE(releasesSeenBefore, 0);  // the watched Release ran, at some place in the order
  EXPECT_EQ(watched.held, 0);
  EXPECT_TRUE(N::Has(table, 9));
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(this->objects[0].Held() + this->objects[1].Held(), 0);
  EXPECT_EQ(this->objects[0].releases + this->objects[1].releases, 2);
}

// A Release that destroys the table it came from, as the last Release of an
// object that owns the table it is stored in does: every other chosen entry
// is still released once, and the entries left are released by the
// destruction.
TYPED_TEST(RemoveIf, AReleaseMayDestroyTheTable) {
  using N = Numbered<TypeParam>;
  LookingBackObject watched;
  auto table = std::make_unique<TypeParam>("destroyed", 4);
  this->Fill(*table, 8);
  N::PutCounted(*table, 8, watched);
  watched.onRelease = [&table] { table.reset(); };
  const std::size_t removed =
      table->RemoveIf([](const auto& entry) { return N::NumberOf(entry.Key()) % 2 == 0; });
  EXPECT_EQ(removed, 5u);
  EXPECT_FALSE(table);
  EXPECT_EQ(watched.held, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(this->objects[i].Held(), 0) << i;
    EXPECT_EQ(this->objects[i].releases, 1) << i;
  }
}

// A predicate that throws: what it chose before is removed and released, the
// rest stays, and the exception reaches the caller.
TYPED_TEST(RemoveIf, APredicateThatThrowsLeavesWhatItDidNotChoose) {
  using N = Numbered<TypeParam>;
  TypeParam table("thrown", 4);
  this->Fill(table, 10);
  int offered = 0;
  EXPECT_THROW(table.RemoveIf([&offered](const auto&) {
    if (++offered == 4) {
      throw std::runtime_error("predicate failed");
    }
    return true;
  }),
               std::runtime_error);
  EXPECT_EQ(table.size(), 7u);
  int held = 0;
  int released = 0;
  for (int i = 0; i < 10; ++i) {
    held += this->objects[i].Held();
    released += this->objects[i].releases;
    EXPECT_EQ(N::Has(table, i), this->objects[i].Held() == 1) << i;
  }
  EXPECT_EQ(held, 7);
  EXPECT_EQ(released, 3);
}

TYPED_TEST(RemoveIf, OnAnEmptyTableRemovesNothing) {
  TypeParam table("empty", 4);
  int offered = 0;
  EXPECT_EQ(table.RemoveIf([&offered](const auto&) { return ++offered > 0; }), 0u);
  EXPECT_EQ(offered, 0);
}

#if GTEST_HAS_DEATH_TEST
TYPED_TEST(RemoveIf, APredicateThatChangesTheTableEndsTheWalk) {
  using N = Numbered<TypeParam>;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TypeParam table("changed", 4);
        this->Fill(table, 3);
        table.RemoveIf([&table](const auto&) {
          N::PutText(table, 12);
          return false;
        });
      },
      "a put, remove or clear on the table ended this walk");
}
#endif

// An unqualified erase_if finds the tables' own by argument-dependent
// lookup, even where another erase_if hides the global one.
namespace elsewhere {
[[maybe_unused]] void erase_if(int) {}

template <class Table, class N = Numbered<Table>>
std::size_t EraseOdd(Table& table) {
  return erase_if(table, [](const auto& entry) { return N::NumberOf(entry.Key()) % 2 == 1; });
}
}  // namespace elsewhere

TYPED_TEST(RemoveIf, EraseIfIsFoundByArgumentDependentLookup) {
  using N = Numbered<TypeParam>;
  TypeParam table("erased", 4);
  this->Fill(table, 5);
  EXPECT_EQ(elsewhere::EraseOdd(table), 2u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(N::Has(table, i), i % 2 == 0) << i;
    EXPECT_EQ(this->objects[i].Held(), i % 2 == 0 ? 1 : 0) << i;
  }
}

// Tables as plain members: default-constructed, empty and usable.
struct Registry {
  QELRDMUnicodeStringHashtable strings;
  QELRDMInternalUnicodeStringHashtable internal;
  QELRDMPointerHashtable pointers;
};
static_assert(std::is_default_constructible_v<QELRDMUnicodeStringHashtable>);
static_assert(std::is_default_constructible_v<QELRDMInternalUnicodeStringHashtable>);
static_assert(std::is_default_constructible_v<QELRDMPointerHashtable>);

TEST(DefaultConstructedTable, IsEmptyAndUsable) {
  CountingObject counted;
  {
    Registry registry;
    EXPECT_TRUE(registry.strings.empty());
    EXPECT_TRUE(registry.internal.empty());
    EXPECT_TRUE(registry.pointers.empty());
    int key = 0;
    registry.strings.Put("colour", "blue");
    registry.internal.PutIUnknown("counted", &counted);
    registry.pointers.Put(&key, "address");
    ASSERT_NE(registry.strings.FindString("colour"), nullptr);
    EXPECT_EQ(*registry.strings.FindString("colour"), QELUnicodeString("blue"));
    EXPECT_TRUE(registry.internal.Contains("counted"));
    EXPECT_NE(registry.pointers.FindString(&key), nullptr);
    for (int i = 0; i < 100; ++i) {  // beyond the default hint, which only guides growth
      registry.strings.Put(QELUnicodeString(std::to_string(i).c_str()), "many");
    }
    EXPECT_EQ(registry.strings.size(), 101u);
    EXPECT_EQ(counted.Held(), 1);
  }
  EXPECT_EQ(counted.Held(), 0);
}

}  // namespace
