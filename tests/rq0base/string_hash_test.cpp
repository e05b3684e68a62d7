// The string hash: seeded per process, so that another run of the program
// hashes the same texts differently; under one seed, every unit of a text
// counts, whatever the text's length and however its tail is loaded.
#include "QELStringHash.h"

#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

const char kFirstProcessHashes[] = "QEL_STRING_HASHES_OF_THE_FIRST_PROCESS";

// The hashes of a few texts in this process, as one string.
std::string HashesHere() {
  std::string hashes;
  for (const char* text : {"", "a", "session", "a key of more than sixteen units"}) {
    hashes += std::to_string(QELUnicodeString(text).ComputeHashKey()) + " ";
  }
  return hashes;
}

// Sets the environment variable `name` unless it is set already.
void SetUnlessSet(const char* name, const std::string& value) {
  if (std::getenv(name) == nullptr) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 0);
#endif
  }
}

// The death test runs the program again, as a new process, up to its
// statement; the environment carries this process's hashes to it.
TEST(StringHashDeathTest, AnotherProcessHashesTheSameTextsDifferently) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetUnlessSet(kFirstProcessHashes, HashesHere());
  EXPECT_EXIT(std::exit(HashesHere() == std::getenv(kFirstProcessHashes) ? 1 : 0),
              ::testing::ExitedWithCode(0), "");
}

// Under one seed, changing any one unit of a text of 0 to 48 units, or
// adding one unit at its end, changes the hash.
TEST(StringHash, EveryUnitCounts) {
  const std::uint64_t seeds[] = {0, 0x0123456789ABCDEFull, ~std::uint64_t{0}};
  for (const std::uint64_t seed : seeds) {
    for (std::size_t length = 0; length <= 48; ++length) {
      std::u16string text;
      for (std::size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
      }
      const std::uint32_t hash = qel_hash::HashUnits(text.data(), text.size(), seed);
      for (std::size_t at = 0; at < length; ++at) {
        std::u16string changed = text;
        changed[at] = u'\u00E9';
        EXPECT_NE(qel_hash::HashUnits(changed.data(), changed.size(), seed), hash)
            << "seed " << seed << ", length " << length << ", unit " << at;
      }
      const std::u16string longer = text + u'a';
      EXPECT_NE(qel_hash::HashUnits(longer.data(), longer.size(), seed), hash)
          << "seed " << seed << ", length " << length << " and one more";
    }
  }
}

// The same text under different seeds: the seed reaches the hash at every
// length, the empty text included.
TEST(StringHash, TheSeedChangesEveryHash) {
  const std::u16string text = u"a key of forty units, well past the 16 b";
  for (std::size_t length = 0; length <= text.size(); ++length) {
    EXPECT_NE(qel_hash::HashUnits(text.data(), length, 1),
              qel_hash::HashUnits(text.data(), length, 2))
        << length;
  }
}

}  // namespace

namespace {

// Texts of every length around the hash's block edges, with characters of
// one to four UTF-8 bytes and invalid sequences, each of which decodes to one
// U+FFFD.
TEST(ViewHash, EqualsTheHashOfTheEqualStringForEveryLength) {
  const std::string pieces[] = {"a",    "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x94\x91",
                                "\xFF", "\xE2\x82", "\xED\xA0\x80"};
  for (const std::string& piece : pieces) {
    // Cutting a character's last byte changes its text; cutting the cut
    // sequence "\xE2\x82" leaves one U+FFFD, as before.
    const bool cutChanges = piece != "\xE2\x82";
    std::string utf8;
    for (int length = 0; length <= 48; ++length) {
      const QELUnicodeString text(std::string_view{utf8});
      SCOPED_TRACE(testing::Message()
                   << "piece " << piece.size() << " bytes, " << length << " times");
      EXPECT_EQ(QELUnicodeString::ComputeHashKey(std::string_view{utf8}), text.ComputeHashKey());
      EXPECT_EQ(QELUnicodeString::ComputeHashKey(text.View()), text.ComputeHashKey());
      EXPECT_TRUE(text.Equals(std::string_view{utf8}));
      EXPECT_TRUE(text.Equals(text.View()));
      EXPECT_FALSE(text.Equals(std::string_view{utf8 + "a"}));
      if (!utf8.empty()) {
        EXPECT_NE(text.Equals(std::string_view{utf8}.substr(0, utf8.size() - 1)), cutChanges);
        EXPECT_FALSE(text.Equals(std::string_view{"b" + utf8.substr(1)}));
      }
      utf8 += piece;
    }
  }
}

// A view cut from a longer text hashes as the string of its units alone:
// the units past its end, here never NUL, play no part.
TEST(ViewHash, OfAViewCutFromALongerTextIgnoresTheUnitsPastItsEnd) {
  std::u16string text;
  for (int i = 0; i < 52; ++i) {
    text.push_back(static_cast<char16_t>(u'a' + i % 26));
  }
  for (std::size_t length = 0; length <= 48; ++length) {
    const std::u16string_view cut(text.data(), length);
    EXPECT_EQ(QELUnicodeString::ComputeHashKey(cut),
              QELUnicodeString::NewCopy(cut)->ComputeHashKey())
        << length;
  }
}

}  // namespace

