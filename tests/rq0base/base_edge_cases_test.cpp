// Edge cases of RQ0BASE that its other suites leave out: a search mode other
// than forward or backward, the default fatal-error handler given no text,
// and the newest of equal items in the hash table wherever its slot falls.
#include <QELFatalError.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UnicodeStringSearchEdges, AModeOtherThanForwardOrBackwardFindsNothing) {
  const QELUnicodeString s("abcab");
  for (const int mode : {0, 3}) {
    const auto unknown = static_cast<QELUnicodeString::QELSearchMode>(mode);
    EXPECT_EQ(s.SearchSubString(QELUnicodeString("ab"), 0, unknown), -1) << "mode " << mode;
    EXPECT_EQ(s.SearchSubString(QELUnicodeString(""), 0, unknown), -1) << "mode " << mode;
  }
}

TEST(FatalErrorEdges, DefaultHandlerWritesItsLineWithoutMessageOrFile) {
  const QELFatalErrorHandler previous = QELSetFatalErrorHandler(nullptr);
  testing::internal::CaptureStderr();
  QELFatalError(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " (:0)\n");
  QELSetFatalErrorHandler(previous);
}

// An item whose hash the test chooses, so that equal items can be put in
// every slot of the table's index, the last one included.
struct Item {
  int key;
  unsigned int hash;
};

unsigned int HashOf(void* item) { return static_cast<Item*>(item)->hash; }

int CompareKeys(void* a, void* b) {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return static_cast<Item*>(a)->key == static_cast<Item*>(b)->key ? 1 : 0;
}

TEST(SimpleHashTableEdges, NewestEqualItemIsFoundFromAnySlotThroughGrowth) {
  constexpr int kOthers = 200;
  for (unsigned int hash = 0; hash < 64; ++hash) {
    QELSysSimpleHashTable table(0, &HashOf, &CompareKeys);
    Item older{1, hash};
    Item newer{1, hash};
    Item probe{1, hash};
    ASSERT_EQ(table.Insert(&older), 1);
    ASSERT_EQ(table.Insert(&newer), 1);
    std::vector<Item> others;
    others.reserve(kOthers);
    for (int i = 0; i < kOthers; ++i) {
      others.push_back(Item{2 + i, 1000u + static_cast<unsigned int>(i) * 7919u});
      ASSERT_EQ(table.Insert(&others.back()), 1);
      ASSERT_EQ(table.Locate(&probe), &newer) << "hash " << hash << ", " << i + 1 << " others";
    }
    ASSERT_EQ(table.Remove(&newer), &newer);
    EXPECT_EQ(table.Locate(&probe), &older) << "hash " << hash;
    ASSERT_EQ(table.Remove(&older), &older);
    EXPECT_EQ(table.Locate(&probe), nullptr) << "hash " << hash;
  }
}

}  // namespace
