// A program for the gdb pretty-printer test: it fills one of each printed
// type and stops in InspectHere, where check_printers.py prints them.
#include <QELRDMInternalUnicodeStringHashtable.h>
#include <QELRDMInternalUnicodeStringHashtableItem.h>
#include <QELRDMPointerHashtable.h>
#include <QELRDMPointerHashtableItem.h>
#include <QELRDMUnicodeStringHashtable.h>
#include <QELRDMUnicodeStringHashtableItem.h>
#include <QELRef.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace {

class Session : public QELBaseUnknown {};

unsigned int HashInt(void* item) { return static_cast<unsigned int>(*static_cast<int*>(item)); }
int CompareInts(void* a, void* b) { return *static_cast<int*>(a) == *static_cast<int*>(b) ? 1 : 0; }

}  // namespace

// The debugger's stopping place; kept out of line and observable so that it
// is called where the variables are alive.
extern "C" __attribute__((noinline)) void InspectHere(const void* anchor) {
  asm volatile("" : : "r"(anchor) : "memory");
}

int main() {
  using namespace std::string_view_literals;
  const QELUnicodeString plain("DefaultSession");
  const QELUnicodeString withNul("a\0b"sv);
  const QELUnicodeString nonAscii("caf\xC3\xA9 \xF0\x9F\x98\x80");
  const QELUnicodeString quote("say \"hi\"");
  const QELUnicodeString empty;

  int one = 1;
  int two = 2;
  QELSysSimpleHashTable base(4, &HashInt, &CompareInts);
  base.Insert(&one);
  base.Insert(&two);

  auto session = QELRef<Session>::Adopt(new Session);
  const QELRef<Session> noSession;

  QELRDMUnicodeStringHashtable strings(QELUnicodeString("people"), 8);
  strings.PutString(QELUnicodeString("alice"), QELUnicodeString("engineer"));
  strings.PutIUnknown(QELUnicodeString("bob"), session.get());
  strings.PutString(&plain, nullptr);

  QELRDMUnicodeStringHashtable movedFrom(QELUnicodeString("moved"), 8);
  QELRDMUnicodeStringHashtable movedTo(std::move(movedFrom));
  QELRDMUnicodeStringHashtable assignedFrom(QELUnicodeString("assigned"), 8);
  QELRDMUnicodeStringHashtable assignedTo(QELUnicodeString("former name"), 8);
  assignedTo = std::move(assignedFrom);

  int borrowed = 7;
  QELRDMInternalUnicodeStringHashtable internal(QELUnicodeString("internal"), 8);
  internal.PutPointer(QELUnicodeString("block"), ::operator new(16), QELRDMOwnershipOwned);
  internal.PutPointer(QELUnicodeString("borrowed"), &borrowed, QELRDMOwnershipBorrowed);

  QELRDMPointerHashtable pointers("by address", 8);
  pointers.PutString(session.get(), QELRDMOwnershipCounted, QELUnicodeString("session"));

  QELRDMPointerHashtable renamed("first name", 8);
  renamed.Init_Name(QELUnicodeString("second name"));
  QELRDMPointerHashtable pointersFrom("taken over", 8);
  QELRDMPointerHashtable pointersTo("former name", 8);
  pointersTo = std::move(pointersFrom);

  int slots[5] = {};
  QELRDMPointerHashtable many("many", 8);
  for (int& slot : slots) {
    many.PutPointer(&slot, QELRDMOwnershipBorrowed, nullptr, QELRDMOwnershipNone);
  }

  const QELRDMUnicodeStringHashtableItem stringEntry(&plain, new QELUnicodeString("value"), 0,
                                                     QELRDMOwnershipOwned);
  const QELRDMInternalUnicodeStringHashtableItem internalEntry(&quote, session.get(),
                                                               QELRDMOwnershipBorrowed);
  const QELRDMPointerHashtableItem pointerEntry(&borrowed, QELRDMOwnershipBorrowed);

  // A table's storage before its constructor has run.
  alignas(QELRDMUnicodeStringHashtable) unsigned char unbuilt[sizeof(QELRDMUnicodeStringHashtable)];
  std::memset(unbuilt, 0x5a, sizeof unbuilt);

  InspectHere(&many);
  internal.Clear();
  return 0;
}
