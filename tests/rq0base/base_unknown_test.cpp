// QELBaseUnknown's default reference count and QueryInterface, and the
// string list QELListValQELUnicodeString, which holds copies.
#include <QELBaseUnknown.h>
#include <QELListValQELUnicodeString.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its destructions, so a test sees when Release deletes it.
class Counted : public QELBaseUnknown {
public:
  explicit Counted(int& destructions) : destructions_(destructions) {}

private:
  ~Counted() override { ++destructions_; }
  int& destructions_;
};

TEST(BaseUnknown, CountStartsAtOneAndTheLastReleaseDeletes) {
  int destructions = 0;
  QELBaseUnknown* object = new Counted(destructions);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->AddRef(), 3u);
  EXPECT_EQ(object->Release(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(destructions, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destructions, 1);
}

TEST(BaseUnknown, CountsAtomically) {
  int destructions = 0;
  QELBaseUnknown* object = new Counted(destructions);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([object] {
      for (int round = 0; round < kRounds; ++round) {
        object->AddRef();
        object->Release();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(destructions, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destructions, 1);
}

TEST(BaseUnknown, QueryInterfaceOffersNothingByDefault) {
  constexpr std::int32_t kNoInterface = static_cast<std::int32_t>(0x80004002u);
  int destructions = 0;
  QELBaseUnknown* object = new Counted(destructions);
  int anyId = 0;
  int previous = 0;
  void* answer = &previous;
  EXPECT_EQ(static_cast<std::int32_t>(object->QueryInterface(&anyId, &answer)), kNoInterface);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(static_cast<std::int32_t>(object->QueryInterface(nullptr, nullptr)), kNoInterface);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destructions, 1);
}

#if defined(__GNUC__) && !defined(_MSC_VER)
// Callers compiled elsewhere reach these functions through fixed places in
// the table of virtual functions: QueryInterface, AddRef, Release first, in
// this order. Under the Itanium C++ ABI a pointer to a virtual member
// function holds 1 + the byte offset of its place in that table.
template <typename MemberFunction>
std::ptrdiff_t VirtualTableOffset(MemberFunction function) {
  static_assert(sizeof function == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
  std::ptrdiff_t parts[2];
  std::memcpy(parts, &function, sizeof parts);
  return parts[0] - 1;
}

TEST(BaseUnknown, VirtualFunctionsComeFirstInComOrder) {
  constexpr auto kSlot = static_cast<std::ptrdiff_t>(sizeof(void*));
  EXPECT_EQ(VirtualTableOffset(&QELBaseUnknown::QueryInterface), 0 * kSlot);
  EXPECT_EQ(VirtualTableOffset(&QELBaseUnknown::AddRef), 1 * kSlot);
  EXPECT_EQ(VirtualTableOffset(&QELBaseUnknown::Release), 2 * kSlot);
}
#endif

TEST(StringList, AppendKeepsCopiesInOrder) {
  QELListValQELUnicodeString list;
  EXPECT_EQ(list.GetSize(), 0);

  QELUnicodeString value("first");
  list.Append(value);
  value = "second \xE6\x97\xA5\xF0\x9F\x98\x80";
  list.Append(value);
  value = "changed after both";
  for (int i = 0; i < 100; ++i) {
    list.Append(QELUnicodeString(std::to_string(i).c_str()));
  }

  ASSERT_EQ(list.GetSize(), 102);
  EXPECT_STREQ(list.GetAt(0).CastToCharPtr(), "first");
  EXPECT_STREQ(list.GetAt(1).CastToCharPtr(), "second \xE6\x97\xA5\xF0\x9F\x98\x80");
  EXPECT_EQ(list.GetAt(1).GetLengthInChar(), 10);
  EXPECT_STREQ(list.GetAt(101).CastToCharPtr(), "99");
}

}  // namespace
