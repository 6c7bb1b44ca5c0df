// The window registry: window records by label, each owning its native
// window (and through it the window's web view).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

namespace ph::host {

struct WindowRecord {
  std::string label;
  uint64_t id = 0;  // numeric id, unique in the process
  // Null once the window was closed (its web view went with it).
  std::unique_ptr<platform::Window> window;
  std::string webviewLabel;  // "" while the window has no web view
  // A window a page opened; the others are the manifest's. The program
  // ends when the last of the manifest's windows has gone.
  bool secondary = false;
};

// Labels may contain only alphanumeric characters, "-", "/", ":" and "_".
bool isValidWindowLabel(std::string_view label);
inline constexpr std::string_view kInvalidWindowLabel =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

class WindowRegistry {
 public:
  // The label rule, then uniqueness ("a window with label `x` already exists").
  Result<void> checkNewWindowLabel(std::string_view label) const;
  // Uniqueness of a web view label among all windows.
  Result<void> checkNewWebViewLabel(std::string_view label) const;

  // Adds a record for a window that was just created; the label must have
  // passed checkNewWindowLabel. The window may still be null (reserved while
  // the platform creates it) and be set with attach().
  WindowRecord& add(std::string label, std::unique_ptr<platform::Window> window = nullptr);
  void attach(std::string_view label, std::unique_ptr<platform::Window> window);
  void setWebViewLabel(std::string_view label, std::string webviewLabel);

  WindowRecord* find(std::string_view label);
  const WindowRecord* find(std::string_view label) const;
  // The live web view with this label, or null.
  platform::WebView* findWebView(std::string_view webviewLabel) const;
  // The window label holding the web view, or "" when none does.
  std::string windowOfWebView(std::string_view webviewLabel) const;

  // Removes the record (destroying its window if it still has one).
  bool remove(std::string_view label);
  bool empty() const { return records_.empty(); }
  // Whether a window of the manifest's (not a secondary one) is registered.
  bool hasPrimary() const;
  std::size_t size() const { return records_.size(); }
  // Labels in the order the windows were added.
  std::vector<std::string> labels() const;

 private:
  std::vector<std::unique_ptr<WindowRecord>> records_;
  uint64_t nextId_ = 0;
};

}  // namespace ph::host
