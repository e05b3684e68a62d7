// What the lookup benchmarks share: seeded keys of realistic lengths, the
// seeded order in which they are looked up, the table sizes, the names that
// put each library lookup beside its standard-container counterpart, and the
// timed loop itself.
#ifndef RDMUTILS_BENCHMARKS_LOOKUP_DATA_H
#define RDMUTILS_BENCHMARKS_LOOKUP_DATA_H

#include <QELUnicodeString.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lookup_bench {

// Entries per table: one that fits in a cache line or two, one that fits in
// the first-level cache, one that spills well past it.
inline constexpr std::size_t kSizes[] = {16, 1024, 65536};

// The keys of one table size, each in the two forms the contenders take:
// `stored` are put in the tables, `absent` are disjoint from them and serve
// the misses. Both forms of a position hold the same text.
struct StringKeys {
  std::vector<std::u16string> stored;
  std::vector<std::u16string> absent;
  std::vector<QELUnicodeString> storedQel;
  std::vector<QELUnicodeString> absentQel;
};

// `count` stored and `count` absent keys of 8 to 40 code units, about half
// under a shared prefix, one in eight holding non-ASCII text (some outside
// the Basic Multilingual Plane). Built once per count and kept.
const StringKeys& StringKeysFor(std::size_t count);

// The positions 0 to count - 1 in a seeded random order, repeated to at least
// 1024 lookups, with a power-of-two length so that the timed loop wraps with
// a mask.
std::vector<std::uint32_t> LookupOrder(std::size_t count);

// "<operation>/<hit|miss|...>/<size>/<contender>": contenders of one case
// sort and print side by side, and a size can be filtered as "/16/".
std::string CaseName(const char* operation, const char* kind, std::size_t size,
                     const char* contender);

// One `operation(position)` per iteration, positions in LookupOrder(count),
// reported as items per second.
template <class Operation>
void RunInLookupOrder(benchmark::State& state, std::size_t count, Operation operation) {
  const std::vector<std::uint32_t> order = LookupOrder(count);
  const std::size_t mask = order.size() - 1;
  std::size_t next = 0;
  for (auto _ : state) {
    operation(order[next]);
    next = (next + 1) & mask;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace lookup_bench

#endif
