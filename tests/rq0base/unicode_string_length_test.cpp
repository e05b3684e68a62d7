// QELUnicodeString's length limit: a text of more than INT_MAX code units is
// refused with std::length_error, before anything is allocated for it, and
// an assignment that is refused leaves the string as it was. The texts are
// gigabytes long but cost one megabyte: one buffer mapped over and over.
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define QEL_CAN_MAP_REPEATED_TEXT 1
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_SANITIZED 1
#endif
#endif

namespace {

#if defined(QEL_CAN_MAP_REPEATED_TEXT)

// `chunks` copies of one mebibyte filled with `unit`, then zeros: a
// NUL-terminated text of units_ units that occupies one mebibyte of memory.
// The mapping lives as long as the object.
template <class Unit>
class RepeatedText {
public:
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

  RepeatedText(Unit unit, std::size_t chunks) : bytes_(chunks * kChunkBytes + kChunkBytes) {
    const int file = memfd_create("repeated-text", 0);
    if (file < 0 || ftruncate(file, static_cast<off_t>(kChunkBytes)) != 0) {
      return;
    }
    void* chunk = mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (chunk != MAP_FAILED) {
      Unit* units = static_cast<Unit*>(chunk);
      for (std::size_t i = 0; i < kChunkBytes / sizeof(Unit); ++i) {
        units[i] = unit;
      }
      munmap(chunk, kChunkBytes);
      // The zeros after the copies come from an anonymous mapping of the
      // last chunk's place.
      void* region =
          mmap(nullptr, bytes_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (region != MAP_FAILED) {
        region_ = static_cast<char*>(region);
        for (std::size_t i = 0; i < chunks && region_ != nullptr; ++i) {
          if (mmap(region_ + i * kChunkBytes, kChunkBytes, PROT_READ, MAP_SHARED | MAP_FIXED, file,
                   0) == MAP_FAILED) {
            Unmap();
          }
        }
      }
    }
    close(file);
  }
  RepeatedText(const RepeatedText&) = delete;
  RepeatedText& operator=(const RepeatedText&) = delete;
  ~RepeatedText() { Unmap(); }

  // Null when the system refused the mapping.
  const Unit* Units() const noexcept { return reinterpret_cast<const Unit*>(region_); }

private:
  void Unmap() noexcept {
    if (region_ != nullptr) {
      munmap(region_, bytes_);
      region_ = nullptr;
    }
  }

  std::size_t bytes_;
  char* region_ = nullptr;
};

// A text that takes seconds to read at full speed would take minutes under
// instrumentation.
bool Instrumented() {
#if defined(QEL_SANITIZED)
  return true;
#else
  return RUNNING_ON_VALGRIND != 0;
#endif
}

// 2,049 MiB of "a": INT_MAX units and a mebibyte more, as UTF-8 and as UTF-16.
constexpr std::size_t kUtf8Chunks = 2049;
constexpr std::size_t kUtf16Chunks = 2 * kUtf8Chunks;

TEST(UnicodeStringLength, MoreThanIntMaxUnitsIsRefusedAndLeavesTheStringAsItWas) {
  if (Instrumented()) {
    GTEST_SKIP() << "reading gigabytes under a sanitizer or valgrind takes minutes";
  }
  const RepeatedText<char> utf8('a', kUtf8Chunks);
  const RepeatedText<char16_t> utf16(u'a', kUtf16Chunks);
  if (utf8.Units() == nullptr || utf16.Units() == nullptr) {
    GTEST_SKIP() << "the system refused to map a text of more than INT_MAX units";
  }
  // Construction from UTF-8, by pointer or by view, decodes as assignment
  // does, below.
  EXPECT_THROW(QELUnicodeString{utf16.Units()}, std::length_error);

  QELUnicodeString kept("kept \xE6\x97\xA5");
  static_cast<void>(kept.CastToCharPtr());
  EXPECT_THROW(kept = utf8.Units(), std::length_error);
  EXPECT_STREQ(kept.CastToCharPtr(), "kept \xE6\x97\xA5");
  EXPECT_EQ(kept.GetLengthInChar(), 6);
}

// A view's length is known without reading it, so the refusal costs nothing
// and is checked under instrumentation too.
TEST(UnicodeStringLength, AViewOfMoreThanIntMaxUnitsIsRefusedUnread) {
  const RepeatedText<char16_t> utf16(u'a', kUtf16Chunks);
  if (utf16.Units() == nullptr) {
    GTEST_SKIP() << "the system refused to map a text of more than INT_MAX units";
  }
  const std::size_t justTooLong = std::size_t{INT_MAX} + 1;
  EXPECT_THROW(QELUnicodeString{std::u16string_view(utf16.Units(), justTooLong)},
               std::length_error);
  QELUnicodeString kept("kept");
  EXPECT_THROW(kept = QELUnicodeString{std::u16string_view(utf16.Units(), justTooLong)},
               std::length_error);
  EXPECT_STREQ(kept.CastToCharPtr(), "kept");
  // A short view of the same units is taken.
  EXPECT_EQ(QELUnicodeString{std::u16string_view(utf16.Units(), 3)}.GetLengthInChar(), 3);
}

// A view of `bytes` zero bytes and the start of a three-byte sequence, cut
// short by its end, which lies just before a page that cannot be read. No
// page of it is written but the last, so the zeros cost no memory.
class ViewBeforeAGuardPage {
public:
  explicit ViewBeforeAGuardPage(std::size_t bytes)
      : bytes_(bytes),
        page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
        mapped_((bytes + page_ - 1) / page_ * page_ + page_) {
    void* region = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
      return;
    }
    region_ = static_cast<char*>(region);
    char* guard = region_ + mapped_ - page_;
    if (mprotect(guard, page_, PROT_NONE) != 0) {
      Unmap();
      return;
    }
    begin_ = guard - bytes;
    guard[-2] = '\xE6';
    guard[-1] = '\x97';
  }
  ViewBeforeAGuardPage(const ViewBeforeAGuardPage&) = delete;
  ViewBeforeAGuardPage& operator=(const ViewBeforeAGuardPage&) = delete;
  ~ViewBeforeAGuardPage() { Unmap(); }

