// New-window requests of a web view, carried out for the host: the engine's
// new-window decisions (links and forms with a new-window target), the
// create signal (window.open), the hidden windows the host hands a page, and
// the context menu's items that open links, images and media. Also the
// user's input that requests are attributed to (a count of key and button
// presses), and the pointer's back and forward buttons.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

// Under WebDriver, whose clicks and keys the toolkit never sees, a request
// with a user gesture starts a new gesture when it is a link click or
// follows one, a new document, or the last answered request by this long:
// the window.open calls of one click handler follow each other at once, in
// one document.
constexpr gint64 kAutomationGestureGapUs = 500000;
// A hidden window not navigated within this time is closed.
constexpr guint kHiddenWindowSeconds = 60;
// At most this many are held at once; a new one closes the oldest.
constexpr size_t kMaxHiddenWindows = 4;

// The address, method and user gesture of a navigation action.
NewWindowRequest requestOf(WebKitNavigationAction* action) {
  NewWindowRequest request;
  WebKitURIRequest* uriRequest = action ? webkit_navigation_action_get_request(action) : nullptr;
  if (uriRequest) {
    const char* uri = webkit_uri_request_get_uri(uriRequest);
    const char* method = webkit_uri_request_get_http_method(uriRequest);
    request.url = uri ? uri : "";
    request.method = method ? method : "";
  }
  request.userGesture = action && webkit_navigation_action_is_user_gesture(action);
  return request;
}

// Ends a web view made for a hidden window, after the signal that decided
// it has returned.
gboolean destroyView(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

// The engine's context-menu items that would open an address in a new
// window, and where the hit test keeps that address.
struct OpeningItem {
  WebKitContextMenuAction action;
  const char* label;
  const char* (*address)(WebKitHitTestResult*);
};
const OpeningItem kOpeningItems[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "Open Link", webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "Open Link in New Window",
     webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "Open Image in New Window",
     webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "Open Video in New Window",
     webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "Open Audio in New Window",
     webkit_hit_test_result_get_media_uri},
};

// Routes a context-menu item's address when the item is chosen.
struct MenuRoute {
  WebKitWebView* view = nullptr;  // weak: cleared when the web view goes
  std::string url;
  ~MenuRoute() {
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
};

}  // namespace

std::uint64_t NewWindows::gestureOf(GtkWebViewImpl* self, bool userGesture, bool linkClicked) {
  if (userGesture && self->options().automation &&
      (linkClicked || self->linkSinceGesture_ || self->documentSinceGesture_ ||
       g_get_monotonic_time() - self->lastGestureRequest_ > kAutomationGestureGapUs)) {
    ++self->gesture_;
  }
  self->documentSinceGesture_ = false;
  self->linkSinceGesture_ = linkClicked;
  return self->gesture_;
}

bool NewWindows::ask(GtkWebViewImpl* self, const NewWindowRequest& request) {
  if (!self->options().onNewWindow) return false;
  bool hold = guardedOr(false, [&] { return self->options().onNewWindow(request); });
  // Answered (a desktop handler may have taken a while to start).
  if (request.userGesture) self->lastGestureRequest_ = g_get_monotonic_time();
  return hold;
}

gboolean NewWindows::decide(GtkWebViewImpl* self, WebKitNavigationPolicyDecision* decision) {
  // The engine would open a window for a link or form with a new-window
  // target: the host routes the address instead, and no window opens.
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  NewWindowRequest request = requestOf(action);
  request.gesture =
      gestureOf(self, request.userGesture,
                action && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED);
  ask(self, request);
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

GtkWidget* NewWindows::create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  NewWindowRequest request = requestOf(action);
  request.gesture = gestureOf(self, request.userGesture, false);
  request.script = true;
  if (!ask(self, request)) return nullptr;  // window.open returns null
  return hold(self, request.gesture);
}

GtkWidget* NewWindows::hold(GtkWebViewImpl* self, std::uint64_t gesture) {
  if (self->hidden_.size() >= kMaxHiddenWindows) release(self->hidden_.front().get());
  auto hidden = std::make_unique<Hidden>();
  hidden->owner = self;
  hidden->gesture = gesture;
  // Related: the page gets a real window object in the same web process.
  hidden->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(self->view()));
  g_object_ref_sink(hidden->view);
  Hidden* h = hidden.get();
  g_signal_connect(hidden->view, "decide-policy", G_CALLBACK(hiddenDecide), h);
  g_signal_connect(hidden->view, "create", G_CALLBACK(hiddenCreate), h);
  g_signal_connect(hidden->view, "close", G_CALLBACK(hiddenClose), h);
  hidden->timer = g_timeout_add_seconds(kHiddenWindowSeconds, hiddenExpired, h);
  self->hidden_.push_back(std::move(hidden));
  // The engine takes its own reference for the opener's window object.
  return GTK_WIDGET(h->view);
}

