// WebKitWebView set-up: scripts, message handler, policies, file drags.
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/startup_timeline.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/gtk_notifications.h"

namespace ph::platform::gtk {

namespace {

constexpr const char* kSelfKey = "ph-web-view";

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  if (!self->options().onMessage) return;
  // Only text messages are part of the protocol; anything else is dropped
  // before it is converted. The text stays in the engine: the host reads
  // what it needs of it.
  std::shared_ptr<const PostedText> text = postedText(webkit_javascript_result_get_js_value(result));
  if (!text) return;
  // Named by the committed document: while a new load is only provisional,
  // the web view's URI already names the next page, not the sender.
  self->options().onMessage(ScriptMessage{std::move(text), self->committedUrl()});
}

// The first response of a main-frame document with an HTTP error status:
// true when the host shows a page of its own instead.
bool hostTakesErrorResponse(GtkWebViewImpl* self, WebKitResponsePolicyDecision* decision) {
  if (!self->options().onLoadFailed || !webkit_response_policy_decision_is_main_frame_main_resource(decision))
    return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  guint status = webkit_uri_response_get_status_code(response);
  if (status < 400) return false;
  const char* uri = webkit_uri_response_get_uri(response);
  LoadFailure failure{LoadFailure::Kind::HttpStatus, uri ? uri : "", int(status), "HTTP " + std::to_string(status)};
  return guardedOr(false, [&] { return self->options().onLoadFailed(failure); });
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return NewWindows::decide(self, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (hostTakesErrorResponse(self, response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;  // WebKit's own handling (attachments become downloads)
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      if (!self->options().allowNavigation) return FALSE;
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      const char* method = webkit_uri_request_get_http_method(request);
      const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
      NavigationRequest navigation{
          uri ? uri : "", method ? method : "", type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
          type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED};
      if (guardedOr(false, [&] { return self->options().allowNavigation(navigation); })) {
        return FALSE;  // WebKit's own handling
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- load failures and the web process ------------------------------------------

// A TLS failure other than a certificate's. A certificate that fails
// verification is reported by load-failed-with-tls-errors; what reaches
// load-failed from the handshake is mostly a connection broken off (a server
// restarting, a proxy dropping it: "not TLS"), a peer that answers something
// else than TLS, or a protocol error or alert ("misc").
LoadFailure::Kind tlsFailureKind(int code) {
  using K = LoadFailure::Kind;
  switch (code) {
    case G_TLS_ERROR_BAD_CERTIFICATE:
      return K::Certificate;
    case G_TLS_ERROR_UNAVAILABLE:  // no TLS in this installation
    case G_TLS_ERROR_CERTIFICATE_REQUIRED:
    case G_TLS_ERROR_BAD_CERTIFICATE_PASSWORD:
      return K::Other;
    default:
      return K::ConnectionLost;
  }
}

// The kind of a main-frame load failure; nullopt for what is not a failure
// to reach the page (a cancelled load, a load that became a download, a
// scheme or file the engine does not open).
std::optional<LoadFailure::Kind> failureKind(const GError* error) {
  using K = LoadFailure::Kind;
  if (error->domain == G_RESOLVER_ERROR) return K::NameResolution;
  if (error->domain == G_TLS_ERROR) return tlsFailureKind(error->code);
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return K::ConnectionRefused;
      case G_IO_ERROR_TIMED_OUT:
        return K::Timeout;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return K::Unreachable;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also "broken pipe", "reset by peer"
      case G_IO_ERROR_PARTIAL_INPUT:      // closed before a whole answer
      case G_IO_ERROR_NOT_CONNECTED:
        return K::ConnectionLost;
      default:
        return K::Other;
    }
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return std::nullopt;
      default:
        return K::Other;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR)
    return std::nullopt;
  return K::Other;
}

gboolean reportLoadFailure(GtkWebViewImpl* self, const LoadFailure& failure) {
  if (!self->options().onLoadFailed) return FALSE;
  return guardedOr(FALSE, [&] { return gboolean(self->options().onLoadFailed(failure)); });
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  std::optional<LoadFailure::Kind> kind = error ? failureKind(error) : std::nullopt;
  if (!kind) return FALSE;
  return reportLoadFailure(static_cast<GtkWebViewImpl*>(data), {*kind, uri ? uri : "", 0, error->message});
}

std::string describeCertificateErrors(GTlsCertificateFlags errors) {
  static const std::pair<GTlsCertificateFlags, const char*> kNames[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "the certificate's issuer is not trusted"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate does not belong to this server"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired"},
      {G_TLS_CERTIFICATE_REVOKED, "the certificate has been revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "the certificate uses an insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "the certificate could not be checked"},
  };
  std::string text;
  for (const auto& [flag, name] : kNames) {
    if (!(errors & flag)) continue;
    if (!text.empty()) text += "; ";
    text += name;
  }
  return text.empty() ? "the certificate could not be verified" : text;
}

gboolean onLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                   gpointer data) {
  // Handled or not, the certificate is never accepted from here.
  return reportLoadFailure(static_cast<GtkWebViewImpl*>(data),
                           {LoadFailure::Kind::Certificate, uri ? uri : "", 0, describeCertificateErrors(errors)});
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  if (!self->options().onWebProcessEnded) return;
  WebProcessEnd end = WebProcessEnd::Other;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) end = WebProcessEnd::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = WebProcessEnd::MemoryLimit;
  guarded([&] { self->options().onWebProcessEnded(end); });
}

gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  PermissionRequest asked;
  asked.kind = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ? PermissionRequest::Kind::UserMedia
                                                                : PermissionRequest::Kind::Other;
  // Only the main frame's requests reach here: the engine answers a frame's
  // Notification.requestPermission() with "denied" itself.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) asked.kind = PermissionRequest::Kind::Notifications;
  asked.documentUrl = self->committedUrl();
  if (self->options().allowPermission && guardedOr(false, [&] { return self->options().allowPermission(asked); })) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void noteLoadTimeline(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      timeline::mark("load-started");
      break;
    case WEBKIT_LOAD_COMMITTED:
      timeline::mark("committed");
      break;
    case WEBKIT_LOAD_FINISHED:
      timeline::mark("finished");
      timeline::report();
      break;
    default:
      break;
  }
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  self->noteLoadEvent(event);
  noteLoadTimeline(event);
  // The windows the document handed out go with it.
  if (event == WEBKIT_LOAD_COMMITTED) NewWindows::releaseAll(self);
  if (!self->options().onPageLoad) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    int status = response ? int(webkit_uri_response_get_status_code(response)) : 0;
    guarded([&] { self->options().onPageLoad({PageLoadEvent::Kind::Started, uri ? uri : "", status}); });
  } else if (event == WEBKIT_LOAD_FINISHED) {
    guarded([&] { self->options().onPageLoad({PageLoadEvent::Kind::Finished, uri ? uri : ""}); });
  }
}

