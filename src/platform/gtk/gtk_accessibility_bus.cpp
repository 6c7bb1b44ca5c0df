// Where the accessibility bus is, as the engine will look for it before it
// starts its sandbox: the X display's AT_SPI_BUS property, and the session
// bus's accessibility service.
#include "platform/gtk/gtk_internal.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace ph::platform::gtk {

namespace {

// How long the accessibility service may take to answer (it may be started
// for the question).
constexpr gint kAnswerMs = 2000;

}  // namespace

std::optional<std::string> GtkPlatformImpl::displayAccessibilityBus() const {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  // At most 4 KiB of it: an address is far shorter.
  if (!gdk_property_get(gdk_get_default_root_window(), gdk_atom_intern_static_string("AT_SPI_BUS"), GDK_NONE, 0, 4096,
                        FALSE, &type, &format, &length, &data)) {
    return std::nullopt;
  }
  std::optional<std::string> address;
  if (data && format == 8 && length > 0) address.emplace(reinterpret_cast<const char*>(data), size_t(length));
  g_free(data);
  return address;
#else
  return std::nullopt;
#endif
}

std::optional<std::string> GtkPlatformImpl::sessionAccessibilityBus() const {
  // Without a session bus GLib would try to start one.
  if (!sessionBusAvailable()) return std::nullopt;
  if (!sessionBus_) sessionBus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!sessionBus_) return std::nullopt;
  GVariant* reply =
      g_dbus_connection_call_sync(sessionBus_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kAnswerMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  const gchar* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::optional<std::string> answer;
  if (address && *address) answer = address;
  g_variant_unref(reply);
  return answer;
}

}  // namespace ph::platform::gtk
