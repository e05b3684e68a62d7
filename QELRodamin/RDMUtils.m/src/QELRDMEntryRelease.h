// What the three entry classes share: releasing a stored pointer by its
// ownership mode, and hashing and comparing string keys.
#ifndef QEL_RDM_ENTRY_RELEASE_H
#define QEL_RDM_ENTRY_RELEASE_H

#include "QELRDMOwnership.h"

#include <QELBaseUnknown.h>
#include <QELUnicodeString.h>

#include <new>

namespace qelrdm {

// What an owned pointer points to, and so how it is freed.
enum class OwnedAs { Block, String };

// Releases `pointer` as `ownership` says and nulls it; a null pointer, mode
// -1 and unknown modes leave it as it is.
inline void ReleaseByOwnership(void*& pointer, int ownership, OwnedAs owned) noexcept {
  if (pointer == nullptr) {
    return;
  }
  switch (ownership) {
    case QELRDMOwnershipOwned:
      if (owned == OwnedAs::String) {
        delete static_cast<QELUnicodeString*>(pointer);
      } else {
        ::operator delete(pointer);
      }
      break;
    case QELRDMOwnershipCounted: static_cast<QELBaseUnknown*>(pointer)->Release(); break;
    case QELRDMOwnershipBorrowed: break;
    default: return;
  }
  pointer = nullptr;
}

inline void AddRefIfCounted(const void* pointer, int ownership) noexcept {
  if (pointer != nullptr && ownership == QELRDMOwnershipCounted) {
    static_cast<QELBaseUnknown*>(const_cast<void*>(pointer))->AddRef();
  }
}

inline unsigned int HashStringKey(const QELUnicodeString* key) noexcept {
  return key != nullptr ? key->ComputeHashKey() : 0;
}

// 1 for equal keys, 0 for different ones, -1 when either is missing.
inline int CompareStringKeys(const QELUnicodeString* a, const QELUnicodeString* b) noexcept {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return *a == *b ? 1 : 0;
}

inline QELUnicodeString* CopyKey(const QELUnicodeString* key) {
  return key != nullptr ? QELUnicodeString::NewCopy(key->View()).release() : nullptr;
}

}  // namespace qelrdm

#endif
