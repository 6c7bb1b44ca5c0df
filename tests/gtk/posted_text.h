// The whole text of a posted script message, read as the bridge would read
// a keyed one: a part at a time.
#pragma once

#include <string>

#include "platform/platform.h"

namespace ph::platform::gtk {

inline std::string wholeText(const ScriptMessage& message) {
  std::string text;
  if (!message.text) return text;
  for (size_t at = 0; at < message.text->length();) at = message.text->read(at, 1 << 16, text);
  return text;
}

}  // namespace ph::platform::gtk
