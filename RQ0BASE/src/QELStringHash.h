// The string hash behind QELUnicodeString::ComputeHashKey, kept small and
// inline so that table lookups can compute it where they stand. It is seeded
// once per process, so that which keys collide cannot be worked out offline:
// equal texts hash equal within a process, and only there.
#ifndef QEL_STRING_HASH_H
#define QEL_STRING_HASH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel_hash {

// The process's seed, drawn from a random source when the library is loaded
// and never changed; a hash reads it once.
struct Seed {
  Seed() noexcept;
  std::uint64_t value;
};
extern const Seed gSeed;

// GCC and Clang give 64-bit targets a 128-bit integer, which the multiplies
// below compile to one instruction.
using Wide = __uint128_t;

// The 128-bit product of `a` and `b`, its halves folded together.
inline std::uint64_t MultiplyFold(std::uint64_t a, std::uint64_t b) noexcept {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t Load64(const unsigned char* bytes) noexcept {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline std::uint64_t Load32(const unsigned char* bytes) noexcept {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The state a hash of `size` bytes begins with. Rotated, so that the two
// factors of the first multiply differ by more than the text.
inline std::uint64_t StartState(std::size_t size, std::uint64_t seed) noexcept {
  return ((seed << 32) | (seed >> 32)) ^ size;
}

// One 16-byte block of a text longer than 16 bytes.
inline std::uint64_t MixBlock(const unsigned char* block, std::uint64_t state,
                              std::uint64_t seed) noexcept {
  return MultiplyFold(Load64(block) ^ seed, Load64(block + 8) ^ state);
}

// The hash from the two last words. The product's halves go through one more
// multiply, each offset by a fixed constant of evenly spread bits, so that
// every bit of the result depends on both.
inline std::uint32_t Finish(std::uint64_t first, std::uint64_t second, std::uint64_t state,
                            std::size_t size, std::uint64_t seed) noexcept {
  const Wide product = static_cast<Wide>(first ^ seed) * (second ^ state);
  const std::uint64_t mixed =
      MultiplyFold(static_cast<std::uint64_t>(product) ^ 0xA0761D6478BD642Full ^ size,
                   static_cast<std::uint64_t>(product >> 64) ^ 0xE7037ED1A0B428DBull);
  return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

// Hashes `count` UTF-16 units under `seed`. The bytes are read 16 at a time,
// each pair of words multiplied across, and the last 16 (or the few a short
// text has) by loads that overlap what came before rather than by a copy.
// The seed enters every multiply, so no input cancels it; the length enters
// the start, so that the overlapping loads of texts of different lengths
// stay apart.
inline std::uint32_t HashUnits(const char16_t* units, std::size_t count,
                               std::uint64_t seed) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(units);
  const std::size_t size = count * sizeof(char16_t);
  std::uint64_t state = StartState(size, seed);
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  if (size > 16) {
    const unsigned char* const end = bytes + size;
    for (; end - bytes > 16; bytes += 16) {
      state = MixBlock(bytes, state, seed);
    }
    first = Load64(end - 16);
    second = Load64(end - 8);
  } else if (size >= 8) {
    first = Load64(bytes);
    second = Load64(bytes + size - 8);
  } else if (size >= 4) {
    first = Load32(bytes);
    second = Load32(bytes + size - 4);
  } else if (size > 0) {
    first = units[0];
  }
  return Finish(first, second, state, size, seed);
}

// HashUnits of a text that arrives one unit at a time (as a decoder writes
// it), holding no more of it than one block: `count`, the number of units
// that will arrive, must be known at the start, since the hash begins with
// it. Equal texts give HashUnits' value.
class UnitStreamHash {
public:
  UnitStreamHash(std::size_t count, std::uint64_t seed) noexcept
      : count_(count), seed_(seed), state_(StartState(count * sizeof(char16_t), seed)) {}

  void push_back(char16_t unit) noexcept {
    block_[received_ % kBlockUnits] = unit;
    ++received_;
    // A whole block that more than 16 bytes follow from its start is mixed
    // in, as HashUnits' loop mixes it; the last 16 bytes stay in `block_`.
    if (received_ % kBlockUnits == 0 && count_ - (received_ - kBlockUnits) > kBlockUnits) {
      state_ = MixBlock(reinterpret_cast<const unsigned char*>(block_.data()), state_, seed_);
    }
  }

  std::uint32_t Value() const noexcept {
    if (count_ <= kBlockUnits) {
      return HashUnits(block_.data(), count_, seed_);
    }
    // The last eight units, in order: `block_` is a ring whose oldest unit
    // sits where the next would go.
    std::array<char16_t, kBlockUnits> last{};
    for (std::size_t k = 0; k < kBlockUnits; ++k) {
      last[k] = block_[(received_ + k) % kBlockUnits];
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(last.data());
    return Finish(Load64(bytes), Load64(bytes + 8), state_, count_ * sizeof(char16_t), seed_);
  }

private:
  static constexpr std::size_t kBlockUnits = 16 / sizeof(char16_t);

  std::size_t count_;
  std::uint64_t seed_;
  std::uint64_t state_;
  std::size_t received_ = 0;
  std::array<char16_t, kBlockUnits> block_{};
};

}  // namespace qel_hash

#endif
