// GtkWindow with a menu bar on top and the web view filling the rest.
#include <cmath>
#include <cstring>

#include "platform/gtk/gtk_internal.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace ph::platform::gtk {

namespace {

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // The window is never closed by the toolkit: the host's close flow decides.
  auto* self = static_cast<GtkWindowImpl*>(data);
  // The close flow may destroy this window and the callbacks with it.
  std::function<void()> close = self->callbacks().closeRequested;
  if (close) guarded(close);
  return TRUE;
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  guarded([&] { static_cast<GtkWindowImpl*>(data)->noteConfigure(event->x, event->y); });
  return FALSE;
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->callbacks().focusChanged) guarded([&] { self->callbacks().focusChanged(true); });
  return FALSE;
}

gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->callbacks().focusChanged) guarded([&] { self->callbacks().focusChanged(false); });
  return FALSE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkWindowImpl*>(data)->noteWindowState(event->new_window_state);
  return FALSE;
}

void onScale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->callbacks().scaleChanged)
    guarded([&] { self->callbacks().scaleChanged(self->scaleFactor(), self->innerSize()); });
}

void onThemeSetting(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->callbacks().themeChanged) guarded([&] { self->callbacks().themeChanged(self->theme()); });
}

void onContentAllocate(GtkWidget*, GdkRectangle*, gpointer data) {
  guarded([&] { static_cast<GtkWindowImpl*>(data)->noteAllocation(); });
}

// Runs before the web view's own handler and leaves the press to it.
gboolean onContentPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  guarded([&] { static_cast<GtkWindowImpl*>(data)->notePress(*event); });
  return FALSE;
}

// A menu of the bar closed. Without a compositor the X server keeps nothing
// of what the menu covered and asks the window to draw that part again; the
// engine then leaves much of it blank on pages with compositing layers (a
// bare GTK + WebKitGTK program does the same, tests/e2e/tools/), until the
// page draws its next frame. The whole web view is drawn again instead.
void onMenuHidden(GtkWidget*, gpointer data) {
  guarded([&] { static_cast<GtkWindowImpl*>(data)->redrawContent(); });
}

// One of the window's key bindings, by its index in the window's options.
struct BoundKey {
  GtkWindowImpl* window;
  size_t index;
};

gboolean onBoundKey(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* bound = static_cast<BoundKey*>(data);
  const auto& bindings = bound->window->keyBindings();
  if (bound->index < bindings.size() && bindings[bound->index].activate) guarded(bindings[bound->index].activate);
  return TRUE;
}

// The modifier bit GDK sets while `button` is held, or 0 past button 5.
GdkModifierType buttonMask(guint button) {
  return button >= 1 && button <= 5 ? GdkModifierType(GDK_BUTTON1_MASK << (button - 1)) : GdkModifierType(0);
}

}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkPlatformImpl& platform, const WindowOptions& options, WindowCallbacks callbacks)
    : platform_(platform), options_(options), callbacks_(std::move(callbacks)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return;
  g_object_ref_sink(window_);
  auto* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_resizable(win, options.resizable);
  gtk_window_set_decorated(win, options.decorations);
  gtk_window_set_deletable(win, options.closable);
  gtk_window_set_skip_taskbar_hint(win, options.skipTaskbar);
  gtk_window_set_keep_above(win, options.alwaysOnTop);
  gtk_window_set_keep_below(win, options.alwaysOnBottom);
  gtk_window_set_accept_focus(win, TRUE);
  // `minimizable` and `maximizable` have no GTK 3 window setting: the
  // window manager decides which buttons a normal window gets.
  if (options.icon && options.icon->rgba.size() == size_t(options.icon->width) * options.icon->height * 4) {
    // The pixels are referenced in place; they live in the program's constant data.
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(options.icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(options.icon->width),
                                 int(options.icon->height), int(options.icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(win, icon);
    g_object_unref(icon);
  }

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);

  // Keys the window keeps: an accelerator group runs before the focused
  // widget (the web view) sees the key.
  if (!options_.keyBindings.empty()) {
    keys_ = gtk_accel_group_new();
    for (size_t i = 0; i < options_.keyBindings.size(); ++i) {
      guint key = 0;
      GdkModifierType mods = GdkModifierType(0);
      gtk_accelerator_parse(options_.keyBindings[i].accelerator.c_str(), &key, &mods);
      if (key == 0) continue;
      GClosure* closure = g_cclosure_new(G_CALLBACK(onBoundKey), new BoundKey{this, i},
                                         [](gpointer data, GClosure*) { delete static_cast<BoundKey*>(data); });
      gtk_accel_group_connect(keys_, key, mods, GtkAccelFlags(0), closure);
    }
    gtk_window_add_accel_group(win, keys_);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScale), this);
  GtkSettings* settings = gtk_settings_get_default();
  settingsHandlers_.push_back(
      g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(onThemeSetting), this));
  settingsHandlers_.push_back(g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeSetting), this));
}

