// What ends a walk, in every build type: each change of the walked table
// (through it or through a copy that shares it), an assignment over it and
// a move from or into it stop the walk at its next step with the fatal
// error's message; lookups, copies, assigning the table elsewhere and Clone
// out of it let the walk go on.
#include "CountingObject.h"
#include "TableName.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The three tables behind one face: a key from a number, and a typed put.
template <class Table>
struct Keyed {
  static std::string Key(int i) { return "key " + std::to_string(i); }
  static void Put(Table& table, int i) { table.Put(QELUnicodeString(Key(i).c_str()), "value"); }
};
template <>
struct Keyed<QELRDMPointerHashtable> {
  static int slots[16];
  static const int* Key(int i) { return &slots[i]; }
  static void Put(QELRDMPointerHashtable& table, int i) { table.Put(Key(i), "value"); }
};
int Keyed<QELRDMPointerHashtable>::slots[16];

// A table of three entries with room for the steps below; `other` is a
// second table of two entries, and `sharer` (string tables) shares `table`.
template <class Table>
struct Scene {
  Scene() {
    for (int i = 0; i < 3; ++i) {
      Keyed<Table>::Put(*table, i);
    }
    for (int i = 10; i < 12; ++i) {
      Keyed<Table>::Put(*other, i);
    }
    if constexpr (std::is_copy_constructible_v<Table>) {
      sharer = std::make_unique<Table>(*table);
    }
  }
  std::unique_ptr<Table> table = std::make_unique<Table>("walked", 8);
  std::unique_ptr<Table> other = std::make_unique<Table>("other", 8);
  std::unique_ptr<Table> sharer;
};

template <class Table>
using Step = std::function<void(Scene<Table>&)>;

template <class Table>
struct Case {
  const char* name;
  Step<Table> step;
};

// Walks the scene's table, taking `step` at the first entry, and reads on.
template <class Table>
void WalkTaking(Scene<Table>& scene, const Step<Table>& step) {
  bool taken = false;
  int met = 0;
  for (const auto& entry : *scene.table) {
    ++met;
    static_cast<void>(entry.Object());
    if (!taken) {
      taken = true;
      step(scene);
    }
  }
  // Reached only by a walk that went on: it met every entry once.
  EXPECT_EQ(met, 3);
}

// The steps that end a walk, on every table.
template <class Table>
std::vector<Case<Table>> StepsThatEndTheWalk() {
  using K = Keyed<Table>;
  std::vector<Case<Table>> steps = {
      {"a put of a new key", [](Scene<Table>& s) { K::Put(*s.table, 5); }},
      {"a put that replaces", [](Scene<Table>& s) { K::Put(*s.table, 1); }},
      // Each change moves the walk's mark on: two never cancel out.
      {"a put of a new key, then one that replaces",
       [](Scene<Table>& s) {
         K::Put(*s.table, 5);
         K::Put(*s.table, 1);
       }},
      {"a remove", [](Scene<Table>& s) { s.table->RemoveKey(K::Key(0)); }},
      {"a remove of another entry", [](Scene<Table>& s) { s.table->RemoveKey(K::Key(2)); }},
      {"a clear", [](Scene<Table>& s) { s.table->Clear(); }},
      {"RemoveIf", [](Scene<Table>& s) { s.table->RemoveIf([](const auto&) { return true; }); }},
      {"a move from the table", [](Scene<Table>& s) { Table taken(std::move(*s.table)); }},
      {"a move into the table", [](Scene<Table>& s) { *s.table = std::move(*s.other); }},
  };
  if constexpr (std::is_copy_assignable_v<Table>) {
    steps.push_back({"a put through a copy", [](Scene<Table>& s) { K::Put(*s.sharer, 7); }});
    steps.push_back({"an assignment over the table, whose entries a copy keeps",
                     [](Scene<Table>& s) { *s.table = *s.other; }});
    steps.push_back({"an assignment over the table, its last sharer", [](Scene<Table>& s) {
                       s.sharer.reset();
                       *s.table = *s.other;
                     }});
    steps.push_back({"an assignment over the table, then a put into it", [](Scene<Table>& s) {
                       s.sharer.reset();
                       *s.table = *s.other;
                       *s.table = Table("new", 8);
                       for (int i = 0; i < 3; ++i) {
                         K::Put(*s.table, i);
                       }
                     }});
  }
  if constexpr (std::is_same_v<Table, QELRDMUnicodeStringHashtable>) {
    steps.push_back({"a Clone into the table", [](Scene<Table>& s) { s.other->Clone(*s.table); }});
  }
  return steps;
}

