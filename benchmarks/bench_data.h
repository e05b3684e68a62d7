// What every contender of the side-by-side benchmark shares: the table sizes,
// the seeded keys in each form the contenders take, the seeded probe order,
// the heap measure, and the timed workloads, written once for all
// contenders so that each one runs exactly the same loop.
#ifndef RDMUTILS_BENCHMARKS_BENCH_DATA_H
#define RDMUTILS_BENCHMARKS_BENCH_DATA_H

#include <QELBaseUnknown.h>
#include <QELUnicodeString.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace side_bench {

// Entries per table: one that sits in the caches, one that spills past the
// second level, one that spills past the last.
inline constexpr std::size_t kSizes[] = {1000, 100000, 1000000};

// The keys of one table size. `stored` keys are put in the tables, `absent`
// keys (disjoint from them) serve the misses; position i of every form holds
// the same text. `next[i]` is the stored key whose text (or address) is
// stored key i's value: the positions form one cycle through every stored
// key in seeded random order, which the dependent probes follow.
struct StringKeys {
  std::vector<std::u16string> stored;
  std::vector<std::u16string> absent;
  std::vector<QELUnicodeString> storedQel;
  std::vector<QELUnicodeString> absentQel;
  std::vector<std::string> storedUtf8;
  std::vector<std::string> absentUtf8;
  std::vector<std::uint32_t> next;
};

// `count` stored and `count` absent keys of 8 to 40 UTF-16 units, about half
// under a shared prefix, one in eight holding non-ASCII text (some outside
// the Basic Multilingual Plane). Built on first use and kept for the run,
// so that benchmarks may run in any order (random interleaving).
const StringKeys& StringKeysFor(std::size_t count);

// The addresses of distinct heap blocks: `stored` are the keys put in the
// tables, `absent` (allocated between them) the misses, `next` as above.
struct AddressKeys {
  std::vector<void*> stored;
  std::vector<void*> absent;
  std::vector<std::uint32_t> next;
  std::vector<std::unique_ptr<std::uint64_t[]>> blocks;
};

const AddressKeys& AddressKeysFor(std::size_t count);

// `count` counted objects, the values of the object table, kept for the run.
const std::vector<QELBaseUnknown*>& CountedObjectsFor(std::size_t count);

// The positions 0 to count - 1 in seeded random order: the order of every
// probe and remove.
const std::vector<std::uint32_t>& ProbeOrder(std::size_t count);

// Bytes the C heap has handed out and not yet taken back (including its
// per-block overhead), for the heap cost of a filled table.
std::size_t HeapInUse();

// Keeps a dependent probe's answer, kept in a member for the next probe,
// observed through benchmark::DoNotOptimize's read-only form. Its read-write
// form ("+m,r") let g++ 12 drop the store of the answer, so that every
// probe looked up the first key again.
template <class Answer>
void ObserveAnswer(const Answer& answer) {
  benchmark::DoNotOptimize(answer);
}

// The timed workloads. A contender `C` has
//   using Keys = StringKeys or AddressKeys;   static const Keys& KeysFor(n);
//   explicit C(const Keys&);                  an empty table told n entries
//   void Put(i);                              stored key i and its value
//   void Hit(i); void Miss(i);                look up stored / absent key i
//   bool Contains(i); void Remove(i);         on stored key i
//   void Chase();                             a look-up of the previous answer
// Every operation's result goes through benchmark::DoNotOptimize.

// A fill of every stored key into an empty table, repeated; time per put,
// and the heap bytes per entry of a full table as the counter
// "bytes_per_entry".
template <class C>
std::unique_ptr<C> Filled(std::size_t count) {
  auto table = std::make_unique<C>(C::KeysFor(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    table->Put(i);
  }
  return table;
}

// A fill of every stored key into an empty table, repeated; time per put.
// The heap bytes per entry of one full table, measured before the timed
// fills, are the counter "bytes_per_entry".
template <class C>
void Fill(benchmark::State& state, std::size_t count) {
  const typename C::Keys& keys = C::KeysFor(count);
  {
    const std::size_t heapBefore = HeapInUse();
    const std::unique_ptr<C> table = Filled<C>(count);
    state.counters["bytes_per_entry"] =
        static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(count);
  }
  while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(count))) {
    auto table = std::make_unique<C>(keys);
    for (std::uint32_t i = 0; i < count; ++i) {
      table->Put(i);
    }
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
}

// Probes per batch: a whole pass on the smaller tables, a seeded random
// eighth of the keys on the largest.
inline constexpr std::size_t kMaxProbeBatch = std::size_t{1} << 17;

