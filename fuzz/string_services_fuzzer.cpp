// Fuzzes QELUnicodeString (UTF-8 decoding and encoding, search, substrings,
// equality and hashing) and QELRDMUnicodeStringServices against naive
// references written on std::u16string, and aborts at the first difference.
//
// The input is split at NUL bytes into fields:
//   0      UTF-8 bytes: decoded, then the first haystack;
//   1, 2   UTF-8 bytes: texts to search for, and the extraction markers;
//   3      UTF-16LE code units, unpaired surrogates allowed: the second
//          haystack, and the input of the UTF-8 encoder;
//   rest   bytes choosing substrings of the haystacks to search for, and
//          extra positions.
#include <QELRDMUnicodeStringServices.h>
#include <QELUnicodeString.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

#define CHECK(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// Longer strings only slow the quadratic checks down without reaching new code.
constexpr std::size_t kLongestSearchedText = 48;

using Units = std::u16string;

// ---------------------------------------------------------------------------
// The references: the obvious loops, with no attempt at speed.
namespace reference {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

void AppendUtf16(Units& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
}

// The length a lead byte announces, or 0 when the byte cannot lead.
int AnnouncedLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether `bytes[at, at + taken)` begins some well-formed sequence of
// `length` bytes: the lead and continuation patterns hold, and the code
// points that completions of it can reach include one that is neither
// overlong, nor a surrogate, nor past U+10FFFF.
bool BeginsWellFormedSequence(const std::string& bytes, std::size_t at, int length, int taken) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  char32_t low = lead & (0x7Fu >> length);
  for (int k = 1; k < taken; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    if ((byte & 0xC0) != 0x80) {
      return false;
    }
    low = (low << 6) | (byte & 0x3Fu);
  }
  char32_t high = low;
  for (int k = taken; k < length; ++k) {
    low = low << 6;
    high = (high << 6) | 0x3F;
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  const char32_t first = std::max(low, smallest);
  const char32_t last = std::min<char32_t>(high, 0x10FFFF);
  if (first > last) {
    return false;
  }
  return !(IsSurrogate(first) && IsSurrogate(last));
}

// Each well-formed sequence gives its code point; each maximal subpart of an
// ill-formed one (the longest start of a well-formed sequence, or else one
// byte) gives one U+FFFD.
Units DecodeUtf8(const std::string& bytes) {
  Units out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      out += lead;
      ++at;
      continue;
    }
    const int length = AnnouncedLength(lead);
    int taken = 1;
    while (length > 0 && taken <= length && at + static_cast<std::size_t>(taken) <= bytes.size() &&
           BeginsWellFormedSequence(bytes, at, length, taken)) {
      ++taken;
    }
    --taken;  // the longest well-formed start, 0 when the lead is bad
    if (length > 0 && taken == length) {
      char32_t code = lead & (0x7Fu >> length);
      for (int k = 1; k < length; ++k) {
        code = (code << 6) |
               (static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]) & 0x3Fu);
      }
      AppendUtf16(out, code);
    } else {
      out += static_cast<char16_t>(kReplacement);
    }
    at += static_cast<std::size_t>(std::max(taken, 1));
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  const unsigned char leadMarks[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  std::string bytes(length, '\0');
  for (std::size_t k = length - 1; k > 0; --k) {
    bytes[k] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  bytes[0] = static_cast<char>(leadMarks[length] | code);
  out += bytes;
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-8 of the code units, an unpaired surrogate giving U+FFFD.
std::string EncodeUtf8(const Units& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t{units[i]} - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (IsSurrogate(units[i])) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, units[i]);
    }
  }
  return out;
}

bool OccursAt(const Units& s, const Units& text, long long position) {
  if (position < 0 ||
      position + static_cast<long long>(text.size()) > static_cast<long long>(s.size())) {
    return false;
  }
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (s[static_cast<std::size_t>(position) + k] != text[k]) {
      return false;
    }
  }
  return true;
}

int Length(const Units& s) { return static_cast<int>(s.size()); }

int SearchForward(const Units& s, const Units& text, int start) {
  if (start < 0 || start > Length(s)) {
    return -1;
  }
  for (int position = start; position <= Length(s); ++position) {
    if (OccursAt(s, text, position)) {
      return position;
    }
  }
  return -1;
}

int SearchBackward(const Units& s, const Units& text, int start) {
  if (start < 0 || start > Length(s)) {
    return -1;
  }
  for (int position = Length(s); position >= start; --position) {
    if (OccursAt(s, text, position)) {
      return position;
    }
  }
  return -1;
}

