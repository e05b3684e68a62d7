// Prints what the string hash's seed may draw on, one per line: the clock,
// the address RQ0BASE was loaded at, then the hashes of a few texts. Two
// runs that agree on the first two lines and differ on the last show that
// the seed has a random part of its own.
#include <QELFatalError.h>
#include <QELUnicodeString.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>

int main() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  Dl_info library{};
  if (dladdr(reinterpret_cast<void*>(&QELSetFatalErrorHandler), &library) == 0) {
    return 1;
  }
  std::printf("clock %lld\nlibrary at %p\n", static_cast<long long>(ticks), library.dli_fbase);
  std::printf("hashes");
  for (const char* text : {"", "session", "a key of more than sixteen units"}) {
    std::printf(" %u", QELUnicodeString(text).ComputeHashKey());
  }
  std::printf("\n");
  return 0;
}