void onClose(WebKitWebView*, gpointer data) { static_cast<GtkWebViewImpl*>(data)->closeSignalled(); }

// The page's beforeunload question while the client's own page replaces the
// document: the user was asked already for the load that failed (or the
// document's process has gone), so it is answered "leave". One that comes
// while the page is asked to close is the close question's to ask
// (gtk_close_question.h). Every other dialog is the engine's to show.
gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  if (!self->leavesWithoutAsking()) return gboolean(self->closeQuestion().scriptDialog(dialog));
  webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  NewWindows::adjustContextMenu(static_cast<GtkWebViewImpl*>(data), menu, hit);
  return FALSE;
}

// The page's context menu closed: the part of the page it covered is drawn
// again (see the menu bar's menus in gtk_window.cpp).
void onContextMenuDismissed(WebKitWebView* view, gpointer) { gtk_widget_queue_draw(GTK_WIDGET(view)); }

}  // namespace

// ---- file drags -------------------------------------------------------------------

// Only a drag whose URI list carries file: URIs is a file drag (the host
// decides from the list). Its URI list is fetched when it enters; until the
// answer is in, the drag is held without an action. Any other drag (a link,
// an image, a URI list of web addresses) is then left to the engine, which
// takes it from the next motion on, as in a browser.
struct DragHandlers {
  using Want = GtkWebViewImpl::DragWant;
  using Kind = GtkWebViewImpl::DragKind;