// The steps that leave a walk going on.
template <class Table>
std::vector<Case<Table>> StepsThatLetTheWalkGoOn() {
  using K = Keyed<Table>;
  std::vector<Case<Table>> steps = {
      {"lookups",
       [](const Scene<Table>& s) {
         EXPECT_TRUE(s.table->Contains(K::Key(1)));
         EXPECT_NE(s.table->FindString(K::Key(2)), nullptr);
         EXPECT_EQ(s.table->size(), 3u);
       }},
      {"a walk of its own",
       [](const Scene<Table>& s) {
         int met = 0;
         for (const auto& entry : *s.table) {
           static_cast<void>(entry);
           ++met;
         }
         EXPECT_EQ(met, 3);
       }},
      {"a remove of an absent key", [](Scene<Table>& s) { s.table->RemoveKey(K::Key(9)); }},
      {"a change of another table", [](Scene<Table>& s) { s.other->Clear(); }},
  };
  if constexpr (std::is_copy_assignable_v<Table>) {
    steps.push_back({"a copy made and dropped", [](Scene<Table>& s) { Table copy(*s.table); }});
    steps.push_back(
        {"the table assigned to another", [](Scene<Table>& s) { *s.other = *s.table; }});
    steps.push_back({"a copy assigned over", [](Scene<Table>& s) { *s.sharer = *s.other; }});
  }
  if constexpr (std::is_same_v<Table, QELRDMUnicodeStringHashtable>) {
    steps.push_back(
        {"a Clone out of the table", [](Scene<Table>& s) { s.table->Clone(*s.other); }});
    steps.push_back({"Keys", [](Scene<Table>& s) {
                       QELListValQELUnicodeString keys;
                       s.table->Keys(keys);
                     }});
  }
  return steps;
}

template <class Table>
class WalkEnd : public testing::Test {};

using Tables = testing::Types<QELRDMUnicodeStringHashtable, QELRDMInternalUnicodeStringHashtable,
                              QELRDMPointerHashtable>;
TYPED_TEST_SUITE(WalkEnd, Tables, TableName);

TYPED_TEST(WalkEnd, StepsThatLeaveTheTableAsItWasLetTheWalkGoOn) {
  for (const auto& [name, step] : StepsThatLetTheWalkGoOn<TypeParam>()) {
    SCOPED_TRACE(name);
    Scene<TypeParam> scene;
    WalkTaking(scene, step);
  }
}

#if GTEST_HAS_DEATH_TEST
TYPED_TEST(WalkEnd, EveryChangeStopsTheWalkAtItsNextStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [name, step] : StepsThatEndTheWalk<TypeParam>()) {
    SCOPED_TRACE(name);
    EXPECT_DEATH(
        {
          Scene<TypeParam> scene;
          WalkTaking(scene, step);
        },
        "a put, remove or clear on the table ended this walk");
  }
}

// An iterator kept past the change stops at its next read, whether it moved
// on first or not.
TYPED_TEST(WalkEnd, AnIteratorKeptPastAChangeStopsOnItsNextUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Scene<TypeParam> scene;
        auto walk = scene.table->begin();
        Keyed<TypeParam>::Put(*scene.table, 6);
        static_cast<void>(walk->Object());
      },
      "ended this walk");
  EXPECT_DEATH(
      {
        Scene<TypeParam> scene;
        auto walk = scene.table->begin();
        scene.table->Clear();
        ++walk;
        static_cast<void>(*walk);
      },
      "ended this walk");
}

// The report goes through QELFatalError, to whatever handler is installed,
// and the process ends even when the handler returns.
void ReportOnStandardError(const char* message, const char*, const char*, const char*,
                           const char* file, int) {
  std::fprintf(stderr, "handler saw [%s] from a file %s\n", message,
               file != nullptr && *file != '\0' ? "named" : "unnamed");
}

TEST(WalkEndReport, GoesThroughTheFatalErrorHandlerAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QELSetFatalErrorHandler(&ReportOnStandardError);
        QELRDMPointerHashtable table(4);
        int keys[2] = {};
        table.Put(&keys[0], "a");
        table.Put(&keys[1], "b");
        for (const auto& entry : table) {
          table.RemoveKey(entry.Key());  // RemoveIf is the way to do this
        }
      },
      "handler saw \\[a put, remove or clear on the table ended this walk\\] from a file named");
}
#endif

}  // namespace
