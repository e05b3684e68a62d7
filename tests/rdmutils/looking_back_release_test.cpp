// Releases that look back into their own table: a counted object whose
// Release reads the table, stores into it or clears it, on every path that
// releases (RemoveKey, replacement, Clear, destruction, Clear from inside a
// Release). The table must be consistent at each Release: the released
// entry already gone, the others either all there (one entry leaves) or all
// gone (every entry leaves), and what a Release stores kept. The sanitizer
// runs catch any read of a freed entry; the counts catch leaks and
// double releases.
#include "CountingObject.h"
#include "LookingBackObject.h"

#include <RDMUtils.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

enum class Path { RemoveKey, Replacement, Clear, Destruction, ClearFromARelease };
enum class Action { Read, Put, Clear };

const char* NameOf(Path path) {
  switch (path) {
    case Path::RemoveKey: return "RemoveKey";
    case Path::Replacement: return "replacement";
    case Path::Clear: return "Clear";
    case Path::Destruction: return "destruction";
    case Path::ClearFromARelease: return "Clear from a Release";
  }
  return "?";
}
const char* NameOf(Action action) {
  switch (action) {
    case Action::Read: return "reads";
    case Action::Put: return "puts";
    case Action::Clear: return "clears";
  }
  return "?";
}

// The three tables behind one face: a watched entry whose release looks
// back, a neighbour that holds a string, and a counted neighbour.
template <class Table>
struct Ops;

template <>
struct Ops<QELRDMUnicodeStringHashtable> {
  static void PutWatched(QELRDMUnicodeStringHashtable& t, LookingBackObject& o, int) {
    t.PutIUnknown("watched", &o);
  }
  static void Replace(QELRDMUnicodeStringHashtable& t, LookingBackObject&) {
    t.PutString("watched", "replacement");
  }
  static void RemoveWatched(QELRDMUnicodeStringHashtable& t, LookingBackObject&) {
    t.RemoveKey("watched");
  }
  static bool HasWatched(QELRDMUnicodeStringHashtable& t, LookingBackObject&) {
    return t.ContainsKey("watched") != 0;
  }
  static void PutNeighbours(QELRDMUnicodeStringHashtable& t, QELBaseUnknown& counted) {
    t.PutString("neighbour", "text of the neighbour");
    t.PutIUnknown("counted", &counted);
  }
  static std::string NeighbourText(QELRDMUnicodeStringHashtable& t) {
    QELUnicodeString out;
    t.GetString("neighbour", out);
    QELBaseUnknown* counted = nullptr;
    t.GetIUnknown("counted", counted);
    return std::string(out.CastToCharPtr()) + (counted != nullptr ? "+counted" : "");
  }
  static void PutAdded(QELRDMUnicodeStringHashtable& t) { t.PutString("added", "added text"); }
  static bool HasAdded(QELRDMUnicodeStringHashtable& t) { return t.ContainsKey("added") != 0; }
};

template <>
struct Ops<QELRDMInternalUnicodeStringHashtable> {
  static void PutWatched(QELRDMInternalUnicodeStringHashtable& t, LookingBackObject& o, int) {
    t.PutPointer("watched", &o, QELRDMOwnershipCounted);
  }
  static void Replace(QELRDMInternalUnicodeStringHashtable& t, LookingBackObject&) {
    QELUnicodeString text("replacement");
    t.PutString("watched", text);
  }
  static void RemoveWatched(QELRDMInternalUnicodeStringHashtable& t, LookingBackObject&) {
    t.RemoveKey("watched");
  }
  static bool HasWatched(QELRDMInternalUnicodeStringHashtable& t, LookingBackObject&) {
    return t.ContainsKey("watched") != 0;
  }
  static void PutNeighbours(QELRDMInternalUnicodeStringHashtable& t, QELBaseUnknown& counted) {
    QELUnicodeString text("text of the neighbour");
    t.PutString("neighbour", text);
    t.PutIUnknown("counted", &counted);
  }
  static std::string NeighbourText(QELRDMInternalUnicodeStringHashtable& t) {
    QELUnicodeString out;
    t.GetString("neighbour", out);
    QELBaseUnknown* counted = nullptr;
    t.GetIUnknown("counted", counted);
    return std::string(out.CastToCharPtr()) + (counted != nullptr ? "+counted" : "");
  }
  static void PutAdded(QELRDMInternalUnicodeStringHashtable& t) {
    QELUnicodeString text("added text");
    t.PutString("added", text);
  }
  static bool HasAdded(QELRDMInternalUnicodeStringHashtable& t) {
    return t.ContainsKey("added") != 0;
  }
};

