// Qt's QHash beside every table, used as Qt code uses it: QString keys,
// value() for look-ups (a hit's string is shared, not copied), contains,
// remove, and reserve told the entry count. The keys and string values put
// are fresh copies of the text, as text read from elsewhere would be, so the
// hash owns its strings as the other contenders do.
#include "bench_data.h"

#include <QHash>
#include <QString>

#include <map>

namespace side_bench {
namespace {

QString Copy(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

// The keys as QStrings, position for position, built on first use and
// kept for the run.
struct QtKeys {
  const StringKeys& text;
  std::vector<QString> stored;
  std::vector<QString> absent;
};

const QtKeys& QtKeysFor(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<QtKeys>> built;
  std::unique_ptr<QtKeys>& keys = built[count];
  if (!keys) {
    const StringKeys& text = StringKeysFor(count);
    keys = std::make_unique<QtKeys>(QtKeys{text, {}, {}});
    for (std::size_t i = 0; i < count; ++i) {
      keys->stored.push_back(Copy(text.stored[i]));
      keys->absent.push_back(Copy(text.absent[i]));
    }
  }
  return *keys;
}

int Reserve(std::size_t count) { return static_cast<int>(count); }

class QtStringTable {
public:
  using Keys = QtKeys;
  static const Keys& KeysFor(std::size_t count) { return QtKeysFor(count); }

  explicit QtStringTable(const Keys& keys) : keys_(keys), answers_{keys.stored[0], {}} {
    hash_.reserve(Reserve(keys.stored.size()));
  }

  void Put(std::uint32_t i) {
    hash_.insert(Copy(keys_.text.stored[i]), Copy(keys_.text.stored[keys_.text.next[i]]));
  }
  void Hit(std::uint32_t i) { Get(keys_.stored[i]); }
  void Miss(std::uint32_t i) { Get(keys_.absent[i]); }
  bool Contains(std::uint32_t i) const { return hash_.contains(keys_.stored[i]); }
  void Remove(std::uint32_t i) { hash_.remove(keys_.stored[i]); }
  void Chase() {
    answers_[latest_ ^ 1] = hash_.value(answers_[latest_]);
    latest_ ^= 1;
    benchmark::DoNotOptimize(answers_[latest_]);
  }

private:
  void Get(const QString& key) {
    out_ = hash_.value(key);
    benchmark::DoNotOptimize(out_);
  }

  const Keys& keys_;
  QHash<QString, QString> hash_;
  QString out_;
  QString answers_[2];
  unsigned latest_ = 0;
};

// The string hash looked up as code that copies nothing out does:
// constFind, and a hit's value taken by reference.
class QtStringFinds {
public:
  using Keys = QtKeys;
  static const Keys& KeysFor(std::size_t count) { return QtKeysFor(count); }

  explicit QtStringFinds(const Keys& keys) : keys_(keys) {
    hash_.reserve(Reserve(keys.stored.size()));
  }

  void Put(std::uint32_t i) {
    hash_.insert(Copy(keys_.text.stored[i]), Copy(keys_.text.stored[keys_.text.next[i]]));
  }
  void Hit(std::uint32_t i) const { benchmark::DoNotOptimize(Find(keys_.stored[i])); }
  void Miss(std::uint32_t i) const { benchmark::DoNotOptimize(Find(keys_.absent[i])); }
  bool Contains(std::uint32_t i) const { return hash_.contains(keys_.stored[i]); }

private:
  const QString* Find(const QString& key) const {
    const auto found = hash_.constFind(key);
    return found != hash_.constEnd() ? &found.value() : nullptr;
  }

  const Keys& keys_;
  QHash<QString, QString> hash_;
};

class QtObjectTable {
public:
  using Keys = QtKeys;
  static const Keys& KeysFor(std::size_t count) { return QtKeysFor(count); }

  explicit QtObjectTable(const Keys& keys)
      : keys_(keys), objects_(CountedObjectsFor(keys.stored.size())) {
    hash_.reserve(Reserve(keys.stored.size()));
  }

  void Put(std::uint32_t i) { hash_.insert(Copy(keys_.text.stored[i]), objects_[i]); }
  void Hit(std::uint32_t i) const {
    benchmark::DoNotOptimize(hash_.value(keys_.stored[i], nullptr));
  }
  void Miss(std::uint32_t i) const {
    benchmark::DoNotOptimize(hash_.value(keys_.absent[i], nullptr));
  }

private:
  const Keys& keys_;
  const std::vector<QELBaseUnknown*>& objects_;
  QHash<QString, QELBaseUnknown*> hash_;
};

// Each value is the address of the QString key `next` names.
class QtInternalTable {
public:
  using Keys = QtKeys;
  static const Keys& KeysFor(std::size_t count) { return QtKeysFor(count); }

  explicit QtInternalTable(const Keys& keys) : keys_(keys), current_(&keys.stored[0]) {
    hash_.reserve(Reserve(keys.stored.size()));
  }

  void Put(std::uint32_t i) {
    hash_.insert(Copy(keys_.text.stored[i]), &keys_.stored[keys_.text.next[i]]);
  }
  void Hit(std::uint32_t i) const {
    benchmark::DoNotOptimize(hash_.value(keys_.stored[i], nullptr));
  }
  void Miss(std::uint32_t i) const {
    benchmark::DoNotOptimize(hash_.value(keys_.absent[i], nullptr));
  }
  bool Contains(std::uint32_t i) const { return hash_.contains(keys_.stored[i]); }
  void Remove(std::uint32_t i) { hash_.remove(keys_.stored[i]); }
  void Chase() {
    current_ = static_cast<const QString*>(hash_.value(*current_, nullptr));
    ObserveAnswer(current_);
  }

private:
  const Keys& keys_;
  QHash<QString, const void*> hash_;
  const QString* current_;
};

class QtPointerTable {
public:
  using Keys = AddressKeys;
  static const Keys& KeysFor(std::size_t count) { return AddressKeysFor(count); }

  explicit QtPointerTable(const Keys& keys) : keys_(keys), current_(keys.stored[0]) {
    hash_.reserve(Reserve(keys.stored.size()));
  }

  void Put(std::uint32_t i) { hash_.insert(keys_.stored[i], keys_.stored[keys_.next[i]]); }
  void Hit(std::uint32_t i) const {
    benchmark::DoNotOptimize(hash_.value(keys_.stored[i], nullptr));
  }
  void Miss(std::uint32_t i) const {
    benchmark::DoNotOptimize(hash_.value(keys_.absent[i], nullptr));
  }
  bool Contains(std::uint32_t i) const { return hash_.contains(keys_.stored[i]); }
  void Remove(std::uint32_t i) { hash_.remove(keys_.stored[i]); }
  void Chase() {
    current_ = hash_.value(current_, nullptr);
    ObserveAnswer(current_);
  }

private:
  const Keys& keys_;
  QHash<void*, void*> hash_;
  void* current_;
};

}  // namespace

void RegisterQt(std::size_t size) {
  RegisterAll<QtStringTable>(kStringTable, size, "QHash");
  RegisterLookups<QtObjectTable>(kObjectTable, size, "QHash");
  RegisterAll<QtInternalTable>(kInternalTable, size, "QHash");
  RegisterAll<QtPointerTable>(kPointerTable, size, "QHash");
  RegisterFinds<QtStringFinds>(kFindTable, size, "QHash");
}

}  // namespace side_bench
