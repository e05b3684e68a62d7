/// \file
/// QELListValQELUnicodeString: an ordered list of strings, held by value.
#ifndef QEL_LIST_VAL_QEL_UNICODE_STRING_H
#define QEL_LIST_VAL_QEL_UNICODE_STRING_H

#include "RDMUtilsNeedsCxx17.h"

#include "QELUnicodeString.h"
#include "RQ0BASEExport.h"

#include <cstddef>
#include <vector>

/// An ordered list of strings, each a copy that the list owns.
class RQ0BASE_API QELListValQELUnicodeString {
public:
  /// Adds a copy of `value` at the end of the list.
  void Append(const QELUnicodeString& value);
  /// The number of strings in the list.
  int GetSize() const noexcept;
  /// Drops the strings from position `size` on.
  ///
  /// A size at or past GetSize() changes nothing, and a negative one empties
  /// the list.
  void Truncate(int size) noexcept;
  /// The string at `index`.
  ///
  /// The list keeps it: the reference is valid until the list is changed or
  /// destroyed.
  /// \throws std::out_of_range unless `index` lies in 0 to GetSize() - 1,
  /// in every build.
  const QELUnicodeString& GetAt(int index) const;

  // Range-for and the standard algorithms. Appending or truncating ends a
  // walk: iterators and references from before are no longer valid.

  /// The first string, for range-for and the standard algorithms.
  const QELUnicodeString* begin() const noexcept { return values_.data(); }
  /// Past the last string.
  const QELUnicodeString* end() const noexcept { return values_.data() + values_.size(); }
  /// The number of strings, as GetSize() counts them.
  std::size_t size() const noexcept { return values_.size(); }
  /// Whether the list holds no string.
  bool empty() const noexcept { return values_.empty(); }

private:
  std::vector<QELUnicodeString> values_;
};

#endif