// In the pointer table the looking-back object is the watched entry's key,
// counted (mode 1), or its counted value under a key of each other mode; an
// owned key (mode 0) is a heap block that the table frees.
template <>
struct Ops<QELRDMPointerHashtable> {
  static int watchedKey;
  static int neighbourKey;
  static int countedKey;
  static int addedKey;
  static void* ownedKey;
  static int keyMode;
  static void* keyOf(LookingBackObject& o) {
    switch (keyMode) {
      case QELRDMOwnershipCounted: return &o;
      case QELRDMOwnershipOwned: return ownedKey;
      default: return &watchedKey;
    }
  }

  static void PutWatched(QELRDMPointerHashtable& t, LookingBackObject& o, int mode) {
    keyMode = mode;
    if (mode == QELRDMOwnershipCounted) {
      t.PutPointer(&o, mode, nullptr, QELRDMOwnershipNone);
      return;
    }
    if (mode == QELRDMOwnershipOwned) {
      ownedKey = ::operator new(16);
    }
    t.PutIUnknown(keyOf(o), mode, &o);
  }
  // An owned key is handed again, and so passes to the new entry.
  static void Replace(QELRDMPointerHashtable& t, LookingBackObject& o) {
    const int mode = keyMode == QELRDMOwnershipOwned ? keyMode : QELRDMOwnershipBorrowed;
    t.PutString(keyOf(o), mode, "replacement");
  }
  static void RemoveWatched(QELRDMPointerHashtable& t, LookingBackObject& o) {
    t.RemoveKey(keyOf(o));
  }
  static bool HasWatched(QELRDMPointerHashtable& t, LookingBackObject& o) {
    return t.ContainsKey(keyOf(o)) != 0;
  }
  static void PutNeighbours(QELRDMPointerHashtable& t, QELBaseUnknown& counted) {
    t.PutString(&neighbourKey, QELRDMOwnershipBorrowed, "text of the neighbour");
    t.PutIUnknown(&countedKey, QELRDMOwnershipBorrowed, &counted);
  }
  static std::string NeighbourText(QELRDMPointerHashtable& t) {
    QELUnicodeString out;
    t.GetString(&neighbourKey, out);
    QELBaseUnknown* counted = nullptr;
    t.GetIUnknown(&countedKey, counted);
    return std::string(out.CastToCharPtr()) + (counted != nullptr ? "+counted" : "");
  }
  static void PutAdded(QELRDMPointerHashtable& t) {
    t.PutString(&addedKey, QELRDMOwnershipBorrowed, "added text");
  }
  static bool HasAdded(QELRDMPointerHashtable& t) { return t.ContainsKey(&addedKey) != 0; }
};
int Ops<QELRDMPointerHashtable>::watchedKey = 0;
int Ops<QELRDMPointerHashtable>::neighbourKey = 0;
int Ops<QELRDMPointerHashtable>::countedKey = 0;
int Ops<QELRDMPointerHashtable>::addedKey = 0;
int Ops<QELRDMPointerHashtable>::keyMode = QELRDMOwnershipBorrowed;
void* Ops<QELRDMPointerHashtable>::ownedKey = nullptr;

// What the watched object's Release saw of its table.
struct Seen {
  bool released = false;
  bool ownEntry = true;
  std::string neighbours;
};

