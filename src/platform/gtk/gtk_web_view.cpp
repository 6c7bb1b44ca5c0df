// WebKitWebView set-up: scripts, message handler, policies, file drags.
#include <cstring>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

constexpr const char* kSelfKey = "ph-web-view";

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  if (!self->options().onMessage) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only text messages are part of the protocol; anything else is dropped.
  // The host reads the posted value as JSON text (a JSON string literal).
  if (!jsc_value_is_string(value)) return;
  gchar* json = jsc_value_to_json(value, 0);
  if (!json) return;
  // Named by the committed document: while a new load is only provisional,
  // the web view's URI already names the next page, not the sender.
  ScriptMessage message{json, self->committedUrl()};
  g_free(json);
  self->options().onMessage(std::move(message));
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // New windows are refused; the create signal below returns no view too.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;  // WebKit's own handling (attachments become downloads)
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* self = static_cast<GtkWebViewImpl*>(data);
      if (!self->options().allowNavigation) return FALSE;
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      const char* method = webkit_uri_request_get_http_method(request);
      NavigationRequest navigation{uri ? uri : "", method ? method : "GET"};
      if (self->options().allowNavigation(navigation)) return FALSE;  // WebKit's own handling
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  PermissionRequest asked;
  asked.kind = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ? PermissionRequest::Kind::UserMedia
                                                                 : PermissionRequest::Kind::Other;
  asked.documentUrl = self->committedUrl();
  if (self->options().allowPermission && self->options().allowPermission(asked)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  self->noteLoadEvent(event);
  if (!self->options().onPageLoad) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->options().onPageLoad({PageLoadEvent::Kind::Started, uri ? uri : ""});
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->options().onPageLoad({PageLoadEvent::Kind::Finished, uri ? uri : ""});
  }
}

void onUriChanged(GObject*, GParamSpec*, gpointer data) {
  static_cast<GtkWebViewImpl*>(data)->noteUriChange();
}

void onClose(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  if (self->options().onAutomationClose) self->options().onAutomationClose();
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // No inspector: drop the "Inspect Element" entry if the engine adds one.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return FALSE;
}

}  // namespace

// ---- file drags -------------------------------------------------------------------

struct DragHandlers {
  static bool hasFiles(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
      gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
      bool uriList = name && std::strcmp(name, "text/uri-list") == 0;
      g_free(name);
      if (uriList) return true;
    }
    return false;
  }

  static void emit(GtkWebViewImpl* self, DragEvent::Kind kind, std::vector<std::string> paths = {}) {
    if (!self->options_.onDrag) return;
    DragEvent event{kind, std::move(paths), self->dragX_, self->dragY_};
    self->options_.onDrag(event);
  }

  static void cancelPendingLeave(GtkWebViewImpl* self) {
    if (self->dragLeaveSource_) {
      g_source_remove(self->dragLeaveSource_);
      self->dragLeaveSource_ = 0;
    }
  }

  static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!hasFiles(context)) return FALSE;  // text and other drags stay with the page
    cancelPendingLeave(self);
    self->dragX_ = x;
    self->dragY_ = y;
    if (!self->dragInside_) {
      self->dragInside_ = true;
      self->dragWant_ = GtkWebViewImpl::DragWant::Enter;
      gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    } else if (self->dragWant_ == GtkWebViewImpl::DragWant::None) {
      emit(self, DragEvent::Kind::Over);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static gboolean leaveLater(gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->dragLeaveSource_ = 0;
    if (!self->dragInside_) return G_SOURCE_REMOVE;
    self->dragInside_ = false;
    self->dragWant_ = GtkWebViewImpl::DragWant::None;
    emit(self, DragEvent::Kind::Leave);
    return G_SOURCE_REMOVE;
  }

  static void leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!self->dragInside_ || !hasFiles(context)) return;
    // GTK sends leave right before drop; decide once the loop has seen both.
    cancelPendingLeave(self);
    self->dragLeaveSource_ = g_timeout_add(50, leaveLater, self);
  }

  static gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!hasFiles(context)) return FALSE;
    cancelPendingLeave(self);
    self->dragX_ = x;
    self->dragY_ = y;
    self->dragWant_ = GtkWebViewImpl::DragWant::Drop;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                       guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->dragWant_ == GtkWebViewImpl::DragWant::None || !hasFiles(context)) return;
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
      for (gchar** u = uris; *u; ++u) {
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
          paths.emplace_back(path);
          g_free(path);
        }
      }
      g_strfreev(uris);
    }
    GtkWebViewImpl::DragWant want = self->dragWant_;
    self->dragWant_ = GtkWebViewImpl::DragWant::None;
    g_signal_stop_emission_by_name(self->widget(), "drag-data-received");
    if (want == GtkWebViewImpl::DragWant::Enter) {
      emit(self, DragEvent::Kind::Enter, std::move(paths));
    } else {
      self->dragInside_ = false;
      emit(self, DragEvent::Kind::Drop, std::move(paths));
      gtk_drag_finish(context, TRUE, FALSE, time);
    }
  }
};

