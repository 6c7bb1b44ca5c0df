// Handing a file to the desktop: its default application, or the file
// manager with the file selected.
#include <string>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

std::string fileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

struct ShowItems {
  GtkPlatformImpl* platform;
  std::string folderUri;
};

void onItemsShown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowItems> request(static_cast<ShowItems*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  // No file manager offers it: the folder itself, with the default handler.
  g_error_free(error);
  request->platform->openExternal(request->folderUri);
}

}  // namespace

void GtkPlatformImpl::openFile(const std::string& path) {
  const std::string uri = fileUri(path);
  if (!uri.empty()) openExternal(uri);
}

void GtkPlatformImpl::showInFolder(const std::string& path) {
  const std::string uri = fileUri(path);
  gchar* folder = g_path_get_dirname(path.c_str());
  const std::string folderUri = fileUri(folder);
  g_free(folder);
  if (uri.empty() || folderUri.empty()) return;
  GDBusConnection* bus = application_ ? g_application_get_dbus_connection(application_) : nullptr;
  if (!bus) {
    openExternal(folderUri);
    return;
  }
  // The file manager interface of the freedesktop.org desktops (Nautilus,
  // Dolphin, Nemo, Thunar ...); the bus starts the file manager if needed.
  const gchar* items[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onItemsShown, new ShowItems{this, folderUri});
}

}  // namespace ph::platform::gtk
