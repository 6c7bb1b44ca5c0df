/*
 * Checks the menu code from its smallest parts upward: label markers, kind names and accelerators
 * first, then the default menu built from them, and last its conversion to platform sections and
 * its installation by id. The model keeps the full set of items, while toPlatformMenu leaves out
 * what Linux does not show, so the same menu has different expected contents in the DefaultMenu
 * and PlatformMenu tests. Activating a platform entry calls back into a MenuActions object, which
 * RecordingActions stands in for, so each entry can be tied to the one call it makes. Generated
 * identifiers come from a counter shared by the whole process, so they are compared relative to
 * the first one and not as fixed numbers.
 */
#include "host/menu/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/menu/menu_bar.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using K = PredefinedKind;

// A doubled ampersand yields one literal ampersand and a single one vanishes, read from left to
// right. "&&&x" shows the order: the first two give "&", the third is the marker before x and
// disappears, leaving "&x". A marker at the end, with no letter after it, is dropped as well.
TEST(MenuLabels, MnemonicStripping) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C&lose Window", "Close Window"},
      {"Cu&t", "Cut"},
      {"&Copy", "Copy"},
      {"Select &All", "Select All"},
      {"A&&B", "A&B"},
      {"Save&", "Save"},
      {"&&&x", "&x"},
      {"&&&&", "&&"},
      {"&", ""},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripMnemonics(c.in), c.out) << c.in;
}

// defaultLabel returns text that still carries markers, so the application name has to be escaped
// before it goes in. Otherwise stripping would eat its ampersands: the name "&&" is escaped to
// "&&&&" and comes back as "&&" after "Quit ". label() gives the text already stripped.
TEST(MenuLabels, ApplicationNameKeepsItsAmpersands) {
  EXPECT_EQ(escapeMnemonics("A&B"), "A&&B");
  EXPECT_EQ(defaultLabel(K::About, "A&B"), "About A&&B");
  EXPECT_EQ(stripMnemonics(defaultLabel(K::About, "A&B")), "About A&B");
  EXPECT_EQ(stripMnemonics(defaultLabel(K::Hide, "A&B")), "Hide A&B");
  EXPECT_EQ(stripMnemonics(defaultLabel(K::Quit, "&&")), "Quit &&");
  EXPECT_EQ(makePredefinedItem(K::About, "A&B").label(), "About A&B");
}

TEST(MenuLabels, WordAloneWithoutApplicationName) {
  // An absent name and an empty one must behave alike, with no trailing space left after the word.
  for (auto name : {std::optional<std::string_view>{}, std::optional<std::string_view>{""}}) {
    EXPECT_EQ(defaultLabel(K::About, name), "About");
    EXPECT_EQ(defaultLabel(K::Hide, name), "Hide");
    EXPECT_EQ(defaultLabel(K::Quit, name), "Quit");
  }
  // Other kinds never take the name.
  EXPECT_EQ(defaultLabel(K::HideOthers, "X"), "Hide Others");
  EXPECT_EQ(defaultLabel(K::ShowAll, "X"), "Show All");
}

TEST(MenuLabels, DefaultLabelsOfEveryKind) {
  // The name "P" is passed for every kind but may show up only in Hide, Quit and About. A
  // separator has an empty label, and Maximize is shown as "Zoom".
  const struct {
    K kind;
    std::string shown;
  } cases[] = {
      {K::Separator, ""},
      {K::Copy, "Copy"},
      {K::Cut, "Cut"},
      {K::Paste, "Paste"},
      {K::SelectAll, "Select All"},
      {K::Undo, "Undo"},
      {K::Redo, "Redo"},
      {K::Minimize, "Minimize"},
      {K::Maximize, "Zoom"},
      {K::Fullscreen, "Toggle Full Screen"},
      {K::Hide, "Hide P"},
      {K::HideOthers, "Hide Others"},
      {K::ShowAll, "Show All"},
      {K::CloseWindow, "Close Window"},
      {K::Quit, "Quit P"},
      {K::About, "About P"},
      {K::Services, "Services"},
      {K::BringAllToFront, "Bring All to Front"},
  };
  // Stripped before comparing, so the table holds the visible text and does not depend on where
  // the markers sit.
  for (const auto& c : cases)
    EXPECT_EQ(stripMnemonics(defaultLabel(c.kind, "P")), c.shown) << predefinedKindName(c.kind);
  // Text given at creation replaces the default.
  EXPECT_EQ(makePredefinedItem(K::Copy, "P", std::string("Co&py it")).label(), "Copy it");
}

