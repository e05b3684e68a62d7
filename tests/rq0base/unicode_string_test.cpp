// QELUnicodeString: UTF-8 decoding and encoding, the cached narrow form,
// value semantics, equality and hashing, and the clamping rules of
// SearchSubString and SubString. Positions count UTF-16 code units.
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

QELUnicodeString FromUnits(const std::u16string& units) { return QELUnicodeString(units.c_str()); }

// Decodes `bytes` from a heap block of exactly their size, so that the
// sanitizer catches a read past a truncated sequence.
std::u16string Decode(const std::string& bytes) {
  const auto block = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(block.get(), bytes.c_str(), bytes.size() + 1);
  return QELUnicodeString(block.get()).GetUnits();
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string units;
};

// Each maximal invalid subpart (a byte that cannot begin a sequence, or the
// longest start of a sequence that cannot be completed) becomes one U+FFFD.
const DecodeCase kDecodeCases[] = {
    {"empty", "", u""},
    {"ascii", "Hello, world", u"Hello, world"},
    {"two-byte form", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    {"smallest two-byte", "\xC2\x80", u"\u0080"},
    {"largest two-byte", "\xDF\xBF", u"\u07FF"},
    {"three-byte form", "\xE2\x82\xAC", u"\u20AC"},
    {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
    {"smallest three-byte", "\xE0\xA0\x80", u"\u0800"},
    {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"first after surrogates", "\xEE\x80\x80", u"\uE000"},
    {"largest three-byte", "\xEF\xBF\xBF", u"\uFFFF"},
    {"four-byte form gives a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"smallest four-byte", "\xF0\x90\x80\x80", u"\U00010000"},
    {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"overlong two-byte slash", "\xC0\xAF", {kReplacement, kReplacement}},
    {"overlong two-byte C1", "\xC1\xBF", {kReplacement, kReplacement}},
    {"overlong three-byte", "\xE0\x80\xAF", {kReplacement, kReplacement, kReplacement}},
    {"overlong four-byte",
     "\xF0\x80\x80\xAF",
     {kReplacement, kReplacement, kReplacement, kReplacement}},
    {"encoded high surrogate", "\xED\xA0\x80", {kReplacement, kReplacement, kReplacement}},
    {"encoded low surrogate", "\xED\xBF\xBF", {kReplacement, kReplacement, kReplacement}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {kReplacement, kReplacement, kReplacement, kReplacement}},
    {"lead F5", "\xF5\x80\x80\x80", {kReplacement, kReplacement, kReplacement, kReplacement}},
    {"bytes FE and FF", "\xFE\xFF", {kReplacement, kReplacement}},
    {"two-byte cut at the end", "a\xC3", {u'a', kReplacement}},
    {"three-byte cut at the end", "a\xE2\x82", {u'a', kReplacement}},
    {"four-byte cut at the end", "a\xF0\x9F\x98", {u'a', kReplacement}},
    {"three-byte cut by ascii", "\xE2\x82z", {kReplacement, u'z'}},
    {"four-byte cut by a new lead", "\xF0\x9F\xC3\xA9", {kReplacement, u'\u00E9'}},
    {"stray continuation", "a\x80z", {u'a', kReplacement, u'z'}},
    {"stray continuations", "\x80\xBF", {kReplacement, kReplacement}},
    {"continuation after a complete sequence", "\xC3\xA9\xA9", {u'\u00E9', kReplacement}},
    // Unicode's own illustration of the practice.
    {"mixed",
     "a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     {u'a', kReplacement, kReplacement, kReplacement, u'b', kReplacement, u'c', kReplacement,
      kReplacement, u'd'}},
};

TEST(UnicodeStringDecode, EachInvalidSubpartIsOneReplacement) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.units);
  }
}

// Each valid case's units encode back to its bytes, the boundaries between
// one-, two-, three- and four-byte forms included.
TEST(UnicodeStringDecode, ValidTextEncodesBackToItsBytes) {
  for (const DecodeCase& c : kDecodeCases) {
    if (c.units.find(kReplacement) == std::u16string::npos) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(FromUnits(c.units).ToUtf8(), c.bytes);
    }
  }
}

