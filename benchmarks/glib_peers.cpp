// GLib's GHashTable beside every table, used as GLib code uses it: UTF-8
// keys with g_str_hash and g_str_equal, keys and string values copied with
// g_strdup and freed by the table, look-ups answering the stored pointer,
// and plain addresses with g_direct_hash. GHashTable has no capacity hint.
#include "bench_data.h"

#include <glib.h>

namespace side_bench {
namespace {

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

gpointer Untyped(const void* pointer) { return const_cast<void*>(pointer); }

class GLibStringTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit GLibStringTable(const Keys& keys)
      : keys_(keys),
        table_(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)),
        current_(keys.storedUtf8[0].c_str()) {}

  void Put(std::uint32_t i) {
    g_hash_table_insert(table_.get(), g_strdup(keys_.storedUtf8[i].c_str()),
                        g_strdup(keys_.storedUtf8[keys_.next[i]].c_str()));
  }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.storedUtf8[i].c_str())); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.absentUtf8[i].c_str())); }
  bool Contains(std::uint32_t i) const {
    return g_hash_table_contains(table_.get(), keys_.storedUtf8[i].c_str()) != FALSE;
  }
  void Remove(std::uint32_t i) { g_hash_table_remove(table_.get(), keys_.storedUtf8[i].c_str()); }
  void Chase() {
    current_ = Get(current_);
    ObserveAnswer(current_);
  }

private:
  const char* Get(const char* key) const {
    return static_cast<const char*>(g_hash_table_lookup(table_.get(), key));
  }

  const Keys& keys_;
  HashTablePtr table_;
  const char* current_;
};

class GLibObjectTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit GLibObjectTable(const Keys& keys)
      : keys_(keys),
        objects_(CountedObjectsFor(keys.stored.size())),
        table_(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr)) {}

  void Put(std::uint32_t i) {
    g_hash_table_insert(table_.get(), g_strdup(keys_.storedUtf8[i].c_str()), objects_[i]);
  }
  void Hit(std::uint32_t i) const { Get(keys_.storedUtf8[i].c_str()); }
  void Miss(std::uint32_t i) const { Get(keys_.absentUtf8[i].c_str()); }

private:
  void Get(const char* key) const {
    auto* out = static_cast<QELBaseUnknown*>(g_hash_table_lookup(table_.get(), key));
    benchmark::DoNotOptimize(out);
  }

  const Keys& keys_;
  const std::vector<QELBaseUnknown*>& objects_;
  HashTablePtr table_;
};

// Each value is the UTF-8 key `next` names, borrowed from the key set.
class GLibInternalTable {
public:
  using Keys = StringKeys;
  static const Keys& KeysFor(std::size_t count) { return StringKeysFor(count); }

  explicit GLibInternalTable(const Keys& keys)
      : keys_(keys),
        table_(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr)),
        current_(keys.storedUtf8[0].c_str()) {}

  void Put(std::uint32_t i) {
    g_hash_table_insert(table_.get(), g_strdup(keys_.storedUtf8[i].c_str()),
                        Untyped(keys_.storedUtf8[keys_.next[i]].c_str()));
  }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.storedUtf8[i].c_str())); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.absentUtf8[i].c_str())); }
  bool Contains(std::uint32_t i) const {
    return g_hash_table_contains(table_.get(), keys_.storedUtf8[i].c_str()) != FALSE;
  }
  void Remove(std::uint32_t i) { g_hash_table_remove(table_.get(), keys_.storedUtf8[i].c_str()); }
  void Chase() {
    current_ = static_cast<const char*>(Get(current_));
    ObserveAnswer(current_);
  }

private:
  gpointer Get(const char* key) const { return g_hash_table_lookup(table_.get(), key); }

  const Keys& keys_;
  HashTablePtr table_;
  const char* current_;
};

class GLibPointerTable {
public:
  using Keys = AddressKeys;
  static const Keys& KeysFor(std::size_t count) { return AddressKeysFor(count); }

  explicit GLibPointerTable(const Keys& keys)
      : keys_(keys),
        table_(g_hash_table_new(g_direct_hash, g_direct_equal)),
        current_(keys.stored[0]) {}

  void Put(std::uint32_t i) {
    g_hash_table_insert(table_.get(), keys_.stored[i], keys_.stored[keys_.next[i]]);
  }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.stored[i])); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Get(keys_.absent[i])); }
  bool Contains(std::uint32_t i) const {
    return g_hash_table_contains(table_.get(), keys_.stored[i]) != FALSE;
  }
  void Remove(std::uint32_t i) { g_hash_table_remove(table_.get(), keys_.stored[i]); }
  void Chase() {
    current_ = Get(current_);
    ObserveAnswer(current_);
  }

private:
  gpointer Get(gconstpointer key) const { return g_hash_table_lookup(table_.get(), key); }

  const Keys& keys_;
  HashTablePtr table_;
  gpointer current_;
};

}  // namespace

void RegisterGLib(std::size_t size) {
  RegisterAll<GLibStringTable>(kStringTable, size, "GHashTable");
  RegisterLookups<GLibObjectTable>(kObjectTable, size, "GHashTable");
  RegisterAll<GLibInternalTable>(kInternalTable, size, "GHashTable");
  RegisterAll<GLibPointerTable>(kPointerTable, size, "GHashTable");
  // g_hash_table_lookup copies nothing out and takes UTF-8 keys: one
  // contender of both tables of finds.
  RegisterFinds<GLibStringTable>(kFindTable, size, "GHashTable");
  RegisterFinds<GLibStringTable>(kUtf8FindTable, size, "GHashTable");
}

}  // namespace side_bench
