// New-window requests, one rule for all of them (a link or form with a
// new-window target, window.open, the context menu's "... in New Window"
// items). The client never shows a second window. With a user gesture:
//   - an address of the window's own origin loads in the window, as a link
//     without a target would;
//   - an http:, https: or mailto: address elsewhere goes to the desktop's
//     default handler for it;
//   - window.open() without an address (or with about:blank) gets a hidden
//     window, whose first navigation is routed by the two rules above.
// Without a gesture nothing opens. One gesture (one click, one key press)
// opens at most one thing outside the client, whichever frame asks: the
// engine does not tell which frame a request came from, and a page can hand
// its click on to a frame of another origin. A form that posts into a new
// window opens nothing: neither a load in the window nor the desktop's
// browser could be given its body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace ph::host {

struct NewWindowRoute {
  enum class Kind {
    Nothing,
    LoadInWindow,  // `url`
    OpenOutside,   // `url`, with the desktop's default handler
    HoldHidden,    // give the page a hidden window and route its first navigation
  };
  Kind kind = Kind::Nothing;
  std::string url;
  bool operator==(const NewWindowRoute&) const = default;
};

class NewWindowPolicy {
 public:
  // `windowUrl`: the address the window was opened at; its origin is the
  // window's own.
  explicit NewWindowPolicy(const std::string& windowUrl);

  NewWindowRoute route(const platform::NewWindowRequest& request);

 private:
  bool sameOrigin(const std::string& href) const;
  // Takes the gesture's one way out of the client; false when it is used.
  bool takeGesture(std::uint64_t gesture);

  std::optional<std::string> windowOrigin_;
  std::optional<std::uint64_t> usedGesture_;
};

}  // namespace ph::host
