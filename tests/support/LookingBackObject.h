// A counted object for tests whose Release can look back into the table it
// came from: it runs an action once, from inside the first Release after the
// action was set (and likewise another from the first AddRef), and never
// deletes itself.
#ifndef RDMUTILS_TESTS_LOOKING_BACK_OBJECT_H
#define RDMUTILS_TESTS_LOOKING_BACK_OBJECT_H

#include <QELBaseUnknown.h>

#include <functional>
#include <utility>

class LookingBackObject : public QELBaseUnknown {
public:
  unsigned long AddRef() override {
    ++held;
    if (onAddRef) {
      std::function<void()> action = std::move(onAddRef);
      onAddRef = nullptr;
      action();
    }
    return static_cast<unsigned long>(held);
  }
  unsigned long Release() override {
    --held;
    if (onRelease) {
      std::function<void()> action = std::move(onRelease);
      onRelease = nullptr;
      action();
    }
    return static_cast<unsigned long>(held);
  }

  int held = 0;
  std::function<void()> onRelease;
  std::function<void()> onAddRef;
};

#endif
