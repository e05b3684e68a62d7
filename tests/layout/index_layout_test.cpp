// A plugin whose inline lookups were compiled with another index layout than
// the libraries keep is stopped, with a report through QELFatalError, as it
// is loaded: before it looks into a table made elsewhere, and before its own
// first table, rather than missing keys without a word. The same plugin
// built with the libraries' own layout loads and finds every key.
#include <QELRDMUnicodeStringHashtable.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kKeys = 100;

using CountFoundKeys = int (*)(const QELRDMUnicodeStringHashtable&, int);
using CountFoundInOwnPointerTable = int (*)(int);

// The plugin's function `name`, loaded from `path`; the plugin stays loaded.
template <class Function>
Function Load(const char* path, const char* name) {
  void* plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    ADD_FAILURE() << dlerror();
    return nullptr;
  }
  return reinterpret_cast<Function>(dlsym(plugin, name));
}

QELRDMUnicodeStringHashtable TableOfKeys() {
  QELRDMUnicodeStringHashtable table("made here", kKeys);
  for (int i = 0; i < kKeys; ++i) {
    table.Put(("key-" + std::to_string(i)).c_str(), "value");
  }
  return table;
}

constexpr const char* kReport = "the index layout compiled into its owner is not this library's";

TEST(IndexLayout, APluginOfTheLibrariesLayoutFindsEveryKey) {
  const QELRDMUnicodeStringHashtable table = TableOfKeys();
  const auto count = Load<CountFoundKeys>(RDMUTILS_SAME_LAYOUT_PLUGIN, "CountFoundKeys");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(table, kKeys), kKeys);
  const auto own =
      Load<CountFoundInOwnPointerTable>(RDMUTILS_SAME_LAYOUT_PLUGIN, "CountFoundInOwnPointerTable");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own(kKeys), kKeys);
}

// Should the plugin load, the child prints what it found and ends normally,
// which the death test counts as a failure.
TEST(IndexLayoutDeathTest, APluginOfAnotherLayoutIsStoppedBeforeItLooksIntoATableMadeElsewhere) {
  const QELRDMUnicodeStringHashtable table = TableOfKeys();
  EXPECT_EXIT(
      {
        const auto count = Load<CountFoundKeys>(RDMUTILS_OTHER_LAYOUT_PLUGIN, "CountFoundKeys");
        std::fprintf(stderr, "found %d of %d\n", count != nullptr ? count(table, kKeys) : -1,
                     kKeys);
        std::exit(0);
      },
      testing::KilledBySignal(SIGABRT), kReport);
}

TEST(IndexLayoutDeathTest, APluginOfAnotherLayoutIsStoppedBeforeItsFirstPointerTable) {
  EXPECT_EXIT(
      {
        const auto own = Load<CountFoundInOwnPointerTable>(RDMUTILS_OTHER_LAYOUT_PLUGIN,
                                                           "CountFoundInOwnPointerTable");
        std::fprintf(stderr, "found %d of %d\n", own != nullptr ? own(kKeys) : -1, kKeys);
        std::exit(0);
      },
      testing::KilledBySignal(SIGABRT), kReport);
}

}  // namespace
