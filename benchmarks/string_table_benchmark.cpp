// String-keyed lookups: QELRDMUnicodeStringHashtable and
// QELRDMInternalUnicodeStringHashtable beside std::unordered_map and std::map
// keyed by std::u16string, on the same keys in the same order, then a
// remove-and-put churn for information.
#include "lookup_data.h"

#include <RDMUtils.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using lookup_bench::RunInLookupOrder;
using lookup_bench::StringKeys;
using lookup_bench::StringKeysFor;

enum class Probe { Hit, Miss };

const char* ProbeName(Probe probe) { return probe == Probe::Hit ? "hit" : "miss"; }

const std::vector<QELUnicodeString>& LibraryProbes(const StringKeys& keys, Probe probe) {
  return probe == Probe::Hit ? keys.storedQel : keys.absentQel;
}

const std::vector<std::u16string>& StdProbes(const StringKeys& keys, Probe probe) {
  return probe == Probe::Hit ? keys.stored : keys.absent;
}

// The tables' counted values, one per key; the creator's references are
// given back when the benchmark ends.
class CountedObjects {
public:
  explicit CountedObjects(std::size_t count) {
    objects_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      objects_.push_back(new QELBaseUnknown);
    }
  }
  ~CountedObjects() {
    for (QELBaseUnknown* object : objects_) {
      object->Release();
    }
  }
  CountedObjects(const CountedObjects&) = delete;
  CountedObjects& operator=(const CountedObjects&) = delete;

  QELBaseUnknown* operator[](std::size_t i) const { return objects_[i]; }

private:
  std::vector<QELBaseUnknown*> objects_;
};

using StdUnorderedObjects = std::unordered_map<std::u16string, QELBaseUnknown*>;
using StdOrderedObjects = std::map<std::u16string, QELBaseUnknown*>;
using StdUnorderedStrings = std::unordered_map<std::u16string, std::u16string>;
using StdOrderedStrings = std::map<std::u16string, std::u16string>;
using StdUnorderedPointers = std::unordered_map<std::u16string, void*>;

// A string table's size hint: the entry count, which the table caps itself.
int Hint(std::size_t count) { return static_cast<int>(count); }

// ContainsKey and GetIUnknown run on tables of counted objects, GetString
// on tables whose values are strings of the keys' shape (the absent keys).

// One counted object under each stored key.
void PutObjects(QELRDMUnicodeStringHashtable& table, const StringKeys& keys,
                const CountedObjects& objects) {
  for (std::size_t i = 0; i < keys.storedQel.size(); ++i) {
    table.PutIUnknown(keys.storedQel[i], objects[i]);
  }
}

template <class Map>
void PutObjects(Map& map, const StringKeys& keys, const CountedObjects& objects) {
  for (std::size_t i = 0; i < keys.stored.size(); ++i) {
    map.emplace(keys.stored[i], objects[i]);
  }
}

void LibraryContainsKey(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  QELRDMUnicodeStringHashtable table(u"benchmark", Hint(count));
  PutObjects(table, keys, objects);
  const std::vector<QELUnicodeString>& probes = LibraryProbes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    benchmark::DoNotOptimize(table.ContainsKey(probes[i]));
  });
}

template <class Map>
void StdContainsKey(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  Map map;
  PutObjects(map, keys, objects);
  const std::vector<std::u16string>& probes = StdProbes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    benchmark::DoNotOptimize(map.find(probes[i]) != map.end());
  });
}

void LibraryGetIUnknown(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  QELRDMUnicodeStringHashtable table(u"benchmark", Hint(count));
  PutObjects(table, keys, objects);
  const std::vector<QELUnicodeString>& probes = LibraryProbes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    QELBaseUnknown* out = nullptr;
    table.GetIUnknown(probes[i], out);
    benchmark::DoNotOptimize(out);
  });
}

// With void* values, also the internal table's GetPointer counterpart.
template <class Map>
void StdGetIUnknown(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  Map map;
  PutObjects(map, keys, objects);
  const std::vector<std::u16string>& probes = StdProbes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    const auto found = map.find(probes[i]);
    auto* out = found != map.end() ? found->second : nullptr;
    benchmark::DoNotOptimize(out);
  });
}

void LibraryGetString(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  QELRDMUnicodeStringHashtable table(u"benchmark", Hint(count));
  for (std::size_t i = 0; i < count; ++i) {
    table.PutString(keys.storedQel[i], keys.absentQel[i]);
  }
  const std::vector<QELUnicodeString>& probes = LibraryProbes(keys, probe);
  QELUnicodeString out;
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    table.GetString(probes[i], out);
    benchmark::DoNotOptimize(out);
  });
}