// ---- the web view -------------------------------------------------------------------

GtkWebViewImpl::GtkWebViewImpl(GtkWindowImpl&, const WebViewOptions& options) : options_(options) {
  WebContext& context = WebContext::get(options_);
  for (const auto& s : options_.schemes) context.ensureScheme(s.scheme);

  contentManager_ = webkit_user_content_manager_new();
  for (const auto& script : options_.scripts) {
    WebKitUserScript* s = webkit_user_script_new(
        script.source.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_, s);
    webkit_user_script_unref(s);
  }
  if (!options_.messageHandlerName.empty()) {
    webkit_user_content_manager_register_script_message_handler(contentManager_, options_.messageHandlerName.c_str());
    std::string signal = "script-message-received::" + options_.messageHandlerName;
    contentHandlers_.push_back(g_signal_connect(contentManager_, signal.c_str(), G_CALLBACK(onScriptMessage), this));
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  webkit_settings_set_enable_tabs_to_links(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, gboolean(options_.mockCaptureDevices));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (options_.userAgent) webkit_settings_set_user_agent(settings, options_.userAgent->c_str());

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.context(), "user-content-manager",
                                       contentManager_, "settings", settings, "is-controlled-by-automation",
                                       gboolean(options_.automation), nullptr));
  g_object_unref(settings);
  g_object_ref_sink(view_);
  g_object_set_data(G_OBJECT(view_), kSelfKey, this);
  if (options_.automation) context.setAutomationView(this);
  connectSignals();
  if (options_.onDrag) connectDrag();
}

GtkWebViewImpl::~GtkWebViewImpl() {
  WebContext& context = WebContext::get(options_);
  if (context.automationView() == this) context.setAutomationView(nullptr);
  for (gulong id : contentHandlers_) g_signal_handler_disconnect(contentManager_, id);
  if (dragLeaveSource_) g_source_remove(dragLeaveSource_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kSelfKey, nullptr);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(contentManager_);
}

GtkWebViewImpl* GtkWebViewImpl::fromView(WebKitWebView* view) {
  return static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(view), kSelfKey));
}

void GtkWebViewImpl::connectSignals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(onUriChanged), this);
  g_signal_connect(view_, "close", G_CALLBACK(onClose), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
}

void GtkWebViewImpl::connectDrag() {
  g_signal_connect(view_, "drag-motion", G_CALLBACK(DragHandlers::motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(DragHandlers::leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(DragHandlers::drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(DragHandlers::received), this);
}

const SchemeHandler* GtkWebViewImpl::schemeHandler(const std::string& scheme) const {
  for (const auto& s : options_.schemes) {
    if (s.scheme == scheme) return &s.handler;
  }
  return nullptr;
}

void GtkWebViewImpl::load() { webkit_web_view_load_uri(view_, options_.url.c_str()); }

void GtkWebViewImpl::evaluateScript(std::string_view script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void GtkWebViewImpl::noteLoadEvent(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      provisional_ = true;
      break;
    case WEBKIT_LOAD_COMMITTED:
      provisional_ = false;
      committedUrl_ = currentUrl();
      break;
    case WEBKIT_LOAD_FINISHED:
      provisional_ = false;
      break;
    default:
      break;
  }
}

void GtkWebViewImpl::noteUriChange() {
  // Same-document changes (history.pushState, fragments) of the committed
  // document; a provisional load's URI is not the document's yet.
  if (!provisional_) committedUrl_ = currentUrl();
}

std::string GtkWebViewImpl::currentUrl() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

void GtkWebViewImpl::editingCommand(EditCommand command) {
  const char* name = WEBKIT_EDITING_COMMAND_COPY;
  switch (command) {
    case EditCommand::Copy: name = WEBKIT_EDITING_COMMAND_COPY; break;
    case EditCommand::Cut: name = WEBKIT_EDITING_COMMAND_CUT; break;
    case EditCommand::Paste: name = WEBKIT_EDITING_COMMAND_PASTE; break;
    case EditCommand::SelectAll: name = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
    case EditCommand::Undo: name = WEBKIT_EDITING_COMMAND_UNDO; break;
    case EditCommand::Redo: name = WEBKIT_EDITING_COMMAND_REDO; break;
  }
  webkit_web_view_execute_editing_command(view_, name);
}

void GtkWebViewImpl::print() {
  WebKitPrintOperation* op = webkit_print_operation_new(view_);
  webkit_print_operation_run_dialog(op, nullptr);
  g_object_unref(op);
}

void GtkWebViewImpl::setZoom(double level) { webkit_web_view_set_zoom_level(view_, level); }

}  // namespace ph::platform::gtk
