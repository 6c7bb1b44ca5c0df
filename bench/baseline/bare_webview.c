/* The baseline of the start-up benchmark: a bare GTK window with one
 * WebKitGTK web view loading the URL given as the only argument, nothing
 * else (no menu, no schemes, no scripts, default website data manager).
 * Like the client's benchmark build, it writes its start-up timeline on
 * standard error once the page has loaded ("startup-timeline step=ns ...").
 * With BARE_WEBVIEW_SANDBOX=1 in its environment its web process runs in the
 * engine's bubblewrap sandbox, as the client's always does. */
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
  mark("web-context");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_window_set_title(GTK_WINDOW(window), "baseline");
  GtkWidget *view = webkit_web_view_new();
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
