// QELUnicodeString beside the standard strings: construction from views,
// View and ToUtf8, the comparison operators, hashing, keying standard
// containers and writing to a stream. Built once as C++17 and once as C++20,
// where `!=` may be rewritten from `==`.
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Both operators' results are bool at each language level, which is what the
// C++20 rewriting of `a != b` into `!(a == b)` demands of `==`.
static_assert(
    std::is_same_v<decltype(std::declval<QELUnicodeString>() == std::declval<QELUnicodeString>()),
                   bool>);
static_assert(
    std::is_same_v<decltype(std::declval<QELUnicodeString>() != std::declval<QELUnicodeString>()),
                   bool>);
// Views convert as literals do; owning standard strings must be named.
static_assert(std::is_convertible_v<std::string_view, QELUnicodeString>);
static_assert(std::is_convertible_v<std::u16string_view, QELUnicodeString>);
static_assert(std::is_constructible_v<QELUnicodeString, const std::string&>);
static_assert(std::is_constructible_v<QELUnicodeString, std::u16string>);

constexpr char16_t kReplacement = 0xFFFD;

// A test name made of a case's name.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
  }
  return name;
}

struct Utf8Case {
  const char* name;
  std::string bytes;     // the view given to the constructor
  std::u16string units;  // what it decodes to
  std::string utf8;      // what ToUtf8 gives back
};