TEST(MenuKinds, EighteenNamesRoundTrip) {
  const char* names[] = {"Separator", "Copy",        "Cut",      "Paste",      "SelectAll", "Undo",
                         "Redo",      "Minimize",    "Maximize", "Fullscreen", "Hide",      "HideOthers",
                         "ShowAll",   "CloseWindow", "Quit",     "About",      "Services",  "BringAllToFront"};
  for (const char* name : names) {
    auto kind = predefinedKindFromName(name);
    // Must stop here on failure, because the next line dereferences the result.
    ASSERT_TRUE(kind) << name;
    EXPECT_EQ(predefinedKindName(*kind), name);
  }
  // Matching is exact: case, an inner space and a trailing space each make a name unknown, and so
  // does the empty string.
  for (const char* bad : {"copy", "Close Window", "", "Tray", "SelectAll "})
    EXPECT_FALSE(predefinedKindFromName(bad)) << bad;
}

// Accelerators are compared in their GTK spelling, where the model's command modifier comes out as
// <Control>. Fullscreen is missing from the table and is checked on the model value below.
TEST(MenuAccelerators, DefaultsOfTheKinds) {
  const struct {
    K kind;
    std::string gtk;  // "" for none
  } cases[] = {
      {K::Copy, "<Control>c"},
      {K::Cut, "<Control>x"},
      {K::Paste, "<Control>v"},
      {K::SelectAll, "<Control>a"},
      {K::Undo, "<Control>z"},
      {K::Redo, "<Shift><Control>z"},
      {K::Minimize, "<Control>m"},
      {K::Maximize, ""},
      {K::Hide, "<Control>h"},
      {K::HideOthers, "<Control><Alt>h"},
      {K::ShowAll, ""},
      {K::CloseWindow, "<Control>w"},
      {K::Quit, "<Control>q"},
      {K::About, ""},
      {K::Services, ""},
      {K::BringAllToFront, ""},
      {K::Separator, ""},
  };
  for (const auto& c : cases) {
    auto acc = defaultAccelerator(c.kind);
    // A kind without an accelerator is mapped to the empty string, so one comparison covers both
    // having the right one and having none.
    EXPECT_EQ(acc ? gtkAccelerator(*acc) : "", c.gtk) << predefinedKindName(c.kind);
  }
  // Ctrl+Cmd+F in the model.
  EXPECT_EQ(defaultAccelerator(K::Fullscreen), (Accelerator{ModControl | ModCommand, "f"}));
}

