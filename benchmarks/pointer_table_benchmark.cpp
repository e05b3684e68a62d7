// Address-keyed lookups: QELRDMPointerHashtable::GetPointer beside
// std::unordered_map<void*, void*>::find on the addresses of heap blocks,
// then a remove-and-put churn for information.
#include "lookup_data.h"

#include <RDMUtils.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using lookup_bench::RunInLookupOrder;

// Heap blocks whose addresses are the keys: `stored` are put in the tables
// with their `values`, `absent` (allocated in between) are the misses.
class AddressKeys {
public:
  explicit AddressKeys(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      stored_.push_back(Address(storedBlocks_));
      values_.push_back(Address(valueBlocks_));
      absent_.push_back(Address(absentBlocks_));
    }
  }

  const std::vector<void*>& Stored() const { return stored_; }
  const std::vector<void*>& Values() const { return values_; }
  const std::vector<void*>& Absent() const { return absent_; }

private:
  using Block = std::array<std::uint64_t, 4>;

  static void* Address(std::vector<std::unique_ptr<Block>>& blocks) {
    blocks.push_back(std::make_unique<Block>());
    return blocks.back().get();
  }

  std::vector<std::unique_ptr<Block>> storedBlocks_;
  std::vector<std::unique_ptr<Block>> valueBlocks_;
  std::vector<std::unique_ptr<Block>> absentBlocks_;
  std::vector<void*> stored_;
  std::vector<void*> values_;
  std::vector<void*> absent_;
};

enum class Probe { Hit, Miss };

const std::vector<void*>& Probes(const AddressKeys& keys, Probe probe) {
  return probe == Probe::Hit ? keys.Stored() : keys.Absent();
}

void Fill(QELRDMPointerHashtable& table, const AddressKeys& keys) {
  for (std::size_t i = 0; i < keys.Stored().size(); ++i) {
    table.PutPointer(keys.Stored()[i], QELRDMOwnershipBorrowed, keys.Values()[i],
                     QELRDMOwnershipBorrowed);
  }
}

std::unordered_map<void*, void*> StdFilled(const AddressKeys& keys) {
  std::unordered_map<void*, void*> map;
  for (std::size_t i = 0; i < keys.Stored().size(); ++i) {
    map.emplace(keys.Stored()[i], keys.Values()[i]);
  }
  return map;
}

void LibraryGetPointer(benchmark::State& state, std::size_t count, Probe probe) {
  const AddressKeys keys(count);
  QELRDMPointerHashtable table("benchmark", static_cast<int>(count));
  Fill(table, keys);
  const std::vector<void*>& probes = Probes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    void* out = nullptr;
    table.GetPointer(probes[i], out);
    benchmark::DoNotOptimize(out);
  });
}

void StdGetPointer(benchmark::State& state, std::size_t count, Probe probe) {
  const AddressKeys keys(count);
  const std::unordered_map<void*, void*> map = StdFilled(keys);
  const std::vector<void*>& probes = Probes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    const auto found = map.find(probes[i]);
    void* out = found != map.end() ? found->second : nullptr;
    benchmark::DoNotOptimize(out);
  });
}

// Churn: each iteration removes one stored key and puts it back.
void LibraryChurn(benchmark::State& state, std::size_t count) {
  const AddressKeys keys(count);
  QELRDMPointerHashtable table("benchmark", static_cast<int>(count));
  Fill(table, keys);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    table.RemoveKey(keys.Stored()[i]);
    table.PutPointer(keys.Stored()[i], QELRDMOwnershipBorrowed, keys.Values()[i],
                     QELRDMOwnershipBorrowed);
  });
}

void StdChurn(benchmark::State& state, std::size_t count) {
  const AddressKeys keys(count);
  std::unordered_map<void*, void*> map = StdFilled(keys);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    map.erase(keys.Stored()[i]);
    map.emplace(keys.Stored()[i], keys.Values()[i]);
  });
}

bool RegisterPointerTableBenchmarks() {
  using lookup_bench::CaseName;
  for (const std::size_t size : lookup_bench::kSizes) {
    for (const Probe probe : {Probe::Hit, Probe::Miss}) {
      const char* kind = probe == Probe::Hit ? "hit" : "miss";
      benchmark::RegisterBenchmark(
          CaseName("PointerGetPointer", kind, size, "QELRDMPointerHashtable").c_str(),
          LibraryGetPointer, size, probe);
      benchmark::RegisterBenchmark(
          CaseName("PointerGetPointer", kind, size, "std::unordered_map").c_str(), StdGetPointer,
          size, probe);
    }
    benchmark::RegisterBenchmark(
        CaseName("PointerChurn", "remove+put", size, "QELRDMPointerHashtable").c_str(),
        LibraryChurn, size);
    benchmark::RegisterBenchmark(
        CaseName("PointerChurn", "remove+put", size, "std::unordered_map").c_str(), StdChurn, size);
  }
  return true;
}

const bool kRegistered = RegisterPointerTableBenchmarks();

}  // namespace