const Utf8Case kUtf8Cases[] = {
    {"empty", "", u"", ""},
    {"embedded NUL", "a\0b"s, u"a\0b"s, "a\0b"s},
    {"NUL only", "\0"s, u"\0"s, "\0"s},
    {"NULs at both ends", "\0x\0"s, u"\0x\0"s, "\0x\0"s},
    {"non-ASCII", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", u"\u00E9t\u00E9 \u20AC",
     "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
    {"four bytes give a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"non-ASCII after a NUL", "\0\xC3\xA9"s, u"\0\u00E9"s, "\0\xC3\xA9"s},
    {"sequence cut by a NUL", "\xE2\x82\0z"s, {kReplacement, u'\0', u'z'}, "\xEF\xBF\xBD\0z"s},
    {"invalid byte", "a\xFFz", {u'a', kReplacement, u'z'}, "a\xEF\xBF\xBDz"},
    {"overlong form", "\xC0\xAF", {kReplacement, kReplacement}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"encoded surrogate",
     "\xED\xA0\x80",
     {kReplacement, kReplacement, kReplacement},
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Conversion : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Conversion, DecodesTheWholeViewAndEncodesItBack) {
  const Utf8Case& c = GetParam();
  const QELUnicodeString text{std::string_view(c.bytes)};
  EXPECT_EQ(text.View(), c.units);
  EXPECT_EQ(text.GetLengthInChar(), static_cast<int>(c.units.size()));
  EXPECT_EQ(text.ToUtf8(), c.utf8);
  EXPECT_EQ(QELUnicodeString(c.bytes).View(), c.units) << "from a std::string";
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Conversion, testing::ValuesIn(kUtf8Cases), CaseName<Utf8Case>);

TEST(Utf8Conversion, ReadsNothingPastTheView) {
  // The bytes after the view would complete the sequence, or add text.
  const std::string bytes = "ab\xE2\x82\xAC";
  EXPECT_EQ(QELUnicodeString(std::string_view(bytes.data(), 4)).View(),
            (std::u16string{u'a', u'b', kReplacement}));
  EXPECT_EQ(QELUnicodeString(std::string_view(bytes.data(), 1)).View(), u"a");
}

struct Utf16Case {
  const char* name;
  std::u16string units;
  std::string utf8;
};

const Utf16Case kUtf16Cases[] = {
    {"empty", u"", ""},
    {"embedded NUL", u"a\0b"s, "a\0b"s},
    {"non-ASCII", u"\u00E9\u65E5", "\xC3\xA9\xE6\x97\xA5"},
    {"surrogate pair", u"x\U0010FFFF", "x\xF4\x8F\xBF\xBF"},
    {"unpaired high surrogate",
     {u'a', 0xD800, u'b'},
     "a\xEF\xBF\xBD"
     "b"},
    {"unpaired low surrogate at the end", {u'a', 0xDC00}, "a\xEF\xBF\xBD"},
    {"pair in the wrong order", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }

class Utf16Conversion : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Conversion, KeepsTheUnitsAsGiven) {
  const Utf16Case& c = GetParam();
  const QELUnicodeString fromView{std::u16string_view(c.units)};
  const QELUnicodeString fromString{c.units};
  EXPECT_EQ(fromView.View(), c.units);
  EXPECT_EQ(fromString.View(), c.units);
  EXPECT_EQ(fromView.ToUtf8(), c.utf8);
  // The narrow form CastToCharPtr gives agrees up to its first NUL.
  EXPECT_EQ(std::string(fromView.CastToCharPtr()), std::string(c.utf8.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Conversion, testing::ValuesIn(kUtf16Cases),
                         CaseName<Utf16Case>);

TEST(Utf16Conversion, ReadsNothingPastTheView) {
  const std::u16string units = u"abc";
  EXPECT_EQ(QELUnicodeString(std::u16string_view(units.data(), 2)).View(), u"ab");
}

// Literals and character pointers keep their NUL-terminated meaning.
void ExpectText(const QELUnicodeString& text, std::u16string_view units) {
  EXPECT_EQ(text.View(), units);
}

TEST(LiteralConversion, PointersStopAtTheFirstNul) {
  ExpectText("a\0b", u"a");
  ExpectText(u"a\0b", u"a");
  const char* pointer = "caf\xC3\xA9";
  ExpectText(pointer, u"caf\u00E9");
  ExpectText("a\0b"sv, u"a\0b"sv);
  ExpectText(u"a\0b"sv, u"a\0b"sv);
}

// Each pair in code-unit order, `less` before `greater`.
struct OrderCase {
  const char* name;
  std::u16string less;
  std::u16string greater;
};

const OrderCase kOrderCases[] = {
    {"empty before anything", u"", u"a"},
    {"prefix first", u"ab", u"abc"},
    {"NUL is a unit like any other", u"a", u"a\0"s},
    {"NUL before every other unit", u"a\0z"s, u"a\x01"},
    {"first difference decides", u"abz", u"ac"},
    {"case is not folded", u"Z", u"a"},
    {"by unit, not by character", u"\U00010000", u"\uFFFF"},
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class Order : public testing::TestWithParam<OrderCase> {};

TEST_P(Order, OperatorsAgree) {
  const QELUnicodeString less{std::u16string_view(GetParam().less)};
  const QELUnicodeString greater{std::u16string_view(GetParam().greater)};
  const QELUnicodeString lessCopy = less;
  EXPECT_TRUE(less < greater);
  EXPECT_FALSE(greater < less);
  EXPECT_FALSE(less < lessCopy);
  EXPECT_TRUE(less != greater);
  EXPECT_TRUE(greater != less);
  EXPECT_FALSE(less == greater);
  EXPECT_TRUE(less == lessCopy);
  EXPECT_FALSE(less != lessCopy);
}

INSTANTIATE_TEST_SUITE_P(Cases, Order, testing::ValuesIn(kOrderCases), CaseName<OrderCase>);

TEST(Hash, AgreesWithEqualityAndTheTables) {
  const std::hash<QELUnicodeString> hash;
  const QELUnicodeString a("same text");
  const QELUnicodeString b(u"same text");
  ASSERT_TRUE(a == b);
  EXPECT_EQ(hash(a), hash(b));
  EXPECT_EQ(hash(a), static_cast<std::size_t>(a.ComputeHashKey()));
  // Texts that differ only past an embedded NUL are different keys.
  EXPECT_NE(hash(QELUnicodeString("k\0a"sv)), hash(QELUnicodeString("k\0b"sv)));
}

TEST(StandardContainers, KeyOrderedAndHashedMaps) {
  const std::vector<QELUnicodeString> keys{QELUnicodeString("b"), QELUnicodeString("a"),
                                           QELUnicodeString("a\0"sv), QELUnicodeString("\xC3\xA9"),
                                           QELUnicodeString("b")};
  std::map<QELUnicodeString, int> ordered;
  std::unordered_map<QELUnicodeString, int> hashed;
  for (const QELUnicodeString& key : keys) {
    ++ordered[key];
    ++hashed[key];
  }
  ASSERT_EQ(ordered.size(), 4u);
  EXPECT_EQ(hashed.size(), 4u);
  EXPECT_EQ(ordered[QELUnicodeString("b")], 2);
  EXPECT_EQ(hashed[QELUnicodeString("b")], 2);
  EXPECT_EQ(hashed.count(QELUnicodeString("a\0"sv)), 1u);
  std::vector<std::u16string> order;
  for (const auto& [key, count] : ordered) {
    order.emplace_back(key.View());
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"a\0"s, u"b", u"\u00E9"}));
}

TEST(Stream, WritesUtf8OfTheWholeText) {
  std::ostringstream out;
  out << QELUnicodeString("caf\xC3\xA9") << '|' << QELUnicodeString(u"x\0\U0001F600"sv) << '|'
      << QELUnicodeString();
  EXPECT_EQ(out.str(), "caf\xC3\xA9|x\0\xF0\x9F\x98\x80|"s);
}

}  // namespace

#if defined(_WIN32)
namespace {

// Windows API text goes in and out as the same code units, without a cast.
TEST(WideText, GoesInAndOutAsTheSameUnits) {
  const wchar_t units[] = L"cl\u00E9 \U0001F511";
  const QELUnicodeString fromPointer(units);
  const QELUnicodeString fromView(std::wstring_view(L"a\0b", 3));
  EXPECT_EQ(fromPointer, QELUnicodeString(u"cl\u00E9 \U0001F511"));
  EXPECT_EQ(fromPointer.WideView(), std::wstring_view(units));
  EXPECT_EQ(std::wstring(fromPointer.GetWideUnits()), units);
  EXPECT_EQ(fromView.GetLengthInChar(), 3);
  EXPECT_EQ(fromView.WideView(), std::wstring_view(L"a\0b", 3));
  EXPECT_EQ(QELUnicodeString(static_cast<const wchar_t*>(nullptr)), QELUnicodeString());
  const std::wstring longer(100, L'\u00E9');
  EXPECT_EQ(QELUnicodeString(longer).WideView(), longer);
}

}  // namespace
#endif
