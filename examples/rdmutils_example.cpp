// Walks through RDMUtils: the default session key, the module marker, the
// string services, the three keyed tables through their typed calls (the
// value's type says its ownership mode), the untyped calls, and the library
// beside the standard containers.
#include <RDMUtils.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A counted object that reports its references as they come and go.
class Session : public QELBaseUnknown {
public:
  explicit Session(const char* name) : name_(name) {}

  unsigned long AddRef() override {
    const unsigned long count = QELBaseUnknown::AddRef();
    std::printf("  %s: AddRef -> %lu\n", name_, count);
    return count;
  }
  unsigned long Release() override {
    const char* name = name_;  // the object may be gone once Release returns
    const unsigned long count = QELBaseUnknown::Release();
    std::printf("  %s: Release -> %lu%s\n", name, count, count == 0 ? " (deleted)" : "");
    return count;
  }

private:
  const char* name_;
};

void ShowFrame() {
  std::printf("module marker: %d\n", MERIDEL_OMX2_INTERNAL_RDMUtils());
  std::printf("default session key: %s\n", theQELRDMPrivateKeys.DefaultSessionKey.CastToCharPtr());
}

void ShowStringServices() {
  using Services = QELRDMUnicodeStringServices;
  std::printf("\nstring services\n");
  const QELUnicodeString file("r\xC3\xA9sum\xC3\xA9.tar.gz");
  std::printf("  \"%s\" starts with \"r\xC3\xA9s\": %d, ends with \".gz\": %d\n",
              file.CastToCharPtr(), Services::QELUnicodeString_StartsWith(file, "r\xC3\xA9s"),
              Services::QELUnicodeString_EndsWith(file, ".gz"));
  QELUnicodeString stem;
  if (Services::QELUnicodeString_ExtractString(file, ".", stem) == S_OK) {
    std::printf("  text before the first \".\": %s\n", stem.CastToCharPtr());
  }
  QELUnicodeString inner;
  if (Services::QELUnicodeString_ExtractString("call(\xF0\x9F\x98\x80)", "(", ")", inner) == S_OK) {
    std::printf("  text between \"(\" and \")\": %s (%d UTF-16 units)\n", inner.CastToCharPtr(),
                inner.GetLengthInChar());
  }
}

// A session's statistics: a plain block, which a table may own and free.
struct Statistics {
  long requests = 0;
  long failures = 0;
};

// What a session may do, shared by many sessions and owned by none.
struct Policy {
  const char* name;
};

// A counted class with a base of its own before QELBaseUnknown, whose
// QELBaseUnknown subobject is thus not at the Session's address: the typed
// calls convert to it, as counting must.
struct Audited {
  virtual ~Audited() = default;
  int audits = 0;
};
class AuditedSession : public Audited, public Session {
public:
  using Session::Session;
};

