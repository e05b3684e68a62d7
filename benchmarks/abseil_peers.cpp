// Abseil's flat_hash_map (values in the slot array) and node_hash_map
// (values in nodes of their own, stable like std::unordered_map's) beside
// every table.
#include "map_peers.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>
#include <absl/strings/string_view.h>

namespace side_bench {

void RegisterAbseil(std::size_t size) {
  RegisterMap<absl::flat_hash_map>(size, "absl::flat_hash_map");
  RegisterMap<absl::node_hash_map>(size, "absl::node_hash_map");
  // Abseil's string hash takes its own string view, which the library may
  // have been built to keep apart from std::string_view.
  using Utf8Map = absl::flat_hash_map<std::string, std::string>;
  RegisterFinds<MapUtf8Finds<Utf8Map, absl::string_view>>(kUtf8FindTable, size,
                                                          "absl::flat_hash_map");
}

}  // namespace side_bench
