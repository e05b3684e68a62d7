/// \file
/// QELUnicodeString: the framework's Unicode string value.
#ifndef QEL_UNICODE_STRING_H
#define QEL_UNICODE_STRING_H

#include "RDMUtilsNeedsCxx17.h"

#include "RQ0BASEExport.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <string_view>

/// The framework's Unicode string value.
///
/// The text is a sequence of UTF-16 code units, and every position and length
/// counts code units, as the platform's wide strings do: a character outside
/// the Basic Multilingual Plane takes two positions. Text given as `const
/// char*` is decoded as UTF-8; each invalid byte sequence becomes one U+FFFD.
/// The object takes 32 bytes, as std::u16string does: texts of up to 9 units
/// are kept inside it and do not allocate, a longer text takes one heap
/// block (and CastToCharPtr's narrow form, once asked for, one of its own).
/// No string holds more than INT_MAX units: what would make one longer
/// throws std::length_error and leaves the string as it was.
///
/// Threads, as for std::u16string: any number of threads may call the const
/// members of one string at once; a change needs the string to itself.
class RQ0BASE_API QELUnicodeString {
public:
  /// How SearchSubString looks for its text.
  enum QELSearchMode {
    /// The first occurrence that begins at or after the start position.
    QELSearchForward = 1,
    /// The last occurrence that begins at or after the start position.
    QELSearchBackward = 2
  };

  /// The empty string.
  QELUnicodeString() noexcept;
  /// A copy of the UTF-8 text `utf8`; a null pointer gives the empty string.
  ///
  /// The text stays the caller's.
  // cppcheck-suppress noExplicitConstructor ; callers pass literals where a string is taken
  QELUnicodeString(const char* utf8);
  /// A copy of the NUL-terminated UTF-16 text `utf16`; a null pointer gives
  /// the empty string.
  ///
  /// The text stays the caller's.
  // cppcheck-suppress noExplicitConstructor ; callers pass literals where a string is taken
  QELUnicodeString(const char16_t* utf16);
  /// An independent string with the text of `other`.
  QELUnicodeString(const QELUnicodeString& other);
  /// Takes the text of `other`, which is left empty (see NewCopy for the
  /// one move that copies).
  QELUnicodeString(QELUnicodeString&& other) noexcept;
  /// Frees the text and the cached UTF-8 form.
  ~QELUnicodeString();

  /// A copy of the code units `units` in one heap block sized to them: the
  /// string, its units running on past its end for as long as the text
  /// needs. Tables keep their key and value copies so.
  ///
  /// `delete` frees it, as any string made by `new`. Its units live and die
  /// with its block: a longer text assigned to it goes to a block of its
  /// own, and moving its text out copies the units (a text that does not
  /// fit inside the target allocates). Should that allocation fail, the move
  /// reports it to QELFatalError and, if the report returns, leaves the
  /// text where it was and the target empty.
  static std::unique_ptr<QELUnicodeString> NewCopy(std::u16string_view units);

  /// Allocates a string made by `new`, in the library's heap, as NewCopy's
  /// blocks are. The aligned and nothrow forms below do so too, so that
  /// every form of `new` works on a string, or on an object of a class
  /// derived from it, as on any class.
  static void* operator new(std::size_t size);
  /// Frees a string's block, whether `new` or NewCopy made it; `delete` on
  /// a string calls it with the block's address alone, since the size of a
  /// NewCopy block is its text's.
  static void operator delete(void* block) noexcept;
  /// Allocates a string of a class derived from this one that asks for more
  /// than the default alignment, at that alignment.
  static void* operator new(std::size_t size, std::align_val_t alignment);
  /// Frees what the aligned operator new allocated.
  static void operator delete(void* block, std::align_val_t alignment) noexcept;
  /// Allocates as operator new does, answering null where that throws.
  static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept;
  /// Frees what the nothrow operator new allocated, when the constructor
  /// throws.
  static void operator delete(void* block, const std::nothrow_t& tag) noexcept;
  /// Allocates as the aligned operator new does, answering null where that
  /// throws.
  static void* operator new(std::size_t size, std::align_val_t alignment,
                            const std::nothrow_t& tag) noexcept;
  /// Frees what the aligned nothrow operator new allocated, when the
  /// constructor throws.
  static void operator delete(void* block, std::align_val_t alignment,
                              const std::nothrow_t& tag) noexcept;
  /// Placement new, as outside the class.
  static void* operator new(std::size_t /*size*/, void* place) noexcept { return place; }
  /// Placement delete, as outside the class.
  static void operator delete(void* /*block*/, void* /*place*/) noexcept {}

