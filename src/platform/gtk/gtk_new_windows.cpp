// New-window requests of a web view, carried out for the host: the engine's
// new-window decisions (links and forms with a new-window target), the
// create signal (window.open) and the set-up of the windows it makes, and
// the context menu's items that open links, images and media in a new
// window. Also the user's input that requests are attributed to (a count of
// key and button presses, a key held down counting once), and the
// pointer's back and forward buttons.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

using Source = NewWindowRequest::Source;

// Under WebDriver, whose clicks and keys the toolkit never sees, a request
// with a user gesture starts a new gesture when it is a link click or
// follows one, a new document, or the last answered request by this long:
// the window.open calls of one click handler follow each other at once, in
// one document.
constexpr gint64 kAutomationGestureGapUs = 500000;

// The presses of the user in every window of the process, and the keys held
// down now (a held key repeats its press: one gesture).
std::uint64_t gGesture = 0;
std::vector<guint16> gHeldKeys;

// The address, method, referrer and user gesture of a navigation action.
NewWindowRequest requestOf(WebKitNavigationAction* action) {
  NewWindowRequest request;
  WebKitURIRequest* uriRequest = action ? webkit_navigation_action_get_request(action) : nullptr;
  if (uriRequest) {
    const char* uri = webkit_uri_request_get_uri(uriRequest);
    const char* method = webkit_uri_request_get_http_method(uriRequest);
    request.url = uri ? uri : "";
    request.method = method ? method : "";
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    request.referrer = referrer ? referrer : "";
  }
  request.userGesture = action && webkit_navigation_action_is_user_gesture(action);
  return request;
}

Source sourceOf(WebKitNavigationAction* action, Source otherwise) {
  switch (action ? webkit_navigation_action_get_navigation_type(action) : WEBKIT_NAVIGATION_TYPE_OTHER) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return Source::Link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return Source::Form;
    default:
      return otherwise;
  }
}

// The engine's context-menu items that would open an address in a new
// window, and where the hit test keeps that address.
struct OpeningItem {
  WebKitContextMenuAction action;
  const char* label;
  const char* (*address)(WebKitHitTestResult*);
};
const OpeningItem kOpeningItems[] = {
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

// The frame the engine gives a page's window: the toplevel's position and
// size while it is shown, else nothing.
GdkRectangle windowFrame(GtkWidget* toplevel) {
  GdkRectangle frame{0, 0, 0, 0};
  if (GTK_IS_WINDOW(toplevel) && gtk_widget_get_visible(toplevel)) {
    gtk_window_get_position(GTK_WINDOW(toplevel), &frame.x, &frame.y);
    gtk_window_get_size(GTK_WINDOW(toplevel), &frame.width, &frame.height);
  }
  return frame;
}

}  // namespace

std::uint64_t NewWindows::gestureOf(GtkWebViewImpl* self, bool userGesture, bool linkClicked) {
  // A key held down now (the toolkit sees it) is the press the request
  // comes from, however long it has been repeating; only without one does
  // WebDriver's input have to be guessed.
  if (userGesture && self->options().automation && gHeldKeys.empty() &&
      (linkClicked || self->linkSinceGesture_ || self->documentSinceGesture_ ||
       g_get_monotonic_time() - self->lastGestureRequest_ > kAutomationGestureGapUs)) {
    ++gGesture;
  }
  self->documentSinceGesture_ = false;
  self->linkSinceGesture_ = linkClicked;
  return gGesture;
}

std::uint64_t NewWindows::navigationGesture(GtkWebViewImpl* self, bool linkClicked) {
  return linkClicked ? gestureOf(self, true, true) : gGesture;
}

NewWindowAnswer NewWindows::ask(GtkWebViewImpl* self, const NewWindowRequest& request) {
  if (!self->options().onNewWindow) return {};
  NewWindowAnswer answer = guardedOr(NewWindowAnswer{}, [&] { return self->options().onNewWindow(request); });
  // Answered (a desktop handler may have taken a while to start).
  if (request.userGesture) self->lastGestureRequest_ = g_get_monotonic_time();
  return answer;
}