// The part of [start, start + count) that lies inside the string.
Units SubString(const Units& s, int start, int count) {
  const long long from = std::max<long long>(start, 0);
  const long long to = std::min<long long>(static_cast<long long>(start) + count, Length(s));
  Units out;
  for (long long position = from; position < to; ++position) {
    out += s[static_cast<std::size_t>(position)];
  }
  return out;
}

bool StartsWith(const Units& s, const Units& prefix) { return OccursAt(s, prefix, 0); }

bool EndsWith(const Units& s, const Units& suffix) {
  return OccursAt(s, suffix, Length(s) - Length(suffix));
}

bool IsStringAt(const Units& s, const Units& text, int position) {
  return OccursAt(s, text, position);
}

std::optional<Units> ExtractBetween(const Units& s, const Units& begin, const Units& end) {
  for (int opening = 0; opening <= Length(s); ++opening) {
    if (!OccursAt(s, begin, opening)) {
      continue;
    }
    const int start = opening + Length(begin);
    for (int closing = start; closing <= Length(s); ++closing) {
      if (OccursAt(s, end, closing)) {
        if (closing == start) {
          return std::nullopt;
        }
        return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(closing - start));
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Units> ExtractBefore(const Units& s, const Units& delimiter) {
  for (int position = 1; position <= Length(s); ++position) {
    if (OccursAt(s, delimiter, position)) {
      return s.substr(0, static_cast<std::size_t>(position));
    }
  }
  return std::nullopt;
}

}  // namespace reference

// ---------------------------------------------------------------------------
// The library under test, beside the reference value it must equal.

struct Sample {
  QELUnicodeString value;
  Units expected;
};

// A string built from code units; NUL units are dropped, since the
// constructor stops at the first one.
Sample FromUnits(Units units) {
  units.erase(std::remove(units.begin(), units.end(), u'\0'), units.end());
  return Sample{QELUnicodeString(units.c_str()), units};
}

void CheckHolds(const QELUnicodeString& value, const Units& expected) {
  CHECK(value.GetLengthInChar() == reference::Length(expected));
  CHECK(Units(value.GetUnits(), expected.size()) == expected);
  CHECK(value.GetUnits()[expected.size()] == u'\0');
  const char* narrow = value.CastToCharPtr();
  CHECK(narrow != nullptr);
  CHECK(narrow == reference::EncodeUtf8(expected));
  CHECK(value.CastToCharPtr() == narrow);
}

void CheckDecoding(const std::string& utf8) {
  const Units expected = reference::DecodeUtf8(utf8);
  const QELUnicodeString decoded(utf8.c_str());
  CheckHolds(decoded, expected);

  // Assignment decodes alike and drops the narrow form of the former text.
  QELUnicodeString assigned("stale");
  static_cast<void>(assigned.CastToCharPtr());
  assigned = utf8.c_str();
  CheckHolds(assigned, expected);

  // A lookup by the bytes themselves hashes and compares as the string.
  CHECK(QELUnicodeString::ComputeHashKey(std::string_view(utf8)) == decoded.ComputeHashKey());
  CHECK(decoded.Equals(std::string_view(utf8)));
  // A table's lookup decodes the bytes once, into room of its own size or
  // of a few units, and hashes and compares the units it decoded.
  for (const std::size_t room : {std::size_t{256}, std::size_t{12}}) {
    std::u16string units(room, u'\0');
    std::size_t count = 0;
    CHECK(QELUnicodeString::ComputeHashKey(std::string_view(utf8), units.data(), room, count) ==
          decoded.ComputeHashKey());
    CHECK(count == std::string_view::npos ||
          (count <= room && std::u16string_view(units.data(), count) == decoded.View()));
  }
}

void CheckEncoding(const Units& units) {
  const Sample sample = FromUnits(units);
  CheckHolds(sample.value, sample.expected);
  // Decoding the encoded form gives the units back, an unpaired surrogate
  // having become U+FFFD.
  Units repaired = sample.expected;
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    if (reference::IsHigh(repaired[i]) && i + 1 < repaired.size() &&
        reference::IsLow(repaired[i + 1])) {
      ++i;
    } else if (reference::IsSurrogate(repaired[i])) {
      repaired[i] = u'\uFFFD';
    }
  }
  CHECK(QELUnicodeString(sample.value.CastToCharPtr()).GetUnits() == repaired);
}

void CheckEqualityAndHash(const Sample& a, const Sample& b) {
  const bool equal = a.expected == b.expected;
  CHECK(((a.value == b.value) != 0) == equal);
  CHECK(((b.value == a.value) != 0) == equal);
  CHECK(a.value.Equals(b.value.View()) == equal);
  if (a.expected == b.expected) {
    CHECK(a.value.ComputeHashKey() == b.value.ComputeHashKey());
    CHECK(QELUnicodeString::ComputeHashKey(b.value.View()) == a.value.ComputeHashKey());
  }
}

// A lookup of `a`'s text by the UTF-8 bytes `utf8` finds it exactly when
// they decode to its units.
void CheckUtf8Lookup(const Sample& a, const std::string& utf8) {
  CHECK(a.value.Equals(std::string_view(utf8)) == (a.expected == reference::DecodeUtf8(utf8)));
}

void CheckCopies(const Sample& sample) {
  const QELUnicodeString copy(sample.value);
  QELUnicodeString assigned("other text");
  static_cast<void>(assigned.CastToCharPtr());
  assigned = sample.value;
  const QELUnicodeString whole = sample.value.SubString(0, sample.value.GetLengthInChar());
  QELUnicodeString source(sample.value);
  const QELUnicodeString moved(std::move(source));
  QELUnicodeString moveAssigned("other text");
  static_cast<void>(moveAssigned.CastToCharPtr());
  moveAssigned = QELUnicodeString(sample.value);
  // A single-block copy, one that a text is moved out of, and one assigned.
  const std::unique_ptr<QELUnicodeString> blockCopy =
      QELUnicodeString::NewCopy(sample.value.View());
  static_cast<void>(blockCopy->CastToCharPtr());
  const std::unique_ptr<QELUnicodeString> blockSource =
      QELUnicodeString::NewCopy(sample.value.View());
  const QELUnicodeString movedOutOfBlock(std::move(*blockSource));
  CHECK(blockSource->GetLengthInChar() == 0);
  const std::unique_ptr<QELUnicodeString> blockAssigned = QELUnicodeString::NewCopy(u"stale");
  *blockAssigned = sample.value;
  const QELUnicodeString* const sames[] = {
      &copy,         &assigned,       &whole,           &moved,
      &moveAssigned, blockCopy.get(), &movedOutOfBlock, blockAssigned.get()};
  for (const QELUnicodeString* same : sames) {
    CheckHolds(*same, sample.expected);
    CHECK((*same == sample.value) != 0);
    CHECK(same->ComputeHashKey() == sample.value.ComputeHashKey());
  }
}

// Starting positions worth trying against a string of `length` units: every
// one just inside and outside the range, the extremes, and the extras.
std::vector<int> PositionsAround(int length, const std::vector<int>& extras) {
  std::vector<int> positions = {INT_MIN, INT_MIN + 1, -1000, INT_MAX - 1, INT_MAX};
  for (int position = -2; position <= length + 2; ++position) {
    positions.push_back(position);
  }
  positions.insert(positions.end(), extras.begin(), extras.end());
  return positions;
}

// Every start against the counts that reach each edge of the string from
// it: nothing, one unit, up to the end, one past it, and the extremes.
void CheckSubStrings(const Sample& sample, const std::vector<int>& starts) {
  const int length = sample.value.GetLengthInChar();
  for (const int start : starts) {
    const long long toEnd = static_cast<long long>(length) - start;
    std::vector<int> counts = {INT_MIN, -1, 0, 1, 2, INT_MAX - 1, INT_MAX};
    for (const long long count : {toEnd - 1, toEnd, toEnd + 1}) {
      if (count >= INT_MIN && count <= INT_MAX) {
        counts.push_back(static_cast<int>(count));
      }
    }
    for (const int count : counts) {
      CheckHolds(sample.value.SubString(start, count),
                 reference::SubString(sample.expected, start, count));
    }
  }
}

void CheckSearch(const Sample& s, const Sample& text, const std::vector<int>& positions) {
  for (const int start : positions) {
    CHECK(s.value.SearchSubString(text.value, start, QELUnicodeString::QELSearchForward) ==
          reference::SearchForward(s.expected, text.expected, start));
    CHECK(s.value.SearchSubString(text.value, start, QELUnicodeString::QELSearchBackward) ==
          reference::SearchBackward(s.expected, text.expected, start));
    CHECK(QELRDMUnicodeStringServices::QELUnicodeString_IsStringAt(s.value, text.value, start) ==
          (reference::IsStringAt(s.expected, text.expected, start) ? 1 : 0));
  }
  CHECK(QELRDMUnicodeStringServices::QELUnicodeString_StartsWith(s.value, text.value) ==
        (reference::StartsWith(s.expected, text.expected) ? 1 : 0));
  CHECK(QELRDMUnicodeStringServices::QELUnicodeString_EndsWith(s.value, text.value) ==
        (reference::EndsWith(s.expected, text.expected) ? 1 : 0));
}

// `out` must receive the extracted text on S_OK and keep its text on E_FAIL.
void CheckExtraction(long result, const std::optional<Units>& expected, const QELUnicodeString& out,
                     const Units& before) {
  if (expected) {
    CHECK(result == S_OK);
    CheckHolds(out, *expected);
  } else {
    CHECK(result == E_FAIL);
    CheckHolds(out, before);
  }
}

void CheckExtractions(const Sample& s, const Sample& begin, const Sample& end) {
  const Units before = u"former \U0001F600 text";
  QELUnicodeString out(before.c_str());
  static_cast<void>(out.CastToCharPtr());
  const long between = QELRDMUnicodeStringServices::QELUnicodeString_ExtractString(
      s.value, begin.value, end.value, out);
  CheckExtraction(between, reference::ExtractBetween(s.expected, begin.expected, end.expected), out,
                  before);

  QELUnicodeString stem(before.c_str());
  static_cast<void>(stem.CastToCharPtr());
  const long beforeDelimiter =
      QELRDMUnicodeStringServices::QELUnicodeString_ExtractString(s.value, begin.value, stem);
  CheckExtraction(beforeDelimiter, reference::ExtractBefore(s.expected, begin.expected), stem,
                  before);
}

std::vector<std::string> SplitFields(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && fields.size() < 5) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  fields.resize(5);
  return fields;
}

