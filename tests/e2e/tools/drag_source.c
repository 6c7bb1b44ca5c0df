/* A small GTK client that other programs' drop targets can be tested
 * against: an undecorated window whose whole area is a drag source, over
 * XDND on an X display and over the compositor's data device protocol under
 * Wayland (GDK_BACKEND picks the display server, as for any GTK program).
 *
 *   drag_source [--title T] [--geometry WxH+X+Y] [--text | --uris] ITEM...
 *
 * By default it offers "text/uri-list" with the file:// URIs of the paths
 * ITEM... (made absolute, URI-escaped), action copy. A Wayland compositor
 * places the window itself: --geometry then gives only its size. With --text it offers
 * only plain text (the ITEMs joined by newlines) and no URI list. With
 * --uris the ITEMs are URIs, offered as they are in a URI list and as plain
 * text, like a link dragged out of a browser.
 *
 * Progress is written to standard output, one line each, flushed at once,
 * so that a test can wait on it instead of sleeping:
 *   ready <window id>       the window is mapped (its X id; 0 under Wayland)
 *   drag-begin
 *   action <copy|none|...>  the drop target's answer changed (XdndStatus)
 *   data-get <target>       a drop target asked for the data
 *   drag-failed <reason>    the drag ended without a successful drop
 *   drag-end
 */
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { TARGET_URI_LIST = 1, TARGET_TEXT = 2 };

static gboolean textOnly = FALSE;
static gboolean givenUris = FALSE;
static gchar** items = NULL;

static void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
static void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  fflush(stdout);
}

static void onDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                      gpointer user) {
  (void)widget, (void)context, (void)time, (void)user;
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  say("data-get %s", target);
  g_free(target);
  if (info == TARGET_URI_LIST && givenUris) {
    gtk_selection_data_set_uris(data, items);
  } else if (info == TARGET_URI_LIST) {
    guint n = g_strv_length(items);
    gchar** uris = g_new0(gchar*, n + 1);
    for (guint i = 0; i < n; i++) {
      gchar* absolute = g_canonicalize_filename(items[i], NULL);
      GError* error = NULL;
      uris[i] = g_filename_to_uri(absolute, NULL, &error);
      if (!uris[i]) {
        fprintf(stderr, "drag_source: %s: %s\n", absolute, error->message);
        g_error_free(error);
        uris[i] = g_strdup("");
      }
      g_free(absolute);
    }
    gtk_selection_data_set_uris(data, uris);
    g_strfreev(uris);
  } else {
    gchar* text = g_strjoinv("\n", items);
    gtk_selection_data_set_text(data, text, -1);
    g_free(text);
  }
}

static void onActionChanged(GdkDragContext* context, GdkDragAction action, gpointer user) {
  (void)context, (void)user;
  const char* name = action == 0                 ? "none"
                     : action == GDK_ACTION_COPY ? "copy"
                     : action == GDK_ACTION_MOVE ? "move"
                     : action == GDK_ACTION_LINK ? "link"
                     : action == GDK_ACTION_ASK  ? "ask"
                                                 : "other";
  say("action %s", name);
}

static void onBegin(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)user;
  say("drag-begin");
  g_signal_connect(context, "action-changed", G_CALLBACK(onActionChanged), NULL);
}

static gboolean onFailed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer user) {
  (void)widget, (void)context, (void)user;
  static const char* const names[] = {"success",         "no-target",   "user-cancelled",
                                      "timeout-expired", "grab-broken", "error"};
  say("drag-failed %s", (unsigned)result < G_N_ELEMENTS(names) ? names[result] : "unknown");
  return TRUE;  // no slide-back animation
}

static void onEnd(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)context, (void)user;
  say("drag-end");
}

static gboolean onMapped(GtkWidget* window, GdkEvent* event, gpointer user) {
  (void)event, (void)user;
  unsigned long id = 0;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (GDK_IS_X11_WINDOW(gdkWindow)) id = gdk_x11_window_get_xid(gdkWindow);
#endif
  say("ready %lu", id);
  return FALSE;
}

int main(int argc, char** argv) {
  gchar* title = NULL;
  gchar* geometry = NULL;
  GOptionEntry entries[] = {
      {"title", 0, 0, G_OPTION_ARG_STRING, &title, "window title", "T"},
      {"geometry", 0, 0, G_OPTION_ARG_STRING, &geometry, "window size and place", "WxH+X+Y"},
      {"text", 0, 0, G_OPTION_ARG_NONE, &textOnly, "offer plain text only, no URI list", NULL},
      {"uris", 0, 0, G_OPTION_ARG_NONE, &givenUris, "the items are URIs, offered as a URI list and as text", NULL},
      {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &items, NULL, "ITEM..."},
      {NULL, 0, 0, 0, NULL, NULL, NULL},
  };
  GError* error = NULL;
  if (!gtk_init_with_args(&argc, &argv, "ITEM...", entries, NULL, &error)) {
    fprintf(stderr, "drag_source: %s\n", error ? error->message : "cannot open the display");
    return 2;
  }
  if (!items || !items[0]) {
    fprintf(stderr, "drag_source: nothing to drag\n");
    return 2;
  }
  int width = 200, height = 120, x = 0, y = 0;
  if (geometry && sscanf(geometry, "%dx%d+%d+%d", &width, &height, &x, &y) != 4) {
    fprintf(stderr, "drag_source: bad geometry %s\n", geometry);
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "drag-source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), x, y);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), NULL);

  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new(textOnly    ? "drag text"
                                                       : givenUris ? "drag links"
                                                                   : "drag files"));
  gtk_container_add(GTK_CONTAINER(window), area);

  GtkTargetList* targets = gtk_target_list_new(NULL, 0);
  if (textOnly) {
    gtk_target_list_add_text_targets(targets, TARGET_TEXT);
  } else {
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, TARGET_URI_LIST);
    if (givenUris) gtk_target_list_add_text_targets(targets, TARGET_TEXT);
  }
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(area, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(area, "drag-begin", G_CALLBACK(onBegin), NULL);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(onDataGet), NULL);
  g_signal_connect(area, "drag-failed", G_CALLBACK(onFailed), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(onEnd), NULL);

  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(items);
  g_free(title);
  g_free(geometry);
  return 0;
}