template <class Table>
void RunLookingBack(Path path, Action action, int keyMode) {
  using O = Ops<Table>;
  CountingObject counted;
  CountingObject plain;  // stays in the table on the paths that remove one entry
  LookingBackObject watched;
  Seen seen;
  {
    std::optional<Table> table(std::in_place, "table under test", 4);
    // The Release may run while the table is being destroyed, when the
    // optional no longer counts as holding it.
    Table* const live = &*table;
    O::PutWatched(*table, watched, keyMode);
    O::PutNeighbours(*table, counted);
    watched.onRelease = [&] {
      seen.released = true;
      seen.ownEntry = O::HasWatched(*live, watched);
      seen.neighbours = O::NeighbourText(*live);
      if (action == Action::Put) {
        O::PutAdded(*live);
      } else if (action == Action::Clear) {
        live->Clear();
      }
    };
    switch (path) {
      case Path::RemoveKey: O::RemoveWatched(*table, watched); break;
      case Path::Replacement: O::Replace(*table, watched); break;
      case Path::Clear: table->Clear(); break;
      case Path::Destruction: table.reset(); break;
      case Path::ClearFromARelease: {
        // Another counted entry's Release clears the table, which releases
        // the watched one from inside that Release.
        LookingBackObject clearer;
        O::PutNeighbours(*table, clearer);  // replaces the counted neighbour
        clearer.onRelease = [live] { live->Clear(); };
        O::PutNeighbours(*table, plain);  // its release clears everything
        EXPECT_EQ(clearer.held, 0);
        break;
      }
    }
    ASSERT_TRUE(seen.released);
    // A replaced entry leaves only once its replacement is in.
    EXPECT_EQ(seen.ownEntry, path == Path::Replacement) << "what the Release found under its key";
    const bool oneEntryLeft = path == Path::RemoveKey || path == Path::Replacement;
    if (oneEntryLeft) {
      EXPECT_EQ(seen.neighbours, "text of the neighbour+counted");
    } else {
      EXPECT_EQ(seen.neighbours, "") << "entries still stored while the table was emptied";
    }
    if (table) {
      // What the Release stored stays, unless it cleared the table.
      EXPECT_EQ(O::HasAdded(*table), action == Action::Put);
      if (path == Path::Replacement) {
        EXPECT_EQ(O::HasWatched(*table, watched), action != Action::Clear);
      }
    }
  }
  EXPECT_EQ(watched.held, 0);
  EXPECT_EQ(counted.Held(), 0);
  EXPECT_EQ(plain.Held(), 0);
}

template <class Table>
void RunEveryPathAndAction(std::initializer_list<int> keyModes) {
  for (int keyMode : keyModes) {
    for (Path path : {Path::RemoveKey, Path::Replacement, Path::Clear, Path::Destruction,
                      Path::ClearFromARelease}) {
      for (Action action : {Action::Read, Action::Put, Action::Clear}) {
        SCOPED_TRACE(::testing::Message() << NameOf(path) << ", the Release " << NameOf(action)
                                          << ", key mode " << keyMode);
        RunLookingBack<Table>(path, action, keyMode);
      }
    }
  }
}

TEST(LookingBackRelease, StringTable) {
  RunEveryPathAndAction<QELRDMUnicodeStringHashtable>({QELRDMOwnershipNone});
}

TEST(LookingBackRelease, InternalTable) {
  RunEveryPathAndAction<QELRDMInternalUnicodeStringHashtable>({QELRDMOwnershipNone});
}

TEST(LookingBackRelease, PointerTable) {
  RunEveryPathAndAction<QELRDMPointerHashtable>(
      {QELRDMOwnershipOwned, QELRDMOwnershipCounted, QELRDMOwnershipBorrowed, QELRDMOwnershipNone});
}

// Whatever a Release puts into its table while the table is destroyed is
// released by the end of the destruction too.
template <class Table>
void CheckDestructionReleasesWhatAReleasePuts() {
  using O = Ops<Table>;
  CountingObject added;
  LookingBackObject watched;
  {
    auto table = std::make_unique<Table>("table under test", 4);
    Table* const live = table.get();
    O::PutWatched(*table, watched, QELRDMOwnershipNone);
    watched.onRelease = [&added, live] { O::PutNeighbours(*live, added); };
    table.reset();
  }
  EXPECT_EQ(watched.held, 0);
  EXPECT_EQ(added.Held(), 0);
}

