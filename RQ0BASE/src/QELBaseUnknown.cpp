// QELBaseUnknown: the default atomic reference count.
#include "QELBaseUnknown.h"

namespace {
constexpr long kNoInterface = -2147467262L;  // E_NOINTERFACE, 0x80004002
}

long QELBaseUnknown::QueryInterface(const void* /*interfaceId*/, void** object) {
  if (object != nullptr) {
    *object = nullptr;
  }
  return kNoInterface;
}

unsigned long QELBaseUnknown::AddRef() {
  return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long QELBaseUnknown::Release() {
  const unsigned long remaining = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    delete this;
  }
  return remaining;
}

QELBaseUnknown::~QELBaseUnknown() = default;
