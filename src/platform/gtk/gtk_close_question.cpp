// Asking a page whether it may close (see gtk_close_question.h).
#include "platform/gtk/gtk_close_question.h"

#include <utility>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

// A page that has not answered a close request at all (no question, no
// agreement) for this long when the user asks again is taken for hung.
constexpr gint64 kHungMicroseconds = 5 * G_USEC_PER_SEC;

constexpr const char* kDialogTitle = "PelorinHall";
constexpr const char* kQuestionTitle = "要离开此页吗？ / Leave this page?";
constexpr const char* kQuestionDetail = "您所做的更改可能不会保存。\nChanges you made may not be saved.";
constexpr const char* kStay = "留下 / Stay";
constexpr const char* kLeave = "离开 / Leave";

using Handle = std::weak_ptr<CloseQuestion*>;

struct Round {
  Handle question;
  unsigned round;
};

}  // namespace

CloseQuestion::CloseQuestion(WebKitWebView* view) : view_(view), self_(std::make_shared<CloseQuestion*>(this)) {}

CloseQuestion::~CloseQuestion() {
  self_.reset();
  if (question_) gtk_widget_destroy(question_);
  if (pageDialog_) {
    webkit_script_dialog_close(pageDialog_);  // the page stays: "leave" was never chosen
    webkit_script_dialog_unref(pageDialog_);
  }
}

void CloseQuestion::ask(std::function<void()> confirmed) {
  if (asking_) {
    confirmed_ = std::move(confirmed);
    if (question_) gtk_window_present(GTK_WINDOW(question_));
    if (pageAsked_ || g_get_monotonic_time() - startedAt_ < kHungMicroseconds) return;
    asking_ = false;
    std::function<void()> now = std::exchange(confirmed_, nullptr);
    now();  // may destroy this object
    return;
  }
  // A web process that has stopped answering cannot run beforeunload; the
  // user would be left with a window that does not close.
  if (!webkit_web_view_get_is_web_process_responsive(view_)) {
    confirmed();
    return;
  }
  confirmed_ = std::move(confirmed);
  rounds_ = 0;
  start();
}

void CloseQuestion::start() {
  asking_ = true;
  engineAgreed_ = false;
  pageAsked_ = false;
  userLeft_ = false;
  ++round_;
  ++rounds_;
  startedAt_ = g_get_monotonic_time();
  // Emits "close" at once when the engine believes the page has no
  // handlers to run.
  webkit_web_view_try_close(view_);
  agreedAtOnce_ = engineAgreed_;
  webkit_web_view_evaluate_javascript(view_, "0", -1, "ph-close-question", nullptr, nullptr, webProcessCaughtUp,
                                      new Round{self_, round_});
}

bool CloseQuestion::closeSignalled() {
  if (!asking_) return false;
  engineAgreed_ = true;
  return true;
}

bool CloseQuestion::scriptDialog(WebKitScriptDialog* dialog) {
  if (!asking_ || webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return false;
  if (pageDialog_) return true;  // a second question for one request: "stay" (the dialog's default)
  pageAsked_ = true;
  pageDialog_ = webkit_script_dialog_ref(dialog);
  showQuestion();
  return true;
}

void CloseQuestion::showQuestion() {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  question_ = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kQuestionTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s", kQuestionDetail);
  gtk_window_set_title(GTK_WINDOW(question_), kDialogTitle);
  gtk_dialog_add_buttons(GTK_DIALOG(question_), kStay, GTK_RESPONSE_CANCEL, kLeave, GTK_RESPONSE_ACCEPT, nullptr);
  // As in the engine's own question, Enter leaves and Escape stays.
  gtk_dialog_set_default_response(GTK_DIALOG(question_), GTK_RESPONSE_ACCEPT);
  g_signal_connect_data(
      question_, "response", G_CALLBACK(questionAnswered), new Handle(self_),
      [](gpointer data, GClosure*) { delete static_cast<Handle*>(data); }, GConnectFlags(0));
  gtk_widget_show(question_);
}

void CloseQuestion::questionAnswered(GtkDialog* dialog, int response, gpointer data) {
  std::shared_ptr<CloseQuestion*> question = static_cast<Handle*>(data)->lock();
  bool leave = response == GTK_RESPONSE_ACCEPT;
  if (question && (*question)->question_ == GTK_WIDGET(dialog)) {
    guarded([&] { (*question)->answer(leave); });
  } else {
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }
}

void CloseQuestion::answer(bool leave) {
  gtk_widget_destroy(std::exchange(question_, nullptr));
  userLeft_ = leave;
  // The page's handlers return; the web process then answers the request
  // that follows the close request (webProcessCaughtUp).
  webkit_script_dialog_confirm_set_confirmed(pageDialog_, gboolean(leave));
  webkit_script_dialog_close(pageDialog_);
  webkit_script_dialog_unref(std::exchange(pageDialog_, nullptr));
}

void CloseQuestion::webProcessCaughtUp(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Round> round(static_cast<Round*>(data));
  // The script's value does not matter (nor whether it failed, e.g. with
  // the web process gone): only that the web process got this far.
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value) g_object_unref(value);
  std::shared_ptr<CloseQuestion*> question = round->question.lock();
  if (question) guarded([&] { (*question)->settle(round->round); });
}

void CloseQuestion::settle(unsigned round) {
  if (!asking_ || round != round_) return;
  // The engine agreed from within try_close, before it could know of
  // handlers the page added just before: the page is asked once more, now
  // that its web process has caught up.
  if (agreedAtOnce_ && rounds_ == 1) {
    start();
    return;
  }
  // The web process stopped before the question was answered (it ended):
  // the question goes, and the page with it.
  if (question_) answer(false);
  asking_ = false;
  bool close = pageAsked_ ? userLeft_ : engineAgreed_;
  std::function<void()> confirmed = std::exchange(confirmed_, nullptr);
  if (close && confirmed) confirmed();  // may destroy this object
}

}  // namespace ph::platform::gtk
