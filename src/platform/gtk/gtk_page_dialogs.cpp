// The page's dialogs in the window that shows it (alert, confirm, prompt,
// beforeunload), and what holds its web process up meanwhile (printing).
#include <string>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

// The page's dialogs. The beforeunload question while the client's own page
// replaces the document: the user was asked already for the load that
// failed (or the document's process has gone), so it is answered "leave";
// one that comes while the page is asked to close is the client's close
// question.
// A web view whose window is not shown answers every dialog at once without
// showing it (alert closed, confirm and prompt cancelled, beforeunload
// "stay"): nobody could see it, and the page (and every page sharing its
// web process) would wait. alert() of a web view that shows it without
// waiting is answered at once and shown in a dialog of the window. Every
// other dialog is the engine's to show.
gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<GtkWebViewImpl*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && self->leavesWithoutAsking()) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(self->widget());
  if (!GTK_IS_WINDOW(toplevel) || !gtk_widget_get_visible(toplevel)) return TRUE;
  // One that comes while the page is asked to close is the close
  // question's to ask (gtk_close_question.h).
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return gboolean(self->closeQuestion().scriptDialog(dialog));
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT && self->options().alertsWithoutWaiting) {
    const char* message = webkit_script_dialog_get_message(dialog);
    self->showAlert(message ? message : "");
    return TRUE;
  }
  return FALSE;
}

// window.print(): the web process waits until the print dialog is done.
gboolean onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  static_cast<GtkWebViewImpl*>(data)->processWatch().printing(operation);
  return FALSE;  // the engine's own dialog
}

// At most this many alert() messages wait behind the one shown; a page that
// calls alert() in a loop does not fill the screen.
constexpr size_t kWaitingAlerts = 8;

void onAlertAnswered(GtkDialog* dialog, gint, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  static_cast<GtkWebViewImpl*>(data)->alertAnswered();
}

}  // namespace

void connectPageDialogs(GtkWebViewImpl* self) {
  g_signal_connect(self->view(), "script-dialog", G_CALLBACK(onScriptDialog), self);
  g_signal_connect(self->view(), "print", G_CALLBACK(onPrint), self);
}

void GtkWebViewImpl::showAlert(const std::string& message) {
  if (alertDialog_) {
    if (alerts_.size() < kWaitingAlerts) alerts_.push_back(message);
    return;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
  GtkWidget* dialog = gtk_message_dialog_new(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                             GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             message.c_str());  // the page's text as written: no markup
  const char* title = webkit_web_view_get_title(view_);
  gtk_window_set_title(GTK_WINDOW(dialog), title && *title ? title : "");
  g_signal_connect(dialog, "response", G_CALLBACK(onAlertAnswered), this);
  alertDialog_ = dialog;
  gtk_widget_show(dialog);
}

void GtkWebViewImpl::alertAnswered() {
  alertDialog_ = nullptr;
  if (alerts_.empty()) return;
  std::string next = std::move(alerts_.front());
  alerts_.erase(alerts_.begin());
  showAlert(next);
}

}  // namespace ph::platform::gtk