Units Utf16FromBytes(const std::string& bytes) {
  Units units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return units;
}

Sample Shortened(const Sample& sample) {
  if (sample.expected.size() <= kLongestSearchedText) {
    return sample;
  }
  const int length = static_cast<int>(kLongestSearchedText);
  return Sample{sample.value.SubString(0, length), sample.expected.substr(0, kLongestSearchedText)};
}

// A piece of `sample` picked by two bytes, so that searches also find.
Sample PieceOf(const Sample& sample, unsigned char startByte, unsigned char countByte) {
  const int length = sample.value.GetLengthInChar();
  const int start = startByte % (length + 1);
  const int count = countByte % (length - start + 1);
  return Sample{
      sample.value.SubString(start, count),
      sample.expected.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> fields = SplitFields(data, size);
  const std::string& choices = fields[4];
  const auto choice = [&choices](std::size_t i) {
    return i < choices.size() ? static_cast<unsigned char>(choices[i])
                              : static_cast<unsigned char>(i);
  };
  std::vector<int> extras;
  for (std::size_t i = 4; i < choices.size() && i < 8; ++i) {
    extras.push_back(static_cast<signed char>(choices[i]));
  }

  for (std::size_t i = 0; i < 3; ++i) {
    CheckDecoding(fields[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      CheckUtf8Lookup(FromUnits(reference::DecodeUtf8(fields[i])), fields[j]);
    }
  }
  const Units raw = Utf16FromBytes(fields[3]);
  CheckEncoding(raw);

  const Sample s = Shortened(FromUnits(reference::DecodeUtf8(fields[0])));
  const Sample w = Shortened(FromUnits(raw));
  const Sample t = Shortened(FromUnits(reference::DecodeUtf8(fields[1])));
  const Sample u = Shortened(FromUnits(reference::DecodeUtf8(fields[2])));
  const Sample pieceOfS = PieceOf(s, choice(0), choice(1));
  const Sample pieceOfW = PieceOf(w, choice(2), choice(3));
  const std::vector<Sample> texts = {t, u, s, w, pieceOfS, pieceOfW, Sample{}};
  const std::vector<Sample> ends = {t, u, pieceOfS, pieceOfW, Sample{}};

  for (const Sample* haystack : {&s, &w}) {
    CheckCopies(*haystack);
    CheckSubStrings(*haystack, PositionsAround(haystack->value.GetLengthInChar(), extras));
    const std::vector<int> positions = PositionsAround(haystack->value.GetLengthInChar(), extras);
    for (const Sample& text : texts) {
      CheckEqualityAndHash(*haystack, text);
      CheckSearch(*haystack, text, positions);
      for (const Sample& end : ends) {
        CheckExtractions(*haystack, text, end);
      }
    }
  }
  return 0;
}
