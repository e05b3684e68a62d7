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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// UTF-16 units as HashUnitsFrom reads them: four units as one 64-bit word,
// two as a 32-bit one, from unit positions, in the bytes' own order.
struct Utf16Words {
  const char16_t* units;

  std::uint64_t Four(std::size_t at) const noexcept {
    return Load64(reinterpret_cast<const unsigned char*>(units + at));
  }
  std::uint64_t Two(std::size_t at) const noexcept {
    return Load32(reinterpret_cast<const unsigned char*>(units + at));
  }
  std::uint64_t One(std::size_t at) const noexcept { return units[at]; }
};

// Whether a unit's low byte comes first in memory, as AsciiWords assumes.
inline constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// ASCII bytes read as the UTF-16 units they stand for, widened in
// registers: a hash of ASCII text needs no copy of its units. For
// little-endian targets only (kLittleEndian), where a unit's low byte comes
// first. Every byte read is also gathered into `seen`, so that whether the
// bytes were ASCII after all is known at the end of the same pass.
struct AsciiWords {
  const unsigned char* bytes;
  std::uint64_t seen = 0;

  std::uint64_t Four(std::size_t at) noexcept {
    const std::uint64_t word = Load32(bytes + at);
    seen |= word;
    return WidenFour(word);
  }
  // Four bytes, the low 32 bits of `word`, spread to a byte of every unit.
  static std::uint64_t WidenFour(std::uint64_t word) noexcept {
#if defined(__SSE2__)
    const __m128i narrow = _mm_cvtsi32_si128(static_cast<int>(word));
    return static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_unpacklo_epi8(narrow, _mm_setzero_si128())));
#else
    word = (word | (word << 16)) & 0x0000FFFF0000FFFFull;
    return (word | (word << 8)) & 0x00FF00FF00FF00FFull;
#endif
  }
  std::uint64_t Two(std::size_t at) noexcept {
    seen |= std::uint64_t{bytes[at]} | bytes[at + 1];
    return std::uint64_t{bytes[at]} | (std::uint64_t{bytes[at + 1]} << 16);
  }
  std::uint64_t One(std::size_t at) noexcept {
    seen |= bytes[at];
    return bytes[at];
  }
  bool WereAscii() const noexcept { return (seen & 0x80808080u) == 0; }
};

// Hashes `count` UTF-16 units, read through `words` (Utf16Words or
// AsciiWords), under `seed`. The units are read 8 at a time, as two words
// multiplied across, and the last 8 (or the few a short text has) by reads
// that overlap what came before rather than by a copy. The seed enters every
// multiply, so no input cancels it; the length enters the start, so that the
// overlapping reads of texts of different lengths stay apart.
template <class Words>
std::uint32_t HashUnitsFrom(Words& words, std::size_t count, std::uint64_t seed) noexcept {
  const std::size_t size = count * sizeof(char16_t);
  std::uint64_t state = StartState(size, seed);
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  if (count > 8) {
    std::size_t at = 0;
    for (; count - at > 8; at += 8) {
      state = MultiplyFold(words.Four(at) ^ seed, words.Four(at + 4) ^ state);
    }
    first = words.Four(count - 8);
    second = words.Four(count - 4);
  } else if (count >= 4) {
    first = words.Four(0);
    second = words.Four(count - 4);
  } else if (count >= 2) {
    first = words.Two(0);
    second = words.Two(count - 2);
  } else if (count > 0) {
    first = words.One(0);
  }
  return Finish(first, second, state, size, seed);
}

// Hashes `count` UTF-16 units under `seed`.
inline std::uint32_t HashUnits(const char16_t* units, std::size_t count,
                               std::uint64_t seed) noexcept {
  Utf16Words words{units};
  return HashUnitsFrom(words, count, seed);
}

// What HashUnits answers for the units of `count` bytes, if they are all
// ASCII, which `ascii` then tells: one pass does both.
inline std::uint32_t HashIfAscii(const unsigned char* bytes, std::size_t count, std::uint64_t seed,
                                 bool& ascii) noexcept {
  AsciiWords words{bytes};
  const std::uint32_t hash = HashUnitsFrom(words, count, seed);
  ascii = words.WereAscii();
  return hash;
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

  // Eight units at once, as eight push_back calls would take them: a block
  // that begins on a block's boundary is kept and mixed whole.
  void AppendBlock(const char16_t* units) noexcept {
    if (received_ % kBlockUnits != 0) {
      for (std::size_t k = 0; k < kBlockUnits; ++k) {
        push_back(units[k]);
      }
      return;
    }
    std::memcpy(block_.data(), units, sizeof block_);
    received_ += kBlockUnits;
    if (count_ - (received_ - kBlockUnits) > kBlockUnits) {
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

  static constexpr std::size_t kBlockUnits = 16 / sizeof(char16_t);

private:
  std::size_t count_;
  std::uint64_t seed_;
  std::uint64_t state_;
  std::size_t received_ = 0;
  std::array<char16_t, kBlockUnits> block_{};
};

}  // namespace qel_hash

#endif
