// Preloaded into the seed probe: every clock of the process reads the same
// instant, in every run.
#include <ctime>

extern "C" int clock_gettime(clockid_t /*clock*/, timespec* now) noexcept {
  now->tv_sec = 1000000000;
  now->tv_nsec = 0;
  return 0;
}
