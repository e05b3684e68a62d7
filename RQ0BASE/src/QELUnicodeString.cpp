// QELUnicodeString: UTF-16 storage, UTF-8 conversions, search and hashing.
#include "QELUnicodeString.h"

#include "QELFatalError.h"
#include "QELStringHash.h"
#include "QELSubStringSearch.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Positions and lengths are ints: no string holds more units than this.
constexpr std::size_t kMaxUnits = INT_MAX;

void CheckLength(std::size_t units) {
  if (units > kMaxUnits) {
    throw std::length_error("QELUnicodeString: a text of more than INT_MAX code units");
  }
}

// The shape of a UTF-8 sequence, read from its lead byte: its length (0 for
// a byte that cannot lead), the bits the lead contributes, and the range
// allowed for the second byte, which rules out overlong forms, surrogates and
// values past U+10FFFF.
struct SequenceShape {
  int length;
  char32_t leadBits;
  unsigned secondLow;
  unsigned secondHigh;
};

SequenceShape ShapeOf(unsigned char lead) {
  if (lead >= 0xC2u && lead <= 0xDFu) {
    return {2, lead & 0x1Fu, 0x80u, 0xBFu};
  }
  if (lead >= 0xE0u && lead <= 0xEFu) {
    return {3, lead & 0x0Fu, lead == 0xE0u ? 0xA0u : 0x80u, lead == 0xEDu ? 0x9Fu : 0xBFu};
  }
  if (lead >= 0xF0u && lead <= 0xF4u) {
    return {4, lead & 0x07u, lead == 0xF0u ? 0x90u : 0x80u, lead == 0xF4u ? 0x8Fu : 0xBFu};
  }
  return {0, 0, 0, 0};
}

template <class Units>
void AppendUtf16(Units& out, char32_t code) {
  if (code >= 0x10000u) {
    code -= 0x10000u;
    out.push_back(static_cast<char16_t>(0xD800u + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00u + (code & 0x3FFu)));
  } else {
    out.push_back(static_cast<char16_t>(code));
  }
}

// Decodes the sequence that begins at `bytes[at]` onto `out` and answers
// where the next one begins. A sequence cut short by a byte out of range is
// one maximal invalid subpart: one U+FFFD, and decoding resumes at that byte.
// `out` is a std::u16string, or a UnitCounter that only counts.
template <class Units>
std::size_t DecodeSequence(const unsigned char* bytes, std::size_t size, std::size_t at,
                           Units& out) {
  const unsigned char lead = bytes[at];
  if (lead < 0x80u) {
    out.push_back(lead);
    return at + 1;
  }
  const SequenceShape shape = ShapeOf(lead);
  if (shape.length == 0) {
    out.push_back(kReplacement);
    return at + 1;
  }
  char32_t code = shape.leadBits;
  std::size_t next = at + 1;
  for (int k = 1; k < shape.length; ++k, ++next) {
    const unsigned low = k == 1 ? shape.secondLow : 0x80u;
    const unsigned high = k == 1 ? shape.secondHigh : 0xBFu;
    if (next >= size || bytes[next] < low || bytes[next] > high) {
      out.push_back(kReplacement);
      return next;
    }
    code = (code << 6) | (bytes[next] & 0x3Fu);
  }
  AppendUtf16(out, code);
  return next;
}

// Eight bytes at a time: a run of ASCII is widened a word at a time.
constexpr std::size_t kRunBytes = 8;
using Run = std::array<char16_t, kRunBytes>;

// Whether the eight bytes at `bytes` are all ASCII (no top bit set).
bool IsAsciiRun(const unsigned char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// Writes the eight ASCII bytes at `bytes` as eight code units at `units`.
void WidenInto(const unsigned char* bytes, char16_t* units) noexcept {
#if defined(__SSE2__)
  const __m128i narrow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(units),
                   _mm_unpacklo_epi8(narrow, _mm_setzero_si128()));
#else
  for (std::size_t k = 0; k < kRunBytes; ++k) {
    units[k] = bytes[k];
  }
#endif
}