TEST(MenuAccelerators, Parsing) {
  // Modifier words are accepted in different cases, and several words give the same flag:
  // CmdOrCtrl, Cmd, super and Meta all set ModCommand. Naming one modifier twice, as in
  // "Opt+Option+1", is harmless. Control stays a separate flag in the model although both render
  // as <Control>. Letters are stored in lower case while F11 keeps its capital, and GTK text lists
  // modifiers as Shift, Control, Alt whatever the input order.
  const struct {
    std::string text;
    uint8_t modifiers;
    std::string key;
    std::string gtk;
  } ok[] = {
      {"CmdOrCtrl+Q", ModCommand, "q", "<Control>q"},
      {"Shift+Cmd+Z", ModShift | ModCommand, "z", "<Shift><Control>z"},
      {"super+a", ModCommand, "a", "<Control>a"},
      {"Meta+Alt+H", ModCommand | ModAlt, "h", "<Control><Alt>h"},
      {"Opt+Option+1", ModAlt, "1", "<Alt>1"},
      {"Control+F11", ModControl, "F11", "<Control>F11"},
      {"F11", 0, "F11", "F11"},
      {"Ctrl+Enter", ModControl, "enter", "<Control>Return"},
      {"Ctrl++", ModControl, "plus", "<Control>plus"},
      {"Ctrl+-", ModControl, "-", "<Control>minus"},
      {"Shift+Space", ModShift, "space", "<Shift>space"},
  };
  for (const auto& c : ok) {
    auto acc = parseAccelerator(c.text);
    // The error text is only evaluated when the assertion fails, so reading error() here never
    // touches a successful result.
    ASSERT_TRUE(acc) << c.text << ": " << acc.error().message;
    EXPECT_EQ(acc->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(acc->key, c.key) << c.text;
    EXPECT_EQ(gtkAccelerator(*acc), c.gtk) << c.text;
  }
  // Refused are a missing key, two keys, a modifier after the key, an unknown modifier, function
  // keys F0 and F25, and a non-ASCII key. "Ctrl++" is valid with plus as its key, but "Ctrl++Q"
  // then has a key too many.
  for (const char* bad :
       {"", "Ctrl", "Ctrl+", "Ctrl+Q+W", "Q+Ctrl", "Hyper+Q", "Ctrl+F0", "Ctrl+F25", "Ctrl++Q", "Ctrl+é"})
    EXPECT_FALSE(parseAccelerator(bad)) << bad;
}

// Where each identifier of the default menu lands relative to the first.
int idOf(const std::string& id) { return std::stoi(id); }

// This is the model before any platform filtering, so Services, Hide and Hide Others are still
// present here.
TEST(DefaultMenu, Structure) {
  auto built = buildDefaultMenu("PelorinHall", "1.0.0", std::nullopt, std::nullopt, "PelorinHall");
  ASSERT_TRUE(built);
  const Menu& menu = *built;

  const struct {
    std::string title;
    std::vector<K> kinds;
    std::vector<std::string> labels;
  } expected[] = {
      {"PelorinHall",
       {K::About, K::Separator, K::Services, K::Separator, K::Hide, K::HideOthers, K::Separator, K::Quit},
       {"About PelorinHall", "", "Services", "", "Hide PelorinHall", "Hide Others", "", "Quit PelorinHall"}},
      {"File", {K::CloseWindow}, {"Close Window"}},
      {"Edit",
       {K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll},
       {"Undo", "Redo", "", "Cut", "Copy", "Paste", "Select All"}},
      {"View", {K::Fullscreen}, {"Toggle Full Screen"}},
      {"Window", {K::Minimize, K::Maximize, K::Separator, K::CloseWindow}, {"Minimize", "Zoom", "", "Close Window"}},
      {"Help", {}, {}},
  };
  // Fatal because the loop uses the same index into both lists; the item count below is asserted
  // for the same reason.
  ASSERT_EQ(menu.submenus.size(), std::size(expected));
  for (std::size_t i = 0; i < menu.submenus.size(); ++i) {
    const Submenu& sub = menu.submenus[i];
    EXPECT_EQ(sub.label(), expected[i].title);
    EXPECT_TRUE(sub.enabled);
    ASSERT_EQ(sub.items.size(), expected[i].kinds.size()) << sub.title;
    for (std::size_t j = 0; j < sub.items.size(); ++j) {
      EXPECT_EQ(sub.items[j].kind, expected[i].kinds[j]) << sub.title << " " << j;
      EXPECT_EQ(sub.items[j].label(), expected[i].labels[j]) << sub.title << " " << j;
    }
  }
  // Window and Help carry fixed identifiers instead of counter values, so that find can reach them
  // by constant. The address comparison shows that find returns the submenu inside the menu and
  // not a copy.
  EXPECT_EQ(menu.submenus[4].id, "__vantle_window_menu__");
  EXPECT_EQ(menu.submenus[5].id, "__vantle_help_menu__");
  EXPECT_EQ(menu.find(kWindowMenuId), &menu.submenus[4]);
  EXPECT_EQ(menu.find(kHelpMenuId), &menu.submenus[5]);

  // No Show All, no Bring All to Front.
  for (const Submenu& sub : menu.submenus)
    for (const PredefinedItem& item : sub.items) {
      EXPECT_NE(item.kind, K::ShowAll);
      EXPECT_NE(item.kind, K::BringAllToFront);
    }

  // About carries the product name and version only.
  const PredefinedItem& about = menu.submenus[0].items[0];
  ASSERT_TRUE(about.about);
  EXPECT_EQ(about.about->name, "PelorinHall");
  EXPECT_EQ(about.about->version, "1.0.0");
  EXPECT_FALSE(about.about->copyright);
  EXPECT_TRUE(about.about->authors.empty());
  EXPECT_FALSE(about.about->shortVersion);
  platform::AboutInfo info = aboutInfoFor(*about.about);
  EXPECT_EQ(info.name, "PelorinHall");
  EXPECT_EQ(info.version, "1.0.0");
  EXPECT_FALSE(info.copyright);
}

// Identifiers are handed out in creation order, which differs from display order: the Window items
// come first, and each submenu is numbered after its own items, with the menu itself last. Window
// and Help add no identifier of their own, since theirs are fixed. That makes 4 + 8 + 1 + 2 + 8 +
// 2 + 1 = 26 numbers.
TEST(DefaultMenu, IdentifiersFollowTheCreationOrder) {
  auto built = buildDefaultMenu("PelorinHall", "1.0.0", std::nullopt, std::nullopt, "PelorinHall");
  ASSERT_TRUE(built);
  const Menu& m = *built;
  const auto& app = m.submenus[0];
  const auto& file = m.submenus[1];
  const auto& edit = m.submenus[2];
  const auto& view = m.submenus[3];
  const auto& window = m.submenus[4];

  // Every counter identifier is decimal text.
  auto isDecimal = [](const std::string& s) {
    // Leading zeros are refused, but a plain "0" is allowed.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && (s == "0" || s[0] != '0');
  };
  std::vector<std::string> order;  // creation order
  for (const auto& item : window.items) order.push_back(item.id);
  for (const auto& item : app.items) order.push_back(item.id);
  order.push_back(app.id);
  order.push_back(file.items[0].id);
  order.push_back(file.id);
  for (const auto& item : edit.items) order.push_back(item.id);
  order.push_back(edit.id);
  order.push_back(view.items[0].id);
  order.push_back(view.id);
  order.push_back(m.id);
  ASSERT_EQ(order.size(), 26u);
  // Tests run earlier in the same process may already have advanced the counter, so everything is
  // measured from the first identifier. The application submenu, for instance, sits at index 12
  // after 4 Window and 8 application items, and must be base + 12.
  int base = idOf(order[0]);
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(isDecimal(order[i])) << order[i];
    EXPECT_EQ(idOf(order[i]), base + static_cast<int>(i)) << i;
  }
  // The counter is process-wide: the next item continues after the menu.
  EXPECT_EQ(idOf(makePredefinedItem(K::Copy, std::nullopt).id), base + 26);
  // An identifier given by the caller is used as it is.
  EXPECT_EQ(makePredefinedItem(K::Copy, std::nullopt, std::nullopt, std::nullopt, "mine").id, "mine");
}

