// The base table on its own: QELSysSimpleHashTable::Locate beside
// std::unordered_set::find, both finding heap records by id through the same
// hash and equality functions, then an insert-and-remove churn for
// information.
#include "lookup_data.h"

#include <QELSysSimpleHashTable.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

using lookup_bench::RunInLookupOrder;

struct Record {
  std::uint64_t id;
  std::uint64_t payload;
};

// The callbacks both contenders use: a mix of the id's bits, and id
// equality with the base table's answers (-1 for a missing record).
unsigned int RecordHash(void* item) {
  std::uint64_t bits = static_cast<const Record*>(item)->id;
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDull;
  bits ^= bits >> 33;
  return static_cast<unsigned int>(bits);
}

int RecordCompare(void* a, void* b) {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return static_cast<const Record*>(a)->id == static_cast<const Record*>(b)->id ? 1 : 0;
}

struct RecordHasher {
  std::size_t operator()(Record* record) const { return RecordHash(record); }
};

struct RecordEqual {
  bool operator()(Record* a, Record* b) const { return RecordCompare(a, b) == 1; }
};

using StdRecordSet = std::unordered_set<Record*, RecordHasher, RecordEqual>;

// `count` heap records with distinct seeded ids, and probes: copies of the
// stored records' ids (hits) and ids stored nowhere (misses).
class Records {
public:
  explicit Records(std::size_t count) {
    std::mt19937_64 random(0xB10C0000u + count);
    std::unordered_set<std::uint64_t> seen;
    while (stored_.size() < count) {
      const std::uint64_t id = random();
      if (seen.insert(id).second) {
        stored_.push_back(std::make_unique<Record>(Record{id, id}));
        hits_.push_back(Record{id, 0});
      }
    }
    while (misses_.size() < count) {
      const std::uint64_t id = random();
      if (seen.insert(id).second) {
        misses_.push_back(Record{id, 0});
      }
    }
  }

  std::size_t Count() const { return stored_.size(); }
  Record* Stored(std::size_t i) const { return stored_[i].get(); }
  std::vector<Record>& Probes(bool hit) { return hit ? hits_ : misses_; }

private:
  std::vector<std::unique_ptr<Record>> stored_;
  std::vector<Record> hits_;
  std::vector<Record> misses_;
};

void LibraryLocate(benchmark::State& state, std::size_t count, bool hit) {
  Records records(count);
  QELSysSimpleHashTable table(static_cast<int>(count), RecordHash, RecordCompare);
  for (std::size_t i = 0; i < count; ++i) {
    table.Insert(records.Stored(i));
  }
  std::vector<Record>& probes = records.Probes(hit);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    benchmark::DoNotOptimize(table.Locate(&probes[i]));
  });
}

void StdFind(benchmark::State& state, std::size_t count, bool hit) {
  Records records(count);
  StdRecordSet set;
  for (std::size_t i = 0; i < count; ++i) {
    set.insert(records.Stored(i));
  }
  std::vector<Record>& probes = records.Probes(hit);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    const auto found = set.find(&probes[i]);
    benchmark::DoNotOptimize(found != set.end() ? *found : nullptr);
  });
}

// Churn: each iteration takes one stored record out and inserts it again.
void LibraryChurn(benchmark::State& state, std::size_t count) {
  const Records records(count);
  QELSysSimpleHashTable table(static_cast<int>(count), RecordHash, RecordCompare);
  for (std::size_t i = 0; i < count; ++i) {
    table.Insert(records.Stored(i));
  }
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    table.Remove(records.Stored(i));
    table.Insert(records.Stored(i));
  });
}

void StdChurn(benchmark::State& state, std::size_t count) {
  const Records records(count);
  StdRecordSet set;
  for (std::size_t i = 0; i < count; ++i) {
    set.insert(records.Stored(i));
  }
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    set.erase(records.Stored(i));
    set.insert(records.Stored(i));
  });
}

bool RegisterBaseTableBenchmarks() {
  using lookup_bench::CaseName;
  for (const std::size_t size : lookup_bench::kSizes) {
    for (const bool hit : {true, false}) {
      const char* kind = hit ? "hit" : "miss";
      benchmark::RegisterBenchmark(
          CaseName("BaseLocate", kind, size, "QELSysSimpleHashTable").c_str(), LibraryLocate,
          size, hit);
      benchmark::RegisterBenchmark(
          CaseName("BaseLocate", kind, size, "std::unordered_set").c_str(), StdFind, size, hit);
    }
    benchmark::RegisterBenchmark(
        CaseName("BaseChurn", "remove+insert", size, "QELSysSimpleHashTable").c_str(),
        LibraryChurn, size);
    benchmark::RegisterBenchmark(
        CaseName("BaseChurn", "remove+insert", size, "std::unordered_set").c_str(), StdChurn,
        size);
  }
  return true;
}

const bool kRegistered = RegisterBaseTableBenchmarks();

}  // namespace