// The caller's string is reused, as GetString's is, so a hit copies into
// capacity it already has.
template <class Map>
void StdGetString(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  Map map;
  for (std::size_t i = 0; i < count; ++i) {
    map.emplace(keys.stored[i], keys.absent[i]);
  }
  const std::vector<std::u16string>& probes = StdProbes(keys, probe);
  std::u16string out;
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    const auto found = map.find(probes[i]);
    if (found != map.end()) {
      out = found->second;
    } else {
      out.clear();
    }
    benchmark::DoNotOptimize(out);
  });
}

// GetPointer by key on the internal table, whose values are borrowed
// pointers (here the counted objects, untouched).
void LibraryInternalGetPointer(benchmark::State& state, std::size_t count, Probe probe) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  QELRDMInternalUnicodeStringHashtable table(u"benchmark", Hint(count));
  for (std::size_t i = 0; i < count; ++i) {
    table.PutPointer(keys.storedQel[i], objects[i], QELRDMOwnershipBorrowed);
  }
  const std::vector<QELUnicodeString>& probes = LibraryProbes(keys, probe);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    void* out = nullptr;
    table.GetPointer(probes[i], out);
    benchmark::DoNotOptimize(out);
  });
}

// Churn: each iteration removes one stored key and puts it back, so the
// table keeps its size while entries and key copies are freed and made.
void LibraryChurn(benchmark::State& state, std::size_t count) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  QELRDMUnicodeStringHashtable table(u"benchmark", Hint(count));
  PutObjects(table, keys, objects);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    table.RemoveKey(keys.storedQel[i]);
    table.PutIUnknown(keys.storedQel[i], objects[i]);
  });
}

template <class Map>
void StdChurn(benchmark::State& state, std::size_t count) {
  const StringKeys& keys = StringKeysFor(count);
  const CountedObjects objects(count);
  Map map;
  PutObjects(map, keys, objects);
  RunInLookupOrder(state, count, [&](std::uint32_t i) {
    map.erase(keys.stored[i]);
    map.emplace(keys.stored[i], objects[i]);
  });
}

template <class Function>
void Register(const char* operation, const char* kind, std::size_t size, const char* contender,
              Function function) {
  benchmark::RegisterBenchmark(lookup_bench::CaseName(operation, kind, size, contender).c_str(),
                               function, size);
}

template <class Function>
void Register(const char* operation, Probe probe, std::size_t size, const char* contender,
              Function function) {
  benchmark::RegisterBenchmark(
      lookup_bench::CaseName(operation, ProbeName(probe), size, contender).c_str(), function, size,
      probe);
}

bool RegisterStringTableBenchmarks() {
  constexpr const char* kTable = "QELRDMUnicodeStringHashtable";
  constexpr const char* kInternal = "QELRDMInternalUnicodeStringHashtable";
  for (const std::size_t size : lookup_bench::kSizes) {
    for (const Probe probe : {Probe::Hit, Probe::Miss}) {
      Register("StringContainsKey", probe, size, kTable, LibraryContainsKey);
      Register("StringContainsKey", probe, size, "std::unordered_map", StdContainsKey<StdUnorderedObjects>);
      Register("StringContainsKey", probe, size, "std::map", StdContainsKey<StdOrderedObjects>);
      Register("StringGetIUnknown", probe, size, kTable, LibraryGetIUnknown);
      Register("StringGetIUnknown", probe, size, "std::unordered_map", StdGetIUnknown<StdUnorderedObjects>);
      Register("StringGetIUnknown", probe, size, "std::map", StdGetIUnknown<StdOrderedObjects>);
      Register("StringGetString", probe, size, kTable, LibraryGetString);
      Register("StringGetString", probe, size, "std::unordered_map", StdGetString<StdUnorderedStrings>);
      Register("StringGetString", probe, size, "std::map", StdGetString<StdOrderedStrings>);
      Register("StringGetPointer", probe, size, kInternal, LibraryInternalGetPointer);
      Register("StringGetPointer", probe, size, "std::unordered_map", StdGetIUnknown<StdUnorderedPointers>);
    }
    Register("StringChurn", "remove+put", size, kTable, LibraryChurn);
    Register("StringChurn", "remove+put", size, "std::unordered_map", StdChurn<StdUnorderedObjects>);
    Register("StringChurn", "remove+put", size, "std::map", StdChurn<StdOrderedObjects>);
  }
  return true;
}

const bool kRegistered = RegisterStringTableBenchmarks();

}  // namespace