// The publisher has no field of its own in the metadata; it becomes the single entry of the
// authors list.
TEST(DefaultMenu, CopyrightAndPublisherGoIntoAbout) {
  auto built = buildDefaultMenu("P", "2.0", std::string("(c) V"), std::string("Varnel"), "P");
  ASSERT_TRUE(built);
  const auto& about = *built->submenus[0].items[0].about;
  EXPECT_EQ(about.copyright, "(c) V");
  EXPECT_EQ(about.authors, std::vector<std::string>{"Varnel"});
  EXPECT_EQ(aboutInfoFor(about).copyright, "(c) V");
}

// Logs each action as text in call order, so a test can compare the whole log with what it
// expects.
struct RecordingActions : MenuActions {
  std::vector<std::string> calls;
  // Only the pointer is kept, so it may be read only while the metadata it points to is still
  // alive.
  const AboutMetadata* lastAbout = nullptr;
  // The command's number is part of the text, so Cut and Copy, which share this method, remain
  // distinguishable in the log.
  void editing(platform::EditCommand c) override { calls.push_back("editing:" + std::to_string(static_cast<int>(c))); }
  void minimize() override { calls.push_back("minimize"); }
  void toggleMaximize() override { calls.push_back("toggleMaximize"); }
  void toggleFullscreen() override { calls.push_back("fullscreen"); }
  void closeWindow() override { calls.push_back("close"); }
  void quit() override { calls.push_back("quit"); }
  void about(const AboutMetadata* m) override {
    calls.push_back("about");
    lastAbout = m;
  }
  void bringAllToFront() override { calls.push_back("front"); }
};

