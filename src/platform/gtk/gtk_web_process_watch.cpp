// Noticing a web process that no longer answers (see WebProcessWatch in
// gtk_internal.h).
#include <utility>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

constexpr guint kTickMs = 1000;
// A probe unanswered this long, while nothing holds the web process up on
// purpose, means the process has hung or gone.
constexpr gint64 kUnansweredLimitUs = 6 * G_USEC_PER_SEC;
// A tick this late means this process itself was held up (a busy machine,
// a nested loop): the probe gets a fresh start.
constexpr gint64 kLateTickUs = 3 * G_USEC_PER_SEC;
// The engine reports the end of a process it was asked to end within this.
constexpr guint kEndReportMs = 2000;

// What a probe's answer needs, valid after the watch has gone.
struct Probe {
  std::weak_ptr<WebProcessWatch*> watch;
  guint64 generation;
};

// A widget of the web view's own shown over the page: the engine's dialogs
// (alert, confirm, prompt, beforeunload, authentication), while which a
// page's web process may be waiting for the answer.
void noteShownChild(GtkWidget* child, gpointer found) {
  if (gtk_widget_get_mapped(child)) *static_cast<bool*>(found) = true;
}

}  // namespace

WebProcessWatch::WebProcessWatch(GtkWebViewImpl& view) : view_(view), self_(std::make_shared<WebProcessWatch*>(this)) {
  started_ = lastTick_ = g_get_monotonic_time();
  timer_ = g_timeout_add(kTickMs, tick, this);
}

WebProcessWatch::~WebProcessWatch() {
  *self_ = nullptr;
  if (timer_) g_source_remove(timer_);
  if (fallback_) g_source_remove(fallback_);
  printOver();
}

void WebProcessWatch::printing(WebKitPrintOperation* operation) {
  printOver();
  printOperation_ = WEBKIT_PRINT_OPERATION(g_object_ref(operation));
  g_signal_connect_swapped(operation, "finished", G_CALLBACK(+[](WebProcessWatch* self) { self->printOver(); }), this);
  g_signal_connect_swapped(operation, "failed", G_CALLBACK(+[](WebProcessWatch* self) { self->printOver(); }), this);
}

void WebProcessWatch::printOver() {
  if (!printOperation_) return;
  g_signal_handlers_disconnect_by_data(printOperation_, this);
  g_object_unref(std::exchange(printOperation_, nullptr));
}

void WebProcessWatch::processEnded() {
  ++generation_;
  probeSent_ = 0;
  if (fallback_) g_source_remove(fallback_);
  fallback_ = 0;
}

bool WebProcessWatch::someoneWaitsOnADialog() const {
  // The web views of one process wait together: a dialog in any of them
  // holds up all of them.
  for (GtkWebViewImpl* view : GtkWebViewImpl::all()) {
    if (view->processWatch().printOperation_ || view->closeQuestion().waitsOnUser()) return true;
    bool shown = false;
    gtk_container_forall(GTK_CONTAINER(view->widget()), noteShownChild, &shown);
    if (shown) return true;
  }
  return false;
}

gboolean WebProcessWatch::tick(gpointer data) {
  auto* self = static_cast<WebProcessWatch*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool late = now - self->lastTick_ > kLateTickUs;
  self->lastTick_ = now;
  if (self->fallback_) return G_SOURCE_CONTINUE;  // ending it already
  if (!self->loadEnded_ && now - self->started_ < kUnansweredLimitUs) return G_SOURCE_CONTINUE;
  WebKitWebView* view = self->view_.view();
  // Nothing loaded yet, or a page loaded in place of one whose process went.
  if (!webkit_web_view_get_uri(view)) return G_SOURCE_CONTINUE;
  if (late || self->someoneWaitsOnADialog()) {
    if (self->probeSent_) self->probeSent_ = now;
    return G_SOURCE_CONTINUE;
  }
  if (self->probeSent_ == 0) {
    self->probeSent_ = now;
    webkit_web_view_evaluate_javascript(view, "0", 1, nullptr, nullptr, nullptr, answered,
                                        new Probe{self->self_, self->generation_});
    return G_SOURCE_CONTINUE;
  }
  if (now - self->probeSent_ < kUnansweredLimitUs) return G_SOURCE_CONTINUE;

  // Hung, or gone without the engine noticing: ended, and reported by the
  // engine to every web view of the process.
  ++self->generation_;
  self->probeSent_ = 0;
  self->fallback_ = g_timeout_add(
      kEndReportMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WebProcessWatch*>(data);
        self->fallback_ = 0;
        const auto& options = self->view_.options();
        if (options.onWebProcessEnded) guarded([&] { options.onWebProcessEnded(WebProcessEnd::Unresponsive); });
        return G_SOURCE_REMOVE;
      },
      self);
  webkit_web_view_terminate_web_process(view);
  return G_SOURCE_CONTINUE;
}

void WebProcessWatch::answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
  // The value is of no interest; an error (a page in the middle of a
  // navigation, say) is an answer all the same.
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value) g_object_unref(value);
  auto watch = probe->watch.lock();
  if (!watch || !*watch) return;
  WebProcessWatch* self = *watch;
  if (self->generation_ == probe->generation) self->probeSent_ = 0;
}

}  // namespace ph::platform::gtk
