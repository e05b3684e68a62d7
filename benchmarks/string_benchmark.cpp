// QELUnicodeString's own costs: SearchSubString on its worst case and on the
// short patterns callers search for in realistic text, ComputeHashKey on
// keys of the lengths the keyed tables hold, and the UTF-8 conversions.
#include <QELUnicodeString.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr auto kForward = QELUnicodeString::QELSearchForward;
constexpr auto kBackward = QELUnicodeString::QELSearchBackward;

const char* ModeName(QELUnicodeString::QELSearchMode mode) {
  return mode == kForward ? "forward" : "backward";
}

// A pattern of 1,000 "a" and one "b" in 1,000,000 "a": it occurs nowhere,
// and a scan that tries every position compares about 1,000 units at each.
void SearchWorstCase(benchmark::State& state, QELUnicodeString::QELSearchMode mode) {
  const QELUnicodeString text(std::u16string(1'000'000, u'a').c_str());
  const QELUnicodeString pattern((std::u16string(1'000, u'a') + u'b').c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.SearchSubString(pattern, 0, mode));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.GetLengthInChar() *
                          static_cast<std::int64_t>(sizeof(char16_t)));
}

// Words of prose, paths and identifiers, one in eight non-ASCII (one outside
// the Basic Multilingual Plane), joined by spaces and punctuation.
std::u16string MakeProse(std::mt19937& random, std::size_t length) {
  const char16_t* const words[] = {u"the",
                                   u"session",
                                   u"of",
                                   u"a",
                                   u"default",
                                   u"key",
                                   u"table",
                                   u"value",
                                   u"string",
                                   u"name",
                                   u"config",
                                   u"user/",
                                   u"doc:",
                                   u"is",
                                   u"and",
                                   u"to",
                                   u"in",
                                   u"entry",
                                   u"owned",
                                   u"counted",
                                   u"borrowed",
                                   u"file",
                                   u"path",
                                   u".ext",
                                   u"release",
                                   u"marker",
                                   u"between",
                                   u"before",
                                   u"caf\u00E9",
                                   u"\u65E5\u672C",
                                   u"\u039B\u03CC\u03B3\u03BF\u03C2",
                                   u"\U0001F600"};
  const char16_t separators[] = {u' ', u' ', u' ', u' ', u',', u'.', u'/', u'-'};
  std::u16string text;
  while (text.size() < length) {
    const std::size_t word = random() % std::size(words);
    // The non-ASCII words are the last four: keep them to about one in eight.
    if (word + 4 >= std::size(words) && random() % 2 == 0) {
      continue;
    }
    text += words[word];
    text.push_back(separators[random() % std::size(separators)]);
  }
  text.resize(length);
  return text;
}

// Patterns of `length` units cut from `text` at seeded positions: half as
// they are (they occur, somewhere from the start on), half with their last
// unit changed (they mostly occur nowhere, yet their first units do).
std::vector<QELUnicodeString> CutPatterns(std::mt19937& random, const std::u16string& text,
                                          std::size_t length) {
  std::vector<QELUnicodeString> patterns;
  for (int i = 0; i < 64; ++i) {
    std::u16string piece = text.substr(random() % (text.size() - length + 1), length);
    if (i % 2 == 1) {
      piece.back() = u'#';
    }
    patterns.emplace_back(piece.c_str());
  }
  return patterns;
}

// Each iteration searches one text for one of 64 patterns of `length` units,
// cut from the texts. The texts are either keys of 8 to 40 units (the
// services' usual subjects) or passages of 4,096 units.
void SearchShortPattern(benchmark::State& state, bool longText, std::size_t length,
                        QELUnicodeString::QELSearchMode mode) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(0x5EA40000u + length));
  std::vector<QELUnicodeString> texts;
  std::vector<QELUnicodeString> patterns;
  for (int i = 0; i < 16; ++i) {
    const std::size_t size =
        longText ? 4096
                 : std::uniform_int_distribution<std::size_t>(length < 8 ? 8 : length, 40)(random);
    const std::u16string text = MakeProse(random, size);
    texts.emplace_back(text.c_str());
    for (QELUnicodeString& pattern : CutPatterns(random, text, length)) {
      patterns.push_back(std::move(pattern));
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const QELUnicodeString& pattern = patterns[next];
    benchmark::DoNotOptimize(texts[next / 64].SearchSubString(pattern, 0, mode));
    next = next + 1 == patterns.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Identifier-like keys of `minimum` to `maximum` units, one in eight
// non-ASCII, as the keyed tables hold.
std::vector<QELUnicodeString> MakeKeys(std::size_t minimum, std::size_t maximum) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(0x4A5B0000u + minimum * 64 + maximum));
  const std::u16string units =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/";
  const std::u16string nonAscii = u"\u00E9\u00FC\u00DF\u03A9\u03BB\u0416\u65E5\u672C";
  std::vector<QELUnicodeString> keys;
  for (int i = 0; i < 1024; ++i) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(minimum, maximum)(random);
    const bool international = random() % 8 == 0;
    std::u16string key;
    while (key.size() < length) {
      key.push_back(international && random() % 3 == 0 ? nonAscii[random() % nonAscii.size()]
                                                       : units[random() % units.size()]);
    }
    keys.emplace_back(key.c_str());
  }
  return keys;
}