namespace {

// Runs of ASCII of every length up to two blocks, between characters of two
// to four bytes and invalid bytes, once and forty times over (past the units
// a lookup decodes on the stack): the UTF-8 hash and compare agree with the
// string's own wherever a run begins and ends.
TEST(ViewHash, MixedTextsHashAndCompareAsTheirStrings) {
  const std::string pieces[] = {"\xC3\xA9",         "\xE2\x82\xAC", "\xF0\x9F\x94\x91", "\xFF",
                                "\xE0\xA4\x85",     "\xED\x9F\xBF", "\xE0\x80\x80",     "\xC1\xBF",
                                "\xF0\x80\x80\x80", "\xC3"};
  for (const std::size_t repeats : {std::size_t{1}, std::size_t{40}}) {
    for (std::size_t run = 0; run <= 17; ++run) {
      for (const std::string& piece : pieces) {
        std::string utf8;
        for (std::size_t r = 0; r < repeats; ++r) {
          utf8 += std::string(run, static_cast<char>('a' + r % 26)) + piece;
        }
        utf8 += std::string(run % 5, 'z');
        const QELUnicodeString text(std::string_view{utf8});
        SCOPED_TRACE(testing::Message() << repeats << " x (" << run << " ASCII, piece of "
                                        << piece.size() << " bytes)");
        EXPECT_EQ(QELUnicodeString::ComputeHashKey(std::string_view{utf8}), text.ComputeHashKey());
        EXPECT_TRUE(text.Equals(std::string_view{utf8}));
        EXPECT_FALSE(text.Equals(std::string_view{utf8 + "z"}));
        if (run > 0) {
          std::string changed = utf8;
          changed[run - 1] = '#';
          EXPECT_FALSE(text.Equals(std::string_view{changed}));
          changed = utf8;
          changed[utf8.size() - 1 - (run % 5 == 0 ? piece.size() : 0)] ^= 1;
          EXPECT_FALSE(text.Equals(std::string_view{changed}));
        }
      }
    }
  }
}

// A byte of 0x80 or more is no unit of its own value, even where a byte
// and a unit stand for each position: "\xE9" is U+FFFD, not U+00E9, at each
// width the ASCII compare reads.
TEST(ViewHash, AByteOutsideAsciiIsNotTheUnitOfItsValue) {
  const std::pair<std::u16string_view, std::string_view> cases[] = {
      {u"\u00E9", "\xE9"},
      {u"abc\u00E9", "abc\xE9"},
      {u"abcdefg\u00E9", "abcdefg\xE9"},
      {u"abcdefghijklmno\u00E9", "abcdefghijklmno\xE9"},
      {u"\u00E9bcdefghijklmnop", "\xE9"
                                 "bcdefghijklmnop"},
  };
  for (const auto& [units, utf8] : cases) {
    SCOPED_TRACE(testing::Message() << utf8.size() << " bytes");
    EXPECT_FALSE(QELUnicodeString(units).Equals(utf8));
    EXPECT_EQ(QELUnicodeString::ComputeHashKey(utf8), QELUnicodeString(utf8).ComputeHashKey());
    EXPECT_NE(QELUnicodeString::ComputeHashKey(utf8), QELUnicodeString(units).ComputeHashKey());
  }
}

// A lookup's decode: text that is not all ASCII comes back as its string's
// units and hash when they fit in the caller's room, one unit short of it
// included; ASCII text, hashed as its bytes, and text of one unit more than
// the room come back hashed alone.
TEST(ViewHash, ALookupDecodesTextThatIsNotAsciiWhenItFitsItsRoom) {
  constexpr std::size_t kRoom = 24;
  const std::string eAcute = "\xC3\xA9";
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"plain ASCII key", false},
      {std::string(40, 'a'), false},
      {"cl" + eAcute, true},
      {"\xE0\xA4\x85 \xF0\x9F\x94\x91 \xFF\xE2\x82 \xED\xA0\x80", true},
      {std::string(kRoom - 1, 'a') + eAcute, true},
      {std::string(kRoom, 'a') + eAcute, false},
      {"\xF0\x9F\x94\x91" + std::string(kRoom - 2, 'a'), true},
      {"\xF0\x9F\x94\x91" + std::string(kRoom - 1, 'a'), false},
  };
  for (const auto& [utf8, decodes] : cases) {
    const QELUnicodeString text(std::string_view{utf8});
    SCOPED_TRACE(testing::Message() << utf8.size() << " bytes, " << text.View().size() << " units");
    char16_t units[kRoom];
    std::size_t decoded = 0;
    EXPECT_EQ(QELUnicodeString::ComputeHashKey(std::string_view{utf8}, units, kRoom, decoded),
              text.ComputeHashKey());
    if (decodes) {
      EXPECT_EQ(std::u16string_view(units, decoded), text.View());
    } else {
      EXPECT_EQ(decoded, std::string_view::npos);
    }
  }
}

// A view one NUL longer than the text is another text, by UTF-16 units and
// by UTF-8 alike, although the stored text ends with a NUL of its own.
TEST(ViewHash, AViewWithOneMoreNulIsAnotherText) {
  for (const char* utf8 : {"ab", "\xC3\xA9", "a longer text, with \xC3\xA9 in it"}) {
    const QELUnicodeString text(utf8);
    SCOPED_TRACE(utf8);
    const std::u16string units = std::u16string(text.View()) + u'\0';
    EXPECT_FALSE(text.Equals(std::u16string_view(units)));
    const std::string bytes = std::string(utf8) + '\0';
    EXPECT_FALSE(text.Equals(std::string_view(bytes)));
  }
}

}  // namespace