GtkWindowImpl::~GtkWindowImpl() {
  platform_.forgetWindow(this);
  GtkSettings* settings = gtk_settings_get_default();
  for (gulong id : settingsHandlers_) g_signal_handler_disconnect(settings, id);
  if (!window_) return;
  watchMenus(false);
  g_signal_handlers_disconnect_by_data(window_, this);
  if (webView_) g_signal_handlers_disconnect_by_data(webView_->widget(), this);
  if (lastPress_) gdk_event_free(lastPress_);
  webView_.reset();
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  if (accel_) g_object_unref(accel_);
  if (keys_) g_object_unref(keys_);
}

void GtkWindowImpl::setMenuBar(GtkWidget* menuBar, GtkAccelGroup* accel) {
  watchMenus(false);
  if (menuBar_) gtk_widget_destroy(menuBar_);
  if (accel_) {
    gtk_window_remove_accel_group(GTK_WINDOW(window_), accel_);
    g_object_unref(accel_);
  }
  menuBar_ = menuBar;
  accel_ = accel;
  if (accel_) gtk_window_add_accel_group(GTK_WINDOW(window_), accel_);
  if (menuBar_) {
    gtk_box_pack_start(GTK_BOX(box_), menuBar_, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box_), menuBar_, 0);
    gtk_widget_show_all(menuBar_);
  }
  watchMenus(true);
}

void GtkWindowImpl::watchMenus(bool on) {
  if (!menuBar_) return;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menuBar_));
  for (GList* l = items; l; l = l->next) {
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
    if (!menu) continue;
    if (on) {
      g_signal_connect(menu, "hide", G_CALLBACK(onMenuHidden), this);
    } else {
      g_signal_handlers_disconnect_by_data(menu, this);
    }
  }
  g_list_free(items);
}

void GtkWindowImpl::redrawContent() {
  if (webView_) gtk_widget_queue_draw(webView_->widget());
}

Result<WebView*> GtkWindowImpl::createWebView(const WebViewOptions& options) {
  if (webView_) return fail("a webview already exists in this window");
  auto view = std::make_unique<GtkWebViewImpl>(options);
  view->load();
  return adoptWebView(std::move(view));
}

