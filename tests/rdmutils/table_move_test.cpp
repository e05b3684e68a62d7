// Moving the three tables: the entries and their references pass over
// untouched, each is given back once by the table that ends up with it, and
// the moved-from table is empty and usable, as a moved-from standard
// container is. Under the sanitizers a block freed twice or never shows as
// well.
#include <QELRDMInternalUnicodeStringHashtable.h>
#include <QELRDMPointerHashtable.h>
#include <QELRDMUnicodeStringHashtable.h>

#include "CountingObject.h"
#include "TableName.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

static_assert(std::is_nothrow_move_constructible_v<QELRDMUnicodeStringHashtable>);
static_assert(std::is_nothrow_move_assignable_v<QELRDMUnicodeStringHashtable>);
static_assert(std::is_nothrow_move_constructible_v<QELRDMInternalUnicodeStringHashtable>);
static_assert(std::is_nothrow_move_assignable_v<QELRDMInternalUnicodeStringHashtable>);
static_assert(std::is_nothrow_move_constructible_v<QELRDMPointerHashtable>);
static_assert(std::is_nothrow_move_assignable_v<QELRDMPointerHashtable>);

const QELUnicodeString kKey("key");
const QELUnicodeString kOtherKey("other key");

QELBaseUnknown* Lookup(QELRDMUnicodeStringHashtable& table, const QELUnicodeString& key) {
  QELBaseUnknown* out = nullptr;
  table.GetIUnknown(key, out);
  return out;
}
QELBaseUnknown* Lookup(QELRDMInternalUnicodeStringHashtable& table, const QELUnicodeString& key) {
  QELBaseUnknown* out = nullptr;
  table.GetIUnknown(key, out);
  return out;
}

template <class Table>
class StringTableMove : public testing::Test {
protected:
  static Table Make() { return Table(QELUnicodeString("moved"), 8); }

  // A moved-from table is empty and works as a new one: what is put there
  // is found, and its references are given back by remove and clear.
  void ExpectEmptyAndUsable(Table& table) {
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.ContainsKey(kKey), 0);
    CountingObject counted;
    table.PutIUnknown(kKey, &counted);
    EXPECT_EQ(Lookup(table, kKey), &counted);
    EXPECT_EQ(counted.Held(), 1);
    table.RemoveKey(kKey);
    EXPECT_EQ(counted.Held(), 0);
    QELUnicodeString value("stored");
    table.PutString(kOtherKey, value);
    QELUnicodeString text;
    table.GetString(kOtherKey, text);
    EXPECT_EQ(text, QELUnicodeString("stored"));
    table.PutIUnknown(kKey, &counted);
    table.Clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(counted.Held(), 0);
    EXPECT_EQ(counted.releases, 2);
  }

  CountingObject object;
  CountingObject other;
};

using StringTables =
    testing::Types<QELRDMUnicodeStringHashtable, QELRDMInternalUnicodeStringHashtable>;
TYPED_TEST_SUITE(StringTableMove, StringTables, TableName);

TYPED_TEST(StringTableMove, ConstructionHandsTheEntriesOver) {
  {
    TypeParam source = this->Make();
    source.PutIUnknown(kKey, &this->object);
    TypeParam target(std::move(source));
    EXPECT_EQ(Lookup(target, kKey), &this->object);
    EXPECT_EQ(this->object.addRefs, 1);
    this->ExpectEmptyAndUsable(source);  // NOLINT(bugprone-use-after-move): moved-from tables work
  }
  EXPECT_EQ(this->object.releases, 1);
}

TYPED_TEST(StringTableMove, AssignmentGivesUpTheTargetsFormerEntries) {
  TypeParam source = this->Make();
  source.PutIUnknown(kKey, &this->object);
  TypeParam target = this->Make();
  target.PutIUnknown(kOtherKey, &this->other);
  target = std::move(source);
  EXPECT_EQ(this->other.Held(), 0);
  EXPECT_EQ(this->object.Held(), 1);
  EXPECT_EQ(Lookup(target, kKey), &this->object);
  EXPECT_EQ(target.ContainsKey(kOtherKey), 0);
  this->ExpectEmptyAndUsable(source);  // NOLINT(bugprone-use-after-move)
}

TYPED_TEST(StringTableMove, MovedFromTableWorksAgainOnceAssigned) {
  TypeParam source = this->Make();
  TypeParam target(std::move(source));
  TypeParam fresh = this->Make();
  fresh.PutIUnknown(kKey, &this->object);
  source = fresh;  // NOLINT(bugprone-use-after-move): assigning again is allowed
  EXPECT_EQ(Lookup(source, kKey), &this->object);
  source = TypeParam(this->Make());
  source.PutIUnknown(kOtherKey, &this->other);
  EXPECT_EQ(Lookup(source, kOtherKey), &this->other);
}