// The eight ASCII bytes at `bytes` as eight code units.
Run Widen(const unsigned char* bytes) noexcept {
  Run units;
  WidenInto(bytes, units.data());
  return units;
}

// Whether `byte` continues a sequence (10xxxxxx).
bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0u) == 0x80u; }

// Whether a two-byte sequence begins at `bytes[at]`: a lead C2-DF, which
// allows every continuation byte.
bool IsTwoByteSequence(const unsigned char* bytes, std::size_t size, std::size_t at) noexcept {
  return bytes[at] >= 0xC2u && bytes[at] <= 0xDFu && size - at >= 2 &&
         IsContinuation(bytes[at + 1]);
}

// Whether a valid three-byte sequence begins at `bytes[at]`: a lead E0-EF,
// its second byte in the range ShapeOf allows (A0-BF after E0, which rules
// out overlong forms, 80-9F after ED, which rules out surrogates), then a
// continuation byte.
bool IsThreeByteSequence(const unsigned char* bytes, std::size_t size, std::size_t at) noexcept {
  const unsigned lead = bytes[at];
  if (lead < 0xE0u || lead > 0xEFu || size - at < 3) {
    return false;
  }
  const unsigned second = bytes[at + 1];
  const unsigned low = lead == 0xE0u ? 0xA0u : 0x80u;
  const unsigned high = lead == 0xEDu ? 0x9Fu : 0xBFu;
  return second >= low && second <= high && IsContinuation(bytes[at + 2]);
}

// Whether a valid four-byte sequence begins at `bytes[at]`: a lead F0-F4,
// its second byte in the range ShapeOf allows, two continuation bytes.
bool IsFourByteSequence(const unsigned char* bytes, std::size_t size, std::size_t at) noexcept {
  const unsigned char lead = bytes[at];
  if (lead < 0xF0u || lead > 0xF4u || size - at < 4) {
    return false;
  }
  const SequenceShape shape = ShapeOf(lead);
  return bytes[at + 1] >= shape.secondLow && bytes[at + 1] <= shape.secondHigh &&
         IsContinuation(bytes[at + 2]) && IsContinuation(bytes[at + 3]);
}

// Decodes `size` bytes of UTF-8 from `start`, where a sequence begins, onto
// `out` as DecodeSequence decodes them, for as long as out.Wants(). Eight
// bytes of ASCII are handed over at once (out.AppendRun), valid two- and
// three-byte sequences decoded where they stand, and only the rest
// sequence by sequence. `out` also takes single units
// (push_back).
template <class Units>
void DecodeUtf8Onto(const unsigned char* bytes, std::size_t size, Units& out,
                    std::size_t start = 0) {
  std::size_t at = start;
  while (at < size && out.Wants()) {
    const unsigned lead = bytes[at];
    if (lead < 0x80u) {
      if (size - at >= kRunBytes && IsAsciiRun(bytes + at)) {
        out.AppendRun(Widen(bytes + at));
        at += kRunBytes;
      } else {
        out.push_back(static_cast<char16_t>(lead));
        ++at;
      }
    } else if (IsTwoByteSequence(bytes, size, at)) {
      out.push_back(static_cast<char16_t>(((lead & 0x1Fu) << 6) | (bytes[at + 1] & 0x3Fu)));
      at += 2;
    } else if (IsThreeByteSequence(bytes, size, at)) {
      out.push_back(static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((bytes[at + 1] & 0x3Fu) << 6) |
                                          (bytes[at + 2] & 0x3Fu)));
      at += 3;
    } else {
      at = DecodeSequence(bytes, size, at, out);
    }
  }
}

struct UnitCounter {
  std::size_t count = 0;
  void push_back(char16_t /*unit*/) noexcept { ++count; }
  void AppendRun(const Run& /*units*/) noexcept { count += kRunBytes; }
  static bool Wants() noexcept { return true; }
};

// Units written into a caller's buffer of `capacity`, and counted: once the
// count passes the capacity, no more are wanted, and none more written.
struct UnitBuffer {
  char16_t* units;
  std::size_t capacity;
  std::size_t count = 0;

