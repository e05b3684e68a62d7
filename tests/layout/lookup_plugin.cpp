// A plugin that inlines the tables' lookups, built twice: against the
// headers as they are, and against headers whose index layout number is one
// more than the libraries keep, as a plugin built before a library update
// would be. It looks into a table made elsewhere, or makes a pointer table
// of its own with only a size.
#include <QELRDMPointerHashtable.h>
#include <QELRDMUnicodeStringHashtable.h>

#include <string>

// How many of the keys "key-0" to "key-<count - 1>" `table` holds, each
// found both by FindString and by Contains.
extern "C" __attribute__((visibility("default"))) int CountFoundKeys(
    const QELRDMUnicodeStringHashtable& table, int count) {
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const std::string key = "key-" + std::to_string(i);
    found += table.FindString(key) != nullptr && table.Contains(key) ? 1 : 0;
  }
  return found;
}

// Makes a pointer table with only a size, its first table, stores `count`
// addresses and answers how many of them it finds again.
extern "C" __attribute__((visibility("default"))) int CountFoundInOwnPointerTable(int count) {
  QELRDMPointerHashtable table(count);
  std::string keys(static_cast<std::size_t>(count), 'k');
  for (const char& key : keys) {
    table.Put(&key, "value");
  }
  int found = 0;
  for (const char& key : keys) {
    found += table.Contains(&key) ? 1 : 0;
  }
  return found;
}
