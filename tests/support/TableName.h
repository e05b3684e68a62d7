// The name a typed test suite over the tables gives each table in its test
// names (StringTable, InternalTable, PointerTable), in place of GoogleTest's
// numbers.
#ifndef RDMUTILS_TESTS_TABLE_NAME_H
#define RDMUTILS_TESTS_TABLE_NAME_H

#include <QELRDMInternalUnicodeStringHashtable.h>
#include <QELRDMUnicodeStringHashtable.h>

#include <string>
#include <type_traits>

struct TableName {
  template <class Table>
  static std::string GetName(int /*index*/) {
    if (std::is_same_v<Table, QELRDMUnicodeStringHashtable>) {
      return "StringTable";
    }
    return std::is_same_v<Table, QELRDMInternalUnicodeStringHashtable> ? "InternalTable"
                                                                       : "PointerTable";
  }
};

#endif
