// The bridge's JSON reader: nlohmann-json's SAX parser with a nesting limit
// and repeated-member detection, building the value itself. Everything a
// page sends as JSON is read here.
#pragma once

#include <cstddef>
#include <string_view>

#include "bridge/bridge_types.h"
#include "common/result.h"

namespace ph::bridge {

inline constexpr size_t kJsonNestingLimit = 128;

struct JsonReadOptions {
  // Arrays and objects may nest this deep; one level deeper is refused.
  size_t maxDepth = kJsonNestingLimit;
  // A member name that repeats within one object is refused.
  bool rejectRepeatedMembers = true;
};

// Reads exactly one JSON document (text after it is an error). The error
// message is the reader's: the parser's own text, or "nesting deeper than
// 128 levels" / "repeated member `name`".
Result<Json> readJson(std::string_view text, JsonReadOptions options = {});

// Checks that `text` is exactly one JSON document without building it.
// No nesting limit (the parser keeps its state on the heap).
Result<void> checkJson(std::string_view text);

}  // namespace ph::bridge
