// The entry classes on their own: what each one takes and gives back, the
// base table's callbacks, and cloning.
#include "CountingObject.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

const QELUnicodeString kKey("key");

TEST(StringEntries, CountedValueIsReferencedOnceForTheEntrysLife) {
  CountingObject counted;
  auto entry = std::make_unique<QELRDMUnicodeStringHashtableItem>(&kKey, &counted, 1, 1);
  auto internal = std::make_unique<QELRDMInternalUnicodeStringHashtableItem>(&kKey, &counted, 1);
  EXPECT_EQ(counted.addRefs, 2);
  EXPECT_EQ(counted.releases, 0);
  entry.reset();
  internal.reset();
  EXPECT_EQ(counted.releases, 2);
}

TEST(StringEntries, BorrowedAndUnknownModesNeverTouchTheValue) {
  CountingObject counted;
  for (int mode : {-1, 2, 3, 99}) {
    QELRDMUnicodeStringHashtableItem entry(&kKey, &counted, 1, mode);
    QELRDMInternalUnicodeStringHashtableItem internal(&kKey, &counted, mode);
  }
  EXPECT_TRUE(counted.Untouched());
}

// A string value is one the entry holds: under mode -1 it holds none, so
// GetString answers null even for kind 0.
TEST(StringEntries, GetStringAnswersOnlyAStringTheEntryHolds) {
  QELUnicodeString text("text");
  const struct {
    int kind;
    int mode;
    bool answered;
  } cases[] = {{0, QELRDMOwnershipBorrowed, true},
               {0, QELRDMOwnershipNone, false},
               {1, QELRDMOwnershipBorrowed, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << ", mode " << c.mode);
    const QELRDMUnicodeStringHashtableItem entry(&kKey, &text, c.kind, c.mode);
    EXPECT_EQ(entry.GetString(), c.answered ? &text : nullptr);
  }
}

TEST(StringEntries, KeyIsAnIndependentCopy) {
  QELUnicodeString key("original");
  QELRDMUnicodeStringHashtableItem entry(&key);
  key = "changed";
  ASSERT_NE(entry.GetKey(), nullptr);
  EXPECT_STREQ(entry.GetKey()->CastToCharPtr(), "original");
  EXPECT_EQ(entry.GetObjectW(), nullptr);
}

TEST(StringEntries, HashAndCompareFollowTheKeyText) {
  QELRDMUnicodeStringHashtableItem a(&kKey);
  QELUnicodeString sameText("key");
  QELRDMUnicodeStringHashtableItem b(&sameText);
  QELUnicodeString otherText("other");
  QELRDMUnicodeStringHashtableItem c(&otherText);
  QELRDMUnicodeStringHashtableItem noKey(nullptr);

  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Hash(&a), QELRDMUnicodeStringHashtableItem::Hash(&b));
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Hash(nullptr), 0u);
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Hash(&noKey), 0u);
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Compare(&a, &b), 1);
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Compare(&a, &c), 0);
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Compare(&a, nullptr), -1);
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Compare(nullptr, &a), -1);
  EXPECT_EQ(QELRDMUnicodeStringHashtableItem::Compare(&a, &noKey), -1);

  QELRDMInternalUnicodeStringHashtableItem internalA(&kKey);
  QELRDMInternalUnicodeStringHashtableItem internalB(&sameText);
  EXPECT_EQ(QELRDMInternalUnicodeStringHashtableItem::Hash(&internalA),
            QELRDMUnicodeStringHashtableItem::Hash(&a));
  EXPECT_EQ(QELRDMInternalUnicodeStringHashtableItem::Compare(&internalA, &internalB), 1);
  EXPECT_EQ(QELRDMInternalUnicodeStringHashtableItem::Compare(&internalA, nullptr), -1);
  EXPECT_EQ(QELRDMInternalUnicodeStringHashtableItem::Hash(nullptr), 0u);
}

TEST(StringEntries, CopyAssignmentSharesKeyAndValue) {
  CountingObject counted;
  auto source = std::make_unique<QELRDMUnicodeStringHashtableItem>(&kKey, &counted, 1, 1);
  QELUnicodeString otherKey("other");
  auto* target = new QELRDMUnicodeStringHashtableItem(&otherKey);
  auto* targetKey = const_cast<QELUnicodeString*>(target->GetKey());
  *target = *source;
  EXPECT_EQ(target->GetKey(), source->GetKey());
  EXPECT_EQ(target->GetObjectW(), &counted);
  // Only one of the two may be destroyed: free the other's storage alone.
  ::operator delete(static_cast<void*>(target));
  delete targetKey;
  source.reset();
  EXPECT_EQ(counted.Held(), 0);
}

