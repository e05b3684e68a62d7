// The typed face of the tables: walks, puts whose mode follows from the
// value's type and that take every key form, finds that hand back each kind
// of value as the very pointer put, GetIUnknown on a string value, and a
// two-base object that is one key for the typed and the untyped calls.
#include "CountingObject.h"
#include "TableName.h"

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
TYPED_TEST_SUITE(StringTables, StringTableTypes, TableName);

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

// Keys of text that is not all ASCII, of as many units as a lookup decodes
// on the stack and either side of it, with invalid sequences: each is found
// by its UTF-8 text, and a text one unit longer or with one unit changed
// finds nothing.
TYPED_TEST(StringTables, Utf8LookupFindsTextsOfEveryLengthAroundTheDecodedRoom) {
  TypeParam table(QELUnicodeString("typed"), 16);
  std::vector<std::string> keys;
  for (const std::size_t units : {std::size_t{2}, qelrdm::kLookupUnits - 1, qelrdm::kLookupUnits,
                                  qelrdm::kLookupUnits + 1, 3 * qelrdm::kLookupUnits}) {
    std::string key;
    for (std::size_t at = 0; at < units; ++at) {
      key += at % 7 == 3 ? "\xFF" : at % 2 == 0 ? "\xD0\x96" : "\xE0\xB8\x81";
    }
    table.Put(std::string_view(key), "v");
    keys.push_back(key);
  }
  for (const std::string& key : keys) {
    SCOPED_TRACE(testing::Message() << key.size() << " bytes");
    const QELUnicodeString* stored = table.FindString(std::string_view(key));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, "v");
    EXPECT_TRUE(table.Contains(std::string_view(key)));
    EXPECT_FALSE(table.Contains(std::string_view(key + "\xE0\xB8\x81")));
    std::string changed = key;
    changed[1] = '\x97';
    EXPECT_FALSE(table.Contains(std::string_view(changed)));
  }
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

// A null text pointer says no value, as a null value does to the untyped
// puts: the key is stored alone.
TYPED_TEST(StringTables, NullTextValueStoresTheKeyAlone) {
  TypeParam table(QELUnicodeString("typed"), 4);
  table.Put("utf8", static_cast<const char*>(nullptr));
  table.Put("utf16", static_cast<const char16_t*>(nullptr));
#if defined(_WIN32)
  table.Put("wide", static_cast<const wchar_t*>(nullptr));
#endif
  table.Put("empty", "");
  for (const auto& entry : table) {
    const bool isEmptyText = entry.Key() == "empty";
    EXPECT_EQ(entry.Ownership(), isEmptyText ? QELRDMOwnershipOwned : QELRDMOwnershipNone)
        << entry.Key().ToUtf8();
    EXPECT_EQ(entry.String() != nullptr, isEmptyText) << entry.Key().ToUtf8();
  }
  EXPECT_TRUE(table.Contains("utf16"));
  EXPECT_EQ(table.FindString("utf8"), nullptr);
}

// Put takes every key form a lookup takes, and each finds what the others
// stored.
TYPED_TEST(StringTables, PutTakesEveryKeyFormALookupTakes) {
  TypeParam table(QELUnicodeString("typed"), 4);
  const std::u16string utf16 = u"cl\u00E9";
  const std::string utf8 = "cl\u00E9";
  table.Put(std::string(utf8 + "1"), "1");
  table.Put(std::u16string(utf16 + u"2"), "2");
  table.Put((utf16 + u"3").c_str(), "3");
  table.Put(std::string_view(utf8 + "4"), "4");
  table.Put(std::u16string_view(utf16 + u"5"), "5");
  table.Put(QELUnicodeString(utf16 + u"6"), "6");
  EXPECT_EQ(table.size(), 6u);
  for (const char* digit : {"1", "2", "3", "4", "5", "6"}) {
    const QELUnicodeString* stored = table.FindString(utf8 + digit);
    ASSERT_NE(stored, nullptr) << digit;
    EXPECT_EQ(*stored, digit);
  }
}