  void push_back(char16_t unit) noexcept {
    if (count < capacity) {
      units[count] = unit;
    }
    ++count;
  }
  void AppendRun(const Run& run) noexcept {
    if (capacity - count >= kRunBytes) {
      std::memcpy(units + count, run.data(), sizeof run);
    }
    count += kRunBytes;
  }
  bool Wants() const noexcept { return count <= capacity; }
};

// The number of units `size` bytes of UTF-8 decode to. Only texts of
// gigabytes are counted: ASCII, one unit a byte, is counted without a call.
std::size_t DecodedLength(const unsigned char* bytes, std::size_t size) {
  UnitCounter counter;
  for (std::size_t at = 0; at < size;) {
    if (bytes[at] < 0x80u) {
      ++counter.count;
      ++at;
    } else {
      at = DecodeSequence(bytes, size, at, counter);
    }
  }
  return counter.count;
}

// Decodes UTF-8, replacing each maximal invalid subpart with one U+FFFD.
// Throws std::length_error, before allocating, for more than kMaxUnits
// units.
std::u16string DecodeUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Each byte decodes to at most one unit, so only a text of more than
  // kMaxUnits bytes needs counting.
  const std::size_t units = size <= kMaxUnits ? size : DecodedLength(bytes, size);
  CheckLength(units);
  std::u16string out;
  out.reserve(units);
  for (std::size_t at = 0; at < size;) {
    at = DecodeSequence(bytes, size, at, out);
  }
  return out;
}

std::u16string DecodeUtf8(const char* text) {
  return text == nullptr ? std::u16string() : DecodeUtf8(std::string_view(text));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800u && unit <= 0xDBFFu; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00u && unit <= 0xDFFFu; }

template <class Bytes>
void AppendUtf8(Bytes& out, char32_t code) {
  if (code < 0x80u) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800u) {
    out.push_back(static_cast<char>(0xC0u | (code >> 6)));
    out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
  } else if (code < 0x10000u) {
    out.push_back(static_cast<char>(0xE0u | (code >> 12)));
    out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
  } else {
    out.push_back(static_cast<char>(0xF0u | (code >> 18)));
    out.push_back(static_cast<char>(0x80u | ((code >> 12) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
  }
}

// Encodes `units` onto `out` (a std::string, a ByteCounter or a
// ByteWriter), each unpaired surrogate as U+FFFD.
template <class Bytes>
void EncodeUtf8Onto(std::u16string_view units, Bytes& out) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit < 0x80u) {
      out.push_back(static_cast<char>(unit));
    } else if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      const char32_t code = 0x10000u + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u);
      AppendUtf8(out, code);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
}

std::string EncodeUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  EncodeUtf8Onto(units, out);
  return out;
}

// Where EncodeUtf8Onto writes: bytes counted, or written into a block.
struct ByteCounter {
  std::size_t count = 0;
  void push_back(char /*byte*/) noexcept { ++count; }
};

struct ByteWriter {
  char* at;
  void push_back(char byte) noexcept { *at++ = byte; }
};

// The NUL-terminated UTF-8 form of `units` in a block of its exact size,
// measured first so that it is written once, in place.
// NOLINTNEXTLINE(modernize-avoid-c-arrays): the narrow form's block, freed with delete[]
std::unique_ptr<char[]> EncodeUtf8Block(std::u16string_view units) {
  ByteCounter counter;
  EncodeUtf8Onto(units, counter);
  // NOLINTNEXTLINE(modernize-avoid-c-arrays): as above
  auto block = std::make_unique<char[]>(counter.count + 1);
  ByteWriter writer{block.get()};
  EncodeUtf8Onto(units, writer);
  *writer.at = '\0';
  return block;
}

}  // namespace

