// The client's own page for when the application cannot be shown: what
// happened in plain words, in Chinese with English beneath, and a Retry
// link to the address that failed. Compiled into the program
// (assets/unreachable.html); it has no script and loads nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ph::host {

struct PageProblem {
  // The page's web process ended again and again (failure.url is the page).
  bool webProcessCrashed = false;
  // ... or stopped answering and was ended (with webProcessCrashed).
  bool webProcessHung = false;
  platform::LoadFailure failure;
  // The address is the application's (its origin); otherwise the page
  // speaks of "this page" rather than of PelorinHall.
  bool ofApplication = true;
};

// The page for `problem`; `retriesByItself` adds the line saying that the
// client keeps trying.
std::string unreachablePage(const PageProblem& problem, bool retriesByItself);

// `text` with &, <, >, " and ' written as character references.
std::string htmlEscape(std::string_view text);

}  // namespace ph::host
