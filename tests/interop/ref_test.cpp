// QELRef: every reference a holder takes is given back exactly once, moves
// take none, Adopt takes over the creator's reference, and holders key
// standard containers. Built as C++17 and as C++20.
#include <QELRef.h>
#include <QELUnicodeString.h>

#include <CountingObject.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

static_assert(std::is_nothrow_move_constructible_v<QELRef<QELBaseUnknown>>);
static_assert(std::is_nothrow_move_assignable_v<QELRef<QELBaseUnknown>>);
static_assert(!std::is_convertible_v<QELBaseUnknown*, QELRef<QELBaseUnknown>>,
              "taking a reference from a raw pointer is spelled out");
static_assert(std::is_convertible_v<QELRef<CountingObject>, QELRef<QELBaseUnknown>>);
static_assert(!std::is_convertible_v<QELRef<QELBaseUnknown>, QELRef<CountingObject>>);

// A counted object with the default count, which deletes itself at zero;
// `destroyed` tells how often that happened.
class Session : public QELBaseUnknown {
public:
  explicit Session(int& destroyed) : destroyed_(destroyed) {}

private:
  ~Session() override { ++destroyed_; }
  int& destroyed_;
};

TEST(QELRefCounts, CopiesTakeAndDestructionGivesBack) {
  CountingObject object;
  {
    QELRef<CountingObject> first(&object);
    EXPECT_EQ(object.addRefs, 1);
    QELRef<CountingObject> copy(first);
    QELRef<CountingObject> assigned;
    assigned = copy;
    EXPECT_EQ(object.Held(), 3);
    EXPECT_EQ(first.get(), &object);
    EXPECT_EQ(assigned.get(), &object);
  }
  EXPECT_EQ(object.addRefs, 3);
  EXPECT_EQ(object.releases, 3);
}