  static bool offersUriList(GdkDragContext* context) {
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
    guarded([&] { self->options_.onDrag(event); });
  }

  static void cancelPendingLeave(GtkWebViewImpl* self) {
    if (self->dragLeaveSource_) {
      g_source_remove(self->dragLeaveSource_);
      self->dragLeaveSource_ = 0;
    }
  }

  // Forgets the drag (it ended, or left).
  static void reset(GtkWebViewImpl* self) {
    cancelPendingLeave(self);
    if (self->dragContext_) g_object_unref(self->dragContext_);
    self->dragContext_ = nullptr;
    self->dragKind_ = Kind::Unknown;
    self->dragWant_ = Want::None;
    self->dragInside_ = false;
  }

  // Starts following `context` when it is not the drag already followed.
  static void follow(GtkWebViewImpl* self, GdkDragContext* context) {
    if (self->dragContext_ == context) return;
    reset(self);
    self->dragContext_ = GDK_DRAG_CONTEXT(g_object_ref(context));
  }

  static bool isFileDrag(GtkWebViewImpl* self, GdkDragContext* context) {
    return self->dragContext_ == context && self->dragKind_ == Kind::Files;
  }

  static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!offersUriList(context)) return FALSE;  // text and other drags stay with the page
    follow(self, context);
    if (self->dragKind_ == Kind::Page) return FALSE;
    cancelPendingLeave(self);
    self->dragX_ = x;
    self->dragY_ = y;
    if (!self->dragInside_) {
      self->dragInside_ = true;
      self->dragWant_ = Want::Enter;
      gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    } else if (self->dragKind_ == Kind::Files && self->dragWant_ == Want::None) {
      emit(self, DragEvent::Kind::Over);
    }
    gdk_drag_status(context, self->dragKind_ == Kind::Files ? GDK_ACTION_COPY : GdkDragAction(0), time);
    return TRUE;
  }

  static gboolean leaveLater(gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->dragLeaveSource_ = 0;
    bool wasFiles = self->dragKind_ == Kind::Files && self->dragInside_;
    reset(self);
    if (wasFiles) emit(self, DragEvent::Kind::Leave);
    return G_SOURCE_REMOVE;
  }

  static void leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->dragContext_ != context) return;
    if (self->dragKind_ == Kind::Page) {
      reset(self);  // the engine has its own leave
      return;
    }
    // GTK sends leave right before drop; decide once the loop has seen both.
    cancelPendingLeave(self);
    self->dragLeaveSource_ = g_timeout_add(50, leaveLater, self);
  }

  static gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->dragContext_ != context || self->dragKind_ == Kind::Page) return FALSE;
    cancelPendingLeave(self);
    self->dragX_ = x;
    self->dragY_ = y;
    self->dragWant_ = Want::Drop;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static std::optional<std::vector<std::string>> filePaths(GtkWebViewImpl* self, GtkSelectionData* selection) {
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
      for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
      g_strfreev(list);
    }
    if (!self->options_.fileDragPaths) return std::nullopt;
    return guardedOr(std::optional<std::vector<std::string>>(), [&] { return self->options_.fileDragPaths(uris); });
  }

  static void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
                       gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    // Data the engine asked for itself goes on to the engine.
    if (self->dragWant_ == Want::None || self->dragContext_ != context) return;
    Want want = std::exchange(self->dragWant_, Want::None);
    g_signal_stop_emission_by_name(self->widget(), "drag-data-received");
    std::optional<std::vector<std::string>> paths = filePaths(self, selection);
    if (want == Want::Enter) {
      if (!paths) {
        self->dragKind_ = Kind::Page;
        return;
      }
      self->dragKind_ = Kind::Files;
      emit(self, DragEvent::Kind::Enter, std::move(*paths));
      return;
    }
    // A drop: of a file drag, or of one released before it was told apart.
    bool files = paths.has_value();
    if (files && self->dragKind_ != Kind::Files) emit(self, DragEvent::Kind::Enter, *paths);
    if (files) emit(self, DragEvent::Kind::Drop, std::move(*paths));
    gtk_drag_finish(context, files, FALSE, time);
    reset(self);
  }
};

