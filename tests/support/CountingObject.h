// A counted object for tests: records every AddRef and Release and never
// deletes itself, so a test can check that the references a table takes are
// exactly the references it gives back.
#ifndef RDMUTILS_TESTS_COUNTING_OBJECT_H
#define RDMUTILS_TESTS_COUNTING_OBJECT_H

#include <QELBaseUnknown.h>

class CountingObject : public QELBaseUnknown {
public:
  CountingObject() = default;
  ~CountingObject() override = default;

  unsigned long AddRef() override { return static_cast<unsigned long>(++addRefs - releases); }
  unsigned long Release() override { return static_cast<unsigned long>(addRefs - ++releases); }

  // References taken and not yet given back.
  int Held() const { return addRefs - releases; }
  bool Untouched() const { return addRefs == 0 && releases == 0; }

  int addRefs = 0;
  int releases = 0;
};

#endif
