// The entry classes' releases counted block by block: an owned block or
// string copy is freed exactly once, when its entry goes, and nothing of
// another mode ever is.
#include "AllocationTracker.h"
#include "OwnershipChecks.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

namespace tracker = allocation_tracker;
using ownership_checks::BlockAddress;
using ownership_checks::FreeWatch;
using ownership_checks::WatchedBlock;

// Longer than a string keeps inside itself, so that copies allocate.
const QELUnicodeString kKey("a key too long to be kept inline");
const QELUnicodeString kText("a value too long to be kept inline");

// Block modes and how often destroying an entry frees the block: mode 1
// needs a counted object, so it is left to the counting tests.
struct BlockMode {
  int mode;
  int frees;
};
constexpr BlockMode kBlockModes[] = {{QELRDMOwnershipOwned, 1},
                                     {QELRDMOwnershipBorrowed, 0},
                                     {QELRDMOwnershipNone, 0},
                                     {5, 0},
                                     {INT_MIN, 0},
                                     {INT_MAX, 0}};

// With a key and without one: an entry that has no key still releases its
// value.
TEST(EntryRelease, StringEntriesFreeABlockOnlyWhenTheyOwnIt) {
  for (const QELUnicodeString* key : {&kKey, static_cast<const QELUnicodeString*>(nullptr)}) {
    for (const BlockMode& blockMode : kBlockModes) {
      SCOPED_TRACE(::testing::Message()
                   << "mode " << blockMode.mode << (key != nullptr ? "" : ", no key"));
      WatchedBlock block;
      WatchedBlock internalBlock;
      {
        QELRDMUnicodeStringHashtableItem entry(key, block.get(), 1, blockMode.mode);
        QELRDMInternalUnicodeStringHashtableItem internal(key, internalBlock.get(), blockMode.mode);
        EXPECT_EQ(block.Frees(), 0);
        EXPECT_EQ(internalBlock.Frees(), 0);
      }
      EXPECT_EQ(block.Frees(), blockMode.frees);
      EXPECT_EQ(internalBlock.Frees(), blockMode.frees);
    }
  }
}

// Blocks at odd addresses too: an owned value there is still a block, to be
// answered and freed as it was given.
TEST(EntryRelease, PointerEntriesReleaseKeyAndValueEachByItsOwnMode) {
  for (BlockAddress address : {BlockAddress::Aligned, BlockAddress::Odd}) {
    for (const BlockMode& keyMode : kBlockModes) {
      for (const BlockMode& valueMode : kBlockModes) {
        SCOPED_TRACE(::testing::Message()
                     << "key mode " << keyMode.mode << ", value mode " << valueMode.mode
                     << (address == BlockAddress::Odd ? ", odd blocks" : ""));
        WatchedBlock key(address);
        WatchedBlock value(address);
        {
          QELRDMPointerHashtableItem entry(key.get(), keyMode.mode, value.get(), valueMode.mode);
          EXPECT_EQ(entry.GetObjectW(), value.get());
          EXPECT_EQ(entry.GetString(), nullptr);
        }
        EXPECT_EQ(key.Frees(), keyMode.frees);
        EXPECT_EQ(value.Frees(), valueMode.frees);
      }
    }
  }
}

TEST(EntryRelease, KeyOnlyEntriesFreeTheirKeyCopyAndNothingElse) {
  WatchedBlock pointerKey;
  const long before = tracker::Live();
  {
    QELRDMUnicodeStringHashtableItem entry(&kKey);
    QELRDMInternalUnicodeStringHashtableItem internal(&kKey);
    QELRDMPointerHashtableItem pointerEntry(pointerKey.get(), QELRDMOwnershipBorrowed);
    EXPECT_GT(tracker::Live(), before);
  }
  EXPECT_EQ(tracker::Live(), before);
  EXPECT_EQ(pointerKey.Frees(), 0);
}

// A null value or key is released as nothing in every mode, the counted
// one included.
TEST(EntryRelease, NullPointersReleaseNothingInAnyMode) {
  for (const int mode : {QELRDMOwnershipOwned, QELRDMOwnershipCounted, QELRDMOwnershipBorrowed,
                         QELRDMOwnershipNone}) {
    SCOPED_TRACE(mode);
    const long before = tracker::Live();
    {
      QELRDMUnicodeStringHashtableItem block(&kKey, nullptr, 1, mode);
      QELRDMUnicodeStringHashtableItem string(&kKey, nullptr, 0, mode);
      QELRDMInternalUnicodeStringHashtableItem internal(&kKey, nullptr, mode);
      QELRDMPointerHashtableItem pointer(nullptr, mode, nullptr, mode);
    }
    EXPECT_EQ(tracker::Live(), before);
  }
}