QELUnicodeString::QELUnicodeString() noexcept = default;
QELUnicodeString::QELUnicodeString(const char* utf8) {
  const std::u16string units = DecodeUtf8(utf8);
  AssignUnits(units.data(), units.size());
}
QELUnicodeString::QELUnicodeString(const char16_t* utf16) {
  if (utf16 != nullptr) {
    AssignUnits(utf16, std::char_traits<char16_t>::length(utf16));
  }
}
// cppcheck-suppress passedByValue ; the form in which callers hand a std::u16string over
QELUnicodeString::QELUnicodeString(std::u16string units) {
  AssignUnits(units.data(), units.size());
}
QELUnicodeString::QELUnicodeString(const QELUnicodeString& other) {
  AssignUnits(other.Data(), other.Size());
}
QELUnicodeString::QELUnicodeString(QELUnicodeString&& other) noexcept {
  TakeUnits(other);
  other.ForgetNarrowForm();
}
QELUnicodeString::~QELUnicodeString() {
  FreeUnits();
  ForgetNarrowForm();
}

static_assert(sizeof(QELUnicodeString) == 32, "a string takes what std::u16string takes");

std::unique_ptr<QELUnicodeString> QELUnicodeString::NewCopy(std::u16string_view units) {
  const std::size_t count = units.size();
  if (count <= kInlineUnits) {
    return std::make_unique<QELUnicodeString>(units);
  }
  CheckLength(count);
  constexpr std::size_t kUnitsOffset = offsetof(QELUnicodeString, inline_.units);
  void* block = operator new(kUnitsOffset + (count + 1) * sizeof(char16_t));
  // The default constructor cannot throw: from here the string owns the
  // block.
  std::unique_ptr<QELUnicodeString> text(::new (block) QELUnicodeString());
  char16_t* end = std::uninitialized_copy_n(units.data(), count, text->inline_.units.data());
  *end = u'\0';
  text->inline_.size = static_cast<std::uint32_t>(count);
  return text;
}

void* QELUnicodeString::operator new(std::size_t size) { return ::operator new(size); }
void QELUnicodeString::operator delete(void* block) noexcept { ::operator delete(block); }
void* QELUnicodeString::operator new(std::size_t size, std::align_val_t alignment) {
  return ::operator new(size, alignment);
}
void QELUnicodeString::operator delete(void* block, std::align_val_t alignment) noexcept {
  ::operator delete(block, alignment);
}
void* QELUnicodeString::operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void QELUnicodeString::operator delete(void* block, const std::nothrow_t& tag) noexcept {
  ::operator delete(block, tag);
}
void* QELUnicodeString::operator new(std::size_t size, std::align_val_t alignment,
                                     const std::nothrow_t& tag) noexcept {
  return ::operator new(size, alignment, tag);
}
void QELUnicodeString::operator delete(void* block, std::align_val_t alignment,
                                       const std::nothrow_t& tag) noexcept {
  ::operator delete(block, alignment, tag);
}

QELUnicodeString& QELUnicodeString::operator=(const QELUnicodeString& other) {
  if (this != &other) {
    AssignUnits(other.Data(), other.Size());
    ForgetNarrowForm();
  }
  return *this;
}

QELUnicodeString& QELUnicodeString::operator=(QELUnicodeString&& other) noexcept {
  if (this != &other) {
    FreeUnits();
    TakeUnits(other);
    other.ForgetNarrowForm();
    ForgetNarrowForm();
  }
  return *this;
}

QELUnicodeString& QELUnicodeString::operator=(const char* utf8) {
  if (utf8 == nullptr || *utf8 == '\0') {
    // Keeps the storage: lookups that miss empty their caller's string so.
    AssignUnits(nullptr, 0);
  } else {
    const std::u16string units = DecodeUtf8(utf8);
    AssignUnits(units.data(), units.size());
  }
  ForgetNarrowForm();
  return *this;
}

