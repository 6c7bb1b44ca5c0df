// One thing per press of the user: a click or key press opens at most one
// window, or hands at most one address to the desktop, whichever frame or
// window asks. The engine does not say which frame a request came from, and
// a page can hand its click on to a frame of another origin by a message.
#pragma once

#include <cstdint>
#include <optional>

namespace ph::host {

class GestureBudget {
 public:
  // Takes the press `gesture` (NewWindowRequest::gesture) for one thing:
  // false without a user gesture, and when it was taken already.
  bool take(bool userGesture, std::uint64_t gesture) {
    if (!userGesture || (used_ && *used_ == gesture)) return false;
    used_ = gesture;
    return true;
  }

 private:
  std::optional<std::uint64_t> used_;
};

}  // namespace ph::host
