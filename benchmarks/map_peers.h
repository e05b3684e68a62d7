// Contenders for the maps with the standard library's interface
// (std::unordered_map and Abseil's maps), used as their users use them:
// keys and string values copied into the map, look-ups with find, a hit's
// string copied into a reused output (as GetString does), removes with
// erase, and every map told its entry count up front with reserve, as our
// tables are by their capacity hint.
#ifndef RDMUTILS_BENCHMARKS_MAP_PEERS_H
#define RDMUTILS_BENCHMARKS_MAP_PEERS_H

#include "bench_data.h"

#include <functional>
#include <string>
#include <string_view>

namespace side_bench {

template <template <class, class, class...> class Map>
class MapStringTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit MapStringTable(const Keys& keys) : keys_(keys), answers_{keys.stored[0], {}} {
    map_.reserve(keys.stored.size());
  }

  void Put(std::uint32_t i) { map_.emplace(keys_.stored[i], keys_.stored[keys_.next[i]]); }
  void Hit(std::uint32_t i) { Get(keys_.stored[i], out_); }
  void Miss(std::uint32_t i) { Get(keys_.absent[i], out_); }
  bool Contains(std::uint32_t i) const { return map_.find(keys_.stored[i]) != map_.end(); }
  void Remove(std::uint32_t i) { map_.erase(keys_.stored[i]); }
  void Chase() {
    Get(answers_[latest_], answers_[latest_ ^ 1]);
    latest_ ^= 1;
  }

private:
  void Get(const std::u16string& key, std::u16string& out) const {
    const auto found = map_.find(key);
    if (found != map_.end()) {
      out = found->second;
    } else {
      out.clear();
    }
    benchmark::DoNotOptimize(out);
  }

  const Keys& keys_;
  Map<std::u16string, std::u16string> map_;
  std::u16string out_;
  std::u16string answers_[2];
  unsigned latest_ = 0;
};

// String keys to the counted objects, kept as plain pointers.
template <template <class, class, class...> class Map>
class MapObjectTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit MapObjectTable(const Keys& keys)
      : keys_(keys), objects_(CountedObjectsFor(keys.stored.size())) {
    map_.reserve(keys.stored.size());
  }

  void Put(std::uint32_t i) { map_.emplace(keys_.stored[i], objects_[i]); }
  void Hit(std::uint32_t i) const { Get(keys_.stored[i]); }
  void Miss(std::uint32_t i) const { Get(keys_.absent[i]); }

private:
  void Get(const std::u16string& key) const {
    const auto found = map_.find(key);
    QELBaseUnknown* out = found != map_.end() ? found->second : nullptr;
    benchmark::DoNotOptimize(out);
  }

  const Keys& keys_;
  const std::vector<QELBaseUnknown*>& objects_;
  Map<std::u16string, QELBaseUnknown*> map_;
};

// String keys to untyped pointers: each value is the address of the key
// `next` names, in this contender's own key form.
template <template <class, class, class...> class Map>
class MapInternalTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit MapInternalTable(const Keys& keys) : keys_(keys), current_(&keys.stored[0]) {
    map_.reserve(keys.stored.size());
  }

  void Put(std::uint32_t i) { map_.emplace(keys_.stored[i], &keys_.stored[keys_.next[i]]); }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.stored[i])); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.absent[i])); }
  bool Contains(std::uint32_t i) const { return map_.find(keys_.stored[i]) != map_.end(); }
  void Remove(std::uint32_t i) { map_.erase(keys_.stored[i]); }
  void Chase() {
    current_ = static_cast<const std::u16string*>(Get(*current_));
    ObserveAnswer(current_);
  }

private:
  const void* Get(const std::u16string& key) const {
    const auto found = map_.find(key);
    return found != map_.end() ? found->second : nullptr;
  }

  const Keys& keys_;
  Map<std::u16string, const void*> map_;
  const std::u16string* current_;
};

template <template <class, class, class...> class Map>
class MapPointerTable {
public:
  using Keys = AddressKeys;
  static const Keys& KeysFor(std::size_t count) { return AddressKeysFor(count); }

  explicit MapPointerTable(const Keys& keys) : keys_(keys), current_(keys.stored[0]) {
    map_.reserve(keys.stored.size());
  }

  void Put(std::uint32_t i) { map_.emplace(keys_.stored[i], keys_.stored[keys_.next[i]]); }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.stored[i])); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.absent[i])); }
  bool Contains(std::uint32_t i) const { return map_.find(keys_.stored[i]) != map_.end(); }
  void Remove(std::uint32_t i) { map_.erase(keys_.stored[i]); }
  void Chase() {
    current_ = Get(current_);
    ObserveAnswer(current_);
  }

private:
  void* Get(void* key) const {
    const auto found = map_.find(key);
    return found != map_.end() ? found->second : nullptr;
  }

  const Keys& keys_;
  Map<void*, void*> map_;
  void* current_;
};

// String keys to string values, looked up as code that copies nothing out
// does: find, and a hit's value taken by reference.
template <template <class, class, class...> class Map>
class MapStringFinds {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit MapStringFinds(const Keys& keys) : keys_(keys) { map_.reserve(keys.stored.size()); }

  void Put(std::uint32_t i) { map_.emplace(keys_.stored[i], keys_.stored[keys_.next[i]]); }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Find(keys_.stored[i])); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Find(keys_.absent[i])); }
  bool Contains(std::uint32_t i) const { return map_.find(keys_.stored[i]) != map_.end(); }

private:
  const std::u16string* Find(const std::u16string& key) const {
    const auto found = map_.find(key);
    return found != map_.end() ? &found->second : nullptr;
  }

  const Keys& keys_;
  Map<std::u16string, std::u16string> map_;
};

// The standard hash of UTF-8 text, taking a view, so that a map of
// std::string keys is looked up by std::string_view without a copy.
struct Utf8ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// UTF-8 keys to UTF-8 values in `Map` (a map of std::string keys that takes
// a lookup by the view `View`), found by a view, the value taken by
// reference.
template <class Map, class View = std::string_view>
class MapUtf8Finds {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit MapUtf8Finds(const Keys& keys) : keys_(keys) { map_.reserve(keys.stored.size()); }

  void Put(std::uint32_t i) { map_.emplace(keys_.storedUtf8[i], keys_.storedUtf8[keys_.next[i]]); }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Find(keys_.storedUtf8[i])); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Find(keys_.absentUtf8[i])); }
  bool Contains(std::uint32_t i) const {
    return map_.find(View(keys_.storedUtf8[i])) != map_.end();
  }

private:
  const std::string* Find(View key) const {
    const auto found = map_.find(key);
    return found != map_.end() ? &found->second : nullptr;
  }

  const Keys& keys_;
  Map map_;
};

// Every table beside one map template.
template <template <class, class, class...> class Map>
void RegisterMap(std::size_t size, const std::string& name) {
  RegisterAll<MapStringTable<Map>>(kStringTable, size, name);
  RegisterLookups<MapObjectTable<Map>>(kObjectTable, size, name);
  RegisterAll<MapInternalTable<Map>>(kInternalTable, size, name);
  RegisterAll<MapPointerTable<Map>>(kPointerTable, size, name);
  RegisterFinds<MapStringFinds<Map>>(kFindTable, size, name);
}

}  // namespace side_bench

#endif