WebView* GtkWindowImpl::adoptWebView(std::unique_ptr<GtkWebViewImpl> adopted) {
  webView_ = std::move(adopted);
  GtkWidget* view = webView_->widget();
  gtk_box_pack_start(GTK_BOX(box_), view, TRUE, TRUE, 0);
  g_signal_connect(view, "size-allocate", G_CALLBACK(onContentAllocate), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(onContentPress), this);

  // The inner size is the web view's: the window is as tall as the menu bar
  // plus the requested content; the minimum applies to the content too.
  int menuHeight = 0;
  if (menuBar_) gtk_widget_get_preferred_height(menuBar_, nullptr, &menuHeight);
  auto* win = GTK_WINDOW(window_);
  if (options_.minInnerSize) {
    gtk_widget_set_size_request(view, int(std::lround(options_.minInnerSize->width)),
                                int(std::lround(options_.minInnerSize->height)));
  }
  if (options_.maxInnerSize) {
    GdkGeometry geometry{};
    geometry.max_width = int(std::lround(options_.maxInnerSize->width));
    geometry.max_height = int(std::lround(options_.maxInnerSize->height)) + menuHeight;
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MAX_SIZE);
  }
  gtk_window_set_default_size(win, int(std::lround(options_.innerSize.width)),
                              int(std::lround(options_.innerSize.height)) + menuHeight);
  if (options_.position) {
    gtk_window_move(win, int(options_.position->x), int(options_.position->y));
  } else {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  gtk_widget_show_all(box_);
  if (options_.visible) {
    if (options_.focus) {
      gtk_window_present(win);
    } else {
      gtk_widget_show(window_);
    }
  }
  if (options_.maximized) gtk_window_maximize(win);
  if (options_.fullscreen) gtk_window_fullscreen(win);
  return webView_.get();
}

void GtkWindowImpl::buildOriginBar() {
  // A slim line between the menu bar and the page, shown only for a
  // document of another origin than the application's: where it comes from,
  // as a browser's popup address line shows it. Read-only; the text can be
  // selected and copied.
  originBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_no_show_all(originBar_, TRUE);
  gtk_widget_set_margin_start(originBar_, 8);
  gtk_widget_set_margin_end(originBar_, 8);
  gtk_widget_set_margin_top(originBar_, 3);
  gtk_widget_set_margin_bottom(originBar_, 3);
  originIcon_ = gtk_image_new();
  originLabel_ = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(originLabel_), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(originLabel_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(originLabel_), 0);
  gtk_widget_set_can_focus(originLabel_, FALSE);
  gtk_box_pack_start(GTK_BOX(originBar_), originIcon_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(originBar_), originLabel_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box_), originBar_, FALSE, FALSE, 0);
  // Between the menu bar and the page.
  gtk_box_reorder_child(GTK_BOX(box_), originBar_, menuBar_ ? 1 : 0);
}

void GtkWindowImpl::showOrigin(const std::optional<OriginNotice>& notice) {
  if (!notice) {
    if (originBar_) gtk_widget_hide(originBar_);
    return;
  }
  // Made the first time it is needed: a window that only ever shows the
  // application's documents has none (nor has its accessibility tree).
  if (!originBar_) buildOriginBar();
  gtk_image_set_from_icon_name(GTK_IMAGE(originIcon_),
                               notice->secure ? "channel-secure-symbolic" : "channel-insecure-symbolic",
                               GTK_ICON_SIZE_MENU);
  std::string text = notice->secure ? notice->origin : "不安全 Not secure · " + notice->origin;
  gtk_label_set_text(GTK_LABEL(originLabel_), text.c_str());
  gtk_widget_set_tooltip_text(originBar_,
                              notice->secure ? "安全连接 Secure connection" : "连接不安全 Connection is not secure");
  gtk_widget_show(originIcon_);
  gtk_widget_show(originLabel_);
  gtk_widget_show(originBar_);
}

