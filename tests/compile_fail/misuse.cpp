// Misuses that the typed table calls refuse at compile time, one chosen by
// MISUSE; with MISUSE 0 the same program, written as it should be, builds.
#include <RDMUtils.h>

#include <cstddef>
#include <memory>
#include <string>

namespace {

struct Statistics {
  long requests;
};

// A block from a pool of its own, which only its own operator delete may
// free.
struct Pooled {
  static void* operator new(std::size_t bytes);
  static void operator delete(void* block);
  long requests;
};

// A block that only its own sized operator delete may free.
struct SizedFreed {
  static void operator delete(void* block, std::size_t bytes);
  long requests;
};

class Session : public QELBaseUnknown {};

}  // namespace

int main() {
  QELRDMPointerHashtable byAddress(8);
  QELRDMUnicodeStringHashtable byName(QELUnicodeString("sessions"), 8);
  const QELRef<Session> session = QELMakeRef<Session>();
  Statistics statistics{};
#if MISUSE == 1
  // A plain struct handed over as if counted: a raw pointer says no mode.
  byAddress.Put(session.get(), &statistics);
#elif MISUSE == 2
  // A std::string handed over as owned: the owned mode runs no destructor.
  byName.Put("name", std::make_unique<std::string>("leaked"));
#elif MISUSE == 3
  // A counted holder of a type that is not counted.
  byAddress.Put(session.get(), QELRef<Statistics>());
#elif MISUSE == 4
  // A const holder cannot let go: the table and the holder would both free.
  const auto held = std::make_unique<Statistics>();
  byName.Put("stats", held);
#elif MISUSE == 5
  const auto held = std::make_unique<Statistics>();
  byAddress.Put(session.get(), std::move(held));
#elif MISUSE == 6
  const auto key = std::make_unique<Statistics>();
  byAddress.Put(std::move(key), QELBorrowed(&statistics));
#elif MISUSE == 7
  const auto key = std::make_unique<Statistics>();
  byAddress.Put(key, QELBorrowed(&statistics));
#elif MISUSE == 8
  // A block of a class allocator, which the global operator delete must not
  // free.
  byName.Put("pooled", std::unique_ptr<Pooled>());
#elif MISUSE == 16
  byName.Put("freed", std::unique_ptr<SizedFreed>());
#elif MISUSE == 9
  // A deleter of its own, which the table would not call.
  byName.Put("stats", std::unique_ptr<Statistics, void (*)(Statistics*)>(nullptr, nullptr));
#elif MISUSE == 10
  byName.Put("shared", std::make_shared<Statistics>());
#elif MISUSE == 11
  byName.Put("nothing", nullptr);
#elif MISUSE == 12
  byName.Put("count", 42);
#elif MISUSE == 13
  byName.Put("wide", L"text");
#elif MISUSE == 14
  byName.Put("utf8", u8"text");  // char8_t text from C++20 on
#elif MISUSE == 15
  byName.Put("stats", statistics);
#else
  byAddress.Put(session.get(), QELBorrowed(&statistics));
  byAddress.Put(session.get(), std::make_unique<Statistics>());
  byName.Put("name", std::string_view("kept"));
  byName.Put(std::string("session"), session);
  byName.Put(u"nothing", QELRef<Session>());
  auto held = std::make_unique<Statistics>();
  byName.Put(std::u16string(u"stats"), std::move(held));
#endif
  return byAddress.Contains(session.get()) && byName.Contains("name") ? 0 : 1;
}
