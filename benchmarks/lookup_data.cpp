// The lookup benchmarks' seeded keys and lookup orders.
#include "lookup_data.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <unordered_set>

namespace lookup_bench {
namespace {

constexpr char16_t kIdentifierUnits[] =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/";
// Accented Latin, Greek, Cyrillic, Japanese and an emoji (a surrogate pair).
const char16_t* const kNonAsciiPieces[] = {u"é", u"ü", u"ß", u"Ω", u"λ", u"Ж", u"日本", u"東京", u"😀"};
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

std::unique_ptr<StringKeys> MakeStringKeys(std::size_t count) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(0x5EED0000u + count));
  std::unordered_set<std::u16string> seen;
  auto keys = std::make_unique<StringKeys>();
  for (auto* side : {&keys->stored, &keys->absent}) {
    while (side->size() < count) {
      std::u16string key = MakeKey(random);
      if (seen.insert(key).second) {
        side->push_back(std::move(key));
      }
    }
  }
  for (const std::u16string& key : keys->stored) {
    keys->storedQel.emplace_back(key.c_str());
  }
  for (const std::u16string& key : keys->absent) {
    keys->absentQel.emplace_back(key.c_str());
  }
  return keys;
}

}  // namespace

const StringKeys& StringKeysFor(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<StringKeys>> built;
  std::unique_ptr<StringKeys>& keys = built[count];
  if (!keys) {
    keys = MakeStringKeys(count);
  }
  return *keys;
}

std::vector<std::uint32_t> LookupOrder(std::size_t count) {
  std::size_t length = 1024;
  while (length < count) {
    length *= 2;
  }
  std::vector<std::uint32_t> order(length);
  for (std::size_t i = 0; i < length; ++i) {
    order[i] = static_cast<std::uint32_t>(i % count);
  }
  std::mt19937 random(static_cast<std::mt19937::result_type>(0x0DE20000u + count));
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

std::string CaseName(const char* operation, const char* kind, std::size_t size,
                     const char* contender) {
  return std::string(operation) + "/" + kind + "/" + std::to_string(size) + "/" + contender;
}

}  // namespace lookup_bench