// The typed calls: the type of each value says how the table holds it, and
// the gets answer what is stored, with no cast, mode number, out-parameter
// or loop over positions.
void ShowTypedTables() {
  std::printf("\ntyped puts and gets\n");
  QELRDMUnicodeStringHashtable sessions(u"sessions", 8);
  sessions.Put("alice", QELMakeRef<AuditedSession>("alice"));  // counted: the table's reference
  sessions.Put("bob", QELMakeRef<Session>("bob"));

  QELRDMUnicodeStringHashtable settings(u"settings", 8);
  settings.Put("colour", "blue");  // a string copy of the table's own
  settings.Put("language", std::string_view("fran\xC3\xA7"
                                            "ais"));
  settings.Put("colour", "green");  // a stored key is replaced, as in a map
  if (const QELUnicodeString* colour = settings.FindString("colour")) {
    std::cout << "  colour = " << *colour << '\n' << std::flush;
  }
  std::printf("  a string is no counted object: %s\n",
              settings.FindRef("colour") ? "found" : "null");

  static const Policy kDefaultPolicy{"default"};
  QELRDMPointerHashtable bySession("by session", 8);
  QELRef<AuditedSession> alice = sessions.FindRef<AuditedSession>("alice");
  QELRef<Session> bob = sessions.FindRef<Session>(u"bob");
  bySession.Put(alice.get(), std::make_unique<Statistics>());  // owned: the table frees it
  bySession.Put(bob.get(), QELBorrowed(&kDefaultPolicy));      // borrowed: never touched

  if (Statistics* statistics = bySession.FindOwned<Statistics>(alice.get())) {
    statistics->requests += 1;  // still the table's
  }
  const Policy* policy = bySession.FindBorrowed<const Policy>(bob.get());  // the very pointer put
  std::printf("  bob's policy: %s\n", policy != nullptr ? policy->name : "none");

  for (const auto& entry : sessions) {
    const QELRef<Session> session = entry.Ref<Session>();
    std::cout << "  " << entry.Key() << ": "
              << (bySession.Contains(session.get()) ? "has an entry by address" : "none") << '\n'
              << std::flush;
  }
  // A generic lambda reads an entry through the non-members, with no
  // `.template`.
  const auto counted = std::count_if(sessions.begin(), sessions.end(), [](const auto& entry) {
    return qelrdm::RefOf<Session>(entry) != nullptr;
  });
  std::printf("  %ld of %zu sessions are counted\n", static_cast<long>(counted), sessions.size());

  QELRDMUnicodeStringHashtable backup(u"backup", 8);
  sessions.Clone(backup);  // takes one more reference on each session
  std::printf("  removing alice; the backup keeps her\n");
  sessions.RemoveKey("alice");
  bySession.Remove(alice.get());  // frees her statistics
  std::printf("  backup has alice: %d\n", backup.Contains("alice"));
  std::printf("  leaving the scope: every reference goes back\n");
}

// The untyped calls stay for existing callers: the mode is a number, a
// counted pointer must be the QELBaseUnknown pointer itself, and the getters
// fill out-parameters.
void ShowUntypedCalls(Session* session) {
  std::printf("\nuntyped calls\n");
  QELRDMInternalUnicodeStringHashtable table(QELUnicodeString("registry"), 8);
  static int borrowedCounter = 42;
  table.PutPointer("counter", &borrowedCounter, QELRDMOwnershipBorrowed);
  table.PutPointer("scratch", ::operator new(64), QELRDMOwnershipOwned);  // the table frees it
  table.PutIUnknown("session", session);
  QELBaseUnknown* found = nullptr;
  table.GetIUnknown("session", found);
  std::printf("  %d entries; the session is found: %d\n", table.Size(), found == session);
  table.Clear();
  std::printf("  cleared; the borrowed counter is untouched: %d\n", borrowedCounter);
}

void ShowStandardContainers(const QELRef<Session>& session) {
  std::printf("\nbeside the standard containers\n");
  std::unordered_map<QELUnicodeString, QELRef<Session>> sessions;
  sessions.emplace(theQELRDMPrivateKeys.DefaultSessionKey, session);  // copying takes a reference
  for (const auto& [key, held] : sessions) {
    std::cout << "  held under " << key << '\n' << std::flush;
  }
  const QELUnicodeString withNul(std::string_view("a\0b", 3));
  std::printf("  a string_view keeps its NUL: %d UTF-16 units\n", withNul.GetLengthInChar());

  std::vector<QELRDMUnicodeStringHashtable> tables;
  QELRDMUnicodeStringHashtable table(QELUnicodeString("moved"), 8);
  table.Put(theQELRDMPrivateKeys.DefaultSessionKey, session);
  tables.push_back(std::move(table));  // moves the entries: no reference is taken
  std::printf("  the vector's table holds the session: %d\n",
              tables.back().Contains(theQELRDMPrivateKeys.DefaultSessionKey));
  std::printf("  leaving the scope: the map and the table give their references back\n");
}

}  // namespace

int main() {
  ShowFrame();
  ShowStringServices();
  auto session = QELMakeRef<Session>("session");  // released at the end
  ShowTypedTables();
  ShowUntypedCalls(session.get());
  ShowStandardContainers(session);
  std::printf("\ndropping our own reference\n");
  session.reset();
  return 0;
}
