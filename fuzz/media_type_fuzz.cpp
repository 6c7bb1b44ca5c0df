// Media type parser: any input must parse without fault, and a parsed value
// must survive serialize -> parse unchanged, with a stable serialization.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/media_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto first = ph::web::parseMediaType(input);
  if (!first) return 0;
  const std::string serialized = first->serialize();
  const auto second = ph::web::parseMediaType(serialized);
  if (!second || !(*second == *first)) std::abort();
  if (second->serialize() != serialized) std::abort();
  if (first->essence() != first->type + "/" + first->subtype) std::abort();
  for (const auto& [name, value] : first->parameters) {
    const auto found = first->parameter(name);
    if (!found || *found != value) std::abort();
  }
  return 0;
}
