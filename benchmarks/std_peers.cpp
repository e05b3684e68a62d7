// std::unordered_map beside every table; by UTF-8 keys, with a hash that
// takes a std::string_view.
#include "map_peers.h"

#include <unordered_map>

namespace side_bench {

void RegisterStd(std::size_t size) {
  RegisterMap<std::unordered_map>(size, "std::unordered_map");
  using Utf8Map = std::unordered_map<std::string, std::string, Utf8ViewHash, std::equal_to<>>;
  RegisterFinds<MapUtf8Finds<Utf8Map>>(kUtf8FindTable, size, "std::unordered_map");
}

}  // namespace side_bench
