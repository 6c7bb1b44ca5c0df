// Where a page's request for a new window goes: one rule for every request
// (a link or form with a new-window target, window.open, the context menu's
// "... in New Window" items). Nothing opens without a click or key press of
// the user, and one press opens at most one thing (user_gestures.h).
//
//   - window.open to an address of the application's origins, and a form
//     that posts into a new window there: a window of the client that the
//     engine makes, so that the page gets it (with its opener);
//   - a link, a GET form or the context menu's item there: a window of the
//     client that loads the address with the engine's Referer and no
//     opener, as a link with a new-window target gets none;
//   - window.open without an address, or to another site: a window the
//     engine makes and the client holds back until it knows what it is. A
//     popup (the page gave it a size or a place of its own: sign-in windows)
//     shows at once, wherever it then leads; any other is decided by its
//     first navigation as a link would be, or shows when it has not
//     navigated for a moment (a window the page writes into);
//   - a link, a GET form or a context menu item elsewhere: the desktop's
//     handler for the address (desktop_handoff.h);
//   - anything else (a POST form elsewhere, data:, javascript:, file:): nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/navigation/user_gestures.h"
#include "platform/platform.h"

namespace ph::host {

struct WindowRoute {
  enum class Kind {
    Nothing,
    OwnWindow,     // a window of the client loading `url` (with the referrer)
    EngineWindow,  // the engine makes the window; shown once it is set up
    HeldWindow,    // the engine makes the window; held back (see above)
    Outside,       // `url`, cleaned, to the desktop's handler
  };
  Kind kind = Kind::Nothing;
  std::string url;
  bool operator==(const WindowRoute&) const = default;
};

// What the first navigation of a held window does.
struct HeldNavigation {
  enum class Kind {
    Show,     // the window shows and the navigation goes ahead
    Outside,  // `url` to the desktop's handler; the window closes
    Close,    // the window closes; nothing opens
  };
  Kind kind = Kind::Close;
  std::string url;
  bool operator==(const HeldNavigation&) const = default;
};

// The Referer a request from the document at `document` to `target` carries
// under the engine's default policy (strict-origin-when-cross-origin): the
// document's address without its fragment and credentials to its own
// origin, only its origin elsewhere, nothing from https to http or from a
// document without a web address. For requests the host makes itself (the
// context menu's items); the engine's own requests carry theirs.
std::string defaultReferrer(std::string_view document, std::string_view target);

class NewWindowRule {
 public:
  // `applicationOrigins`: as page_permissions.h's applicationOrigins.
  NewWindowRule(std::vector<std::string> applicationOrigins, std::shared_ptr<GestureBudget> gestures);

  WindowRoute route(const platform::NewWindowRequest& request);
  // The first navigation of a held window to `url`; `popup`: the page asked
  // for a popup. The press that opened the window covers it.
  HeldNavigation firstNavigation(std::string_view url, bool popup) const;
  // Whether `url` is a document of the application's origins (a blob: URL
  // by the origin that made it).
  bool isApplicationUrl(std::string_view url) const;

 private:
  std::vector<std::string> origins_;
  std::shared_ptr<GestureBudget> gestures_;
};

}  // namespace ph::host
