// QELRDMPointerHashtable: address keys with separate ownership for key and
// value, and the references each operation takes and gives back.
#include "CountingObject.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The counted objects are declared first so that they outlive the table.
class PointerHashtable : public testing::Test {
protected:
  void* ValueOf(void* key) {
    void* out = &untouched;
    table.GetPointer(key, out);
    return out;
  }

  int untouched = 0;
  CountingObject key;
  CountingObject value;
  QELRDMPointerHashtable table{"pointers", 8};
};

TEST_F(PointerHashtable, CountedKeyAndValueGainOneReferenceEachUntilRemoved) {
  table.PutPointer(&key, 1, &value, 1);
  EXPECT_EQ(key.addRefs, 1);
  EXPECT_EQ(value.addRefs, 1);
  EXPECT_EQ(ValueOf(&key), &value);
  table.RemoveKey(&key);
  EXPECT_EQ(key.Held(), 0);
  EXPECT_EQ(value.Held(), 0);
  EXPECT_EQ(key.releases + value.releases, 2);
}

TEST_F(PointerHashtable, CountedKeyWithoutValueIsStillReferenced) {
  table.PutPointer(&key, 1, nullptr, 1);
  EXPECT_EQ(key.addRefs, 1);
  EXPECT_EQ(table.ContainsKey(&key), 1);
  EXPECT_EQ(ValueOf(&key), nullptr);
  table.RemoveKey(&key);
  EXPECT_EQ(key.releases, 1);
}

TEST_F(PointerHashtable, PutIUnknownReferencesTheObjectAndLeavesABorrowedKeyAlone) {
  {
    QELRDMPointerHashtable scoped(4);
    scoped.PutIUnknown(&key, 2, &value);
    EXPECT_EQ(value.addRefs, 1);
    QELBaseUnknown* found = nullptr;
    scoped.GetIUnknown(&key, found);
    EXPECT_EQ(found, &value);
    scoped.PutIUnknown(&untouched, 2, nullptr);
    EXPECT_EQ(scoped.ContainsKey(&untouched), 1);
  }
  EXPECT_TRUE(key.Untouched());
  EXPECT_EQ(value.Held(), 0);
}

TEST_F(PointerHashtable, OwnedKeysAreTakenOverAndOtherModesAreNot) {
  // Owned blocks' single release is counted exactly by the allocation tests;
  // here the sanitizers and valgrind report a leak or a double free.
  void* ownedKey = ::operator new(8);
  table.PutPointer(ownedKey, 0, &value, 2);
  table.RemoveKey(ownedKey);
  for (int mode : {-1, 2}) {
    table.PutPointer(&key, mode, &value, 2);
    table.RemoveKey(&key);
  }
  EXPECT_TRUE(key.Untouched());
  EXPECT_TRUE(value.Untouched());
}

TEST_F(PointerHashtable, StringValuesAreCopies) {
  QELUnicodeString text("stored");
  table.PutString(&key, 2, text);
  text = "changed";
  QELUnicodeString out("untouched");
  table.GetString(&key, out);
  EXPECT_STREQ(out.CastToCharPtr(), "stored");

  table.GetString(&value, out);
  EXPECT_STREQ(out.CastToCharPtr(), "");

  table.PutString(&value, 2, nullptr);
  EXPECT_EQ(table.ContainsKey(&value), 1);
  out = "untouched";
  table.GetString(&value, out);
  EXPECT_STREQ(out.CastToCharPtr(), "");  // a key-only entry holds no string
}

TEST_F(PointerHashtable, NullKeyIsStoredButNeverFound) {
  table.PutPointer(nullptr, 2, &value, 1);
  EXPECT_EQ(table.ContainsKey(nullptr), 0);
  EXPECT_EQ(ValueOf(nullptr), nullptr);
  table.RemoveKey(nullptr);
  EXPECT_EQ(value.Held(), 1);  // only Clear or destruction releases it
  table.Clear();
  EXPECT_EQ(value.Held(), 0);
}

// Keyless entries by the thousand, stored beside one another and around
// keyed ones: each holds its one reference until Clear, none hides a keyed
// entry, and a keyed replacement among them still displaces only its own.
TEST_F(PointerHashtable, ManyKeylessEntriesEachHoldTheirReferenceUntilClear) {
  constexpr int kKeyless = 5000;
  CountingObject newer;
  for (int index = 0; index < kKeyless; ++index) {
    table.PutPointer(nullptr, 2, &value, 1);
    if (index == kKeyless / 2) {
      table.PutPointer(&key, 1, &value, 1);
    }
  }
  EXPECT_EQ(value.Held(), kKeyless + 1);
  table.PutPointer(&key, 1, &newer, 1);
  EXPECT_EQ(ValueOf(&key), &newer);
  EXPECT_EQ(key.Held(), 1);
  EXPECT_EQ(value.Held(), kKeyless);
  table.RemoveKey(nullptr);
  EXPECT_EQ(value.Held(), kKeyless);
  table.Clear();
  EXPECT_EQ(key.Held() + value.Held() + newer.Held(), 0);
}

TEST_F(PointerHashtable, KeysAreComparedByIdentity) {
  int first = 7;
  int second = 7;
  table.PutPointer(&first, 2, &value, 2);
  EXPECT_EQ(table.ContainsKey(&first), 1);
  EXPECT_EQ(table.ContainsKey(&second), 0);
}

TEST_F(PointerHashtable, PutUnderAStoredKeyReplacesTheEntry) {
  CountingObject newer;
  table.PutIUnknown(&key, 2, &value);
  table.PutIUnknown(&key, 2, &newer);
  EXPECT_EQ(value.Held(), 0);
  EXPECT_EQ(ValueOf(&key), &newer);
  table.RemoveKey(&key);
  EXPECT_EQ(newer.Held(), 0);
  EXPECT_EQ(table.ContainsKey(&key), 0);
}

TEST_F(PointerHashtable, ClearAndDestructionReleaseEverything) {
  CountingObject second;
  {
    QELRDMPointerHashtable scoped(0);
    scoped.Init_Name("renamed");
    scoped.PutPointer(&key, 1, &value, 1);
    scoped.PutIUnknown(&second, 1, &second);
    EXPECT_EQ(second.Held(), 2);
  }
  EXPECT_EQ(key.Held(), 0);
  EXPECT_EQ(value.Held(), 0);
  EXPECT_EQ(second.Held(), 0);
}

TEST_F(PointerHashtable, DumpEntriesPrintsNothing) {
  table.PutPointer(&key, 2, &value, 2);
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  table.DumpEntries();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
