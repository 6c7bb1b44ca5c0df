// The process-wide web context: persistent website data, custom schemes,
// downloads and WebDriver automation.
#include <cstring>

#include "common/startup_timeline.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/gtk_notifications.h"

namespace ph::platform::gtk {

namespace {

// ---- custom schemes ------------------------------------------------------------

class GtkSchemeResponder final : public SchemeResponder {
 public:
  explicit GtkSchemeResponder(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  // Unanswered: the load is ended as failed, so that WebKit releases its
  // side of it at once (a hostile page cannot pile up pending loads); the
  // page receives no response. Finishing happens on the main thread.
  ~GtkSchemeResponder() override {
    if (answered_) {
      g_object_unref(request_);
      return;
    }
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* request = static_cast<WebKitURISchemeRequest*>(data);
          GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "no response");
          webkit_uri_scheme_request_finish_error(request, error);
          g_error_free(error);
          g_object_unref(request);
          return G_SOURCE_REMOVE;
        },
        request_);
  }

  void respond(SchemeResponse response) override {
    if (answered_) return;
    answered_ = true;
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(r, response.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& h : response.headers) {
      soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
      // WebKit takes the response's media type (what a navigation renders
      // or downloads) only from here, never from the header list, which is
      // what the page's fetch sees.
      if (g_ascii_strcasecmp(h.name.c_str(), "Content-Type") == 0)
        webkit_uri_scheme_response_set_content_type(r, h.value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(r, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request_, r);
    g_object_unref(r);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

 private:
  WebKitURISchemeRequest* request_;
  bool answered_ = false;
};

// The body of one request, asked of the engine only when read. The engine
// must not be asked for bodies that nobody needs: for a body backed by a
// Blob or FormData, webkit_uri_scheme_request_get_http_body dereferences a
// null pointer in this process (WebKitGTK 2.50), so it is called only for
// requests whose handler has checked the sender first.
class GtkSchemeRequestBody final : public SchemeRequestBody {
 public:
  explicit GtkSchemeRequestBody(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~GtkSchemeRequestBody() override { g_object_unref(request_); }

  void read(std::size_t limit, Done done) override;

 private:
  WebKitURISchemeRequest* request_;
  bool read_ = false;
};

// One body read in progress: owns what it needs until it finishes, whatever
// happens to the request or body objects meanwhile.
struct BodyRead {
  GInputStream* stream;
  std::size_t limit;
  std::string bytes;
  SchemeRequestBody::Done done;

  void finish(SchemeRequestBody::Outcome outcome) {
    std::unique_ptr<BodyRead> owned(this);
    g_input_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
    auto callback = std::move(done);
    callback(outcome, outcome == SchemeRequestBody::Outcome::Complete ? std::move(bytes) : std::string());
  }
};

constexpr gsize kBodyChunk = 64 * 1024;

void onBodyChunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (error) {
    g_error_free(error);
    read->finish(SchemeRequestBody::Outcome::Failed);
    return;
  }
  gsize n = g_bytes_get_size(chunk);
  if (n == 0) {
    g_bytes_unref(chunk);
    read->finish(SchemeRequestBody::Outcome::Complete);
    return;
  }
  if (n > read->limit - read->bytes.size()) {
    // Past the limit: stop here, keep nothing.
    g_bytes_unref(chunk);
    read->bytes = std::string();
    read->finish(SchemeRequestBody::Outcome::TooLarge);
    return;
  }
  read->bytes.append(static_cast<const char*>(g_bytes_get_data(chunk, nullptr)), n);
  g_bytes_unref(chunk);
  g_input_stream_read_bytes_async(read->stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, onBodyChunk, read);
}

void GtkSchemeRequestBody::read(std::size_t limit, Done done) {
  if (read_) {
    done(Outcome::Failed, {});
    return;
  }
  read_ = true;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request_);
  if (!stream) {  // WebKit gives NULL for a request without a body
    done(Outcome::Complete, {});
    return;
  }
  auto* state = new BodyRead{stream, limit, {}, std::move(done)};  // takes the stream (transfer full)
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, onBodyChunk, state);
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  SchemeRequest data;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  data.method = method ? method : "GET";
  data.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<Headers*>(out)->push_back({name, value});
        },
        &data.headers);
  }
  data.body = std::make_shared<GtkSchemeRequestBody>(request);

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  GtkWebViewImpl* impl = view ? GtkWebViewImpl::fromView(view) : nullptr;
  const SchemeHandler* handler = impl ? impl->schemeHandler(webkit_uri_scheme_request_get_scheme(request)) : nullptr;
  auto responder = std::make_unique<GtkSchemeResponder>(request);
  if (!handler) {
    // The web view that asked is gone (or never had this scheme).
    responder->respond({500, {{"Content-Type", "text/plain"}}, "no handler for this request"});
    return;
  }
  (*handler)(std::move(data), std::move(responder));
}

