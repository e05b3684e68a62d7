// What a table's key and value copies cost: one heap block each, sized to
// its text, whatever the text's length.
#include "AllocationTracker.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

namespace tracker = allocation_tracker;

struct Cost {
  long blocks;
  std::size_t bytes;
};

constexpr std::size_t kUnitsInside = 9;

// What `put` allocates with short texts and with long ones: the long put
// asks for more bytes, by the long texts' units alone, but for no more
// blocks. `put` gets a text and a key of the same length, the text with
// its first unit made distinct.
template <class Put>
void ExpectCopiesInOneBlockEach(Put put, std::size_t copiedTexts) {
  const auto measure = [&put](std::size_t length, char16_t first) {
    std::u16string text(length, u't');
    QELUnicodeString value(text);
    text[0] = first;
    const QELUnicodeString key(text);
    const long before = tracker::Made();
    const std::size_t bytesBefore = tracker::BytesMade();
    put(key, value);
    return Cost{tracker::Made() - before, tracker::BytesMade() - bytesBefore};
  };
  // Measured on the table's second and third entries, its index already
  // made for both.
  measure(4, u'a');
  const std::size_t longLength = 60;
  const Cost shortCost = measure(4, u'b');
  const Cost longCost = measure(longLength, u'c');
  EXPECT_EQ(longCost.blocks, shortCost.blocks);
  // A short copy is the string object alone; a long one runs on past it by
  // the units that do not fit inside it.
  EXPECT_EQ(longCost.bytes - shortCost.bytes,
            copiedTexts * (longLength - kUnitsInside) * sizeof(char16_t));
}

TEST(CopyBlocks, EachTableCopiesAKeyOrValueIntoOneBlockSizedToIt) {
  {
    SCOPED_TRACE("string table: key and value");
    QELRDMUnicodeStringHashtable table(QELUnicodeString("copies"), 8);
    ExpectCopiesInOneBlockEach([&table](const QELUnicodeString& key,
                                        QELUnicodeString& value) { table.PutString(key, value); },
                               2);
  }
  {
    SCOPED_TRACE("internal table: key and value");
    QELRDMInternalUnicodeStringHashtable table(QELUnicodeString("copies"), 8);
    ExpectCopiesInOneBlockEach([&table](const QELUnicodeString& key,
                                        QELUnicodeString& value) { table.PutString(key, value); },
                               2);
  }
  {
    SCOPED_TRACE("internal table: key alone");
    QELRDMInternalUnicodeStringHashtable table(QELUnicodeString("copies"), 8);
    static int borrowed = 0;
    ExpectCopiesInOneBlockEach(
        [&table](const QELUnicodeString& key, QELUnicodeString&) {
          table.PutPointer(key, &borrowed, QELRDMOwnershipBorrowed);
        },
        1);
  }
  {
    SCOPED_TRACE("pointer table: value");
    QELRDMPointerHashtable table("copies", 8);
    static int keys[3] = {};
    int next = 0;
    ExpectCopiesInOneBlockEach(
        [&table, &next](const QELUnicodeString&, QELUnicodeString& value) {
          table.PutString(&keys[next++], QELRDMOwnershipBorrowed, value);
        },
        1);
  }
}

}  // namespace
