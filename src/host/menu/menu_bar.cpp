#include "host/menu/menu_bar.h"

#include <memory>
#include <optional>
#include <utility>

namespace ph::host {

namespace {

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
    case PredefinedKind::Copy:
      return platform::EditCommand::Copy;
    case PredefinedKind::Cut:
      return platform::EditCommand::Cut;
    case PredefinedKind::Paste:
      return platform::EditCommand::Paste;
    case PredefinedKind::SelectAll:
      return platform::EditCommand::SelectAll;
    case PredefinedKind::Undo:
      return platform::EditCommand::Undo;
    case PredefinedKind::Redo:
      return platform::EditCommand::Redo;
    default:
      return std::nullopt;
  }
}

// The item's key on Linux: the model's, Cmd as Ctrl; F11 for Toggle Full
// Screen; none for Minimize, since pages use Ctrl+M (a notebook's command
// mode, Enter in a terminal) and the desktop minimises with a key of its own
// (GNOME: Super+H).
std::string linuxAccelerator(const PredefinedItem& item) {
  if (!item.accelerator) return "";
  bool standard = item.accelerator == defaultAccelerator(item.kind);
  if (standard && item.kind == PredefinedKind::Fullscreen) return "F11";
  if (standard && item.kind == PredefinedKind::Minimize) return "";
  return gtkAccelerator(*item.accelerator);
}

platform::MenuEntry entryFor(const PredefinedItem& item, MenuActions& actions) {
  platform::MenuEntry entry;
  entry.label = item.label();
  entry.accelerator = linuxAccelerator(item);
  MenuActions* a = &actions;
  if (auto command = editCommand(item.kind)) {
    // The web view performs the editing keys itself; the page sees them first.
    entry.acceleratorShownOnly = true;
    platform::EditCommand c = *command;
    entry.activate = [a, c] { a->editing(c); };
    return entry;
  }
  switch (item.kind) {
    case PredefinedKind::Minimize:
      entry.activate = [a] { a->minimize(); };
      break;
    case PredefinedKind::Maximize:
      entry.activate = [a] { a->toggleMaximize(); };
      break;
    case PredefinedKind::Fullscreen:
      entry.activate = [a] { a->toggleFullscreen(); };
      break;
    case PredefinedKind::CloseWindow:
      entry.activate = [a] { a->closeWindow(); };
      break;
    case PredefinedKind::Quit:
      entry.activate = [a] { a->quit(); };
      break;
    case PredefinedKind::BringAllToFront:
      entry.activate = [a] { a->bringAllToFront(); };
      break;
    case PredefinedKind::About: {
      auto about = item.about ? std::make_shared<const AboutMetadata>(*item.about) : nullptr;
      entry.activate = [a, about] { a->about(about.get()); };
      break;
    }
    default:
      break;
  }
  return entry;
}

}  // namespace

std::vector<platform::MenuSection> toPlatformMenu(const Menu& menu, MenuActions& actions) {
  std::vector<platform::MenuSection> out;
  for (const Submenu& sub : menu.submenus) {
    platform::MenuSection section;
    section.title = sub.label();
    for (const PredefinedItem& item : sub.items) {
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
    if (!section.entries.empty() && section.entries.back().separator) section.entries.pop_back();
    // A submenu with nothing to show (Help here) is greyed out rather than
    // opened as an empty drop-down.
    section.enabled = sub.enabled && !section.entries.empty();
    out.push_back(std::move(section));
  }
  return out;
}

}  // namespace ph::host