// One operation per iteration on a full table, on the keys in ProbeOrder, in
// batches: the first batch already runs long enough, so that Google
// Benchmark does not refill a large table for each of its trial runs, and
// every key of a pass is probed equally often.
template <class C, class Operation>
void Probe(benchmark::State& state, std::size_t count, Operation operation) {
  const std::unique_ptr<C> table = Filled<C>(count);
  const std::vector<std::uint32_t>& order = ProbeOrder(count);
  const std::size_t batch = count < kMaxProbeBatch ? count : kMaxProbeBatch;
  std::size_t next = 0;
  while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(batch))) {
    for (std::size_t done = 0; done < batch; ++done) {
      operation(*table, order[next]);
      if (++next == count) {
        next = 0;
      }
    }
  }
}

template <class C>
void Hit(benchmark::State& state, std::size_t count) {
  Probe<C>(state, count, [](C& table, std::uint32_t i) { table.Hit(i); });
}

template <class C>
void Miss(benchmark::State& state, std::size_t count) {
  Probe<C>(state, count, [](C& table, std::uint32_t i) { table.Miss(i); });
}

template <class C>
void Contains(benchmark::State& state, std::size_t count) {
  Probe<C>(state, count,
           [](C& table, std::uint32_t i) { benchmark::DoNotOptimize(table.Contains(i)); });
}

// Hits where each key is the previous answer: one look-up's latency, not
// the throughput of independent ones.
template <class C>
void Chase(benchmark::State& state, std::size_t count) {
  Probe<C>(state, count, [](C& table, std::uint32_t) { table.Chase(); });
}

// Every stored key removed from a full table in ProbeOrder, repeated; time
// per remove (the fills between rounds are not timed).
template <class C>
void Remove(benchmark::State& state, std::size_t count) {
  const std::vector<std::uint32_t>& order = ProbeOrder(count);
  C::KeysFor(count);
  while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(count))) {
    state.PauseTiming();
    std::unique_ptr<C> table = Filled<C>(count);
    state.ResumeTiming();
    for (const std::uint32_t i : order) {
      table->Remove(i);
    }
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
}

// A walk over a full table, each entry's value read, repeated; time per
// entry. A contender that can be walked has `void Walk();`, which reads
// every entry once through benchmark::DoNotOptimize.
template <class C>
void Walk(benchmark::State& state, std::size_t count) {
  const std::unique_ptr<C> table = Filled<C>(count);
  while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(count))) {
    table->Walk();
  }
}

// Registers "<table>/<workload>/<size>/<contender>", the name compare.py
// groups by. The benchmarks run in the order of size, table and workload,
// the contenders of one case back to back, so that a change in the
// machine's load falls on all of them alike.
void Register(const char* table, const char* workload, std::size_t size,
              const std::string& contender, void (*function)(benchmark::State&, std::size_t));

// The five workloads of a string- or address-keyed contender, and its fill.
template <class C>
void RegisterAll(const char* table, std::size_t size, const std::string& contender) {
  Register(table, "fill", size, contender, Fill<C>);
  Register(table, "hit", size, contender, Hit<C>);
  Register(table, "miss", size, contender, Miss<C>);
  Register(table, "contains", size, contender, Contains<C>);
  Register(table, "remove", size, contender, Remove<C>);
  Register(table, "chase", size, contender, Chase<C>);
}

// Look-ups alone, for tables whose fill is not comparable: the object
// table's, where ours takes a reference on each object and peers keep the
// plain pointer.
template <class C>
void RegisterLookups(const char* table, std::size_t size, const std::string& contender) {
  Register(table, "hit", size, contender, Hit<C>);
  Register(table, "miss", size, contender, Miss<C>);
}

// The look-ups alone, no answer copied out: hits, misses and hits through
// the membership test, for the tables of finds.
template <class C>
void RegisterFinds(const char* table, std::size_t size, const std::string& contender) {
  Register(table, "hit", size, contender, Hit<C>);
  Register(table, "miss", size, contender, Miss<C>);
  Register(table, "contains", size, contender, Contains<C>);
}

// The tables' names in benchmark names.
inline constexpr const char* kStringTable = "string_table";
inline constexpr const char* kInternalTable = "internal_table";
inline constexpr const char* kPointerTable = "pointer_table";
// The string table holding counted objects, looked up with GetIUnknown.
inline constexpr const char* kObjectTable = "string_table_objects";
// The other two tables holding counted objects, for the typed FindRef beside
// GetIUnknown.
inline constexpr const char* kInternalObjectTable = "internal_table_objects";
inline constexpr const char* kPointerObjectTable = "pointer_table_objects";
// The string table's finds that copy nothing out (our FindString, each
// peer's own no-copy find), by UTF-16 keys, and by UTF-8 keys.
inline constexpr const char* kFindTable = "string_table_find";
inline constexpr const char* kUtf8FindTable = "string_table_utf8";

// The contenders, one registration function per library, each registering
// every table it stands beside at `size`.
void RegisterOurs(std::size_t size);
void RegisterStd(std::size_t size);
void RegisterAbseil(std::size_t size);
void RegisterQt(std::size_t size);
void RegisterGLib(std::size_t size);
// The base table's index alone, beside std::unordered_set.
void RegisterBaseTable(std::size_t size);

}  // namespace side_bench

#endif
