/* The engine alone, for comparison with the client: a bare GTK window with a
 * menu bar above one WebKitGTK web view, and nothing else of the client's
 * (no schemes, no scripts, no handlers of its own). It shows the HTML file
 * given as its argument, so that what the engine does on its own can be put
 * beside what the client does with the same page.
 *
 *   bare_menu_webview [--title T] PAGE.html
 *
 * The menu bar holds "File" (three items) and "Help" (one item). Progress is
 * written to standard output, one line each, flushed at once:
 *   loaded      the page has finished loading
 *   menu-shown  a menu of the bar opened
 *   menu-hidden a menu of the bar closed
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void say(const char *line) {
  printf("%s\n", line);
  fflush(stdout);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) say("loaded");
}

static void on_menu_shown(GtkWidget *menu, gpointer data) {
  (void)menu;
  (void)data;
  say("menu-shown");
}

static void on_menu_hidden(GtkWidget *menu, gpointer data) {
  (void)menu;
  (void)data;
  say("menu-hidden");
}

static GtkWidget *submenu(GtkWidget *bar, const char *title, const char *const *items) {
  GtkWidget *top = gtk_menu_item_new_with_label(title);
  GtkWidget *menu = gtk_menu_new();
  for (; *items; ++items) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(*items));
  g_signal_connect(menu, "show", G_CALLBACK(on_menu_shown), NULL);
  g_signal_connect(menu, "hide", G_CALLBACK(on_menu_hidden), NULL);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return top;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const char *title = "bare-menu-webview";
  const char *page = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--title") == 0 && i + 1 < argc)
      title = argv[++i];
    else
      page = argv[i];
  }
  gchar *html = NULL;
  if (!page || !g_file_get_contents(page, &html, NULL, NULL)) {
    fprintf(stderr, "usage: bare_menu_webview [--title T] PAGE.html\n");
    return 2;
  }

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget *bar = gtk_menu_bar_new();
  static const char *const file[] = {"First item of the menu", "Second item", "Third item", NULL};
  static const char *const help[] = {"About", NULL};
  submenu(bar, "File", file);
  submenu(bar, "Help", help);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

  GtkWidget *view = webkit_web_view_new();
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "about:blank");
  g_free(html);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