// ---- the web view -------------------------------------------------------------------

GtkWebViewImpl::GtkWebViewImpl(const WebViewOptions& options) : options_(options) {
  // The scheme and message handlers are called from the engine's callbacks.
  for (auto& s : options_.schemes) {
    s.handler = [handler = std::move(s.handler)](SchemeRequest request, std::unique_ptr<SchemeResponder> responder) {
      guarded([&] { handler(std::move(request), std::move(responder)); });
    };
  }
  if (options_.onMessage) {
    options_.onMessage = [handler = std::move(options_.onMessage)](ScriptMessage message) {
      guarded([&] { handler(std::move(message)); });
    };
  }
  WebContext& context = WebContext::get(options_);
  context.prefetchDns(options_.url);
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
  closeQuestion_ = std::make_unique<CloseQuestion>(view_);
  if (options_.automation) context.setAutomationView(this);
  connectSignals();
  if (options_.onDrag) connectDrag();
  notifications_ = std::make_unique<PageNotifications>(*this);
}

GtkWebViewImpl::~GtkWebViewImpl() {
  WebContext& context = WebContext::get(options_);
  if (context.automationView() == this) context.setAutomationView(nullptr);
  notifications_.reset();
  for (gulong id : contentHandlers_) g_signal_handler_disconnect(contentManager_, id);
  DragHandlers::reset(this);
  NewWindows::releaseAll(this);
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
  g_signal_connect(view_, "create", G_CALLBACK(NewWindows::create), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(NewWindows::input), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(NewWindows::input), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTlsErrors), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(view_, "close", G_CALLBACK(onClose), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
  g_signal_connect(view_, "context-menu-dismissed", G_CALLBACK(onContextMenuDismissed), this);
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

void GtkWebViewImpl::load() {
  timeline::mark("load");
  webkit_web_view_load_uri(view_, options_.url.c_str());
}

// Loads of the host's own choosing (retries, reloads after a crash) ask the
// page like any other.
void GtkWebViewImpl::loadUrl(const std::string& url) {
  leaveWithoutAsking_ = false;
  webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebViewImpl::reload() {
  leaveWithoutAsking_ = false;
  webkit_web_view_reload(view_);
}

void GtkWebViewImpl::reloadBypassingCache() {
  leaveWithoutAsking_ = false;
  webkit_web_view_reload_bypass_cache(view_);
}

void GtkWebViewImpl::goInHistory(HistoryStep step) {
  leaveWithoutAsking_ = false;
  if (step == HistoryStep::Back && webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
  if (step == HistoryStep::Forward && webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
}

void GtkWebViewImpl::showPage(const std::string& html, const std::string& url) {
  // The engine asks the document it replaces once more, for this load of
  // its own; until the page commits that question is answered "leave".
  leaveWithoutAsking_ = true;
  webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
}

void GtkWebViewImpl::tryClose(std::function<void()> confirmed) {
  leaveWithoutAsking_ = false;  // closing is a new question for the user
  closeQuestion_->ask(std::move(confirmed));
}

void GtkWebViewImpl::closeSignalled() {
  if (closeQuestion_->closeSignalled()) return;
  // The callback may destroy this web view: it is copied out first.
  std::function<void()> callback = options_.onAutomationClose;
  if (callback) guarded(callback);
}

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
      leaveWithoutAsking_ = false;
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
    case EditCommand::Copy:
      name = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case EditCommand::Cut:
      name = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case EditCommand::Paste:
      name = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case EditCommand::SelectAll:
      name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
    case EditCommand::Undo:
      name = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case EditCommand::Redo:
      name = WEBKIT_EDITING_COMMAND_REDO;
      break;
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
