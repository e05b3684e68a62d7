// Every form of `new` on a string, as on any class: a class derived from
// QELUnicodeString that asks for more than the default alignment gets it,
// and the nothrow forms compile and allocate. The asan preset's
// UndefinedBehaviorSanitizer also reports a misaligned object where it is
// built.
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace {

constexpr std::size_t kAlignment = 256;

// A string with room of its own at a large alignment, as a cache-line or
// page-aligned record built on a string may be.
struct alignas(kAlignment) AlignedText : QELUnicodeString {
  using QELUnicodeString::QELUnicodeString;
  std::array<unsigned char, 8> tag{};
};

bool IsAligned(const void* object) {
  return reinterpret_cast<std::uintptr_t>(object) % kAlignment == 0;
}

TEST(UnicodeStringNewForms, AnOverAlignedDerivedClassGetsItsAlignment) {
  // Several at once: a block at the default alignment would be at a
  // multiple of 256 one time in sixteen, never eight times in a row.
  std::array<std::unique_ptr<AlignedText>, 8> texts;
  for (auto& text : texts) {
    text = std::make_unique<AlignedText>(u"a text longer than nine units");
    EXPECT_TRUE(IsAligned(text.get()));
    text->tag.fill(0xA5);
  }
  for (const auto& text : texts) {
    EXPECT_STREQ(text->CastToCharPtr(), "a text longer than nine units");
  }
}

TEST(UnicodeStringNewForms, NothrowNewMakesAStringThatDeleteFrees) {
  const std::unique_ptr<QELUnicodeString> text(new (std::nothrow)
                                                   QELUnicodeString(u"a text longer than nine"));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->CastToCharPtr(), "a text longer than nine");

  // Several, as above: one block could be at a multiple of 256 by chance.
  std::array<std::unique_ptr<AlignedText>, 8> aligned;
  for (auto& text : aligned) {
    text.reset(new (std::nothrow) AlignedText("aligned"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(IsAligned(text.get()));
  }
  EXPECT_STREQ(aligned.back()->CastToCharPtr(), "aligned");
}

}  // namespace