TEST(UnicodeStringDecode, AssignmentDecodesLikeConstruction) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    QELUnicodeString s("previous text");
    s = c.bytes.c_str();
    EXPECT_EQ(std::u16string(s.GetUnits()), c.units);
  }
}

TEST(UnicodeStringDecode, NullPointerGivesTheEmptyString) {
  const char* noText = nullptr;
  const char16_t* noUnits = nullptr;
  EXPECT_EQ(QELUnicodeString(noText).GetLengthInChar(), 0);
  EXPECT_EQ(QELUnicodeString(noUnits).GetLengthInChar(), 0);

  QELUnicodeString s("text");
  ASSERT_STREQ(s.CastToCharPtr(), "text");
  s = noText;
  EXPECT_EQ(s.GetLengthInChar(), 0);
  EXPECT_STREQ(s.CastToCharPtr(), "");
  EXPECT_TRUE(s == QELUnicodeString(""));
}

TEST(UnicodeStringUtf16, ConstructionCopiesTheUnits) {
  const QELUnicodeString s(u"h\u00E9\U0001F600");
  EXPECT_EQ(std::u16string(s.GetUnits()), u"h\u00E9\U0001F600");
  EXPECT_EQ(s.GetLengthInChar(), 4);
  EXPECT_STREQ(s.CastToCharPtr(), "h\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(s == QELUnicodeString("h\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_EQ(QELUnicodeString(u"").GetLengthInChar(), 0);
}

struct EncodeCase {
  const char* name;
  std::u16string units;
  const char* utf8;
};

const EncodeCase kEncodeCases[] = {
    {"empty", u"", ""},
    {"ascii", u"DefaultSession", "DefaultSession"},
    {"two and three bytes", u"\u00E9\u20AC\u65E5", "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5"},
    {"surrogate pair", u"a\U0001F600b",
     "a\xF0\x9F\x98\x80"
     "b"},
    {"high surrogate alone",
     {u'a', 0xD83D, u'b'},
     "a\xEF\xBF\xBD"
     "b"},
    {"high surrogate at the end", {u'a', 0xD83D}, "a\xEF\xBF\xBD"},
    {"low surrogate alone",
     {0xDE00, u'b'},
     "\xEF\xBF\xBD"
     "b"},
    {"pair in the wrong order", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"two high surrogates then a low", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    // The edges of the surrogate ranges.
    {"first pair", {0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
    {"last pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
    {"first low surrogate twice", {0xDC00, 0xDC00}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(UnicodeStringCastToCharPtr, GivesUtf8WithUnpairedSurrogatesReplaced) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(FromUnits(c.units).CastToCharPtr(), c.utf8);
  }
}

TEST(UnicodeStringCastToCharPtr, PointerStaysWhileTheStringIsOnlyRead) {
  const QELUnicodeString s("h\xC3\xA9llo");
  const char* narrow = s.CastToCharPtr();
  const QELUnicodeString copy(s);
  EXPECT_EQ(s.GetLengthInChar(), 5);
  EXPECT_EQ(s.SearchSubString("llo", 0, QELUnicodeString::QELSearchForward), 2);
  EXPECT_TRUE(s.SubString(1, 2) == QELUnicodeString("\xC3\xA9l"));
  EXPECT_TRUE(s == copy);
  EXPECT_EQ(s.ComputeHashKey(), copy.ComputeHashKey());
  EXPECT_STREQ(copy.CastToCharPtr(), "h\xC3\xA9llo");
  EXPECT_EQ(s.CastToCharPtr(), narrow);
  EXPECT_STREQ(narrow, "h\xC3\xA9llo");
}

// A const string may be read from several threads at once, a process-wide
// constant above all: the first readers race to build the narrow form, and
// every one of them must get the one that was kept. (Run under
// ThreadSanitizer to see the race itself.)
TEST(UnicodeStringCastToCharPtr, ConcurrentFirstReadsAgreeOnOneForm) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    const QELUnicodeString s("D\xC3\xA9"
                             "faultSession");
    std::atomic<bool> go{false};
    std::vector<const char*> seen(kThreads);
    std::vector<std::thread> readers;
    for (int i = 0; i < kThreads; ++i) {
      readers.emplace_back([&, i] {
        while (!go.load()) {
          std::this_thread::yield();
        }
        seen[static_cast<std::size_t>(i)] = s.CastToCharPtr();
      });
    }
    go = true;
    for (std::thread& reader : readers) {
      reader.join();
    }
    for (const char* narrow : seen) {
      EXPECT_EQ(narrow, s.CastToCharPtr());
    }
    EXPECT_STREQ(s.CastToCharPtr(), "D\xC3\xA9"
                                    "faultSession");
  }
}

// Every way of changing a string must drop the narrow form it had cached.
TEST(UnicodeStringCastToCharPtr, RefreshedAfterEveryChange) {
  QELUnicodeString target("old");
  ASSERT_STREQ(target.CastToCharPtr(), "old");

  target = "from chars";
  EXPECT_STREQ(target.CastToCharPtr(), "from chars");

  const QELUnicodeString copySource("by copy");
  target = copySource;
  EXPECT_STREQ(target.CastToCharPtr(), "by copy");

  QELUnicodeString moveSource("by move");
  ASSERT_STREQ(moveSource.CastToCharPtr(), "by move");
  target = std::move(moveSource);
  EXPECT_STREQ(target.CastToCharPtr(), "by move");
  // Whatever the moved-from string holds, its narrow form must agree with it.
  EXPECT_TRUE(QELUnicodeString(moveSource.CastToCharPtr()) == moveSource);

  QELUnicodeString constructedFrom("moved whole");
  ASSERT_STREQ(constructedFrom.CastToCharPtr(), "moved whole");
  const QELUnicodeString constructed(std::move(constructedFrom));
  EXPECT_STREQ(constructed.CastToCharPtr(), "moved whole");
  EXPECT_TRUE(QELUnicodeString(constructedFrom.CastToCharPtr()) == constructedFrom);
}

TEST(UnicodeStringValue, CopiesAreIndependent) {
  QELUnicodeString original("original \xE6\x97\xA5");
  QELUnicodeString copy(original);
  copy = "changed";
  EXPECT_STREQ(original.CastToCharPtr(), "original \xE6\x97\xA5");

  QELUnicodeString assigned;
  assigned = original;
  original = "changed too";
  EXPECT_STREQ(assigned.CastToCharPtr(), "original \xE6\x97\xA5");

  QELUnicodeString& alias = assigned;
  assigned = alias;
  EXPECT_STREQ(assigned.CastToCharPtr(), "original \xE6\x97\xA5");
}

TEST(UnicodeStringValue, MovedFromStringStaysUsable) {
  const char* const kLong =
      "a text long enough to live on the heap, whatever the string keeps inline";
  QELUnicodeString source(kLong);
  QELUnicodeString target(std::move(source));
  EXPECT_STREQ(target.CastToCharPtr(), kLong);
  source = "reused";
  EXPECT_STREQ(source.CastToCharPtr(), "reused");
  EXPECT_STREQ(target.CastToCharPtr(), kLong);

  QELUnicodeString assigned("short");
  assigned = std::move(target);
  EXPECT_STREQ(assigned.CastToCharPtr(), kLong);
  target = "reused too";
  EXPECT_STREQ(target.CastToCharPtr(), "reused too");

  QELUnicodeString& alias = target;
  target = std::move(alias);
  EXPECT_TRUE(QELUnicodeString(target.CastToCharPtr()) == target);
}

// A string grown one unit at a time, by UTF-8 and by copy assignment, from
// inside the object onto the heap and on, holds each text in turn; its
// narrow form, made before each change, is freed by the change, not
// overwritten by it.
TEST(UnicodeStringValue, GrowingOneUnitAtATimeKeepsEveryText) {
  QELUnicodeString text;
  QELUnicodeString copy;
  std::string expected;
  for (int length = 1; length <= 200; ++length) {
    ASSERT_STREQ(text.CastToCharPtr(), expected.c_str());
    ASSERT_STREQ(copy.CastToCharPtr(), expected.c_str());
    expected += static_cast<char>('a' + length % 26);
    text = expected.c_str();
    copy = text;
    ASSERT_EQ(text.GetLengthInChar(), length);
    ASSERT_EQ(text.ToUtf8(), expected);
    ASSERT_TRUE(copy == text);
  }
}

// Texts on either side of what fits inside the object, passed between
// strings inside it, on the heap, and in a block of their own, in every
// order: each keeps its text, its NUL and its hash, and a heap string cut
// short compares equal to one that never left the object.
TEST(UnicodeStringValue, TextsMoveBetweenTheObjectAndTheHeap) {
  const std::u16string lengths[] = {u"",
                                    u"12345678",
                                    u"123456789",
                                    u"1234567890",
                                    u"12345678901",
                                    u"caf\u00E9 \U0001F600 and more",
                                    std::u16string(300, u'x')};
  for (const std::u16string& from : lengths) {
    for (const std::u16string& to : lengths) {
      SCOPED_TRACE(std::to_string(from.size()) + " to " + std::to_string(to.size()));
      const QELUnicodeString expected(to);
      QELUnicodeString assigned(from);
      assigned = expected;
      const std::unique_ptr<QELUnicodeString> copy = QELUnicodeString::NewCopy(from);
      *copy = expected;
      QELUnicodeString moved(from);
      moved = QELUnicodeString(to);
      const std::unique_ptr<QELUnicodeString> source = QELUnicodeString::NewCopy(to);
      QELUnicodeString movedFromCopy(from);
      movedFromCopy = std::move(*source);
      EXPECT_EQ(source->GetLengthInChar(), 0);
      EXPECT_EQ(source->GetUnits()[0], u'\0');
      for (const QELUnicodeString* text : {&assigned, copy.get(), &moved, &movedFromCopy}) {
        EXPECT_TRUE(*text == expected);
        EXPECT_TRUE(text->View() == to);
        EXPECT_EQ(text->GetUnits()[to.size()], u'\0');
        EXPECT_EQ(text->ComputeHashKey(), expected.ComputeHashKey());
        EXPECT_TRUE(QELUnicodeString(QELUnicodeString(*text)) == expected);
      }
    }
  }
}

TEST(UnicodeStringEquality, EqualTextsCompareAndHashEqual) {
  struct Case {
    QELUnicodeString a;
    QELUnicodeString b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"\xC3\xA9", u"\u00E9", true},
      {"\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"", "a", false},
      {"e", "\xC3\xA9", false},
      {"\xFF", "\xEF\xBF\xBD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.CastToCharPtr()) + " vs " + c.b.CastToCharPtr());
    EXPECT_EQ(c.a == c.b, c.equal ? 1 : 0);
    EXPECT_EQ(c.b == c.a, c.equal ? 1 : 0);
    if (c.equal) {
      EXPECT_EQ(c.a.ComputeHashKey(), c.b.ComputeHashKey());
    }
  }
}

TEST(UnicodeStringHash, EqualTextsHashEqualAtEveryLength) {
  const QELUnicodeString whole(u"0123456789\u00E9\U0001F600abcdef");
  // Every length, so that each way the text can end its last word is met.
  for (int length = 0; length <= whole.GetLengthInChar(); ++length) {
    SCOPED_TRACE(length);
    const QELUnicodeString cut = whole.SubString(0, length);
    const QELUnicodeString rebuilt =
        FromUnits(std::u16string(whole.GetUnits(), static_cast<std::size_t>(length)));
    ASSERT_TRUE(cut == rebuilt);
    EXPECT_EQ(cut.ComputeHashKey(), rebuilt.ComputeHashKey());
    EXPECT_EQ(cut.ComputeHashKey(), QELUnicodeString(cut).ComputeHashKey());
  }
}

// Not a promise of the string, but the keyed tables need it: similar keys
// must not pile up on a few hash values.
TEST(UnicodeStringHash, SimilarKeysSpread) {
  std::set<unsigned int> hashes;
  for (int i = 0; i < 1000; ++i) {
    hashes.insert(QELUnicodeString(("key" + std::to_string(i)).c_str()).ComputeHashKey());
  }
  EXPECT_GE(hashes.size(), 995u);
}

TEST(UnicodeStringLength, CountsUtf16Units) {
  struct Case {
    const char* utf8;
    int length;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3},
      {"\xF0\x9F\x98\x80", 2},
      {"a\xF0\x9F\x98\x80"
       "b",
       4},
      {"\xFF\xFE", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(QELUnicodeString(c.utf8).GetLengthInChar(), c.length);
  }
}

constexpr auto kForward = QELUnicodeString::QELSearchForward;
constexpr auto kBackward = QELUnicodeString::QELSearchBackward;

struct SearchCase {
  const char* text;
  const char* needle;
  int start;
  QELUnicodeString::QELSearchMode mode;
  int expected;
};

const SearchCase kSearchCases[] = {
    {"abcab", "ab", 0, kForward, 0},
    {"abcab", "ab", 1, kForward, 3},
    {"abcab", "ab", 3, kForward, 3},
    {"abcab", "ab", 4, kForward, -1},
    {"abcab", "ab", 0, kBackward, 3},
    {"abcab", "ab", 3, kBackward, 3},
    {"abcab", "ab", 4, kBackward, -1},
    {"abcab", "zz", 0, kForward, -1},
    {"abcab", "zz", 0, kBackward, -1},
    {"abcab", "abcabc", 0, kForward, -1},
    {"abcab", "abcab", 0, kBackward, 0},
    // Overlapping occurrences.
    {"aaa", "aa", 0, kForward, 0},
    {"aaa", "aa", 1, kForward, 1},
    {"aaa", "aa", 0, kBackward, 1},
    // A start outside 0 to the length.
    {"abcab", "ab", -1, kForward, -1},
    {"abcab", "ab", -1, kBackward, -1},
    {"abcab", "", -1, kForward, -1},
    {"abcab", "", 6, kForward, -1},
    {"abcab", "", 6, kBackward, -1},
    {"abcab", "ab", INT_MIN, kForward, -1},
    {"abcab", "ab", INT_MAX, kBackward, -1},
    {"", "", 1, kForward, -1},
    // The empty text occurs at every position from 0 to the length.
    {"abcab", "", 0, kForward, 0},
    {"abcab", "", 2, kForward, 2},
    {"abcab", "", 5, kForward, 5},
    {"abcab", "", 0, kBackward, 5},
    {"abcab", "", 5, kBackward, 5},
    {"", "", 0, kForward, 0},
    {"", "", 0, kBackward, 0},
    {"", "a", 0, kForward, -1},
    {"", "a", 0, kBackward, -1},
    // Non-ASCII and surrogate-pair text: positions count UTF-16 units.
    {"h\xC3\xA9llo", "llo", 0, kForward, 2},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5", "\xE6\x97\xA5", 1, kForward, 2},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5", "\xE6\x97\xA5", 0, kBackward, 2},
    {"a\xF0\x9F\x98\x80"
     "b\xF0\x9F\x98\x80",
     "b", 0, kForward, 3},
    {"a\xF0\x9F\x98\x80"
     "b\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80", 0, kForward, 1},
    {"a\xF0\x9F\x98\x80"
     "b\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80", 2, kForward, 4},
    {"a\xF0\x9F\x98\x80"
     "b\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80", 0, kBackward, 4},
    {"a\xF0\x9F\x98\x80"
     "b\xF0\x9F\x98\x80",
     "", 0, kBackward, 6},
    {"a\xF0\x9F\x98\x80"
     "b\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x81", 0, kForward, -1},
};

TEST(UnicodeStringSearch, FindsByModeFromStart) {
  for (const SearchCase& c : kSearchCases) {
    SCOPED_TRACE(std::string("'") + c.needle + "' in '" + c.text + "' from " +
                 std::to_string(c.start) + (c.mode == kForward ? " forward" : " backward"));
    EXPECT_EQ(QELUnicodeString(c.text).SearchSubString(c.needle, c.start, c.mode), c.expected);
  }
}

TEST(UnicodeStringSearch, MatchesSingleSurrogateUnits) {
  const QELUnicodeString text(u"a\U0001F600b");
  const char16_t low[] = {0xDE00, 0};
  EXPECT_EQ(text.SearchSubString(QELUnicodeString(low), 0, kForward), 2);
}

// Patterns longer than a few units: periodic ones that recur within the
// text, and the adversarial "aa...ab".
struct LongSearchCase {
  const char* name;
  std::u16string text;
  std::u16string needle;
  int start;
  QELUnicodeString::QELSearchMode mode;
  int expected;
};

const std::u16string kAs(30, u'a');
const std::u16string kTenAsB = std::u16string(10, u'a') + u'b';
const std::u16string kPeriodic = u"abaabaabaaba";  // period 3
const std::u16string kDistinct = u"abcdefghij";
const LongSearchCase kLongSearchCases[] = {
    {"a..ab at the end", kAs + u'b', kTenAsB, 0, kForward, 20},
    {"a..ab at the end, backward", kAs + u'b', kTenAsB, 0, kBackward, 20},
    {"a..ab nowhere", kAs, kTenAsB, 0, kForward, -1},
    {"a..ab nowhere, backward", kAs, kTenAsB, 0, kBackward, -1},
    {"b then a's at the start", u'b' + kAs, u'b' + std::u16string(10, u'a'), 0, kForward, 0},
    {"b then a's, backward", u'b' + kAs, u'b' + std::u16string(10, u'a'), 0, kBackward, 0},
    {"b then a's past the start", u'b' + kAs, u'b' + std::u16string(10, u'a'), 1, kBackward, -1},
    {"whole text", kTenAsB, kTenAsB, 0, kBackward, 0},
    {"one longer than the text", kTenAsB, u'a' + kTenAsB, 0, kForward, -1},
    {"periodic, first", u"ab" + kPeriodic + u"abaaba", kPeriodic, 0, kForward, 2},
    {"periodic, overlapping next", u"ab" + kPeriodic + u"abaaba", kPeriodic, 3, kForward, 5},
    {"periodic, last", u"ab" + kPeriodic + u"abaaba", kPeriodic, 0, kBackward, 8},
    {"periodic, none past the last", u"ab" + kPeriodic + u"abaaba", kPeriodic, 9, kForward, -1},
    {"periodic, broken one unit short", u"abaabaabaab" + kPeriodic.substr(1), kPeriodic, 0,
     kForward, -1},
    {"distinct units, first", u"xx" + kDistinct + u"xx" + kDistinct, kDistinct, 0, kForward, 2},
    {"distinct units, second", u"xx" + kDistinct + u"xx" + kDistinct, kDistinct, 3, kForward, 14},
    {"distinct units, last", u"xx" + kDistinct + u"xx" + kDistinct, kDistinct, 0, kBackward, 14},
    {"distinct units, none from past the last", u"xx" + kDistinct + u"xx" + kDistinct, kDistinct,
     15, kBackward, -1},
    {"surrogate pairs", u"\U0001F600\u00E9\U0001F600\U0001F600\u00E9\U0001F600\U0001F600x",
     u"\U0001F600\U0001F600\u00E9\U0001F600\U0001F600", 0, kForward, 3},
};

TEST(UnicodeStringSearch, FindsLongPatternsByModeFromStart) {
  for (const LongSearchCase& c : kLongSearchCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromUnits(c.text).SearchSubString(FromUnits(c.needle), c.start, c.mode), c.expected);
  }
}

// The search's answers as a plain scan of every position gives them.
int ReferenceSearch(const std::u16string& text, const std::u16string& needle, int start,
                    QELUnicodeString::QELSearchMode mode) {
  const int length = static_cast<int>(text.size());
  const int needleLength = static_cast<int>(needle.size());
  if (start < 0 || start > length) {
    return -1;
  }
  const auto occursAt = [&](int at) {
    return text.compare(static_cast<std::size_t>(at), needle.size(), needle) == 0;
  };
  if (mode == kForward) {
    for (int at = start; at + needleLength <= length; ++at) {
      if (occursAt(at)) {
        return at;
      }
    }
  } else {
    for (int at = length - needleLength; at >= start; --at) {
      if (occursAt(at)) {
        return at;
      }
    }
  }
  return -1;
}

// Texts and patterns over two or three units, where both repeat and overlap
// the most, and patterns from empty to well past the short ones, each either
// random or cut from the text: every start, both modes, against the scan.
TEST(UnicodeStringSearch, AgreesWithAScanOnSmallAlphabets) {
  std::mt19937 random(20240611);
  const auto draw = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    const std::u16string alphabet = round % 2 == 0 ? u"ab" : u"ab\U0001F600";
    std::u16string text;
    for (int i = draw(64); i > 0; --i) {
      text.push_back(alphabet[static_cast<std::size_t>(draw(static_cast<int>(alphabet.size())))]);
    }
    std::u16string needle;
    const int needleLength = draw(24);
    if (round % 3 == 0 && static_cast<std::size_t>(needleLength) <= text.size()) {
      needle = text.substr(
          static_cast<std::size_t>(draw(static_cast<int>(text.size()) - needleLength + 1)),
          static_cast<std::size_t>(needleLength));
    } else {
      for (int i = 0; i < needleLength; ++i) {
        needle.push_back(
            alphabet[static_cast<std::size_t>(draw(static_cast<int>(alphabet.size())))]);
      }
    }
    const QELUnicodeString s = FromUnits(text);
    const QELUnicodeString n = FromUnits(needle);
    for (int start = -1; start <= static_cast<int>(text.size()) + 1; ++start) {
      for (const auto mode : {kForward, kBackward}) {
        ASSERT_EQ(s.SearchSubString(n, start, mode), ReferenceSearch(text, needle, start, mode))
            << "'" << s.CastToCharPtr() << "' for '" << n.CastToCharPtr() << "' from " << start
            << (mode == kForward ? " forward" : " backward");
      }
    }
  }
}

struct SubStringCase {
  int start;
  int count;
  const char16_t* expected;
};

TEST(UnicodeStringSubString, ClampsTheRangeToTheString) {
  const QELUnicodeString text(u"hello");
  const SubStringCase cases[] = {
      {0, 5, u"hello"},
      {1, 3, u"ell"},
      {3, 100, u"lo"},
      {5, 1, u""},
      {6, 1, u""},
      {0, 0, u""},
      {2, -1, u""},
      {-2, 3, u"h"},
      {-2, 100, u"hello"},
      {-10, 3, u""},
      {1, INT_MAX, u"ello"},
      {INT_MAX, INT_MAX, u""},
      {INT_MAX, INT_MIN, u""},
      {INT_MIN, INT_MAX, u""},
      {INT_MIN, INT_MIN, u""},
      {0, INT_MIN, u""},
  };
  for (const SubStringCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ", " + std::to_string(c.count));
    EXPECT_EQ(std::u16string(text.SubString(c.start, c.count).GetUnits()), c.expected);
  }
}

TEST(UnicodeStringSubString, CutsBetweenUnitsEvenInsideAPair) {
  const QELUnicodeString text(u"a\U0001F600b");
  EXPECT_EQ(std::u16string(text.SubString(1, 2).GetUnits()), u"\U0001F600");
  EXPECT_STREQ(text.SubString(0, 2).CastToCharPtr(), "a\xEF\xBF\xBD");
  EXPECT_STREQ(text.SubString(2, 5).CastToCharPtr(), "\xEF\xBF\xBD"
                                                     "b");
  EXPECT_EQ(QELUnicodeString().SubString(0, 1).GetLengthInChar(), 0);
}

}  // namespace
