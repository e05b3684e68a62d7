// QELRDMUnicodeStringHashtable: storing, finding, removing, listing, cloning
// and printing, with the references each operation takes and gives back.
#include "CountingObject.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Callers built against the table's declaration see its name and one pointer
// to the underlying table; the sharers' count lives beside that table.
static_assert(sizeof(QELRDMUnicodeStringHashtable) == sizeof(QELUnicodeString) + sizeof(void*));
static_assert(sizeof(QELRDMInternalUnicodeStringHashtable) ==
              sizeof(QELUnicodeString) + sizeof(void*));

std::string Read(const QELRDMUnicodeStringHashtable& table, const char* key) {
  QELUnicodeString out("untouched");
  table.GetString(key, out);
  return out.CastToCharPtr();
}

std::set<std::string> KeysOf(const QELRDMUnicodeStringHashtable& table) {
  QELListValQELUnicodeString list;
  table.Keys(list);
  std::set<std::string> keys;
  for (int i = 0; i < list.GetSize(); ++i) {
    keys.insert(list.GetAt(i).CastToCharPtr());
  }
  return keys;
}

// The counted objects are declared first so that they outlive the table.
class StringHashtable : public testing::Test {
protected:
  CountingObject counted;
  CountingObject other;
  QELRDMUnicodeStringHashtable table{QELUnicodeString("strings"), 16};
};

TEST_F(StringHashtable, StoredStringIsACopyFoundByAnEqualKey) {
  QELUnicodeString key("colour");
  QELUnicodeString value("blue");
  table.PutString(key, value);
  value = "red";
  key = "other";
  EXPECT_EQ(Read(table, "colour"), "blue");
  EXPECT_EQ(table.ContainsKey("colour"), 1);
  EXPECT_EQ(table.ContainsKey("other"), 0);
}

TEST_F(StringHashtable, AbsentKeyResetsTheOutputs) {
  QELBaseUnknown* object = &counted;
  table.GetIUnknown("missing", object);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Read(table, "missing"), "");
}

TEST_F(StringHashtable, CountedObjectHoldsOneReferenceUntilItsEntryGoes) {
  CountingObject removed;
  CountingObject cleared;
  CountingObject destroyed;
  {
    QELRDMUnicodeStringHashtable scoped(QELUnicodeString("scoped"), 4);
    table.PutIUnknown("removed", &removed);
    table.PutIUnknown("cleared", &cleared);
    scoped.PutIUnknown("destroyed", &destroyed);
    QELBaseUnknown* found = nullptr;
    table.GetIUnknown("removed", found);
    EXPECT_EQ(found, &removed);
    EXPECT_EQ(removed.addRefs, 1);  // GetIUnknown took none

    table.RemoveKey("removed");
    EXPECT_EQ(removed.releases, 1);
    table.Clear();
    EXPECT_EQ(cleared.releases, 1);
    EXPECT_EQ(destroyed.Held(), 1);
  }
  EXPECT_EQ(destroyed.releases, 1);
  for (const CountingObject* object : {&removed, &cleared, &destroyed}) {
    EXPECT_EQ(object->addRefs, 1);
    EXPECT_EQ(object->Held(), 0);
  }
}

TEST_F(StringHashtable, MissingArguments) {
  const QELUnicodeString key("key only");
  table.PutString(&key, nullptr);
  table.PutIUnknown(QELUnicodeString("null object"), nullptr);
  table.PutString(nullptr, &key);
  table.PutIUnknown(nullptr, nullptr);

  EXPECT_EQ(table.ContainsKey(key), 1);
  EXPECT_EQ(table.ContainsKey("null object"), 1);
  QELBaseUnknown* object = nullptr;
  table.GetIUnknown(key, object);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Read(table, "key only"), "");  // no string to read
  EXPECT_EQ(KeysOf(table), (std::set<std::string>{"key only", "null object"}));
}

TEST_F(StringHashtable, GetStringOfACountedEntryYieldsTheEmptyString) {
  table.PutIUnknown("object", &counted);
  EXPECT_EQ(Read(table, "object"), "");
}

TEST_F(StringHashtable, RemovingAnAbsentKeyChangesNothing) {
  table.PutString("a", "1");
  table.RemoveKey("b");
  EXPECT_EQ(KeysOf(table), std::set<std::string>{"a"});
  EXPECT_EQ(Read(table, "a"), "1");
}

// Two different keys whose hashes are equal: "k<i>" for the first pair that
// collides, found by search (a 32-bit hash collides within a few hundred
// thousand keys). The hash is seeded per process, so the pair differs from
// one run to the next.
std::pair<std::string, std::string> KeysWithEqualHashes() {
  std::unordered_map<unsigned int, std::string> seen;
  for (int i = 0;; ++i) {
    std::string key = "k" + std::to_string(i);
    const auto [found, added] = seen.emplace(QELUnicodeString(key.c_str()).ComputeHashKey(), key);
    if (!added) {
      return {found->second, key};
    }
  }
}

TEST_F(StringHashtable, KeysWithEqualHashesAreFoundAndRemovedIndependently) {
  const auto [first, second] = KeysWithEqualHashes();
  ASSERT_EQ(QELUnicodeString(first.c_str()).ComputeHashKey(),
            QELUnicodeString(second.c_str()).ComputeHashKey());
  table.PutString(first.c_str(), "first");
  table.PutString(second.c_str(), "second");
  EXPECT_EQ(Read(table, first.c_str()), "first");
  EXPECT_EQ(Read(table, second.c_str()), "second");

  table.RemoveKey(first.c_str());
  EXPECT_EQ(table.ContainsKey(first.c_str()), 0);
  EXPECT_EQ(Read(table, second.c_str()), "second");
  table.RemoveKey(second.c_str());
  EXPECT_EQ(table.ContainsKey(second.c_str()), 0);
}