  // Empty when the system refused the mapping.
  std::string_view View() const noexcept {
    return begin_ != nullptr ? std::string_view(begin_, bytes_) : std::string_view();
  }

private:
  void Unmap() noexcept {
    if (region_ != nullptr) {
      munmap(region_, mapped_);
      region_ = nullptr;
      begin_ = nullptr;
    }
  }

  std::size_t bytes_;
  std::size_t page_;
  std::size_t mapped_;
  char* region_ = nullptr;
  const char* begin_ = nullptr;
};

// Its decoded length is counted to the view's last byte, and not one past:
// the sequence cut short by the end reads no further, and the text of more
// than INT_MAX units is refused before anything is allocated for it.
TEST(Utf8ViewBounds, MoreThanIntMaxBytesEndingBeforeAnUnreadablePageAreRefusedUnreadPastTheEnd) {
  if (Instrumented()) {
    GTEST_SKIP() << "reading gigabytes under a sanitizer or valgrind takes minutes";
  }
  const ViewBeforeAGuardPage text(std::size_t{INT_MAX} + 16);
  if (text.View().empty()) {
    GTEST_SKIP() << "the system refused to map a text of more than INT_MAX bytes";
  }
  EXPECT_THROW(QELUnicodeString{text.View()}, std::length_error);
}

#else

TEST(UnicodeStringLength, MoreThanIntMaxUnitsIsRefusedAndLeavesTheStringAsItWas) {
  GTEST_SKIP() << "a text of more than INT_MAX units is mapped cheaply on Linux only";
}

TEST(UnicodeStringLength, AViewOfMoreThanIntMaxUnitsIsRefusedUnread) {
  GTEST_SKIP() << "a text of more than INT_MAX units is mapped cheaply on Linux only";
}

TEST(Utf8ViewBounds, MoreThanIntMaxBytesEndingBeforeAnUnreadablePageAreRefusedUnreadPastTheEnd) {
  GTEST_SKIP() << "a text of more than INT_MAX bytes is mapped cheaply on Linux only";
}

#endif

}  // namespace
