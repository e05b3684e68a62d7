// A user's program that includes nothing but the umbrella header: it must
// compile, link and run against an installed RDMUtils.
#include <RDMUtils.h>

#ifndef RDMUTILS_VERSION_STRING
#error "RDMUtils.h brings no RDMUtilsVersion.h"
#endif

namespace {

struct Audited {
  virtual ~Audited() = default;
};
class Session : public Audited, public QELBaseUnknown {};
struct Statistics {
  long requests;
};

// The typed calls, written as an adopter writes them: no cast, no mode
// number, no out-parameter, no loop over positions.
bool TypedCallsWork() {
  static const int policy = 1;
  QELRDMUnicodeStringHashtable sessions("sessions", 0);
  sessions.Put("alice", QELMakeRef<Session>());
  QELRDMPointerHashtable bySession(0);
  const QELRef<Session> alice = sessions.FindRef<Session>("alice");
  bySession.Put(alice.get(), std::make_unique<Statistics>());
  bySession.Put(&policy, QELBorrowed(&policy));
  std::size_t counted = 0;
  for (const auto& entry : sessions) {
    counted += entry.Ref<Session>() == alice ? 1 : 0;
  }
  return counted == 1 && bySession.Contains(alice.get()) && bySession.size() == 2;
}

}  // namespace

int main() {
  QELRDMUnicodeStringHashtable table("consumer", 0);
  table.PutString("session", theQELRDMPrivateKeys.DefaultSessionKey);
  QELUnicodeString session;
  table.GetString("session", session);

  QELUnicodeString stem;
  const bool extracted =
      QELRDMUnicodeStringServices::QELUnicodeString_ExtractString("name.ext", ".", stem) == S_OK &&
      stem == QELUnicodeString("name");
  const bool stored = session == QELUnicodeString("DefaultSession");
  return MERIDEL_OMX2_INTERNAL_RDMUtils() == 1 && extracted && stored && TypedCallsWork() ? 0 : 1;
}
