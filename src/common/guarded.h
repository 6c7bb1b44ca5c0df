// Running a piece of code whose exception must not travel further: out of a
// worker thread, or through the C frames of the window system's callbacks.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace ph {

// Runs `body`; the message of an exception it throws goes to `report`
// (`unknownMessage` for one that is not a std::exception). True when `body`
// returned normally.
template <class Body, class Report>
bool runGuarded(Body&& body, Report&& report, std::string_view unknownMessage) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& e) {
    report(std::string(e.what()));
  } catch (...) {
    report(std::string(unknownMessage));
  }
  return false;
}

}  // namespace ph
