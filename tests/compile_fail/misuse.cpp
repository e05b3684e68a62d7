// Misuses that the typed table calls refuse at compile time, one chosen by
// MISUSE; with MISUSE 0 the same program, written as it should be, builds.
#include <RDMUtils.h>

#include <memory>
#include <string>

namespace {

struct Statistics {
  long requests;
};

class Session : public QELBaseUnknown {};

}  // namespace

int main() {
  QELRDMPointerHashtable byAddress(8);
  QELRDMUnicodeStringHashtable byName(QELUnicodeString("sessions"), 8);
  Session* session = new Session;
  Statistics statistics{};
#if MISUSE == 1
  // A plain struct handed over as if counted: a raw pointer says no mode.
  byAddress.Put(session, &statistics);
#elif MISUSE == 2
  // A std::string handed over as owned: the owned mode runs no destructor.
  byName.Put("name", std::make_unique<std::string>("leaked"));
#elif MISUSE == 3
  // A counted holder of a type that is not counted.
  byAddress.Put(session, QELRef<Statistics>());
#else
  byAddress.Put(session, QELBorrowed(&statistics));
  byAddress.Put(session, std::make_unique<Statistics>());
  byName.Put("name", std::string_view("kept"));
  byName.Put("session", QELRef<Session>::Adopt(session));
#endif
  return byAddress.Contains(session) && byName.Contains("name") ? 0 : 1;
}
