// The side-by-side benchmark's seeded keys, probe orders and heap measure,
// and the registration of every contender, size by size.
#include "bench_data.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace side_bench {
namespace {

constexpr char16_t kIdentifierUnits[] =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/";
// Accented Latin, Greek, Cyrillic, Japanese and an emoji (a surrogate pair).
const char16_t* const kNonAsciiPieces[] = {u"é", u"ü",    u"ß",    u"Ω", u"λ",
                                           u"Ж", u"日本", u"東京", u"😀"};
const char16_t* const kPrefixes[] = {u"session.", u"user/", u"config.ui.", u"doc:"};

template <class Array>
std::size_t PickIndex(std::mt19937& random, const Array& array) {
  return std::uniform_int_distribution<std::size_t>(0, std::size(array) - 1)(random);
}

std::u16string MakeKey(std::mt19937& random) {
  const std::size_t length = std::uniform_int_distribution<std::size_t>(8, 40)(random);
  const bool international = random() % 8 == 0;
  std::u16string key;
  if (random() % 2 == 0) {
    key = kPrefixes[PickIndex(random, kPrefixes)];
  }
  while (key.size() < length) {
    const std::u16string piece = kNonAsciiPieces[PickIndex(random, kNonAsciiPieces)];
    if (international && random() % 3 == 0 && key.size() + piece.size() <= length) {
      key += piece;
    } else {
      // The array's last unit is its terminating NUL, never picked.
      std::uniform_int_distribution<std::size_t> unit(0, std::size(kIdentifierUnits) - 2);
      key.push_back(kIdentifierUnits[unit(random)]);
    }
  }
  return key;
}

// One cycle through 0 to count - 1 in seeded random order (Sattolo's
// shuffle): following `next` from any position visits every position.
std::vector<std::uint32_t> MakeCycle(std::size_t count, std::mt19937::result_type seed) {
  std::vector<std::uint32_t> next(count);
  for (std::size_t i = 0; i < count; ++i) {
    next[i] = static_cast<std::uint32_t>(i);
  }
  std::mt19937 random(seed);
  for (std::size_t i = count - 1; i > 0; --i) {
    std::swap(next[i], next[std::uniform_int_distribution<std::size_t>(0, i - 1)(random)]);
  }
  return next;
}

// The file paths of the second key set, one a line, as the build extracted
// them from benchmarks/dpkg_paths.tar.xz.
std::vector<std::u16string> LoadPaths() {
  std::ifstream file(RDMUTILS_BENCH_PATHS_FILE);
  std::vector<std::u16string> paths;
  for (std::string line; std::getline(file, line);) {
    paths.emplace_back(QELUnicodeString(std::string_view(line)).View());
  }
  if (paths.empty()) {
    throw std::runtime_error("no paths in " RDMUTILS_BENCH_PATHS_FILE);
  }
  return paths;
}

// Draws the paths of the second key set: each listed path once, in seeded
// order, then, for as many more as a table needs, the folder of one listed
// path (up to its last '/') joined to the file name of another, both drawn
// at random; repeats are dropped by the caller.
class PathDrawer {
public:
  explicit PathDrawer(std::mt19937& random) : random_(random), paths_(LoadPaths()) {
    std::shuffle(paths_.begin(), paths_.end(), random_);
  }
  std::u16string Next() {
    if (next_ < paths_.size()) {
      return paths_[next_++];
    }
    const std::u16string& folderOf = Pick();
    const std::u16string& nameOf = Pick();
    const std::size_t folderEnd = folderOf.rfind(u'/');
    const std::size_t nameStart = nameOf.rfind(u'/');
    return folderOf.substr(0, folderEnd == std::u16string::npos ? 0 : folderEnd) + u'/' +
           nameOf.substr(nameStart == std::u16string::npos ? 0 : nameStart + 1);
  }

private:
  const std::u16string& Pick() {
    return paths_[std::uniform_int_distribution<std::size_t>(0, paths_.size() - 1)(random_)];
  }
  std::mt19937& random_;
  std::vector<std::u16string> paths_;
  std::size_t next_ = 0;
};

// The key set the environment chose (RDMUTILS_BENCH_KEYS): "generated"
// (the default), "paths", "short" or "scripts".
std::string_view KeySet() {
  const char* chosen = std::getenv("RDMUTILS_BENCH_KEYS");
  return chosen != nullptr && *chosen != '\0' ? std::string_view(chosen) : "generated";
}

// An identifier as programs name settings and fields: a letter, then
// letters, digits and underscores, 4 to 12 characters (median 8).
std::u16string MakeShortKey(std::mt19937& random) {
  constexpr char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr char16_t kOthers[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  const std::size_t length = std::uniform_int_distribution<std::size_t>(4, 12)(random);
  std::u16string key(1, kLetters[random() % (std::size(kLetters) - 1)]);
  while (key.size() < length) {
    key.push_back(kOthers[random() % (std::size(kOthers) - 1)]);
  }
  return key;
}

// Text in one script a key: two to four words of 2 to 8 letters, joined by
// spaces. The scripts: accented Latin, Greek, Cyrillic, Hebrew, Arabic,
// Devanagari, Thai, Hangul, Chinese characters, and emoji (each a
// surrogate pair).
std::u16string MakeScriptKey(std::mt19937& random) {
  struct Letters {
    char32_t first;
    char32_t last;
  };
  constexpr Letters kScripts[] = {
      {0xE0, 0xFF},   {0x3B1, 0x3C9}, {0x430, 0x44F},   {0x5D0, 0x5EA},   {0x627, 0x64A},
      {0x915, 0x939}, {0xE01, 0xE2E}, {0xAC00, 0xADFF}, {0x4E00, 0x4FFF}, {0x1F600, 0x1F64F}};
  const Letters& script = kScripts[PickIndex(random, kScripts)];
  std::uniform_int_distribution<char32_t> letter(script.first, script.last);
  const std::size_t words = std::uniform_int_distribution<std::size_t>(2, 4)(random);
  std::u16string key;
  for (std::size_t w = 0; w < words; ++w) {
    if (w > 0) {
      key.push_back(u' ');
    }
    const std::size_t length = std::uniform_int_distribution<std::size_t>(2, 8)(random);
    for (std::size_t i = 0; i < length; ++i) {
      const char32_t code = letter(random);
      if (code >= 0x10000) {
        key.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        key.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
      } else {
        key.push_back(static_cast<char16_t>(code));
      }
    }
  }
  return key;
}

template <class Draw>
std::unique_ptr<StringKeys> MakeStringKeysFrom(std::size_t count, Draw draw) {
  std::unordered_set<std::u16string> seen;
  auto keys = std::make_unique<StringKeys>();
  for (auto* side : {&keys->stored, &keys->absent}) {
    side->reserve(count);
    while (side->size() < count) {
      std::u16string key = draw();
      if (seen.insert(key).second) {
        side->push_back(std::move(key));
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    keys->storedQel.emplace_back(keys->stored[i].c_str());
    keys->absentQel.emplace_back(keys->absent[i].c_str());
    keys->storedUtf8.emplace_back(QELUnicodeString(keys->stored[i].c_str()).CastToCharPtr());
    keys->absentUtf8.emplace_back(QELUnicodeString(keys->absent[i].c_str()).CastToCharPtr());
  }
  return keys;
}

std::unique_ptr<StringKeys> MakeStringKeys(std::size_t count) {
  const auto seed = static_cast<std::mt19937::result_type>(0x5EED0000u + count);
  std::mt19937 random(seed);
  std::unique_ptr<StringKeys> keys;
  if (KeySet() == "paths") {
    PathDrawer paths(random);
    keys = MakeStringKeysFrom(count, [&paths] { return paths.Next(); });
  } else if (KeySet() == "short") {
    keys = MakeStringKeysFrom(count, [&random] { return MakeShortKey(random); });
  } else if (KeySet() == "scripts") {
    keys = MakeStringKeysFrom(count, [&random] { return MakeScriptKey(random); });
  } else {
    keys = MakeStringKeysFrom(count, [&random] { return MakeKey(random); });
  }
  keys->next = MakeCycle(count, seed);
  return keys;
}

std::unique_ptr<AddressKeys> MakeAddressKeys(std::size_t count) {
  auto keys = std::make_unique<AddressKeys>();
  const auto allocate = [&keys]() -> void* {
    keys->blocks.push_back(std::make_unique<std::uint64_t[]>(4));
    return keys->blocks.back().get();
  };
  for (std::size_t i = 0; i < count; ++i) {
    keys->stored.push_back(allocate());
    keys->absent.push_back(allocate());
  }
  keys->next = MakeCycle(count, static_cast<std::mt19937::result_type>(0xADD00000u + count));
  return keys;
}

// The value built for a count, built on first use and kept for the run.
template <class Value, class Make>
const Value& BuiltFor(std::size_t count, Make make) {
  static std::map<std::size_t, std::unique_ptr<Value>> built;
  std::unique_ptr<Value>& value = built[count];
  if (!value) {
    value = make(count);
  }
  return *value;
}

// Counted objects holding the creator's reference until the run ends.
struct CountedObjects {
  std::vector<QELBaseUnknown*> objects;
  CountedObjects() = default;
  CountedObjects(const CountedObjects&) = delete;
  CountedObjects& operator=(const CountedObjects&) = delete;
  ~CountedObjects() {
    for (QELBaseUnknown* object : objects) {
      object->Release();
    }
  }
};

}  // namespace

const StringKeys& StringKeysFor(std::size_t count) {
  return BuiltFor<StringKeys>(count, MakeStringKeys);
}

const AddressKeys& AddressKeysFor(std::size_t count) {
  return BuiltFor<AddressKeys>(count, MakeAddressKeys);
}

const std::vector<QELBaseUnknown*>& CountedObjectsFor(std::size_t count) {
  return BuiltFor<CountedObjects>(count,
                                  [](std::size_t n) {
                                    auto counted = std::make_unique<CountedObjects>();
                                    for (std::size_t i = 0; i < n; ++i) {
                                      counted->objects.push_back(new QELBaseUnknown);
                                    }
                                    return counted;
                                  })
      .objects;
}

const std::vector<std::uint32_t>& ProbeOrder(std::size_t count) {
  return BuiltFor<std::vector<std::uint32_t>>(count, [](std::size_t n) {
    auto order = std::make_unique<std::vector<std::uint32_t>>(n);
    for (std::size_t i = 0; i < n; ++i) {
      (*order)[i] = static_cast<std::uint32_t>(i);
    }
    std::mt19937 random(static_cast<std::mt19937::result_type>(0x0DE20000u + n));
    std::shuffle(order->begin(), order->end(), random);
    return order;
  });
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

namespace {

struct Case {
  std::size_t size;
  std::string table;
  std::string workload;
  std::string contender;
  void (*function)(benchmark::State&, std::size_t);
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

// The position of `name` in the order of first registration.
std::size_t FirstSeen(std::vector<std::string>& seen, const std::string& name) {
  const auto found = std::find(seen.begin(), seen.end(), name);
  if (found != seen.end()) {
    return static_cast<std::size_t>(found - seen.begin());
  }
  seen.push_back(name);
  return seen.size() - 1;
}

void RegisterCasesSideBySide() {
  std::vector<std::string> tables;
  std::vector<std::string> workloads;
  std::vector<Case>& cases = Cases();
  for (const Case& c : cases) {
    FirstSeen(tables, c.table);
    FirstSeen(workloads, c.workload);
  }
  std::stable_sort(cases.begin(), cases.end(), [&](const Case& a, const Case& b) {
    if (a.size != b.size) {
      return a.size < b.size;
    }
    if (a.table != b.table) {
      return FirstSeen(tables, a.table) < FirstSeen(tables, b.table);
    }
    return FirstSeen(workloads, a.workload) < FirstSeen(workloads, b.workload);
  });
  for (const Case& c : cases) {
    const std::string name =
        c.table + "/" + c.workload + "/" + std::to_string(c.size) + "/" + c.contender;
    benchmark::RegisterBenchmark(name.c_str(), c.function, c.size);
  }
  cases.clear();
}

}  // namespace

void Register(const char* table, const char* workload, std::size_t size,
              const std::string& contender, void (*function)(benchmark::State&, std::size_t)) {
  // The address-keyed tables (the pointer tables and the base table) take
  // no string keys: under another key set they would only be timed again.
  const std::string_view name(table);
  if (KeySet() != "generated" &&
      (name.substr(0, std::string_view(kPointerTable).size()) == kPointerTable ||
       name == "base_table")) {
    return;
  }
  Cases().push_back(Case{size, table, workload, contender, function});
}

namespace {

// Every contender at every size, side by side. A peer whose library was
// not found at configure time is left out, and the run's context says so.
bool RegisterEverySize() {
  std::string missing;
#ifndef RDMUTILS_BENCH_WITH_ABSEIL
  missing += " absl::flat_hash_map absl::node_hash_map (libabsl-dev)";
#endif
#ifndef RDMUTILS_BENCH_WITH_QT
  missing += " QHash (qtbase5-dev)";
#endif
#ifndef RDMUTILS_BENCH_WITH_GLIB
  missing += " GHashTable (libglib2.0-dev)";
#endif
  if (!missing.empty()) {
    benchmark::AddCustomContext("peers_skipped", "not found when built:" + missing);
  }
  benchmark::AddCustomContext("key_set", std::string(KeySet()));
  for (const std::size_t size : kSizes) {
    RegisterOurs(size);
    RegisterStd(size);
#ifdef RDMUTILS_BENCH_WITH_ABSEIL
    RegisterAbseil(size);
#endif
#ifdef RDMUTILS_BENCH_WITH_QT
    RegisterQt(size);
#endif
#ifdef RDMUTILS_BENCH_WITH_GLIB
    RegisterGLib(size);
#endif
    RegisterBaseTable(size);
  }
  RegisterCasesSideBySide();
  return true;
}

const bool kRegistered = RegisterEverySize();

}  // namespace
}  // namespace side_bench