// ---- downloads --------------------------------------------------------------------

// Where the host saves a download of `view`; nullopt cancels it.
std::optional<std::string> downloadDestination(WebKitWebView* view, const gchar* suggested) {
  GtkWebViewImpl* impl = view ? GtkWebViewImpl::fromView(view) : nullptr;
  if (!impl || !impl->options().downloadDestination) return std::nullopt;
  return guardedOr(std::optional<std::string>(),
                   [&] { return impl->options().downloadDestination(suggested ? suggested : ""); });
}

// How a download the host gave a destination ends: "failed" (with the
// reason) comes before "finished", which comes in every case.
struct DownloadWatch {
  std::function<void(const DownloadEnd&)> ended;
  DownloadEnd end;
};

void onDownloadFailed(WebKitDownload*, GError* error, gpointer data) {
  auto& end = static_cast<DownloadWatch*>(data)->end;
  end.kind = DownloadEnd::Kind::Failed;
  if (!error) return;
  end.detail = error->message;
  if (error->domain != WEBKIT_DOWNLOAD_ERROR) return;
  switch (error->code) {
    case WEBKIT_DOWNLOAD_ERROR_NETWORK:
      end.kind = DownloadEnd::Kind::NetworkFailed;
      break;
    case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
      end.kind = DownloadEnd::Kind::DestinationFailed;
      break;
    case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
      end.kind = DownloadEnd::Kind::Cancelled;
      break;
    default:
      break;
  }
}

void onDownloadFinished(WebKitDownload*, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  guarded([&] { watch->ended(watch->end); });
}

void watchDownloadEnd(WebKitDownload* download, const std::string& path) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWebViewImpl* impl = view ? GtkWebViewImpl::fromView(view) : nullptr;
  if (!impl || !impl->options().onDownloadEnded) return;
  auto* watch = new DownloadWatch{impl->options().onDownloadEnded, {DownloadEnd::Kind::Finished, path, ""}};
  g_object_set_data_full(G_OBJECT(download), "ph-download-watch", watch,
                         [](gpointer data) { delete static_cast<DownloadWatch*>(data); });
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), watch);
}

gboolean onDecideDestination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::optional<std::string> path = downloadDestination(webkit_download_get_web_view(download), suggested);
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  watchDownloadEnd(download, *path);
  // The destination was reserved (created empty) by the host: overwrite only it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
}

// ---- automation ---------------------------------------------------------------------

WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  GtkWebViewImpl* view = self->automationView();
  return view ? view->view() : nullptr;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_get_application_name());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), data);
}

}  // namespace

WebContext& WebContext::get(const WebViewOptions& firstOptions) {
  static WebContext* instance = new WebContext(firstOptions);  // lives for the process
  return *instance;
}

WebContext::WebContext(const WebViewOptions& options) {
  timeline::mark("web-context");
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", options.dataDirectory.c_str(), "base-cache-directory",
                                      options.cacheDirectory.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  std::string cookies = options.dataDirectory + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  g_signal_connect(context_, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
  // Emitted as the engine launches a web process.
  g_signal_connect(context_, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { timeline::mark("web-process"); }), nullptr);
  connectNotificationPermissions(context_, options.notificationOrigins);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(onAutomationStarted), this);
  }
}

void WebContext::prefetchDns(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return;
  const char* host = g_uri_get_host(uri);
  if (host && *host && !g_hostname_is_ip_address(host)) webkit_web_context_prefetch_dns(context_, host);
  g_uri_unref(uri);
}

void WebContext::ensureScheme(const std::string& scheme) {
  for (const auto& s : schemes_) {
    if (s == scheme) return;
  }
  schemes_.push_back(scheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), onSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ph::platform::gtk