void QELUnicodeString::AssignUnits(const char16_t* units, std::size_t count) {
  CheckLength(count);
  if (count > Capacity()) {
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a block of units, freed with delete[]
    auto block = std::make_unique<char16_t[]>(count + 1);
    std::char_traits<char16_t>::copy(block.get(), units, count);
    FreeUnits();
    const auto capacity = static_cast<std::uint32_t>(count);
    heap_ = HeapText{capacity | kOnHeap, capacity, block.release()};
  } else {
    if (count > 0) {
      std::char_traits<char16_t>::move(Data(), units, count);
    }
    // The length is written through the form that holds.
    const auto size = static_cast<std::uint32_t>(count);
    if (IsOnHeap()) {
      heap_.size = size | kOnHeap;
    } else {
      inline_.size = size;
    }
  }
  Data()[count] = u'\0';
}

// Expects this string empty and inside the object. Switching the union
// from one form to the other assigns the whole form, which begins its
// lifetime.
void QELUnicodeString::TakeUnits(QELUnicodeString& other) noexcept {
  if (other.IsOnHeap()) {
    heap_ = other.heap_;
    other.inline_ = {};
    return;
  }
  const std::uint32_t count = other.Size();
  if (count <= kInlineUnits) {
    inline_ = other.inline_;
  } else {
    // A NewCopy text running past the object stays with its block: copied,
    // the only allocation a move can make. Without memory the failure is
    // reported, and, should the report return, the text stays where it was.
    auto* units = new (std::nothrow) char16_t[count + 1];
    if (units == nullptr) {
      QELFatalError("OutOfMemory", "moving a text out of its NewCopy block", nullptr, nullptr,
                    __FILE__, __LINE__);
      return;
    }
    std::char_traits<char16_t>::copy(units, other.inline_.units.data(), count + 1);
    heap_ = HeapText{count | kOnHeap, count, units};
  }
  other.FreeUnits();
}

void QELUnicodeString::FreeUnits() noexcept {
  if (IsOnHeap()) {
    delete[] heap_.units;
    inline_ = {};
  } else {
    inline_.size = 0;
    inline_.units[0] = u'\0';
  }
}

unsigned int QELUnicodeString::ComputeHashKey() const noexcept {
  return qel_hash::HashUnits(Data(), Size(), qel_hash::gSeed.value);
}

