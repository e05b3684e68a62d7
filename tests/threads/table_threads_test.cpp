// The tables' thread rule: several threads read one table at once (lookups,
// FindRef, walks, Keys, size, the keys' narrow forms) while others make and
// drop copies of it. Built into every test run, and run under
// ThreadSanitizer by the tsan preset, which reports any race among them.
#include <QELRDMInternalUnicodeStringHashtable.h>
#include <QELRDMPointerHashtable.h>
#include <QELRDMUnicodeStringHashtable.h>

#include <QELListValQELUnicodeString.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kKeys = 48;
constexpr std::size_t kReaders = 4;
constexpr std::size_t kSharers = 2;
constexpr int kReadRounds = 20;
constexpr int kSharerRounds = 200;

// A counted object with the base object's own atomic count.
class Plugin : public QELBaseUnknown {};

// The references held on `object`, read without changing them.
unsigned long ReferencesOf(QELBaseUnknown& object) {
  object.AddRef();
  return object.Release();
}

// Key `i`, non-ASCII so that its narrow form is a real encoding.
std::string KeyText(int i) { return "cl\xC3\xA9-" + std::to_string(i); }
std::string ValueText(int i) { return "valeur " + std::to_string(i) + " \xE2\x82\xAC"; }

// Runs every task on a thread of its own, each released at once by a gate,
// so that they overlap as much as the machine lets them.
void RunTogether(const std::vector<std::function<void()>>& tasks) {
  std::atomic<std::size_t> waiting{tasks.size()};
  std::vector<std::thread> threads;
  threads.reserve(tasks.size());
  for (const auto& task : tasks) {
    threads.emplace_back([&waiting, &task] {
      waiting.fetch_sub(1);
      while (waiting.load() != 0) {
        std::this_thread::yield();
      }
      task();
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

// What one reader saw: how many lookups answered right, and the narrow form
// of each key as the walks met it.
struct ReaderSight {
  int right = 0;
  std::array<const char*, 2 * kKeys> narrowForms{};
};

// The lookups, walks and listings a reader of a string table runs on
// `table`, whose even keys hold string values and odd keys `plugins`.
template <class Table>
void ReadStringTable(const Table& table, const std::vector<Plugin*>& plugins, ReaderSight& sight) {
  for (int round = 0; round < kReadRounds; ++round) {
    for (int i = 0; i < 2 * kKeys; ++i) {
      const std::string key = KeyText(i);
      if (i % 2 == 0) {
        const QELUnicodeString* value = table.FindString(key);
        sight.right += value != nullptr && value->ToUtf8() == ValueText(i) ? 1 : 0;
      } else {
        sight.right +=
            table.template FindRef<Plugin>(key).get() == plugins[static_cast<std::size_t>(i / 2)]
                ? 1
                : 0;
      }
      sight.right += table.Contains(key) ? 1 : 0;
    }
    int walked = 0;
    for (const auto& entry : table) {
      const QELUnicodeString& key = entry.Key();
      const char* narrow = key.CastToCharPtr();
      const int i = std::stoi(std::string(narrow).substr(KeyText(0).size() - 1));
      sight.narrowForms[static_cast<std::size_t>(i)] = narrow;
      ++walked;
    }
    sight.right += walked == 2 * kKeys && table.size() == 2 * kKeys ? 1 : 0;
  }
}

// What every reader must have seen: all lookups right, and each key's one
// narrow form, whichever thread built it.
void ExpectReadersAgree(const std::vector<ReaderSight>& sights) {
  for (const ReaderSight& sight : sights) {
    EXPECT_EQ(sight.right, kReadRounds * (4 * kKeys + 1));
    EXPECT_EQ(sight.narrowForms, sights.front().narrowForms);
  }
  for (const char* narrow : sights.front().narrowForms) {
    EXPECT_NE(narrow, nullptr);
  }
}

// A string table filled as ReadStringTable expects, read by kReaders threads
// while kSharers threads copy it, assign it over copies and drop them. The
// original is dropped by a sharer too, so that the last share may go on any
// thread.
template <class Table>
void ReadWhileOthersShare() {
  std::vector<Plugin*> plugins;
  for (int i = 0; i < kKeys; ++i) {
    plugins.push_back(new Plugin);
  }
  {
    auto original = std::make_unique<Table>("shared", 2 * kKeys);
    for (int i = 0; i < 2 * kKeys; ++i) {
      if (i % 2 == 0) {
        original->Put(KeyText(i).c_str(), QELUnicodeString(std::string_view(ValueText(i))));
      } else {
        original->Put(KeyText(i).c_str(), QELRef<Plugin>(plugins[static_cast<std::size_t>(i / 2)]));
      }
    }
    // Each reader and each sharer holds a copy of its own, as threads handed
    // a table by value do; all of them share the original's entries.
    std::vector<Table> copies(kReaders + kSharers, *original);
    std::vector<ReaderSight> sights(kReaders);
    std::vector<std::function<void()>> tasks;
    for (std::size_t reader = 0; reader < kReaders; ++reader) {
      tasks.emplace_back([&copies, &plugins, &sights, reader] {
        ReadStringTable(copies[reader], plugins, sights[reader]);
      });
    }
    for (std::size_t sharer = 0; sharer < kSharers; ++sharer) {
      tasks.emplace_back([&copies, &original, sharer] {
        const Table& mine = copies[kReaders + sharer];
        Table assigned("assigned", 1);
        for (int round = 0; round < kSharerRounds; ++round) {
          const Table copy(mine);
          assigned = copy;
          assigned = Table("replacement", 1);
        }
        if (sharer == 0) {
          original.reset();
        }
      });
    }
    RunTogether(tasks);
    ExpectReadersAgree(sights);
  }
  // Every copy is gone: the last of them gave each table's reference back.
  for (Plugin* plugin : plugins) {
    EXPECT_EQ(ReferencesOf(*plugin), 1u);
    plugin->Release();
  }
}

TEST(TableThreads, StringTableIsReadByManyWhileOthersCopyAndDropIt) {
  ReadWhileOthersShare<QELRDMUnicodeStringHashtable>();
}

TEST(TableThreads, InternalTableIsReadByManyWhileOthersCopyAndDropIt) {
  ReadWhileOthersShare<QELRDMInternalUnicodeStringHashtable>();
}

// The string table's Keys and the internal table's positions, read by
// several threads at once.
TEST(TableThreads, KeysAndPositionsAreReadByManyAtOnce) {
  QELRDMUnicodeStringHashtable strings("strings", kKeys);
  QELRDMInternalUnicodeStringHashtable internal("internal", kKeys);
  std::array<int, kKeys> blocks{};
  for (int i = 0; i < kKeys; ++i) {
    strings.Put(KeyText(i).c_str(), "value");
    internal.Put(KeyText(i).c_str(), QELBorrowed(&blocks[static_cast<std::size_t>(i)]));
  }
  std::vector<int> right(kReaders);
  std::vector<std::function<void()>> tasks;
  for (std::size_t reader = 0; reader < kReaders; ++reader) {
    tasks.emplace_back([&, reader] {
      for (int round = 0; round < kReadRounds; ++round) {
        QELListValQELUnicodeString keys;
        strings.Keys(keys);
        right[reader] += keys.GetSize() == kKeys ? 1 : 0;
        int met = 0;
        for (int position = 0; position < internal.Size(); ++position) {
          void* value = nullptr;
          std::as_const(internal).GetPointer(position, value);
          met += value >= &blocks.front() && value <= &blocks.back() ? 1 : 0;
        }
        right[reader] += met == kKeys ? 1 : 0;
      }
    });
  }
  RunTogether(tasks);
  for (const int count : right) {
    EXPECT_EQ(count, 2 * kReadRounds);
  }
}

// Fresh strings whose narrow form every reader asks for at once: all of
// them get the one form that is kept, and the forms built beside it are
// freed (the asan preset's leak check sees any that is not).
TEST(TableThreads, ANarrowFormBuiltByManyAtOnceIsOneForm) {
  constexpr std::size_t kStrings = 64;
  std::vector<QELUnicodeString> texts;
  for (std::size_t i = 0; i < kStrings; ++i) {
    texts.emplace_back(std::string_view(ValueText(static_cast<int>(i))));
  }
  std::vector<std::vector<const char*>> seen(kReaders, std::vector<const char*>(kStrings));
  std::vector<std::function<void()>> tasks;
  for (std::size_t reader = 0; reader < kReaders; ++reader) {
    tasks.emplace_back([&texts, &seen, reader] {
      for (std::size_t i = 0; i < kStrings; ++i) {
        seen[reader][i] = std::as_const(texts[i]).CastToCharPtr();
      }
    });
  }
  RunTogether(tasks);
  for (std::size_t i = 0; i < kStrings; ++i) {
    EXPECT_EQ(std::string(seen.front()[i]), ValueText(static_cast<int>(i)));
    for (const auto& reader : seen) {
      EXPECT_EQ(reader[i], seen.front()[i]);
    }
  }
}

// The pointer table cannot be copied: its readers run beside threads that
// take and drop references on its counted values through FindRef.
TEST(TableThreads, PointerTableIsReadByManyWhileOthersTakeAndDropReferences) {
  std::vector<Plugin*> plugins;
  std::array<int, kKeys> keys{};
  QELRDMPointerHashtable table("pointers", 2 * kKeys);
  for (int i = 0; i < kKeys; ++i) {
    plugins.push_back(new Plugin);
    const int* key = &keys[static_cast<std::size_t>(i)];
    table.Put(key, QELRef<Plugin>(plugins.back()));
    table.Put(plugins.back(), QELUnicodeString(std::string_view(ValueText(i))));
  }
  std::vector<int> right(kReaders + kSharers);
  std::vector<std::function<void()>> tasks;
  for (std::size_t reader = 0; reader < kReaders + kSharers; ++reader) {
    tasks.emplace_back([&, reader] {
      const int rounds = reader < kReaders ? kReadRounds : kSharerRounds;
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
          const int* key = &keys[i];
          const QELRef<Plugin> held = table.FindRef<Plugin>(key);
          if (reader >= kReaders) {
            right[reader] += held.get() == plugins[i] ? 1 : 0;
            continue;
          }
          const QELUnicodeString* value = table.FindString(plugins[i]);
          right[reader] +=
              value != nullptr && value->ToUtf8() == ValueText(static_cast<int>(i)) &&
                      std::string(value->CastToCharPtr()) == ValueText(static_cast<int>(i))
                  ? 1
                  : 0;
        }
        if (reader < kReaders) {
          int walked = 0;
          for (const auto& entry : table) {
            walked += entry.Key() != nullptr ? 1 : 0;
          }
          right[reader] += walked == 2 * kKeys && table.size() == 2 * kKeys ? 1 : 0;
        }
      }
    });
  }
  RunTogether(tasks);
  for (std::size_t reader = 0; reader < kReaders + kSharers; ++reader) {
    EXPECT_EQ(right[reader], reader < kReaders ? kReadRounds * (kKeys + 1) : kSharerRounds * kKeys);
  }
  table.Clear();
  for (Plugin* plugin : plugins) {
    EXPECT_EQ(ReferencesOf(*plugin), 1u);
    plugin->Release();
  }
}

}  // namespace