TEST(EntryRelease, OwnedStringsAreDestroyedAsStringsOnce) {
  const long before = tracker::Live();
  {
    // The string entry takes over a string made by the caller (kind 0).
    auto* handedOver = new QELUnicodeString(kText);
    const FreeWatch handedOverWatch(handedOver);
    // The other two make their own copy.
    auto internal = std::make_unique<QELRDMInternalUnicodeStringHashtableItem>(&kKey, kText);
    const FreeWatch internalCopy(internal->GetObjectW());
    WatchedBlock pointerKey;
    auto pointerEntry =
        std::make_unique<QELRDMPointerHashtableItem>(pointerKey.get(), QELRDMOwnershipOwned, kText);
    const FreeWatch pointerCopy(pointerEntry->GetObjectW());
    { QELRDMUnicodeStringHashtableItem entry(&kKey, handedOver, 0, QELRDMOwnershipOwned); }
    internal.reset();
    pointerEntry.reset();
    EXPECT_EQ(handedOverWatch.Frees(), 1);
    EXPECT_EQ(internalCopy.Frees(), 1);
    EXPECT_EQ(pointerCopy.Frees(), 1);
    EXPECT_EQ(pointerKey.Frees(), 1);
  }
  // The strings' own text buffers went with them.
  EXPECT_EQ(tracker::Live(), before);
}

TEST(EntryRelease, CloneOfAnOwnedStringIsAnIndependentCopyAndBothAreFreedOnce) {
  const long before = tracker::Live();
  {
    auto* value = new QELUnicodeString(kText);
    const FreeWatch valueWatch(value);
    auto source =
        std::make_unique<QELRDMUnicodeStringHashtableItem>(&kKey, value, 0, QELRDMOwnershipOwned);
    std::unique_ptr<QELRDMUnicodeStringHashtableItem> clone(source->Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetObjectW(), value);
    const FreeWatch cloneWatch(clone->GetObjectW());

    source.reset();
    EXPECT_EQ(valueWatch.Frees(), 1);
    EXPECT_EQ(cloneWatch.Frees(), 0);
    ASSERT_NE(clone->GetString(), nullptr);
    EXPECT_EQ(*clone->GetString() == kText, 1);

    clone.reset();
    EXPECT_EQ(valueWatch.Frees(), 1);
    EXPECT_EQ(cloneWatch.Frees(), 1);
  }
  EXPECT_EQ(tracker::Live(), before);
}

TEST(EntryRelease, CloneOfANotOwnedBlockSharesItAndNeitherEntryFreesIt) {
  for (int mode : {int{QELRDMOwnershipBorrowed}, int{QELRDMOwnershipNone}, 5}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    WatchedBlock block;
    {
      QELRDMUnicodeStringHashtableItem source(&kKey, block.get(), 1, mode);
      std::unique_ptr<QELRDMUnicodeStringHashtableItem> clone(source.Clone());
      ASSERT_NE(clone, nullptr);
      EXPECT_EQ(clone->GetObjectW(), block.get());
    }
    EXPECT_EQ(block.Frees(), 0);
  }
}

void IgnoreFatalError(const char*, const char*, const char*, const char*, const char*, int) {}

TEST(EntryRelease, RefusedCloneOfAnOwnedBlockLeavesItToTheSourceAlone) {
  WatchedBlock block;
  const long before = tracker::Live();
  {
    QELRDMUnicodeStringHashtableItem source(&kKey, block.get(), 1, QELRDMOwnershipOwned);
    const QELFatalErrorHandler previous = QELSetFatalErrorHandler(&IgnoreFatalError);
    EXPECT_EQ(source.Clone(), nullptr);
    QELSetFatalErrorHandler(previous);
    EXPECT_EQ(block.Frees(), 0);
  }
  EXPECT_EQ(block.Frees(), 1);
  // The refused clone made nothing that outlives it; the block itself went.
  EXPECT_EQ(tracker::Live(), before - 1);
}

}  // namespace
