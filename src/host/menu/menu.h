// The application menu model: submenus of predefined items, their labels,
// identifiers and accelerators, the default menu and the menu registry.
// Accelerator text is in menu_accelerator.h, the platform's menu bar in
// menu_bar.h.
//
// Main thread only, except nextMenuId(), which is safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "host/menu/menu_accelerator.h"
#include "platform/platform.h"

namespace ph::host {

// The eighteen kinds of predefined items.
enum class PredefinedKind {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  HideOthers,
  ShowAll,
  CloseWindow,
  Quit,
  About,
  Services,
  BringAllToFront,
};

// The kind for its name as the menu module accepts it ("SelectAll",
// "CloseWindow" ...); nullopt for any other text.
std::optional<PredefinedKind> predefinedKindFromName(std::string_view name);
std::string_view predefinedKindName(PredefinedKind kind);

struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> shortVersion;
  std::vector<std::string> authors;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> websiteLabel;
  std::optional<std::string> credits;
  std::optional<platform::Icon> icon;
};

// The about panel contents the platform shows for these metadata: the
// application name, version, short version and copyright, each only when
// present (no copyright line without a copyright).
platform::AboutInfo aboutInfoFor(const AboutMetadata& metadata);

// Next value of the process-wide item counter, in decimal ("0", "1", ...).
std::string nextMenuId();

// The application name used in the hide/quit/about labels: every "&"
// doubled so that mnemonic stripping gives it back unchanged.
std::string escapeMnemonics(std::string_view name);
// Drops mnemonic marks: "&&" becomes "&", a single "&" (also a trailing one)
// is removed.
std::string stripMnemonics(std::string_view text);
// The label a predefined item of this kind gets when created without text;
// `appName` is the running application's name (empty or absent: the word
// alone). The result still carries mnemonic marks.
std::string defaultLabel(PredefinedKind kind, std::optional<std::string_view> appName);
// The accelerator of the kind (nullopt for none), as on the Mac: Cmd+C ...
std::optional<Accelerator> defaultAccelerator(PredefinedKind kind);

struct PredefinedItem {
  std::string id;
  PredefinedKind kind = PredefinedKind::Separator;
  std::string text;  // with mnemonic marks; empty for a separator
  std::optional<Accelerator> accelerator;
  std::optional<AboutMetadata> about;  // About only

  // The text shown in the menu: mnemonic marks removed.
  std::string label() const { return stripMnemonics(text); }
};

// Creates a predefined item: `text` absent takes the kind's default label,
// `id` absent takes the next counter value.
PredefinedItem makePredefinedItem(PredefinedKind kind, std::optional<std::string_view> appName,
                                  std::optional<std::string> text = std::nullopt,
                                  std::optional<AboutMetadata> about = std::nullopt,
                                  std::optional<std::string> id = std::nullopt);

struct Submenu {
  std::string id;
  std::string title;  // may carry mnemonic marks
  bool enabled = true;
  std::vector<PredefinedItem> items;

  std::string label() const { return stripMnemonics(title); }
};

struct Menu {
  std::string id;
  std::vector<Submenu> submenus;

  const Submenu* find(std::string_view submenuId) const;
};

inline constexpr std::string_view kWindowMenuId = "__vantle_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__vantle_help_menu__";

// Builds the default menu (application, File, Edit, View, Window, Help) for
// the product, creating its parts in the fixed order that decides the item
// identifiers. `copyright` and `publisher` go into the About metadata when
// present. `appName` is the running application's name for the labels.
Result<Menu> buildDefaultMenu(std::string_view productName, std::string_view version,
                              std::optional<std::string> copyright = std::nullopt,
                              std::optional<std::string> publisher = std::nullopt,
                              std::optional<std::string_view> appName = std::nullopt);

// What the platform actions of the menu do. Implemented by the application
// object, which applies them to the key window.
class MenuActions {
 public:
  virtual ~MenuActions() = default;
  virtual void editing(platform::EditCommand command) = 0;
  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  virtual void toggleFullscreen() = 0;
  virtual void closeWindow() = 0;
  virtual void quit() = 0;
  virtual void about(const AboutMetadata* metadata) = 0;  // null: no metadata
  virtual void bringAllToFront() = 0;
};

// Menus by identifier plus the current application menu.
class MenuRegistry {
 public:
  // Stores the menu (replacing one with the same identifier) and returns it.
  const Menu& add(Menu menu);
  const Menu* find(std::string_view id) const;
  // Makes a stored menu the application menu: hands it to the platform as
  // the menu bar. Fails when no menu has the identifier.
  Result<void> setApplicationMenu(std::string_view id, platform::Platform& platform, MenuActions& actions);
  const Menu* applicationMenu() const;

 private:
  std::map<std::string, std::shared_ptr<const Menu>, std::less<>> menus_;
  std::shared_ptr<const Menu> current_;
};

}  // namespace ph::host