void GtkWindowImpl::setTitle(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

std::string GtkWindowImpl::title() const {
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return t ? t : "";
}

double GtkWindowImpl::scaleFactor() const { return gtk_widget_get_scale_factor(window_); }

PhysicalSize GtkWindowImpl::innerSize() const {
  GtkWidget* content = webView_ ? webView_->widget() : box_;
  GtkAllocation a;
  gtk_widget_get_allocation(content, &a);
  double s = scaleFactor();
  return {uint32_t(std::max(0, a.width) * s), uint32_t(std::max(0, a.height) * s)};
}

PhysicalPosition GtkWindowImpl::outerPosition() const {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  double s = scaleFactor();
  return {int32_t(x * s), int32_t(y * s)};
}

bool GtkWindowImpl::isFocused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

Theme GtkWindowImpl::theme() const {
  gboolean preferDark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name,
               nullptr);
  bool dark = preferDark;
  if (name) {
    std::string n(name);
    g_free(name);
    auto endsWith = [&](const char* s) {
      size_t l = std::strlen(s);
      return n.size() >= l && g_ascii_strcasecmp(n.c_str() + n.size() - l, s) == 0;
    };
    if (endsWith("-dark") || endsWith(":dark")) dark = true;
  }
  return dark ? Theme::Dark : Theme::Light;
}

void GtkWindowImpl::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void GtkWindowImpl::toggleMaximize() {
  if (isMaximized()) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

bool GtkWindowImpl::isMaximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

void GtkWindowImpl::setFullscreen(bool on) {
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

bool GtkWindowImpl::isFullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

void GtkWindowImpl::present() {
  // The request comes from another process, not from an input event of this
  // one: window managers that prevent focus stealing accept the X server's
  // current time as that of the request.
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) time = gdk_x11_get_server_time(gdkWindow);
#endif
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
}

void GtkWindowImpl::startDragging() {
  // The request comes through the page after the press that asked for it.
  // The move is started for that press: its device and button, its place
  // and its time. A Wayland compositor moves a window only for the serial
  // of a press still held on the seat, which GDK takes from the last press
  // it saw on that device; an X window manager takes the button and time.
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  if (!gdkWindow) return;
  GdkDevice* device = lastPress_ ? gdk_event_get_device(lastPress_) : nullptr;
  const bool fromPress = device != nullptr;
  guint button = 1;
  double rootX = 0, rootY = 0;
  guint32 time = GDK_CURRENT_TIME;
  if (fromPress) {
    gdk_event_get_button(lastPress_, &button);
    gdk_event_get_root_coords(lastPress_, &rootX, &rootY);
    time = gdk_event_get_time(lastPress_);
  } else {
    // No press with a device seen by the web view: the seat's pointer, its
    // first button and its current place.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!device) return;
  }
  // When the button is already up (a click, or the first click of a double
  // click), a move started now would hold the pointer until the next
  // release and swallow the next press.
  GdkModifierType held = GdkModifierType(0);
  gdk_device_get_state(device, gdkWindow, nullptr, &held);
  if (!(held & buttonMask(button))) return;
  if (!fromPress) {
    int x = 0, y = 0;
    gdk_device_get_position(device, nullptr, &x, &y);
    rootX = x;
    rootY = y;
  }
  gdk_window_begin_move_drag_for_device(gdkWindow, device, int(button), int(std::lround(rootX)),
                                        int(std::lround(rootY)), time);
}

void GtkWindowImpl::notePress(const GdkEventButton& press) {
  // Double and triple clicks come after a plain press of their own.
  if (press.type != GDK_BUTTON_PRESS) return;
  if (lastPress_) gdk_event_free(lastPress_);
  lastPress_ = gdk_event_copy(reinterpret_cast<const GdkEvent*>(&press));
}

void GtkWindowImpl::noteConfigure(int x, int y) {
  double s = scaleFactor();
  PhysicalPosition p{int32_t(x * s), int32_t(y * s)};
  if (!(p == lastPosition_)) {
    bool first = lastPosition_.x == INT32_MIN;
    lastPosition_ = p;
    if (!first && callbacks_.moved) callbacks_.moved(p);
  }
}

void GtkWindowImpl::noteAllocation() {
  PhysicalSize size = innerSize();
  if (size == lastSize_) return;
  bool first = lastSize_.width == 0 && lastSize_.height == 0;
  lastSize_ = size;
  if (!first && callbacks_.resized) callbacks_.resized(size);
}

}  // namespace ph::platform::gtk