TYPED_TEST(StringTableMove, MovingOneOfTwoSharersKeepsTheSharedTable) {
  {
    TypeParam first = this->Make();
    first.PutIUnknown(kKey, &this->object);
    TypeParam copy(first);
    TypeParam moved(std::move(first));
    moved = std::move(copy);  // both sides share one table
    EXPECT_EQ(Lookup(moved, kKey), &this->object);
    EXPECT_EQ(this->object.Held(), 1);
  }
  EXPECT_EQ(this->object.Held(), 0);
}

TYPED_TEST(StringTableMove, SelfAssignmentKeepsTheEntries) {
  TypeParam table = this->Make();
  table.PutIUnknown(kKey, &this->object);
  TypeParam& alias = table;
  table = std::move(alias);
  EXPECT_EQ(Lookup(table, kKey), &this->object);
  EXPECT_EQ(this->object.Held(), 1);
}

TYPED_TEST(StringTableMove, VectorGrowthMovesWithoutCopying) {
  {
    std::vector<TypeParam> tables;
    for (int i = 0; i < 20; ++i) {
      TypeParam table = this->Make();
      table.PutIUnknown(kKey, &this->object);
      tables.push_back(std::move(table));
    }
    EXPECT_EQ(this->object.addRefs, 20);
    EXPECT_EQ(this->object.releases, 0);
    for (TypeParam& table : tables) {
      EXPECT_EQ(Lookup(table, kKey), &this->object);
    }
  }
  EXPECT_EQ(this->object.releases, 20);
}

class PointerTableMove : public testing::Test {
protected:
  CountingObject key;
  CountingObject object;
  CountingObject other;
  int slot = 0;
};

QELBaseUnknown* Lookup(QELRDMPointerHashtable& table, void* key) {
  QELBaseUnknown* out = nullptr;
  table.GetIUnknown(key, out);
  return out;
}

TEST_F(PointerTableMove, ConstructionHandsTheEntriesOverAndLeavesAnEmptyUsableTable) {
  {
    QELRDMPointerHashtable source("moved", 8);
    source.PutPointer(&key, QELRDMOwnershipCounted, &object, QELRDMOwnershipCounted);
    source.PutString(&slot, QELRDMOwnershipBorrowed, QELUnicodeString("owned copy"));
    QELRDMPointerHashtable target(std::move(source));
    EXPECT_EQ(Lookup(target, &key), &object);
    QELUnicodeString text;
    target.GetString(&slot, text);
    EXPECT_EQ(text, QELUnicodeString("owned copy"));
    EXPECT_EQ(key.addRefs, 1);
    EXPECT_EQ(object.addRefs, 1);

    // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from pointer table is empty and usable
    EXPECT_EQ(source.ContainsKey(&key), 0);
    source.PutIUnknown(&slot, QELRDMOwnershipBorrowed, &other);
    EXPECT_EQ(Lookup(source, &slot), &other);
  }
  EXPECT_EQ(key.Held(), 0);
  EXPECT_EQ(object.Held(), 0);
  EXPECT_EQ(other.Held(), 0);
}

TEST_F(PointerTableMove, AssignmentDestroysTheTargetsFormerEntries) {
  QELRDMPointerHashtable source(8);
  source.PutIUnknown(&key, QELRDMOwnershipBorrowed, &object);
  QELRDMPointerHashtable target(8);
  target.PutIUnknown(&slot, QELRDMOwnershipBorrowed, &other);
  target.PutString(&key, QELRDMOwnershipCounted, QELUnicodeString("former"));
  target = std::move(source);
  EXPECT_EQ(other.Held(), 0);
  EXPECT_EQ(key.Held(), 0);
  EXPECT_EQ(object.Held(), 1);
  EXPECT_EQ(Lookup(target, &key), &object);
  EXPECT_EQ(target.ContainsKey(&slot), 0);
  EXPECT_EQ(source.ContainsKey(&key), 0);  // NOLINT(bugprone-use-after-move)
}

TEST_F(PointerTableMove, SelfAssignmentKeepsTheEntries) {
  QELRDMPointerHashtable table(8);
  table.PutIUnknown(&key, QELRDMOwnershipBorrowed, &object);
  QELRDMPointerHashtable& alias = table;
  table = std::move(alias);
  EXPECT_EQ(Lookup(table, &key), &object);
  EXPECT_EQ(object.Held(), 1);
}

TEST_F(PointerTableMove, TablesLiveInAVector) {
  {
    std::vector<QELRDMPointerHashtable> tables;
    for (int i = 0; i < 20; ++i) {
      tables.emplace_back(8);
      tables.back().PutIUnknown(&key, QELRDMOwnershipBorrowed, &object);
    }
    EXPECT_EQ(object.Held(), 20);
    for (QELRDMPointerHashtable& table : tables) {
      EXPECT_EQ(Lookup(table, &key), &object);
    }
  }
  EXPECT_EQ(object.Held(), 0);
  EXPECT_TRUE(key.Untouched());
}

}  // namespace