TEST(LookingBackRelease, DestructionReleasesWhatAReleasePutsDuringIt) {
  CheckDestructionReleasesWhatAReleasePuts<QELRDMUnicodeStringHashtable>();
  CheckDestructionReleasesWhatAReleasePuts<QELRDMInternalUnicodeStringHashtable>();
  CheckDestructionReleasesWhatAReleasePuts<QELRDMPointerHashtable>();
}

// Clone walks the entries that were there when it began: an AddRef of a
// clone that puts into the source table adds no clone of what it put.
TEST(LookingBackRelease, AnAddRefThatPutsDuringCloneIsNotCloned) {
  LookingBackObject watched;
  {
    QELRDMUnicodeStringHashtable source("source", 4);
    QELRDMUnicodeStringHashtable target("target", 4);
    source.PutString("before", "text");
    source.PutIUnknown("watched", &watched);
    watched.onAddRef = [&source] { source.PutString("added during the walk", "text"); };
    source.Clone(target);
    EXPECT_EQ(source.ContainsKey("added during the walk"), 1);
    EXPECT_EQ(target.ContainsKey("added during the walk"), 0);
    EXPECT_EQ(target.ContainsKey("before"), 1);
    EXPECT_EQ(target.ContainsKey("watched"), 1);
    EXPECT_EQ(watched.held, 2);
  }
  EXPECT_EQ(watched.held, 0);
}

// The steps that release the watched entry, assigning another table over
// its own among them (by copy only for the string tables).
enum class Step { RemoveKey, Replacement, Clear, CopyAssignment, MoveAssignment };

template <class Table>
std::vector<Step> StepsOf(std::initializer_list<Step> steps) {
  std::vector<Step> kept;
  for (Step step : steps) {
    if (step != Step::CopyAssignment || std::is_copy_assignable_v<Table>) {
      kept.push_back(step);
    }
  }
  return kept;
}

const char* NameOf(Step step) {
  switch (step) {
    case Step::RemoveKey: return "RemoveKey";
    case Step::Replacement: return "replacement";
    case Step::Clear: return "Clear";
    case Step::CopyAssignment: return "copy assignment";
    case Step::MoveAssignment: return "move assignment";
  }
  return "?";
}

template <class Table>
void Take(Step step, Table& table, Table& other, LookingBackObject& watched) {
  using O = Ops<Table>;
  switch (step) {
    case Step::RemoveKey: O::RemoveWatched(table, watched); break;
    case Step::Replacement: O::Replace(table, watched); break;
    case Step::Clear: table.Clear(); break;
    case Step::CopyAssignment:
      if constexpr (std::is_copy_assignable_v<Table>) {
        table = other;
      }
      break;
    case Step::MoveAssignment: table = std::move(other); break;
  }
}

// A Release that destroys the table it came from, as the last Release of a
// counted object that owns the table it is stored in does when the owner
// breaks that cycle: nothing touches the table afterwards (the sanitizer
// runs catch it), and every other entry is still released once.
template <class Table>
void RunEveryStepWhoseReleaseDestroysTheTable() {
  using O = Ops<Table>;
  for (Step step : StepsOf<Table>({Step::RemoveKey, Step::Replacement, Step::Clear,
                                   Step::CopyAssignment, Step::MoveAssignment})) {
    SCOPED_TRACE(NameOf(step));
    LookingBackObject watched;
    CountingObject counted;
    CountingObject otherCounted;
    Table other("other table", 4);
    O::PutNeighbours(other, otherCounted);
    auto table = std::make_unique<Table>("table under test", 4);
    Table* const live = table.get();
    O::PutWatched(*table, watched, QELRDMOwnershipBorrowed);
    O::PutNeighbours(*table, counted);
    watched.onRelease = [&table] { table.reset(); };

    Take(step, *live, other, watched);
    EXPECT_FALSE(table);
    EXPECT_EQ(watched.held, 0);
    EXPECT_EQ(counted.Held(), 0);
    if (step == Step::CopyAssignment) {
      // The destroyed table had joined the other's, and left it whole.
      EXPECT_EQ(O::NeighbourText(other), "text of the neighbour+counted");
      EXPECT_EQ(otherCounted.Held(), 1);
    } else {
      EXPECT_EQ(otherCounted.Held(), step == Step::MoveAssignment ? 0 : 1);
    }
  }
}