gboolean NewWindows::decide(GtkWebViewImpl* self, WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  NewWindowRequest request = requestOf(action);
  request.source = sourceOf(action, Source::Link);
  request.gesture = gestureOf(self, request.userGesture, request.source == Source::Link);
  NewWindowAnswer answer = ask(self, request);
  if (answer.kind == NewWindowAnswer::Kind::EngineOpens) {
    // The engine makes the window (a form's body travels with it) and asks
    // for it through create.
    self->engineOpens_ = request.url;
    self->engineOpensGesture_ = request.gesture;
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }
  // Opened by the host itself, or nothing: the engine opens no window.
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

GtkWidget* NewWindows::create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  NewWindowRequest request = requestOf(action);
  request.source = sourceOf(action, Source::Script);
  if (std::exchange(self->engineOpens_, std::string()) == request.url && !request.url.empty()) {
    request.approved = true;
    request.gesture = self->engineOpensGesture_;
  } else {
    // window.open: whatever the engine calls the action, it is the page's script.
    request.source = Source::Script;
    request.gesture = gestureOf(self, request.userGesture, false);
  }
  NewWindowAnswer answer = ask(self, request);
  if (answer.kind != NewWindowAnswer::Kind::Opened || !answer.view) return nullptr;  // window.open returns null
  auto* made = static_cast<GtkWebViewImpl*>(answer.view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(self->widget());
  made->openerFrame_ = windowFrame(toplevel);
  if (GTK_IS_WINDOW(toplevel)) {
    made->openerToplevel_ = toplevel;
    g_object_add_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&made->openerToplevel_));
  }
  g_signal_connect(made->view(), "ready-to-show", G_CALLBACK(readyToShow), made);
  return made->widget();
}

void NewWindows::readyToShow(WebKitWebView* view, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  GdkRectangle asked{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  const GdkRectangle& frame = self->openerFrame_;
  // The engine starts from the opener's frame and applies what the page
  // asked: a page that asked for nothing gets that frame unchanged.
  // The engine's own idea of the frame's place is not the toolkit's (it
  // reads 0,0 where the toolkit has the window centred): either counts as
  // no place asked for.
  const bool placed = (asked.x != frame.x || asked.y != frame.y) && (asked.x != 0 || asked.y != 0);
  const bool sized = asked.width != frame.width || asked.height != frame.height;
  GtkWidget* toplevel = gtk_widget_get_toplevel(self->widget());
  if (GTK_IS_WINDOW(toplevel) && (placed || sized)) {
    auto* window = GTK_WINDOW(toplevel);
    if (sized && asked.width > 0 && asked.height > 0) gtk_window_resize(window, asked.width, asked.height);
    if (placed) {
      gtk_window_move(window, asked.x, asked.y);
    } else if (self->openerToplevel_) {
      // Over its opener, as a sign-in window is expected.
      gtk_window_set_transient_for(window, GTK_WINDOW(self->openerToplevel_));
      gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    }
  }
  if (self->options().onReadyToShow) guarded([&] { self->options().onReadyToShow(placed || sized); });
}

void NewWindows::documentCommitted(GtkWebViewImpl* self) { self->documentSinceGesture_ = true; }

// ---- the context menu -----------------------------------------------------------

void NewWindows::menuActivated(GSimpleAction* action, GVariant*, gpointer) {
  auto* route = static_cast<MenuRoute*>(g_object_get_data(G_OBJECT(action), "ph-route"));
  if (!route || !route->view) return;
  GtkWebViewImpl* self = GtkWebViewImpl::fromView(route->view);
  if (!self) return;
  // Choosing the item is the user's own act: a gesture of its own.
  NewWindowRequest request;
  request.source = Source::ContextMenu;
  request.url = route->url;
  request.method = "GET";
  request.referrer = self->committedUrl();
  request.userGesture = true;
  request.gesture = ++gGesture;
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
    // In place of the engine's item, one that asks the host like any other
    // new-window request.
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
  if (event->type == GDK_KEY_PRESS) {
    const guint16 code = event->key.hardware_keycode;
    // A key held down repeats its press: still the one gesture.
    if (std::find(gHeldKeys.begin(), gHeldKeys.end(), code) != gHeldKeys.end()) return FALSE;
    gHeldKeys.push_back(code);
    ++gGesture;
    return FALSE;
  }
  ++gGesture;
  if (event->type == GDK_BUTTON_PRESS && self->options().onHistoryButton) {
    guint button = event->button.button;
    if (button == 8 || button == 9) {
      HistoryStep step = button == 8 ? HistoryStep::Back : HistoryStep::Forward;
      guarded([&] { self->options().onHistoryButton(step); });
    }
  }
  return FALSE;  // the page sees the press as well
}

gboolean NewWindows::keyReleased(GtkWidget*, GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_RELEASE) {
    const guint16 code = event->key.hardware_keycode;
    gHeldKeys.erase(std::remove(gHeldKeys.begin(), gHeldKeys.end(), code), gHeldKeys.end());
  } else {
    // The focus went elsewhere: releases would not come here.
    gHeldKeys.clear();
  }
  return FALSE;
}

}  // namespace ph::platform::gtk