struct Policy {
  const char* name;
};

// Each kind of value comes back typed through the get of its kind alone,
// and as the very pointer that was put.
TYPED_TEST(StringTables, TypedGetsAnswerThePointerPutAndNullForAnotherKind) {
  Session session;
  Policy policy{"default"};
  auto owned = std::make_unique<Policy>();
  Policy* const block = owned.get();
  TypeParam table(QELUnicodeString("typed"), 4);
  table.Put("owned", std::move(owned));
  table.Put("session", QELBorrowed(&session));
  table.Put("policy", QELBorrowed(&policy));
  table.Put("counted", QELRef<Session>(&session));
  table.Put("text", "value");
  table.Put("key alone", QELRef<Session>());

  EXPECT_EQ(table.template FindOwned<Policy>("owned"), block);
  EXPECT_EQ(table.template FindBorrowed<Session>("session"), &session);
  EXPECT_EQ(table.template FindBorrowed<CountingObject>(u"session"), &session);
  EXPECT_EQ(table.template FindBorrowed<OtherCounted>("session"), nullptr);  // not that class
  EXPECT_EQ(table.template FindBorrowed<Policy>(std::string("policy")), &policy);
  struct Case {
    const char* key;
    bool owned;
    bool borrowed;
  };
  for (const Case& kind : {Case{"owned", true, false}, Case{"policy", false, true},
                           Case{"counted", false, false}, Case{"text", false, false},
                           Case{"key alone", false, false}, Case{"absent", false, false}}) {
    EXPECT_EQ(table.template FindOwned<Policy>(kind.key) != nullptr, kind.owned) << kind.key;
    EXPECT_EQ(table.template FindBorrowed<Policy>(kind.key) != nullptr, kind.borrowed) << kind.key;
  }
  // The walk's entries answer the same, through members and non-members.
  int met = 0;
  std::for_each(table.begin(), table.end(), [&](const auto& entry) {
    if (entry.Key() == "owned") {
      EXPECT_EQ(qelrdm::OwnedOf<Policy>(entry), block);
      EXPECT_EQ(entry.template Owned<Policy>(), block);
      ++met;
    } else if (entry.Key() == "session") {
      EXPECT_EQ(qelrdm::BorrowedOf<Session>(entry), &session);
      EXPECT_EQ(entry.template Borrowed<Session>(), &session);
      EXPECT_EQ(qelrdm::RefOf<Session>(entry), nullptr);
      ++met;
    } else if (entry.Key() == "counted") {
      EXPECT_EQ(qelrdm::RefOf<Session>(entry).get(), &session);
      EXPECT_EQ(qelrdm::BorrowedOf<Session>(entry), nullptr);
      EXPECT_EQ(qelrdm::OwnedOf<Policy>(entry), nullptr);
      ++met;
    }
  });
  EXPECT_EQ(met, 3);
  table.Clear();
  EXPECT_EQ(session.Held(), 0);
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

// An object of a class with two bases is one key for every call, typed or
// untyped, given the object's pointer: each finds the entry the other put.
TEST(PointerTable, EveryCallKnowsATwoBaseKeyAsPutDoes) {
  Session key;
  Session value;
  const Session* constKey = &key;
  QELRDMPointerHashtable table(4);
  table.Put(QELRef<Session>(&key), QELRef<Session>(&value));
  void* pointer = nullptr;
  table.GetPointer(&key, pointer);
  EXPECT_EQ(pointer, static_cast<QELBaseUnknown*>(&value));
  QELBaseUnknown* counted = nullptr;
  table.GetIUnknown(&key, counted);
  EXPECT_EQ(counted, static_cast<QELBaseUnknown*>(&value));
  EXPECT_EQ(table.ContainsKey(&key), 1);
  const QELRDMPointerHashtable& constTable = table;
  EXPECT_EQ(constTable.ContainsKey(&key), 1);
  EXPECT_EQ(constTable.ContainsKey(constKey), 1);
  constTable.GetIUnknown(constKey, counted);
  EXPECT_EQ(counted, static_cast<QELBaseUnknown*>(&value));

  // An untyped put under the object replaces the typed entry.
  table.PutString(&key, QELRDMOwnershipBorrowed, QELUnicodeString("untyped"));
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(key.Held(), 0);
  EXPECT_EQ(value.Held(), 0);
  QELUnicodeString text;
  table.GetString(&key, text);
  EXPECT_EQ(text, "untyped");
  constTable.GetString(constKey, text);
  EXPECT_EQ(text, "untyped");
  ASSERT_NE(table.FindString(&key), nullptr);
  table.PutString(&key, QELRDMOwnershipBorrowed, static_cast<const QELUnicodeString*>(nullptr));
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.FindString(&key), nullptr);  // the key alone, in the same entry
  table.RemoveKey(&key);
  EXPECT_TRUE(table.empty());

  table.PutPointer(&key, QELRDMOwnershipCounted, &value, QELRDMOwnershipBorrowed);
  table.PutIUnknown(&value, QELRDMOwnershipBorrowed, &key);
  EXPECT_EQ(key.Held(), 2);  // the counted key, and the counted value
  EXPECT_TRUE(table.Contains(&key));
  EXPECT_EQ(table.FindRef<Session>(&value).get(), &key);
  table.GetPointer(&key, pointer);
  EXPECT_EQ(pointer, &value);  // an untyped value is stored as given
  table.RemoveKey(constKey);
  table.Remove(&value);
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

TEST(PointerTable, TypedGetsAnswerThePointerPutAndNullForAnotherKind) {
  Session session;
  Policy policy{"default"};
  int keys[5] = {};
  auto owned = std::make_unique<Policy>();
  Policy* const block = owned.get();
  QELRDMPointerHashtable table(4);
  table.Put(&keys[0], std::move(owned));
  table.Put(&keys[1], QELBorrowed(&session));
  table.Put(&keys[2], QELBorrowed(&policy));
  table.Put(&keys[3], QELRef<Session>(&session));
  table.Put(&keys[4], "text");
  EXPECT_EQ(table.FindOwned<Policy>(&keys[0]), block);
  EXPECT_EQ(table.FindBorrowed<Session>(&keys[1]), &session);
  EXPECT_EQ(table.FindBorrowed<OtherCounted>(&keys[1]), nullptr);
  EXPECT_EQ(table.FindBorrowed<Policy>(&keys[2]), &policy);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(table.FindOwned<Policy>(&keys[k]) != nullptr, k == 0) << k;
    EXPECT_EQ(table.FindBorrowed<Policy>(&keys[k]) != nullptr, k == 1 || k == 2) << k;
  }
  const int absent = 0;
  EXPECT_EQ(table.FindOwned<Policy>(&absent), nullptr);
  EXPECT_EQ(table.FindBorrowed<Policy>(&absent), nullptr);
  for (const auto& entry : table) {
    if (entry.Key() == &keys[0]) {
      EXPECT_EQ(qelrdm::OwnedOf<Policy>(entry), block);
      EXPECT_EQ(entry.Owned<Policy>(), block);
    } else if (entry.Key() == &keys[1]) {
      EXPECT_EQ(entry.Borrowed<Session>(), &session);
      EXPECT_EQ(qelrdm::BorrowedOf<Session>(entry), &session);
    }
  }
  // A null text value stores the key alone here too.
  table.Put(&keys[4], static_cast<const char*>(nullptr));
  EXPECT_TRUE(table.Contains(&keys[4]));
  EXPECT_EQ(table.FindString(&keys[4]), nullptr);
  table.Clear();
  EXPECT_EQ(session.Held(), 0);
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