TEST(ReleaseDestroyingItsTable, StringTable) {
  RunEveryStepWhoseReleaseDestroysTheTable<QELRDMUnicodeStringHashtable>();
}

TEST(ReleaseDestroyingItsTable, InternalTable) {
  RunEveryStepWhoseReleaseDestroysTheTable<QELRDMInternalUnicodeStringHashtable>();
}

TEST(ReleaseDestroyingItsTable, PointerTable) {
  RunEveryStepWhoseReleaseDestroysTheTable<QELRDMPointerHashtable>();
}

// A counted object of the default count that owns the table it is stored
// in: the ordinary cycle, which the owner breaks by clearing the table.
template <class Table>
class TableOwner : public QELBaseUnknown {
public:
  explicit TableOwner(int& destroyed)
      : table(std::make_unique<Table>("owned table", 4)), destroyed_(destroyed) {}

  std::unique_ptr<Table> table;

private:
  ~TableOwner() override { ++destroyed_; }
  int& destroyed_;
};

template <class Table>
void RunClearOfATableItsObjectOwns() {
  using O = Ops<Table>;
  int destroyed = 0;
  LookingBackObject watched;
  auto* owner = new TableOwner<Table>(destroyed);
  Table& table = *owner->table;
  O::PutWatched(table, watched, QELRDMOwnershipBorrowed);
  O::PutNeighbours(table, *owner);
  owner->Release();  // the creator's reference: the table's own keeps it
  ASSERT_EQ(destroyed, 0);
  table.Clear();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(watched.held, 0);
}

TEST(ReleaseDestroyingItsTable, ClearOfAStringTableItsObjectOwns) {
  RunClearOfATableItsObjectOwns<QELRDMUnicodeStringHashtable>();
}

TEST(ReleaseDestroyingItsTable, ClearOfAnInternalTableItsObjectOwns) {
  RunClearOfATableItsObjectOwns<QELRDMInternalUnicodeStringHashtable>();
}

TEST(ReleaseDestroyingItsTable, ClearOfAPointerTableItsObjectOwns) {
  RunClearOfATableItsObjectOwns<QELRDMPointerHashtable>();
}

// A Release of one of the target's former entries during an assignment
// finds the target holding what was assigned, and what it puts there stays.
template <class Table>
void RunAssignmentsWhoseReleasePuts() {
  using O = Ops<Table>;
  for (Step step : StepsOf<Table>({Step::CopyAssignment, Step::MoveAssignment})) {
    SCOPED_TRACE(NameOf(step));
    LookingBackObject watched;
    CountingObject counted;
    std::string seen;
    {
      Table table("target", 4);
      Table other("source", 4);
      O::PutNeighbours(other, counted);
      O::PutWatched(table, watched, QELRDMOwnershipBorrowed);
      watched.onRelease = [&] {
        seen = O::NeighbourText(table);
        O::PutAdded(table);
      };
      Take(step, table, other, watched);
      EXPECT_EQ(watched.held, 0);
      EXPECT_EQ(seen, "text of the neighbour+counted");
      EXPECT_TRUE(O::HasAdded(table));
      EXPECT_EQ(O::NeighbourText(table), "text of the neighbour+counted");
      if (step == Step::CopyAssignment) {
        EXPECT_TRUE(O::HasAdded(other)) << "the two share one table";
      }
    }
    EXPECT_EQ(counted.Held(), 0);
  }
}

TEST(LookingBackRelease, StringTableAssignment) {
  RunAssignmentsWhoseReleasePuts<QELRDMUnicodeStringHashtable>();
}

TEST(LookingBackRelease, InternalTableAssignment) {
  RunAssignmentsWhoseReleasePuts<QELRDMInternalUnicodeStringHashtable>();
}

TEST(LookingBackRelease, PointerTableAssignment) {
  RunAssignmentsWhoseReleasePuts<QELRDMPointerHashtable>();
}

}  // namespace