// Services, Hide and Hide Others drop out of the application section, which brings three
// separators next to each other. They merge into one, so eight model items become three entries.
TEST(PlatformMenu, LinuxMenuBar) {
  auto built = buildDefaultMenu("PelorinHall", "1.0.0", std::nullopt, std::nullopt, "PelorinHall");
  ASSERT_TRUE(built);
  // The entries' callbacks end up in this object, so it has to be alive whenever one of them is
  // activated.
  RecordingActions actions;
  auto sections = toPlatformMenu(*built, actions);

  struct E {
    std::string label;  // "-" for a separator
    std::string accel;
    bool shownOnly;
    std::string call;
  };
  using P = platform::EditCommand;
  // Builds the same text as RecordingActions::editing, so both must change together.
  auto ed = [](P c) { return "editing:" + std::to_string(static_cast<int>(c)); };
  // The bar does not simply repeat the default accelerators: Minimize shows none although its kind
  // has <Control>m, and Fullscreen shows F11 instead of the model's combination. The shown-only
  // flag is set for the six editing commands and for nothing else.
  const struct {
    std::string title;
    std::vector<E> entries;
  } expected[] = {
      {"PelorinHall",
       {{"About PelorinHall", "", false, "about"},
        {"-", "", false, ""},
        {"Quit PelorinHall", "<Control>q", false, "quit"}}},
      {"File", {{"Close Window", "<Control>w", false, "close"}}},
      {"Edit",
       {{"Undo", "<Control>z", true, ed(P::Undo)},
        {"Redo", "<Shift><Control>z", true, ed(P::Redo)},
        {"-", "", false, ""},
        {"Cut", "<Control>x", true, ed(P::Cut)},
        {"Copy", "<Control>c", true, ed(P::Copy)},
        {"Paste", "<Control>v", true, ed(P::Paste)},
        {"Select All", "<Control>a", true, ed(P::SelectAll)}}},
      {"View", {{"Toggle Full Screen", "F11", false, "fullscreen"}}},
      {"Window",
       {{"Minimize", "", false, "minimize"},
        {"Zoom", "", false, "toggleMaximize"},
        {"-", "", false, ""},
        {"Close Window", "<Control>w", false, "close"}}},
      {"Help", {}},
  };
  ASSERT_EQ(sections.size(), std::size(expected));
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].title, expected[i].title);
    // Help has nothing on Linux: greyed out instead of an empty drop-down.
    EXPECT_EQ(sections[i].enabled, expected[i].title != "Help") << expected[i].title;
    ASSERT_EQ(sections[i].entries.size(), expected[i].entries.size()) << expected[i].title;
    for (std::size_t j = 0; j < sections[i].entries.size(); ++j) {
      auto& entry = sections[i].entries[j];
      const E& want = expected[i].entries[j];
      std::string where = expected[i].title + " " + std::to_string(j);
      // Only the separator flag counts for these entries; label, accelerator and callback are not
      // looked at.
      if (want.label == "-") {
        EXPECT_TRUE(entry.separator) << where;
        continue;
      }
      EXPECT_FALSE(entry.separator) << where;
      EXPECT_EQ(entry.label, want.label) << where;
      EXPECT_EQ(entry.accelerator, want.accel) << where;
      EXPECT_EQ(entry.acceleratorShownOnly, want.shownOnly) << where;
      ASSERT_TRUE(entry.activate) << where;
      // Cleared before each activation, so the comparison with a one-element list proves that the
      // entry makes exactly one call.
      actions.calls.clear();
      entry.activate();
      EXPECT_EQ(actions.calls, std::vector<std::string>{want.call}) << where;
    }
  }
  // About hands its metadata to the action.
  actions.lastAbout = nullptr;
  // The loop above has already activated About once, so the pointer is reset first; otherwise a
  // stale value would satisfy the check.
  sections[0].entries[0].activate();
  ASSERT_NE(actions.lastAbout, nullptr);
  EXPECT_EQ(actions.lastAbout->name, "PelorinHall");
  EXPECT_EQ(actions.lastAbout->version, "1.0.0");
}