  /// The text becomes a copy of `other`'s.
  QELUnicodeString& operator=(const QELUnicodeString& other);
  /// Takes the text of `other`, which is left empty.
  QELUnicodeString& operator=(QELUnicodeString&& other) noexcept;
  /// The text becomes a copy of the UTF-8 text `utf8`; a null pointer empties
  /// the string.
  ///
  /// The text stays the caller's.
  QELUnicodeString& operator=(const char* utf8);

  /// True exactly when both texts hold the same code units. Inline, since
  /// table lookups spend much of their time here.
  bool operator==(const QELUnicodeString& other) const noexcept {
    return Size() == other.Size() &&
           std::memcmp(Data(), other.Data(), std::size_t{Size()} * sizeof(char16_t)) == 0;
  }

  /// A hash of the text: equal texts give equal values within one process.
  ///
  /// The hash is seeded afresh by each process, so its values are not to be
  /// kept or compared across runs.
  unsigned int ComputeHashKey() const noexcept;

  /// The text as NUL-terminated UTF-8 (an unpaired surrogate becomes U+FFFD).
  ///
  /// The string owns the answer: it stays valid until the string is changed
  /// or destroyed, and the caller must not free it. The narrow form is built
  /// on the first call only, in a block of its own. Like every const member,
  /// it may be called from several threads at once: should several build the
  /// form together, one form is kept and the others are freed.
  const char* CastToCharPtr() const;

  /// The number of UTF-16 code units.
  int GetLengthInChar() const noexcept;

  /// The position of an occurrence of `text` that begins at or after
  /// `start`, chosen by `mode`.
  ///
  /// Answers -1 when there is none or `start` lies outside 0 to the length.
  /// The empty text occurs at every position from 0 to the length: forward
  /// search answers `start`, backward search the length.
  int SearchSubString(const QELUnicodeString& text, int start, QELSearchMode mode) const noexcept;

  /// The `count` code units from `start`, as a new string.
  ///
  /// The range is clamped to the string: nothing outside the string is ever
  /// read.
  QELUnicodeString SubString(int start, int count) const;

  /// The code units, NUL-terminated.
  ///
  /// The string owns them: the pointer is valid until the string is changed
  /// or destroyed.
  const char16_t* GetUnits() const noexcept { return Data(); }

  // Standard-string interop. Literals and `const char*` still choose the
  // constructors above: a pointer argument matches them exactly, while these
  // need a conversion.

  /// The code units as they are, embedded NULs included.
  // cppcheck-suppress noExplicitConstructor ; views convert as literals do
  QELUnicodeString(std::u16string_view units);
  /// A string of the code units of `units`, embedded NULs included.
  explicit QELUnicodeString(std::u16string units);
  /// UTF-8 text of the view's length, embedded NULs included, decoded as the
  /// `const char*` constructor decodes.
  // cppcheck-suppress noExplicitConstructor ; views convert as literals do
  QELUnicodeString(std::string_view utf8);

  /// The code units, valid until the string is changed or destroyed.
  std::u16string_view View() const noexcept { return {Data(), Size()}; }

#if defined(_WIN32)
  // Windows text: there a wchar_t is a UTF-16 code unit, so the platform's
  // wide strings go in and out as code units, with no conversion.

  /// A copy of the NUL-terminated wide text `units`; a null pointer gives the
  /// empty string.
  // cppcheck-suppress noExplicitConstructor ; wide literals convert as the others do
  QELUnicodeString(const wchar_t* units);
  /// The wide code units as they are, embedded NULs included.
  // cppcheck-suppress noExplicitConstructor ; views convert as literals do
  QELUnicodeString(std::wstring_view units);
  /// The code units as wide text, valid until the string is changed or
  /// destroyed.
  std::wstring_view WideView() const noexcept;
  /// The code units as NUL-terminated wide text, valid until the string is
  /// changed or destroyed.
  const wchar_t* GetWideUnits() const noexcept;
#endif
  /// The text as UTF-8 of its full length, embedded NULs included (an
  /// unpaired surrogate becomes U+FFFD, as in CastToCharPtr).
  std::string ToUtf8() const;

  // Lookups by view: a table can hash and compare a caller's text with its
  // stored keys without building a string of it.

