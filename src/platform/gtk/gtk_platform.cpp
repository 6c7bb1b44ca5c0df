// Main loop, cross-thread posting, menu bar and About dialog on GTK 3.
#include "platform/gtk/gtk_platform.h"

#include <algorithm>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

struct PostedTask {
  std::function<void()> task;
};

gboolean runPosted(gpointer data) {
  std::unique_ptr<PostedTask> posted(static_cast<PostedTask*>(data));
  posted->task();
  return G_SOURCE_REMOVE;
}

// Keeps a menu entry's action alive as long as its GtkMenuItem.
struct EntryAction {
  std::function<void()> activate;
};

void activateEntry(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<EntryAction*>(data);
  if (action->activate) action->activate();
}

void freeEntryAction(gpointer data, GClosure*) { delete static_cast<EntryAction*>(data); }

GtkWidget* buildMenuBar(const std::vector<MenuSection>& menu, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& section : menu) {
    GtkWidget* top = gtk_menu_item_new_with_label(section.title.c_str());
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& entry : section.entries) {
      GtkWidget* item;
      if (entry.separator) {
        item = gtk_separator_menu_item_new();
      } else {
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        g_signal_connect_data(item, "activate", G_CALLBACK(activateEntry),
                              new EntryAction{entry.activate}, freeEntryAction, GConnectFlags(0));
        if (!entry.accelerator.empty()) {
          guint key = 0;
          GdkModifierType mods = GdkModifierType(0);
          gtk_accelerator_parse(entry.accelerator.c_str(), &key, &mods);
          if (key != 0) {
            if (entry.acceleratorShownOnly) {
              // Shown beside the label, performed by the web view itself.
              GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
              if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
            } else {
              gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
            }
          }
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace

GtkPlatformImpl::GtkPlatformImpl() : mainThread_(std::this_thread::get_id()) {
  loop_ = g_main_loop_new(nullptr, FALSE);
}

GtkPlatformImpl::~GtkPlatformImpl() { g_main_loop_unref(loop_); }

void GtkPlatformImpl::postToMain(std::function<void()> task) {
  // g_idle_add is thread-safe and always deferred, also on the main thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new PostedTask{std::move(task)}, nullptr);
}

void GtkPlatformImpl::run(LoopCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  // "launched" is the first pass of the loop, "ready" the pass after it.
  postToMain([this] {
    if (callbacks_.launched) callbacks_.launched();
    postToMain([this] {
      if (callbacks_.ready) callbacks_.ready();
    });
  });
  g_main_loop_run(loop_);
}

void GtkPlatformImpl::quit() { g_main_loop_quit(loop_); }

Result<std::unique_ptr<Window>> GtkPlatformImpl::createWindow(const WindowOptions& options,
                                                              WindowCallbacks callbacks) {
  auto window = std::make_unique<GtkWindowImpl>(*this, options, std::move(callbacks));
  if (!window->window()) return fail("failed to create window");
  windows_.push_back(window.get());
  attachMenuBar(*window);
  return std::unique_ptr<Window>(std::move(window));
}

void GtkPlatformImpl::setMenuBar(std::vector<MenuSection> menu) {
  menu_ = std::move(menu);
  for (auto* window : windows_) attachMenuBar(*window);
}

void GtkPlatformImpl::attachMenuBar(GtkWindowImpl& window) {
  if (menu_.empty()) {
    window.setMenuBar(nullptr, nullptr);
    return;
  }
  GtkAccelGroup* accel = gtk_accel_group_new();
  window.setMenuBar(buildMenuBar(menu_, accel), accel);
}

void GtkPlatformImpl::forgetWindow(GtkWindowImpl* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void GtkPlatformImpl::showAbout(const AboutInfo& info) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(dialog);
  if (info.name) gtk_about_dialog_set_program_name(about, info.name->c_str());
  if (info.version) gtk_about_dialog_set_version(about, info.version->c_str());
  if (info.copyright) gtk_about_dialog_set_copyright(about, info.copyright->c_str());
  if (info.comments) gtk_about_dialog_set_comments(about, info.comments->c_str());
  if (info.website) gtk_about_dialog_set_website(about, info.website->c_str());
  if (!info.authors.empty()) {
    std::vector<const char*> authors;
    for (const auto& a : info.authors) authors.push_back(a.c_str());
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(about, authors.data());
  }
  if (!windows_.empty()) {
    GtkWindow* parent = GTK_WINDOW(windows_.front()->window());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // The application's icon, as a standard About panel shows it; without a
    // logo GTK draws its "image missing" placeholder.
    if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_about_dialog_set_logo(about, icon);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

bool GtkPlatformImpl::webViewRuntimeAvailable() const {
  // The engine is linked into the program; a version of 0 would mean no runtime.
  return webkit_get_major_version() > 0;
}

Result<std::unique_ptr<Platform>> createPlatform() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display");
  return std::unique_ptr<Platform>(std::make_unique<GtkPlatformImpl>());
}

}  // namespace ph::platform::gtk