// Unsupported items have to go before separators are tidied. Without Services, Hide, Show All and
// Hide Others, the list is separator, Copy, two separators, Bring All to Front, separator.
// Dropping the outer ones and merging the middle pair leaves three entries. Bring All to Front
// does get an entry here, although the default menu does not include it.
TEST(PlatformMenu, SeparatorsNeverLeadTrailOrRepeat) {
  Menu menu;
  menu.id = "m";
  Submenu sub;
  sub.title = "&Odd";
  for (K k : {K::Separator, K::Services, K::Copy, K::Separator, K::Hide, K::Separator, K::ShowAll, K::BringAllToFront,
              K::Separator, K::HideOthers})
    sub.items.push_back(makePredefinedItem(k, "X"));
  menu.submenus.push_back(sub);
  RecordingActions actions;
  auto sections = toPlatformMenu(menu, actions);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].title, "Odd");
  ASSERT_EQ(sections[0].entries.size(), 3u);
  EXPECT_EQ(sections[0].entries[0].label, "Copy");
  EXPECT_TRUE(sections[0].entries[1].separator);
  EXPECT_EQ(sections[0].entries[2].label, "Bring All to Front");
}

// A section is enabled only if the submenu's own flag is set and at least one entry survives the
// filtering. A disabled submenu still keeps its entries.
TEST(PlatformMenu, ASubmenuWithNothingToShowIsDisabled) {
  const struct {
    const char* title;
    std::vector<K> items;
    bool enabled;  // the submenu's own flag
    std::size_t entries;
    bool shownEnabled;
  } cases[] = {
      {"Empty", {}, true, 0, false},
      {"Only separators", {K::Separator, K::Separator}, true, 0, false},
      {"Only what Linux leaves out", {K::Services, K::Separator, K::Hide, K::ShowAll}, true, 0, false},
      {"Disabled", {K::Copy}, false, 1, false},
      {"Ordinary", {K::Hide, K::Copy}, true, 1, true},
  };
  for (const auto& c : cases) {
    Menu menu;
    Submenu sub;
    sub.title = c.title;
    sub.enabled = c.enabled;
    for (K k : c.items) sub.items.push_back(makePredefinedItem(k, "X"));
    menu.submenus.push_back(sub);
    RecordingActions actions;
    auto sections = toPlatformMenu(menu, actions);
    ASSERT_EQ(sections.size(), 1u) << c.title;
    EXPECT_EQ(sections[0].enabled, c.shownEnabled) << c.title;
    EXPECT_EQ(sections[0].entries.size(), c.entries) << c.title;
  }
}

TEST(MenuRegistry, ApplicationMenuGoesToThePlatform) {
  test::FakePlatform platform;
  RecordingActions actions;
  MenuRegistry registry;
  auto built = buildDefaultMenu("PelorinHall", "1.0.0", std::nullopt, std::nullopt, "PelorinHall");
  ASSERT_TRUE(built);
  // Copied before the menu is moved into the registry on the next line, since the later lookups
  // need it.
  std::string id = built->id;
  const Menu& stored = registry.add(std::move(*built));
  // add returns a reference to the stored menu, and find must give that same object. Adding alone
  // does not make it the application menu.
  EXPECT_EQ(registry.find(id), &stored);
  EXPECT_EQ(registry.applicationMenu(), nullptr);

  auto missing = registry.setApplicationMenu("nope", platform, actions);
  ASSERT_FALSE(missing);
  // An unknown identifier has to fail before the platform is touched.
  EXPECT_EQ(platform.setMenuBarCount, 0);

  ASSERT_TRUE(registry.setApplicationMenu(id, platform, actions));
  EXPECT_EQ(registry.applicationMenu(), &stored);
  EXPECT_EQ(platform.setMenuBarCount, 1);
  // Fatal because the checks below index the first and the sixth section directly.
  ASSERT_EQ(platform.menuBar.size(), 6u);
  EXPECT_EQ(platform.menuBar[5].title, "Help");
  // Help still reaches the platform as a section, empty and disabled, instead of being left out.
  EXPECT_TRUE(platform.menuBar[5].entries.empty());
  EXPECT_FALSE(platform.menuBar[5].enabled);
  // Quit through the installed bar reaches the actions.
  platform.menuBar[0].entries.back().activate();
  EXPECT_EQ(actions.calls.back(), "quit");
}

}  // namespace
}  // namespace ph::host