const char* QELUnicodeString::CastToCharPtr() const {
  char* narrow = narrow_.load(std::memory_order_acquire);
  if (narrow == nullptr) {
    auto built = EncodeUtf8Block(View());
    // On failure `narrow` becomes the form another thread published, and
    // ours is freed.
    if (narrow_.compare_exchange_strong(narrow, built.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
      narrow = built.release();
    }
  }
  return narrow;
}

int QELUnicodeString::GetLengthInChar() const noexcept { return static_cast<int>(Size()); }

int QELUnicodeString::SearchSubString(const QELUnicodeString& text, int start,
                                      QELSearchMode mode) const noexcept {
  if (start < 0 || start > GetLengthInChar()) {
    return -1;
  }
  const std::size_t length = Size();
  const auto from = static_cast<std::size_t>(start);
  const std::size_t patternLength = text.Size();
  std::size_t found = qel_search::kNotFound;
  if (mode == QELSearchForward) {
    found = qel_search::Find(qel_search::ForwardUnits{Data() + from}, length - from,
                             qel_search::ForwardUnits{text.Data()}, patternLength);
    if (found != qel_search::kNotFound) {
      found += from;
    }
  } else if (mode == QELSearchBackward) {
    // The last occurrence within [from, length) is the first one in its
    // reversed units, and ends `found` units before the end.
    found = qel_search::Find(qel_search::BackwardUnits{Data() + length}, length - from,
                             qel_search::BackwardUnits{text.Data() + patternLength}, patternLength);
    if (found != qel_search::kNotFound) {
      found = length - found - patternLength;
    }
  }
  return found == qel_search::kNotFound ? -1 : static_cast<int>(found);
}

QELUnicodeString QELUnicodeString::SubString(int start, int count) const {
  const long long length = GetLengthInChar();
  const long long begin = std::clamp<long long>(start, 0, length);
  const long long end = std::clamp<long long>(static_cast<long long>(start) + count, begin, length);
  return {std::u16string_view(Data() + begin, static_cast<std::size_t>(end - begin))};
}

// --- Standard-string interop ---------------------------------------------

QELUnicodeString::QELUnicodeString(std::u16string_view units) {
  AssignUnits(units.data(), units.size());
}
QELUnicodeString::QELUnicodeString(std::string_view utf8) {
  const std::u16string units = DecodeUtf8(utf8);
  AssignUnits(units.data(), units.size());
}

std::string QELUnicodeString::ToUtf8() const { return EncodeUtf8(View()); }

#if defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t), "a Windows wchar_t is one UTF-16 code unit");

QELUnicodeString::QELUnicodeString(const wchar_t* units)
    : QELUnicodeString(units != nullptr ? std::wstring_view(units) : std::wstring_view()) {}

// The units are copied as bytes: a wchar_t and a char16_t of one value have
// one representation, but neither type may be read through the other.
QELUnicodeString::QELUnicodeString(std::wstring_view units) {
  std::u16string copy(units.size(), u'\0');
  std::memcpy(copy.data(), units.data(), units.size() * sizeof(wchar_t));
  AssignUnits(copy.data(), copy.size());
}

std::wstring_view QELUnicodeString::WideView() const noexcept { return {GetWideUnits(), Size()}; }

const wchar_t* QELUnicodeString::GetWideUnits() const noexcept {
  return reinterpret_cast<const wchar_t*>(Data());
}
#endif

// --- Lookups by view -----------------------------------------------------

namespace {

// A decoder's output compared with `expected`, a run of ASCII eight units
// at once; no more is wanted once a unit differs.
struct UnitStreamCompare {
  std::u16string_view expected;
  std::size_t received = 0;
  bool equal = true;

  void push_back(char16_t unit) noexcept {
    equal = equal && received < expected.size() && expected[received] == unit;
    ++received;
  }
  void AppendRun(const Run& run) noexcept {
    equal = equal && expected.size() - received >= kRunBytes &&
            std::memcmp(expected.data() + received, run.data(), sizeof run) == 0;
    received += kRunBytes;
  }
  bool Wants() const noexcept { return equal; }
};

// A decoder's output hashed as it arrives, a run of ASCII a block at once.
struct UnitHashSink {
  qel_hash::UnitStreamHash hash;

  void push_back(char16_t unit) noexcept { hash.push_back(unit); }
  void AppendRun(const Run& run) noexcept { hash.AppendBlock(run.data()); }
  static bool Wants() noexcept { return true; }
};
static_assert(kRunBytes == qel_hash::UnitStreamHash::kBlockUnits,
              "a run of ASCII fills one block of the hash");

// Units decoded on the stack to hash or compare a text that is not all
// ASCII: most keys fit.
constexpr std::size_t kStackUnits = 256;

// The number of ASCII bytes that lead the eight of `word`, read from
// memory.
std::size_t AsciiPrefix(std::uint64_t word) noexcept {
  const std::uint64_t topBits = word & 0x8080808080808080ull;
  if (topBits == 0) {
    return kRunBytes;
  }
  if constexpr (qel_hash::kLittleEndian) {
    return static_cast<std::size_t>(__builtin_ctzll(topBits)) / 8;
  } else {
    return static_cast<std::size_t>(__builtin_clzll(topBits)) / 8;
  }
}

// Decodes `utf8` into `units`, room for `capacity` of them, and answers the
// number of units it decodes to; past `capacity` it stops, answering more
// than `capacity`. Eight bytes are widened at once and kept for as many of
// them as lead with ASCII; valid sequences of two to four bytes are
// decoded where they stand, the rest by DecodeSequence.
std::size_t DecodeUtf8Into(std::string_view utf8, char16_t* units, std::size_t capacity) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t at = 0;
  std::size_t count = 0;
  // Room for eight units and one more sequence's two, whatever comes.
  while (at < size && capacity - count >= kRunBytes + 2) {
    const unsigned lead = bytes[at];
    if (lead < 0x80u && size - at >= kRunBytes) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, sizeof word);
      WidenInto(bytes + at, units + count);
      const std::size_t ascii = AsciiPrefix(word);
      at += ascii;
      count += ascii;
    } else if (lead < 0x80u) {
      units[count++] = static_cast<char16_t>(lead);
      ++at;
    } else if (IsTwoByteSequence(bytes, size, at)) {
      units[count++] = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (bytes[at + 1] & 0x3Fu));
      at += 2;
    } else if (IsThreeByteSequence(bytes, size, at)) {
      units[count++] = static_cast<char16_t>(
          ((lead & 0x0Fu) << 12) | ((bytes[at + 1] & 0x3Fu) << 6) | (bytes[at + 2] & 0x3Fu));
      at += 3;
    } else if (IsFourByteSequence(bytes, size, at)) {
      const char32_t code = ((lead & 0x07u) << 18) | ((bytes[at + 1] & 0x3Fu) << 12) |
                            ((bytes[at + 2] & 0x3Fu) << 6) | (bytes[at + 3] & 0x3Fu);
      units[count++] = static_cast<char16_t>(0xD800u + ((code - 0x10000u) >> 10));
      units[count++] = static_cast<char16_t>(0xDC00u + ((code - 0x10000u) & 0x3FFu));
      at += 4;
    } else {
      UnitBuffer buffer{units, capacity, count};
      at = DecodeSequence(bytes, size, at, buffer);
      count = buffer.count;
    }
  }
  // Near the end of the room, one sequence at a time.
  UnitBuffer buffer{units, capacity, count};
  DecodeUtf8Onto(bytes, size, buffer, at);
  return buffer.count;
}

