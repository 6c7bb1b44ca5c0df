// WebKitWebView set-up: scripts, message handler, policies, file drags.
#include <algorithm>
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
      // The press it came from, for what may leave the client (mailto:).
      navigation.userGesture = webkit_navigation_action_is_user_gesture(action);
      if (navigation.userGesture) navigation.gesture = NewWindows::navigationGesture(self, navigation.linkClicked);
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
  self->processWatch().processEnded();
  if (!self->options().onWebProcessEnded) return;
  WebProcessEnd end = WebProcessEnd::Other;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) end = WebProcessEnd::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = WebProcessEnd::MemoryLimit;
  // Only the watch of a web view asks the engine to end a web process.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) end = WebProcessEnd::Unresponsive;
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
  if (event == WEBKIT_LOAD_FINISHED) {
    self->processWatch().loadEnded();
    pageLoadEnded();
  }
  if (event == WEBKIT_LOAD_COMMITTED) NewWindows::documentCommitted(self);
  if (!self->options().onPageLoad) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    int status = response ? int(webkit_uri_response_get_status_code(response)) : 0;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = GTlsCertificateFlags(0);
    // Answers only for a document that came over TLS.
    const bool secure = webkit_web_view_get_tls_info(view, &certificate, &errors) && errors == 0;
    guarded([&] { self->options().onPageLoad({PageLoadEvent::Kind::Started, uri ? uri : "", status, secure}); });
  } else if (event == WEBKIT_LOAD_FINISHED) {
    guarded([&] { self->options().onPageLoad({PageLoadEvent::Kind::Finished, uri ? uri : ""}); });
  }
}

void onClose(WebKitWebView*, gpointer data) { static_cast<GtkWebViewImpl*>(data)->closeSignalled(); }

void onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  if (!self->options().onTitleChanged) return;
  const char* title = webkit_web_view_get_title(view);
  guarded([&] { self->options().onTitleChanged(title ? title : ""); });
}

// registration.showNotification() (a service worker's, or a page's
// through its registration) reaches the desktop's notification service
// through the engine alone: no web view is asked, nothing bounds or cleans
// it. Without the engine's support for those notifications the method is
// not there at all, and a page's own notifications (new Notification())
// still take the host's path.
void refuseServiceWorkerNotifications(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "NotificationEvent") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  NewWindows::adjustContextMenu(static_cast<GtkWebViewImpl*>(data), menu, hit);
  return FALSE;
}

// The page's context menu closed: the part of the page it covered is drawn
// again (see the menu bar's menus in gtk_window.cpp).
void onContextMenuDismissed(WebKitWebView* view, gpointer) { gtk_widget_queue_draw(GTK_WIDGET(view)); }

}  // namespace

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

  if (!options_.opener) createContentManager();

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
  refuseServiceWorkerNotifications(settings);

  if (options_.opener) {
    // A window the engine hands a page must be related to the page's web
    // view: it shares that view's process, user content manager (page
    // scripts and message handler) and automation.
    auto* opener = static_cast<GtkWebViewImpl*>(options_.opener);
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view(), "settings", settings, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.context(), "user-content-manager",
                                         contentManager_, "settings", settings, "is-controlled-by-automation",
                                         gboolean(options_.automation), nullptr));
  }
  g_object_unref(settings);
  g_object_ref_sink(view_);
  g_object_set_data(G_OBJECT(view_), kSelfKey, this);
  closeQuestion_ = std::make_unique<CloseQuestion>(view_);
  // The automation session's window is the first web view's (the main
  // window's), not the later windows' of its pages.
  if (options_.automation && !options_.opener && !context.automationView()) context.setAutomationView(this);
  connectSignals();
  connectPageDialogs(this);
  if (options_.onDrag) connectFileDrags(this);
  notifications_ = std::make_unique<PageNotifications>(*this);
  processWatch_ = std::make_unique<WebProcessWatch>(*this);
  liveViews().push_back(this);
}

std::vector<GtkWebViewImpl*>& GtkWebViewImpl::liveViews() {
  static auto* views = new std::vector<GtkWebViewImpl*>();  // lives for the process
  return *views;
}

const std::vector<GtkWebViewImpl*>& GtkWebViewImpl::all() { return liveViews(); }

void GtkWebViewImpl::createContentManager() {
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
}

GtkWebViewImpl::~GtkWebViewImpl() {
  auto& views = liveViews();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  WebContext& context = WebContext::get(options_);
  if (context.automationView() == this) context.setAutomationView(nullptr);
  processWatch_.reset();
  notifications_.reset();
  if (alertDialog_) gtk_widget_destroy(alertDialog_);
  for (gulong id : contentHandlers_) g_signal_handler_disconnect(contentManager_, id);
  forgetFileDrag(this);
  if (openerToplevel_)
    g_object_remove_weak_pointer(G_OBJECT(openerToplevel_), reinterpret_cast<gpointer*>(&openerToplevel_));
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kSelfKey, nullptr);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  if (contentManager_) g_object_unref(contentManager_);
}

GtkWebViewImpl* GtkWebViewImpl::fromView(WebKitWebView* view) {
  return static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(view), kSelfKey));
}

void GtkWebViewImpl::connectSignals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(NewWindows::create), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(NewWindows::input), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(NewWindows::input), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(NewWindows::keyReleased), this);
  g_signal_connect(view_, "focus-out-event", G_CALLBACK(NewWindows::keyReleased), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(onTitleChanged), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTlsErrors), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(view_, "close", G_CALLBACK(onClose), this);
  g_signal_connect(view_, "context-menu-dismissed", G_CALLBACK(onContextMenuDismissed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
}

const SchemeHandler* GtkWebViewImpl::schemeHandler(const std::string& scheme) const {
  for (const auto& s : options_.schemes) {
    if (s.scheme == scheme) return &s.handler;
  }
  return nullptr;
}

void GtkWebViewImpl::load() {
  // A web view made for a page's window loads what the engine loads into it.
  if (options_.opener) return;
  timeline::mark("load");
  if (options_.referrer.empty()) {
    webkit_web_view_load_uri(view_, options_.url.c_str());
    return;
  }
  WebKitURIRequest* request = webkit_uri_request_new(options_.url.c_str());
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
    soup_message_headers_replace(headers, "Referer", options_.referrer.c_str());
  webkit_web_view_load_request(view_, request);
  g_object_unref(request);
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
  std::function<void()> callback = options_.onPageClose ? options_.onPageClose : options_.onAutomationClose;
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
