// File drags over a web view: the paths of a drag of files become the
// host's drag events; any other drag is the page's.
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

// Only a drag whose URI list carries file: URIs is a file drag (the host
// decides from the list). Its URI list is fetched when it enters; until the
// answer is in, the drag is held without an action. Any other drag (a link,
// an image, a URI list of web addresses) is then left to the engine, which
// takes it from the next motion on, as in a browser.
struct DragHandlers {
  using Want = GtkWebViewImpl::DragWant;
  using Kind = GtkWebViewImpl::DragKind;

  static bool offersUriList(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
      gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
      bool uriList = name && std::strcmp(name, "text/uri-list") == 0;
      g_free(name);
      if (uriList) return true;
    }
    return false;
  }

  static void emit(GtkWebViewImpl* self, DragEvent::Kind kind, std::vector<std::string> paths = {}) {
    if (!self->options_.onDrag) return;
    DragEvent event{kind, std::move(paths), self->dragX_, self->dragY_};
    guarded([&] { self->options_.onDrag(event); });
  }

  static void cancelPendingLeave(GtkWebViewImpl* self) {
    if (self->dragLeaveSource_) {
      g_source_remove(self->dragLeaveSource_);
      self->dragLeaveSource_ = 0;
    }
  }

  // Forgets the drag (it ended, or left).
  static void reset(GtkWebViewImpl* self) {
    cancelPendingLeave(self);
    if (self->dragContext_) g_object_unref(self->dragContext_);
    self->dragContext_ = nullptr;
    self->dragKind_ = Kind::Unknown;
    self->dragWant_ = Want::None;
    self->dragInside_ = false;
  }

  // Starts following `context` when it is not the drag already followed.
  static void follow(GtkWebViewImpl* self, GdkDragContext* context) {
    if (self->dragContext_ == context) return;
    reset(self);
    self->dragContext_ = GDK_DRAG_CONTEXT(g_object_ref(context));
  }

  static bool isFileDrag(GtkWebViewImpl* self, GdkDragContext* context) {
    return self->dragContext_ == context && self->dragKind_ == Kind::Files;
  }

  static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!offersUriList(context)) return FALSE;  // text and other drags stay with the page
    follow(self, context);
    if (self->dragKind_ == Kind::Page) return FALSE;
    cancelPendingLeave(self);
    self->dragX_ = x;
    self->dragY_ = y;
    if (!self->dragInside_) {
      self->dragInside_ = true;
      self->dragWant_ = Want::Enter;
      gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    } else if (self->dragKind_ == Kind::Files && self->dragWant_ == Want::None) {
      emit(self, DragEvent::Kind::Over);
    }
    gdk_drag_status(context, self->dragKind_ == Kind::Files ? GDK_ACTION_COPY : GdkDragAction(0), time);
    return TRUE;
  }

  static gboolean leaveLater(gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->dragLeaveSource_ = 0;
    bool wasFiles = self->dragKind_ == Kind::Files && self->dragInside_;
    reset(self);
    if (wasFiles) emit(self, DragEvent::Kind::Leave);
    return G_SOURCE_REMOVE;
  }

  static void leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->dragContext_ != context) return;
    if (self->dragKind_ == Kind::Page) {
      reset(self);  // the engine has its own leave
      return;
    }
    // GTK sends leave right before drop; decide once the loop has seen both.
    cancelPendingLeave(self);
    self->dragLeaveSource_ = g_timeout_add(50, leaveLater, self);
  }

  static gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->dragContext_ != context || self->dragKind_ == Kind::Page) return FALSE;
    cancelPendingLeave(self);
    self->dragX_ = x;
    self->dragY_ = y;
    self->dragWant_ = Want::Drop;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static std::optional<std::vector<std::string>> filePaths(GtkWebViewImpl* self, GtkSelectionData* selection) {
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
      for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
      g_strfreev(list);
    }
    if (!self->options_.fileDragPaths) return std::nullopt;
    return guardedOr(std::optional<std::vector<std::string>>(), [&] { return self->options_.fileDragPaths(uris); });
  }

  static void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
                       gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    // Data the engine asked for itself goes on to the engine.
    if (self->dragWant_ == Want::None || self->dragContext_ != context) return;
    Want want = std::exchange(self->dragWant_, Want::None);
    g_signal_stop_emission_by_name(self->widget(), "drag-data-received");
    std::optional<std::vector<std::string>> paths = filePaths(self, selection);
    if (want == Want::Enter) {
      if (!paths) {
        self->dragKind_ = Kind::Page;
        return;
      }
      self->dragKind_ = Kind::Files;
      emit(self, DragEvent::Kind::Enter, std::move(*paths));
      return;
    }
    // A drop: of a file drag, or of one released before it was told apart.
    bool files = paths.has_value();
    if (files && self->dragKind_ != Kind::Files) emit(self, DragEvent::Kind::Enter, *paths);
    if (files) emit(self, DragEvent::Kind::Drop, std::move(*paths));
    gtk_drag_finish(context, files, FALSE, time);
    reset(self);
  }
};

void connectFileDrags(GtkWebViewImpl* self) {
  GtkWidget* view = self->widget();
  g_signal_connect(view, "drag-motion", G_CALLBACK(DragHandlers::motion), self);
  g_signal_connect(view, "drag-leave", G_CALLBACK(DragHandlers::leave), self);
  g_signal_connect(view, "drag-drop", G_CALLBACK(DragHandlers::drop), self);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(DragHandlers::received), self);
}

void forgetFileDrag(GtkWebViewImpl* self) { DragHandlers::reset(self); }

}  // namespace ph::platform::gtk