// Assignment copies the fields as they are, so afterwards the two entries
// share one key and one value and only one of them may be destroyed: the
// target's storage is freed alone. Its own key was null, so nothing leaks.
template <class Entry>
void ExpectAssignmentSharesKeyAndValue(std::unique_ptr<Entry> source, Entry* target,
                                       const CountingObject& counted) {
  *target = *source;
  EXPECT_EQ(target->GetKey(), source->GetKey());
  EXPECT_EQ(target->GetObjectW(), &counted);
  ::operator delete(static_cast<void*>(target));
  source.reset();
  EXPECT_EQ(counted.Held(), 0);
}

TEST(InternalAndPointerEntries, CopyAssignmentSharesKeyAndValue) {
  CountingObject counted;
  ExpectAssignmentSharesKeyAndValue(
      std::make_unique<QELRDMInternalUnicodeStringHashtableItem>(&kKey, &counted, 1),
      new QELRDMInternalUnicodeStringHashtableItem(nullptr), counted);
  int key = 0;
  // A pointer entry takes no reference itself (its table does): hand it one.
  counted.AddRef();
  ExpectAssignmentSharesKeyAndValue(
      std::make_unique<QELRDMPointerHashtableItem>(&key, 2, &counted, 1),
      new QELRDMPointerHashtableItem(nullptr, -1), counted);
}

TEST(StringEntryClone, OwnedStringIsDuplicated) {
  auto source = std::make_unique<QELRDMUnicodeStringHashtableItem>(
      &kKey, new QELUnicodeString("value"), 0, 0);
  std::unique_ptr<QELRDMUnicodeStringHashtableItem> clone(source->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->GetObjectW(), source->GetObjectW());
  EXPECT_NE(clone->GetKey(), source->GetKey());
  source.reset();
  ASSERT_NE(clone->GetString(), nullptr);
  EXPECT_STREQ(clone->GetString()->CastToCharPtr(), "value");
  EXPECT_STREQ(clone->GetKey()->CastToCharPtr(), "key");
}

TEST(StringEntryClone, CountedValueGainsOneReference) {
  CountingObject counted;
  QELRDMUnicodeStringHashtableItem source(&kKey, &counted, 1, 1);
  std::unique_ptr<QELRDMUnicodeStringHashtableItem> clone(source.Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetObjectW(), &counted);
  EXPECT_EQ(counted.addRefs, 2);
  clone.reset();
  EXPECT_EQ(counted.Held(), 1);
}

TEST(StringEntryClone, KeyOnlyAndBorrowedEntriesShareTheValue) {
  CountingObject borrowed;
  QELRDMUnicodeStringHashtableItem keyOnly(&kKey);
  QELRDMUnicodeStringHashtableItem lent(&kKey, &borrowed, 1, 2);
  std::unique_ptr<QELRDMUnicodeStringHashtableItem> keyOnlyClone(keyOnly.Clone());
  std::unique_ptr<QELRDMUnicodeStringHashtableItem> lentClone(lent.Clone());
  ASSERT_NE(keyOnlyClone, nullptr);
  ASSERT_NE(lentClone, nullptr);
  EXPECT_EQ(keyOnlyClone->GetObjectW(), nullptr);
  EXPECT_EQ(lentClone->GetObjectW(), &borrowed);
  lentClone.reset();
  EXPECT_TRUE(borrowed.Untouched());
}

struct FatalReport {
  std::string message;
  const char* middle[3];
  std::string file;
  int line;
  int calls;
};
FatalReport fatalReport;

void RecordFatal(const char* message, const char* a, const char* b, const char* c, const char* file,
                 int line) {
  fatalReport = FatalReport{message, {a, b, c}, file, line, fatalReport.calls + 1};
}

// An owned entry without a value has nothing to duplicate, whatever its
// kind: its clone has no value either, and nothing is reported.
TEST(StringEntryClone, OwnedEntryWithoutAValueClonesToOneWithout) {
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    fatalReport = FatalReport{};
    const QELFatalErrorHandler previous = QELSetFatalErrorHandler(&RecordFatal);
    QELRDMUnicodeStringHashtableItem source(&kKey, nullptr, kind, 0);
    std::unique_ptr<QELRDMUnicodeStringHashtableItem> clone(source.Clone());
    QELSetFatalErrorHandler(previous);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetObjectW(), nullptr);
    EXPECT_EQ(clone->GetString(), nullptr);
    EXPECT_EQ(fatalReport.calls, 0);
  }
}

