// Decoding the table fuzzer's input: a byte reader, and the few texts, modes,
// kinds and sizes that the bytes choose among. The choices are few on
// purpose, so that keys collide often and re-puts of a stored key are common.
#ifndef RDMUTILS_FUZZ_TABLE_INPUT_DECODER_H
#define RDMUTILS_FUZZ_TABLE_INPUT_DECODER_H

#include "pool.h"

#include <RDMUtils.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace tablefuzz {

// Texts for keys and values: few enough that keys collide often, with
// non-ASCII, surrogate pairs, unpaired surrogates, a combining sequence that
// differs from its precomposed form, two UTF-8 spellings of U+FFFD, and texts
// too long for a string's inline buffer.
struct Text {
  const char16_t* units;
  const char* utf8;       // the same text as UTF-8, or null when it has none
  const char* otherUtf8;  // another UTF-8 input that decodes to it, or null
};

inline constexpr Text kTexts[] = {
    {u"", "", nullptr},
    {u"a", "a", nullptr},
    {u"A", "A", nullptr},
    {u"ab", "ab", nullptr},
    {u"ba", "ba", nullptr},
    {u"\u00E9", "\xC3\xA9", nullptr},
    {u"e\u0301", "e\xCC\x81", nullptr},
    {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", nullptr},
    {u"\xD83D", nullptr, nullptr},
    {u"\xDE00", nullptr, nullptr},
    {u"\xDE00\xD83D", nullptr, nullptr},
    {u"\uFFFD", "\xEF\xBF\xBD", "\xFF"},
    {u"a\xD83D\xDE00", "a\xF0\x9F\x98\x80", nullptr},
    {u"a key longer than any inline buffer", "a key longer than any inline buffer", nullptr},
};
inline constexpr std::size_t kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

// Unknown modes include the most negative int, which a pointer entry keeps
// for its own string copies and must take from a caller as any other.
inline constexpr int kModes[] = {QELRDMOwnershipNone,
                                 QELRDMOwnershipOwned,
                                 QELRDMOwnershipCounted,
                                 QELRDMOwnershipBorrowed,
                                 3,
                                 -7,
                                 INT_MIN};
inline constexpr int kKinds[] = {0, 1, 2, -3};
inline constexpr int kSizeHints[] = {0, -3, 1, 2, 16, 1 << 20};
// A one-byte block lies at an odd address, as a replacement operator new may
// put a small block.
inline constexpr std::size_t kBlockSizes[] = {1, 16, 64};
inline constexpr std::size_t kOddBlockSize = 1;

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Exhausted() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::size_t Pick(std::size_t count) { return Byte() % count; }
  // True about once in eight.
  bool Rarely() { return Pick(8) == 0; }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A text both as the library's string (built from one of its spellings) and
// as the model's code units.
struct Chosen {
  QELUnicodeString string;
  Units units;
};
Chosen ChooseText(Input& input);

}  // namespace tablefuzz

#endif