// One hash per iteration over 1,024 keys of `minimum` to `maximum` units.
void HashKeys(benchmark::State& state, std::size_t minimum, std::size_t maximum) {
  const std::vector<QELUnicodeString> keys = MakeKeys(minimum, maximum);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(keys[next].ComputeHashKey());
    next = (next + 1) & 1023u;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The conversions on keys of `minimum` to `maximum` units: decoding UTF-8
// into a new string, ToUtf8, and the first CastToCharPtr, which needs a
// fresh copy each time: Copy times that copy alone.
enum class Conversion { FromUtf8, ToUtf8, Copy, CastToCharPtr };

void ConvertKeys(benchmark::State& state, Conversion conversion, std::size_t minimum,
                 std::size_t maximum) {
  const std::vector<QELUnicodeString> keys = MakeKeys(minimum, maximum);
  std::vector<std::string> utf8;
  for (const QELUnicodeString& key : keys) {
    utf8.push_back(key.ToUtf8());
  }
  std::size_t next = 0;
  for (auto _ : state) {
    switch (conversion) {
      case Conversion::FromUtf8: {
        const QELUnicodeString decoded(utf8[next].c_str());
        benchmark::DoNotOptimize(decoded.GetUnits());
        break;
      }
      case Conversion::CastToCharPtr: {
        const QELUnicodeString copy(keys[next]);
        benchmark::DoNotOptimize(copy.CastToCharPtr());
        break;
      }
      case Conversion::ToUtf8: benchmark::DoNotOptimize(keys[next].ToUtf8()); break;
      case Conversion::Copy: {
        const QELUnicodeString copy(keys[next]);
        benchmark::DoNotOptimize(copy.GetUnits());
        break;
      }
    }
    next = (next + 1) & 1023u;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

int RegisterStringBenchmarks() {
  for (const auto mode : {kForward, kBackward}) {
    benchmark::RegisterBenchmark(
        (std::string("SearchSubString/worst/1001-in-1000000/") + ModeName(mode)).c_str(),
        SearchWorstCase, mode)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const bool longText : {false, true}) {
    for (const std::size_t length : {std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{6},
                                     std::size_t{8}, std::size_t{12}, std::size_t{16}}) {
      for (const auto mode : {kForward, kBackward}) {
        const std::string name = std::string("SearchSubString/") + (longText ? "passage" : "key") +
                                 "/" + std::to_string(length) + "/" + ModeName(mode);
        benchmark::RegisterBenchmark(name.c_str(), SearchShortPattern, longText, length, mode);
      }
    }
  }
  benchmark::RegisterBenchmark("ComputeHashKey/8-40", HashKeys, std::size_t{8}, std::size_t{40});
  for (const std::size_t length : {std::size_t{8}, std::size_t{12}, std::size_t{16},
                                   std::size_t{24}, std::size_t{32}, std::size_t{40}}) {
    benchmark::RegisterBenchmark(("ComputeHashKey/" + std::to_string(length)).c_str(), HashKeys,
                                 length, length);
  }
  const std::pair<const char*, Conversion> conversions[] = {
      {"FromUtf8", Conversion::FromUtf8},
      {"ToUtf8", Conversion::ToUtf8},
      {"Copy", Conversion::Copy},
      {"CastToCharPtr", Conversion::CastToCharPtr}};
  const std::pair<std::size_t, std::size_t> lengths[] = {{4, 8}, {8, 40}, {40, 200}};
  for (const auto& [name, conversion] : conversions) {
    for (const auto& [minimum, maximum] : lengths) {
      const std::string label = std::string("Conversion/") + name + "/" + std::to_string(minimum) +
                                "-" + std::to_string(maximum);
      benchmark::RegisterBenchmark(label.c_str(), ConvertKeys, conversion, minimum, maximum);
    }
  }
  return 0;
}

[[maybe_unused]] const int kRegistered = RegisterStringBenchmarks();

}  // namespace
