/*
 * Builds the application menu from predefined kinds, parses and formats accelerators, and hands
 * the result to the platform as a menu bar. One table supplies each kind's name, default label and
 * default accelerator, and makePredefinedItem() turns a row into an item. A menu goes into
 * MenuRegistry::add() first; setApplicationMenu() then looks it up by identifier, and
 * toPlatformMenu() turns its submenus into sections whose entries call back into MenuActions.
 * Generated identifiers come from one process-wide counter, so creation order decides them.
 */
#include "host/menu.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <utility>

namespace ph::host {

namespace {

struct KindInfo {
  PredefinedKind kind;
  std::string_view name;
  std::string_view label;
  uint8_t modifiers;
  std::string_view key;  // "" for none
};

// Rows must stay in the order of the PredefinedKind values, because info() uses the enum value as
// the index. A row inserted out of place would shift the name, label and key of the kinds after
// it.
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

std::atomic<uint64_t> gMenuCounter{0};

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Named keys: accepted spelling (lower case) -> GTK key name.
struct NamedKey {
  std::string_view name;
  std::string_view gtk;
};
constexpr std::array<NamedKey, 34> kNamedKeys{{
    {"enter", "Return"},     {"return", "Return"},      {"space", "space"},
    {"tab", "Tab"},          {"escape", "Escape"},      {"esc", "Escape"},
    {"backspace", "BackSpace"}, {"delete", "Delete"},   {"insert", "Insert"},
    {"home", "Home"},        {"end", "End"},            {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"}, {"up", "Up"},            {"down", "Down"},
    {"left", "Left"},        {"right", "Right"},        {"arrowup", "Up"},
    {"arrowdown", "Down"},   {"arrowleft", "Left"},     {"arrowright", "Right"},
    {"plus", "plus"},        {"minus", "minus"},        {"equal", "equal"},
    {"comma", "comma"},      {"period", "period"},      {"slash", "slash"},
    {"backslash", "backslash"}, {"semicolon", "semicolon"}, {"quote", "apostrophe"},
    {"backquote", "grave"},  {"bracketleft", "bracketleft"}, {"bracketright", "bracketright"},
    {"numlock", "Num_Lock"},
}};

// Punctuation accepted as a key on its own, with its GTK key name.
constexpr std::array<NamedKey, 11> kPunctuation{{
    {"-", "minus"}, {"=", "equal"}, {",", "comma"}, {".", "period"}, {"/", "slash"},
    {";", "semicolon"}, {"'", "apostrophe"}, {"`", "grave"}, {"[", "bracketleft"},
    {"]", "bracketright"}, {"\\", "backslash"},
}};

// Accepts f1 to f24, in lower case only, so the caller lowers the text first. The length limit
// keeps n to two digits; f05 fails on its leading zero and f25 on the range.
bool isFunctionKey(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return key[1] != '0' && n >= 1 && n <= 24;
}

}  // namespace

std::optional<PredefinedKind> predefinedKindFromName(std::string_view name) {
  for (const auto& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

std::string_view predefinedKindName(PredefinedKind kind) { return info(kind).name; }

// Splits the text at "+" signs, collecting modifiers until a key is found: "Ctrl+Shift+K" sets
// ModControl, then ModShift, then key "k". Modifiers are ORed together, so their order and repeats
// do not matter, but any token after the key is an error.
Result<Accelerator> parseAccelerator(std::string_view text) {
  Accelerator acc;
  std::optional<std::string> key;
  std::size_t start = 0;
  // A trailing "+" after a separator is the plus key itself ("Ctrl++").
  while (start <= text.size()) {
    // start can equal the text size here. After the "+" of "Ctrl+" it is 5, the token is empty and
    // the text is rejected; empty text fails the same way.
    std::size_t end = text.find('+', start);
    // In "Ctrl++" the second search finds "+" at 5, equal to start and last in the text, so the
    // token becomes "+" itself. In "Ctrl++C" that "+" is not last, so the token is empty and
    // parsing fails.
    if (end == start && end + 1 == text.size()) end = std::string_view::npos;  // "...++"
    std::string_view token =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (token.empty()) return fail("invalid accelerator `" + std::string(text) + "`: empty key");
    std::string t = lower(token);
    if (key) return fail("invalid accelerator `" + std::string(text) + "`: key must come last");
    if (t == "shift") {
      acc.modifiers |= ModShift;
    } else if (t == "ctrl" || t == "control") {
      acc.modifiers |= ModControl;
    } else if (t == "alt" || t == "opt" || t == "option") {
      acc.modifiers |= ModAlt;
    } else if (t == "cmd" || t == "command" || t == "super" || t == "meta" || t == "cmdorctrl" ||
               t == "commandorcontrol" || t == "cmdorcontrol" || t == "commandorctrl") {
      acc.modifiers |= ModCommand;
    } else if (t.size() == 1 && std::isalnum(static_cast<unsigned char>(t[0]))) {
      key = t;
    } else if (t == "+") {
      key = "plus";
    } else if (isFunctionKey(t)) {
      // The capital F is put back here because gtkAccelerator() has no table row for function keys
      // and passes them through unchanged.
      key = "F" + t.substr(1);
    } else {
      auto named = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                [&](const NamedKey& k) { return k.name == t; });
      auto punct = std::find_if(kPunctuation.begin(), kPunctuation.end(),
                                [&](const NamedKey& k) { return k.name == t; });
      // The accepted spelling is stored, not the GTK name: "Esc" is kept as "esc" and "-" as "-".
      // gtkAccelerator() translates them later.
      if (named != kNamedKeys.end())
        key = std::string(named->name);
      else if (punct != kPunctuation.end())
        key = t;
      else
        return fail("invalid accelerator `" + std::string(text) + "`: unknown key `" +
                    std::string(token) + "`");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!key) return fail("invalid accelerator `" + std::string(text) + "`: no key");
  acc.key = *key;
  return acc;
}

// Writes the modifiers in a fixed order, then the key under its GTK name. Shift and Command with
// "z" give "<Shift><Control>z", and "pageup" alone gives "Page_Up". A key found in neither table,
// such as "c" or "F5", is appended as it is.
std::string gtkAccelerator(const Accelerator& acc) {
  std::string out;
  if (acc.modifiers & ModShift) out += "<Shift>";
  if (acc.modifiers & (ModControl | ModCommand)) out += "<Control>";
  if (acc.modifiers & ModAlt) out += "<Alt>";
  std::string_view key = acc.key;
  for (const auto& k : kNamedKeys)
    if (k.name == key) return out + std::string(k.gtk);
  for (const auto& k : kPunctuation)
    if (k.name == key) return out + std::string(k.gtk);
  return out + std::string(key);
}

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

// Pairs are read from the left, so "a&&&b" gives "a&b": the first two become one "&" and the third
// is dropped as a mark. The bounds test lets a trailing "&" disappear without reading past the
// end.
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

// Only Hide, Quit and About take the application name. Quit with "R&D" gives "Quit R&&D", doubled
// so that stripping the marks restores the name. An absent or empty name leaves the bare word,
// without a trailing space.
std::string defaultLabel(PredefinedKind kind, std::optional<std::string_view> appName) {
  std::string label(info(kind).label);
  if ((kind == PredefinedKind::Hide || kind == PredefinedKind::Quit ||
       kind == PredefinedKind::About) &&
      appName && !appName->empty()) {
    label += ' ';
    label += escapeMnemonics(*appName);
  }
  return label;
}

std::optional<Accelerator> defaultAccelerator(PredefinedKind kind) {
  const KindInfo& k = info(kind);
  if (k.key.empty()) return std::nullopt;
  return Accelerator{k.modifiers, std::string(k.key)};
}

// Defaults fill what the caller leaves out. An explicit id does not advance the counter, metadata
// passed for a kind other than About is dropped, and the accelerator is taken from the kind's
// default.
PredefinedItem makePredefinedItem(PredefinedKind kind, std::optional<std::string_view> appName,
                                  std::optional<std::string> text,
                                  std::optional<AboutMetadata> about,
                                  std::optional<std::string> id) {
  PredefinedItem item;
  item.id = id ? std::move(*id) : nextMenuId();
  item.kind = kind;
  item.text = text ? std::move(*text) : defaultLabel(kind, appName);
  item.accelerator = defaultAccelerator(kind);
  if (kind == PredefinedKind::About) item.about = std::move(about);
  return item;
}

const Submenu* Menu::find(std::string_view submenuId) const {
  for (const auto& s : submenus)
    if (s.id == submenuId) return &s;
  return nullptr;
}

// Statement order fixes the identifiers. With the counter at 0 and no other caller, the Window
// items take 0 to 3, the application items 4 to 11 and their submenu 12, File 13 and 14, Edit 15
// to 22, View 23 and 24, and the menu itself 25. Window and Help have fixed identifiers and draw
// none.
Result<Menu> buildDefaultMenu(std::string_view productName, std::string_view version,
                              std::optional<std::string> copyright,
                              std::optional<std::string> publisher,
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
  menu.submenus.push_back(std::move(app));
  menu.submenus.push_back(std::move(file));
  menu.submenus.push_back(std::move(edit));
  menu.submenus.push_back(std::move(view));
  menu.submenus.push_back(std::move(window));
  menu.submenus.push_back(std::move(help));
  menu.id = nextMenuId();
  return menu;
}

namespace {

// Kinds that get no entry in the Linux menu bar; entryFor() has no action for them either, so a
// kind made visible here also needs a case there.
bool shownOnLinux(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Hide:
    case PredefinedKind::HideOthers:
    case PredefinedKind::ShowAll:
    case PredefinedKind::Services:
      return false;
    default:
      return true;
  }
}

std::optional<platform::EditCommand> editCommand(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Copy: return platform::EditCommand::Copy;
    case PredefinedKind::Cut: return platform::EditCommand::Cut;
    case PredefinedKind::Paste: return platform::EditCommand::Paste;
    case PredefinedKind::SelectAll: return platform::EditCommand::SelectAll;
    case PredefinedKind::Undo: return platform::EditCommand::Undo;
    case PredefinedKind::Redo: return platform::EditCommand::Redo;
    default: return std::nullopt;
  }
}

// Turns one item into a platform entry. The callbacks hold a plain pointer to actions, so that
// object must outlive the entries; they keep no reference to item.
platform::MenuEntry entryFor(const PredefinedItem& item, MenuActions& actions) {
  platform::MenuEntry entry;
  entry.label = item.label();
  if (item.accelerator) {
    // Only the unchanged default becomes F11; through gtkAccelerator() it would read "<Control>f",
    // since Control and Command share one GTK modifier. Another accelerator on this kind is
    // formatted like the rest.
    if (item.kind == PredefinedKind::Fullscreen &&
        item.accelerator == defaultAccelerator(PredefinedKind::Fullscreen))
      entry.accelerator = "F11";
    else
      entry.accelerator = gtkAccelerator(*item.accelerator);
  }
  MenuActions* a = &actions;
  if (auto command = editCommand(item.kind)) {
    // The web view performs the editing keys itself; the page sees them first.
    entry.acceleratorShownOnly = true;
    platform::EditCommand c = *command;
    entry.activate = [a, c] { a->editing(c); };
    return entry;
  }
  switch (item.kind) {
    case PredefinedKind::Minimize: entry.activate = [a] { a->minimize(); }; break;
    case PredefinedKind::Maximize: entry.activate = [a] { a->zoom(); }; break;
    case PredefinedKind::Fullscreen: entry.activate = [a] { a->toggleFullscreen(); }; break;
    case PredefinedKind::CloseWindow: entry.activate = [a] { a->closeWindow(); }; break;
    case PredefinedKind::Quit: entry.activate = [a] { a->quit(); }; break;
    case PredefinedKind::BringAllToFront: entry.activate = [a] { a->bringAllToFront(); }; break;
    case PredefinedKind::About: {
      // The closure owns its own copy of the metadata, so the pointer given to about() is valid
      // even after the item is gone. An item without metadata passes null.
      auto about = item.about ? std::make_shared<const AboutMetadata>(*item.about) : nullptr;
      entry.activate = [a, about] { a->about(about.get()); };
      break;
    }
    default: break;
  }
  return entry;
}

}  // namespace

// Builds one section per submenu, in order; one without visible entries, like the default Help,
// still yields its title. The default application items About, Separator, Services, Separator,
// Hide, HideOthers, Separator, Quit come out as About, Separator, Quit.
std::vector<platform::MenuSection> toPlatformMenu(const Menu& menu, MenuActions& actions) {
  std::vector<platform::MenuSection> out;
  for (const Submenu& sub : menu.submenus) {
    platform::MenuSection section;
    section.title = sub.label();
    for (const PredefinedItem& item : sub.items) {
      // Hidden kinds must be dropped before the separator test, so that the separators around them
      // count as neighbours and collapse into one.
      if (!shownOnLinux(item.kind)) continue;
      if (item.kind == PredefinedKind::Separator) {
        // No separator first or next to another one.
        if (section.entries.empty() || section.entries.back().separator) continue;
        platform::MenuEntry sep;
        sep.separator = true;
        section.entries.push_back(std::move(sep));
        continue;
      }
      section.entries.push_back(entryFor(item, actions));
    }
    // Removing one is enough, since the loop never leaves two separators in a row.
    if (!section.entries.empty() && section.entries.back().separator) section.entries.pop_back();
    out.push_back(std::move(section));
  }
  return out;
}

const Menu& MenuRegistry::add(Menu menu) {
  auto stored = std::make_shared<const Menu>(std::move(menu));
  // The key is read through stored, because menu has been moved from, and it must be read before
  // stored is itself moved into the slot.
  auto& slot = menus_[stored->id];
  slot = std::move(stored);
  return *slot;
}

const Menu* MenuRegistry::find(std::string_view id) const {
  auto it = menus_.find(id);
  return it == menus_.end() ? nullptr : it->second.get();
}

// An unknown identifier fails before the platform is touched, leaving the bar and current_ as they
// were. The sections are built during this call, so a menu added later under the same identifier
// shows only after another call.
Result<void> MenuRegistry::setApplicationMenu(std::string_view id, platform::Platform& platform,
                                              MenuActions& actions) {
  auto it = menus_.find(id);
  if (it == menus_.end()) return fail("menu `" + std::string(id) + "` not found");
  // The Window and Help submenus need no separate registration on Linux:
  // they are ordinary sections of the window's menu bar.
  platform.setMenuBar(toPlatformMenu(*it->second, actions));
  current_ = it->second;
  return {};
}

const Menu* MenuRegistry::applicationMenu() const { return current_.get(); }

}  // namespace ph::host