TEST(StringEntryClone, OwnedBlockOfAnotherKindIsFatalAndYieldsNull) {
  fatalReport = FatalReport{};
  const QELFatalErrorHandler previous = QELSetFatalErrorHandler(&RecordFatal);
  QELRDMUnicodeStringHashtableItem source(&kKey, ::operator new(8), 1, 0);
  EXPECT_EQ(source.Clone(), nullptr);
  QELSetFatalErrorHandler(previous);

  EXPECT_EQ(fatalReport.calls, 1);
  EXPECT_EQ(fatalReport.message, "AssertionFailed:0==1");
  EXPECT_EQ(fatalReport.middle[0], nullptr);
  EXPECT_EQ(fatalReport.middle[1], nullptr);
  EXPECT_EQ(fatalReport.middle[2], nullptr);
  // The file is named from the source root, never by the path it was built
  // at.
  EXPECT_EQ(fatalReport.file, "QELRodamin/RDMUtils.m/src/QELRDMUnicodeStringHashtableItem.cpp");
  EXPECT_GT(fatalReport.line, 0);
}

TEST(PointerEntries, TakeNoReferenceButGiveBackOneOnEachCountedPointer) {
  CountingObject key;
  CountingObject value;
  auto entry = std::make_unique<QELRDMPointerHashtableItem>(&key, 1, &value, 1);
  EXPECT_TRUE(key.Untouched());
  EXPECT_TRUE(value.Untouched());
  entry.reset();
  EXPECT_EQ(key.releases, 1);
  EXPECT_EQ(value.releases, 1);
  EXPECT_EQ(key.addRefs + value.addRefs, 0);
}

TEST(PointerEntries, BorrowedAndNoneModesLeaveBothPointersAlone) {
  CountingObject key;
  CountingObject value;
  for (int mode : {-1, 2, 7}) {
    QELRDMPointerHashtableItem entry(&key, mode, &value, mode);
    QELRDMPointerHashtableItem keyOnly(&key, mode);
    EXPECT_EQ(keyOnly.GetObjectW(), nullptr);
  }
  EXPECT_TRUE(key.Untouched());
  EXPECT_TRUE(value.Untouched());
}

TEST(PointerEntries, StringValueIsOwnedAndReadable) {
  int key = 0;
  QELRDMPointerHashtableItem entry(&key, 2, QELUnicodeString("text"));
  ASSERT_NE(entry.GetString(), nullptr);
  EXPECT_STREQ(entry.GetString()->CastToCharPtr(), "text");
  EXPECT_EQ(entry.GetObjectW(), entry.GetString());
  QELRDMPointerHashtableItem block(&key, 2, ::operator new(4), 0);
  EXPECT_EQ(block.GetString(), nullptr);
  // Whatever a value that the entry does not free looks like, it is no
  // string and comes back as it was given.
  char bytes[2];
  for (int mode : {-1, 2, 7, INT_MIN, INT_MAX}) {
    QELRDMPointerHashtableItem odd(&key, 2, bytes + 1, mode);
    EXPECT_EQ(odd.GetObjectW(), bytes + 1);
    EXPECT_EQ(odd.GetString(), nullptr);
  }
}

TEST(PointerEntries, HashAndCompareUseTheKeyAddress) {
  int first = 0;
  int second = 0;
  QELRDMPointerHashtableItem a(&first, -1);
  QELRDMPointerHashtableItem sameKey(&first, 2);
  QELRDMPointerHashtableItem otherKey(&second, -1);
  QELRDMPointerHashtableItem nullKey(nullptr, -1);
  QELRDMPointerHashtableItem otherNullKey(nullptr, -1);

  EXPECT_EQ(QELRDMPointerHashtableItem::Hash(&a), QELSimpleHashIt(&first));
  EXPECT_EQ(QELRDMPointerHashtableItem::Hash(&nullKey), 0u);
  EXPECT_EQ(QELRDMPointerHashtableItem::Hash(nullptr), 0u);
  EXPECT_EQ(QELRDMPointerHashtableItem::Compare(&a, &sameKey), 1);
  EXPECT_EQ(QELRDMPointerHashtableItem::Compare(&a, &otherKey), 0);
  EXPECT_EQ(QELRDMPointerHashtableItem::Compare(&a, nullptr), -1);
  EXPECT_EQ(QELRDMPointerHashtableItem::Compare(&nullKey, &otherNullKey), -1);
  EXPECT_EQ(QELRDMPointerHashtableItem::Compare(&nullKey, &nullKey), 1);
  EXPECT_EQ(QELRDMPointerHashtableItem::Compare(&a, &nullKey), -1);
}

}  // namespace