// How bytes compare with units for as long as the bytes are ASCII.
enum class AsciiMatch { kEqual, kDifferent, kNotAscii };

// Eight bytes at `bytes` against the eight units at `units`.
AsciiMatch CompareEight(const unsigned char* bytes, const char16_t* units) noexcept {
  if (!IsAsciiRun(bytes)) {
    return AsciiMatch::kNotAscii;
  }
#if defined(__SSE2__)
  const __m128i wide = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)),
                                         _mm_setzero_si128());
  const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const bool equal = _mm_movemask_epi8(_mm_cmpeq_epi8(wide, stored)) == 0xFFFF;
#else
  const Run wide = Widen(bytes);
  const bool equal = std::memcmp(wide.data(), units, sizeof wide) == 0;
#endif
  return equal ? AsciiMatch::kEqual : AsciiMatch::kDifferent;
}

// Four bytes at `bytes` against the four units at `units`.
AsciiMatch CompareFour(const unsigned char* bytes, const char16_t* units) noexcept {
  const std::uint64_t four = qel_hash::Load32(bytes);
  if ((four & 0x80808080u) != 0) {
    return AsciiMatch::kNotAscii;
  }
  return qel_hash::AsciiWords::WidenFour(four) == qel_hash::Utf16Words{units}.Four(0)
             ? AsciiMatch::kEqual
             : AsciiMatch::kDifferent;
}

// How `count` bytes compare with `count` units while the bytes are ASCII,
// eight (or four) at a time, the last ones through a read that overlaps the
// one before.
AsciiMatch CompareAscii(const unsigned char* bytes, const char16_t* units,
                        std::size_t count) noexcept {
  if (count >= kRunBytes) {
    std::size_t at = 0;
    for (; count - at > kRunBytes; at += kRunBytes) {
      const AsciiMatch match = CompareEight(bytes + at, units + at);
      if (match != AsciiMatch::kEqual) {
        return match;
      }
    }
    return CompareEight(bytes + count - kRunBytes, units + count - kRunBytes);
  }
  constexpr std::size_t kFour = 4;
  if (count >= kFour) {
    const AsciiMatch first = CompareFour(bytes, units);
    return first != AsciiMatch::kEqual ? first
                                       : CompareFour(bytes + count - kFour, units + count - kFour);
  }
  for (std::size_t at = 0; at < count; ++at) {
    if (bytes[at] >= 0x80u) {
      return AsciiMatch::kNotAscii;
    }
    if (bytes[at] != units[at]) {
      return AsciiMatch::kDifferent;
    }
  }
  return AsciiMatch::kEqual;
}

}  // namespace