gboolean NewWindows::hiddenDecide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
  auto* hidden = static_cast<Hidden*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  NewWindowRequest request = requestOf(action);
  // The empty document a new window starts with is not a navigation away.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (request.url.empty() || request.url == "about:blank"))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
  // Its first navigation goes where the rules say, under the gesture that
  // opened it; the window has served then.
  request.userGesture = true;
  request.gesture = hidden->gesture;
  request.fromHiddenWindow = true;
  GtkWebViewImpl* owner = hidden->owner;
  release(hidden);
  ask(owner, request);
  return TRUE;
}

GtkWidget* NewWindows::hiddenCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void NewWindows::hiddenClose(WebKitWebView*, gpointer data) { release(static_cast<Hidden*>(data)); }

gboolean NewWindows::hiddenExpired(gpointer data) {
  auto* hidden = static_cast<Hidden*>(data);
  hidden->timer = 0;
  release(hidden);
  return G_SOURCE_REMOVE;
}

void NewWindows::release(Hidden* hidden) {
  GtkWebViewImpl* owner = hidden->owner;
  auto it =
      std::find_if(owner->hidden_.begin(), owner->hidden_.end(), [&](const auto& h) { return h.get() == hidden; });
  if (it == owner->hidden_.end()) return;
  std::unique_ptr<Hidden> held = std::move(*it);
  owner->hidden_.erase(it);
  if (held->timer) g_source_remove(held->timer);
  g_signal_handlers_disconnect_by_data(held->view, held.get());
  // Maybe inside one of its own signals: the view goes once they are over.
  g_idle_add(destroyView, held->view);
}

void NewWindows::releaseAll(GtkWebViewImpl* self) {
  self->documentSinceGesture_ = true;
  while (!self->hidden_.empty()) release(self->hidden_.front().get());
}

// ---- the context menu -----------------------------------------------------------

void NewWindows::menuActivated(GSimpleAction* action, GVariant*, gpointer) {
  auto* route = static_cast<MenuRoute*>(g_object_get_data(G_OBJECT(action), "ph-route"));
  if (!route || !route->view) return;
  GtkWebViewImpl* self = GtkWebViewImpl::fromView(route->view);
  if (!self) return;
  // Choosing the item is the user's own act: a gesture of its own.
  NewWindowRequest request;
  request.url = route->url;
  request.userGesture = true;
  request.gesture = ++self->gesture_;
  ask(self, request);
}

void NewWindows::adjustContextMenu(GtkWebViewImpl* self, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  int position = 0;
  for (GList* l = items; l; l = l->next, ++position) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    const WebKitContextMenuAction stock = webkit_context_menu_item_get_stock_action(item);
    // The engine gives no address for a frame: that item could only do nothing.
    if (stock == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT ||
        stock == WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW) {
      webkit_context_menu_remove(menu, item);
      --position;
      continue;
    }
    const auto opening = std::find_if(std::begin(kOpeningItems), std::end(kOpeningItems),
                                      [&](const OpeningItem& o) { return o.action == stock; });
    if (opening == std::end(kOpeningItems)) continue;
    const char* label = opening->label;
    const char* url = hit ? opening->address(hit) : nullptr;
    // The engine's item would open a window (which never shows) or follow
    // the link's own target: in its place, one that routes the address.
    webkit_context_menu_remove(menu, item);
    if (!url) {
      --position;
      continue;
    }
    GSimpleAction* action = g_simple_action_new("ph-open", nullptr);
    auto* route = new MenuRoute{self->view(), url};
    g_object_add_weak_pointer(G_OBJECT(route->view), reinterpret_cast<gpointer*>(&route->view));
    g_object_set_data_full(G_OBJECT(action), "ph-route", route, [](gpointer p) { delete static_cast<MenuRoute*>(p); });
    g_signal_connect(action, "activate", G_CALLBACK(menuActivated), nullptr);
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr),
                               position);
    g_object_unref(action);
  }
  g_list_free(items);
}

// ---- input ---------------------------------------------------------------------

gboolean NewWindows::input(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  ++self->gesture_;
  if (event->type == GDK_BUTTON_PRESS && self->options().onHistoryButton) {
    guint button = event->button.button;
    if (button == 8 || button == 9) {
      HistoryStep step = button == 8 ? HistoryStep::Back : HistoryStep::Forward;
      guarded([&] { self->options().onHistoryButton(step); });
    }
  }
  return FALSE;  // the page sees the press as well
}

}  // namespace ph::platform::gtk
