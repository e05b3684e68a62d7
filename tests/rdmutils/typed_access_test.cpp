// The typed face of the tables: walks, puts whose mode follows from the
// value's type, finds that hand back what is stored without a copy, and
// GetIUnknown on a string value.
#include "CountingObject.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A counted class whose QELBaseUnknown subobject is not at its own address:
// a table that stored the Session* as the counted pointer would call Release
// through the wrong vtable.
struct Audit {
  virtual ~Audit() = default;
  int entries = 0;
};
class Session : public Audit, public CountingObject {};
class OtherCounted : public CountingObject {};

// The string tables, driven through one interface where they agree.
template <class Table>
class StringTables : public ::testing::Test {};
using StringTableTypes =
    ::testing::Types<QELRDMUnicodeStringHashtable, QELRDMInternalUnicodeStringHashtable>;
TYPED_TEST_SUITE(StringTables, StringTableTypes);

// Every key a walk meets, with how often.
template <class Table>
std::map<std::string, int> KeysWalked(const Table& table) {
  std::map<std::string, int> met;
  for (const auto& entry : table) {
    ++met[entry.Key().ToUtf8()];
  }
  return met;
}

TYPED_TEST(StringTables, WalkMeetsEveryEntryOnceAfterPutsReplacementsAndRemovals) {
  TypeParam table(QELUnicodeString("typed"), 4);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.begin(), table.end());
  std::map<std::string, int> expected;
  for (int k = 0; k < 40; ++k) {
    const std::string key = "key" + std::to_string(k);
    table.Put(key.c_str(), "first");
    expected[key] = 1;
  }
  for (int k = 0; k < 40; k += 3) {
    table.Put(("key" + std::to_string(k)).c_str(), "again");
  }
  for (int k = 0; k < 40; k += 4) {
    table.RemoveKey(std::string("key" + std::to_string(k)));
    expected.erase("key" + std::to_string(k));
  }
  EXPECT_EQ(KeysWalked(table), expected);
  EXPECT_EQ(table.size(), expected.size());
  EXPECT_EQ(static_cast<std::size_t>(std::distance(table.begin(), table.end())), expected.size());
  const auto again = std::count_if(table.begin(), table.end(), [](const auto& entry) {
    return entry.String() != nullptr && *entry.String() == "again";
  });
  EXPECT_EQ(again, 10);  // 0, 3, ..., 39 replaced, less 0, 12, 24, 36 removed
}

TYPED_TEST(StringTables, WalkShowsEachValueAndItsMode) {
  CountingObject counted;
  TypeParam table(QELUnicodeString("typed"), 4);
  table.Put("text", u"value");
  table.Put("counted", QELRef<CountingObject>(&counted));
  for (const auto& entry : table) {
    if (entry.Key() == "text") {
      EXPECT_EQ(entry.Ownership(), QELRDMOwnershipOwned);
      ASSERT_NE(entry.String(), nullptr);
      EXPECT_EQ(*entry.String(), "value");
      EXPECT_EQ(entry.Object(), entry.String());
      EXPECT_EQ(entry.Ref(), nullptr);
    } else {
      EXPECT_EQ(entry.Ownership(), QELRDMOwnershipCounted);
      EXPECT_EQ(entry.String(), nullptr);
      EXPECT_EQ(entry.Object(), static_cast<QELBaseUnknown*>(&counted));
      EXPECT_EQ(entry.template Ref<CountingObject>().get(), &counted);
    }
  }
}

TYPED_TEST(StringTables, CountedValueOfTwoBasesIsHeldByItsCountedSubobject) {
  Session session;
  {
    TypeParam table(QELUnicodeString("typed"), 4);
    QELRef<Session> held(&session);
    table.Put("session", held);
    EXPECT_EQ(session.Held(), 2);  // ours and the table's
    QELRef<Session> found = table.template FindRef<Session>("session");
    EXPECT_EQ(found.get(), &session);
    EXPECT_EQ(session.Held(), 3);
    EXPECT_EQ(table.FindRef("session").get(), static_cast<QELBaseUnknown*>(&session));
    EXPECT_EQ(table.template FindRef<OtherCounted>("session"), nullptr);  // not that class
    QELBaseUnknown* untyped = nullptr;
    table.GetIUnknown(QELUnicodeString("session"), untyped);
    EXPECT_EQ(untyped, static_cast<QELBaseUnknown*>(&session));
    table.Put("session", held);  // the same object again: still one reference
    EXPECT_EQ(session.Held(), 3);
    table.RemoveKey(u"session");
    EXPECT_EQ(session.Held(), 2);
    EXPECT_FALSE(table.Contains("session"));
  }
  EXPECT_EQ(session.Held(), 0);
  // Ours, the table's, two finds' and the replacing entry's.
  EXPECT_EQ(session.addRefs, 5);
}

