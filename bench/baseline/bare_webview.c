/* The baseline of the start-up benchmark: a bare GTK window with one
 * WebKitGTK web view loading the URL given as the only argument, nothing
 * else (no menu, no schemes, no scripts, default website data manager).
 * Like the client's benchmark build, it writes its start-up timeline on
 * standard error once the page has loaded ("startup-timeline step=ns ...").
 * With BARE_WEBVIEW_SANDBOX=1 in its environment its web process runs in the
 * engine's bubblewrap sandbox, as the client's always does. With
 * BARE_WEBVIEW_IPC_HANDLER=1 every frame gets a script message handler
 * named "ipc" that does nothing with what it receives: what the engine
 * itself costs a program that offers one. With BARE_WEBVIEW_ECHO_SCHEME=1
 * the scheme "echo" answers every request at once with "ok": the engine's
 * own round trip of a custom-scheme call. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static char timeline[1024] = "startup-timeline";

static void mark(const char *step) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  size_t used = strlen(timeline);
  snprintf(timeline + used, sizeof timeline - used, " %s=%lld", step,
           (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
}

static void on_destroy(GtkWidget *w, gpointer data) {
  (void)w;
  (void)data;
  gtk_main_quit();
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_STARTED) mark("load-started");
  if (event == WEBKIT_LOAD_COMMITTED) mark("committed");
  if (event == WEBKIT_LOAD_FINISHED) {
    mark("finished");
    fprintf(stderr, "%s\n", timeline);
  }
}

static void on_script_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
}

static void on_echo_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  static const char body[] = "ok";
  GInputStream *stream = g_memory_input_stream_new_from_data(body, 2, NULL);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, 2);
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Type", "text/plain");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void on_web_process(WebKitWebContext *context, gpointer data) {
  (void)context;
  (void)data;
  mark("web-process");
}

int main(int argc, char **argv) {
  mark("main");
  gtk_init(&argc, &argv);
  mark("gtk-init");
  if (argc < 2) return 2;
  const char *sandbox = getenv("BARE_WEBVIEW_SANDBOX");
  if (sandbox && strcmp(sandbox, "1") == 0)
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions", G_CALLBACK(on_web_process), NULL);
  const char *echo = getenv("BARE_WEBVIEW_ECHO_SCHEME");
  if (echo && strcmp(echo, "1") == 0) {
    WebKitWebContext *context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "echo", on_echo_request, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                "echo");
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "echo");
  }
  mark("web-context");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_window_set_title(GTK_WINDOW(window), "baseline");
  GtkWidget *view = webkit_web_view_new();
  const char *ipc = getenv("BARE_WEBVIEW_IPC_HANDLER");
  if (ipc && strcmp(ipc, "1") == 0) {
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    webkit_user_content_manager_register_script_message_handler(manager, "ipc");
    g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_script_message), NULL);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  mark("load");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  mark("loop");
  gtk_main();
  return 0;
}