TEST(QELRefCounts, MovesTakeNone) {
  CountingObject object;
  {
    QELRef<CountingObject> first(&object);
    QELRef<CountingObject> moved(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from holder is null
    QELRef<CountingObject> assigned;
    assigned = std::move(moved);
    std::vector<QELRef<CountingObject>> held;
    held.push_back(std::move(assigned));
    for (int i = 0; i < 100; ++i) {  // growth moves the holder along
      held.emplace_back();
    }
    EXPECT_EQ(object.addRefs, 1);
    EXPECT_EQ(object.releases, 0);
    EXPECT_EQ(held.front().get(), &object);
  }
  EXPECT_EQ(object.releases, 1);
}

TEST(QELRefCounts, ResetAndAssignmentGiveTheFormerReferenceBack) {
  CountingObject first;
  CountingObject second;
  QELRef<CountingObject> held(&first);
  held = QELRef<CountingObject>(&second);
  EXPECT_EQ(first.Held(), 0);
  EXPECT_EQ(second.Held(), 1);
  held.reset();
  EXPECT_FALSE(held);
  EXPECT_EQ(second.Held(), 0);
  held.reset();  // a null holder gives nothing back
  EXPECT_EQ(second.releases, 1);
}

// A counted object that records, at each Release, what the holder watching
// it holds then.
class WatchingHolder : public CountingObject {
public:
  unsigned long Release() override {
    seenAtRelease = holder->get();
    return CountingObject::Release();
  }

  const QELRef<WatchingHolder>* holder = nullptr;
  const WatchingHolder* seenAtRelease = nullptr;
};

// However a holder lets go of its reference, it no longer points at the
// object by the time the object's Release runs, which may read the holder.
TEST(QELRefCounts, AHolderLetsGoBeforeItGivesTheReferenceBack) {
  enum class LetGo { Destruction, Reset, AssignNull, AssignAnother, MoveAssignAnother };
  for (LetGo letGo : {LetGo::Destruction, LetGo::Reset, LetGo::AssignNull, LetGo::AssignAnother,
                      LetGo::MoveAssignAnother}) {
    SCOPED_TRACE(static_cast<int>(letGo));
    WatchingHolder object;
    WatchingHolder next;
    std::optional<QELRef<WatchingHolder>> held(std::in_place, &object);
    object.holder = &*held;
    next.holder = &*held;
    object.seenAtRelease = &object;
    switch (letGo) {
      case LetGo::Destruction: held.reset(); break;
      case LetGo::Reset: held->reset(); break;
      case LetGo::AssignNull: *held = nullptr; break;
      case LetGo::AssignAnother: {
        const QELRef<WatchingHolder> other(&next);
        *held = other;
        break;
      }
      case LetGo::MoveAssignAnother: *held = QELRef<WatchingHolder>(&next); break;
    }
    EXPECT_EQ(object.Held(), 0);
    EXPECT_EQ(object.releases, 1);
    const bool holdsNext = letGo == LetGo::AssignAnother || letGo == LetGo::MoveAssignAnother;
    EXPECT_EQ(object.seenAtRelease, holdsNext ? &next : nullptr);
    held.reset();
    EXPECT_EQ(next.Held(), 0);
  }
}

TEST(QELRefCounts, SelfAssignmentKeepsOneReference) {
  CountingObject object;
  QELRef<CountingObject> held(&object);
  QELRef<CountingObject>& alias = held;
  held = alias;
  held = std::move(alias);
  EXPECT_EQ(held.get(), &object);
  EXPECT_EQ(object.Held(), 1);
}

TEST(QELRefCounts, AdoptTakesOverTheCallersReference) {
  CountingObject object;
  {
    auto held = QELRef<CountingObject>::Adopt(&object);
    EXPECT_EQ(object.addRefs, 0);
  }
  EXPECT_EQ(object.releases, 1);
  EXPECT_FALSE(QELRef<CountingObject>::Adopt(nullptr));
}

TEST(QELRefCounts, AdoptedNewObjectIsDeletedOnceByItsLastHolder) {
  int destroyed = 0;
  {
    auto session = QELRef<Session>::Adopt(new Session(destroyed));
    QELRef<QELBaseUnknown> base = session;  // a holder of the base class
    session.reset();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

// The new object's one reference, its creator's, is the holder's: the
// object goes with its last holder, and nothing is left over to leak.
TEST(QELRefCounts, MadeObjectIsHeldByItsCreatorsReferenceAlone) {
  int destroyed = 0;
  {
    QELRef<Session> session = QELMakeRef<Session>(destroyed);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->AddRef(), 2u);  // the creator's reference, and this one
    EXPECT_EQ(session->Release(), 1u);
    QELRef<QELBaseUnknown> base = session;
    session.reset();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(QELRefCounts, ConversionToABaseHolderMovesOrCopies) {
  CountingObject object;
  QELRef<CountingObject> derived(&object);
  QELRef<QELBaseUnknown> copied(derived);
  QELRef<QELBaseUnknown> moved(std::move(derived));
  EXPECT_EQ(object.addRefs, 2);
  EXPECT_EQ(copied, moved);
  moved.reset();
  copied.reset();
  EXPECT_EQ(object.Held(), 0);
}

TEST(QELRefAccess, ReachesTheObject) {
  CountingObject object;
  const QELRef<CountingObject> held(&object);
  EXPECT_EQ(&*held, &object);
  EXPECT_EQ(held->Held(), 1);
  EXPECT_TRUE(held);
}

TEST(QELRefCompare, ByThePointerHeld) {
  CountingObject a;
  CountingObject b;
  const QELRef<CountingObject> first(&a);
  const QELRef<CountingObject> same(&a);
  const QELRef<CountingObject> other(&b);
  const QELRef<CountingObject> none;
  EXPECT_TRUE(first == same);
  EXPECT_FALSE(first != same);
  EXPECT_TRUE(first != other);
  EXPECT_TRUE(none == nullptr);
  EXPECT_TRUE(nullptr == none);
  EXPECT_TRUE(first != nullptr);
  EXPECT_TRUE(nullptr != first);
  EXPECT_NE(first < other, other < first);
  EXPECT_FALSE(first < same);
  EXPECT_EQ(std::hash<QELRef<CountingObject>>()(first), std::hash<CountingObject*>()(&a));
}

TEST(QELRefContainers, EveryReferenceComesBackWhenTheContainersGo) {
  CountingObject a;
  CountingObject b;
  {
    std::unordered_map<QELUnicodeString, QELRef<CountingObject>> byName;
    byName[QELUnicodeString("a")] = QELRef<CountingObject>(&a);
    byName.emplace(QELUnicodeString("b"), QELRef<CountingObject>(&b));
    byName.emplace(QELUnicodeString("also a"), byName[QELUnicodeString("a")]);
    std::set<QELRef<CountingObject>> ordered;
    std::unordered_set<QELRef<CountingObject>> hashed;
    for (const auto& [name, held] : byName) {
      ordered.insert(held);
      hashed.insert(held);
    }
    EXPECT_EQ(ordered.size(), 2u);
    EXPECT_EQ(hashed.size(), 2u);
    EXPECT_EQ(a.Held(), 4);
    EXPECT_EQ(b.Held(), 3);
  }
  EXPECT_EQ(a.Held(), 0);
  EXPECT_EQ(b.Held(), 0);
}

}  // namespace