TEST_F(StringHashtable, PuttingAStoredKeyAgainReplacesItsValue) {
  table.PutString("k", "old");
  table.PutString("k", "new");
  EXPECT_EQ(Read(table, "k"), "new");
  EXPECT_EQ(KeysOf(table).size(), 1u);
  table.RemoveKey("k");
  EXPECT_EQ(table.ContainsKey("k"), 0);
}

TEST_F(StringHashtable, KeysAppendsToWhatTheListHolds) {
  table.PutString("one", "1");
  table.PutString("two", "2");
  table.PutIUnknown("three", nullptr);
  QELListValQELUnicodeString list;
  list.Append("already there");
  table.Keys(list);
  ASSERT_EQ(list.GetSize(), 4);
  EXPECT_STREQ(list.GetAt(0).CastToCharPtr(), "already there");
}

TEST_F(StringHashtable, InsertTakesOverACallersEntry) {
  const QELUnicodeString key("mine");
  table.Insert(new QELRDMUnicodeStringHashtableItem(&key, &counted, 1, 1));
  table.Insert(nullptr);
  EXPECT_EQ(counted.Held(), 1);
  table.RemoveKey(key);
  EXPECT_EQ(counted.Held(), 0);
}

TEST_F(StringHashtable, CloneCopiesEntriesByTheirModes) {
  const QELUnicodeString borrowedKey("borrowed");
  table.PutString("string", "text");
  table.PutIUnknown("counted", &counted);
  table.PutIUnknown("key only", nullptr);
  table.Insert(new QELRDMUnicodeStringHashtableItem(&borrowedKey, &other, 1, 2));

  QELRDMUnicodeStringHashtable target(QELUnicodeString("target"), 4);
  target.PutString("own", "kept");
  table.Clone(target);
  EXPECT_EQ(KeysOf(target),
            (std::set<std::string>{"own", "string", "counted", "key only", "borrowed"}));
  EXPECT_EQ(counted.Held(), 2);

  table.Clear();
  EXPECT_EQ(Read(target, "string"), "text");
  EXPECT_EQ(Read(target, "own"), "kept");
  QELBaseUnknown* object = nullptr;
  target.GetIUnknown("borrowed", object);
  EXPECT_EQ(object, &other);
  target.Clear();
  EXPECT_EQ(counted.Held(), 0);
  EXPECT_TRUE(other.Untouched());
}

// Each clone replaces its original: the same keys, values and references.
// A caller's entry without a key, which matches nothing, is not doubled.
TEST_F(StringHashtable, CloneIntoItselfOrACopyLeavesItAsItWas) {
  table.PutString("a", "1");
  table.PutIUnknown("b", &counted);
  table.Insert(new QELRDMUnicodeStringHashtableItem(nullptr, &other, 1, QELRDMOwnershipCounted));
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      table.Clone(table);
    } else {
      QELRDMUnicodeStringHashtable copy(table);
      table.Clone(copy);
    }
    QELListValQELUnicodeString list;
    table.Keys(list);
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_EQ(Read(table, "a"), "1");
    EXPECT_EQ(counted.Held(), 1);
    EXPECT_EQ(other.Held(), 1) << "entries without a key";
  }
}

TEST_F(StringHashtable, CopiesShareEntriesAndTheLastOneReleasesThem) {
  table.PutIUnknown("shared", &counted);
  {
    QELRDMUnicodeStringHashtable copy(table);
    QELRDMUnicodeStringHashtable assigned(QELUnicodeString("other"), 4);
    assigned.PutIUnknown("former", &other);
    assigned = copy;
    EXPECT_EQ(other.Held(), 0);  // its last sharer gave up the old table
    QELRDMUnicodeStringHashtable& self = assigned;
    assigned = self;  // self-assignment changes nothing
    copy.PutString("added", "through the copy");
    EXPECT_EQ(Read(table, "added"), "through the copy");
    EXPECT_EQ(assigned.ContainsKey("shared"), 1);
  }
  EXPECT_EQ(counted.Held(), 1);  // the source still shares the table
  EXPECT_EQ(Read(table, "added"), "through the copy");
}

TEST_F(StringHashtable, DestroyingTheSourceLeavesTheCopyWhole) {
  auto source = std::make_unique<QELRDMUnicodeStringHashtable>(QELUnicodeString("source"), 4);
  source->PutIUnknown("k", &counted);
  QELRDMUnicodeStringHashtable copy(*source);
  source.reset();
  EXPECT_EQ(counted.Held(), 1);
  QELBaseUnknown* object = nullptr;
  copy.GetIUnknown("k", object);
  EXPECT_EQ(object, &counted);
  copy.Clear();
  EXPECT_EQ(counted.Held(), 0);
}

std::string CaptureDump(QELRDMUnicodeStringHashtable& table) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  table.DumpEntries();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST_F(StringHashtable, DumpEntriesPrintsOneLinePerEntryInPositionOrder) {
  EXPECT_EQ(CaptureDump(table), "");
  table.PutString("only", "x");
  EXPECT_EQ(CaptureDump(table), "Entry 0:only:\n");

  table.PutString("second", "y");
  table.PutIUnknown("caf\xC3\xA9", nullptr);
  QELListValQELUnicodeString keys;
  table.Keys(keys);
  std::string expected;
  for (int i = 0; i < keys.GetSize(); ++i) {
    expected += "Entry " + std::to_string(i) + ":" + keys.GetAt(i).CastToCharPtr() + ":\n";
  }
  EXPECT_EQ(CaptureDump(table), expected);
}

}  // namespace