  /// What ComputeHashKey answers for a string of the code units `units`.
  static unsigned int ComputeHashKey(std::u16string_view units) noexcept;
  /// What ComputeHashKey answers for the string that the UTF-8 text `utf8`
  /// decodes to, found without storing the decoded text.
  static unsigned int ComputeHashKey(std::string_view utf8) noexcept;
  /// ComputeHashKey(utf8), for a lookup that then compares the text with
  /// stored keys: text that is not all ASCII and decodes to at most
  /// `capacity` units is decoded into `units`, once for the hash and every
  /// compare, and `decoded` is set to their number; else (ASCII text,
  /// compared by its bytes, or longer text) it is set to
  /// std::string_view::npos, and `units` holds nothing of use.
  static unsigned int ComputeHashKey(std::string_view utf8, char16_t* units, std::size_t capacity,
                                     std::size_t& decoded) noexcept;
  /// Whether the text is exactly the code units `units`.
  ///
  /// Inline and compared a block of bytes at a time, as operator== compares,
  /// since typed lookups by view spend much of their time here.
  bool Equals(std::u16string_view units) const noexcept {
    return Size() == units.size() &&
           (units.empty() ||
            std::memcmp(Data(), units.data(), units.size() * sizeof(char16_t)) == 0);
  }
  /// Whether the text is what the UTF-8 text `utf8` decodes to (as the
  /// `std::string_view` constructor decodes it), found without storing the
  /// decoded text.
  bool Equals(std::string_view utf8) const noexcept;

  /// True exactly when the texts differ in some code unit.
  bool operator!=(const QELUnicodeString& other) const noexcept { return !(*this == other); }
  /// Code-unit order: the order of View(), not of the characters or of any
  /// locale (a character outside the Basic Multilingual Plane, led by a
  /// surrogate 0xD800-0xDBFF, sorts before U+E000 to U+FFFF).
  bool operator<(const QELUnicodeString& other) const noexcept { return View() < other.View(); }

private:
  // Only a change of the text calls this, and no const member may run
  // beside a change, so a plain read tells whether there is a cache to free:
  // assignments then skip the locked exchange.
  void ForgetNarrowForm() noexcept {
    if (narrow_.load(std::memory_order_relaxed) != nullptr) {
      delete[] narrow_.exchange(nullptr);
    }
  }

  // The units kept inside the object: what fits beside the narrow form's
  // pointer and the length in 32 bytes.
  static constexpr std::uint32_t kInlineUnits = 9;
  // In the length's word: the units are on the heap. Lengths stay below it.
  static constexpr std::uint32_t kOnHeap = 0x80000000u;

  bool IsOnHeap() const noexcept { return (inline_.size & kOnHeap) != 0; }
  std::uint32_t Size() const noexcept { return inline_.size & ~kOnHeap; }
  std::uint32_t Capacity() const noexcept { return IsOnHeap() ? heap_.capacity : kInlineUnits; }
  const char16_t* Data() const noexcept { return IsOnHeap() ? heap_.units : inline_.units.data(); }
  char16_t* Data() noexcept { return IsOnHeap() ? heap_.units : inline_.units.data(); }
  // Makes the text the `count` units at `units` (which may lie in this
  // string's own storage); std::length_error past INT_MAX units, and on any
  // failure the string is as it was.
  void AssignUnits(const char16_t* units, std::size_t count);
  // Takes over `other`'s units, leaving it empty; allocates only when they
  // run past the end of `other`'s NewCopy block's object and do not fit
  // inside this string.
  void TakeUnits(QELUnicodeString& other) noexcept;
  // Frees a heap block of units, if any, and leaves the string empty and
  // inside the object.
  void FreeUnits() noexcept;

  // Cache of CastToCharPtr's NUL-terminated UTF-8 form, a block owned by
  // this string; null until asked for and freed whenever the text changes.
  // Concurrent first readers may each build it: the first one to publish it
  // wins, the others free their own. First, so that the inline units end
  // the object.
  mutable std::atomic<char*> narrow_{nullptr};
  // The text: Size() units and a NUL after them. Both forms begin with the
  // length's word, which says which form holds (kOnHeap), so it may be read
  // through either. Inside the object the capacity is kInlineUnits, except
  // in a NewCopy block, where a longer text runs on past the object's end
  // into the rest of the block; a change of the text then treats the string
  // as holding kInlineUnits units.
  struct InlineText {
    std::uint32_t size;
    std::array<char16_t, kInlineUnits + 1> units;
  };
  // `units` is a block of `capacity` + 1 units that this string owns and
  // frees with delete[].
  struct HeapText {
    std::uint32_t size;
    std::uint32_t capacity;
    char16_t* units;
  };
  union {
    InlineText inline_ = {};
    HeapText heap_;
  };
};

/// Writes the text of `text` to `out` as UTF-8 (ToUtf8), embedded NULs
/// included.
RQ0BASE_API std::ostream& operator<<(std::ostream& out, const QELUnicodeString& text);

namespace std {
/// Hashes as the tables do (ComputeHashKey), so equal strings hash equal.
template <>
struct hash<QELUnicodeString> {
  /// The text's ComputeHashKey.
  size_t operator()(const QELUnicodeString& text) const noexcept { return text.ComputeHashKey(); }
};
}  // namespace std

#endif
