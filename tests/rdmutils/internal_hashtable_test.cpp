// QELRDMInternalUnicodeStringHashtable: string values, counted objects and
// untyped pointers under string keys, counting and walking by position.
#include "CountingObject.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The counted objects are declared first so that they outlive the table.
class InternalHashtable : public testing::Test {
protected:
  std::string Read(const char* key) {
    QELUnicodeString out("untouched");
    table.GetString(key, out);
    return out.CastToCharPtr();
  }
  void* PointerAt(const char* key) {
    void* out = &counted;
    table.GetPointer(key, out);
    return out;
  }

  CountingObject counted;
  CountingObject borrowed;
  QELRDMInternalUnicodeStringHashtable table{QELUnicodeString("internal"), 8};
};

TEST_F(InternalHashtable, SizeCountsEveryEntry) {
  EXPECT_EQ(table.Size(), 0);
  QELUnicodeString value("v");
  table.PutString("a", value);
  table.PutIUnknown("b", &counted);
  table.PutPointer("c", &borrowed, 2);
  EXPECT_EQ(table.Size(), 3);
  table.Clear();
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(counted.Held(), 0);
}

TEST_F(InternalHashtable, PointerModesDecideWhatRemovalReleases) {
  table.PutPointer("counted", &counted, 1);
  table.PutPointer("borrowed", &borrowed, 2);
  EXPECT_EQ(counted.addRefs, 1);
  EXPECT_EQ(PointerAt("counted"), &counted);
  EXPECT_EQ(PointerAt("borrowed"), &borrowed);
  EXPECT_EQ(counted.addRefs, 1);  // getters take no reference

  table.RemoveKey("counted");
  table.RemoveKey("borrowed");
  EXPECT_EQ(counted.releases, 1);
  EXPECT_TRUE(borrowed.Untouched());
}

TEST_F(InternalHashtable, OwnedBlockIsTakenOver) {
  // The block's release is checked exactly by the allocation tests; here the
  // sanitizers and valgrind see a leak or a double free.
  table.PutPointer("block", ::operator new(32), 0);
  table.RemoveKey("block");
  table.PutPointer("block", ::operator new(32), 0);
}

TEST_F(InternalHashtable, NullObjectStoresTheKeyAloneWhateverTheMode) {
  for (int mode : {-1, 0, 1, 2}) {
    const std::string key = "null " + std::to_string(mode);
    table.PutPointer(key.c_str(), nullptr, mode);
    EXPECT_EQ(table.ContainsKey(key.c_str()), 1);
    EXPECT_EQ(PointerAt(key.c_str()), nullptr);
  }
  table.PutString(nullptr, nullptr);  // no key: nothing stored
  const QELUnicodeString key("string key only");
  table.PutString(&key, nullptr);
  table.PutIUnknown(QELUnicodeString("object key only"), nullptr);
  EXPECT_EQ(table.Size(), 6);
  EXPECT_EQ(Read("string key only"), "");
}

TEST_F(InternalHashtable, GetStringReadsOnlyStringValues) {
  QELUnicodeString value("text");
  table.PutString("string", value);
  value = "changed";
  table.PutPointer("block", &borrowed, 2);
  table.PutIUnknown("object", &counted);
  EXPECT_EQ(Read("string"), "text");
  EXPECT_EQ(Read("block"), "");
  EXPECT_EQ(Read("object"), "");
  EXPECT_EQ(Read("absent"), "");
}

TEST_F(InternalHashtable, GetIUnknownAndGetPointerAgree) {
  table.PutIUnknown("object", &counted);
  QELBaseUnknown* object = nullptr;
  table.GetIUnknown("object", object);
  EXPECT_EQ(static_cast<void*>(object), PointerAt("object"));
  table.GetIUnknown("absent", object);
  EXPECT_EQ(object, nullptr);
}

TEST_F(InternalHashtable, WalkingByPositionMeetsEveryValueOnce) {
  int blocks[3] = {};
  table.PutPointer("0", &blocks[0], 2);
  table.PutPointer("1", &blocks[1], 2);
  table.PutPointer("2", &blocks[2], 2);
  table.PutPointer("key only", nullptr, 2);
  std::multiset<void*> seen;
  for (int position = 0; position < table.Size(); ++position) {
    void* out = &counted;
    table.GetPointer(position, out);
    seen.insert(out);
  }
  EXPECT_EQ(seen, (std::multiset<void*>{&blocks[0], &blocks[1], &blocks[2], nullptr}));

  void* outside = &counted;
  table.GetPointer(table.Size(), outside);
  EXPECT_EQ(outside, nullptr);
}

TEST_F(InternalHashtable, CopiesShareTheTableAndTheLastOneReleases) {
  table.PutIUnknown("shared", &counted);
  {
    QELRDMInternalUnicodeStringHashtable copy(table);
    QELRDMInternalUnicodeStringHashtable assigned(QELUnicodeString("other"), 4);
    assigned.PutIUnknown("former", &borrowed);
    assigned = copy;
    EXPECT_EQ(borrowed.Held(), 0);
    EXPECT_EQ(assigned.Size(), 1);
    copy.RemoveKey("shared");
    EXPECT_EQ(table.Size(), 0);
  }
  EXPECT_EQ(counted.Held(), 0);
}

TEST_F(InternalHashtable, DumpEntriesPrintsEachKey) {
  table.PutPointer("\xE2\x82\xAC", &borrowed, 2);
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  table.DumpEntries();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Entry 0:\xE2\x82\xAC:\n");
}

}  // namespace