TYPED_TEST(StringTables, StringValueIsNoCountedObject) {
  TypeParam table(QELUnicodeString("typed"), 4);
  table.Put("text", QELUnicodeString("value"));
  QELBaseUnknown* untyped = nullptr;
  table.GetIUnknown(QELUnicodeString("text"), untyped);
  EXPECT_EQ(untyped, nullptr);
  EXPECT_EQ(table.FindRef("text"), nullptr);
  ASSERT_NE(table.FindString("text"), nullptr);
  EXPECT_EQ(*table.FindString("text"), "value");
}

TYPED_TEST(StringTables, FindStringAnswersTheStoredStringByEveryKeyForm) {
  TypeParam table(QELUnicodeString("typed"), 4);
  const QELUnicodeString key(u"cl\u00E9 \U0001F511");
  table.Put(key, std::string("v\u00E9"));
  const QELUnicodeString* stored = table.FindString(key);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, QELUnicodeString(u"v\u00E9"));
  EXPECT_EQ(table.FindString(key.View()), stored);
  EXPECT_EQ(table.FindString(u"cl\u00E9 \U0001F511"), stored);
  EXPECT_EQ(table.FindString("cl\u00E9 \U0001F511"), stored);
  EXPECT_EQ(table.FindString(std::string("cl\u00E9 \U0001F511")), stored);
  EXPECT_EQ(table.FindString(std::u16string(u"cl\u00E9 \U0001F511")), stored);
  for (const char* absent :
       {"cl\u00E9", "cl\u00E9 \U0001F511 ", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(table.FindString(absent), nullptr) << (absent != nullptr ? absent : "null");
    EXPECT_FALSE(table.Contains(absent));
  }
  table.Put("counted", QELRef<CountingObject>());  // a null object stores the key alone
  EXPECT_TRUE(table.Contains("counted"));
  EXPECT_EQ(table.FindString("counted"), nullptr);
}

TYPED_TEST(StringTables, BorrowedValueIsNeverTouched) {
  CountingObject counted;
  TypeParam table(QELUnicodeString("typed"), 4);
  table.Put("borrowed", QELBorrowed(&counted));
  EXPECT_EQ(table.FindRef("borrowed"), nullptr);  // borrowed, not counted
  table.Clear();
  EXPECT_TRUE(counted.Untouched());
}

// A null value of any type stores the key alone, as the untyped puts do: the
// walk shows no mode for a value that is not there.
TYPED_TEST(StringTables, NullValueOfAnyTypeStoresTheKeyAlone) {
  TypeParam table(QELUnicodeString("typed"), 4);
  table.Put("owned", std::unique_ptr<int>());
  table.Put("borrowed", QELBorrowed<CountingObject>(nullptr));
  table.Put("counted", QELRef<CountingObject>());
  EXPECT_EQ(table.size(), 3u);
  for (const auto& entry : table) {
    EXPECT_EQ(entry.Ownership(), QELRDMOwnershipNone) << entry.Key().ToUtf8();
    EXPECT_EQ(entry.Object(), nullptr);
  }
}

TYPED_TEST(StringTables, ConstTableAnswersLookups) {
  TypeParam filled(QELUnicodeString("typed"), 4);
  filled.Put("text", "value");
  const TypeParam& table = filled;
  EXPECT_TRUE(table.Contains("text"));
  QELUnicodeString copy;
  table.GetString(QELUnicodeString("text"), copy);
  EXPECT_EQ(copy, "value");
  EXPECT_EQ(table.ContainsKey(QELUnicodeString("text")), 1);
}

#if GTEST_HAS_DEATH_TEST
TEST(TableWalkDeathTest, WalkThatGoesOnAfterAChangeStops) {
  QELRDMPointerHashtable pointers(4);
  int keys[3] = {};
  for (int& key : keys) {
    pointers.Put(&key, "value");
  }
  EXPECT_DEATH(
      {
        for (const auto& entry : pointers) {
          pointers.RemoveKey(entry.Key());
        }
      },
      "ended this walk");
  QELRDMUnicodeStringHashtable strings(QELUnicodeString("walked"), 4);
  QELRDMUnicodeStringHashtable sharer(strings);
  strings.Put("a", "1");
  strings.Put("b", "2");
  EXPECT_DEATH(
      {
        for (const auto& entry : strings) {
          sharer.Put(entry.Key(), "changed");  // a copy shares the table, and its walks
        }
      },
      "ended this walk");
}
#endif

