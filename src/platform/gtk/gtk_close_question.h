// Asking a page whether it may close: its beforeunload handlers run, and
// when they ask for it the user is asked "leave this page?" in a dialog of
// the window; the window closes only after the user chose to leave, or when
// the page did not ask.
//
// The engine's own question cannot be trusted for this. Its try-close
// waits only 50 ms for the page's answer (timed on the UI thread, whose
// timers run before the answer's message when both are due) and then emits
// "close" as though the page had agreed: a busy page or a busy machine
// misses that before the question (the web process asks anyway, and the
// answer is dropped) and after it (the window closed after "stay"). So the
// page's question is answered here: the engine's dialog is never shown for
// a close, and "close" counts only when no question came. That no question
// is still coming is known once the web process has answered a later
// request on the same channel (a script in a world of its own): it runs
// every beforeunload handler of the close request before that.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace ph::platform::gtk {

class CloseQuestion {
 public:
  explicit CloseQuestion(WebKitWebView* view);
  ~CloseQuestion();
  CloseQuestion(const CloseQuestion&) = delete;
  CloseQuestion& operator=(const CloseQuestion&) = delete;

  // Asks the page; `confirmed` runs once it lets itself be closed (the
  // user chose to leave, or the page did not ask), and never when the user
  // chose to stay. A request while a question is under way joins it (its
  // dialog is brought forward) instead of asking again; one that comes more
  // than a few seconds after a request the page has not answered at all
  // (its web process hangs) runs `confirmed` at once, as does a request to
  // a web process the engine knows has stopped answering. `confirmed` may
  // destroy the web view and this object.
  void ask(std::function<void()> confirmed);

  // The engine's "close" signal. False when no question is under way (the
  // automation session closing the view, for the caller to handle).
  bool closeSignalled();

  // The page's beforeunload question: true when it belongs to a close,
  // which this object asks the user.
  bool scriptDialog(WebKitScriptDialog* dialog);

  // Whether the page's question is open: its web process waits for the
  // user's answer meanwhile.
  bool waitsOnUser() const { return pageDialog_ != nullptr; }

 private:
  void start();
  void showQuestion();
  void answer(bool leave);
  static void webProcessCaughtUp(GObject* source, GAsyncResult* result, gpointer data);
  static void questionAnswered(GtkDialog* dialog, int response, gpointer data);
  void settle(unsigned round);

  WebKitWebView* view_;  // not owned: the web view owns this object
  std::function<void()> confirmed_;
  bool asking_ = false;
  bool engineAgreed_ = false;                 // "close" came during this round
  bool agreedAtOnce_ = false;                 // ... from within try_close itself
  bool pageAsked_ = false;                    // the page's handlers asked the user
  bool userLeft_ = false;                     // ... who chose to leave
  WebKitScriptDialog* pageDialog_ = nullptr;  // the page's question, open
  GtkWidget* question_ = nullptr;             // the dialog asking the user
  unsigned round_ = 0;
  unsigned rounds_ = 0;  // rounds of the current request
  gint64 startedAt_ = 0;
  std::shared_ptr<CloseQuestion*> self_;
};

}  // namespace ph::platform::gtk