unsigned int QELUnicodeString::ComputeHashKey(std::u16string_view units) noexcept {
  return qel_hash::HashUnits(units.data(), units.size(), qel_hash::gSeed.value);
}

namespace {

// ComputeHashKey of UTF-8 text of more units than a stack buffer holds,
// hashed as it is decoded, once its length is known.
std::uint32_t HashOfLongText(std::string_view utf8) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  UnitCounter counter;
  DecodeUtf8Onto(bytes, utf8.size(), counter);
  UnitHashSink sink{qel_hash::UnitStreamHash(counter.count, qel_hash::gSeed.value)};
  DecodeUtf8Onto(bytes, utf8.size(), sink);
  return sink.hash.Value();
}

// ComputeHashKey of UTF-8 text that is not all ASCII, decoded into `units`,
// room for `capacity`, when they fit there (`decoded` is then their
// number, else npos). Kept out of line, so that the ASCII hash's caller
// saves no registers for it.
__attribute__((noinline)) std::uint32_t HashOfDecoded(std::string_view utf8, char16_t* units,
                                                      std::size_t capacity,
                                                      std::size_t& decoded) noexcept {
  const std::size_t count = DecodeUtf8Into(utf8, units, capacity);
  if (count <= capacity) {
    decoded = count;
    return qel_hash::HashUnits(units, count, qel_hash::gSeed.value);
  }
  decoded = std::string_view::npos;
  return HashOfLongText(utf8);
}

// Whether UTF-8 text that is ASCII is hashed as its bytes, and its hash,
// `hash`, if it is.
bool HashOfAscii(std::string_view utf8, std::uint32_t& hash) noexcept {
  // Text that does not even begin with ASCII is not hashed as ASCII first.
  const bool beginsAscii = utf8.empty() || static_cast<unsigned char>(utf8[0]) < 0x80u;
  if (!qel_hash::kLittleEndian || !beginsAscii) {
    return false;
  }
  bool ascii = false;
  hash = qel_hash::HashIfAscii(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                               qel_hash::gSeed.value, ascii);
  return ascii;
}

}  // namespace

unsigned int QELUnicodeString::ComputeHashKey(std::string_view utf8) noexcept {
  std::uint32_t hash = 0;
  if (HashOfAscii(utf8, hash)) {
    return hash;
  }
  std::array<char16_t, kStackUnits> units;
  std::size_t decoded = 0;
  return HashOfDecoded(utf8, units.data(), units.size(), decoded);
}

unsigned int QELUnicodeString::ComputeHashKey(std::string_view utf8, char16_t* units,
                                              std::size_t capacity, std::size_t& decoded) noexcept {
  std::uint32_t hash = 0;
  if (HashOfAscii(utf8, hash)) {
    decoded = std::string_view::npos;
    return hash;
  }
  return HashOfDecoded(utf8, units, capacity, decoded);
}

bool QELUnicodeString::Equals(std::string_view utf8) const noexcept {
  // Every unit takes at least one byte.
  if (utf8.size() < Size()) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  // ASCII text has a byte for each unit.
  if (qel_hash::kLittleEndian && utf8.size() == Size()) {
    const AsciiMatch match = CompareAscii(bytes, Data(), Size());
    if (match != AsciiMatch::kNotAscii) {
      return match == AsciiMatch::kEqual;
    }
  }
  if (Size() <= kStackUnits) {
    std::array<char16_t, kStackUnits> units;
    const std::size_t count = DecodeUtf8Into(utf8, units.data(), units.size());
    return count == Size() &&
           (count == 0 || std::memcmp(units.data(), Data(), count * sizeof(char16_t)) == 0);
  }
  UnitStreamCompare compare{View()};
  DecodeUtf8Onto(bytes, utf8.size(), compare);
  return compare.equal && compare.received == Size();
}

std::ostream& operator<<(std::ostream& out, const QELUnicodeString& text) {
  return out << text.ToUtf8();
}