TEST(PointerTable, WalkMeetsEveryEntryOnceWithItsModes) {
  QELRDMPointerHashtable table(4);
  int keys[30] = {};
  for (int& key : keys) {
    table.Put(&key, "first");
  }
  for (int k = 0; k < 30; k += 2) {
    table.Put(&keys[k], "again");
  }
  for (int k = 0; k < 30; k += 5) {
    table.RemoveKey(&keys[k]);
  }
  std::map<const void*, int> met;
  for (const auto& entry : table) {
    ++met[entry.Key()];
    EXPECT_EQ(entry.KeyOwnership(), QELRDMOwnershipBorrowed);
    EXPECT_EQ(entry.Ownership(), QELRDMOwnershipOwned);
    ASSERT_NE(entry.String(), nullptr);
  }
  EXPECT_EQ(met.size(), 24u);
  EXPECT_TRUE(
      std::all_of(met.begin(), met.end(), [](const auto& pair) { return pair.second == 1; }));
  EXPECT_EQ(table.size(), 24u);
  for (int k = 0; k < 30; ++k) {
    EXPECT_EQ(table.Contains(&keys[k]), k % 5 != 0) << k;
  }
}

TEST(PointerTable, CountedKeyAndValueOfTwoBasesAreHeldByTheirCountedSubobjects) {
  Session key;
  Session value;
  {
    QELRDMPointerHashtable table(4);
    table.Put(QELRef<Session>(&key), QELRef<Session>(&value));
    EXPECT_EQ(key.Held(), 1);
    EXPECT_EQ(value.Held(), 1);
    const Session* lookup = &key;
    EXPECT_TRUE(table.Contains(lookup));
    EXPECT_EQ(table.FindRef<Session>(lookup).get(), &value);
    EXPECT_EQ(value.Held(), 1);  // the found holder is gone again
    for (const auto& entry : table) {
      EXPECT_EQ(entry.Key(), static_cast<const QELBaseUnknown*>(&key));
      EXPECT_EQ(entry.KeyOwnership(), QELRDMOwnershipCounted);
      EXPECT_EQ(entry.Ownership(), QELRDMOwnershipCounted);
    }
    QELBaseUnknown* untyped = nullptr;
    table.GetIUnknown(static_cast<const void*>(static_cast<QELBaseUnknown*>(&key)), untyped);
    EXPECT_EQ(untyped, static_cast<QELBaseUnknown*>(&value));
  }
  EXPECT_EQ(key.Held(), 0);
  EXPECT_EQ(value.Held(), 0);
}

// The typed calls know a two-base key by its counted subobject; the untyped
// ones by the address as given, as they always did, whichever is called.
TEST(PointerTable, EachFamilyRemovesATwoBaseKeyByItsOwnAddress) {
  Session key;
  QELRDMPointerHashtable table(4);
  table.Put(QELRef<Session>(&key), QELUnicodeString("typed"));
  table.PutPointer(&key, QELRDMOwnershipBorrowed, nullptr, QELRDMOwnershipNone);
  ASSERT_EQ(table.size(), 2u);
  ASSERT_EQ(key.Held(), 1);

  table.RemoveKey(&key);
  EXPECT_EQ(table.ContainsKey(&key), 0);
  EXPECT_TRUE(table.Contains(&key));
  EXPECT_EQ(key.Held(), 1);

  table.Remove(&key);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(key.Held(), 0);
}

TEST(PointerTable, StringValueIsNoCountedObject) {
  QELRDMPointerHashtable table(4);
  int key = 0;
  table.Put(&key, QELUnicodeString("value"));
  QELBaseUnknown* untyped = nullptr;
  table.GetIUnknown(&key, untyped);
  EXPECT_EQ(untyped, nullptr);
  EXPECT_EQ(table.FindRef(&key), nullptr);
  ASSERT_NE(table.FindString(&key), nullptr);
  EXPECT_EQ(*table.FindString(&key), "value");
  const QELRDMPointerHashtable& constTable = table;
  QELUnicodeString copy;
  const int* constKey = &key;
  constTable.GetString(constKey, copy);
  EXPECT_EQ(copy, "value");
  EXPECT_EQ(constTable.ContainsKey(constKey), 1);
}

TEST(PointerTable, BorrowedValueIsNeverTouched) {
  CountingObject counted;
  {
    QELRDMPointerHashtable table(4);
    int key = 0;
    table.Put(&key, QELBorrowed(&counted));
    EXPECT_EQ(table.FindRef(&key), nullptr);
    void* stored = nullptr;
    table.GetPointer(&key, stored);
    EXPECT_EQ(stored, static_cast<QELBaseUnknown*>(&counted));
  }
  EXPECT_TRUE(counted.Untouched());
}

TEST(StringList, WalksItsStringsInOrder) {
  QELRDMUnicodeStringHashtable table(QELUnicodeString("listed"), 4);
  for (const char* key : {"a", "b", "c"}) {
    table.Put(key, "value");
  }
  QELListValQELUnicodeString keys;
  EXPECT_TRUE(keys.empty());
  table.Keys(keys);
  std::vector<std::string> walked;
  for (const QELUnicodeString& key : keys) {
    walked.push_back(key.ToUtf8());
  }
  EXPECT_EQ(keys.size(), 3u);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_NE(std::find(keys.begin(), keys.end(), QELUnicodeString("b")), keys.end());
}

}  // namespace
