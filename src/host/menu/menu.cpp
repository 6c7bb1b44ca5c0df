/*
 * Holds the application menu model: predefined items, the default menu and the registry of menus.
 * A kind's table row supplies the defaults that makePredefinedItem() copies into an item, and
 * buildDefaultMenu() groups items into submenus. A menu must pass through MenuRegistry::add()
 * before setApplicationMenu() can find it, convert it with toPlatformMenu() and give it to the
 * platform. Items, submenus and menus without a given identifier share one counter.
 */
#include "host/menu/menu.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "host/menu/menu_bar.h"

namespace ph::host {

namespace {

struct KindInfo {
  PredefinedKind kind;
  std::string_view name;
  std::string_view label;
  uint8_t modifiers;
  std::string_view key;  // "" for none
};

// Row order must match PredefinedKind, from Separator as 0 to BringAllToFront as 17, since info()
// indexes by the enum value. A new kind needs its row at the same position and a larger array
// size.
constexpr std::array<KindInfo, 18> kKinds{{
    {PredefinedKind::Separator, "Separator", "", 0, ""},
    {PredefinedKind::Copy, "Copy", "&Copy", ModCommand, "c"},
    {PredefinedKind::Cut, "Cut", "Cu&t", ModCommand, "x"},
    {PredefinedKind::Paste, "Paste", "&Paste", ModCommand, "v"},
    {PredefinedKind::SelectAll, "SelectAll", "Select &All", ModCommand, "a"},
    {PredefinedKind::Undo, "Undo", "Undo", ModCommand, "z"},
    {PredefinedKind::Redo, "Redo", "Redo", ModShift | ModCommand, "z"},
    {PredefinedKind::Minimize, "Minimize", "&Minimize", ModCommand, "m"},
    {PredefinedKind::Maximize, "Maximize", "Zoom", 0, ""},
    {PredefinedKind::Fullscreen, "Fullscreen", "Toggle Full Screen", ModControl | ModCommand, "f"},
    {PredefinedKind::Hide, "Hide", "Hide", ModCommand, "h"},
    {PredefinedKind::HideOthers, "HideOthers", "Hide Others", ModAlt | ModCommand, "h"},
    {PredefinedKind::ShowAll, "ShowAll", "Show All", 0, ""},
    {PredefinedKind::CloseWindow, "CloseWindow", "C&lose Window", ModCommand, "w"},
    {PredefinedKind::Quit, "Quit", "Quit", ModCommand, "q"},
    {PredefinedKind::About, "About", "About", 0, ""},
    {PredefinedKind::Services, "Services", "Services", 0, ""},
    {PredefinedKind::BringAllToFront, "BringAllToFront", "Bring All to Front", 0, ""},
}};

const KindInfo& info(PredefinedKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Atomic so that concurrent nextMenuId() calls get different numbers. fetch_add returns the value
// before the increment, which makes the first identifier "0".
std::atomic<uint64_t> gMenuCounter{0};

}  // namespace

std::optional<PredefinedKind> predefinedKindFromName(std::string_view name) {
  for (const auto& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

// The view refers to a literal in the table, so it stays valid for the whole run.
std::string_view predefinedKindName(PredefinedKind kind) { return info(kind).name; }

// Only four fields are passed on. Authors, comments, license, website, credits and icon stay
// behind in the metadata.
platform::AboutInfo aboutInfoFor(const AboutMetadata& metadata) {
  platform::AboutInfo out;
  out.name = metadata.name;
  out.version = metadata.version;
  out.shortVersion = metadata.shortVersion;
  out.copyright = metadata.copyright;
  return out;
}

std::string nextMenuId() { return std::to_string(gMenuCounter.fetch_add(1)); }

std::string escapeMnemonics(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// A pair yields one "&" and skips both characters, so "R&&D" gives "R&D" and "Cu&t" gives "Cut".
// This undoes escapeMnemonics().
std::string stripMnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

std::string defaultLabel(PredefinedKind kind, std::optional<std::string_view> appName) {
  std::string label(info(kind).label);
  if ((kind == PredefinedKind::Hide || kind == PredefinedKind::Quit || kind == PredefinedKind::About) && appName &&
      !appName->empty()) {
    // The name is plain text joining a label that carries marks, so an "&" in it must be doubled
    // or it would vanish when the label is shown.
    label += ' ';
    label += escapeMnemonics(*appName);
  }
  return label;
}

std::optional<Accelerator> defaultAccelerator(PredefinedKind kind) {
  const KindInfo& k = info(kind);
  // The empty key alone decides this; Maximize and About, for example, have no accelerator.
  if (k.key.empty()) return std::nullopt;
  return Accelerator{k.modifiers, std::string(k.key)};
}

// The counter advances only when id is absent, so passing one leaves the numbering of later items
// unchanged. Metadata is kept for About and discarded for other kinds.
PredefinedItem makePredefinedItem(PredefinedKind kind, std::optional<std::string_view> appName,
                                  std::optional<std::string> text, std::optional<AboutMetadata> about,
                                  std::optional<std::string> id) {
  PredefinedItem item;
  item.id = id ? std::move(*id) : nextMenuId();
  item.kind = kind;
  item.text = text ? std::move(*text) : defaultLabel(kind, appName);
  item.accelerator = defaultAccelerator(kind);
  if (kind == PredefinedKind::About) item.about = std::move(about);
  return item;
}

// The first match wins if identifiers repeat. The pointer refers into submenus, so changing that
// vector can invalidate it.
const Submenu* Menu::find(std::string_view submenuId) const {
  for (const auto& s : submenus)
    if (s.id == submenuId) return &s;
  return nullptr;
}

// Reordering the statements would renumber the parts. Starting from 0 with no other caller,
// Minimize gets 0, About 4, Quit 11, the application submenu 12 and the menu 25. No path here
// returns a failure.
Result<Menu> buildDefaultMenu(std::string_view productName, std::string_view version,
                              std::optional<std::string> copyright, std::optional<std::string> publisher,
                              std::optional<std::string_view> appName) {
  using K = PredefinedKind;
  auto item = [&](K kind) { return makePredefinedItem(kind, appName); };
  auto submenu = [](std::string title, std::vector<PredefinedItem> items,
                    std::optional<std::string> id = std::nullopt) {
    // Items are created before their submenu, so the submenu's identifier
    // comes after theirs.
    Submenu s;
    s.id = id ? std::move(*id) : nextMenuId();
    s.title = std::move(title);
    s.items = std::move(items);
    return s;
  };

  // Creation order: Window, Help, application, File, Edit, View, the menu.
  std::vector<PredefinedItem> windowItems;
  windowItems.push_back(item(K::Minimize));
  windowItems.push_back(item(K::Maximize));
  windowItems.push_back(item(K::Separator));
  windowItems.push_back(item(K::CloseWindow));
  Submenu window = submenu("Window", std::move(windowItems), std::string(kWindowMenuId));

  Submenu help = submenu("Help", {}, std::string(kHelpMenuId));

  AboutMetadata about;
  about.name = std::string(productName);
  about.version = std::string(version);
  about.copyright = std::move(copyright);
  // AboutMetadata has no publisher field, so the publisher is recorded as an author.
  if (publisher) about.authors.push_back(std::move(*publisher));
  std::vector<PredefinedItem> appItems;
  appItems.push_back(makePredefinedItem(K::About, appName, std::nullopt, std::move(about)));
  appItems.push_back(item(K::Separator));
  appItems.push_back(item(K::Services));
  appItems.push_back(item(K::Separator));
  appItems.push_back(item(K::Hide));
  appItems.push_back(item(K::HideOthers));
  appItems.push_back(item(K::Separator));
  appItems.push_back(item(K::Quit));
  Submenu app = submenu(std::string(productName), std::move(appItems));

  std::vector<PredefinedItem> fileItems;
  fileItems.push_back(item(K::CloseWindow));
  Submenu file = submenu("File", std::move(fileItems));

  std::vector<PredefinedItem> editItems;
  for (K kind : {K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll})
    editItems.push_back(item(kind));
  Submenu edit = submenu("Edit", std::move(editItems));

  std::vector<PredefinedItem> viewItems;
  viewItems.push_back(item(K::Fullscreen));
  Submenu view = submenu("View", std::move(viewItems));

  Menu menu;
  // Bar order differs from creation order: Window and Help are built first but placed last.
  menu.submenus.push_back(std::move(app));
  menu.submenus.push_back(std::move(file));
  menu.submenus.push_back(std::move(edit));
  menu.submenus.push_back(std::move(view));
  menu.submenus.push_back(std::move(window));
  menu.submenus.push_back(std::move(help));
  menu.id = nextMenuId();
  return menu;
}

// The returned reference points at the stored object, not at the argument. If the menu being
// replaced is the current one, current_ still shares ownership, so applicationMenu() goes on
// returning the old menu until setApplicationMenu() runs again.
const Menu& MenuRegistry::add(Menu menu) {
  auto stored = std::make_shared<const Menu>(std::move(menu));
  auto& slot = menus_[stored->id];
  slot = std::move(stored);
  return *slot;
}

const Menu* MenuRegistry::find(std::string_view id) const {
  // The map's std::less<> comparator lets a string_view be looked up without building a
  // std::string.
  auto it = menus_.find(id);
  return it == menus_.end() ? nullptr : it->second.get();
}

Result<void> MenuRegistry::setApplicationMenu(std::string_view id, platform::Platform& platform, MenuActions& actions) {
  auto it = menus_.find(id);
  if (it == menus_.end()) return fail("menu `" + std::string(id) + "` not found");
  // The Window and Help submenus need no separate registration on Linux:
  // they are ordinary sections of the window's menu bar.
  platform.setMenuBar(toPlatformMenu(*it->second, actions));
  // Set only after the platform has been given the bar; a failed lookup keeps the previous menu.
  current_ = it->second;
  return {};
}

// Null until setApplicationMenu() has succeeded once.
const Menu* MenuRegistry::applicationMenu() const { return current_.get(); }

}  // namespace ph::host
